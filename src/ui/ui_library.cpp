// Anchors the rasterra_ui library, which gathers the desktop app's windows
// and links the ribbon and image view libraries for them.

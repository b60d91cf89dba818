// Effects library.

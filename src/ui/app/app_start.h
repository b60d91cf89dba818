#pragma once

class QApplication;

namespace rasterra {

/// Starts the desktop program: the branding file (a clear message and exit
/// code 1 when it cannot be read), the main window with the files and
/// folders named on the command line, then the event loop. Returns the
/// exit code.
int RunDesktopApp(QApplication& app);

}  // namespace rasterra

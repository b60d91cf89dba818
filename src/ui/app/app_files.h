#pragma once

#include <string>

namespace rasterra {

/// Where a data file of the program is ("ziZoru.dll", "done.wav",
/// "logo.png", "manual.html"): beside the executable when it is there (a
/// build tree), else in the installed data folder ../share/rasterra next to
/// the executable's folder. The path beside the executable when neither has it.
std::string AppDataFile(const std::string& name);

}  // namespace rasterra

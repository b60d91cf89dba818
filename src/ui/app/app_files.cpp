/*
 * Joins the folder that DataFolder gives for this name with the name itself.
 */
#include "ui/app/app_files.h"

#include "engine/platform.h"

namespace rasterra {

std::string AppDataFile(const std::string& name) { return DataFolder(name) + name; }

}  // namespace rasterra

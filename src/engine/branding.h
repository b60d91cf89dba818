#pragma once

#include <string>

#include "engine/ini_file.h"
#include "imaging/result.h"

namespace rasterra {

struct TGlobalVars;

/// The branding file's name beside the executable.
inline constexpr const char* kBrandingFileName = "ziZoru.dll";

/// A line with every byte complemented (255 - byte).
std::string DecodeBrandingLine(const std::string& line);

/// Reads the branding file (lines separated by CR LF, each complemented) as
/// INI text. A missing file is an error that names it.
Result<IniFile> ReadBrandingFile(const std::string& path);

/// The application title: key "Name" of section "SYSTEM".
Result<std::string> ReadApplicationTitle(const std::string& brandingPath);

/// Reads the branding file again and copies "Version" .. "HelpSupportLink"
/// into the record; a missing key reads as empty text.
Status LoadBranding(TGlobalVars& vars, const std::string& brandingPath);

}  // namespace rasterra

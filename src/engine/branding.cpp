/*
 * Reads a branding file whose lines are stored byte-complemented and split by CR LF, turns it back
 * into INI text, and serves values from its "SYSTEM" section. ReadBrandingFile does the reading
 * and decoding. ReadApplicationTitle and LoadBranding each call it afresh, so the file is read
 * from disk on every call and nothing is kept between calls.
 */
#include "engine/branding.h"

#include <fstream>
#include <sstream>

#include "engine/globals.h"

namespace rasterra {

namespace {
constexpr const char* kSection = "SYSTEM";
}

std::string DecodeBrandingLine(const std::string& line) {
  // Each byte b becomes 255 - b, so the length is kept and decoding twice gives the line back.
  std::string decoded(line.size(), '\0');
  for (std::size_t i = 0; i < line.size(); ++i)
    decoded[i] = static_cast<char>(255 - static_cast<unsigned char>(line[i]));
  return decoded;
}

Result<IniFile> ReadBrandingFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError(ErrorCode::NotFound, "Cannot open file \"" + path + "\". No such file or directory");
  std::ostringstream raw;
  raw << in.rdbuf();
  const std::string bytes = raw.str();
  std::string text;
  std::size_t start = 0;
  // The loop runs once more after the last CR LF: a file ending in CR LF yields a final empty
  // line, an empty file yields one empty line, and a lone LF stays inside its line and is
  // complemented with it.
  while (start <= bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    text += DecodeBrandingLine(bytes.substr(start, end - start));
    text += '\n';
    start = end + 2;
  }
  return IniFile::Parse(text);
}

Result<std::string> ReadApplicationTitle(const std::string& brandingPath) {
  auto ini = ReadBrandingFile(brandingPath);
  // A read or parse failure passes on unchanged; a missing key gives empty text.
  if (!ini) return ini.error();
  return ini->ReadString(kSection, "Name", "");
}

Status LoadBranding(TGlobalVars& vars, const std::string& brandingPath) {
  auto ini = ReadBrandingFile(brandingPath);
  if (!ini) return ini.error();
  vars.Version = ini->ReadString(kSection, "Version", "");
  vars.Copyright = ini->ReadString(kSection, "Copyright", "");
  vars.HelpContectLink = ini->ReadString(kSection, "HelpContectLink", "");
  vars.HelpHowTosTutorialVideosLink = ini->ReadString(kSection, "HelpHowTosTutorialVideosLink", "");
  vars.HelpHomePageLink = ini->ReadString(kSection, "HelpHomePageLink", "");
  vars.HelpMoreFreeToolsLink = ini->ReadString(kSection, "HelpMoreFreeToolsLink", "");
  vars.HelpCheckForUpdatesLink = ini->ReadString(kSection, "HelpCheckForUpdatesLink", "");
  vars.HelpSupportLink = ini->ReadString(kSection, "HelpSupportLink", "");
  return Ok();
}

}  // namespace rasterra

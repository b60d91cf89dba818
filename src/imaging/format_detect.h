#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rasterra {

/// Format code found by content tests alone; 0 when none matches.
int DetectFormatFromContent(const std::uint8_t* data, std::size_t size);

/// Format code of a file by content and extension; 0 when unknown. With
/// `verifyExtension` the content must agree with the extension.
int DetectFileFormat(const std::string& path, bool verifyExtension);

}  // namespace rasterra

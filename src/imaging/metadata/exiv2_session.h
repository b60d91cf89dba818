#pragma once

#include <mutex>

namespace rasterra {

/// Serialises every call into exiv2: its XMP toolkit and its message handler
/// are process-wide, and EXIF parsing may reach the toolkit through an XMP
/// packet inside the block. Taking the lock also sets exiv2 up once (silent,
/// XMP toolkit initialised).
std::unique_lock<std::mutex> LockExiv2();

}  // namespace rasterra

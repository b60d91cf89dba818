// Content-based format detection. Tests run in a fixed order and the first
// match wins, so strong signatures come before the heuristic ones.
#include "imaging/format_detect.h"

#include <cstring>
#include <filesystem>
#include <string_view>

#include "imaging/format_registry.h"
#include "imaging/io_params.h"
#include "imaging/mapped_file.h"
#include "imaging/readers/raw_reader.h"

namespace rasterra {

namespace {

using Bytes = std::string_view;

// The first bytes read as text up to the first zero byte within `limit` bytes.
bool LeadingTextIs(const std::uint8_t* d, std::size_t size, std::size_t limit, const char* text) {
  // Counts bytes up to the first zero, stopping at `limit` or the end of the data, and matches
  // only when that count equals the text's length. So the text must be followed by a zero byte or
  // fill the limit exactly: with limit 5, "PCX2\0" gives n = 4 and matches "PCX2", while "PCX2"
  // against "PCX" with limit 4 gives n = 4, not 3, and fails.
  std::size_t n = 0;
  while (n < limit && n < size && d[n] != 0) ++n;
  return n == std::strlen(text) && std::memcmp(d, text, n) == 0;
}

// Checks the size first so memcmp stays inside the buffer; data too short for `sig` at `offset`
// fails the test.
bool StartsWith(const std::uint8_t* d, std::size_t size, std::size_t offset, Bytes sig) {
  return size >= offset + sig.size() && std::memcmp(d + offset, sig.data(), sig.size()) == 0;
}

// The first directory of a TIFF-structured file, read just far enough for detection.
struct TiffDirectory {
  bool valid = false;
  bool hasWidth = false, hasLength = false;
  std::uint32_t width = 0, length = 0;
  bool hasTag330 = false, hasTag37398 = false;
  bool dngVersion = false;     // tag 50706 of type BYTE with 4 values
  bool rawPhotometric = false; // tag 262 SHORT x1 with 32803 or 34892
  // Every tag number in entry order, duplicates kept, for Has() to scan.
  std::vector<std::uint16_t> tags;

  bool Has(std::uint16_t tag) const {
    for (std::uint16_t t : tags)
      if (t == tag) return true;
    return false;
  }
};

// Takes the byte order from the first two bytes and the directory offset from byte 4; with
// `requireLittle` a big-endian header is refused. The result stays invalid, with no tags, when the
// data is under 8 bytes, the offset leaves no room for the 2-byte entry count, the count is zero
// or the 12-byte entries do not all fit.
TiffDirectory ReadFirstTiffDirectory(const std::uint8_t* d, std::size_t size, bool requireLittle) {
  TiffDirectory dir;
  if (size < 8) return dir;
  bool little;
  if (d[0] == 'I' && d[1] == 'I')
    little = true;
  else if (d[0] == 'M' && d[1] == 'M' && !requireLittle)
    little = false;
  else
    return dir;
  auto u16 = [&](std::size_t at) { return little ? LoadU16LE(d + at) : LoadU16BE(d + at); };
  auto u32 = [&](std::size_t at) { return little ? LoadU32LE(d + at) : LoadU32BE(d + at); };
  std::uint32_t offset = u32(4);
  // Written as `size - offset < 2` after checking `offset > size`, so a large offset cannot wrap
  // the sum around.
  if (offset > size || size - offset < 2) return dir;
  std::uint16_t count = u16(offset);
  // Divides the room left by 12 instead of multiplying the count: 100 bytes after the count hold 8
  // entries, so a count of 9 is refused.
  if (count == 0 || (size - offset - 2) / 12 < count) return dir;
  dir.valid = true;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::size_t e = offset + 2 + std::size_t{i} * 12;
    std::uint16_t tag = u16(e), type = u16(e + 2);
    std::uint32_t n = u32(e + 4);
    dir.tags.push_back(tag);
    // Type 3 (SHORT) values are taken from the first two bytes of the value field and other types
    // as a full 32-bit word, so dimensions stored either way compare alike.
    std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 256) dir.hasWidth = true, dir.width = value;
    if (tag == 257) dir.hasLength = true, dir.length = value;
    if (tag == 330) dir.hasTag330 = true;
    if (tag == 37398) dir.hasTag37398 = true;
    if (tag == 50706 && type == 1 && n == 4) dir.dngVersion = true;
    if (tag == 262 && type == 3 && n == 1 && (value == 32803 || value == 34892)) dir.rawPhotometric = true;
  }
  return dir;
}

// Byte-order mark followed by the magic number 42 in that byte order.
bool IsTiffHeader(const std::uint8_t* d, std::size_t size) {
  if (size < 8) return false;
  if (d[0] == 'I' && d[1] == 'I') return LoadU16LE(d + 2) == 42;
  if (d[0] == 'M' && d[1] == 'M') return LoadU16BE(d + 2) == 42;
  return false;
}

// Missing width or length stay 0 and so pass the under-200 test, leaving tags 330 and 37398 to
// decide.
bool IsCameraRawTiff(const TiffDirectory& dir) {
  return dir.dngVersion || dir.rawPhotometric ||
         (dir.hasTag330 && dir.hasTag37398 && dir.width < 200 && dir.length < 200);
}

// The signature sits at offset 128, so at least 132 bytes are needed.
bool IsDicom(const std::uint8_t* d, std::size_t size) { return StartsWith(d, size, 128, "DICM"); }

// ICONDIR: reserved 0, type (1 icon, 2 cursor), entry count, then 16-byte entries.
bool IsIconDirectory(const std::uint8_t* d, std::size_t size, std::uint16_t type) {
  // Needs the 6-byte header plus one 16-byte entry, 22 bytes. Only the first entry is checked: its
  // byte at 3 must be 0, its byte count nonzero, and its data offset must lie after the whole
  // directory and inside the data.
  if (size < 22 || LoadU16LE(d) != 0 || LoadU16LE(d + 2) != type) return false;
  std::uint16_t count = LoadU16LE(d + 4);
  // Computed in size_t, so even 65535 entries give 6 + 65535 * 16 = 1048566 without overflow.
  std::size_t directoryEnd = 6 + std::size_t{count} * 16;
  if (count == 0 || directoryEnd > size) return false;
  const std::uint8_t* entry = d + 6;
  std::uint32_t bytes = LoadU32LE(entry + 8);
  std::uint32_t offset = LoadU32LE(entry + 12);
  return entry[3] == 0 && bytes != 0 && offset >= directoryEnd && offset < size;
}

// `first` and `last` bound the digit after 'P'; the next byte must be whitespace or '#'.
bool IsPortablePixmapHeader(const std::uint8_t* d, std::size_t size, char first, char last) {
  return size >= 3 && d[0] == 'P' && d[1] >= first && d[1] <= last &&
         (d[2] == ' ' || d[2] == '#' || d[2] == '\n' || d[2] == '\r' || d[2] == '\t');
}

bool IsTarga(const std::uint8_t* d, std::size_t size) {
  if (size < 18) return false;
  // Greymap and pixmap headers ("P2".."P6") are never Targa. Their digit sits
  // in the colour-map type byte, which the checks below refuse as well.
  if (d[0] == 'P' && d[1] >= '2' && d[1] <= '6' && (d[2] == ' ' || d[2] == '#' || d[2] == '\n'))
    return false;
  // Type, pixel depth and colour-map type come from the 18-byte header; the words at 12 and 14
  // must both be nonzero.
  std::uint8_t type = d[2], depth = d[16], mapType = d[1];
  bool typeOk = (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
  bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  return typeOk && depthOk && mapType < 2 && LoadU16LE(d + 12) != 0 && LoadU16LE(d + 14) != 0;
}

bool IsWindowsMetafile(const std::uint8_t* d, std::size_t size) {
  // Data opening with this signature needs 22 + 18 = 40 bytes; otherwise the 18-byte header must
  // start the data.
  if (StartsWith(d, size, 0, "\xD7\xCD\xC6\x9A")) return size >= 22 + 18;
  if (size < 18) return false;
  std::uint16_t type = LoadU16LE(d), headerWords = LoadU16LE(d + 2), version = LoadU16LE(d + 4);
  return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

bool IsEnhancedMetafile(const std::uint8_t* d, std::size_t size) {
  // The first 32-bit word must be 1 and " EMF" must sit at offset 40; 88 bytes are required before
  // either is tested.
  return size >= 88 && LoadU32LE(d) == 1 && StartsWith(d, size, 40, " EMF");
}

bool IsPhotoshop(const std::uint8_t* d, std::size_t size) {
  // The signature must be followed by a big-endian version word of 1 or 2.
  return size >= 26 && StartsWith(d, size, 0, "8BPS") && (LoadU16BE(d + 4) == 1 || LoadU16BE(d + 4) == 2);
}

// RIFF container with a WebP chunk first: lossy, lossless or extended.
bool IsWebp(const std::uint8_t* d, std::size_t size) {
  // 20 bytes cover the RIFF header, the WEBP form type and the first chunk's four-character code.
  return size >= 20 && StartsWith(d, size, 0, "RIFF") && StartsWith(d, size, 8, "WEBP") &&
         (StartsWith(d, size, 12, "VP8 ") || StartsWith(d, size, 12, "VP8L") || StartsWith(d, size, 12, "VP8X"));
}

// JPEG XL: the bare code stream, or the box container's signature box.
bool IsJpegXl(const std::uint8_t* d, std::size_t size) {
  // The code-stream form is matched on two bytes but needs at least three.
  return (size >= 3 && d[0] == 0xFF && d[1] == 0x0A) ||
         StartsWith(d, size, 0, std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12));
}

// An ISO base media file's ftyp box: AVIF, HEIF or Canon's CR3 by their
// brands, the major brand first, then the compatible ones.
int FormatOfFileTypeBox(const std::uint8_t* d, std::size_t size) {
  // The box size, the first big-endian word, must be 16..4096 and a multiple of 4, so brands fall
  // on 4-byte steps.
  if (size < 16 || !StartsWith(d, size, 4, "ftyp")) return ftUnknown;
  const std::uint32_t boxSize = LoadU32BE(d);
  if (boxSize < 16 || boxSize > 4096 || boxSize % 4 != 0) return ftUnknown;
  auto brandFormat = [](const std::uint8_t* brand) {
    const Bytes b(reinterpret_cast<const char*>(brand), 4);
    if (b == "avif" || b == "avis") return int{ftAVIF};
    if (b == "heic" || b == "heix" || b == "heim" || b == "heis" || b == "hevc" || b == "hevx" || b == "hevm" ||
        b == "hevs" || b == "mif1" || b == "msf1")
      return int{ftHEIF};
    if (b == "crx ") return int{ftRAW};
    return int{ftUnknown};
  };
  // The major brand is at offset 8. An AVIF or raw major brand settles the result at once; a HEIF
  // or unknown one lets the compatible brands from offset 16 decide.
  const int major = brandFormat(d + 8);
  if (major != ftUnknown && major != ftHEIF) return major;
  // The scan stops at the box end or the data end, whichever comes first.
  const std::size_t end = std::min<std::size_t>(boxSize, size);
  int found = major;
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    const int compatible = brandFormat(d + at);
    // An AV1 brand anywhere names AV1 coding inside a generic HEIF structure.
    if (compatible == ftAVIF) return ftAVIF;
    // With no known major brand the first known compatible brand is kept: major "isom" with "mif1"
    // then "avif" gives AVIF, with "mif1" alone HEIF.
    if (found == ftUnknown) found = compatible;
  }
  return found;
}

bool IsCameraRawOther(const std::uint8_t* d, std::size_t size) {
  if (StartsWith(d, size, 0, "FUJIFILMCCD-RAW")) return true;
  if (StartsWith(d, size, 6, "HEAPCCDR")) return true;  // Canon CRW
  // Olympus ORF, Panasonic RW2, Sigma X3F and Minolta MRW: TIFF-like or
  // their own headers with magic numbers of their own.
  if (StartsWith(d, size, 0, "IIRO") || StartsWith(d, size, 0, "IIRS") || StartsWith(d, size, 0, "MMOR") ||
      StartsWith(d, size, 0, std::string_view("IIU\0", 4)) || StartsWith(d, size, 0, "FOVb") ||
      StartsWith(d, size, 0, std::string_view("\0MRM", 4)))
    return size >= 64;
  // Other TIFF-structured data counts as raw only when its first directory, in either byte order,
  // passes IsCameraRawTiff.
  if (IsTiffHeader(d, size)) {
    TiffDirectory dir = ReadFirstTiffDirectory(d, size, false);
    return dir.valid && IsCameraRawTiff(dir);
  }
  return false;
}

}  // namespace

int DetectFormatFromContent(const std::uint8_t* d, std::size_t size) {
  if (size > 12 && LeadingTextIs(d, size, 5, "JFIF")) return ftJPEG;
  if (size > 13 && StartsWith(d, size, 0, "GIF")) return ftGIF;
  if (size > 12 && LeadingTextIs(d, size, 5, "PCX2")) return ftPCX;
  if (size > 4 && LeadingTextIs(d, size, 4, "PCX")) return ftPCX;
  if (size > 14 && d[0] == 'B' && d[1] == 'M') return ftBMP;
  // Only a first byte of 10 and a second of at most 5 are checked for data over 128 bytes. Every
  // test below it, TIFF included, is reached only by data that fails this.
  if (size > 128 && d[0] == 10 && d[1] <= 5) return ftPCX;
  if (size > 12 && LeadingTextIs(d, size, 5, "TIFF")) return ftTIFF;
  // Little-endian data whose first directory holds all five of these tags is reported as ftHDP;
  // the magic number 42 is not checked on this path.
  if (size > 8 && d[0] == 'I' && d[1] == 'I') {
    TiffDirectory dir = ReadFirstTiffDirectory(d, size, true);
    if (dir.valid && dir.Has(48129) && dir.Has(48256) && dir.Has(48257) && dir.Has(48320) && dir.Has(48321))
      return ftHDP;
  }
  // TIFF needs the magic number, both dimensions and a directory that IsCameraRawTiff refuses; raw
  // TIFF data falls through to IsCameraRawOther at the end.
  if (size > 20 && IsTiffHeader(d, size)) {
    TiffDirectory dir = ReadFirstTiffDirectory(d, size, false);
    if (dir.valid && dir.hasWidth && dir.hasLength && !IsCameraRawTiff(dir)) return ftTIFF;
  }
  if (size > 8 && StartsWith(d, size, 0, "\x89PNG")) return ftPNG;
  if (IsWebp(d, size)) return ftWEBP;
  if (const int boxed = FormatOfFileTypeBox(d, size); boxed != ftUnknown) return boxed;
  if (IsJpegXl(d, size)) return ftJXL;

  // These tests match looser or offset patterns, so they run after the signature tests above.
  if (IsDicom(d, size)) return ftDICOM;
  if (IsIconDirectory(d, size, 1)) return ftICO;
  if (IsIconDirectory(d, size, 2)) return ftCUR;
  if (IsTarga(d, size)) return ftTGA;
  if (IsPortablePixmapHeader(d, size, '1', '7')) return ftPXM;
  if (StartsWith(d, size, 0, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12))) return ftJP2;
  if (StartsWith(d, size, 0, "\xFF\x4F\xFF\x51")) return ftJ2K;
  if (StartsWith(d, size, 0, "RIFF") && StartsWith(d, size, 8, "AVI ")) return ftAVI;
  if (size >= 8 && LoadU32LE(d) == 987654321u) return ftDCX;
  if (IsWindowsMetafile(d, size)) return ftWMF;
  if (IsEnhancedMetafile(d, size)) return ftEMF;
  if (IsPhotoshop(d, size)) return ftPSD;

  // A 0xFF 0xD8 0xFF run anywhere in the first 150 bytes counts as JPEG, so such data behind a
  // short prefix is found; every test above runs first.
  for (std::size_t offset = 0; offset < 150 && offset + 3 <= size; ++offset)
    if (d[offset] == 0xFF && d[offset + 1] == 0xD8 && d[offset + 2] == 0xFF) return ftJPEG;

  if (IsCameraRawOther(d, size)) return ftRAW;
  return ftUnknown;
}

// An empty path or missing file gives unknown at once; a file that exists but cannot be mapped is
// still judged by its extension, with no bytes.
int DetectFileFormat(const std::string& path, bool verifyExtension) {
  if (path.empty()) return ftUnknown;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return ftUnknown;
  auto file = MappedFile::Open(path);
  return file ? DetectFormatOfBytes(file->Data(), file->Size(), path, verifyExtension)
              : DetectFormatOfBytes(nullptr, 0, path, verifyExtension);
}

int DetectFormatOfBytes(const std::uint8_t* data, std::size_t size, const std::string& path, bool verifyExtension) {
  // Empty data skips the content tests and leaves only the extension rules.
  int result = size > 0 ? DetectFormatFromContent(data, size) : ftUnknown;
  const TImgFileFormatInfo* entry = FindFormatByExtension(path);
  // TIFF-structured content under a raw extension is reported as raw.
  if (entry && entry->Code == ftRAW && result == ftTIFF) result = ftRAW;
  // LibRaw's identification is the last and dearest test, and some raw files
  // are known only by their size: it runs only where no other format's
  // extension says what the file should be.
  if (result == ftUnknown && (!entry || entry->Code == ftRAW)) {
    if (auto file = MappedFile::Open(path); file && LibRawIdentifies(file->Data(), file->Size())) result = ftRAW;
  }
  // An extension owned by a non-built-in format wins over any content result, even with
  // `verifyExtension`.
  if (entry && !entry->BuiltIn) return entry->Code;
  // With `verifyExtension` a known result must match the extension's code. No extension row gives
  // unknown, and icon or cursor content takes the extension's code whatever it is. Unknown content
  // stays unknown either way.
  if (verifyExtension && result != ftUnknown) {
    if (!entry) return ftUnknown;
    if (result == ftICO || result == ftCUR) return entry->Code;
    if (result != entry->Code) return ftUnknown;
  }
  return result;
}

}  // namespace rasterra

namespace rasterra {

// Only full signatures, each at offset 0, in this order; no extension rules and no loose tests.
int DetectFormatBySignature(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr std::uint8_t kJp2[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static constexpr std::uint8_t kJ2k[] = {0xFF, 0x4F, 0xFF, 0x51};
  auto starts = [&](const std::uint8_t* sig, std::size_t n) { return size >= n && std::memcmp(data, sig, n) == 0; };
  auto text = [&](const char* sig) { return starts(reinterpret_cast<const std::uint8_t*>(sig), std::strlen(sig)); };
  if (starts(kPng, sizeof kPng)) return ftPNG;
  if (starts(kJpeg, sizeof kJpeg)) return ftJPEG;
  if (text("GIF87a") || text("GIF89a")) return ftGIF;
  if (starts(kJp2, sizeof kJp2)) return ftJP2;
  if (starts(kJ2k, sizeof kJ2k)) return ftJ2K;
  if (IsWebp(data, size)) return ftWEBP;
  if (IsJpegXl(data, size)) return ftJXL;
  if (const int boxed = FormatOfFileTypeBox(data, size); boxed != ftUnknown) return boxed;
  // Needs more than 8 bytes; little-endian is matched by "II*" alone, big-endian by "MM", a zero
  // byte and '*'.
  if (size > 8 && (text("II*") || (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == '*'))) return ftTIFF;
  if (size > 18 && text("BM")) {
    // The info header sizes that BMP files use.
    const std::uint32_t header = LoadU32LE(data + 14);
    if (header == 12 || header == 16 || header == 40 || header == 52 || header == 56 || header == 64 ||
        header == 108 || header == 124)
      return ftBMP;
  }
  return ftUnknown;
}

// Maps cursor to icon, code stream to JPEG 2000 file and raw to TIFF before comparing; every other
// code forms a family of its own.
bool SameFormatFamily(int a, int b) {
  auto family = [](int code) {
    switch (code) {
      case ftCUR: return int{ftICO};
      case ftJ2K: return int{ftJP2};
      case ftRAW: return int{ftTIFF};
      default: return code;
    }
  };
  return family(a) == family(b);
}

}  // namespace rasterra

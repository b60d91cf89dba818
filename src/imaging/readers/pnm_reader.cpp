// Netpbm formats: PBM, PGM and PPM in their plain (P1-P3) and raw (P4-P6)
// forms with any maxval up to 65535, and PAM (P7) with the BLACKANDWHITE,
// GRAYSCALE and RGB tuple types, each optionally with alpha.
#include "imaging/readers/pnm_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include "imaging/image_limits.h"
#include "imaging/readers/reader_raster.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "PNM";
// Oversized maxvals are read with a wider limit and rejected after parsing, so the error message
// can name them.
constexpr std::uint32_t kMaxMaxval = 65535;

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Skips whitespace and "#" comments. Classic headers end a comment at CR or
// LF; PAM headers are LF-terminated lines, so a CR inside a comment is text.
void SkipSpaceAndComments(ByteReader& in, bool crEndsComment = true) {
  // The newline that ends a comment is left in place and skipped as whitespace on the next turn.
  while (!in.AtEnd()) {
    std::uint8_t c = *in.Current();
    if (c == '#') {
      while (!in.AtEnd() && *in.Current() != '\n' && !(crEndsComment && *in.Current() == '\r')) in.Skip(1);
    } else if (IsSpace(c)) {
      in.Skip(1);
    } else {
      return;
    }
  }
}

// A decimal number; values beyond `limit` fail rather than wrap.
bool ReadNumber(ByteReader& in, std::uint32_t limit, std::uint32_t& value) {
  SkipSpaceAndComments(in);
  if (in.AtEnd() || !IsDigit(*in.Current())) return false;
  std::uint64_t v = 0;
  while (!in.AtEnd() && IsDigit(*in.Current())) {
    // v is at most limit before each step, so the arithmetic fits in 64 bits. Example: with limit
    // 65535, "65536" fails at its last digit.
    v = v * 10 + (*in.Current() - '0');
    if (v > limit) return false;
    in.Skip(1);
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

enum class Layout { Bilevel, Grey, Rgb };

struct PnmHeader {
  char kind = 0;  // '1'..'7'
  std::uint32_t width = 0, height = 0, maxval = 1, depth = 1;
  Layout layout = Layout::Grey;
  bool alpha = false;
  bool plain = false;      // samples as decimal text
  bool packedBits = false; // P4: eight pixels per byte, 1 = black
  // Set for P1 and P4, whose 1 means black.
  bool pbmInverted = false;
};

Error HeaderError(const std::string& what) {
  return MakeError(ErrorCode::Corrupt, std::string(kFormat) + ": " + what);
}

Status ParseClassicHeader(ByteReader& in, PnmHeader& h) {
  // A limit of 0x7FFFFFFF keeps both sides within int for the later casts.
  if (!ReadNumber(in, 0x7FFFFFFF, h.width) || !ReadNumber(in, 0x7FFFFFFF, h.height))
    return HeaderError("the header has no valid width and height");
  bool bitmap = h.kind == '1' || h.kind == '4';
  if (!bitmap && !ReadNumber(in, 0xFFFFFFFF, h.maxval)) return HeaderError("the header has no valid maxval");
  h.plain = h.kind <= '3';
  h.layout = bitmap ? Layout::Bilevel : (h.kind == '3' || h.kind == '6') ? Layout::Rgb : Layout::Grey;
  h.depth = h.layout == Layout::Rgb ? 3 : 1;
  h.packedBits = h.kind == '4';
  h.pbmInverted = bitmap;
  // Exactly one whitespace byte separates a raw header from the samples.
  if (!h.plain) {
    std::uint8_t c = 0;
    // Only this one byte is consumed, so any further whitespace is read as sample data.
    if (!in.ReadU8(c) || !IsSpace(c)) return HeaderError("no whitespace after the header");
  }
  return Ok();
}

std::string ReadToken(ByteReader& in) {
  while (!in.AtEnd() && (*in.Current() == ' ' || *in.Current() == '\t')) in.Skip(1);
  std::string token;
  while (!in.AtEnd() && !IsSpace(*in.Current()) && token.size() < 64) {
    token.push_back(static_cast<char>(*in.Current()));
    in.Skip(1);
  }
  return token;
}

void SkipLine(ByteReader& in) {
  while (!in.AtEnd() && *in.Current() != '\n') in.Skip(1);
  in.Skip(1);
}

Status ParsePamHeader(ByteReader& in, PnmHeader& h) {
  std::string tupleType;
  bool gotWidth = false, gotHeight = false, gotDepth = false, gotMaxval = false;
  for (;;) {
    SkipSpaceAndComments(in, false);
    if (in.AtEnd()) return MakeError(ErrorCode::Truncated, std::string(kFormat) + ": PAM header has no ENDHDR");
    std::string key = ReadToken(in);
    // The samples start right after the ENDHDR line.
    if (key == "ENDHDR") {
      SkipLine(in);
      break;
    }
    if (key == "TUPLTYPE") {
      tupleType = ReadToken(in);
    } else if (key == "WIDTH") {
      // A repeated key overwrites both the earlier value and its success flag.
      gotWidth = ReadNumber(in, 0x7FFFFFFF, h.width);
    } else if (key == "HEIGHT") {
      gotHeight = ReadNumber(in, 0x7FFFFFFF, h.height);
    } else if (key == "DEPTH") {
      gotDepth = ReadNumber(in, 0xFFFF, h.depth);
    } else if (key == "MAXVAL") {
      gotMaxval = ReadNumber(in, 0xFFFFFFFF, h.maxval);
    } else {
      return HeaderError("unknown PAM header line \"" + key + "\"");
    }
    SkipLine(in);
  }
  if (!gotWidth || !gotHeight || !gotDepth || !gotMaxval)
    return HeaderError("PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL");

  struct TupleType {
    const char* name;
    Layout layout;
    std::uint32_t depth;
    bool alpha;
  };
  // BLACKANDWHITE_ALPHA is read as grey plus alpha, its samples scaled through maxval.
  static const TupleType kTypes[] = {
      {"BLACKANDWHITE", Layout::Bilevel, 1, false}, {"BLACKANDWHITE_ALPHA", Layout::Grey, 2, true},
      {"GRAYSCALE", Layout::Grey, 1, false},        {"GRAYSCALE_ALPHA", Layout::Grey, 2, true},
      {"RGB", Layout::Rgb, 3, false},               {"RGB_ALPHA", Layout::Rgb, 4, true},
  };
  const TupleType* type = nullptr;
  for (const TupleType& t : kTypes)
    if (tupleType.empty() ? t.depth == h.depth && t.layout != Layout::Bilevel : tupleType == t.name) type = &t;
  if (!type) return MakeError(ErrorCode::Unsupported, std::string(kFormat) + ": PAM tuple type \"" + tupleType +
                                                          "\" with depth " + std::to_string(h.depth) + " is not supported");
  // A named type must still agree with DEPTH, so RGB with DEPTH 4 is an error.
  if (type->depth != h.depth)
    return HeaderError("PAM depth " + std::to_string(h.depth) + " does not match tuple type " + type->name);
  h.layout = type->layout;
  h.alpha = type->alpha;
  if (h.layout == Layout::Bilevel && h.maxval != 1) return HeaderError("BLACKANDWHITE needs maxval 1");
  return Ok();
}

// The smallest bit count whose range exceeds maxval, capped at 16: 1 gives 1, 255 gives 8, 256
// gives 9.
int BitsForMaxval(std::uint32_t maxval) {
  int bits = 1;
  while (bits < 16 && (std::uint32_t{1} << bits) <= maxval) ++bits;
  return bits;
}

// Pulls samples from raw or plain data and scales them to 0..255.
class SampleSource {
 public:
  SampleSource(ByteReader& in, const PnmHeader& h) : m_in(in), m_h(h) {
    // The table is built only for maxval up to 255 and rounds to nearest. With maxval 15, sample 7
    // maps to (1785 + 7) / 15 = 119.
    for (std::uint32_t v = 0; v <= std::min<std::uint32_t>(h.maxval, 255) && h.maxval <= 255; ++v)
      m_scale[v] = static_cast<std::uint8_t>((v * 255 + h.maxval / 2) / h.maxval);
  }

  // One row of `count` samples into `out`; false when the data ends.
  bool Row(std::uint8_t* out, std::size_t count) {
    const std::uint32_t maxval = m_h.maxval;
    if (!m_h.plain) {
      if (maxval <= 255) {
        if (m_in.Remaining() < count) return false;
        const std::uint8_t* src = m_in.Current();
        // Samples above maxval clamp to 255 rather than reading the table's unfilled zero entries.
        for (std::size_t i = 0; i < count; ++i) out[i] = src[i] > maxval ? 255 : m_scale[src[i]];
        m_in.Skip(count);
        return true;
      }
      // Two bytes per sample; dividing Remaining by 2 avoids doubling count.
      if (m_in.Remaining() / 2 < count) return false;
      const std::uint8_t* src = m_in.Current();
      for (std::size_t i = 0; i < count; ++i) out[i] = Scale16(LoadU16BE(src + 2 * i));
      m_in.Skip(2 * count);
      return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t v = 0;
      if (m_h.kind == '1') {
        // Plain PBM digits need no separators.
        SkipSpaceAndComments(m_in);
        std::uint8_t c = 0;
        // Any byte other than 0 or 1 fails the row, which the caller reports as truncation.
        if (!m_in.ReadU8(c) || (c != '0' && c != '1')) return false;
        v = c - '0';
      } else if (!ReadNumber(m_in, 0xFFFFFFFF, v)) {
        return false;
      }
      out[i] = v >= maxval ? 255 : maxval <= 255 ? m_scale[v] : Scale16(v);
    }
    return true;
  }

 private:
  // Rounds to nearest. With maxval 1000, sample 500 gives (127500 + 500) / 1000 = 128.
  std::uint8_t Scale16(std::uint32_t v) const {
    if (v >= m_h.maxval) return 255;
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + m_h.maxval / 2) / m_h.maxval);
  }

  ByteReader& m_in;
  // Refers to the caller's header, which must outlive this object.
  const PnmHeader& m_h;
  std::uint8_t m_scale[256] = {};
};

// Rejects headers whose raster cannot be in the remaining data.
// The samples the header declares, in stored bytes: packed bits, one byte
// or two per binary sample, and at least one character per plain value.
DeclaredImage DeclaredPnmImage(const ByteReader& in, const PnmHeader& h) {
  // Example: a 100 x 10 P6 image with maxval 1000 declares 3000 samples and 6000 bytes; as plain
  // P3 it declares 3000.
  const std::uint64_t samples = std::uint64_t{h.width} * h.height * h.depth;
  const std::uint64_t bytes = h.packedBits ? PackedBytes(h.width, h.height, 1)
                              : h.plain    ? samples
                                           : samples * (h.maxval > 255 ? 2 : 1);
  return DeclaredImage{kFormat, h.width, h.height, bytes, ceiling::kStored, in.Remaining()};
}

Status ReadPixels(ByteReader& in, const PnmHeader& h, TImgBitmap& bitmap, TImgProgress& progress) {
  const int w = static_cast<int>(h.width);
  const std::size_t rowSamples = std::size_t{h.width} * h.depth;
  std::vector<std::uint8_t> row(rowSamples);
  // Shares the reader with the packed path below, so both advance the same position.
  SampleSource source(in, h);
  const TImgPixelFormat format = bitmap.PixelFormat();
  progress.Begin(static_cast<int>(h.height));
  for (int y = 0; y < static_cast<int>(h.height); ++y) {
    std::uint8_t* dst = bitmap.ScanLine(y);
    // P4 copies packed rows of (w + 7) / 8 bytes, inverting the padding bits as well.
    if (h.packedBits) {
      std::size_t bytes = (h.width + 7) / 8;
      if (in.Remaining() < bytes) return MakeError(ErrorCode::Truncated, std::string(kFormat) + ": data ends at row " + std::to_string(y));
      // PBM stores 1 for black; the bitmap stores 1 for white.
      for (std::size_t i = 0; i < bytes; ++i) dst[i] = static_cast<std::uint8_t>(~in.Current()[i]);
      in.Skip(bytes);
    } else {
      if (!source.Row(row.data(), rowSamples))
        return MakeError(ErrorCode::Truncated, std::string(kFormat) + ": data ends at row " + std::to_string(y));
      const std::uint8_t* s = row.data();
      std::uint8_t* alpha = AlphaRow(bitmap, y);
      // Plain PBM and PAM BLACKANDWHITE samples arrive here already scaled to 0 or 255.
      if (format == pf1g) {
        // Plain PBM scales 1 (black) to 255; PAM BLACKANDWHITE stores 1 for white.
        const std::uint8_t white = h.pbmInverted ? 0 : 255;
        // Cleared first because the loop only sets bits.
        std::memset(dst, 0, (h.width + 7) / 8);
        for (int x = 0; x < w; ++x)
          if (s[x] == white) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      } else if (format == pf8g) {
        std::memcpy(dst, s, static_cast<std::size_t>(w));
      } else if (h.layout == Layout::Grey) {
        // With alpha, depth is 2 and s[1] holds the alpha sample.
        for (int x = 0; x < w; ++x, s += h.depth, dst += 3) {
          dst[0] = dst[1] = dst[2] = s[0];
          if (alpha) alpha[x] = s[1];
        }
      } else {
        for (int x = 0; x < w; ++x, s += h.depth, dst += 3) {
          // The bitmap stores blue first, so the file's RGB order is reversed.
          dst[0] = s[2];
          dst[1] = s[1];
          dst[2] = s[0];
          if (alpha) alpha[x] = s[3];
        }
      }
    }
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

}  // namespace

Status ReadPnmStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  std::uint8_t magic[2] = {};
  if (!in.Read(magic, 2) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7')
    return MakeError(ErrorCode::BadSignature, std::string(kFormat) + ": no P1..P7 signature");
  PnmHeader h;
  h.kind = static_cast<char>(magic[1]);
  RASTERRA_TRY(h.kind == '7' ? ParsePamHeader(in, h) : ParseClassicHeader(in, h));
  // Both header parsers meet this check, so a maxval of 0 never reaches SampleSource's division.
  if (h.maxval == 0 || h.maxval > kMaxMaxval)
    return HeaderError("maxval " + std::to_string(h.maxval) + " is outside 1..65535");

  params.Width = static_cast<int>(h.width);
  params.Height = static_cast<int>(h.height);
  // Reports the depth the maxval needs, although pixels are delivered at 8 bits.
  params.BitsPerSample = h.layout == Layout::Bilevel ? 1 : BitsForMaxval(h.maxval);
  params.SamplesPerPixel = static_cast<int>(h.depth);
  params.ColorMap.clear();
  if (options.paramsOnly) return Ok();

  RASTERRA_TRY(CheckDeclaredImage(DeclaredPnmImage(in, h), options.maxPixels, progress));
  // 8-bit grey is used only for grey without alpha when native pixels are asked for; everything
  // else becomes 24-bit with an optional alpha channel.
  TImgPixelFormat format = h.layout == Layout::Bilevel                                       ? pf1g
                           : h.layout == Layout::Grey && !h.alpha && params.NativePixelFormat ? pf8g
                                                                                              : pf24RGB;
  RASTERRA_TRY(AllocateReaderRaster(bitmap, h.width, h.height, format, h.alpha, kFormat));
  return ReadPixels(in, h, bitmap, progress);
}

}  // namespace rasterra

// TIFF 6.0 and TIFF-wrapped fax through libtiff: the first directory only.
// Bilevel images come out as pf1g; plain 8-bit grey, RGB and palette strips
// are read row by row; everything else goes through libtiff's RGBA interface
// (any depth, planar, tiled, YCbCr, CMYK, Lab, old JPEG ...), which strips
// taller than one of its bands are fed scanline by scanline.
#include "imaging/readers/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/color/icc_profile.h"
#include "imaging/image_limits.h"
#include "imaging/readers/reader_raster.h"
#include "imaging/readers/tiff_metadata.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "TIFF";
// Compression codes outside the record's table ("others" in reports).
constexpr int kOtherCompression = 255;
// libtiff refuses single allocations above this (strip buffers, tables).
constexpr tmsize_t kMaxSingleAlloc = tmsize_t{1} << 30;
// Pixels of one band decoded through the RGBA interface (64 MiB of RGBA).
constexpr std::uint32_t kMaxRgbaBandPixels = 1u << 24;
// Bytes of undecoded rows read for one band.
constexpr std::size_t kMaxRawBandBytes = std::size_t{64} << 20;

// The memory image libtiff reads through its client callbacks.
struct MemoryFile {
  const std::uint8_t* data = nullptr;
  toff_t size = 0;
  toff_t pos = 0;
  std::string firstError;
  // libtiff drops a colour map it cannot read with a warning and then takes
  // the pixels for grey; that warning is kept to refuse such files.
  std::string colorMapWarning;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n <= 0 || f->pos >= f->size) return 0;
  toff_t take = std::min<toff_t>(static_cast<toff_t>(n), f->size - f->pos);
  std::memcpy(buf, f->data + f->pos, take);
  f->pos += take;
  return static_cast<tmsize_t>(take);
}

tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  if (off > ~toff_t{0} - base) return static_cast<toff_t>(-1);
  f->pos = base + off;
  return f->pos;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }

int MemMap(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(h);
  *base = const_cast<std::uint8_t*>(f->data);
  *size = f->size;
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// Keeps the first error message of this handle; warnings are dropped.
int CaptureError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* f = static_cast<MemoryFile*>(user);
  if (f->firstError.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    f->firstError = module && *module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}
// Other warnings are dropped: libtiff recovers from them as any reader would.
int CaptureColorMapWarning(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* f = static_cast<MemoryFile*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (f->colorMapWarning.empty() && std::strstr(text, "ColorMap")) f->colorMapWarning = text;
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

Error TiffError(const MemoryFile& file, ErrorCode code, const std::string& what) {
  std::string message = std::string(kFormat) + ": " + what;
  if (!file.firstError.empty()) message += " (" + file.firstError + ")";
  return MakeError(code, message);
}

TiffHandle OpenTiff(MemoryFile& file) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, &CaptureError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, &CaptureColorMapWarning, &file);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxSingleAlloc);
  TIFF* tif = TIFFClientOpenExt("memory", "rm", &file, &MemRead, &MemWrite, &MemSeek, &MemClose, &MemSize,
                                &MemMap, &MemUnmap, opts);
  TIFFOpenOptionsFree(opts);
  return TiffHandle(tif);
}

/// The record's compression code for a TIFF Compression tag value.
int CompressionCode(std::uint16_t compression, std::uint32_t group3Options) {
  switch (compression) {
    case COMPRESSION_NONE: return 0;
    case COMPRESSION_CCITTRLE: return 1;
    case COMPRESSION_CCITTFAX3: return (group3Options & GROUP3OPT_2DENCODING) ? 3 : 2;
    case COMPRESSION_CCITTFAX4: return 4;
    case COMPRESSION_LZW: return 5;
    case COMPRESSION_OJPEG: return 6;
    case COMPRESSION_JPEG: return 7;
    case COMPRESSION_PACKBITS: return 8;
    case COMPRESSION_ADOBE_DEFLATE: return 9;
    case COMPRESSION_DEFLATE: return 10;
    default: return kOtherCompression;
  }
}

/// The record's photometric code (CIE L*a*b* variants share one code).
int PhotometricCode(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: return 7;
    default: return photometric;
  }
}

int ResolutionToDpi(float value, std::uint16_t unit) {
  double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
  if (!(dpi >= 1.0 && dpi <= 1e6)) return 0;
  return static_cast<int>(std::lround(dpi));
}

std::string TextTag(TIFF* tif, ttag_t tag) {
  const char* text = nullptr;
  if (TIFFGetField(tif, tag, &text) && text) return text;
  return {};
}

// What the first directory says about the pixels.
struct TiffLayout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bitsPerSample = 1, samplesPerPixel = 1, photometric = PHOTOMETRIC_MINISWHITE;
  std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
  std::uint16_t extraSampleCount = 0;
  const std::uint16_t* extraSamples = nullptr;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  bool tiled = false;
  bool hasAlpha = false;
  bool associatedAlpha = false;  // colours stored premultiplied by alpha
  std::vector<TRGB> colorMap;
};

// Colour samples per pixel of a photometric interpretation; 0 where the
// count is not fixed (separated inks) or the interpretation is unknown.
int ColourSamples(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_MASK: return 1;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: return 3;
    default: return 0;
  }
}

Status ReadLayout(TIFF* tif, const MemoryFile& file, TiffLayout& layout) {
  if (!file.colorMapWarning.empty())
    return TiffError(file, ErrorCode::Corrupt, "the colour map cannot be read: " + file.colorMapWarning);
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height))
    return TiffError(file, ErrorCode::Corrupt, "the directory has no image size");
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &layout.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric))
    layout.photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &layout.extraSampleCount, &layout.extraSamples);
  layout.tiled = TIFFIsTiled(tif) != 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
  // The colour samples come first and the extra samples after them; a file
  // whose samples per pixel cannot hold both is refused before any decoder
  // trusts either count.
  const int colours = ColourSamples(layout.photometric);
  if (colours != 0 && layout.samplesPerPixel < colours + layout.extraSampleCount)
    return TiffError(file, ErrorCode::Corrupt,
                     std::to_string(layout.samplesPerPixel) + " samples per pixel cannot hold the " +
                         std::to_string(colours) + " colour samples of photometric interpretation " +
                         std::to_string(layout.photometric) + " and " + std::to_string(layout.extraSampleCount) +
                         " extra samples");
  if (layout.extraSampleCount > 0 && layout.extraSamples) {
    layout.associatedAlpha = layout.extraSamples[0] == EXTRASAMPLE_ASSOCALPHA;
    layout.hasAlpha = layout.associatedAlpha || layout.extraSamples[0] == EXTRASAMPLE_UNASSALPHA;
  }

  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (layout.photometric == PHOTOMETRIC_PALETTE && layout.bitsPerSample <= 16 &&
      TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
    // libtiff sizes the map at 2^bits entries; the record keeps at most 256.
    std::size_t count = std::min<std::size_t>(std::size_t{1} << layout.bitsPerSample, 256);
    layout.colorMap.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      layout.colorMap[i] = TRGB{static_cast<std::uint8_t>(blue[i] >> 8), static_cast<std::uint8_t>(green[i] >> 8),
                                static_cast<std::uint8_t>(red[i] >> 8)};
  }
  return Ok();
}

void FillParams(TIFF* tif, const TiffLayout& layout, TImgIOParams& params) {
  params.Width = static_cast<int>(std::min<std::uint32_t>(layout.width, 0x7FFFFFFF));
  params.Height = static_cast<int>(std::min<std::uint32_t>(layout.height, 0x7FFFFFFF));
  params.BitsPerSample = layout.bitsPerSample;
  params.SamplesPerPixel = layout.samplesPerPixel;
  params.TIFF_Photometric = PhotometricCode(layout.photometric);
  params.TIFF_PlanarConfig = layout.planar;

  std::uint32_t group3Options = 0;
  TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &group3Options);
  params.TIFF_Compression = CompressionCode(layout.compression, group3Options);

  std::uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  params.TIFF_FillOrder = fillOrder;

  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  float xres = 0, yres = 0;
  if (unit != RESUNIT_NONE) {
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres))
      if (int dpi = ResolutionToDpi(xres, unit)) params.DpiX = dpi;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres))
      if (int dpi = ResolutionToDpi(yres, unit)) params.DpiY = dpi;
  }
  // Positions are the file's own floats: any value at all, kept within int.
  auto position = [](float value) {
    return static_cast<int>(std::clamp<double>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  float xpos = 0, ypos = 0;
  if (TIFFGetField(tif, TIFFTAG_XPOSITION, &xpos) && std::isfinite(xpos)) params.TIFF_XPos = position(xpos);
  if (TIFFGetField(tif, TIFFTAG_YPOSITION, &ypos) && std::isfinite(ypos)) params.TIFF_YPos = position(ypos);

  std::uint32_t subfileType = 0;
  if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfileType)) params.TIFF_NewSubfileType = static_cast<int>(subfileType);
  std::uint16_t page = 0, pages = 0;
  if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &pages)) {
    params.TIFF_PageNumber = page;
    params.TIFF_PageCount = pages;
  }
  params.TIFF_DocumentName = TextTag(tif, TIFFTAG_DOCUMENTNAME);
  params.TIFF_ImageDescription = TextTag(tif, TIFFTAG_IMAGEDESCRIPTION);
  params.TIFF_PageName = TextTag(tif, TIFFTAG_PAGENAME);

  std::uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
    params.IccProfile.assign(static_cast<std::uint8_t*>(icc), static_cast<std::uint8_t*>(icc) + iccSize);
  std::uint32_t xmpSize = 0;
  void* xmp = nullptr;
  if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpSize, &xmp) && xmp)
    params.XmpData.assign(static_cast<char*>(xmp), xmpSize);

  params.ColorMap = layout.colorMap;
}

bool IsBilevel(const TiffLayout& l) {
  return l.bitsPerSample == 1 && l.samplesPerPixel == 1 &&
         (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK);
}

// Grey, RGB (with an optional alpha) and palette images that libtiff hands
// over row by row in their final byte layout.
bool IsPlainScanlineImage(const TiffLayout& l) {
  if (l.tiled || l.planar != PLANARCONFIG_CONTIG || l.sampleFormat != SAMPLEFORMAT_UINT) return false;
  if (l.photometric == PHOTOMETRIC_PALETTE)
    return l.samplesPerPixel == 1 && !l.colorMap.empty() &&
           (l.bitsPerSample == 1 || l.bitsPerSample == 2 || l.bitsPerSample == 4 || l.bitsPerSample == 8);
  if (l.bitsPerSample != 8) return false;
  const bool alpha = l.extraSampleCount == 1 && l.hasAlpha;
  if (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE)
    return l.samplesPerPixel == 1 || (l.samplesPerPixel == 2 && alpha);
  if (l.photometric == PHOTOMETRIC_RGB)
    return l.samplesPerPixel == 3 || (l.samplesPerPixel == 4 && alpha);
  return false;
}

// A colour stored premultiplied by its 8-bit alpha, back to straight.
std::uint8_t Unpremultiply(unsigned colour, unsigned alpha) {
  if (alpha == 0) return 0;
  return static_cast<std::uint8_t>(std::min(255u, (colour * 255 + alpha / 2) / alpha));
}

// Un-premultiplies a row of blue-green-red pixels by their alpha.
void UnpremultiplyRow(std::uint8_t* bgr, const std::uint8_t* alpha, int width) {
  for (int x = 0; x < width; ++x, bgr += 3) {
    const unsigned a = alpha[x];
    if (a == 255) continue;
    bgr[0] = Unpremultiply(bgr[0], a);
    bgr[1] = Unpremultiply(bgr[1], a);
    bgr[2] = Unpremultiply(bgr[2], a);
  }
}

Status ReadBilevelScanlines(TIFF* tif, const MemoryFile& file, const TiffLayout& layout, TImgBitmap& bitmap,
                            TImgProgress& progress) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  std::size_t bytes = (layout.width + 7) / 8;
  if (row.size() < bytes) return TiffError(file, ErrorCode::Corrupt, "scanline size does not match the width");
  bool invert = layout.photometric == PHOTOMETRIC_MINISWHITE;
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
      return TiffError(file, ErrorCode::Corrupt, "cannot decode row " + std::to_string(y));
    std::uint8_t* dst = bitmap.ScanLine(static_cast<int>(y));
    if (invert)
      for (std::size_t i = 0; i < bytes; ++i) dst[i] = static_cast<std::uint8_t>(~row[i]);
    else
      std::memcpy(dst, row.data(), bytes);
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

Status ReadPlainScanlines(TIFF* tif, const MemoryFile& file, const TiffLayout& layout, TImgBitmap& bitmap,
                          TImgProgress& progress) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  const std::size_t samples = layout.samplesPerPixel;
  const bool palette = layout.photometric == PHOTOMETRIC_PALETTE;
  const std::size_t need = palette ? (std::size_t{layout.width} * layout.bitsPerSample + 7) / 8
                                   : std::size_t{layout.width} * samples;
  if (row.size() < need) return TiffError(file, ErrorCode::Corrupt, "scanline size does not match the width");
  const int bits = layout.bitsPerSample;
  const unsigned indexMask = (1u << bits) - 1;
  const std::size_t mapSize = layout.colorMap.size();
  const std::uint8_t invert = layout.photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0x00;
  const int w = static_cast<int>(layout.width);
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
      return TiffError(file, ErrorCode::Corrupt, "cannot decode row " + std::to_string(y));
    std::uint8_t* dst = bitmap.ScanLine(static_cast<int>(y));
    std::uint8_t* alpha = AlphaRow(bitmap, static_cast<int>(y));
    const std::uint8_t* src = row.data();
    if (palette) {
      for (int x = 0; x < w; ++x, dst += 3) {
        std::size_t bit = static_cast<std::size_t>(x) * bits;
        unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & indexMask;
        // Indices past a short map stay black.
        if (index < mapSize) std::memcpy(dst, &layout.colorMap[index], 3);
      }
    } else if (samples <= 2) {
      for (int x = 0; x < w; ++x, src += samples, dst += 3) {
        std::uint8_t v = src[0] ^ invert;
        dst[0] = dst[1] = dst[2] = v;
        if (alpha) alpha[x] = src[1];
      }
    } else {
      for (int x = 0; x < w; ++x, src += samples, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        if (alpha) alpha[x] = src[3];
      }
    }
    if (alpha && layout.associatedAlpha) UnpremultiplyRow(bitmap.ScanLine(static_cast<int>(y)), alpha, w);
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

// Grey and RGB strips and tiles at depths libtiff's RGBA interface refuses: unsigned
// samples of 1 to 32 bits (1-bit RGB, 10, 12, 24 bits ...), whose top eight
// bits are kept, and floating-point samples of 16, 24, 32 or 64 bits, taken
// as 0..1 and clamped.
bool IsWideSampleImage(const TiffLayout& l) {
  // Tiles are cut into rows whole bytes at a time.
  if (l.tiled && l.bitsPerSample % 8 != 0) return false;
  const bool unsignedSamples = l.sampleFormat == SAMPLEFORMAT_UINT && l.bitsPerSample >= 1 && l.bitsPerSample <= 32;
  const bool floatSamples = l.sampleFormat == SAMPLEFORMAT_IEEEFP &&
                            (l.bitsPerSample == 16 || l.bitsPerSample == 24 || l.bitsPerSample == 32 ||
                             l.bitsPerSample == 64);
  if (!unsignedSamples && !floatSamples) return false;
  bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
  std::uint16_t colours = grey ? 1 : l.photometric == PHOTOMETRIC_RGB ? 3 : 0;
  return colours != 0 && l.samplesPerPixel >= colours && l.samplesPerPixel <= colours + 1;
}

// Depths libtiff's RGBA interface decodes for grey and RGB; it lets others
// pass its test and then fails on them (1-bit RGB).
bool RgbaInterfaceDepth(const TiffLayout& l) {
  const int bits = l.bitsPerSample;
  if (l.photometric == PHOTOMETRIC_RGB) return bits == 8 || bits == 16;
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// Strips that are better unpacked sample by sample than through the RGBA
// interface: depths it refuses, alpha (which it would premultiply, losing the
// colours of faint pixels), 16-bit samples, whose whole-strip buffers it
// decodes again for every band and may refuse above 1 GiB, and separate
// planes in strips, which it decodes again from each strip's start for every
// band of rows.
bool PreferWideSamples(TIFF* tif, const TiffLayout& l) {
  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tif, reason) || !RgbaInterfaceDepth(l)) return true;
  // The JPEG codec hands libtiff's interface colours it converts itself.
  if (l.compression == COMPRESSION_OJPEG || l.compression == COMPRESSION_JPEG) return false;
  return l.hasAlpha || l.bitsPerSample == 16 || (!l.tiled && l.planar == PLANARCONFIG_SEPARATE);
}

// Sample `index` of a decoded row: 16, 24 and 32-bit samples come out of
// libtiff in host byte order, other depths as an MSB-first bit stream.
std::uint32_t SampleAt(const std::uint8_t* row, std::size_t index, int bits) {
  switch (bits) {
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, row + index * 2, 2);
      return v;
    }
    case 24: {
      const std::uint8_t* p = row + index * 3;
      return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    }
    case 32: {
      std::uint32_t v;
      std::memcpy(&v, row + index * 4, 4);
      return v;
    }
    default: {
      std::size_t bit = index * static_cast<std::size_t>(bits);
      std::uint32_t v = 0;
      for (int i = 0; i < bits; ++i, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
      return v;
    }
  }
}

// A floating-point sample of 16 (IEEE half), 24 (1-7-16, bias 63), 32 or 64
// bits as a double.
double FloatSampleAt(const std::uint8_t* row, std::size_t index, int bits) {
  if (bits == 64) {
    double v;
    std::memcpy(&v, row + index * 8, 8);
    return v;
  }
  if (bits == 32) {
    float v;
    std::memcpy(&v, row + index * 4, 4);
    return v;
  }
  const std::uint32_t raw = SampleAt(row, index, bits);
  const int exponentBits = bits == 16 ? 5 : 7, mantissaBits = bits == 16 ? 10 : 16;
  const std::uint32_t mantissa = raw & ((1u << mantissaBits) - 1);
  const int exponent = static_cast<int>((raw >> mantissaBits) & ((1u << exponentBits) - 1));
  const int bias = (1 << (exponentBits - 1)) - 1;
  const bool negative = (raw >> (bits - 1)) & 1u;
  double value;
  if (exponent == (1 << exponentBits) - 1)
    value = mantissa ? 0.0 : HUGE_VAL;  // NaN counts as 0, infinity as the largest value
  else if (exponent == 0)
    value = std::ldexp(static_cast<double>(mantissa), 1 - bias - mantissaBits);
  else
    value = std::ldexp(static_cast<double>(mantissa | (1u << mantissaBits)), exponent - bias - mantissaBits);
  return negative ? -value : value;
}

// One sample reduced to 8 bits; 16-bit samples round to the nearest level.
std::uint8_t EightBitSample(const std::uint8_t* row, std::size_t index, int bits, bool floating) {
  if (floating) {
    const double v = FloatSampleAt(row, index, bits);
    if (!(v > 0.0)) return 0;  // also NaN
    return v >= 1.0 ? 255 : static_cast<std::uint8_t>(std::lround(v * 255.0));
  }
  const std::uint32_t v = SampleAt(row, index, bits);
  if (bits == 16) return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
  return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1u << bits) - 1));
}

// One sample as a fraction of full scale, 0 to 1.
double UnitSample(const std::uint8_t* row, std::size_t index, int bits, bool floating) {
  const double v = floating ? FloatSampleAt(row, index, bits)
                            : SampleAt(row, index, bits) / (std::ldexp(1.0, bits) - 1.0);
  return v > 0.0 ? std::min(v, 1.0) : 0.0;  // NaN counts as 0
}

std::uint8_t UnitToEightBit(double v) { return static_cast<std::uint8_t>(std::lround(v * 255.0)); }

// A premultiplied colour divided by its alpha, both fractions of full scale.
double StraightColour(double colour, double alpha) { return alpha > 0.0 ? std::min(colour / alpha, 1.0) : 0.0; }

// The decoded rows of one plane at a time: scanlines of strips, or rows cut
// out of a band of tiles, each tile decoded once.
class PlaneRows {
 public:
  PlaneRows(TIFF* tif, const TiffLayout& layout, std::size_t rowBytes, std::size_t pixelBytes)
      : m_tif(tif), m_layout(layout), m_rowBytes(rowBytes), m_pixelBytes(pixelBytes) {}

  Status Prepare(const MemoryFile& file) {
    if (!m_layout.tiled) {
      m_band.resize(m_rowBytes);
      return Ok();
    }
    TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &m_tileWidth);
    TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &m_tileLength);
    const tmsize_t tileBytes = TIFFTileSize(m_tif), tileRowBytes = TIFFTileRowSize(m_tif);
    if (m_tileWidth == 0 || m_tileLength == 0 || tileBytes <= 0 || tileBytes > kMaxSingleAlloc ||
        static_cast<std::uint64_t>(tileRowBytes) < std::uint64_t{m_tileWidth} * m_pixelBytes ||
        static_cast<std::uint64_t>(tileBytes) < std::uint64_t{m_tileLength} * static_cast<std::uint64_t>(tileRowBytes))
      return TiffError(file, ErrorCode::Corrupt, "tile size " + std::to_string(m_tileWidth) + " x " +
                                                     std::to_string(m_tileLength) + " does not fit its samples");
    m_tileRowBytes = static_cast<std::size_t>(tileRowBytes);
    m_bandRows = std::min(m_tileLength, m_layout.height);
    m_tile.resize(static_cast<std::size_t>(tileBytes));
    m_band.resize(m_rowBytes * m_bandRows);
    return Ok();
  }

  /// Row `y` of `plane`, or nullptr when it cannot be decoded.
  const std::uint8_t* Row(std::uint32_t y, int plane) {
    if (!m_layout.tiled)
      return TIFFReadScanline(m_tif, m_band.data(), y, static_cast<std::uint16_t>(plane)) < 0 ? nullptr : m_band.data();
    const std::uint32_t top = y / m_tileLength * m_tileLength;
    if (top != m_bandTop || plane != m_bandPlane) {
      m_bandTop = top;
      m_bandPlane = plane;
      if (!LoadBand()) {
        m_bandPlane = -1;
        return nullptr;
      }
    }
    return m_band.data() + (y - top) * m_rowBytes;
  }

 private:
  bool LoadBand() {
    const std::uint32_t rows = std::min(m_bandRows, m_layout.height - m_bandTop);
    for (std::uint32_t x = 0; x < m_layout.width; x += m_tileWidth) {
      if (TIFFReadTile(m_tif, m_tile.data(), x, m_bandTop, 0, static_cast<std::uint16_t>(m_bandPlane)) < 0) return false;
      const std::size_t bytes = std::min<std::size_t>(m_tileWidth, m_layout.width - x) * m_pixelBytes;
      for (std::uint32_t r = 0; r < rows; ++r)
        std::memcpy(m_band.data() + r * m_rowBytes + x * m_pixelBytes, m_tile.data() + r * m_tileRowBytes, bytes);
    }
    return true;
  }

  TIFF* m_tif;
  const TiffLayout& m_layout;
  std::size_t m_rowBytes, m_pixelBytes;
  std::uint32_t m_tileWidth = 0, m_tileLength = 1, m_bandRows = 1;
  std::size_t m_tileRowBytes = 0;
  std::uint32_t m_bandTop = 0;
  int m_bandPlane = -1;
  std::vector<std::uint8_t> m_tile, m_band;
};

// 8- and 16-bit CMYK strips and tiles with their own CMYK profile, shown as
// the profile says.
bool IsProfiledCmykImage(const TiffLayout& l, const TImgIOParams& params) {
  return l.photometric == PHOTOMETRIC_SEPARATED && l.planar == PLANARCONFIG_CONTIG &&
         l.sampleFormat == SAMPLEFORMAT_UINT && (l.bitsPerSample == 8 || l.bitsPerSample == 16) &&
         l.samplesPerPixel >= 4 && !params.IccProfile.empty();
}

// The transform takes the samples as libtiff hands them: 16-bit ones in host
// byte order.
TImgCmykLayout CmykLayoutOf(const TiffLayout& l) {
  return TImgCmykLayout{false, l.samplesPerPixel - 4, l.bitsPerSample / 8};
}

Status ReadCmykThroughProfile(TIFF* tif, const MemoryFile& file, const TiffLayout& layout,
                              const CmykToSrgbRows& transform, TImgBitmap& bitmap, TImgProgress& progress) {
  const int bits = layout.bitsPerSample;
  const std::size_t samples = layout.samplesPerPixel;
  const std::size_t pixelBytes = samples * static_cast<std::size_t>(bits / 8);
  const std::size_t rowBytes = std::size_t{layout.width} * pixelBytes;
  if (!layout.tiled && static_cast<std::size_t>(TIFFScanlineSize(tif)) < rowBytes)
    return TiffError(file, ErrorCode::Corrupt, "scanline size does not match the width");
  PlaneRows rows(tif, layout, layout.tiled ? rowBytes : static_cast<std::size_t>(TIFFScanlineSize(tif)), pixelBytes);
  RASTERRA_TRY(rows.Prepare(file));
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = rows.Row(y, 0);
    if (!row) return TiffError(file, ErrorCode::Corrupt, "cannot decode row " + std::to_string(y));
    transform.Convert(row, bitmap.ScanLine(static_cast<int>(y)), static_cast<int>(layout.width));
    if (std::uint8_t* alpha = AlphaRow(bitmap, static_cast<int>(y)))
      for (std::uint32_t x = 0; x < layout.width; ++x) alpha[x] = EightBitSample(row, x * samples + 4, bits, false);
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

Status ReadWideSamples(TIFF* tif, const MemoryFile& file, const TiffLayout& layout, TImgBitmap& bitmap,
                       TImgProgress& progress) {
  const bool planar = layout.planar == PLANARCONFIG_SEPARATE;
  const bool floating = layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
  const int samples = layout.samplesPerPixel, bits = layout.bitsPerSample;
  const int planes = planar ? samples : 1;
  const std::size_t perRow = planar ? 1 : static_cast<std::size_t>(samples);
  const std::size_t rowBytes = (std::size_t{layout.width} * perRow * bits + 7) / 8;
  if (!layout.tiled && static_cast<std::size_t>(TIFFScanlineSize(tif)) < rowBytes)
    return TiffError(file, ErrorCode::Corrupt, "scanline size does not match the width");
  PlaneRows rows(tif, layout, layout.tiled ? rowBytes : static_cast<std::size_t>(TIFFScanlineSize(tif)),
                 perRow * static_cast<std::size_t>(bits) / 8);
  RASTERRA_TRY(rows.Prepare(file));
  const bool grey = layout.photometric != PHOTOMETRIC_RGB;
  const int colours = grey ? 1 : 3;
  const bool premultiplied = layout.associatedAlpha && samples > colours;
  const std::uint8_t invert = layout.photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0x00;
  const int w = static_cast<int>(layout.width);
  // A separate alpha plane of more than 8 bits is kept at 16 bits until its
  // colours are divided by it, so that faint pixels keep their colour.
  std::vector<std::uint16_t> planeAlpha;
  if (planar && premultiplied && bits > 8) planeAlpha.resize(std::size_t{layout.width} * layout.height);
  // Separate planes may be stored plane after plane, so read plane by plane;
  // premultiplied colours need their alpha first, so its plane leads.
  std::vector<int> planeOrder(static_cast<std::size_t>(planes));
  for (int p = 0; p < planes; ++p) planeOrder[static_cast<std::size_t>(p)] = p;
  if (planar && premultiplied) std::rotate(planeOrder.begin(), planeOrder.begin() + colours, planeOrder.begin() + colours + 1);
  for (int plane : planeOrder) {
    for (std::uint32_t y = 0; y < layout.height; ++y) {
      const std::uint8_t* src = rows.Row(y, plane);
      if (!src) return TiffError(file, ErrorCode::Corrupt, "cannot decode row " + std::to_string(y));
      std::uint8_t* dst = bitmap.ScanLine(static_cast<int>(y));
      std::uint8_t* alpha = AlphaRow(bitmap, static_cast<int>(y));
      for (int x = 0; x < w; ++x) {
        const std::size_t first = planar ? static_cast<std::size_t>(x) : static_cast<std::size_t>(x) * samples;
        double a = 1.0;
        if (premultiplied && !planar) {
          a = UnitSample(src, first + colours, bits, floating);
          alpha[x] = UnitToEightBit(a);
        } else if (premultiplied && plane != colours) {
          a = planeAlpha.empty() ? alpha[x] / 255.0 : planeAlpha[std::size_t{y} * layout.width + x] / 65535.0;
        } else if (!planeAlpha.empty()) {
          planeAlpha[std::size_t{y} * layout.width + x] =
              static_cast<std::uint16_t>(std::lround(UnitSample(src, first, bits, floating) * 65535.0));
        }
        for (int s = planar ? plane : 0; s < (planar ? plane + 1 : samples); ++s) {
          const std::size_t index = planar ? first : first + static_cast<std::size_t>(s);
          std::uint8_t v;
          if (s >= colours) {
            if (premultiplied && !planar) continue;
            v = EightBitSample(src, index, bits, floating);
            if (alpha) alpha[x] = v;
            continue;
          }
          v = premultiplied ? UnitToEightBit(StraightColour(UnitSample(src, index, bits, floating), a))
                            : EightBitSample(src, index, bits, floating);
          if (grey)
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v ^ invert;
          else
            dst[3 * x + 2 - s] = v;
        }
      }
      if (plane == planeOrder.back()) RASTERRA_TRY(ReaderRowDone(progress, kFormat));
    }
  }
  return Ok();
}

// The image as its directory declares it, with the strip or tile data the
// file really holds (each strip's byte count cut at the end of the file).
DeclaredImage DeclaredTiffImage(TIFF* tif, const TiffLayout& layout, toff_t fileSize) {
  DeclaredImage image{kFormat, layout.width, layout.height};
  const std::uint32_t pieces = layout.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint64_t available = 0;
  // Every piece has an offset stored in the file, so a count beyond the
  // file's size is a forgery; stop adding once the whole file is counted.
  for (std::uint32_t i = 0; i < pieces && i <= fileSize && available < fileSize; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, i), bytes = TIFFGetStrileByteCount(tif, i);
    if (offset < fileSize) available += std::min<std::uint64_t>(bytes, fileSize - offset);
  }
  image.available = std::min<std::uint64_t>(available, fileSize);
  // libtiff's size of the whole image as one strip knows subsampled YCbCr;
  // separate planes count one plane there.
  std::uint64_t bytes = PackedBytes(layout.width, layout.height,
                                    std::uint64_t{layout.bitsPerSample} * layout.samplesPerPixel);
  if (const std::uint64_t strip = TIFFVStripSize64(tif, layout.height); strip != 0)
    bytes = std::min<std::uint64_t>(bytes, layout.planar == PLANARCONFIG_SEPARATE
                                               ? strip * layout.samplesPerPixel
                                               : strip);
  image.decoded = bytes;
  switch (layout.compression) {
    case COMPRESSION_NONE: image.ceiling = ceiling::kStored; break;
    case COMPRESSION_PACKBITS: image.ceiling = ceiling::kPackBits; break;
    case COMPRESSION_LZW: image.ceiling = ceiling::kLzw; break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: image.ceiling = ceiling::kDeflate; break;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      image.decoded = ((std::uint64_t{layout.width} + 7) / 8) * ((std::uint64_t{layout.height} + 7) / 8);
      image.ceiling = ceiling::kJpegHuffmanBlocks;
      break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      image.decoded = layout.height;
      image.ceiling = ceiling::kFaxRows;
      break;
    default: image.ceiling = ceiling::kOtherCodec; break;
  }
  return image;
}

struct RgbaImage {
  TIFFRGBAImage img{};
  bool begun = false;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&img);
  }
};

// Whether libtiff's RGBA conversion is better fed rows read one scanline
// after another: contiguous strips taller than a band, which libtiff's own
// strip loop would decode again from the strip's start for every band taken
// out of them. Whole strips decode faster (libtiff inflates them with
// libdeflate), so shorter strips stay with it. Old-style JPEG and YCbCr
// stored subsampled are left to it too, as their rows come in blocks.
bool ConvertsScanlines(TIFF* tif, const TiffLayout& layout, const TIFFRGBAImage& img, std::uint32_t bandRows) {
  if (layout.tiled || !img.isContig || !img.put.contig || layout.compression == COMPRESSION_OJPEG) return false;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip <= bandRows || layout.height <= bandRows) return false;
  if (img.photometric != PHOTOMETRIC_YCBCR) return true;
  std::uint16_t horizontal = 1, vertical = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
  return horizontal == 1 && vertical == 1;
}

// Reads `rows` scanlines from `top` on and converts them to RGBA with the
// routine libtiff picked for the image.
bool ConvertScanlines(TIFF* tif, TIFFRGBAImage& img, std::uint32_t top, std::uint32_t rows,
                      std::vector<std::uint8_t>& raw, std::size_t scanline, std::uint32_t* rgba) {
  for (std::uint32_t i = 0; i < rows; ++i)
    if (TIFFReadScanline(tif, raw.data() + i * scanline, top + i, 0) < 0) return false;
  img.put.contig(&img, rgba, 0, 0, img.width, rows, 0, 0, raw.data());
  return true;
}

// Libtiff's general decoder, a band of rows at a time. Rows come out of a
// band in file order, to be flipped into place as the file's orientation says.
Status ReadThroughRgba(TIFF* tif, const MemoryFile& file, const TiffLayout& layout, TImgBitmap& bitmap,
                       TImgProgress& progress) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message))
    return TiffError(file, ErrorCode::Unsupported, std::string("cannot decode this variant: ") + message);
  RgbaImage rgba;
  if (!TIFFRGBAImageBegin(&rgba.img, tif, 1, message))
    return TiffError(file, ErrorCode::Unsupported, std::string("cannot decode this variant: ") + message);
  rgba.begun = true;
  // Asking for the stored orientation keeps libtiff from flipping anything.
  rgba.img.req_orientation = rgba.img.orientation;

  // Bands are held to a bounded size.
  const std::uint32_t bandLimit = std::max<std::uint32_t>(1, kMaxRgbaBandPixels / layout.width);
  const bool scanlines = ConvertsScanlines(tif, layout, rgba.img, bandLimit);
  const std::size_t scanline = scanlines ? static_cast<std::size_t>(std::max<tmsize_t>(0, TIFFScanlineSize(tif))) : 0;
  if (scanlines && scanline == 0) return TiffError(file, ErrorCode::Corrupt, "the rows have no size");
  std::uint32_t block = 0;
  if (scanlines)  // a band small enough to stay in the cache
    block = static_cast<std::uint32_t>(std::clamp<std::size_t>(kMaxRawBandBytes / scanline, 1, 256));
  else if (layout.tiled)
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &block);
  else
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &block);
  block = std::clamp<std::uint32_t>(block, 1, std::min(layout.height, bandLimit));
  std::vector<std::uint32_t> buffer(std::size_t{layout.width} * block);
  std::vector<std::uint8_t> raw(scanline * block);

  const std::uint16_t o = rgba.img.orientation;
  const bool bottomUp = o == ORIENTATION_BOTLEFT || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_LEFTBOT ||
                        o == ORIENTATION_RIGHTBOT;
  const bool rightToLeft = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTTOP ||
                           o == ORIENTATION_RIGHTBOT;
  const bool pf1 = bitmap.PixelFormat() == pf1g;
  // The interface hands colours over premultiplied: it premultiplies straight
  // alpha itself, except next to grey, and passes associated alpha on as stored.
  const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE;
  const bool premultiplied = layout.hasAlpha && (layout.associatedAlpha || !grey);
  const int w = static_cast<int>(layout.width);
  const std::uint32_t h = layout.height;
  for (std::uint32_t top = 0; top < h; top += block) {
    std::uint32_t rows = std::min(block, h - top);
    bool decoded;
    if (scanlines) {
      decoded = ConvertScanlines(tif, rgba.img, top, rows, raw, scanline, buffer.data());
    } else {
      rgba.img.row_offset = static_cast<int>(top);
      rgba.img.col_offset = 0;
      decoded = TIFFRGBAImageGet(&rgba.img, buffer.data(), layout.width, rows) != 0;
    }
    if (!decoded) return TiffError(file, ErrorCode::Corrupt, "cannot decode rows from " + std::to_string(top));
    for (std::uint32_t i = 0; i < rows; ++i) {
      int y = static_cast<int>(bottomUp ? h - 1 - top - i : top + i);
      std::uint32_t* src = buffer.data() + std::size_t{i} * layout.width;
      if (rightToLeft) std::reverse(src, src + layout.width);
      std::uint8_t* dst = bitmap.ScanLine(y);
      if (pf1) {
        std::memset(dst, 0, (layout.width + 7) / 8);
        for (int x = 0; x < w; ++x)
          if (TIFFGetR(src[x]) >= 128) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      } else {
        std::uint8_t* alpha = AlphaRow(bitmap, y);
        for (int x = 0; x < w; ++x, dst += 3) {
          std::uint32_t p = src[x];
          dst[0] = static_cast<std::uint8_t>(TIFFGetB(p));
          dst[1] = static_cast<std::uint8_t>(TIFFGetG(p));
          dst[2] = static_cast<std::uint8_t>(TIFFGetR(p));
          if (alpha) alpha[x] = static_cast<std::uint8_t>(TIFFGetA(p));
        }
        if (alpha && premultiplied) UnpremultiplyRow(bitmap.ScanLine(y), alpha, w);
      }
    }
    for (std::uint32_t i = 0; i < rows; ++i) RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

}  // namespace

Status ReadTiffStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                      const ReadOptions& options) {
  MemoryFile file;
  file.data = in.Data();
  file.size = in.Size();
  TiffHandle tif = OpenTiff(file);
  if (!tif) return TiffError(file, ErrorCode::BadSignature, "not a readable TIFF file");

  TiffLayout layout;
  RASTERRA_TRY(ReadLayout(tif.get(), file, layout));
  FillParams(tif.get(), layout, params);
  ReadTiffPhotoMetadata(tif.get(), in.Data(), in.Size(), params);
  if (options.paramsOnly) return Ok();

  RASTERRA_TRY(CheckDeclaredImage(DeclaredTiffImage(tif.get(), layout, file.size), options.maxPixels, progress));
  const bool bilevel = IsBilevel(layout);
  RASTERRA_TRY(AllocateReaderRaster(bitmap, layout.width, layout.height, bilevel ? pf1g : pf24RGB,
                                    !bilevel && layout.hasAlpha, kFormat));
  progress.Begin(static_cast<int>(layout.height));
  if (bilevel && !layout.tiled) return ReadBilevelScanlines(tif.get(), file, layout, bitmap, progress);
  if (IsPlainScanlineImage(layout)) return ReadPlainScanlines(tif.get(), file, layout, bitmap, progress);
  if (IsProfiledCmykImage(layout, params)) {
    std::uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_INKSET, &inkSet);
    const auto transform =
        inkSet == INKSET_CMYK
            ? CmykToSrgbRows::Create(params.IccProfile, CmykLayoutOf(layout))
            : nullptr;
    if (transform) {
      // The pixels are sRGB now; the CMYK profile no longer describes them.
      params.IccProfile.clear();
      return ReadCmykThroughProfile(tif.get(), file, layout, *transform, bitmap, progress);
    }
  }
  if (IsWideSampleImage(layout) && PreferWideSamples(tif.get(), layout))
    return ReadWideSamples(tif.get(), file, layout, bitmap, progress);
  params.EXIF_Orientation = OrientationLeftAfterRgbaDecoder(params.EXIF_Orientation);
  return ReadThroughRgba(tif.get(), file, layout, bitmap, progress);
}

}  // namespace rasterra

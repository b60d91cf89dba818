/*
 * Wraps Little CMS for embedded ICC profiles: reading a profile's colour space and description,
 * converting RGB bitmaps to sRGB in place, and building CMYK-to-sRGB row converters. Every profile
 * is opened through OpenProfile, which first silences the library's error log, and RAII handles
 * close each profile and transform on every return path. Create closes both profiles when it
 * returns and keeps only the transform, which the destructor deletes.
 */
#include "imaging/color/icc_profile.h"

#include <lcms2.h>

#include <limits>
#include <mutex>

namespace rasterra {

namespace {

// Little CMS reports errors through a process-wide handler; our results say
// what failed, so its messages are not printed.
void SilenceLcms() {
  static std::once_flag once;
  // call_once makes the handler change happen once even when several threads open profiles at the
  // same time.
  std::call_once(once, [] { cmsSetLogErrorHandler(nullptr); });
}

struct ProfileHandle {
  cmsHPROFILE handle = nullptr;
  explicit ProfileHandle(cmsHPROFILE h) : handle(h) {}
  ~ProfileHandle() {
    if (handle) cmsCloseProfile(handle);
  }
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;
};

cmsHPROFILE OpenProfile(const std::vector<std::uint8_t>& profile) {
  SilenceLcms();
  // An empty vector, or one whose size does not fit the library's 32-bit length, yields null just
  // as an unreadable profile does.
  if (profile.empty() || profile.size() > std::numeric_limits<cmsUInt32Number>::max()) return nullptr;
  return cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
}

struct TransformHandle {
  cmsHTRANSFORM handle = nullptr;
  explicit TransformHandle(cmsHTRANSFORM h) : handle(h) {}
  ~TransformHandle() {
    if (handle) cmsDeleteTransform(handle);
  }
  TransformHandle(const TransformHandle&) = delete;
  TransformHandle& operator=(const TransformHandle&) = delete;
};

}  // namespace

TImgProfileSpace ProfileSpaceOf(const std::vector<std::uint8_t>& profile) {
  ProfileHandle p(OpenProfile(profile));
  if (!p.handle) return TImgProfileSpace::Unusable;
  switch (cmsGetColorSpace(p.handle)) {
    case cmsSigRgbData: return TImgProfileSpace::Rgb;
    case cmsSigGrayData: return TImgProfileSpace::Grey;
    case cmsSigCmykData: return TImgProfileSpace::Cmyk;
    default: return TImgProfileSpace::Other;
  }
}

std::string IccProfileDescription(const std::vector<std::uint8_t>& profile) {
  ProfileHandle p(OpenProfile(profile));
  if (!p.handle) return {};
  char text[256] = {};
  // A zero return means no description was found, and the caller gets an empty string.
  const cmsUInt32Number n = cmsGetProfileInfoASCII(p.handle, cmsInfoDescription, "en", "US", text, sizeof text);
  if (n == 0) return {};
  std::string description(text);
  while (!description.empty() && (description.back() == ' ' || description.back() == '\n'))
    description.pop_back();
  return description;
}

namespace {

// A grey profile's tones as sRGB levels, applied to each colour byte: exact
// for the grey pixels the profile describes, and a tone mapping for any
// colour drawn on them since.
Status ConvertGreyTonesToSrgb(TImgBitmap& bitmap, cmsHPROFILE source, int bytesPerPixel) {
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  TransformHandle transform(
      cmsCreateTransform(source, TYPE_GRAY_8, srgb.handle, TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
  if (!transform.handle)
    return MakeError(ErrorCode::Unsupported, "colour profile: no transform from the embedded profile to sRGB");
  // The 256 grey levels are transformed once into a lookup table, so each pixel then needs only
  // three table lookups.
  std::uint8_t levels[256], rgb[256 * 3];
  for (int i = 0; i < 256; ++i) levels[i] = static_cast<std::uint8_t>(i);
  cmsDoTransform(transform.handle, levels, rgb, 256);
  std::uint8_t tone[256];
  for (int i = 0; i < 256; ++i) tone[i] = rgb[3 * i + 1];
  const int width = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, p += bytesPerPixel) {
      // One tone table maps all three colour bytes; in pf32RGB the 4-byte stride skips the fourth
      // byte, which is left as it was.
      p[0] = tone[p[0]];
      p[1] = tone[p[1]];
      p[2] = tone[p[2]];
    }
  }
  return Ok();
}

}  // namespace

Status ConvertBitmapToSrgb(TImgBitmap& bitmap, const std::vector<std::uint8_t>& profile) {
  const TImgPixelFormat format = bitmap.PixelFormat();
  if (format != pf24RGB && format != pf32RGB)
    return MakeError(ErrorCode::Unsupported, std::string("colour profile: cannot convert ") + PixelFormatName(format));
  ProfileHandle source(OpenProfile(profile));
  if (!source.handle) return MakeError(ErrorCode::Corrupt, "colour profile: the embedded profile cannot be read");
  // A grey profile cannot take the bitmap's three channels directly, so it goes through the tone
  // table instead.
  if (cmsGetColorSpace(source.handle) == cmsSigGrayData)
    return ConvertGreyTonesToSrgb(bitmap, source.handle, format == pf24RGB ? 3 : 4);
  if (cmsGetColorSpace(source.handle) != cmsSigRgbData)
    return MakeError(ErrorCode::Unsupported, "colour profile: not an RGB or grey profile");
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  // Bytes are taken blue first (plus alpha for pf32RGB); the same type on both sides lets each row
  // convert in place.
  const cmsUInt32Number type = format == pf24RGB ? TYPE_BGR_8 : TYPE_BGRA_8;
  // cmsFLAGS_COPY_ALPHA copies each pixel's fourth byte to the output, so alpha survives the
  // in-place transform.
  const cmsUInt32Number flags = format == pf32RGB ? cmsFLAGS_COPY_ALPHA : 0;
  TransformHandle transform(
      cmsCreateTransform(source.handle, type, srgb.handle, type, INTENT_PERCEPTUAL, flags));
  if (!transform.handle)
    return MakeError(ErrorCode::Unsupported, "colour profile: no transform from the embedded profile to sRGB");
  const int width = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    cmsDoTransform(transform.handle, row, row, static_cast<cmsUInt32Number>(width));
  }
  return Ok();
}

std::unique_ptr<CmykToSrgbRows> CmykToSrgbRows::Create(const std::vector<std::uint8_t>& profile,
                                                       TImgCmykLayout layout) {
  // A count above 7, or a sample size other than 1 or 2 bytes, gets null before any profile is
  // opened.
  constexpr int kMaxExtraSamples = 7;  // what the format word can say
  if (layout.extraSamples < 0 || layout.extraSamples > kMaxExtraSamples ||
      (layout.bytesPerSample != 1 && layout.bytesPerSample != 2))
    return nullptr;
  ProfileHandle source(OpenProfile(profile));
  if (!source.handle || cmsGetColorSpace(source.handle) != cmsSigCmykData) return nullptr;
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  // The format word says four CMYK channels of the layout's sample size, the extra samples skipped
  // after them, and the flavour bit for inverted data.
  const cmsUInt32Number input = COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) |
                                BYTES_SH(static_cast<cmsUInt32Number>(layout.bytesPerSample)) |
                                EXTRA_SH(static_cast<cmsUInt32Number>(layout.extraSamples)) |
                                FLAVOR_SH(layout.inverted ? 1 : 0);
  cmsHTRANSFORM transform = cmsCreateTransform(source.handle, input, srgb.handle, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
  if (!transform) return nullptr;
  return std::unique_ptr<CmykToSrgbRows>(new CmykToSrgbRows(transform));
}

// Create only builds an object with a non-null transform, so the destructor deletes it
// unconditionally.
CmykToSrgbRows::~CmykToSrgbRows() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform)); }

void CmykToSrgbRows::Convert(const std::uint8_t* cmyk, std::uint8_t* bgr, int width) const {
  // cmyk must hold width pixels in the layout given to Create, and bgr room for width times 3
  // bytes.
  cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), cmyk, bgr, static_cast<cmsUInt32Number>(width));
}

}  // namespace rasterra

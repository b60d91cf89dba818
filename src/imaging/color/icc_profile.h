#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/result.h"

namespace rasterra {

/// The colour space an ICC profile describes its device data in.
enum class TImgProfileSpace { Unusable, Rgb, Grey, Cmyk, Other };

/// The profile's data colour space; Unusable when the bytes are no profile.
TImgProfileSpace ProfileSpaceOf(const std::vector<std::uint8_t>& profile);

/// The profile's description ("Adobe RGB (1998)"); empty when it has none or
/// the bytes are no profile.
std::string IccProfileDescription(const std::vector<std::uint8_t>& profile);

/// Converts a pf24RGB or pf32RGB bitmap from an RGB profile to sRGB in place
/// (perceptual intent; the fourth byte of pf32RGB is kept). A grey profile's
/// tones are mapped onto each colour. Fails with Unsupported for other
/// formats or profiles, Corrupt for unreadable ones.
Status ConvertBitmapToSrgb(TImgBitmap& bitmap, const std::vector<std::uint8_t>& profile);

/// How CMYK samples are stored.
struct TImgCmykLayout {
  bool inverted = false;  // 255 = no ink, as Adobe's CMYK JPEGs store them
  int extraSamples = 0;   // samples after the four inks of each pixel, skipped
  int bytesPerSample = 1; // 1, or 2 in host byte order
};

/// Turns rows of 8- or 16-bit CMYK samples into 8-bit sRGB blue, green, red
/// through a CMYK profile.
class CmykToSrgbRows {
 public:
  /// Nullptr when the profile is no usable CMYK profile.
  static std::unique_ptr<CmykToSrgbRows> Create(const std::vector<std::uint8_t>& profile, TImgCmykLayout layout);
  ~CmykToSrgbRows();
  CmykToSrgbRows(const CmykToSrgbRows&) = delete;
  CmykToSrgbRows& operator=(const CmykToSrgbRows&) = delete;

  void Convert(const std::uint8_t* cmyk, std::uint8_t* bgr, int width) const;

 private:
  explicit CmykToSrgbRows(void* transform) : m_transform(transform) {}
  void* m_transform;
};

}  // namespace rasterra

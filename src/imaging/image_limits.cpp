/*
 * Checks a reader's declared image before allocation: non-positive sides, the pixel limit, what a
 * bitmap can hold, then whether the available bytes can encode the decoded size at the format's
 * ceiling. Sizes multiply with saturation, so an overflowing product exceeds every nonzero limit
 * instead of wrapping.
 */
#include "imaging/image_limits.h"

#include <limits>

#include "imaging/checked_math.h"

namespace rasterra {

namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingMul(std::uint64_t a, std::uint64_t b) {
  // An overflowing product becomes the largest value, which no limit and no byte count reaches.
  return CheckedMul(a, b).value_or(kSaturated);
}

std::string Size(std::int64_t w, std::int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

std::uint64_t LeastDataBytes(std::uint64_t decoded, DataCeiling ceiling) {
  // A zero out is the unbounded ceiling: no data minimum applies.
  if (ceiling.out == 0) return 0;
  // ceil(decoded * in / out) without overflowing the product.
  const std::uint64_t whole = decoded / ceiling.out, rest = decoded % ceiling.out;
  // Example with PackBits {128, 2} and 1000 bytes decoded: whole = 7, rest = 104, giving 7*2 +
  // (208+127)/128 = 14 + 2 = 16, the same as ceil(1000*2/128).
  return SaturatingMul(whole, ceiling.in) + (rest * ceiling.in + ceiling.out - 1) / ceiling.out;
}

std::uint64_t PackedBytes(std::int64_t width, std::int64_t rows, std::uint64_t bitsPerPixel) {
  if (width <= 0 || rows <= 0) return 0;
  const std::uint64_t bits = SaturatingMul(static_cast<std::uint64_t>(width), bitsPerPixel);
  // Each row rounds up to whole bytes: 10 pixels at 1 bit is 10 bits, so 2 bytes per row, and 3
  // rows make 6.
  const std::uint64_t rowBytes = bits / 8 + (bits % 8 != 0);
  return SaturatingMul(rowBytes, static_cast<std::uint64_t>(rows));
}

Status CheckDeclaredImage(const DeclaredImage& image, std::uint64_t maxPixels, TImgProgress& progress) {
  const std::string prefix = std::string(image.format) + ": ";
  // Every failure also stops the progress, so later stages of the reader see the abort.
  auto fail = [&](ErrorCode code, const std::string& message) -> Status {
    progress.Abort();
    return MakeError(code, prefix + message);
  };
  if (image.width <= 0 || image.height <= 0)
    return fail(ErrorCode::Corrupt, "the image is " + Size(image.width, image.height) + " pixels");
  const std::uint64_t pixels =
      SaturatingMul(static_cast<std::uint64_t>(image.width), static_cast<std::uint64_t>(image.height));
  // The product is tested against the limit before the bitmap check, so an oversized image reports
  // the configured limit.
  if (maxPixels != 0 && pixels > maxPixels)
    return fail(ErrorCode::LimitExceeded, "the image of " + Size(image.width, image.height) +
                                              " pixels exceeds the limit of " + std::to_string(maxPixels) +
                                              " pixels");
  if (!ImageSizeAcceptable(image.width, image.height))
    return fail(ErrorCode::LimitExceeded,
                "the image of " + Size(image.width, image.height) + " pixels is larger than a bitmap can hold");
  const std::uint64_t least = LeastDataBytes(image.decoded, image.ceiling);
  if (image.available < least)
    return fail(ErrorCode::Truncated, "the image of " + Size(image.width, image.height) + " pixels needs at least " +
                                          std::to_string(least) + " bytes of data, the file holds " +
                                          std::to_string(image.available));
  return Ok();
}

}  // namespace rasterra

/*
 * Works out a resize target from the effect settings and resamples a bitmap to it. ResampleBitmap
 * checks its inputs, then copies the source when the size is unchanged, or hands the colour pixels
 * and then any alpha channel to ResamplePixels. ResamplePixels picks nearest-pixel copying, the
 * kernel engine, the fast linear pass or area coverage from the filter and pixel format. It
 * converts bilevel images through 8-bit grey, and formats without a method of their own through a
 * pf24RGB copy. The result is built in a local bitmap, so `dest` changes only after every step has
 * succeeded.
 */
#include "effects/resample.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "effects/resample_area.h"
#include "effects/resample_kernel_engine.h"
#include "effects/resample_kernels.h"
#include "effects/resample_linear.h"
#include "effects/resample_nearest.h"
#include "imaging/checked_math.h"

namespace rasterra {
namespace {

// Indexed by TResampleFilter value, so the order must follow the enum.
constexpr const char* kFilterTexts[kResampleFilterCount] = {
    "None",   "Triangle",         "Hermite", "Bell",   "Spline",   "Lanczos3 (Default)",
    "Mitchell", "Nearest",        "Linear",  "FastLinear", "Bilinear", "Bicubic",
};

// Checks a 64-bit product against the int range before it is narrowed, and names the quantity in
// the Overflow error.
Result<int> To32(std::int64_t value, const char* what) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return MakeError(ErrorCode::Overflow, std::string("resize: ") + what + " overflows 32 bits");
  return static_cast<int>(value);
}

Error OutOfMemory(int width, int height) {
  return MakeError(ErrorCode::OutOfMemory,
                   "resample: cannot allocate " + std::to_string(width) + " x " + std::to_string(height));
}

// Bilevel pixels as grey bytes, 0 for a clear bit and 255 for a set one.
bool UnpackBilevel(const TImgBitmap& source, TImgBitmap& grey) {
  if (!grey.Allocate(source.Width(), source.Height(), pf8g)) return false;
  for (int y = 0; y < source.Height(); ++y) {
    const std::uint8_t* src = source.ScanLine(y);
    std::uint8_t* out = grey.ScanLine(y);
    // Bits are read most significant first: x 10 reads byte 1, shifted right by 7 - 2 = 5.
    for (int x = 0; x < source.Width(); ++x) out[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
  }
  return true;
}

bool GreyTo24(const TImgBitmap& grey, TImgBitmap& rgb) {
  if (!rgb.Allocate(grey.Width(), grey.Height(), pf24RGB)) return false;
  for (int y = 0; y < grey.Height(); ++y) {
    const std::uint8_t* src = grey.ScanLine(y);
    std::uint8_t* out = rgb.ScanLine(y);
    for (int x = 0; x < grey.Width(); ++x, out += 3) out[0] = out[1] = out[2] = src[x];
  }
  return true;
}

// A pf24RGB copy of the pixels (not the alpha channel) of any other format.
bool Copy24(const TImgBitmap& source, TImgBitmap& copy) {
  // The copy keeps the source's format, palette and grey range so that ConvertToPixelFormat can
  // interpret the pixels; only the copy is converted, which leaves `source` untouched.
  if (!copy.Allocate(source.Width(), source.Height(), source.PixelFormat())) return false;
  for (int y = 0; y < source.Height(); ++y) std::memcpy(copy.ScanLine(y), source.ScanLine(y), source.RowLen());
  copy.SetPalette(source.Palette());
  copy.GreyMin = source.GreyMin;
  copy.GreyMax = source.GreyMax;
  return copy.ConvertToPixelFormat(pf24RGB);
}

void FillWithFirstPixel(const TImgBitmap& source, TImgBitmap& dest) {
  // Bytes per pixel come from the bit count, so this suits only whole-byte formats; RunMethod
  // calls it with pf24RGB, pf8g, pf16g or pfRGB48.
  const std::size_t bytes = static_cast<std::size_t>(dest.BitCount() / 8);
  const std::uint8_t* pixel = source.ScanLine(0);
  for (int y = 0; y < dest.Height(); ++y) {
    std::uint8_t* out = dest.ScanLine(y);
    for (int x = 0; x < dest.Width(); ++x, out += bytes) std::memcpy(out, pixel, bytes);
  }
}

enum class Method { Kernel, FastLinear, Area };

// Resamples a pf24RGB, pf8g, pf16g or pfRGB48 `source` into the allocated
// `dest` of the same format.
Status RunMethod(Method method, const TImgBitmap& source, TImgBitmap& dest, TResampleFilter filter,
                 const ResampleOptions& options) {
  // A 1 x 1 source has a single value, so every destination pixel takes it and no method runs.
  if (source.Width() == 1 && source.Height() == 1) {
    FillWithFirstPixel(source, dest);
    return Ok();
  }
  switch (method) {
    case Method::Kernel: return ResampleWithKernel(source, dest, *KernelOf(filter), options);
    case Method::FastLinear: return ResampleFastLinear(source, dest, options.progress);
    // Area sampling is cubic only for rfBicubic; rfBilinear samples linearly.
    case Method::Area: return ResampleArea(source, dest, filter == rfBicubic, options.progress);
  }
  // Reached only for a Method value outside the enumerators.
  return MakeError(ErrorCode::Internal, "resample: unknown method");
}

bool IsAreaFormat(TImgPixelFormat f) { return f == pf24RGB || f == pf8g || f == pf16g || f == pfRGB48; }

// The colour pixels of `source` into `result`, which gets its final format.
Status ResamplePixels(const TImgBitmap& source, TImgBitmap& result, int width, int height,
                      TResampleFilter filter, const ResampleOptions& options) {
  const TImgPixelFormat format = source.PixelFormat();
  // Nearest-pixel copying needs no conversion, so any format is kept; the palette is copied so
  // that palette indices keep their colours.
  if (filter == rfNone) {
    if (!result.Allocate(width, height, format)) return OutOfMemory(width, height);
    result.SetPalette(source.Palette());
    ResampleNearest(source, result, options.progress);
    return Ok();
  }
  const bool kernel = KernelOf(filter) != nullptr;

  // A bilevel source is spread to 0 and 255 grey, resampled in 8 bits, then expanded to pf24RGB,
  // so the in-between values of the filter survive.
  if (format == pf1g) {
    TImgBitmap grey, greyResult;
    if (!UnpackBilevel(source, grey) || !greyResult.Allocate(width, height, pf8g)) return OutOfMemory(width, height);
    RASTERRA_TRY(RunMethod(kernel ? Method::Kernel : Method::FastLinear, grey, greyResult, filter, options));
    if (!GreyTo24(greyResult, result)) return OutOfMemory(width, height);
    return Ok();
  }

  // Area coverage serves only four formats. Any other format falls back to rfFastLinear on a
  // pf24RGB copy further down.
  if (filter == rfBilinear || filter == rfBicubic) {
    if (IsAreaFormat(format)) {
      if (!result.Allocate(width, height, format)) return OutOfMemory(width, height);
      return RunMethod(Method::Area, source, result, filter, options);
    }
    filter = rfFastLinear;
  }
  const Method method = kernel ? Method::Kernel : Method::FastLinear;
  // These formats are resampled as they are; pf16g keeps its depth only with a kernel, and pfRGB48
  // without an area filter goes through the pf24RGB copy.
  if (format == pf24RGB || format == pf8g || (format == pf16g && kernel)) {
    if (!result.Allocate(width, height, format)) return OutOfMemory(width, height);
    return RunMethod(method, source, result, filter, options);
  }
  TImgBitmap rgb;
  if (!Copy24(source, rgb) || !result.Allocate(width, height, pf24RGB)) return OutOfMemory(width, height);
  return RunMethod(method, rgb, result, filter, options);
}

}  // namespace

const char* ResampleFilterText(TResampleFilter filter) {
  // An out-of-range filter yields an empty caption instead of reading past the table.
  if (filter < 0 || filter >= kResampleFilterCount) return "";
  return kFilterTexts[filter];
}

Result<TTargetSize> ComputeTargetSize(const TResizeRequest& request, int srcWidth, int srcHeight) {
  const std::int64_t w = srcWidth, h = srcHeight;
  TTargetSize size;
  // The modes are applied in turn (pixels, percentage, one side), and each enabled later mode
  // overwrites the size set by an earlier one.
  if (request.ResizeInPixels) {
    size.width = request.NewWidth;
    size.height = request.NewHeight;
  }
  if (request.ResizeInPercentage) {
    // The multiplication comes before the division by 100, so 333 pixels at 50% gives 16650 / 100
    // = 166, truncated.
    auto width = To32(w * request.ResizePercentage, "width percentage");
    auto height = To32(h * request.ResizePercentage, "height percentage");
    if (!width) return width.error();
    if (!height) return height.error();
    size = {*width / 100, *height / 100};
  }
  // An unknown side sets nothing, so the sizes stay as the earlier modes left them.
  const bool knownSide = request.PredefinedSide >= 0 && request.PredefinedSide <= 3;
  if (request.ResizeOneSide && knownSide) {
    // A zero side would be the divisor in `scaled`.
    if (w <= 0 || h <= 0)
      return MakeError(ErrorCode::Corrupt, "resize: one side of a " + std::to_string(srcWidth) + " x " +
                                               std::to_string(srcHeight) + " image cannot be scaled");
    const std::int64_t v = request.OneSidePixels;
    // Every product must fit 32 bits, as sizes do.
    auto scaled = [&](std::int64_t other, std::int64_t side) -> Result<int> {
      // For a 4000 x 3000 image and 800 pixels of width, the height is 3000 * 800 / 4000 = 600.
      auto product = To32(other * v, "one-side product");
      if (!product) return product.error();
      return static_cast<int>(*product / side);
    };
    bool setWidth = false;
    switch (request.PredefinedSide) {
      case 0: setWidth = true; break;
      case 1: setWidth = false; break;
      // For a square image, case 2 (long side) sets the height and case 3 (short side) sets the
      // width.
      case 2: setWidth = w > h; break;
      default: setWidth = !(w > h); break;  // 3
    }
    Result<int> other = setWidth ? scaled(h, w) : scaled(w, h);
    if (!other) return other.error();
    size = setWidth ? TTargetSize{request.OneSidePixels, *other} : TTargetSize{*other, request.OneSidePixels};
  }
  return size;
}

Status ResampleBitmap(const TImgBitmap& source, TImgBitmap& dest, int dstWidth, int dstHeight,
                      TResampleFilter filter, const ResampleOptions& options) {
  if (source.IsEmpty() || source.Width() <= 0 || source.Height() <= 0)
    return MakeError(ErrorCode::Internal, "resample: empty source");
  // Both sides must lie in 1..kMaxImageSide before any allocation.
  if (dstWidth <= 0 || dstHeight <= 0 || dstWidth > kMaxImageSide || dstHeight > kMaxImageSide)
    return MakeError(ErrorCode::LimitExceeded, "resample: target size " + std::to_string(dstWidth) + " x " +
                                                   std::to_string(dstHeight) + " is out of range");
  if (filter < 0 || filter >= kResampleFilterCount)
    return MakeError(ErrorCode::Unsupported, "resample: unknown filter " + std::to_string(static_cast<int>(filter)));

  TImgBitmap result;
  // At an unchanged size the filter is not applied; the pixels are copied as they are.
  if (dstWidth == source.Width() && dstHeight == source.Height()) {
    if (!result.Assign(source)) return OutOfMemory(dstWidth, dstHeight);
  } else {
    RASTERRA_TRY(ResamplePixels(source, result, dstWidth, dstHeight, filter, options));
    // The alpha channel is resampled separately with the same filter, into the alpha bitmap the
    // result already holds at the target size; an empty one means it could not be allocated.
    if (const TImgBitmap* alpha = source.AlphaChannelIfAny()) {
      TImgBitmap& resultAlpha = result.AlphaChannel();
      if (resultAlpha.IsEmpty()) return OutOfMemory(dstWidth, dstHeight);
      // Allocated at the target size already, so resampling writes into it.
      ResampleOptions quiet{{}, options.threads};
      RASTERRA_TRY(ResamplePixels(*alpha, resultAlpha, dstWidth, dstHeight, filter, quiet));
    }
  }
  // Any alpha channel that `dest` already holds is dropped when the result has none, before `dest`
  // takes over the result.
  if (!result.HasAlphaChannel()) dest.RemoveAlphaChannel();
  dest.TakeOver(result);
  return Ok();
}

}  // namespace rasterra

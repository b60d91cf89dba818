// Windows metafiles (WMF with or without the placeable header, and EMF) are
// recognised and their size reported, but not rendered: a metafile is a list
// of drawing calls, and no renderer here draws them reliably. A full read
// therefore fails with Unsupported so the batch logs the file and goes on.
#include "imaging/readers/wmf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace rasterra {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;   // placeable WMF header
constexpr std::size_t kPlaceableHeaderSize = 22;
constexpr std::uint32_t kEmfHeaderRecord = 1;         // EMR_HEADER
constexpr std::uint32_t kEmfSignature = 0x464D4520;   // " EMF"
constexpr std::size_t kEmfHeaderMinSize = 88;
constexpr int kScreenDpi = 96;                        // size a placeable WMF is reported at

Status ReadPlaceableWmf(ByteReader& in, TImgIOParams& params) {
  if (in.Size() < kPlaceableHeaderSize)
    return MakeError(ErrorCode::Truncated, "WMF: the placeable header is cut short");
  const std::uint8_t* d = in.Data();
  int left = static_cast<std::int16_t>(LoadU16LE(d + 6)), top = static_cast<std::int16_t>(LoadU16LE(d + 8));
  int right = static_cast<std::int16_t>(LoadU16LE(d + 10)), bottom = static_cast<std::int16_t>(LoadU16LE(d + 12));
  int unitsPerInch = LoadU16LE(d + 14);
  if (unitsPerInch == 0) return MakeError(ErrorCode::Corrupt, "WMF: the placeable header gives 0 units per inch");
  params.Width = static_cast<int>(std::lround(std::abs(right - left) * double{kScreenDpi} / unitsPerInch));
  params.Height = static_cast<int>(std::lround(std::abs(bottom - top) * double{kScreenDpi} / unitsPerInch));
  params.DpiX = params.DpiY = kScreenDpi;
  return Ok();
}

Status ReadEmfHeader(ByteReader& in, TImgIOParams& params) {
  if (in.Size() < kEmfHeaderMinSize) return MakeError(ErrorCode::Truncated, "EMF: the header is cut short");
  const std::uint8_t* d = in.Data();
  auto i32 = [d](std::size_t at) { return static_cast<std::int32_t>(LoadU32LE(d + at)); };
  // Bounds are inclusive device pixels; the device size in pixels and in
  // millimetres gives the reference resolution.
  std::int64_t width = std::int64_t{i32(16)} - i32(8) + 1, height = std::int64_t{i32(20)} - i32(12) + 1;
  std::int64_t devicePixelsX = i32(72), devicePixelsY = i32(76), deviceMmX = i32(80), deviceMmY = i32(84);
  params.Width = static_cast<int>(std::clamp<std::int64_t>(width, 0, 0x7FFFFFFF));
  params.Height = static_cast<int>(std::clamp<std::int64_t>(height, 0, 0x7FFFFFFF));
  if (devicePixelsX > 0 && deviceMmX > 0) params.DpiX = static_cast<int>(std::lround(devicePixelsX * 25.4 / deviceMmX));
  if (devicePixelsY > 0 && deviceMmY > 0) params.DpiY = static_cast<int>(std::lround(devicePixelsY * 25.4 / deviceMmY));
  return Ok();
}

}  // namespace

Status ReadWmfStream(ByteReader& in, TImgBitmap&, TImgIOParams& params, TImgProgress&, const ReadOptions& options) {
  const std::uint8_t* d = in.Data();
  const std::size_t size = in.Size();
  const char* name = "WMF";
  if (size >= 4 && LoadU32LE(d) == kPlaceableKey) {
    RASTERRA_TRY(ReadPlaceableWmf(in, params));
  } else if (size >= 44 && LoadU32LE(d) == kEmfHeaderRecord && LoadU32LE(d + 40) == kEmfSignature) {
    name = "EMF";
    RASTERRA_TRY(ReadEmfHeader(in, params));
  } else if (size >= 18 && (LoadU16LE(d) == 1 || LoadU16LE(d) == 2) && LoadU16LE(d + 2) == 9) {
    return MakeError(ErrorCode::Unsupported, "WMF: a metafile without a placeable header has no stated size");
  } else {
    return MakeError(ErrorCode::BadSignature, "WMF: not a Windows metafile");
  }
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  params.ColorMap.clear();
  if (options.paramsOnly) return Ok();
  return MakeError(ErrorCode::Unsupported, std::string(name) + ": metafile drawing is not supported");
}

}  // namespace rasterra

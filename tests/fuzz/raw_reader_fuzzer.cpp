#include "fuzz/fuzz_reader.h"
#include "imaging/readers/raw_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The embedded preview, taken whenever there is one, is turned here
  // rather than by LibRaw.
  {
    rasterra::ByteReader in(data, size);
    rasterra::TImgBitmap bitmap;
    rasterra::TImgIOParams params;
    rasterra::TImgProgress progress;
    rasterra::ReadOptions options;
    options.maxPixels = rasterra::fuzz::kFuzzMaxPixels;
    options.rawPreviewWanted = [](int, int) { return rasterra::TImgSize{0, 0}; };
    (void)rasterra::ReadRawStream(in, bitmap, params, progress, options);
  }
  return rasterra::fuzz::FuzzReader(&rasterra::ReadRawStream, data, size);
}

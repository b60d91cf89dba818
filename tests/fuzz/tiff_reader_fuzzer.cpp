#include "fuzz/fuzz_reader.h"
#include "imaging/readers/tiff_reader.h"

// Twice the usual limit: a strip taller than one band of libtiff's RGBA
// conversion (2^24 pixels) is read a scanline at a time only past it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rasterra::fuzz::FuzzReader(&rasterra::ReadTiffStream, data, size, rasterra::fuzz::kFuzzMaxPixels * 2);
}

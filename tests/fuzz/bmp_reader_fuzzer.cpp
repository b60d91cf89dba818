/*
 * Feeds each fuzz input to the BMP reader through FuzzReader.
 */
#include "fuzz/fuzz_reader.h"
#include "imaging/readers/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rasterra::fuzz::FuzzReader(&rasterra::ReadBmpStream, data, size);
}

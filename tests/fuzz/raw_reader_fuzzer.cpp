#include "fuzz/fuzz_reader.h"
#include "imaging/readers/raw_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rasterra::fuzz::FuzzReader(&rasterra::ReadRawStream, data, size);
}

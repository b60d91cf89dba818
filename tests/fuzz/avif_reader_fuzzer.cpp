/*
 * Feeds each fuzz input to the AVIF reader through the shared FuzzReader harness.
 */
#include "fuzz/fuzz_reader.h"
#include "imaging/readers/avif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rasterra::fuzz::FuzzReader(&rasterra::ReadAvifStream, data, size);
}

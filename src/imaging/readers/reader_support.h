#pragma once

#include <string>

#include "imaging/io_params.h"
#include "imaging/progress.h"
#include "imaging/result.h"

namespace rasterra {

/// Raises the abort flag, as a rejected file does, and returns the error.
inline Error FailRead(TImgProgress& progress, ErrorCode code, std::string message) {
  progress.Abort();
  return MakeError(code, std::move(message));
}

/// The error a reader returns when the abort flag stops it between rows.
inline Error ReadCancelled(const char* format) {
  return MakeError(ErrorCode::Cancelled, std::string(format) + ": reading was stopped");
}

/// Sets BitsPerSample and SamplesPerPixel for packed pixels of `bitCount`
/// bits: 16 bits as three 5-bit fields, 24 and 32 as three and four bytes,
/// fewer as one index or grey sample.
inline void SetPackedSampleLayout(int bitCount, TImgIOParams& params) {
  switch (bitCount) {
    case 16:
      params.BitsPerSample = 5;
      params.SamplesPerPixel = 3;
      break;
    case 24:
      params.BitsPerSample = 8;
      params.SamplesPerPixel = 3;
      break;
    case 32:
      params.BitsPerSample = 8;
      params.SamplesPerPixel = 4;
      break;
    default:
      params.BitsPerSample = bitCount;
      params.SamplesPerPixel = 1;
      break;
  }
}

}  // namespace rasterra

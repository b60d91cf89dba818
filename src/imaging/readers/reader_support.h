#pragma once

#include <string>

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

}  // namespace rasterra

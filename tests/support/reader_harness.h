#pragma once

// Helpers for reader tests: run a reader over bytes in memory, and the
// deterministic corruption sweep (every truncation and a spread of byte flips)
// that must only ever give a result or an error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/checked_math.h"
#include "imaging/codec.h"
#include "imaging/image_io.h"
#include "support/temp_dir.h"

namespace rasterra::test {

/// Reads a whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> LoadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> ToBytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

/// Runs `reader` over `bytes` in full or parameters-only mode; `aborted`,
/// when given, receives the abort flag as the read left it.
inline Status RunReader(ImageReader reader, const std::vector<std::uint8_t>& bytes, TImgBitmap& bitmap,
                        TImgIOParams& params, bool paramsOnly = false, bool* aborted = nullptr) {
  ByteReader in(bytes);
  TImgProgress progress;
  ReadOptions options;
  options.paramsOnly = paramsOnly;
  // Every test image is far smaller; corrupted headers stay cheap.
  options.maxPixels = std::uint64_t{1} << 24;
  Status status = reader(in, bitmap, params, progress, options);
  if (aborted) *aborted = progress.Aborted();
  return status;
}

/// A reader's result with the bitmap and record it filled.
struct Decoded {
  Status status;
  TImgBitmap bitmap;
  TImgIOParams params;
  bool aborted = false;  // the abort flag after the read
};

inline void Decode(ImageReader reader, const std::vector<std::uint8_t>& bytes, Decoded& out,
                   bool paramsOnly = false) {
  out.status = RunReader(reader, bytes, out.bitmap, out.params, paramsOnly, &out.aborted);
}

/// Reads `bytes` with a progress callback that raises the abort flag on its
/// `abortAtCall`-th call; says how the read ended and how often it reported.
struct AbortedRead {
  Status status;
  int calls = 0;
};

inline AbortedRead ReadAbortingAtCall(ImageReader reader, const std::vector<std::uint8_t>& bytes, int abortAtCall) {
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  AbortedRead out;
  progress.Callback = [&](int) {
    if (++out.calls == abortAtCall) progress.Abort();
  };
  out.status = reader(in, bitmap, params, progress, {});
  return out;
}

/// A file a reader must refuse, and the error code it must refuse it with.
struct RejectedFile {
  const char* name;
  std::vector<std::uint8_t> file;
  ErrorCode code;
};

/// Each file fails with its code and a message that starts with `prefix`
/// (the format's name), and the read raises the abort flag.
inline void ExpectRejected(ImageReader reader, const std::string& prefix, const std::vector<RejectedFile>& files) {
  for (const RejectedFile& f : files) {
    Decoded d;
    Decode(reader, f.file, d);
    ASSERT_FALSE(d.status) << f.name;
    EXPECT_EQ(d.status.error().code, f.code) << f.name << ": " << d.status.error().message;
    EXPECT_EQ(d.status.error().message.rfind(prefix, 0), 0u) << d.status.error().message;
    EXPECT_TRUE(d.aborted) << f.name;
  }
}

/// `bytes` saved as `fileName` in a temporary folder and read back through
/// the I/O object's dispatch by extension, in full and parameters-only mode.
struct DispatchedRead {
  Status loaded;
  TImgBitmap bitmap;
  TImgIOParams params;  // of the full read
  Status measured;
  TImgIOParams info;    // of the parameters-only read
};

inline void ReadThroughImageIo(const std::vector<std::uint8_t>& bytes, const std::string& fileName,
                               DispatchedRead& out) {
  TempDir dir;
  const std::string path = dir.File(fileName);
  WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  TImgIO io(&out.bitmap);
  out.loaded = io.LoadImageFile(path);
  out.params = io.Params;
  TImgIO info;
  out.measured = info.LoadFileParams(path);
  out.info = info.Params;
}

/// `variants` for a sweep that visits every length and every byte.
constexpr int kEveryByte = 1 << 30;

/// Feeds every truncation (in steps that keep the count near `variants`) and
/// single-byte corruptions of `valid` to `reader` in both modes. A full read
/// of a prefix shorter than `failsBelow` bytes must fail. Returns how many variants
/// failed, so a caller can check the sweep actually bit.
inline int CorruptionSweep(ImageReader reader, const std::vector<std::uint8_t>& valid, int variants = 400,
                           std::size_t failsBelow = 0) {
  int failures = 0;
  // Says whether the full read failed.
  auto run = [&](const std::vector<std::uint8_t>& bytes) {
    bool fullReadFailed = false;
    for (bool paramsOnly : {true, false}) {
      TImgBitmap bitmap;
      TImgIOParams params;
      if (!RunReader(reader, bytes, bitmap, params, paramsOnly)) {
        ++failures;
        fullReadFailed = !paramsOnly;
      }
    }
    return fullReadFailed;
  };
  std::size_t step = std::max<std::size_t>(1, valid.size() / static_cast<std::size_t>(variants));
  for (std::size_t len = 0; len < valid.size(); len += step) {
    const bool failed = run(std::vector<std::uint8_t>(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(len)));
    if (len < failsBelow && !failed) ADD_FAILURE() << "a prefix of " << len << " bytes was read";
  }
  static const std::uint8_t kValues[] = {0x00, 0xFF, 0x80, 0x7F, 0x01};
  for (std::size_t pos = 0; pos < valid.size(); pos += step) {
    for (std::uint8_t value : kValues) {
      std::vector<std::uint8_t> bytes = valid;
      if (bytes[pos] == value) continue;
      bytes[pos] = value;
      run(bytes);
    }
  }
  return failures;
}

}  // namespace rasterra::test

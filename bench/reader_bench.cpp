// Reading a 4000 x 3000 photo-like JPEG (quality 90, 4:2:0) and PNG (zlib
// level 6, adaptive filters) from disk through TImgIO::LoadImageFile, plus the
// parameters-only read and the automatic 1/8 JPEG scale. The files are written
// once with libjpeg and libpng into a temporary folder, removed at exit; set
// RASTERRA_BENCH_DIR to write them there and keep them (to time other tools
// on the same files).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_images.h"
#include "imaging/image_io.h"

namespace rasterra {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Rows of the photo in red, green, blue order, as the codecs take them.
std::vector<std::uint8_t> PhotoRgbRow(const TImgBitmap& photo, int y) {
  // The bitmap stores blue, green, red, so bytes 0 and 2 swap; a new vector is built for each row.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  const std::uint8_t* bgr = photo.ScanLine(y);
  for (int x = 0; x < kWidth; ++x) {
    row[3 * x] = bgr[3 * x + 2];
    row[3 * x + 1] = bgr[3 * x + 1];
    row[3 * x + 2] = bgr[3 * x];
  }
  return row;
}

bool WriteJpeg(const TImgBitmap& photo, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);  // a failure here ends the benchmark program
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  // Three 8-bit components in red, green, blue order, matching PhotoRgbRow.
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so it must follow the fields above, and the quality
  // call must follow it because the defaults would reset quality.
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // next_scanline advances by one per jpeg_write_scanlines call, so every row is written once, top
  // to bottom.
  while (cinfo.next_scanline < cinfo.image_height) {
    std::vector<std::uint8_t> row = PhotoRgbRow(photo, static_cast<int>(cinfo.next_scanline));
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Finishing flushes the remaining data and the end marker before the structure is freed and the
  // file closed.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

bool WritePng(const TImgBitmap& photo, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // With no error callbacks, libpng reports errors by longjmp to the setjmp point below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error in any later call lands here, frees both structures, closes the file and
  // returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  // 8 bits per channel, RGB, not interlaced.
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Set after the header so libpng takes each row's bytes in blue, green, red order, which lets
  // photo rows go in without conversion.
  png_set_bgr(png);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, photo.ScanLine(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

// The two input files, written on first use.
class BenchFiles {
 public:
  // A function-local static: the files are written on the first call only, and the destructor runs
  // at program exit.
  static const BenchFiles& Get() {
    static BenchFiles files;
    return files;
  }
  ~BenchFiles() {
    std::error_code ec;
    // Only the temporary folder is removed; a folder named by RASTERRA_BENCH_DIR is kept. Errors
    // are swallowed through ec.
    if (m_remove) std::filesystem::remove_all(m_dir, ec);
  }

  std::string jpeg;
  std::string png;
  // False when generation or either write failed; each benchmark checks it before timing.
  bool ok = false;

 private:
  BenchFiles() {
    const char* keep = std::getenv("RASTERRA_BENCH_DIR");
    m_remove = keep == nullptr;
    m_dir = keep ? std::filesystem::path(keep)
                 : std::filesystem::temp_directory_path() /
                       ("rasterra-reader-bench-" + std::to_string(::getpid()));
    std::error_code ec;
    // Errors are ignored here; a folder that cannot be made makes the writes below fail, which
    // leaves ok false.
    std::filesystem::create_directories(m_dir, ec);
    jpeg = (m_dir / "photo.jpg").string();
    png = (m_dir / "photo.png").string();
    TImgBitmap photo;
    // && stops at the first failure, so a failed JPEG write skips the PNG.
    ok = bench::MakeBenchPhoto(photo, kWidth, kHeight) && WriteJpeg(photo, jpeg) &&
         WritePng(photo, png);
  }

  std::filesystem::path m_dir;
  bool m_remove = true;
};

void LoadFile(benchmark::State& state, const std::string& path, int jpegScale = 1) {
  if (!BenchFiles::Get().ok) {
    state.SkipWithError("could not write the input files");
    return;
  }
  TImgBitmap bitmap;
  // One bitmap and one loader serve every pass, so later passes load into an already allocated
  // bitmap.
  TImgIO io(&bitmap);
  for (auto _ : state) {
    // Set before every load so each pass makes the same request; 500 by 375 is one eighth of each
    // side.
    io.Params.JPEG_Scale = jpegScale;
    io.Params.Width = 500;
    io.Params.Height = 375;
    Status status = io.LoadImageFile(path);
    if (!status) {
      state.SkipWithError(status.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  // Each pass counts the source's full 12 megapixels, even when the image is read scaled down;
  // kIsRate divides the total by elapsed time.
  state.counters["MPix/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                         benchmark::Counter::kIsRate);
}

void BM_LoadJpeg(benchmark::State& state) { LoadFile(state, BenchFiles::Get().jpeg); }
void BM_LoadJpegAutoScaleEighth(benchmark::State& state) {
  // A jpegScale of 0 is stored in JPEG_Scale unchanged.
  LoadFile(state, BenchFiles::Get().jpeg, 0);
}
void BM_LoadPng(benchmark::State& state) { LoadFile(state, BenchFiles::Get().png); }

void BM_JpegParamsOnly(benchmark::State& state) {
  if (!BenchFiles::Get().ok) {
    state.SkipWithError("could not write the input files");
    return;
  }
  TImgIO io;
  // The result is kept so the call cannot be optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(io.LoadFileParams(BenchFiles::Get().jpeg));
}

BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadJpegAutoScaleEighth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegParamsOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace rasterra

BENCHMARK_MAIN();

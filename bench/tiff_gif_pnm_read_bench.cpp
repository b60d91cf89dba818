// Decoding speed of the library-backed readers on a 4000 x 3000 page held in
// memory: TIFF (LZW RGB, Group 4 bilevel, 16-bit grey through the wide-sample
// path), GIF and binary PPM. Inputs are encoded once with libtiff and giflib.
// A 6144 x 6144 deflated CMYK page, larger than one band of libtiff's RGBA
// conversion, is read from one strip and from strips of 64 rows: the two
// should take the same time.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_images.h"
#include "decode_loop.h"
#include "imaging/readers/gif_reader.h"
#include "imaging/readers/pnm_reader.h"
#include "imaging/readers/tiff_reader.h"

namespace rasterra {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// 4000 × 3000 = 12,000,000, the item count of every benchmark except the CMYK pair.
constexpr std::int64_t kPixels = std::int64_t{kWidth} * kHeight;

// Generated on the first call; GIF, PPM and the TIFF kinds all derive from it.
const TImgBitmap& Photo() {
  static TImgBitmap photo;
  if (photo.IsEmpty()) bench::MakeBenchPhoto(photo, kWidth, kHeight);
  return photo;
}

// Chooses samples, bit depth, photometric and compression in EncodeTiff.
enum class TiffKind { LzwRgb, Group4, Grey16 };

std::vector<std::uint8_t> EncodeTiff(TiffKind kind) {
  // mkstemp replaces the six X with a unique suffix and creates the file; its descriptor is closed
  // at once because libtiff opens the file again by path.
  char path[] = "/tmp/rasterra-bench-XXXXXX";
  int fd = mkstemp(path);
  // An empty vector is returned when no file could be created.
  if (fd < 0) return {};
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  const TImgBitmap& photo = Photo();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // 64 rows per strip gives 47 strips for 3000 rows, the last holding 56.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  // Only RGB has three samples; Group 4 takes 1 bit per sample, the grey image 16, RGB 8.
  const int spp = kind == TiffKind::LzwRgb ? 3 : 1;
  const int bps = kind == TiffKind::Group4 ? 1 : kind == TiffKind::Grey16 ? 16 : 8;
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kind == TiffKind::LzwRgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, kind == TiffKind::LzwRgb ? COMPRESSION_LZW
                                        : kind == TiffKind::Group4 ? COMPRESSION_CCITTFAX4
                                                                   : COMPRESSION_NONE);
  // libtiff derives this from the fields above: 12000 bytes for RGB, 500 for 1-bit, 8000 for
  // 16-bit.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* src = photo.ScanLine(y);
    // Cleared every row because the Group 4 branch only sets bits.
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < kWidth; ++x, src += 3) {
      if (kind == TiffKind::LzwRgb) {
        // Photo bytes are blue, green, red; TIFF RGB wants red first.
        row[3 * x] = src[2];
        row[3 * x + 1] = src[1];
        row[3 * x + 2] = src[0];
      } else if (kind == TiffKind::Group4) {
        // Green above 128 sets the bit, and with min-is-black a set bit is white. Pixel x sits in
        // byte x / 8, most significant bit first.
        if (src[1] > 128) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      } else {
        // Multiplying by 257 maps 0..255 onto 0..65535 (255 × 257 = 65535). The copy keeps the
        // machine's byte order, which is the order libtiff writes by default.
        std::uint16_t v = static_cast<std::uint16_t>(src[1] * 257);
        std::memcpy(&row[2 * x], &v, 2);
      }
    }
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  // Closing flushes the last strip and the directory; only then is the file complete to read back.
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  // The whole file goes into memory and the temporary file is deleted, so timed reads never touch
  // the disk.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return bytes;
}

// A synthetic CMYK page, deflated, in strips of `rowsPerStrip` rows.
std::vector<std::uint8_t> EncodeCmykTiff(std::uint32_t rowsPerStrip) {
  // 6144 × 6144 pixels at four bytes each is 144 MiB of samples.
  constexpr std::uint32_t kSide = 6144;
  char path[] = "/tmp/rasterra-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  // Separated photometric with four samples is CMYK in TIFF.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  std::vector<std::uint8_t> row(std::size_t{kSide} * 4);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x)
      for (std::uint32_t s = 0; s < 4; ++s)
        row[4 * x + s] = static_cast<std::uint8_t>((x * (s + 1) + y * (4 - s) + ((x ^ y) & 15)) >> 2);
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return bytes;
}

// giflib's output callback: UserData is the vector given to EGifOpen, and returning size reports
// every byte as taken.
int WriteToVector(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// A 256-level grey GIF of the photo's green channel.
std::vector<std::uint8_t> EncodeGif() {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  // &bytes becomes UserData, so every write from giflib lands in bytes.
  GifFileType* gif = EGifOpen(&bytes, &WriteToVector, &error);
  GifColorType colors[256];
  // Entry i is grey level i, so each index equals the green value it came from.
  for (int i = 0; i < 256; ++i) colors[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(i),
                                                         static_cast<GifByteType>(i)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  // Screen descriptor: colour resolution 8, background index 0, the 256 greys as global map.
  EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
  // One image at the origin covering the screen, not interlaced, with no local map, so the global
  // greys apply.
  EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
  std::vector<GifPixelType> line(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* src = Photo().ScanLine(y);
    for (int x = 0; x < kWidth; ++x) line[x] = src[3 * x + 1];
    EGifPutLine(gif, line.data(), kWidth);
  }
  // Closing writes the trailer and frees the GIF structure; the colour map is freed separately
  // afterwards.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return bytes;
}

std::vector<std::uint8_t> EncodePpm() {
  // P6 with maxval 255: one byte per sample, three per pixel, red first.
  std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* src = Photo().ScanLine(y);
    // The photo's blue-green-red bytes are written in reverse order.
    for (int x = 0; x < kWidth; ++x, src += 3) bytes.insert(bytes.end(), {src[2], src[1], src[0]});
  }
  return bytes;
}

void BM_ReadTiffLzwRgb(benchmark::State& state) {
  // A function-local static: encoded on this benchmark's first call only, so encoding stays out of
  // every timing.
  static const std::vector<std::uint8_t> bytes = EncodeTiff(TiffKind::LzwRgb);
  bench::RunDecode(state, &ReadTiffStream, bytes, kPixels);
}
void BM_ReadTiffGroup4(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = EncodeTiff(TiffKind::Group4);
  bench::RunDecode(state, &ReadTiffStream, bytes, kPixels);
}
void BM_ReadTiffGrey16(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = EncodeTiff(TiffKind::Grey16);
  bench::RunDecode(state, &ReadTiffStream, bytes, kPixels);
}
void BM_ReadTiffCmykOneStrip(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = EncodeCmykTiff(6144);
  // 6144 × 6144 pixels counted; the two CMYK files differ only in strip layout, one strip of 6144
  // rows against 96 strips of 64.
  bench::RunDecode(state, &ReadTiffStream, bytes, std::int64_t{6144} * 6144);
}
void BM_ReadTiffCmykStrips(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = EncodeCmykTiff(64);
  bench::RunDecode(state, &ReadTiffStream, bytes, std::int64_t{6144} * 6144);
}
void BM_ReadGif(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = EncodeGif();
  bench::RunDecode(state, &ReadGifStream, bytes, kPixels);
}
void BM_ReadPpm(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = EncodePpm();
  bench::RunDecode(state, &ReadPnmStream, bytes, kPixels);
}

BENCHMARK(BM_ReadTiffLzwRgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiffGroup4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiffGrey16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiffCmykOneStrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiffCmykStrips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadGif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPpm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rasterra

BENCHMARK_MAIN();

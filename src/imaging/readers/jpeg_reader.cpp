#include "imaging/readers/jpeg_reader.h"

#include <jpeglib.h>
#include <jerror.h>
// The entropy decoder's methods, to count the blocks an arithmetic-coded
// scan decodes.
#include <jpegint.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "imaging/checked_math.h"
#include "imaging/color/icc_profile.h"
#include "imaging/formats/jpeg_format.h"
#include "imaging/readers/jpeg_metadata.h"

namespace rasterra {

namespace {

// Progressive files can hold any number of scans, each one a full pass over
// the coefficients; hostile files use that to make decoding take forever.
constexpr int kMaxScans = 500;
// Rows handed to libjpeg per call, so that its upsampler can work in place.
constexpr int kRowsPerCall = 16;

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the setjmp of the call in progress. Warnings are counted.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int warnings;
  int lastWarning;
  // The data ran out before the scan in progress was complete (libjpeg then
  // makes up an end marker and fills the rest of the image).
  bool endedInsideScan;
  bool endedEarly;  // the data ran out anywhere: the end marker is missing
};

struct JpegScanLimit {
  jpeg_progress_mgr pub;
  unsigned scannedComponents;  // bit c: component c had a scan of its own data
  // Arithmetic-coded scans: the decoder's own method for the scan in
  // progress, and how many MCUs of the current row of blocks it has begun
  // since the monitor last ran (before each row is decoded).
  boolean (*decodeMcu)(j_decompress_ptr, JBLOCKROW*);
  long mcusInRow;
  bool countingRow;
};

boolean CountMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
  auto* limit = reinterpret_cast<JpegScanLimit*>(cinfo->progress);
  ++limit->mcusInRow;
  return limit->decodeMcu(cinfo, blocks);
}

// MCUs in the last row of blocks of the current scan.
long McusInLastRow(const jpeg_decompress_struct& cinfo) {
  const long perRow = static_cast<long>(cinfo.MCUs_per_row);
  if (cinfo.comps_in_scan == 1 && cinfo.cur_comp_info[0]) return perRow * cinfo.cur_comp_info[0]->last_row_height;
  return perRow;
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  ++err->warnings;
  err->lastWarning = cinfo->err->msg_code;
  // Coded data that ends inside a scan leaves libjpeg padding the rest of the
  // image with filler: a failed read, not a warning. (A file that only lacks
  // its end marker warns with JWRN_JPEG_EOF alone and reads completely.)
  if (err->lastWarning == JWRN_HIT_MARKER) {
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
  }
  // The source ran dry. Between scans that may be a file without its end
  // marker; before the last row of blocks of a scan the image is cut short
  // (arithmetic coding has no warning of its own for that). Within the last
  // row it is the decoders reading ahead, which they also do at a missing
  // end marker; Huffman coding warns above when data is really lost. An
  // arithmetic decoder reads ahead only within the MCU it decodes, since its
  // encoder leaves out the zero bytes that end a scan: running dry before the
  // last MCU is data lost.
  if (err->lastWarning == JWRN_JPEG_EOF && cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* limit = reinterpret_cast<JpegScanLimit*>(cinfo->progress);
    err->endedEarly = true;
    if (d->input_iMCU_row + 1 < d->total_iMCU_rows) err->endedInsideScan = true;
    else if (d->arith_code && limit && limit->countingRow && limit->mcusInRow < McusInLastRow(*d))
      err->endedInsideScan = true;
  }
}

void JpegOutputMessage(j_common_ptr) {}

// Runs before each row of blocks is decoded: hooks the counting of MCUs into
// an arithmetic-coded scan's decoder (each scan sets its own method anew).
void CountNextRowOfMcus(j_decompress_ptr d, JpegScanLimit& limit) {
  limit.countingRow = false;
  limit.mcusInRow = 0;
  if (!d->arith_code || !d->entropy || !d->entropy->decode_mcu) return;
  if (d->entropy->decode_mcu != &CountMcu) {
    limit.decodeMcu = d->entropy->decode_mcu;
    d->entropy->decode_mcu = &CountMcu;
  }
  limit.countingRow = true;
}

// libjpeg's progress monitor, called before each row of blocks: counts that
// row's MCUs, notes which components have had a scan, and stops a file past
// the scan limit.
void JpegProgressMonitor(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* limit = reinterpret_cast<JpegScanLimit*>(cinfo->progress);
  CountNextRowOfMcus(d, *limit);
  for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
    if (d->cur_comp_info[i]) limit->scannedComponents |= 1u << (d->cur_comp_info[i]->component_index & 31);
  int scans = d->input_scan_number;
  if (scans <= kMaxScans) return;
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof(err->message), "scan %d exceeds the limit of %d scans", scans,
                kMaxScans);
  std::longjmp(err->jump, 1);
}

// Each libjpeg call that can fail runs inside one of these small functions,
// whose setjmp catches the jump from JpegErrorExit. No C++ object with a
// destructor lives in them.

bool TryCreate(jpeg_decompress_struct* cinfo, JpegErrorManager* err) {
  cinfo->err = jpeg_std_error(&err->pub);
  err->pub.error_exit = JpegErrorExit;
  err->pub.emit_message = JpegEmitMessage;
  err->pub.output_message = JpegOutputMessage;
  err->message[0] = '\0';
  err->warnings = 0;
  err->lastWarning = 0;
  err->endedInsideScan = false;
  err->endedEarly = false;
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  return true;
}

bool TryReadHeader(jpeg_decompress_struct* cinfo, const std::uint8_t* data, std::size_t size) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(cinfo, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

bool TryStartDecompress(jpeg_decompress_struct* cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  jpeg_start_decompress(cinfo);
  return true;
}

bool TryReadScanlines(jpeg_decompress_struct* cinfo, JSAMPROW* rows, JDIMENSION count,
                      JDIMENSION* read) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  *read = jpeg_read_scanlines(cinfo, rows, count);
  return true;
}

bool TryFinish(jpeg_decompress_struct* cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  jpeg_finish_decompress(cinfo);
  return true;
}

// Owns the decompressor so that every path destroys it.
struct JpegDecoder {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager err{};
  JpegScanLimit scanLimit{};
  bool created = false;

  JpegDecoder() = default;
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
  ~JpegDecoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }

  Error LibraryError() const {
    return MakeError(ErrorCode::Corrupt, std::string("JPEG: ") + err.message);
  }
};

Status Fail(TImgProgress& progress, Error error) {
  progress.Abort();
  return error;
}

void SetDpi(TImgIOParams& params, int x, int y) {
  params.DpiX = x;
  params.DpiY = y;
  params.EXIF_XResolution = x;
  params.EXIF_YResolution = y;
}

int JfifDpi(int density, int unit) {
  if (unit == kJfifUnitDotsPerCm) return density * 100 / 254;
  return density;
}

// An EXIF resolution as whole dots per inch, or 0 when it is unusable.
int ExifDpi(double value, int unit) {
  constexpr double kMaxDpi = 1e6;
  double dpi = unit == kExifUnitCentimetre ? value * 2.54 : value;
  if (!(dpi >= 1.0 && dpi <= kMaxDpi)) return 0;
  return static_cast<int>(dpi);
}

// The EXIF resolution stands in for a JFIF header that states none.
void ApplyExifResolution(TImgIOParams& params, const ExifResolution& exif, bool noJfifResolution) {
  if (!noJfifResolution && (params.DpiX != 1 || params.DpiY != 1)) return;
  // Unit 1 states no unit, so no resolution, as JFIF's unit 0 does.
  if (exif.resolutionUnit == kExifUnitNone) return;
  int x = ExifDpi(exif.xResolution, exif.resolutionUnit);
  int y = exif.yResolution > 0.0 ? ExifDpi(exif.yResolution, exif.resolutionUnit) : x;
  if (x > 0 && y > 0) SetDpi(params, x, y);
}

// Copies the saved markers in file order, leaving out the first APP0 (the
// JFIF header, which the record describes through its own fields).
std::vector<TImgJpegMarker> SavedMarkers(const jpeg_decompress_struct& cinfo) {
  std::vector<TImgJpegMarker> markers;
  bool firstApp0 = true;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 && firstApp0) {
      firstApp0 = false;
      continue;
    }
    TImgJpegMarker copy;
    copy.marker = static_cast<std::uint8_t>(m->marker);
    copy.data.assign(m->data, m->data + m->data_length);
    markers.push_back(std::move(copy));
  }
  return markers;
}

struct ColorSpaceInfo {
  int code;     // JPEG_ColorSpace
  int samples;  // SamplesPerPixel
};

std::optional<ColorSpaceInfo> DescribeColorSpace(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return ColorSpaceInfo{1, 1};
    case JCS_RGB: return ColorSpaceInfo{0, 3};
    case JCS_YCbCr: return ColorSpaceInfo{2, 3};
    case JCS_CMYK: return ColorSpaceInfo{3, 4};
    case JCS_YCCK: return ColorSpaceInfo{4, 4};
    default: return std::nullopt;
  }
}

J_DCT_METHOD DctMethod(int setting) {
  switch (setting) {
    case 1: return JDCT_IFAST;
    case 2: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

// CMYK samples as the common (Adobe) CMYK files store them, already inverted,
// to blue, green, red.
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned k = cmyk[3];
    bgr[0] = static_cast<std::uint8_t>(cmyk[2] * k / 255);
    bgr[1] = static_cast<std::uint8_t>(cmyk[1] * k / 255);
    bgr[2] = static_cast<std::uint8_t>(cmyk[0] * k / 255);
  }
}

// The 8 x 8 blocks of the component that has the most; each costs at least
// one bit of entropy-coded data.
std::uint64_t LargestComponentBlocks(const jpeg_decompress_struct& cinfo) {
  std::uint64_t most = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    most = std::max(most, std::uint64_t{comp.width_in_blocks} * comp.height_in_blocks);
  }
  return most;
}

// Whether a progressive file refined every coefficient to its last bit. Asked
// before the decompressor finishes: finishing frees the coefficient record.
bool CoefficientsRefined(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode) return true;
  if (!cinfo.coef_bits) return false;
  for (int c = 0; c < cinfo.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (cinfo.coef_bits[c][k] != 0) return false;
  return true;
}

// Whether a file whose data ran out holds every coefficient of its image: no
// scan was cut, every component had its scan, and a progressive file refined
// every coefficient (`refined`, taken before the decompressor finished).
bool ImageComplete(const JpegDecoder& dec, bool refined) {
  if (!dec.err.endedEarly) return true;
  if (dec.err.endedInsideScan) return false;
  const jpeg_decompress_struct& cinfo = dec.cinfo;
  if (cinfo.progressive_mode) return refined;
  const unsigned all = cinfo.num_components >= 32 ? ~0u : (1u << cinfo.num_components) - 1;
  return (dec.scanLimit.scannedComponents & all) == all;
}

void ZeroRowsFrom(TImgBitmap& bitmap, int first) {
  for (int y = first; y < bitmap.Height(); ++y) std::memset(bitmap.ScanLine(y), 0, bitmap.RowLen());
}

// Decodes every output row into the bitmap; on an error or abort the
// remaining rows are zero. CMYK rows go through `cmykProfile` when there is one.
Status DecodeRows(JpegDecoder& dec, TImgBitmap& bitmap, bool cmykToBgr, const CmykToSrgbRows* cmykProfile,
                  TImgProgress& progress) {
  jpeg_decompress_struct& cinfo = dec.cinfo;
  const int height = static_cast<int>(cinfo.output_height);
  const int width = static_cast<int>(cinfo.output_width);
  std::vector<std::uint8_t> cmykRows;
  if (cmykToBgr) cmykRows.resize(static_cast<std::size_t>(width) * 4 * kRowsPerCall);
  progress.Begin(height);
  int done = 0;
  while (done < height) {
    JSAMPROW rows[kRowsPerCall];
    int batch = std::min(kRowsPerCall, height - done);
    for (int i = 0; i < batch; ++i)
      rows[i] = cmykToBgr ? cmykRows.data() + static_cast<std::size_t>(i) * width * 4
                          : bitmap.ScanLine(done + i);
    JDIMENSION got = 0;
    if (!TryReadScanlines(&cinfo, rows, static_cast<JDIMENSION>(batch), &got)) {
      ZeroRowsFrom(bitmap, done);
      return dec.LibraryError();
    }
    if (got == 0) {
      ZeroRowsFrom(bitmap, done);
      return MakeError(ErrorCode::Truncated, "JPEG: the decoder delivered no more rows after row " +
                                                 std::to_string(done));
    }
    for (JDIMENSION i = 0; i < got; ++i, ++done) {
      if (cmykProfile)
        cmykProfile->Convert(rows[i], bitmap.ScanLine(done), width);
      else if (cmykToBgr)
        CmykRowToBgr(rows[i], bitmap.ScanLine(done), width);
      progress.Row();
      if (progress.Aborted()) {
        ZeroRowsFrom(bitmap, done + 1);
        return MakeError(ErrorCode::Cancelled, "JPEG: reading was stopped");
      }
    }
  }
  return Ok();
}

}  // namespace

std::optional<std::size_t> FindJpegStart(const std::uint8_t* data, std::size_t size) {
  for (std::size_t offset = 0; offset < kJpegStartSearchWindow; ++offset) {
    if (size < sizeof(kJpegStartBytes) || offset > size - sizeof(kJpegStartBytes)) break;
    if (std::memcmp(data + offset, kJpegStartBytes, sizeof(kJpegStartBytes)) == 0) return offset;
  }
  return std::nullopt;
}

int ChooseJpegScale(int scaleSetting, int storedWidth, int storedHeight, int wantedWidth,
                    int wantedHeight) {
  switch (scaleSetting) {
    case 0:
      if (wantedWidth <= 0 || wantedHeight <= 0) return 1;
      for (int scale = 8; scale > 1; scale /= 2)
        if (storedWidth / scale >= wantedWidth && storedHeight / scale >= wantedHeight)
          return scale;
      return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 1;
  }
}

Status ReadJpegStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                      TImgProgress& progress, const ReadOptions& options) {
  std::optional<std::size_t> start = FindJpegStart(in.Current(), in.Remaining());
  if (!start)
    return Fail(progress, MakeError(ErrorCode::BadSignature,
                                    "JPEG: no start of image (FF D8 FF) within the first " +
                                        std::to_string(kJpegStartSearchWindow) + " bytes"));
  const std::uint8_t* data = in.Current() + *start;
  const std::size_t size = in.Remaining() - *start;

  params.IccProfile = AssembleJpegIccProfile(data, size);

  JpegDecoder dec;
  if (!TryCreate(&dec.cinfo, &dec.err)) return Fail(progress, dec.LibraryError());
  dec.created = true;
  jpeg_decompress_struct& cinfo = dec.cinfo;
  // Coefficient buffers of progressive files grow with the image; keep them
  // within what the pixel limit allows (libjpeg fails instead of swapping).
  const std::uint64_t pixelLimit = options.maxPixels != 0 ? options.maxPixels : kMaxImagePixels;
  std::uint64_t memoryLimit = pixelLimit * 8 + (std::uint64_t{64} << 20);
  cinfo.mem->max_memory_to_use =
      static_cast<long>(std::min<std::uint64_t>(memoryLimit, std::numeric_limits<long>::max()));
  dec.scanLimit.pub.progress_monitor = JpegProgressMonitor;
  cinfo.progress = &dec.scanLimit.pub;

  if (!TryReadHeader(&cinfo, data, size)) return Fail(progress, dec.LibraryError());

  params.ImageCount = 1;
  params.BitsPerSample = 8;
  params.ColorMap.clear();
  params.OriginalWidth = static_cast<int>(cinfo.image_width);
  params.OriginalHeight = static_cast<int>(cinfo.image_height);
  params.JPEG_Progressive = jpeg_has_multiple_scans(&cinfo) != FALSE;
  // Density unit 0 gives only the pixel aspect ratio: no resolution, so the
  // record keeps the default unless an EXIF block states one.
  if (cinfo.density_unit != kJfifUnitNone)
    SetDpi(params, JfifDpi(cinfo.X_density, cinfo.density_unit), JfifDpi(cinfo.Y_density, cinfo.density_unit));
  params.JPEG_MarkerList = SavedMarkers(cinfo);
  params.ExifData.clear();
  params.XmpData.clear();
  params.IptcData.clear();
  if (std::optional<ExifResolution> exif = ReadJpegMetadata(params.JPEG_MarkerList, params))
    ApplyExifResolution(params, *exif, cinfo.density_unit == kJfifUnitNone);

  std::optional<ColorSpaceInfo> space = DescribeColorSpace(cinfo.jpeg_color_space);
  if (space) {
    params.JPEG_ColorSpace = space->code;
    params.SamplesPerPixel = space->samples;
  } else {
    params.SamplesPerPixel = cinfo.num_components;
  }
  cinfo.dct_method = DctMethod(params.JPEG_DCTMethod);
  int scale = ChooseJpegScale(params.JPEG_Scale, params.OriginalWidth, params.OriginalHeight,
                              params.Width, params.Height);
  if (options.minimumSize && params.JPEG_Scale == 1) {
    const auto [minimumWidth, minimumHeight] = options.minimumSize(params.OriginalWidth, params.OriginalHeight);
    scale = ChooseJpegScale(0, params.OriginalWidth, params.OriginalHeight, minimumWidth, minimumHeight);
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(scale);
  params.JPEG_ScaleUsed = scale;

  if (options.paramsOnly) {
    params.Width = params.OriginalWidth;
    params.Height = params.OriginalHeight;
    return Ok();
  }

  if (!space)
    return Fail(progress,
                MakeError(ErrorCode::Unsupported, "JPEG: colour space with " +
                                                      std::to_string(cinfo.num_components) +
                                                      " components is not supported"));
  RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{"JPEG", params.OriginalWidth, params.OriginalHeight,
                                                 LargestComponentBlocks(cinfo),
                                                 cinfo.arith_code ? ceiling::kUnbounded
                                                                  : ceiling::kJpegHuffmanBlocks,
                                                 size},
                                   options.maxPixels, progress));

  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  TImgPixelFormat format = pf24RGB;
  if (params.NativePixelFormat && grey) format = pf8g;
  if (params.NativePixelFormat && cmyk && !bitmap.ViewStorage()) format = pfCMYK;
  // libjpeg-turbo writes blue, green, red itself, also when widening grey.
  if (cmyk)
    cinfo.out_color_space = JCS_CMYK;
  else if (format == pf8g)
    cinfo.out_color_space = JCS_GRAYSCALE;
  else
    cinfo.out_color_space = JCS_EXT_BGR;

  if (!TryStartDecompress(&cinfo)) return Fail(progress, dec.LibraryError());
  params.Width = static_cast<int>(cinfo.output_width);
  params.Height = static_cast<int>(cinfo.output_height);

  bitmap.RemoveAlphaChannel();
  if (!bitmap.Allocate(params.Width, params.Height, format) || bitmap.PixelFormat() != format)
    return Fail(progress, MakeError(ErrorCode::OutOfMemory,
                                    "JPEG: cannot allocate " + std::to_string(params.Width) +
                                        " x " + std::to_string(params.Height) + " pixels"));

  const bool cmykToBgr = cmyk && format == pf24RGB;
  // A CMYK image with its own profile is shown as that profile says; the
  // pixels are then sRGB and the profile no longer describes them.
  std::unique_ptr<CmykToSrgbRows> cmykProfile = cmykToBgr ? CmykToSrgbRows::Create(params.IccProfile, TImgCmykLayout{true, 0}) : nullptr;
  if (cmykProfile) params.IccProfile.clear();
  Status rows = DecodeRows(dec, bitmap, cmykToBgr, cmykProfile.get(), progress);
  params.WarningCount = dec.err.warnings;
  params.LastWarning = dec.err.lastWarning;
  if (!rows) return Fail(progress, rows.error());
  // A progressive file has been read whole by now, so its coefficients are final.
  const bool refined = CoefficientsRefined(cinfo);
  if (!TryFinish(&cinfo)) return Fail(progress, dec.LibraryError());
  params.WarningCount = dec.err.warnings;
  params.LastWarning = dec.err.lastWarning;
  if (!ImageComplete(dec, refined))
    return Fail(progress, MakeError(ErrorCode::Truncated,
                                    "JPEG: the file ends before the image is complete (Premature end of JPEG file)"));
  return Ok();
}

}  // namespace rasterra

/*
 * Holds the table of built-in image formats, each row giving a format code, its
 * semicolon-separated extensions and its stream reader and writer, either of which may be null.
 * The table is built once on first use and kept for the program's life. Lookups lower-case the
 * path's extension and return the first row whose list holds it, so table order settles shared
 * extensions. Writers are found through a separate table with its own extension lists and metadata
 * flags, so a format can be found by extension and still have no writer row.
 */
#include "imaging/format_registry.h"

#include <algorithm>
#include <cctype>

#include "imaging/readers/avif_reader.h"
#include "imaging/readers/bmp_reader.h"
#include "imaging/readers/gif_reader.h"
#include "imaging/readers/heif_reader.h"
#include "imaging/readers/ico_reader.h"
#include "imaging/readers/jp2_reader.h"
#include "imaging/readers/jpeg_reader.h"
#include "imaging/readers/jxl_reader.h"
#include "imaging/readers/pcx_reader.h"
#include "imaging/readers/png_reader.h"
#include "imaging/readers/pnm_reader.h"
#include "imaging/readers/raw_reader.h"
#include "imaging/readers/tga_reader.h"
#include "imaging/readers/tiff_reader.h"
#include "imaging/readers/webp_reader.h"
#include "imaging/readers/wmf_reader.h"
#include "imaging/writers/bmp_writer.h"
#include "imaging/writers/gif_writer.h"
#include "imaging/writers/jpeg_writer.h"
#include "imaging/writers/pcx_writer.h"
#include "imaging/writers/png_writer.h"
#include "imaging/writers/tga_writer.h"
#include "imaging/writers/tiff_writer.h"
#include "imaging/writers/avif_writer.h"
#include "imaging/writers/heic_writer.h"
#include "imaging/writers/jxl_writer.h"
#include "imaging/writers/webp_writer.h"

namespace rasterra {

namespace {

// Casts to unsigned char before tolower, since passing a negative char value is undefined
// behaviour.
std::string ToLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The built-in formats in registration order. Formats whose reader or writer
// this product does not have keep an empty slot.
std::vector<TImgFileFormatInfo> BuildRegistry() {
  // FindFormatByExtension returns the first row that lists an extension; rows with a null reader
  // or writer still answer code and extension lookups.
  return {
      {ftTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", "tiff", true, &ReadTiffStream, &WriteTiffStream},
      {ftGIF, "CompuServe Bitmap", "GIF", "gif", true, &ReadGifStream, &WriteGifStream},
      {ftJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", "jpeg", true, &ReadJpegStream, &WriteJpegStream},
      {ftPCX, "PaintBrush", "PCX", "pcx", true, &ReadPcxStream, &WritePcxStream},
      {ftBMP, "Windows Bitmap", "BMP;DIB;RLE", "bmp", true, &ReadBmpStream, &WriteBmpStream},
      {ftRawBitmap, "Raw Bitmap", "", "", true, nullptr, nullptr},
      {ftICO, "Windows Icon", "ICO", "ico", true, &ReadIcoStream, nullptr},
      {ftCUR, "Windows Cursor", "CUR", "cur", true, &ReadIcoStream, nullptr},
      {ftPNG, "Portable Network Graphics", "PNG", "png", true, &ReadPngStream, &WritePngStream},
      {ftDICOM, "DICOM Bitmap", "DCM;DIC;DICOM;V2", "dicom", true, nullptr, nullptr},
      {ftWMF, "Windows Metafile", "WMF", "wmf", true, &ReadWmfStream, nullptr},
      {ftEMF, "Enhanced Windows Metafile", "EMF", "emf", true, &ReadWmfStream, nullptr},
      {ftTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", "targa", true, &ReadTgaStream, &WriteTgaStream},
      {ftPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM;PAM", "pxm", true, &ReadPnmStream, nullptr},
      {ftWBMP, "Wireless Bitmap", "WBMP", "wbmp", true, nullptr, nullptr},
      {ftJP2, "JPEG2000", "JP2", "jp2", true, &ReadJp2Stream, nullptr},
      {ftJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", "j2k", true, &ReadJp2Stream, nullptr},
      {ftPS, "PostScript Level 2", "PS;EPS", "eps", true, nullptr, nullptr},
      {ftPDF, "Adobe PDF", "PDF", "pdf", true, nullptr, nullptr},
      {ftDCX, "Multipage PCX", "DCX", "dcx", true, nullptr, nullptr},
      {ftRAW, "Camera RAW",
       "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2;DNG;CR3;NRW;ARW;SRW;RW2;RWL;ERF;KDC;MEF;MOS;3FR;FFF;IIQ",
       "raw", true, &ReadRawStream, nullptr},
      {ftPSD, "Photoshop PSD", "PSD;PSB", "psd", true, nullptr, nullptr},
      {ftVectObjects, "Vectorial objects", "VOBJ", "vobj", true, nullptr, nullptr},
      {ftLayers, "Layers", "LYR", "lyr", true, nullptr, nullptr},
      {ftLayersAndObjects, "Layers and objects", "ALL", "all", true, nullptr, nullptr},
      {ftWEBP, "WebP", "WEBP", "webp", true, &ReadWebpStream, &WriteWebpStream},
      {ftAVIF, "AV1 Image File", "AVIF;AVIFS", "avif", true, &ReadAvifStream, &WriteAvifStream},
      {ftHEIF, "High Efficiency Image File", "HEIC;HEIF;HEICS;HEIFS;HIF", "heic", true, &ReadHeifStream,
       &WriteHeicStream},
      {ftJXL, "JPEG XL", "JXL", "jxl", true, &ReadJxlStream, &WriteJxlStream},
  };
}

// Splits on ';', skips empty pieces and lower-cases each piece, so `lowerExt` must already be
// lower case: "TIF;TIFF" against "tiff" fails "tif", then matches "tiff". The `<=` lets the last
// piece, with no trailing ';', be tested; start then passes the end and the loop stops.
bool ExtensionListHas(std::string_view list, const std::string& lowerExt) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start && ToLower(list.substr(start, end - start)) == lowerExt) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Built once, with thread-safe initialisation of the function-local static, and kept to program
// exit, so the pointers the lookups return stay valid.
const std::vector<TImgFileFormatInfo>& FormatRegistry() {
  static const std::vector<TImgFileFormatInfo> registry = BuildRegistry();
  return registry;
}

// Only '/' separates directories, so a dot in a directory name is ignored. "dir/IMG.Tar.JPG" gives
// "jpg"; "README" and "file." give an empty string.
std::string LowerExtension(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return ToLower(name.substr(dot + 1));
}

const TImgFileFormatInfo* FindFormatByExtension(std::string_view path) {
  std::string ext = LowerExtension(path);
  // A path with no extension finds no row.
  if (ext.empty()) return nullptr;
  for (const TImgFileFormatInfo& info : FormatRegistry())
    if (ExtensionListHas(info.Extensions, ext)) return &info;
  return nullptr;
}

const TImgFileFormatInfo* FindFormatByCode(int code) {
  for (const TImgFileFormatInfo& info : FormatRegistry())
    if (info.Code == code) return &info;
  return nullptr;
}

// Uses its own table, whose lists differ from the registry's (TGA adds WIN, TIFF lacks XIF). It
// returns an empty WriterEntry when nothing matches.
WriterEntry FindWriterByExtension(std::string_view path) {
  struct Row {
    const char* extensions;
    WriterEntry entry;
  };
  // JPEG and TIFF add IPTC to the EXIF, XMP and ICC flags; rows that give no flags leave `embeds`
  // at WriterEntry's default.
  constexpr unsigned kPhoto = kEmbedsExif | kEmbedsXmp | kEmbedsIcc;
  constexpr unsigned kEvery = kPhoto | kEmbedsIptc;
  static const Row kRows[] = {
      {"JPG;JPEG;JPE;JIF", {ftJPEG, &WriteJpegStream, true, kEvery}},
      {"PCX", {ftPCX, &WritePcxStream, true}},
      {"GIF", {ftGIF, &WriteGifStream, false}},
      {"TIF;TIFF;FAX;G3F;G3N", {ftTIFF, &WriteTiffStream, false, kEvery}},
      {"PNG", {ftPNG, &WritePngStream, false, kPhoto}},
      {"BMP;DIB;RLE", {ftBMP, &WriteBmpStream, false}},
      {"TGA;TARGA;VDA;ICB;VST;WIN", {ftTGA, &WriteTgaStream, true}},
      {"WEBP", {ftWEBP, &WriteWebpStream, false, kPhoto}},
      {"AVIF", {ftAVIF, &WriteAvifStream, false, kPhoto}},
      {"JXL", {ftJXL, &WriteJxlStream, false, kPhoto}},
      {"HEIC;HEIF", {ftHEIF, &WriteHeicStream, false, kPhoto}},
  };
  std::string ext = LowerExtension(path);
  if (ext.empty()) return {};
  for (const Row& row : kRows)
    if (ExtensionListHas(row.extensions, ext)) return row.entry;
  return {};
}

// A path with no writer row yields the embeds of an empty WriterEntry.
unsigned MetadataEmbeddedBy(std::string_view path) { return FindWriterByExtension(path).embeds; }

bool HasReaderForFile(std::string_view path, bool acceptVideo) {
  std::string ext = LowerExtension(path);
  // Video extensions are answered by `acceptVideo` alone, before the registry is consulted.
  if (ext == "avi" || ext == "mpe" || ext == "mpg" || ext == "mpeg" || ext == "wmv") return acceptVideo;
  const TImgFileFormatInfo* info = FindFormatByExtension(path);
  // A registry row without a reader, such as DICOM or PSD, counts as unreadable.
  return info && info->Reader;
}

}  // namespace rasterra

#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/pixel_format.h"

namespace rasterra {

/// Format codes of the registry; 0 is unknown.
enum TImgFileType : int {
  ftUnknown = 0,
  ftTIFF = 1,
  ftGIF = 2,
  ftJPEG = 3,
  ftPCX = 4,
  ftBMP = 5,
  ftICO = 6,
  ftCUR = 7,
  ftPNG = 8,
  ftWMF = 9,
  ftEMF = 10,
  ftTGA = 11,
  ftPXM = 12,
  ftJP2 = 13,
  ftJ2K = 14,
  ftAVI = 15,
  ftWBMP = 16,
  ftPS = 17,
  ftPDF = 18,
  ftDCX = 19,
  ftRAW = 20,
  ftRawBitmap = 21,
  ftVideo22 = 22,
  ftVideo23 = 23,
  ftPSD = 24,
  ftVectObjects = 25,
  ftLayers = 26,
  ftLayersAndObjects = 27,
  ftDICOM = 28,
  ftHDP = 29,
  ftWEBP = 30,
  ftAVIF = 31,
  ftHEIF = 32,
  ftJXL = 33,
};

/// The process-wide default resolution in dots per inch.
inline constexpr int kDefaultDpi = 300;

/// An application marker kept from a JPEG file.
struct TImgJpegMarker {
  std::uint8_t marker = 0;  // 0xE0..0xEF for APPn, 0xFE for COM
  std::vector<std::uint8_t> data;
};

/// Calendar date and time, as the Targa extension area stores it.
struct TImgDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// Today's local date at 00:00:00, the date a record starts with.
TImgDateTime TodayAtMidnight();

/// What a reader found in a file and what a writer is asked to produce.
/// Readers fill it, writers take their encoder settings from it.
struct TImgIOParams {
  TImgIOParams();

  /// Sets every field to its default (as at creation).
  void ResetToDefaults();
  /// Clears the metadata (comments, markers, profiles, text chunks) but not
  /// the encoder fields; done before every read.
  void ClearMetadata();
  /// Sets every field a reader may set to its default, keeping the encoder
  /// settings and what readers are asked to do (scale, native pixels,
  /// wanted size); done before every read, so nothing of the previous file
  /// (its resolution, its transparency) is taken for this one.
  void ResetFileDescription();

  // Common
  std::string FileName;
  int FileType = ftUnknown;
  int BitsPerSample = 8;
  int SamplesPerPixel = 3;
  int Width = 0;
  int Height = 0;
  int OriginalWidth = 0;
  int OriginalHeight = 0;
  int DpiX = kDefaultDpi;
  int DpiY = kDefaultDpi;
  std::vector<TRGB> ColorMap;  // ColorMapCount == ColorMap.size()
  int ColorMapCount() const { return static_cast<int>(ColorMap.size()); }
  int ImageCount = 1;
  /// Read pixels in the file's own layout where a reader supports it.
  bool NativePixelFormat = false;
  /// Turn images to their EXIF orientation after decoding (on unless the
  /// user keeps images as stored).
  bool EnableAdjustOrientation = true;

  // Metadata
  std::vector<std::uint8_t> IccProfile;
  std::vector<std::uint8_t> ExifData;  // the APP1 "Exif" payload as found
  std::vector<std::uint8_t> IptcData;
  std::string XmpData;
  double EXIF_XResolution = 0.0;
  double EXIF_YResolution = 0.0;
  int EXIF_ResolutionUnit = 0;
  int EXIF_Orientation = 0;
  int WarningCount = 0;
  int LastWarning = 0;

  // BMP
  int BMP_Version = 1;       // 0/1 40-byte header, 2 OS/2 1.x, 3 OS/2 2.x
  int BMP_Compression = 0;   // 0 none, 1 RLE
  bool BMP_UseAlpha = false;

  // GIF
  std::string GIF_Version = "GIF89a";
  int GIF_XPos = 0;
  int GIF_YPos = 0;
  int GIF_DelayTime = 0;
  bool GIF_Transparent = false;
  TRGB GIF_TranspColor{};
  bool GIF_Interlaced = false;
  TRGB GIF_Background{};
  int GIF_Disposal = 2;
  std::vector<std::string> GIF_Comments;

  // TIFF
  int TIFF_Compression = 0;
  int TIFF_Photometric = 2;
  int TIFF_NewSubfileType = 0;
  int TIFF_XPos = 0;
  int TIFF_YPos = 0;
  std::string TIFF_DocumentName;
  std::string TIFF_ImageDescription;
  std::string TIFF_PageName;
  int TIFF_PageNumber = -1;
  int TIFF_PageCount = -1;
  int TIFF_JPEGQuality = 80;
  int TIFF_JPEGColorSpace = 2;
  int TIFF_DeflateLevel = 1;
  int TIFF_StripCount = 0;
  int TIFF_FillOrder = 1;
  int TIFF_PlanarConfig = 1;  // as read from a file

  // PCX
  int PCX_Version = 5;
  bool PCX_Compression = true;

  // TGA
  int TGA_XPos = 0;
  int TGA_YPos = 0;
  bool TGA_Compressed = true;
  std::string TGA_ImageName;
  std::string TGA_Author;
  TImgDateTime TGA_Date;
  std::string TGA_JobName;
  TRGB TGA_KeyColor{};
  double TGA_AspectRatio = 1.0;
  double TGA_Gamma = 2.2;
  bool TGA_Grayscale = false;

  // JPEG
  int JPEG_Quality = 80;
  int JPEG_ColorSpace = 2;  // 0 RGB, 1 grey, 2 YCbCr, 3 CMYK, 4 YCbCrK
  int JPEG_DCTMethod = 0;   // 0 islow, 1 ifast, 2 float
  int JPEG_ChromaSubsampling = 1;
  bool JPEG_OptimalHuffman = false;
  int JPEG_Smooth = 0;
  bool JPEG_Progressive = false;
  int JPEG_Scale = 1;  // 0 automatic, 1 full, 2 half, 3 quarter, 4 eighth
  int JPEG_ScaleUsed = 1;
  std::vector<TImgJpegMarker> JPEG_MarkerList;

  // PNG
  bool PNG_Interlaced = false;
  int PNG_Filter = 0;
  int PNG_Compression = 5;
  TRGB PNG_Background{};
  std::vector<std::string> PNG_TextKeys;
  std::vector<std::string> PNG_TextValues;

  // WebP
  int WEBP_Quality = 75;  // 0..100
  bool WEBP_Lossless = false;
  int WEBP_Method = 4;  // effort, 0 fastest .. 6 smallest

  // AVIF
  int AVIF_Quality = 60;  // 0..100, 100 is the finest quantizer
  int AVIF_Speed = 6;     // 0 slowest .. 10 fastest
  int AVIF_Depth = 8;     // bits per sample, 8 or 10
  int AVIF_Chroma = 420;  // 420 or 444

  // JPEG XL
  double JXL_Distance = 1.0;  // Butteraugli distance, 0.1 .. 25; smaller is finer
  int JXL_Effort = 7;         // 1 fastest .. 9 smallest
  bool JXL_Lossless = false;

  // HEIC
  int HEIC_Quality = 50;  // 0..100

  // JPEG 2000
  int J2000_ColorSpace = 1;  // 0 grey, 1 RGB, 2 YCbCr

  // Camera raw
  std::string RAW_Camera;

  // WebP, AVIF, HEIF, JPEG XL and camera raw, as read
  /// The compression inside the file: "VP8", "VP8L", "AV1", "HEVC", "JPEG XL",
  /// "VarDCT", "Modular", the raw decoder's name.
  std::string CodecName;
  /// Camera raw: the image read is the embedded preview.
  bool RAW_PreviewUsed = false;
};

/// Makes the record describe its image turned upright by its EXIF
/// orientation: sides and resolutions exchanged for orientations 5..8, the
/// orientation then 1. Orientations outside 2..8 leave it as it is.
void DescribeAsUpright(TImgIOParams& params);

}  // namespace rasterra

/*
 * Builds display strings for image formats: the registry name with its upper-cased suggested
 * extension, a suffix taken from the I/O parameter record, and a colour-count label for a pixel
 * depth. FileTypeText joins the name and the suffix; the name comes from a registry lookup by
 * code, while the suffix reads only the record fields of its file type.
 */
#include "imaging/format_text.h"

#include <algorithm>
#include <cctype>

#include "imaging/format_registry.h"

namespace rasterra {

namespace {

std::string FormatSuffix(const TImgIOParams& p) {
  switch (p.FileType) {
    case ftTIFF: {
      static const char* const kNames[] = {" Uncompressed", " Huffman",     " Group 3 Fax",
                                           " Group 3 Fax 2D", " Group 4 Fax", " LZW",
                                           " Jpeg v.5",     " Jpeg",        " PackBits RLE",
                                           " ZIP",          " Deflate"};
      // TIFF_Compression values outside 0..10 give no suffix; 5, for example, picks " LZW".
      return p.TIFF_Compression >= 0 && p.TIFF_Compression <= 10 ? kNames[p.TIFF_Compression] : "";
    }
    case ftGIF:
      return p.GIF_Interlaced ? " Interlaced" : "";
    case ftJPEG:
      switch (p.JPEG_ColorSpace) {
        case 1: return " Gray level";
        case 2: return " YCbCr";
        case 3: return " CMYK";
        case 4: return " YCbCrK";
        default: return "";
      }
    case ftPCX:
      // A nonzero PCX_Compression adds nothing; only uncompressed files get a label.
      return p.PCX_Compression ? "" : " Uncompressed";
    case ftBMP:
      switch (p.BMP_Version) {
        case 0: return " ver.1";
        case 1: return " ver.3";
        case 2: return " OS/2 v.1";
        case 3: return " OS/2 v.2";
        default: return "";
      }
    case ftPNG:
      return p.PNG_Interlaced ? " Interlaced" : "";
    case ftTGA:
      return p.TGA_Compressed ? " Compressed" : " Uncompressed";
    case ftJP2:
    case ftJ2K:
      switch (p.J2000_ColorSpace) {
        case 0: return " Gray level";
        case 1: return " RGB";
        case 2: return " YCbCr";
        default: return "";
      }
    case ftRAW:
      // The camera text is wrapped in parentheses even when it is empty, giving " ()".
      return " (" + p.RAW_Camera + ")";
    default:
      return "";
  }
}

}  // namespace

std::string FormatNameText(int fileType) {
  const TImgFileFormatInfo* info = FindFormatByCode(fileType);
  if (!info) return "";
  std::string ext = info->SuggestedExt;
  // Goes through unsigned char so toupper gets a valid argument; "tif" becomes "TIF".
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return info->DisplayName + " (" + ext + ")";
}

// For a code not in the registry the name is empty, yet the suffix is still appended.
std::string FileTypeText(const TImgIOParams& params) { return FormatNameText(params.FileType) + FormatSuffix(params); }

std::string ColorCountText(int bitsPerPixel) {
  // Only the depths listed here have text; any other, such as 12, gives "Unknown".
  switch (bitsPerPixel) {
    case 1: return "2";
    case 2: return "4";
    case 3: return "8";
    case 4: return "16";
    case 5: return "32";
    case 6: return "64";
    case 7: return "128";
    case 8: return "256";
    case 16: return "65,536";
    case 24: return "16 Million";
    case 32: return "32 Million";
    default: return "Unknown";
  }
}

}  // namespace rasterra

/*
 * Turns the format-specific fields of an image I/O record into name and value text pairs for
 * display. FormatSpecificFields picks the fields by the record's FileType. Each value goes through
 * a Text overload that fixes its spelling: true/false, decimal, %g, #RRGGBB or a zero-padded date
 * and time. String fields are passed as they are, and lists are joined with " | ". A file type
 * without its own fields yields an empty list.
 */
#include "imaging/params_report.h"

#include <cstdio>

namespace rasterra {

namespace {

std::string Text(bool v) { return v ? "true" : "false"; }
std::string Text(int v) { return std::to_string(v); }
// %g gives at most six significant digits and drops trailing zeros, so 2.2 prints as "2.2" and
// 1e-7 as "1e-07".
std::string Text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
// Prints red, green then blue whatever the struct's member order, as upper-case hex; for example
// r=255, g=128, b=0 gives "#FF8000".
std::string Text(TRGB c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c.r, c.g, c.b);
  return buffer;
}
std::string Text(const TImgDateTime& d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                d.minute, d.second);
  return buffer;
}
// An empty list gives an empty string, and a single item gives that item without a separator.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += " | ";
    out += item;
  }
  return out;
}

}  // namespace

// Only the fields named here are reported; the fields shared by all formats are not part of this
// list.
std::vector<ParamField> FormatSpecificFields(const TImgIOParams& p) {
  switch (p.FileType) {
    case ftTIFF:
      return {{"TIFF_Compression", Text(p.TIFF_Compression)},
              {"TIFF_Photometric", Text(p.TIFF_Photometric)},
              {"TIFF_FillOrder", Text(p.TIFF_FillOrder)},
              {"TIFF_PageCount", Text(p.TIFF_PageCount)},
              {"TIFF_ImageDescription", p.TIFF_ImageDescription}};
    case ftGIF:
      return {{"GIF_Version", p.GIF_Version},
              {"GIF_Interlaced", Text(p.GIF_Interlaced)},
              {"GIF_Transparent", Text(p.GIF_Transparent)},
              {"GIF_TranspColor", Text(p.GIF_TranspColor)},
              {"GIF_Background", Text(p.GIF_Background)},
              {"GIF_XPos", Text(p.GIF_XPos)},
              {"GIF_YPos", Text(p.GIF_YPos)},
              {"GIF_DelayTime", Text(p.GIF_DelayTime)},
              {"GIF_Comments", Join(p.GIF_Comments)}};
    case ftJPEG:
      return {{"JPEG_ColorSpace", Text(p.JPEG_ColorSpace)},
              {"JPEG_Progressive", Text(p.JPEG_Progressive)},
              {"JPEG_ScaleUsed", Text(p.JPEG_ScaleUsed)},
              {"OriginalWidth", Text(p.OriginalWidth)},
              {"OriginalHeight", Text(p.OriginalHeight)}};
    case ftPCX:
      return {{"PCX_Version", Text(p.PCX_Version)}, {"PCX_Compression", Text(p.PCX_Compression)}};
    case ftBMP:
      return {{"BMP_Version", Text(p.BMP_Version)}, {"BMP_Compression", Text(p.BMP_Compression)}};
    case ftPNG:
      return {{"PNG_Interlaced", Text(p.PNG_Interlaced)},
              {"PNG_Background", Text(p.PNG_Background)},
              {"PNG_TextKeys", Join(p.PNG_TextKeys)}};
    case ftTGA:
      return {{"TGA_Compressed", Text(p.TGA_Compressed)},
              {"TGA_Grayscale", Text(p.TGA_Grayscale)},
              {"TGA_XPos", Text(p.TGA_XPos)},
              {"TGA_YPos", Text(p.TGA_YPos)},
              {"TGA_ImageName", p.TGA_ImageName},
              {"TGA_Author", p.TGA_Author},
              {"TGA_JobName", p.TGA_JobName},
              {"TGA_Date", Text(p.TGA_Date)},
              {"TGA_KeyColor", Text(p.TGA_KeyColor)},
              {"TGA_AspectRatio", Text(p.TGA_AspectRatio)},
              {"TGA_Gamma", Text(p.TGA_Gamma)}};
    case ftJP2:
    // JPEG 2000 files and bare codestreams share the one colour-space field.
    case ftJ2K:
      return {{"J2000_ColorSpace", Text(p.J2000_ColorSpace)}};
    case ftWEBP:
    case ftAVIF:
    case ftHEIF:
    case ftJXL:
      // Alpha is inferred from the sample count: 2 means grey with alpha and 4 means colour with
      // alpha.
      return {{"Codec", p.CodecName},
              {"Alpha", Text(p.SamplesPerPixel == 2 || p.SamplesPerPixel == 4)},
              {"ImageCount", Text(p.ImageCount)}};
    case ftRAW:
      return {{"RAW_Camera", p.RAW_Camera}, {"Codec", p.CodecName}, {"ImageCount", Text(p.ImageCount)}};
    // Formats without their own fields, and pfNone-like unknown types, give an empty list rather
    // than a failure.
    default:
      return {};
  }
}

}  // namespace rasterra

/*
 * Fits a reused encoder-parameter record, and sometimes the image, to the output format picked by
 * extension. PrepareOutputFormat lower-cases the extension and passes to one per-format helper.
 * Each helper copies encoder settings from the global settings, and for PNG, BMP and GIF converts
 * the image through the processor first. Fields a branch does not write keep what an earlier call
 * left, such as the sample depth before a JPEG or WebP. Only the BMP and GIF branches log, with
 * one line and a repaint.
 */
#include "engine/format_prep.h"

#include <algorithm>
#include <cctype>

#include "effects/image_processor.h"
#include "engine/globals.h"
#include "engine/status_log.h"
#include "imaging/io_params.h"
#include "imaging/writers/jxl_writer.h"

namespace rasterra {

namespace {

void SetDepth(TImgIOParams& params, int bitsPerSample, int samplesPerPixel) {
  params.BitsPerSample = bitsPerSample;
  params.SamplesPerPixel = samplesPerPixel;
}

void LogLine(IStatusLog& log, const std::string& line) {
  log.AddLine(line);
  log.Repaint();
}

// The colour index picks one conversion and its matching depth; an index outside 0..4 leaves the
// image, the record and the log untouched.
void PrepareBmp(TImgProcessor& processor, TImgIOParams& params, int index, IStatusLog& log) {
  switch (index) {
    case 0:
      processor.ConvertTo24Bit();
      SetDepth(params, 8, 3);
      LogLine(log, "Converting to 24 bit  ...");
      break;
    case 1:
      processor.ConvertTo(65536, false);
      // The image keeps its colours; write it as 24 bits rather than with
      // whatever depth an earlier file left in the record.
      SetDepth(params, 8, 3);
      LogLine(log, "Converting to 65536 colors ...");
      break;
    case 2:
      processor.ConvertTo(256, false);
      SetDepth(params, 8, 1);
      LogLine(log, "Converting to 256 colors ...");
      break;
    case 3:
      processor.ConvertTo(16, false);
      SetDepth(params, 4, 1);
      LogLine(log, "Converting to 16 colors ...");
      break;
    case 4:
      processor.ConvertToBWOrdered();
      SetDepth(params, 1, 1);
      LogLine(log, "Converting to black & white ordered ...");
      break;
    default:
      break;
  }
}

void PrepareGif(TImgProcessor& processor, TImgIOParams& params, int index, IStatusLog& log) {
  static const int kColors[] = {256, 128, 64, 32, 16, 8, 4};
  // Index 3 reduces to 32 colours and logs "Converting to 32 colors ..."; 7 is the ordered
  // black-and-white reduction, and any other index does nothing.
  if (index >= 0 && index <= 6) {
    processor.ConvertTo(kColors[index], false);
    // A 256-entry table holds every reduction exactly.
    SetDepth(params, 8, 1);
    LogLine(log, "Converting to " + std::to_string(kColors[index]) + " colors ...");
  } else if (index == 7) {
    processor.ConvertToBWOrdered();
    SetDepth(params, 1, 1);
    LogLine(log, "Converting to black & white ordered ...");
  }
}

void PrepareTiff(TImgIOParams& params, int index) {
  static const int kCompression[] = {0, 1, 2, 3, 4, 5, 8};
  // An index outside the table leaves both compression and depth as they were.
  if (index < 0 || index > 6) return;
  params.TIFF_Compression = kCompression[index];
  // The four fax compressions store bilevel images; the others keep colour.
  bool fax = index >= 1 && index <= 4;
  SetDepth(params, fax ? 1 : 8, fax ? 1 : 3);
}

// The later formats take their settings as values; their writers keep alpha
// and reduce nothing.
void PrepareWebp(TImgIOParams& params, const TGlobalVars& vars) {
  params.WEBP_Quality = vars.WebPQuality;
  params.WEBP_Lossless = vars.WebPLossless;
  params.WEBP_Method = vars.WebPMethod;
}

void PrepareAvif(TImgIOParams& params, const TGlobalVars& vars) {
  params.AVIF_Quality = vars.AVIFQuality;
  params.AVIF_Speed = vars.AVIFSpeed;
  params.AVIF_Depth = vars.AVIFDepth;
  params.AVIF_Chroma = vars.AVIFChroma;
}

void PrepareJxl(TImgIOParams& params, const TGlobalVars& vars) {
  // A per-run distance above 0 wins; otherwise the quality (90 at start-up) is turned into a
  // distance by the JPEG XL writer's helper.
  params.JXL_Distance = vars.JXLDistance > 0.0 ? vars.JXLDistance : JxlDistanceOfQuality(vars.JXLQuality);
  params.JXL_Effort = vars.JXLEffort;
  params.JXL_Lossless = vars.JXLLossless;
}

}  // namespace

// Maps the settings' filter order onto the encoder's: index 2 (up) gives code 3, index 4 (paeth)
// gives code 2, and any index outside 0..5 gives 0.
int PngFilterOfIndex(int index) {
  // The encoder numbers them none, sub, paeth, up, average, all.
  static const int kFilterCodes[] = {0, 1, 3, 4, 2, 5};
  return index >= 0 && index < 6 ? kFilterCodes[index] : 0;
}

void PrepareOutputFormat(TImgProcessor& processor, TImgIOParams& params, const std::string& outputExt,
                         const TGlobalVars& vars, IStatusLog& log) {
  std::string ext = outputExt;
  // Lower-cased so ".JPG" and ".jpg" take the same branch; an extension that matches no branch
  // changes nothing.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".jpg") {
    int quality = JpegQualityOfIndex(vars.JPGQualityIndex);
    // An index outside the quality list gives -1, which keeps the quality already in the record.
    if (quality >= 0) params.JPEG_Quality = quality;
  } else if (ext == ".png") {
    processor.ConvertTo24Bit();
    SetDepth(params, 8, 3);
    params.PNG_Filter = PngFilterOfIndex(vars.PNGFilterIndex);
    params.PNG_Compression = vars.PNGCompressionIndex;
  } else if (ext == ".tif") {
    PrepareTiff(params, vars.TIFFCompressionIndex);
  } else if (ext == ".bmp") {
    PrepareBmp(processor, params, vars.BMPColorIndex, log);
  } else if (ext == ".gif") {
    PrepareGif(processor, params, vars.GIFColorIndex, log);
  } else if (ext == ".pcx" || ext == ".tga") {
    // These formats have no encoder settings; they only get 8-bit, three-sample depth, so a depth
    // set for an earlier file does not carry over.
    SetDepth(params, 8, 3);
  } else if (ext == ".webp") {
    PrepareWebp(params, vars);
  } else if (ext == ".avif") {
    PrepareAvif(params, vars);
  } else if (ext == ".jxl") {
    PrepareJxl(params, vars);
  } else if (ext == ".heic") {
    params.HEIC_Quality = vars.HEICQuality;
  }
}

}  // namespace rasterra

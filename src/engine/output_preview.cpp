#include "engine/output_preview.h"

#include <exception>
#include <new>

#include "effects/effect_chain.h"
#include "effects/text_object.h"
#include "engine/convert_driver.h"
#include "engine/format_prep.h"
#include "engine/globals.h"
#include "engine/output_writer.h"
#include "engine/status_log.h"
#include "imaging/byte_writer.h"
#include "imaging/format_registry.h"

namespace rasterra {

namespace {

// Preparation logs what it reduces; the preview shows the result instead.
class SilentLog final : public IStatusLog {
 public:
  void Clear() override {}
  void AddLine(const std::string&) override {}
};

// Only merging an image watermark uses the background, and only where the
// working image is transparent.
bool BackgroundCanShow(const TImgView& source, const TGlobalVars& vars) {
  return vars.WatermarkImageEnabled && source.Bitmap().HasAlphaChannel();
}

// The working image as a conversion holds it before preparing the output:
// a fresh parameter record with the source's resolution.
Status ConversionImage(const TImgView& source, const TImageVect& chainResult, const TGlobalVars& vars,
                       TImageVect& work) {
  work.IO.Params.ResetToDefaults();
  work.IO.MaxPixels = PixelLimitOf(vars);
  if (!BackgroundCanShow(source, vars)) return work.CopyFrom(chainResult);
  RASTERRA_TRY(work.CopyFrom(source));
  work.BackgroundColor = kConversionBackground;
  return ApplyEffectChain(work, source, vars);
}

Status ReadBack(const std::vector<std::uint8_t>& bytes, int formatCode, TImgView& decoded) {
  const TImgFileFormatInfo* format = FindFormatByCode(formatCode);
  if (!format || !format->Reader) return MakeError(ErrorCode::Unsupported, "no reader for the output format");
  decoded.Layers.DeleteAllButFirst();
  decoded.Bitmap().Clear();
  decoded.IO.Params.ResetToDefaults();
  decoded.IO.Params.FileType = formatCode;
  ByteReader in(bytes);
  ReadOptions options;
  options.maxPixels = 0;  // the image was made here, within the limits of its source
  return format->Reader(in, decoded.Bitmap(), decoded.IO.Params, decoded.IO.Progress, options);
}

}  // namespace

Status EncodeOutputPreview(const TImgView& source, const TImageVect& chainResult, const TGlobalVars& vars,
                           TOutputPreview& preview, const std::function<void(int percent)>& progress) {
  const std::string outputExt = OutputExtensionOf(vars.OutputFormat);
  if (outputExt.empty())
    return MakeError(ErrorCode::Unsupported, "output format " + std::to_string(vars.OutputFormat) + " does not exist");
  // Effects and colour reductions raise on formats and memory they cannot
  // handle; a conversion logs that as the row's error.
  try {
    TImageVect work;
    work.Processor.OnProgress = progress;
    work.IO.Progress.Callback = progress;
    RASTERRA_TRY(ConversionImage(source, chainResult, vars, work));

    SilentLog log;
    PrepareOutputFormat(work.Processor, work.IO.Params, outputExt, vars, log);
    MemoryByteWriter out;
    RASTERRA_TRY(EncodeOutput(work.IO, out, "output" + outputExt));
    preview.bytes = out.TakeBytes();

    preview.decoded.IO.Progress.Callback = progress;
    return ReadBack(preview.bytes, work.IO.Params.FileType, preview.decoded);
  } catch (const std::bad_alloc&) {
    return MakeError(ErrorCode::OutOfMemory, "out of memory while encoding the output");
  } catch (const std::exception& error) {
    return MakeError(ErrorCode::Unsupported, error.what());
  }
}

}  // namespace rasterra

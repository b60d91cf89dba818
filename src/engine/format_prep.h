#pragma once

#include <string>

namespace rasterra {

class IStatusLog;
class TImgProcessor;
struct TGlobalVars;
struct TImgIOParams;

/// The encoder's `PNG_Filter` code of a `PNGFilterIndex` (none, sub, up,
/// average, paeth, adaptive); 0, no filter, outside the list.
int PngFilterOfIndex(int index);

/// Sets the encoder choice of the output format in `params` and reduces the
/// image's colours where the format asks for it; logs at most one line.
/// `outputExt` is the output extension with its dot.
void PrepareOutputFormat(TImgProcessor& processor, TImgIOParams& params, const std::string& outputExt,
                         const TGlobalVars& vars, IStatusLog& log);

}  // namespace rasterra

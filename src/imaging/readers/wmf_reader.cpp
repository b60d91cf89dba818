#include "imaging/readers/wmf_reader.h"

namespace rasterra {

Status ReadWmfStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "metafile: no reader yet");
}

}  // namespace rasterra

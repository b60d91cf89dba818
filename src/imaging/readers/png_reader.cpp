#include "imaging/readers/png_reader.h"

namespace rasterra {

Status ReadPngStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "PNG: no reader yet");
}

}  // namespace rasterra

#include "imaging/readers/jpeg_reader.h"

namespace rasterra {

Status ReadJpegStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "JPEG: no reader yet");
}

}  // namespace rasterra

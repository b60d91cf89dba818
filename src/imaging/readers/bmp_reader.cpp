#include "imaging/readers/bmp_reader.h"

namespace rasterra {

Status ReadBmpStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "BMP: no reader yet");
}

}  // namespace rasterra

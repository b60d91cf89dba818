#include "imaging/readers/gif_reader.h"

namespace rasterra {

Status ReadGifStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "GIF: no reader yet");
}

}  // namespace rasterra

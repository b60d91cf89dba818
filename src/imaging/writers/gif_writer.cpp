#include "imaging/writers/gif_writer.h"

namespace rasterra {

Status WriteGifStream(ByteWriter&, TImgBitmap&, TImgIOParams&, TImgProgress&) {
  return MakeError(ErrorCode::Unsupported, "GIF: no writer yet");
}

}  // namespace rasterra

#include "imaging/writers/bmp_writer.h"

namespace rasterra {

Status WriteBmpStream(ByteWriter&, TImgBitmap&, TImgIOParams&, TImgProgress&) {
  return MakeError(ErrorCode::Unsupported, "BMP: no writer yet");
}

}  // namespace rasterra

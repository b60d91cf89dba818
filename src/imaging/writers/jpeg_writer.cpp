#include "imaging/writers/jpeg_writer.h"

namespace rasterra {

Status WriteJpegStream(ByteWriter&, TImgBitmap&, TImgIOParams&, TImgProgress&) {
  return MakeError(ErrorCode::Unsupported, "JPEG: no writer yet");
}

}  // namespace rasterra

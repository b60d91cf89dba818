#include "imaging/writers/png_writer.h"

namespace rasterra {

Status WritePngStream(ByteWriter&, TImgBitmap&, TImgIOParams&, TImgProgress&) {
  return MakeError(ErrorCode::Unsupported, "PNG: no writer yet");
}

}  // namespace rasterra

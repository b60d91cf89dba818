#include "imaging/writers/pcx_writer.h"

namespace rasterra {

Status WritePcxStream(ByteWriter&, TImgBitmap&, TImgIOParams&, TImgProgress&) {
  return MakeError(ErrorCode::Unsupported, "PCX: no writer yet");
}

}  // namespace rasterra

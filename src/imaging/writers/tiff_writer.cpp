#include "imaging/writers/tiff_writer.h"

namespace rasterra {

Status WriteTiffStream(ByteWriter&, TImgBitmap&, TImgIOParams&, TImgProgress&) {
  return MakeError(ErrorCode::Unsupported, "TIFF: no writer yet");
}

}  // namespace rasterra

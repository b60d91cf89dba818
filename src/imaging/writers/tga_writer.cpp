#include "imaging/writers/tga_writer.h"

namespace rasterra {

Status WriteTgaStream(ByteWriter&, TImgBitmap&, TImgIOParams&, TImgProgress&) {
  return MakeError(ErrorCode::Unsupported, "Targa: no writer yet");
}

}  // namespace rasterra

#include "imaging/readers/tga_reader.h"

namespace rasterra {

Status ReadTgaStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "Targa: no reader yet");
}

}  // namespace rasterra

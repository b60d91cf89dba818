#include "imaging/readers/pnm_reader.h"

namespace rasterra {

Status ReadPnmStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "portable pixmap: no reader yet");
}

}  // namespace rasterra

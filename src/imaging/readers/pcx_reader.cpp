#include "imaging/readers/pcx_reader.h"

namespace rasterra {

Status ReadPcxStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "PCX: no reader yet");
}

}  // namespace rasterra

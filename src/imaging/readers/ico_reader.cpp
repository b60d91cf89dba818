#include "imaging/readers/ico_reader.h"

namespace rasterra {

Status ReadIcoStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "icon/cursor: no reader yet");
}

}  // namespace rasterra

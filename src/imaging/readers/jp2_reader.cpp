#include "imaging/readers/jp2_reader.h"

namespace rasterra {

Status ReadJp2Stream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "JPEG 2000: no reader yet");
}

}  // namespace rasterra

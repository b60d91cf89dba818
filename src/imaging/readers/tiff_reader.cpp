#include "imaging/readers/tiff_reader.h"

namespace rasterra {

Status ReadTiffStream(ByteReader&, TImgBitmap&, TImgIOParams&, TImgProgress&, const ReadOptions&) {
  return MakeError(ErrorCode::Unsupported, "TIFF: no reader yet");
}

}  // namespace rasterra

#pragma once

namespace rasterra {

/// Which of a source's metadata goes into the written file.
enum class TImgMetadataMode : int {
  Keep = 0,     // EXIF, XMP, IPTC and the colour profile
  Strip = 1,    // nothing
  KeepIcc = 2,  // the colour profile and the copyright notice only
};

/// What the writer is asked to carry over, and the facts of the written image
/// that the carried blocks must state.
struct TImgMetadataPolicy {
  TImgMetadataMode mode = TImgMetadataMode::Keep;
  bool stripGps = false;
};

}  // namespace rasterra

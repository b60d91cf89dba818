#include "imaging/readers/jxl_metadata.h"

#include <jxl/decode.h>
#include <jxl/encode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "imaging/color/icc_profile.h"
#include "imaging/readers/exif_block.h"

namespace rasterra {

namespace {

// A compressed box may unpack to more than the file holds, but never to
// more than this.
constexpr std::size_t kMaxBoxSize = std::size_t{64} << 20;
constexpr std::size_t kFirstBoxBuffer = 4096;

struct DecoderDeleter {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

bool IsSrgb(const JxlColorEncoding& colour) {
  return colour.white_point == JXL_WHITE_POINT_D65 && colour.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
         (colour.color_space == JXL_COLOR_SPACE_GRAY ||
          (colour.color_space == JXL_COLOR_SPACE_RGB && colour.primaries == JXL_PRIMARIES_SRGB));
}

// The profile of the decoded pixels where it is an RGB one other than sRGB;
// the reader's pixels are RGB, so a grey or CMYK profile cannot describe them.
std::vector<std::uint8_t> DataProfile(const JxlDecoder* decoder, std::size_t fileSize) {
  JxlColorEncoding colour;
  if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &colour) ==
          JXL_DEC_SUCCESS &&
      (IsSrgb(colour) || colour.color_space != JXL_COLOR_SPACE_RGB))
    return {};
  std::size_t size = 0;
  if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
      size == 0 || size > std::max(fileSize, kMaxBoxSize))
    return {};
  std::vector<std::uint8_t> profile(size);
  if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), size) !=
          JXL_DEC_SUCCESS ||
      ProfileSpaceOf(profile) != TImgProfileSpace::Rgb)
    return {};
  return profile;
}

}  // namespace

void ChooseJxlOutputColour(JxlDecoder* decoder) {
  JxlBasicInfo info;
  JxlColorEncoding original;
  if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS || info.uses_original_profile ||
      JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &original) ==
          JXL_DEC_SUCCESS)
    return;
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, info.num_color_channels == 1 ? JXL_TRUE : JXL_FALSE);
  JxlDecoderSetPreferredColorProfile(decoder, &srgb);
}

namespace {

// Collects the contents of the boxes asked for, growing its buffer while
// the decoder has more to give.
class BoxReader {
 public:
  enum class Kind { None, Exif, Xmp };

  explicit BoxReader(JxlDecoder* decoder) : m_decoder(decoder) {}

  void Start(Kind kind, std::uint64_t rawSize) {
    m_kind = kind;
    m_filled = 0;
    if (kind == Kind::None) return;
    Offer(std::clamp<std::uint64_t>(rawSize, kFirstBoxBuffer, kMaxBoxSize));
  }

  /// False when the box is given up: too large to be metadata we carry, or
  /// no memory for it. The decoder then waits for a buffer it will not get.
  bool MoreOutput() {
    if (m_kind == Kind::None) return false;
    m_filled = m_buffer.size() - JxlDecoderReleaseBoxBuffer(m_decoder);
    if (m_buffer.size() >= kMaxBoxSize) {
      m_kind = Kind::None;
      return false;
    }
    Offer(std::min(m_buffer.size() * 2, kMaxBoxSize));
    return m_kind != Kind::None;
  }

  /// The box just read, and its kind; None when nothing was collected.
  Kind Finish(std::vector<std::uint8_t>& contents) {
    const Kind kind = m_kind;
    m_kind = Kind::None;
    if (kind == Kind::None) return kind;
    m_buffer.resize(m_buffer.size() - JxlDecoderReleaseBoxBuffer(m_decoder));
    contents = std::move(m_buffer);
    m_buffer.clear();
    return kind;
  }

 private:
  void Offer(std::size_t size) {
    try {
      m_buffer.resize(size);
    } catch (const std::bad_alloc&) {
      m_kind = Kind::None;
      return;
    }
    if (JxlDecoderSetBoxBuffer(m_decoder, m_buffer.data() + m_filled, m_buffer.size() - m_filled) !=
        JXL_DEC_SUCCESS)
      m_kind = Kind::None;
  }

  JxlDecoder* m_decoder;
  Kind m_kind = Kind::None;
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_filled = 0;
};

}  // namespace

void ReadJxlMetadata(const std::uint8_t* data, std::size_t size, TImgIOParams& params) {
  std::unique_ptr<JxlDecoder, DecoderDeleter> owned(JxlDecoderCreate(nullptr));
  JxlDecoder* decoder = owned.get();
  if (!decoder ||
      JxlDecoderSubscribeEvents(decoder, JXL_DEC_COLOR_ENCODING | JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
      JxlDecoderSetDecompressBoxes(decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder, data, size) != JXL_DEC_SUCCESS)
    return;
  JxlDecoderCloseInput(decoder);

  BoxReader boxes(decoder);
  bool haveExif = false, haveXmp = false;
  auto take = [&] {
    std::vector<std::uint8_t> contents;
    switch (boxes.Finish(contents)) {
      case BoxReader::Kind::Exif:
        if (std::vector<std::uint8_t> exif = ExifBlockOfOffsetItem(contents.data(), contents.size()); !exif.empty()) {
          params.ExifData = std::move(exif);
          params.EXIF_Orientation = 1;
          haveExif = true;
        }
        break;
      case BoxReader::Kind::Xmp:
        params.XmpData.assign(contents.begin(), contents.end());
        haveXmp = true;
        break;
      case BoxReader::Kind::None: break;
    }
  };
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
    if (status == JXL_DEC_COLOR_ENCODING) {
      ChooseJxlOutputColour(decoder);
      params.IccProfile = DataProfile(decoder, size);
    } else if (status == JXL_DEC_BOX) {
      take();
      JxlBoxType type;
      std::uint64_t rawSize = 0;
      if (JxlDecoderGetBoxType(decoder, type, JXL_TRUE) != JXL_DEC_SUCCESS ||
          JxlDecoderGetBoxSizeRaw(decoder, &rawSize) != JXL_DEC_SUCCESS)
        return;
      BoxReader::Kind kind = BoxReader::Kind::None;
      if (!haveExif && std::memcmp(type, "Exif", 4) == 0) kind = BoxReader::Kind::Exif;
      if (!haveXmp && std::memcmp(type, "xml ", 4) == 0) kind = BoxReader::Kind::Xmp;
      boxes.Start(kind, rawSize);
    } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
      if (!boxes.MoreOutput()) return;
    } else {
      // The end of the file, or damage: a box cut short is left out.
      if (status == JXL_DEC_SUCCESS) take();
      return;
    }
  }
}

}  // namespace rasterra

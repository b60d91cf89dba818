// GIF87a/GIF89a through giflib: the first frame on its logical screen, the
// control extension before it, and every comment in the file.
#include "imaging/readers/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/image_limits.h"
#include "imaging/readers/reader_raster.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "GIF";

// giflib's input callback. UserData is the ByteReader handed to DGifOpen, and the callback returns
// how many bytes were actually copied, which can be fewer than asked for near the end of the data.
// A request of zero or fewer bytes returns 0 without touching the reader.
int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int size) {
  auto* in = static_cast<ByteReader*>(gif->UserData);
  return size <= 0 ? 0 : static_cast<int>(in->ReadSome(buffer, static_cast<std::size_t>(size)));
}

struct GifCloser {
  // Closing reports its own error code, which is dropped because a deleter has no way to pass it
  // on.
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

Error GifError(int code, const std::string& what) {
  const char* reason = GifErrorString(code);
  // Read failures and early end of data become Truncated, a wrong signature becomes BadSignature
  // and a failed allocation becomes OutOfMemory. Every other giflib code counts as Corrupt.
  ErrorCode kind = code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON ? ErrorCode::Truncated
                   : code == D_GIF_ERR_NOT_GIF_FILE                                ? ErrorCode::BadSignature
                   : code == D_GIF_ERR_NOT_ENOUGH_MEM                              ? ErrorCode::OutOfMemory
                                                                                   : ErrorCode::Corrupt;
  // giflib's own text is added in parentheses only when GifErrorString returns one.
  return MakeError(kind, std::string(kFormat) + ": " + what + (reason ? std::string(" (") + reason + ")" : ""));
}

TRGB MapColor(const ColorMapObject* map, int index) {
  // A missing map or an index outside it gives a default TRGB instead of reading past Colors.
  if (!map || index < 0 || index >= map->ColorCount) return TRGB{};
  const GifColorType& c = map->Colors[index];
  // The channels go in blue, green, red order, the byte order that DecodeFrame and FillBackground
  // copy into 24-bit rows.
  return TRGB{c.Blue, c.Green, c.Red};
}

// Skips the compressed data of an image whose pixels are not wanted.
bool SkipImageData(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  // This must follow DGifGetImageDesc. Each image's LZW data has to be read to its end, or the
  // next record type would be read from inside it.
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  // DGifGetCodeNext sets block to null after the last sub-block.
  while (block)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// Reads one extension; comments are kept, a control block before the first
// image is decoded into `control`.
bool ReadExtension(GifFileType* gif, bool beforeFirstImage, GraphicsControlBlock& control, bool& hasControl,
                   TImgIOParams& params) {
  int code = 0;
  GifByteType* block = nullptr;
  // In block, byte 0 is the sub-block's length and the data starts at block + 1.
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  std::string comment;
  // Only a control block seen before the first image is decoded, because later ones belong to
  // frames that are not decoded.
  if (code == GRAPHICS_EXT_FUNC_CODE && beforeFirstImage && block) {
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) hasControl = true;
  }
  // Every sub-block is drained, even for extensions that are ignored, so the stream ends up at the
  // next record. Comment sub-blocks are joined into one string.
  while (block) {
    if (code == COMMENT_EXT_FUNC_CODE) comment.append(reinterpret_cast<const char*>(block + 1), block[0]);
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  // Each comment extension adds one entry, even an empty one.
  if (code == COMMENT_EXT_FUNC_CODE) params.GIF_Comments.push_back(std::move(comment));
  return true;
}

// Decodes the first frame's rows into the screen-sized bitmap.
Status DecodeFrame(GifFileType* gif, TImgBitmap& bitmap, const ColorMapObject* map, int transparentIndex,
                   TImgProgress& progress) {
  const GifImageDesc& desc = gif->Image;
  // giflib hands over whole frame rows, so the buffer holds the frame's full width even where the
  // frame is clipped.
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  const bool palette = bitmap.PixelFormat() == pf8p;
  const int screenW = bitmap.Width(), screenH = bitmap.Height();
  // Frame columns are clipped to the screen. For example, Left 10, Width 30 and screen width 32
  // give x0 10 and x1 32, and frame columns 22 to 29 are dropped.
  const int x0 = std::max(desc.Left, 0), x1 = std::min(desc.Left + desc.Width, screenW);
  // Interlaced frames store rows 0, 8, 16 ..., then 4, 12 ..., then 2, 6 ..., then the odd rows.
  std::vector<int> order;
  if (desc.Interlace) {
    // For Height 10 this gives the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, which lists each row
    // exactly once.
    static const int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
    order.reserve(static_cast<std::size_t>(desc.Height));
    for (int pass = 0; pass < 4; ++pass)
      for (int r = kPassStart[pass]; r < desc.Height; r += kPassStep[pass]) order.push_back(r);
  }
  progress.Begin(desc.Height);
  // Every row is decoded, including rows off the screen, because the LZW stream has to be consumed
  // in sequence.
  for (int i = 0; i < desc.Height; ++i) {
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
      return GifError(gif->Error, "image data ends at row " + std::to_string(i) + " of " + std::to_string(desc.Height));
    // The i-th decoded row is mapped to the image row it belongs to.
    int y = desc.Interlace ? order[static_cast<std::size_t>(i)] : i;
    int row = desc.Top + y;
    // Rows above or below the screen, and frames with no visible column, are decoded but not
    // stored.
    if (row >= 0 && row < screenH && x0 < x1) {
      std::uint8_t* dst = bitmap.ScanLine(row);
      std::uint8_t* alpha = AlphaRow(bitmap, row);
      for (int x = x0; x < x1; ++x) {
        // x - desc.Left stays inside [0, Width) because x0 >= Left and x1 <= Left + Width.
        GifPixelType index = line[static_cast<std::size_t>(x - desc.Left)];
        if (palette) {
          // In palette mode the raw index is stored, and the bitmap palette set by ReadGifStream
          // turns it into a colour.
          dst[x] = index;
        } else {
          TRGB c = MapColor(map, index);
          std::memcpy(dst + static_cast<std::size_t>(x) * 3, &c, 3);
        }
        // A transparentIndex of -1 never matches, since a pixel index lies between 0 and 255. A
        // bitmap without alpha gives a null row, and transparency is then skipped.
        if (alpha && index == transparentIndex) alpha[x] = 0;
      }
    }
    // A failed status from the progress step ends decoding early.
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

// Bytes of LZW data in the file's image blocks, counted from its block
// structure: comments, other extensions and bytes after the trailer hold no
// pixels. The first image's data is counted on its own too.
struct GifImageData {
  // Image data bytes summed over every image in the file.
  std::uint64_t all = 0;
  // Image data bytes of the first image only.
  std::uint64_t first = 0;
};

// Adds up a chain of data sub-blocks from `pos`; false when it runs past the end.
bool SumSubBlocks(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::uint64_t& bytes) {
  while (pos < size) {
    // Each sub-block starts with its length byte, and a zero length ends the chain. For example,
    // 03 a b c 00 adds 3 bytes and leaves pos just past the 00.
    const std::size_t length = data[pos++];
    if (length == 0) return true;
    // A sub-block cut off by the end of the data counts only the bytes present. The loop then runs
    // out and returns false.
    const std::size_t take = std::min(length, size - pos);
    bytes += take;
    pos += take;
  }
  return false;
}

// The scan starts at the reader's current position, so the header must begin there.
GifImageData ScanImageData(const std::uint8_t* data, std::size_t size) {
  // The header is 13 bytes, a 6-byte signature plus a 7-byte screen descriptor, and its packed
  // field is byte 10.
  constexpr std::size_t kHeader = 13, kDescriptor = 10;
  GifImageData found;
  if (size < kHeader) return found;
  std::size_t pos = kHeader;
  // A colour table holds 3 << (N + 1) bytes for size bits N. N = 7 gives 768 bytes.
  if (data[10] & 0x80) pos += 3u << ((data[10] & 7) + 1);  // global colour table
  bool first = true;
  while (pos < size) {
    const std::uint8_t introducer = data[pos++];
    if (introducer == 0x21) {  // extension: label, then sub-blocks
      std::uint64_t ignored = 0;
      // ++pos skips the label byte. An extension whose chain runs off the end stops the scan.
      if (++pos > size || !SumSubBlocks(data, size, pos, ignored)) break;
    } else if (introducer == 0x2C) {  // image: descriptor, colour table, code size, sub-blocks
      // The descriptor is 10 bytes including the separator already consumed, and its packed flags
      // are the last of the 9 remaining bytes.
      if (size - pos < kDescriptor - 1) break;
      const std::uint8_t flags = data[pos + 8];
      pos += kDescriptor - 1;
      if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
      ++pos;  // LZW minimum code size
      std::uint64_t bytes = 0;
      // If a colour table reaches past the end, pos > size makes whole false without any reading.
      const bool whole = pos <= size && SumSubBlocks(data, size, pos, bytes);
      // The bytes of an image that is cut short still count.
      found.all += bytes;
      if (first) found.first = bytes;
      first = false;
      if (!whole) break;
    } else {
      break;  // the trailer, or damage
    }
  }
  return found;
}

// In palette mode the background index fills each byte. Otherwise each pixel gets the background
// colour's 3 bytes.
void FillBackground(TImgBitmap& bitmap, int backgroundIndex, TRGB background) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    if (bitmap.PixelFormat() == pf8p) {
      std::memset(row, backgroundIndex, static_cast<std::size_t>(bitmap.Width()));
    } else {
      for (int x = 0; x < bitmap.Width(); ++x) std::memcpy(row + static_cast<std::size_t>(x) * 3, &background, 3);
    }
  }
}

// Makes the screen outside the frame transparent.
void ClearOutsideFrame(TImgBitmap& bitmap, const GifImageDesc& desc) {
  const int w = bitmap.Width();
  // The clamping is done in 64 bits, so Left + Width cannot overflow int. The lower bound on right
  // keeps right >= left.
  const std::int64_t left = std::clamp<std::int64_t>(desc.Left, 0, w);
  const std::int64_t right = std::clamp<std::int64_t>(std::int64_t{desc.Left} + std::max(desc.Width, 0), left, w);
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* alpha = AlphaRow(bitmap, y);
    // A bitmap without alpha has no alpha row at all, so there is nothing to clear.
    if (!alpha) return;
    // Rows outside the frame's vertical span, and every row of a frame with no visible columns,
    // become fully transparent.
    if (y < desc.Top || y >= std::int64_t{desc.Top} + std::max(desc.Height, 0) || right == left) {
      std::memset(alpha, 0, static_cast<std::size_t>(w));
      continue;
    }
    // Otherwise only columns [0, left) and [right, w) are cleared. For w 100, Left 20 and Width 50
    // that is 0 to 19 and 70 to 99.
    std::memset(alpha, 0, static_cast<std::size_t>(left));
    std::memset(alpha + right, 0, static_cast<std::size_t>(w - right));
  }
}

}  // namespace

Status ReadGifStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  // The scan must run before DGifOpen, because giflib then consumes the reader through the
  // callback.
  const GifImageData imageData = ScanImageData(in.Current(), in.Remaining());
  int error = 0;
  GifHandle gif(DGifOpen(&in, &ReadFromMemory, &error));
  if (!gif) return GifError(error, "cannot read the header");

  const ColorMapObject* global = gif->SColorMap;
  // Cleared so that a reused record does not collect comments from an earlier file.
  params.GIF_Comments.clear();
  GraphicsControlBlock control{};
  // Until a control block says otherwise, no colour is transparent.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  bool hasControl = false;
  bool haveImage = false;
  // Before the first image every failure is an error. After it, a failure ends the loop with
  // success and keeps the decoded frame.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
      if (haveImage) break;  // damage after the first frame costs only later comments
      return GifError(gif->Error, "cannot read a block before the first image");
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), !haveImage, control, hasControl, params)) {
        if (haveImage) break;
        return GifError(gif->Error, "cannot read an extension block");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) {
      if (haveImage) break;
      return MakeError(ErrorCode::Corrupt, std::string(kFormat) + ": unknown block before the first image");
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
      if (haveImage) break;
      return GifError(gif->Error, "cannot read the image descriptor");
    }
    // Later frames are only skipped, which moves the stream on to any comments that follow them.
    if (haveImage) {
      if (!SkipImageData(gif.get())) break;
      continue;
    }
    haveImage = true;

    const GifImageDesc& desc = gif->Image;
    // A local colour table takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : global;
    // A zero screen size falls back to the first frame's right or bottom edge.
    int screenW = gif->SWidth > 0 ? gif->SWidth : desc.Left + desc.Width;
    int screenH = gif->SHeight > 0 ? gif->SHeight : desc.Top + desc.Height;
    params.Width = screenW;
    params.Height = screenH;
    // The bit depth comes from the colour map, and is 8 when there is none.
    params.BitsPerSample = map ? map->BitsPerPixel : 8;
    params.SamplesPerPixel = 1;
    params.ColorMap.clear();
    if (map)
      for (int i = 0; i < map->ColorCount; ++i) params.ColorMap.push_back(MapColor(map, i));
    params.GIF_Interlaced = desc.Interlace;
    params.GIF_XPos = desc.Left;
    params.GIF_YPos = desc.Top;
    // The background colour comes from the global map only. An index outside it gives a default
    // TRGB.
    params.GIF_Background = MapColor(global, gif->SBackGroundColor);
    params.GIF_Transparent = hasControl && control.TransparentColor != NO_TRANSPARENT_COLOR;
    // The transparent colour is looked up in the frame's own map.
    params.GIF_TranspColor = params.GIF_Transparent ? MapColor(map, control.TransparentColor) : TRGB{};
    // Without a control block, the delay and disposal keep the values the record already had.
    if (hasControl) {
      params.GIF_DelayTime = control.DelayTime;
      params.GIF_Disposal = control.DisposalMode;
    }

    // The data is skipped and the loop goes on, so comments after the first frame are still
    // collected, while the record keeps the first frame's values.
    if (options.paramsOnly) {
      if (!SkipImageData(gif.get())) return GifError(gif->Error, "image data is cut short");
      continue;
    }
    // The whole screen is filled, so the images' data must be able to code
    // as many pixels as the screen has; the first frame is decoded whole,
    // also where it lies off the screen, so it is held to the same limits.
    RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{kFormat, screenW, screenH, std::uint64_t(screenW) * std::uint64_t(screenH),
                                                  ceiling::kLzw, imageData.all},
                                    options.maxPixels, progress));
    if (desc.Width > 0 && desc.Height > 0)
      RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{kFormat, desc.Width, desc.Height,
                                                    std::uint64_t(desc.Width) * std::uint64_t(desc.Height),
                                                    ceiling::kLzw, imageData.first},
                                      options.maxPixels, progress));
    // Screen outside the first frame shows no pixel of it: transparent.
    const bool uncovered = desc.Left > 0 || desc.Top > 0 || std::int64_t{desc.Left} + desc.Width < screenW ||
                           std::int64_t{desc.Top} + desc.Height < screenH;
    // In native mode the palette indices are kept as pf8p. Otherwise colours are expanded to
    // pf24RGB.
    bool native = params.NativePixelFormat;
    // An alpha channel is requested only when a colour is transparent or part of the screen lies
    // outside the frame.
    RASTERRA_TRY(AllocateReaderRaster(bitmap, screenW, screenH, native ? pf8p : pf24RGB,
                                      params.GIF_Transparent || uncovered, kFormat));
    // The fill index falls back to 0 when there is no global map or the background index lies
    // beyond it.
    int backgroundIndex = global && gif->SBackGroundColor < global->ColorCount ? gif->SBackGroundColor : 0;
    if (native) {
      std::vector<TRGB> palette(params.ColorMap);
      // Padding to 256 entries gives every possible index a palette entry, and the added entries
      // are default TRGB.
      palette.resize(256);
      bitmap.SetPalette(palette);
    }
    // The order matters. The background is filled first, then the alpha outside the frame is
    // cleared, and decoding then overwrites the covered pixels.
    FillBackground(bitmap, backgroundIndex, params.GIF_Background);
    if (uncovered) ClearOutsideFrame(bitmap, desc);
    // An empty frame leaves only the background, and its data still has to be skipped.
    if (desc.Width <= 0 || desc.Height <= 0) {
      if (!SkipImageData(gif.get())) return GifError(gif->Error, "image data is cut short");
      continue;
    }
    if (!ImageSizeAcceptable(desc.Width, desc.Height))
      return MakeError(ErrorCode::LimitExceeded, std::string(kFormat) + ": frame size is not acceptable");
    // -1 stands for no transparent index. Once decoding is done, the loop goes on to pick up later
    // comments.
    RASTERRA_TRY(DecodeFrame(gif.get(), bitmap, map, params.GIF_Transparent ? control.TransparentColor : -1,
                             progress));
  }
  // Reaching the trailer, or a damaged block, without any image is an error.
  if (!haveImage) return MakeError(ErrorCode::Corrupt, std::string(kFormat) + ": the file holds no image");
  return Ok();
}

}  // namespace rasterra

// LZW for GIF image data: variable-width codes packed least significant bit
// first, the width growing only after the code that needs it has been
// written, and a Clear once all 4096 codes are taken.
#include "imaging/writers/gif_lzw.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "imaging/formats/gif_format.h"
#include "imaging/writers/encoded_output.h"

namespace rasterra {

namespace {

// Frames the code stream into data sub-blocks of gif::kImageSubBlock bytes.
class SubBlockWriter {
 public:
  // Wraps an EncodedOutput so the LZW bytes go out as length-prefixed GIF data sub-blocks.
  explicit SubBlockWriter(EncodedOutput& out) : m_out(out) {}

  void PutByte(std::uint8_t b) {
    // Byte 0 of m_block is kept for the length, so data starts at index 1. A full block is sent at
    // once, so m_count never runs past the array.
    m_block[1 + m_count++] = b;
    if (m_count == gif::kImageSubBlock) EmitBlock();
  }
  void Finish() {
    // A partly filled block goes out before the zero-length terminator. With no data at all, only
    // the terminator is written.
    if (m_count > 0) EmitBlock();
    m_out.PutByte(gif::kBlockTerminator);
  }

 private:
  void EmitBlock() {
    m_block[0] = static_cast<std::uint8_t>(m_count);
    m_out.PutBytes(m_block.data(), m_count + 1);
    m_count = 0;
  }

  EncodedOutput& m_out;
  std::array<std::uint8_t, gif::kImageSubBlock + 1> m_block{};
  std::size_t m_count = 0;
};

class GifLzwEncoder {
 public:
  // Codes below m_clearCode are the pixel indices themselves, and new strings start after Clear
  // and End. With minCodeSize 2, Clear is 4, End is 5, the first new code is 6, the width is 3
  // bits and m_maxCode is 7. The stream opens with a Clear.
  GifLzwEncoder(SubBlockWriter& sink, int minCodeSize)
      : m_sink(sink),
        m_initBits(minCodeSize + 1),
        m_clearCode(1 << minCodeSize),
        m_endCode(m_clearCode + 1) {
    ResetTable();
    m_width = m_initBits;
    m_maxCode = (1 << m_width) - 1;
    Output(m_clearCode);
  }

  // Feeds one row of indices into the running string.
  void Encode(const std::uint8_t* pixels, int count) {
    int i = 0;
    // m_prefix carries the unfinished string across calls, so strings run on from one row into the
    // next. Only the very first pixel of the image seeds it.
    if (m_prefix < 0) m_prefix = pixels[i++];
    int prefix = m_prefix;
    for (; i < count; ++i) {
      const int c = pixels[i];
      // The key packs the appended index above the kLzwMaxBits prefix bits, so each (prefix,
      // index) pair has its own key. A slot holding -1 is empty.
      const std::int32_t key = (c << gif::kLzwMaxBits) + prefix;
      int h = (c << 4) ^ prefix;
      if (m_keys[h] == key) {
        prefix = m_codes[h];
        continue;
      }
      if (m_keys[h] >= 0) {
        // Collisions probe downward by a step fixed by the starting slot, wrapping at the table
        // size, until the key or an empty slot turns up. On a miss, h is left at that empty slot,
        // which is where the new string is stored below.
        const int step = h == 0 ? 1 : gif::kLzwHashSize - h;
        bool found = false;
        do {
          h -= step;
          if (h < 0) h += gif::kLzwHashSize;
          if (m_keys[h] == key) {
            found = true;
            break;
          }
        } while (m_keys[h] >= 0);
        if (found) {
          prefix = m_codes[h];
          continue;
        }
      }
      // The longest known string ends here. Its code is written, and the current index starts the
      // next string.
      Output(prefix);
      prefix = c;
      if (m_nextCode < gif::kLzwMaxCodes) {
        m_codes[h] = static_cast<std::uint16_t>(m_nextCode++);
        m_keys[h] = key;
      } else {
        // Once every code is taken, the table is emptied and Clear is written at the current wide
        // size. m_clearPending makes Output drop back to m_initBits right after that code.
        ResetTable();
        m_clearPending = true;
        Output(m_clearCode);
      }
    }
    m_prefix = prefix;
  }

  void Finish() {
    // m_prefix is still -1 only when no pixel was fed, and then only End is written.
    if (m_prefix >= 0) Output(m_prefix);
    Output(m_endCode);
    // After Output fewer than 8 bits remain, so this writes at most one zero-padded final byte.
    while (m_bits > 0) {
      m_sink.PutByte(static_cast<std::uint8_t>(m_acc));
      m_acc >>= 8;
      m_bits = m_bits > 8 ? m_bits - 8 : 0;
    }
  }

 private:
  void ResetTable() {
    m_keys.fill(-1);
    m_nextCode = m_clearCode + 2;
  }

  // Writes one code at the current width, then widens (or, after a Clear,
  // narrows) the codes that follow.
  void Output(int code) {
    // Codes are packed least significant bit first, each placed above the bits still waiting in
    // m_acc.
    m_acc |= static_cast<std::uint64_t>(code) << m_bits;
    m_bits += m_width;
    while (m_bits >= 8) {
      m_sink.PutByte(static_cast<std::uint8_t>(m_acc));
      m_acc >>= 8;
      m_bits -= 8;
    }
    if (m_clearPending) {
      m_width = m_initBits;
      m_maxCode = (1 << m_width) - 1;
      m_clearPending = false;
    } else if (m_nextCode > m_maxCode) {
      ++m_width;
      // At kLzwMaxBits, m_maxCode becomes kLzwMaxCodes, which m_nextCode never exceeds, so the
      // width stops growing there.
      m_maxCode = m_width == gif::kLzwMaxBits ? gif::kLzwMaxCodes : (1 << m_width) - 1;
    }
  }

  SubBlockWriter& m_sink;
  const int m_initBits;
  const int m_clearCode;
  const int m_endCode;
  int m_width = 0;
  int m_maxCode = 0;
  int m_nextCode = 0;
  int m_prefix = -1;
  bool m_clearPending = false;
  std::uint64_t m_acc = 0;
  int m_bits = 0;
  std::array<std::int32_t, gif::kLzwHashSize> m_keys{};
  std::array<std::uint16_t, gif::kLzwHashSize> m_codes{};
};

}  // namespace

bool GifLzwCompress(ByteWriter& out, int height, int width, int bits, const std::uint8_t* indices,
                    bool interlaced) {
  // The LZW minimum code size is at least 2, so a 1-bit table still codes with 2-bit roots (Clear
  // 4, End 5).
  const int minCodeSize = std::max(bits, 2);
  EncodedOutput buffered(out);
  buffered.PutByte(static_cast<std::uint8_t>(minCodeSize));
  SubBlockWriter blocks(buffered);
  {
    // The encoder's Finish comes before blocks.Finish, so its last bytes land ahead of the
    // terminator.
    GifLzwEncoder encoder(blocks, minCodeSize);
    auto encodeRow = [&](int row) {
      encoder.Encode(indices + static_cast<std::size_t>(row) * static_cast<std::size_t>(width), width);
    };
    if (interlaced) {
      // Interlaced rows follow gif::kInterlacePasses, each pass starting at its own row and
      // stepping by its own stride.
      for (const gif::InterlacePass& pass : gif::kInterlacePasses)
        for (int row = pass.start; row < height; row += pass.step) encodeRow(row);
    } else {
      for (int row = 0; row < height; ++row) encodeRow(row);
    }
    encoder.Finish();
  }
  blocks.Finish();
  // This writes out everything buffered, and is false when the underlying writer reports a
  // failure.
  return buffered.Flush();
}

}  // namespace rasterra

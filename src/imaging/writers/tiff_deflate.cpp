#include "imaging/writers/tiff_deflate.h"

#include <zlib.h>

namespace rasterra {

namespace {
constexpr std::size_t kChunk = 1 << 16;
}

struct TiffDeflateEncoder::Stream {
  z_stream z{};
  bool open = false;
};

TiffDeflateEncoder::TiffDeflateEncoder(EncodedOutput& out, std::size_t rowBytes, int effort)
    : m_out(out),
      m_rowBytes(rowBytes),
      m_level(effort <= 0 ? Z_BEST_SPEED : effort == 1 ? Z_DEFAULT_COMPRESSION : Z_BEST_COMPRESSION),
      m_stream(std::make_unique<Stream>()) {}

TiffDeflateEncoder::~TiffDeflateEncoder() {
  if (m_stream->open) deflateEnd(&m_stream->z);
}

void TiffDeflateEncoder::BeginStrip() {
  if (m_stream->open) deflateEnd(&m_stream->z);
  m_stream->z = z_stream{};
  m_stream->open = deflateInit(&m_stream->z, m_level) == Z_OK;
  m_ok = m_stream->open;
}

void TiffDeflateEncoder::Run(const std::uint8_t* data, std::size_t n, int flush) {
  if (!m_ok) return;
  z_stream& z = m_stream->z;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(n);
  do {
    std::uint8_t* dest = m_out.Reserve(kChunk);
    z.next_out = dest;
    z.avail_out = static_cast<uInt>(kChunk);
    const int result = deflate(&z, flush);
    if (result == Z_STREAM_ERROR) {
      m_ok = false;
      return;
    }
    m_out.Commit(kChunk - z.avail_out);
    if (flush == Z_FINISH && result == Z_STREAM_END) break;
  } while (z.avail_in > 0 || z.avail_out == 0 || flush == Z_FINISH);
}

void TiffDeflateEncoder::EncodeRow(const std::uint8_t* row) { Run(row, m_rowBytes, Z_NO_FLUSH); }

void TiffDeflateEncoder::EndStrip() {
  Run(nullptr, 0, Z_FINISH);
  if (m_stream->open) deflateEnd(&m_stream->z);
  m_stream->open = false;
}

}  // namespace rasterra

#include "engine/output_writer.h"

#include <filesystem>

#include "engine/platform.h"
#include "imaging/byte_writer.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"

namespace rasterra {

Status WriteOutputFile(TImgIO& io, const std::string& path) {
  io.Params.FileName = path;
  io.Params.FileType = FindWriterByExtension(path).code;
  const std::string temporary = CreateTemporarySibling(path);
  if (temporary.empty()) return MakeError(ErrorCode::Io, "cannot create a file in the folder of " + path);
  Status status;
  {
    FileByteWriter out;
    if (!out.Open(temporary)) {
      status = MakeError(ErrorCode::Io, "cannot open " + temporary);
    } else {
      status = io.SaveImageStream(out, path);
      if (!out.Close() && status) status = MakeError(ErrorCode::Io, "write error on " + path);
    }
  }
  std::error_code ec;
  if (status) {
    std::filesystem::rename(temporary, path, ec);
    if (ec) status = MakeError(ErrorCode::Io, "cannot replace " + path + ": " + ec.message());
  }
  if (!status) {
    io.Aborting = 1;
    std::filesystem::remove(temporary, ec);
  }
  return status;
}

}  // namespace rasterra

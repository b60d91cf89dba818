#include "engine/output_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/output_naming.h"
#include "engine/platform.h"
#include "engine/temporary_files.h"
#include "imaging/byte_writer.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"

namespace rasterra {

namespace {

// Images of at most this many bytes of 32-bit pixels are encoded in memory
// and written in one call, and their bytes stay at hand for the log.
constexpr std::uint64_t kInMemoryRasterBytes = std::uint64_t{4} << 20;

bool EncodesInMemory(const TImgIO& io) {
  const TImgBitmap* bitmap = io.Attached();
  return bitmap && static_cast<std::uint64_t>(bitmap->Width()) * static_cast<std::uint64_t>(bitmap->Height()) * 4 <=
                       kInMemoryRasterBytes;
}

// Writes `bytes` to an open file and closes it; false with errno set.
bool WriteAndClose(int fd, const std::vector<std::uint8_t>& bytes) {
  if (!WriteAllTo(fd, bytes.data(), bytes.size())) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  return ::close(fd) == 0;
}

Error CannotWrite(const std::string& path, int error) {
  return MakeError(ErrorCode::Io, "write error on " + path + ": " + std::strerror(error));
}

Error CannotMove(const std::string& path, int error) {
  return MakeError(ErrorCode::Io, "cannot write " + path + ": " + std::strerror(error));
}

// Swaps the temporary with the placeholder and removes what came back, when
// it is the placeholder. Anything else that now stands at the name was put
// there by another program after the claim, and is swapped back.
Status ExchangeWithPlaceholder(const std::string& temporary, OutputClaim& claim) {
  const std::string& path = claim.Path();
  const int error = ExchangePaths(temporary, path);
  if (error == ENOENT) {
    // The placeholder is gone: the name may be taken again, but not replaced.
    const int moved = RenameNoReplace(temporary, path);
    if (moved != 0) return CannotMove(path, moved);
  } else if (error == EINVAL || error == ENOSYS) {
    // The file system cannot swap: check the placeholder, then rename.
    if (IdentityOf(path) != claim.Placeholder())
      return MakeError(ErrorCode::Io, "another program has put a file at " + path);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return CannotMove(path, errno);
  } else if (error != 0) {
    return CannotMove(path, error);
  } else if (IdentityOf(temporary) != claim.Placeholder()) {
    if (ExchangePaths(temporary, path) != 0) {
      // Their file is kept under the temporary name rather than removed.
      ForgetTemporaryFileLocked(temporary);
      return MakeError(ErrorCode::Io, "another program has put a file at " + path + "; it is now " + temporary);
    }
    return MakeError(ErrorCode::Io, "another program has put a file at " + path);
  } else {
    std::remove(temporary.c_str());
  }
  ForgetTemporaryFileLocked(temporary);
  claim.SettleLocked();
  return Ok();
}

}  // namespace

Status MoveOntoClaim(const std::string& temporary, OutputClaim& claim) {
  if (claim.ReplacesExisting()) return ReplaceWithTemporaryFile(temporary, claim.Path());
  auto lock = HoldTemporaryFiles();
  if (claim.Placeholder()) return ExchangeWithPlaceholder(temporary, claim);
  const int error = RenameNoReplace(temporary, claim.Path());
  if (error == EEXIST) return MakeError(ErrorCode::Io, "will not replace " + claim.Path() + ": it exists");
  if (error != 0) return CannotMove(claim.Path(), error);
  ForgetTemporaryFileLocked(temporary);
  return Ok();
}

Status EncodeOutput(TImgIO& io, ByteWriter& out, const std::string& path) {
  io.Params.FileName = path;
  io.Params.FileType = FindWriterByExtension(path).code;
  return io.SaveImageStream(out, path);
}

Status WriteClaimedOutput(TImgIO& io, OutputClaim& claim, std::vector<std::uint8_t>* keptBytes) {
  const std::string& path = claim.Path();
  Result<OpenTemporaryFile> file = OpenTemporaryFileFor(path);
  if (!file) {
    io.Aborting = 1;
    return file.error();
  }
  const std::string& temporary = file->path;
  Status status;
  if (EncodesInMemory(io)) {
    MemoryByteWriter memory;
    status = EncodeOutput(io, memory, path);
    if (!status) {
      ::close(file->fd);
    } else if (!WriteAndClose(file->fd, memory.Bytes())) {
      status = CannotWrite(path, errno);
    }
    if (status && keptBytes) *keptBytes = memory.TakeBytes();
  } else {
    FileByteWriter out;
    if (!out.Adopt(file->fd)) {
      status = MakeError(ErrorCode::Io, "cannot open " + temporary + ": " + std::strerror(out.ErrorNumber()));
    } else {
      status = EncodeOutput(io, out, path);
      if (!out.Close() && status) status = MakeError(ErrorCode::Io, WriteErrorText(out) + " on " + path);
    }
  }
  if (status) status = MoveOntoClaim(temporary, claim);
  if (!status) {
    io.Aborting = 1;
    DiscardTemporaryFile(temporary);
    if (keptBytes) keptBytes->clear();
  }
  return status;
}

Status WriteOutputFile(TImgIO& io, const std::string& path) {
  OutputClaim claim(path, true);
  return WriteClaimedOutput(io, claim);
}

}  // namespace rasterra

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

class ByteWriter;
class OutputClaim;
class TImgIO;

/// Encodes the I/O object's image into `out` as the output file `path`
/// (the writer its extension selects), naming the file in the record.
Status EncodeOutput(TImgIO& io, ByteWriter& out, const std::string& path);

/// Writes the I/O object's image to a temporary file beside the claimed
/// path and moves it onto the claim (see OutputClaim): with overwriting off
/// only the claim's own placeholder is replaced, as one atomic step; with
/// overwriting on, an existing file is replaced only when the user owns it
/// and may write it, and it keeps its permission bits. A failed or stopped
/// write leaves no partial file and every existing file as it was; the
/// claim is then still held (release it or let it go out of scope).
/// A small image is encoded in memory; `keptBytes`, when given, then receives
/// the file's bytes (and stays empty otherwise).
Status WriteClaimedOutput(TImgIO& io, OutputClaim& claim, std::vector<std::uint8_t>* keptBytes = nullptr);

/// Moves a listed temporary file (CreateTemporaryFileFor) onto the claim,
/// as WriteClaimedOutput does after writing.
Status MoveOntoClaim(const std::string& temporary, OutputClaim& claim);

/// WriteClaimedOutput onto `path`, replacing a file there as overwriting does.
Status WriteOutputFile(TImgIO& io, const std::string& path);

}  // namespace rasterra

#pragma once

#include <string>

namespace rasterra {

/// Holds the file at `path` (when there is one) so that a rename over it
/// does not free its blocks: the rename's thread goes on at once, and the
/// blocks are freed when ReleaseLater's thread lets go of the file. On
/// some disks freeing waits for a discard, and a batch of small files
/// would otherwise spend much of its time waiting there. Returns a handle
/// for ReleaseLater, or -1 when there is nothing to hold.
int HoldReplacedFile(const std::string& path);
/// Lets go of a held file on a thread of its own; -1 is ignored.
void ReleaseLater(int handle);

}  // namespace rasterra

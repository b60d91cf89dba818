#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rasterra {

class InputList;

/// Shard `index` (1 ≤ index ≤ count) of a batch cut into `count` shards.
struct ShardSpec {
  int index = 1;
  int count = 1;
};

/// "K/N" with 1 ≤ K ≤ N; nothing for anything else.
std::optional<ShardSpec> ParseShard(const std::string& text);

/// 64-bit FNV-1a of the bytes of `text`.
std::uint64_t Fnv1a64(const std::string& text);

/// The text a row is sharded by. `relativePath` is the row's path relative
/// to the folder argument it was found in ("sub/a(2).png"), or its file name
/// when it was named as a file. Rows whose outputs may take each other's
/// names must land in one shard, so the extension and trailing "(n)"s are
/// left off, and so is the folder when every output goes into one folder:
/// "sub/a" next to the source, "a" into an output folder.
std::string ShardKey(const std::string& relativePath, bool outputSameAsInput);

/// The shard, 1 to `count`, of a key: Fnv1a64(key) mod count, plus 1.
int ShardOfKey(const std::string& key, int count);

/// Keeps the rows of `list` that fall into `shard`. `arguments` are the
/// inputs of the command line in their order: each row counts as found by
/// the first one that is the row's file or a folder above it. The rows kept
/// remember their place in the whole list, so {n} counts the whole batch.
void KeepShard(InputList& list, const std::vector<std::string>& arguments, bool outputSameAsInput,
               const ShardSpec& shard);

}  // namespace rasterra

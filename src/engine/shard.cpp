/*
 * Splits a batch among several runs. Each row gets a key built from its path relative to the
 * command-line argument that found it. The key is hashed with FNV-1a, and only rows whose hash
 * lands on the chosen shard stay in the list. ParseShard reads the "K/N" choice, and KeepShard
 * ties the rest together.
 */
#include "engine/shard.h"

#include <filesystem>

#include "engine/input_list.h"
#include "engine/output_naming.h"
#include "engine/ini_file.h"
#include "engine/run_plan.h"

namespace rasterra {

namespace {

// The argument as the listing resolves it: absolute, without "." and "..".
std::string Resolved(const std::string& argument) {
  std::error_code ec;
  // lexically_normal removes "." and ".." by the text alone, without asking the file system about
  // links.
  return std::filesystem::absolute(argument, ec).lexically_normal().string();
}

// `path` relative to the first argument that is it or a folder above it.
std::string RelativeToArgument(const std::string& path, const std::vector<std::string>& resolved) {
  for (const std::string& argument : resolved) {
    if (path == argument) return FileNameOf(path);
    // The trailing separator keeps "/a/b" from claiming "/a/bc/x"; the first argument that matches
    // wins.
    const std::string folder = AddTrailingPathSeparator(argument);
    if (path.compare(0, folder.size(), folder) == 0) return path.substr(folder.size());
  }
  return FileNameOf(path);
}

}  // namespace

std::optional<ShardSpec> ParseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<int> index = ParseInteger(text.substr(0, slash));
  const std::optional<int> count = ParseInteger(text.substr(slash + 1));
  // Requiring index to be at least 1 and at most count also makes count at least 1, so ShardOfKey
  // never divides by zero. "2/5" passes; "0/3" and "4/3" do not.
  if (!index || !count || *index < 1 || *index > *count) return std::nullopt;
  return ShardSpec{*index, *count};
}

std::uint64_t Fnv1a64(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string ShardKey(const std::string& relativePath, bool outputSameAsInput) {
  const std::string stem = OutputGroupStem(FileNameOf(relativePath));
  return outputSameAsInput ? FolderOf(relativePath) + stem : stem;
}

int ShardOfKey(const std::string& key, int count) {
  // Example: a hash of 17 with count 5 gives 17 % 5 = 2, so the key goes to shard 3.
  return static_cast<int>(Fnv1a64(key) % static_cast<std::uint64_t>(count)) + 1;
}

void KeepShard(InputList& list, const std::vector<std::string>& arguments, bool outputSameAsInput,
               const ShardSpec& shard) {
  std::vector<std::string> resolved;
  for (const std::string& argument : arguments) resolved.push_back(Resolved(argument));
  // Numbering the rows before any are removed keeps each kept row's place in the whole batch.
  list.NumberRows();
  list.RemoveRowsIf([&](const InputRow& row) {
    const std::string key = ShardKey(RelativeToArgument(row.FullPath(), resolved), outputSameAsInput);
    return ShardOfKey(key, shard.count) != shard.index;
  });
}

}  // namespace rasterra

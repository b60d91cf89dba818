/*
 * Checks how an input list is split into shards. The pieces tested are the FNV-1a 64-bit hash, the
 * mapping of a hash to a one-based shard number, the parsing of a "K/N" shard argument, and the
 * key a path reduces to before hashing. The last test runs KeepShard over a real list of files. It
 * requires the three shards to cover the thirty files between them, with no file in two shards. It
 * also requires each shard to keep the same files whichever folder holds them.
 */
#include "engine/shard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/input_list.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

// Published FNV-1a 64-bit test vectors.
TEST(Shard, HashIsFnv1a64) {
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ULL);
  // Shard numbers are one-based: the hash modulo the count, plus one, so three shards give 1, 2 or
  // 3 and never 0.
  EXPECT_EQ(ShardOfKey("a", 3), static_cast<int>(0xaf63dc4c8601ec8cULL % 3) + 1);
}

TEST(Shard, ParsesKOfN) {
  struct Case {
    const char* text;
    bool valid;
    int index, count;
  };
  // A spec is valid only as two integers around one slash with 1 <= index <= count. Zero or
  // negative parts, an index above the count, a missing or extra part, letters and empty text all
  // give no value.
  for (const Case& c : std::vector<Case>{{"1/1", true, 1, 1}, {"3/3", true, 3, 3}, {"2/10", true, 2, 10},
                                         {"0/3", false, 0, 0}, {"4/3", false, 0, 0}, {"1/0", false, 0, 0},
                                         {"-1/3", false, 0, 0}, {"1", false, 0, 0}, {"a/b", false, 0, 0},
                                         {"1/3/5", false, 0, 0}, {"", false, 0, 0}}) {
    std::optional<ShardSpec> shard = ParseShard(c.text);
    ASSERT_EQ(shard.has_value(), c.valid) << c.text;
    // Comparing the fields as a pair prints index and count together when a case fails.
    if (c.valid) EXPECT_EQ(std::make_pair(shard->index, shard->count), std::make_pair(c.index, c.count)) << c.text;
  }
}

// Files whose outputs can take each other's names share a key.
TEST(Shard, KeyLeavesOutWhatOutputNamesDoNotKeep) {
  EXPECT_EQ(ShardKey("sub/a.png", true), "sub/a");
  // A trailing "(digits)" suffix is dropped along with the extension, so a.png and a(2).bmp share
  // the key sub/a and fall in one shard.
  EXPECT_EQ(ShardKey("sub/a(2).bmp", true), "sub/a");
  // Repeated numeric suffixes are all removed.
  EXPECT_EQ(ShardKey("sub/a(1)(12).bmp", true), "sub/a");
  // A stem that is nothing but a suffix is kept whole rather than reduced to nothing.
  EXPECT_EQ(ShardKey("(1).png", true), "(1)");
  EXPECT_EQ(ShardKey("sub/a.b.png", true), "sub/a.b");
  // Parentheses that hold anything but digits are part of the name and stay.
  EXPECT_EQ(ShardKey("sub/a(x).png", true), "sub/a(x)");
  // With the second argument false, the folder part of the path is left out of the key.
  EXPECT_EQ(ShardKey("sub/a.png", false), "a");
  EXPECT_EQ(ShardKey("README", true), "README");
}

// Every row lands in exactly one shard, and a row's shard does not depend
// on where the folder argument lies.
TEST(Shard, ShardsSplitTheListAndFollowRelativePaths) {
  test::TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("sub/img" + std::to_string(i) + ".png");
  for (const char* root : {"one", "two/deeper"}) {
    std::filesystem::create_directories(dir.Path() / root / "sub");
    for (const std::string& name : names) test::WriteFileBytes(dir.File(std::string(root) + "/" + name), "x");
  }
  // Builds a list of the thirty files under one root, keeps shard index of 3 and returns the file
  // names left. Two roots yield equal sets only if neither the shard chosen nor fileName depends
  // on the root.
  auto shardOf = [&](const std::string& root, int index) {
    InputList list;
    for (const std::string& name : names) list.AddFile(dir.File(root + "/" + name));
    KeepShard(list, {dir.File(root)}, true, {index, 3});
    std::set<std::string> kept;
    for (const InputRow& row : list.Rows()) kept.insert(row.fileName);
    return kept;
  };
  std::multiset<std::string> all;
  for (int k = 1; k <= 3; ++k) {
    const std::set<std::string> kept = shardOf("one", k);
    EXPECT_EQ(kept, shardOf("two/deeper", k));
    EXPECT_FALSE(kept.empty());
    all.insert(kept.begin(), kept.end());
  }
  // The multiset counts repeats, so its size of 30 shows that no file was dropped.
  EXPECT_EQ(all.size(), names.size());
  // The distinct count is also 30, so no file was kept by two shards.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), names.size());
}

}  // namespace
}  // namespace rasterra

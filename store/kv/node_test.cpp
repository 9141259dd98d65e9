// How much of a node image a reader needs: what its header and last element
// reach, or all of it when that cannot be told.
#include "store/kv/node.h"

#include <gtest/gtest.h>

#include <string>

namespace kavo::store::kv {
namespace {

constexpr size_t P = 4096;

// The page image of a node of `leaf` kind with `keys`, in the order given,
// each value `value`.
std::string Image(bool leaf, std::initializer_list<std::string> keys, const std::string& value) {
  Node n;
  n.leaf = leaf;
  for (const std::string& k : keys) n.inodes.push_back(Inode{0, k, leaf ? value : "", 7});
  std::string image(P, '\0');
  n.encode(image.data(), 9, 0);
  return image;
}

TEST(NodeImageUsedTest, IsWhatTheHeaderAndLastElementReach) {
  const std::string leaf = Image(true, {"end", "start", "tags"}, "value");
  const size_t leafEnd = kPageHeaderSize + 3 * kElementSize + 3 + 5 + 4 + 3 * 5;
  const std::string branch = Image(false, {"a", "bc"}, "");
  // The first element's value made to reach further than the last's.
  std::string further = leaf;
  PutU32(further.data() + kPageHeaderSize + 12, 900);
  std::string outside = leaf;
  PutU32(outside.data() + kPageHeaderSize + 2 * kElementSize + 12, P);
  std::string tooMany = leaf;
  PutU16(tooMany.data() + 10, 300);
  std::string freelist = leaf;
  PutU16(freelist.data() + 8, kFreelistPage);
  struct Case {
    const char* what;
    const std::string& image;
    size_t size, want;
  } cases[] = {
      {"leaf", leaf, P, leafEnd},
      {"branch", branch, P, kPageHeaderSize + 2 * kElementSize + 3},
      {"no elements", Image(true, {}, ""), P, kPageHeaderSize},
      {"an earlier element reaching further", further, P, leafEnd},
      {"the last element outside", outside, P, P},
      {"elements beyond the image", tooMany, P, P},
      {"no node", freelist, P, P},
      {"shorter than a header", leaf, 10, 10},
      {"cut inside the last element", leaf, leafEnd - 1, leafEnd - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NodeImageUsed(c.image.data(), c.size), c.want);
  }
  // The short image of a sound node is sound; that of the one whose
  // earlier element reaches further is not, so a reader reads it whole.
  EXPECT_TRUE(ValidateNodeImage(leaf.data(), leafEnd, "leaf").ok());
  EXPECT_FALSE(ValidateNodeImage(further.data(), leafEnd, "further").ok());
  EXPECT_TRUE(ValidateNodeImage(further.data(), P, "further").ok());
}

// Keys ascend as unsigned bytes, a prefix first, wherever they differ: in
// the first byte, past eight or sixteen shared ones, or not at all.
TEST(NodeImageSoundTest, TellsKeysOutOfOrderWhereverTheyDiffer) {
  const std::string stamp = "2026-12-30T01:05:18Z";
  std::string later = stamp;
  later[17] = '9';
  std::string high = stamp;
  high[9] = '\xe4';
  struct Case {
    const char* what;
    std::initializer_list<std::string> keys;
    bool inOrder;
  } cases[] = {
      {"field names", {"end", "start", "tags", "uuid"}, true},
      {"field names swapped", {"start", "end"}, false},
      {"a prefix first", {"tag", "tags"}, true},
      {"a prefix last", {"tags", "tag"}, false},
      {"the same key twice", {"tags", "tags"}, false},
      {"the empty key first", {"", "a"}, true},
      {"the empty key last", {"a", ""}, false},
      {"past sixteen shared bytes", {stamp, later}, true},
      {"past sixteen shared bytes, swapped", {later, stamp}, false},
      {"a high byte after eight shared", {stamp, high}, true},
      {"a high byte after eight shared, swapped", {high, stamp}, false},
      {"a high first byte", {"a", "\xff"}, true},
      {"a long prefix first", {stamp.substr(0, 16), stamp}, true},
      {"a long prefix last", {stamp, stamp.substr(0, 16)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = Image(true, c.keys, "v");
    const platform::Error err = ValidateNodeImage(image.data(), image.size(), "leaf");
    EXPECT_EQ(err.ok(), c.inOrder);
    if (!c.inOrder) {
      EXPECT_EQ(err.message(), "database damaged: leaf: keys out of order");
    }
    EXPECT_EQ(NodeImageSound(image.data(), image.size()), c.inOrder);
  }
}

}  // namespace
}  // namespace kavo::store::kv

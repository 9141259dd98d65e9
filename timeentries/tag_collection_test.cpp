/*
 * Exercises tag positions, shifting, lookup and the reporting of invalid positions. The fixture
 * sends the collection's output to a string stream, so tests can compare the printed text exactly
 * or check that nothing was printed.
 */
#include "timeentries/tag_collection.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kavo::timeentries {
namespace {

class TagCollectionTest : public ::testing::Test {
 protected:
  // Both members are already constructed when this body runs, so the collection gets a pointer to
  // a live stream.
  TagCollectionTest() { tags_.SetOutput(&out_); }
  std::vector<std::string> List() const { return tags_.List(); }

  TagCollection tags_;
  std::ostringstream out_;
};

TEST_F(TagCollectionTest, InsertPlacesAtPositionAndShiftsTheRest) {
  tags_.Push("b");
  tags_.Insert(0, "a");  // front
  tags_.Insert(2, "d");  // at Length: appends
  // The list is a, b, d here, so "c" takes position 2 and "d" moves to 3.
  tags_.Insert(2, "c");  // middle
  EXPECT_EQ(List(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(tags_.Length(), 4);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(TagCollectionTest, GetOutOfRangeIsEmptyAndSilent) {
  tags_.Push("work");
  EXPECT_EQ(tags_.Get(0), "work");
  EXPECT_EQ(tags_.Get(1), "");  // position Length
  EXPECT_EQ(tags_.Get(-1), "");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(TagCollectionTest, IndexIsExactAndFindsTheFirst) {
  for (const char* t : {"Work", "work", "x", "work"}) tags_.Push(t);
  EXPECT_EQ(tags_.Index("work"), 1);
  EXPECT_EQ(tags_.Index("Work"), 0);
  EXPECT_EQ(tags_.Index("WORK"), -1);
  // A prefix of a stored tag is no match, since whole texts are compared.
  EXPECT_EQ(tags_.Index("wor"), -1);
  EXPECT_EQ(tags_.Index(""), -1);
}

TEST_F(TagCollectionTest, RemoveShiftsForwardAndKeepsDuplicates) {
  for (const char* t : {"a", "b", "a", "c"}) tags_.Push(t);
  tags_.Remove(0);
  EXPECT_EQ(List(), (std::vector<std::string>{"b", "a", "c"}));
  // After the first removal "c" is at position 2, no longer 3.
  tags_.Remove(2);
  EXPECT_EQ(List(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(TagCollectionTest, InvalidPositionsPrintOneLineAndChangeNothing) {
  tags_.Push("a");
  struct Case {
    bool insert;
    int pos;
  };
  // With one tag stored, Insert accepts 0 and 1 but Remove only 0, so 2 and 1 are the first
  // positions past each range.
  for (Case c : {Case{true, -1}, Case{true, 2}, Case{false, -1}, Case{false, 1}}) {
    SCOPED_TRACE(testing::Message() << (c.insert ? "Insert " : "Remove ") << c.pos);
    // Drops the previous case's line, which would otherwise still be in the stream and break the
    // exact comparison.
    out_.str("");
    if (c.insert) {
      tags_.Insert(c.pos, "z");
      EXPECT_EQ(out_.str(), "kavo: Attempted to insert string at invalid index\n");
    } else {
      tags_.Remove(c.pos);
      EXPECT_EQ(out_.str(), "kavo: Attempted to remove tag at invalid index\n");
    }
    EXPECT_EQ(List(), (std::vector<std::string>{"a"}));
  }
}

TEST_F(TagCollectionTest, RemoveFromEmptyIsInvalid) {
  tags_.Remove(0);
  EXPECT_EQ(out_.str(), "kavo: Attempted to remove tag at invalid index\n");
  EXPECT_EQ(tags_.Length(), 0);
}

}  // namespace
}  // namespace kavo::timeentries

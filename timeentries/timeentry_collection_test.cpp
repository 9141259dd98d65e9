/*
 * Tests of the collection through its public interface: order, refused positions, element access,
 * copying and search. The fixture sends the collection's output to a string stream, so a test can
 * check both that an invalid Insert prints its line and that other calls print nothing.
 */
#include "timeentries/timeentry_collection.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kavo::timeentries {
namespace {

using platform::Time;

Time At(int64_t h, int64_t mi) { return Time::FromCalendar(2024, 3, 5, h, mi); }

TimeEntry Entry(std::string uuid, int64_t hour = 9) {
  return TimeEntry(std::move(uuid), At(hour, 0), Time::Zero(), std::make_shared<TagCollection>());
}

class TimeEntryCollectionTest : public ::testing::Test {
 protected:
  TimeEntryCollectionTest() { c_.SetOutput(&out_); }
  std::vector<std::string> UUIDs() const {
    std::vector<std::string> ids;
    for (const TimeEntry& e : c_) ids.push_back(e.GetUUID());
    return ids;
  }

  TimeEntryCollection c_;
  std::ostringstream out_;
};

TEST_F(TimeEntryCollectionTest, InsertAndPushKeepInsertionOrder) {
  c_.Push(Entry("b"));
  c_.Insert(0, Entry("a"));
  c_.Insert(2, Entry("d"));
  // The list is a, b, d here, so inserting at 2 pushes "d" back to 3.
  c_.Insert(2, Entry("c"));
  EXPECT_EQ(UUIDs(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(out_.str(), "");
}

TEST_F(TimeEntryCollectionTest, InvalidInsertPrintsAndChangesNothing) {
  c_.Push(Entry("a"));
  // One element is held, so 0 and 1 are valid; -1 and 2 are the nearest positions outside.
  for (int pos : {-1, 2}) {
    // Emptied in each pass, so that the comparison sees one message and not two.
    out_.str("");
    c_.Insert(pos, Entry("z"));
    EXPECT_EQ(out_.str(), "kavo: Attempted to insert time entry at invalid index\n") << pos;
  }
  EXPECT_EQ(UUIDs(), (std::vector<std::string>{"a"}));
}

TEST_F(TimeEntryCollectionTest, GetHandsOutTheOwnElement) {
  c_.Push(Entry("a"));
  TimeEntry* own = c_.Get(0);
  ASSERT_NE(own, nullptr);
  own->SetEnd(At(10, 0));
  EXPECT_FALSE(c_.Get(0)->IsRunning());
  EXPECT_EQ(c_.Get(1), nullptr);
  EXPECT_EQ(c_.Get(-1), nullptr);
  EXPECT_EQ(std::as_const(c_).Get(0), own);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(TimeEntryCollectionTest, PushStoresACopySharingTheTags) {
  TimeEntry e = Entry("a");
  c_.Push(e);
  c_.Push(e);
  ASSERT_EQ(c_.Length(), 2);
  // The tag reaches both stored copies through the shared TagCollection; the end set next stays
  // with `e`, so the copies still run.
  e.AddTag("work");
  e.SetEnd(At(11, 0));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(c_.Get(i)->HasTag("work"));
    EXPECT_TRUE(c_.Get(i)->IsRunning());
  }
}

TEST_F(TimeEntryCollectionTest, IndexMatchesByUUIDOnly) {
  c_.Push(Entry("a", 9));
  c_.Push(Entry("", 10));
  c_.Push(Entry("b", 11));
  c_.Push(Entry("", 12));
  EXPECT_EQ(c_.Index(Entry("b", 23)), 2);  // start differs
  EXPECT_EQ(c_.Index(Entry("", 8)), 1);    // the first empty uuid
  EXPECT_EQ(c_.Index(Entry("A")), -1);
  EXPECT_EQ(TimeEntryCollection().Index(Entry("a")), -1);
}

}  // namespace
}  // namespace kavo::timeentries

// Entries that start in one second on different machines, and a machine
// whose clock runs late.
#include <gtest/gtest.h>

#include "platform/duration.h"
#include "tools/sync/testing/sync_fixture.h"

namespace kavo::tools::sync::testing {
namespace {

using platform::kHour;
using platform::kMinute;

class SameSecond : public SyncTest {
 protected:
  SameSecond() : laptop(machine("laptop")), desktop(machine("desktop")) {}
  Machine& laptop;
  Machine& desktop;
};

TEST_F(SameSecond, IdenticalEntriesCollapseIntoTheSmallerUuid) {
  // The same history imported on both machines: two uuids, one entry.
  laptop.kavoOk({"add", "9:00-10:00", "+a", "+b"});
  desktop.kavoOk({"add", "9:00-10:00", "+a", "+b"});
  // Each machine gives its entry a uuid of its own, so which one is smaller differs from run to
  // run and has to be worked out here.
  const std::string smaller =
      std::min(laptop.entries().begin()->first, desktop.entries().begin()->first);
  syncAllTwice();
  const auto entries = laptop.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->first, smaller);
  EXPECT_EQ(desktop.entries(), entries);
  // Once both machines agree, dropping the larger uuid must not keep producing changes to send.
  EXPECT_EQ(laptop.sync().out, "Sent 0 changes, received 0 from 0 machines.\n");
}

TEST_F(SameSecond, DifferentEntriesAreHeldReportedAndPlacedOnceTheStartIsFree) {
  laptop.kavoOk({"add", "9:00-10:00", "+a"});
  desktop.kavoOk({"add", "9:00-11:00", "+b"});
  ASSERT_EQ(laptop.sync().code, 0);
  // A change gets its time when a sync records it. Laptop has synced already, so desktop's change
  // is recorded a minute later and comes second for the 09:00 start.
  laptop.h.clock().advance(kMinute);
  desktop.h.clock().advance(kMinute);
  const std::string conflict =
      "Conflict: 2024-03-05 09:00 [ b ] from desktop starts in the same second as [ a ]; change "
      "one with kavo mod and sync again\n";
  // The first change that came first keeps the start, on both machines.
  Ran d = desktop.sync();
  // A conflict is reported but is no failure: the exit code stays 0 and desktop's change is still
  // sent.
  EXPECT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out, "Sent 1 change, received 1 from 1 machine.\n" + conflict);
  Ran l = laptop.sync();
  EXPECT_EQ(l.out, "Sent 0 changes, received 1 from 1 machine.\n" + conflict);
  for (Machine* m : {&laptop, &desktop}) {
    const auto entries = m->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries.begin()->second.find("\"a\""), std::string::npos);
    // The conflict lasts beyond the sync that found it, so status must show it too.
    EXPECT_NE(m->sync({"status"}).out.find(conflict), std::string::npos);
  }
  // Held, not lost: once the start is free, the other is placed.
  laptop.kavoOk({"delete", "@0"});
  ASSERT_EQ(laptop.sync().code, 0);
  // Desktop receives the one deletion and places its held entry. It sends nothing, as placing an
  // entry that is already in the logs is no new change, and the exact text also shows that the
  // conflict line is gone.
  EXPECT_EQ(desktop.sync().out, "Sent 0 changes, received 1 from 1 machine.\n");
  syncAllTwice();
  for (Machine* m : {&laptop, &desktop}) {
    const auto entries = m->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries.begin()->second.find("\"b\""), std::string::npos);
    EXPECT_EQ(m->entries(), desktop.entries());
  }
}

TEST_F(SameSecond, AMachineAnHourBehindWinsWithAChangeMadeAfterItSynced) {
  // By wall time alone, desktop's edit would be stamped about an hour before the add that it
  // changes, and would lose. The clock that desktop takes over in its first sync has to put the
  // edit after it.
  desktop.h.clock().advance(kHour * -1);
  laptop.kavoOk({"add", "9:00-10:00", "+a"});
  ASSERT_EQ(laptop.sync().code, 0);
  ASSERT_EQ(desktop.sync().code, 0);
  // Must follow desktop's first sync, which brings the entry that @0 names.
  desktop.kavoOk({"mod", "@0", "+late"});
  ASSERT_EQ(desktop.sync().code, 0);
  ASSERT_EQ(laptop.sync().code, 0);
  const auto entries = laptop.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries.begin()->second.find("\"late\""), std::string::npos) << entries.begin()->second;
  EXPECT_EQ(desktop.entries(), entries);
}

}  // namespace
}  // namespace kavo::tools::sync::testing

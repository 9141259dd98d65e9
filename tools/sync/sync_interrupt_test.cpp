// Syncs cut short at every step, killed, refused by git, or offline: no
// entry is lost or doubled, and the next syncs converge.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "cmd/testing/harness.h"
#include "platform/duration.h"
#include "tools/sync/testing/sync_fixture.h"

namespace kavo::tools::sync::testing {
namespace {

using platform::kMinute;

// Two machines with changes on both whose sync, on the laptop, writes both
// files and moves entries between them: the laptop's own archive and the
// desktop's.
struct Prepared : SyncWorld {
  Prepared() : laptop(machine("laptop")), desktop(machine("desktop")) {
    laptop.kavoOk({"add", "7:00-8:00", "+one"});
    laptop.kavoOk({"add", "9:00-10:00", "+five"});
    laptop.kavoOk({"start", "+running"});
    syncAllTwice();
    desktop.kavoOk({"archive", "+one"});
    desktop.kavoOk({"add", "11:00-12:00", "+four"});
    EXPECT_EQ(desktop.sync().code, 0);
    for (Machine* m : {&laptop, &desktop}) m->h.clock().advance(kMinute);
    laptop.kavoOk({"stop"});
    laptop.kavoOk({"add", "12:00-13:00", "+three"});
    laptop.kavoOk({"archive", "+five"});
  }

  // Both machines sync twice and then hold every entry once, as it was
  // last changed.
  void expectConverged() {
    for (int round = 0; round < 2; ++round) {
      for (Machine* m : {&laptop, &desktop}) {
        const Ran r = m->sync();
        ASSERT_EQ(r.code, 0) << r.out << r.err;
      }
    }
    const auto entries = laptop.entries();
    EXPECT_EQ(desktop.entries(), entries);
    std::multiset<std::string> seen;
    for (const auto& [uuid, e] : entries) {
      auto j = nlohmann::json::parse(e);
      seen.insert(j["tags"][0].get<std::string>() + " " + j["category"].get<std::string>());
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"one archive", "five archive", "running recent",
                                                "four recent", "three recent"}));
  }

  Machine& laptop;
  Machine& desktop;
};

TEST(SyncInterrupted, StoppedAtEachStepTheNextSyncsConverge) {
  // Stop at the n-th step asked, for every n until a sync runs through.
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("stopped at step " + std::to_string(n));
    Prepared p;
    int asked = 0;
    const SyncHooks hooks{[&](SyncStep) { return ++asked != n; }};
    const Ran r = p.laptop.sync({}, hooks);
    if (r.code == 0) break;
    ASSERT_EQ(r.code, kStopped) << r.err;
    p.expectConverged();
    ASSERT_LT(n, 20);
  }
  // Leftovers committed, log written, the main file's first transaction
  // and the archive's committed, both files written, state saved,
  // committed, about to push.
  EXPECT_EQ(n, 9);
}

TEST(SyncInterrupted, KilledAtRandomMomentsTheNextSyncsConverge) {
  std::mt19937 random(20240305);
  for (int i = 0; i < 4; ++i) {
    Prepared p;
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    cmd::testing::RunLimits limits;
    limits.kill_after = delay;
    const auto killed =
        cmd::testing::RunKavoBinary(std::string(KAVO_BINARY_DIR) + "/kavo-sync", {},
                                    {{"HOME", p.laptop.h.home()},
                                     {"XDG_CONFIG_HOME", p.laptop.h.env().get("XDG_CONFIG_HOME")},
                                     {"PATH", ::getenv("PATH")},
                                     {"TZ", "Europe/Berlin"}},
                                    "", limits);
    EXPECT_TRUE(killed.killed || killed.exit_code == 0) << killed.err;
    p.expectConverged();
  }
}

TEST(SyncInterrupted, APushRefusedBecauseAnotherMachinePushedFirstIsRetried) {
  Prepared p;
  bool once = false;
  const SyncHooks hooks{[&](SyncStep step) {
    // Between the laptop's pull and its push, the desktop pushes.
    if (step == SyncStep::kBeforePush && !once) {
      once = true;
      p.desktop.kavoOk({"add", "14:00-15:00", "+meanwhile"});
      EXPECT_EQ(p.desktop.sync().code, 0);
    }
    return true;
  }};
  const Ran r = p.laptop.sync({}, hooks);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Sent 3 changes, received 3 from 1 machine.\n");
  EXPECT_EQ(p.desktop.sync().code, 0);
  EXPECT_EQ(p.laptop.entries(), p.desktop.entries());
  EXPECT_EQ(p.laptop.entries().size(), 6u);
}

TEST(SyncInterrupted, OfflineTheChangesAreCommittedHereAndSentNextTime) {
  Prepared p;
  const std::string away = p.hub() + ".away";
  std::filesystem::rename(p.hub(), away);
  const Ran offline = p.laptop.sync();
  EXPECT_EQ(offline.code, 1);
  EXPECT_NE(offline.out.find("nothing could be pushed"), std::string::npos) << offline.out;
  auto log = p.git().run(p.laptop.repo(), {"status", "--porcelain"});
  EXPECT_EQ(log.value.out, "") << "the changes are committed in the clone";
  std::filesystem::rename(away, p.hub());
  const Ran back = p.laptop.sync();
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(back.out, "Sent 3 changes, received 2 from 1 machine.\n");
  p.expectConverged();
}

}  // namespace
}  // namespace kavo::tools::sync::testing

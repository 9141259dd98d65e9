// Random kavo commands on three machines with syncs in random order,
// against a plain model: per uuid, the change recorded by the latest sync
// wins.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "platform/duration.h"
#include "tools/sync/testing/sync_fixture.h"

namespace kavo::tools::sync::testing {
namespace {

using Entries = std::map<std::string, std::string>;

// What every machine should hold: per uuid the content of the last change
// a sync recorded, none for a deletion.
class LastWriterWins {
 public:
  // The changes `now` holds against what the machine held after its last
  // sync, recorded in the order of the syncs.
  void record(const Entries& before, const Entries& now) {
    for (const auto& [uuid, content] : now) {
      auto was = before.find(uuid);
      if (was == before.end() || was->second != content) model_[uuid] = content;
    }
    for (const auto& [uuid, content] : before) {
      if (!now.count(uuid)) model_[uuid] = std::nullopt;
    }
  }
  Entries live() const {
    Entries out;
    for (const auto& [uuid, content] : model_) {
      if (content) out[uuid] = *content;
    }
    return out;
  }

 private:
  std::map<std::string, std::optional<std::string>> model_;
};

TEST(SyncModel, RandomCommandsAndSyncsEndAsLastWriterWins) {
  SyncWorld world;
  std::vector<Machine*> machines{&world.machine("laptop"), &world.machine("desktop"),
                                 &world.machine("server")};
  std::vector<Entries> afterSync(machines.size());
  LastWriterWins model;
  const unsigned seed = 20240305;
  std::mt19937 random(seed);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::string> tags{"+a", "+b", "+c"};
  int minute = 0;
  int syncs = 0;
  for (int step = 0; step < 160; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
    for (Machine* m : machines) m->h.clock().advance(platform::kMinute);
    const size_t who = static_cast<size_t>(pick(3));
    Machine& m = *machines[who];
    // An entry by number, among about as many as a machine holds.
    const std::string any = "@" + std::to_string(pick(std::max(minute / 2, 1)));
    switch (pick(8)) {
      case 0:
      case 1: {
        // A span of its own minute of the night: no two starts meet.
        char span[32];
        std::snprintf(span, sizeof span, "%d:%02d-%d:%02d", minute / 60, minute % 60,
                      (minute + 1) / 60, (minute + 1) % 60);
        ++minute;
        m.kavo({"add", span, tags[static_cast<size_t>(pick(3))]});
        break;
      }
      case 2:
        m.kavo({"start", tags[static_cast<size_t>(pick(3))]});
        break;
      case 3:
        m.kavo({"stop"});
        break;
      case 4:
        m.kavo({"mod", any, tags[static_cast<size_t>(pick(3))]});
        break;
      case 5:
        m.kavo({"delete", any});
        break;
      case 6:
        m.kavo({"archive", tags[static_cast<size_t>(pick(3))]});
        break;
      default: {
        const Entries now = m.entries();
        model.record(afterSync[who], now);
        const Ran r = m.sync();
        ASSERT_EQ(r.code, 0) << r.err;
        ++syncs;
        afterSync[who] = m.entries();
        // A sync receives every change pushed so far.
        ASSERT_EQ(afterSync[who], model.live());
      }
    }
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < machines.size(); ++i) {
      model.record(afterSync[i], machines[i]->entries());
      const Ran r = machines[i]->sync();
      ASSERT_EQ(r.code, 0) << r.err;
      afterSync[i] = machines[i]->entries();
    }
  }
  const Entries want = model.live();
  EXPECT_GT(want.size(), 10u);
  EXPECT_GT(syncs, 10);
  for (Machine* m : machines) EXPECT_EQ(m->entries(), want);
}

}  // namespace
}  // namespace kavo::tools::sync::testing

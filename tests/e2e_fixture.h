#pragma once

// End-to-end fixture for command tests: every test runs kavo in-process
// through run() against a temporary configuration home, a fixed clock and
// a pinned local zone, and can look at what the database files hold
// afterwards or run the real binary against the same configuration home.
//
//   class StartTest : public kavo::testing::KavoE2E {};
//   TEST_F(StartTest, StartsAtNine) {
//     EXPECT_EQ(run({"start", "9:00", "+work"}),
//               (Outcome{0, "Started: 09:00 - **:** [ work ]\n"}));
//     EXPECT_EQ(stored(TypeCurrent),
//               Lines{"2024-03-05T09:00:00+01:00 [ work ] Running"});
//   }

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cmd/testing/harness.h"
#include "platform/time.h"
#include "timeentries/model.h"

namespace kavo::testing {

using Lines = std::vector<std::string>;

// What one invocation printed and returned. Standard error is compared
// separately (expectNoStderr), since kavo never writes there.
struct Outcome {
  int code = -1;
  std::string out;

  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os);

class KavoE2E : public ::testing::Test {
 protected:
  // Zone Europe/Berlin; now is Tuesday 2024-03-05 14:00:00 local (+01:00).
  KavoE2E();

  // Starts over in a new, empty configuration home (for tables of cases);
  // the clock keeps its instant.
  void resetHome();

  // Runs `kavo args...` in-process. Fails the test if anything was written
  // to standard error.
  Outcome run(const std::vector<std::string>& args, const std::string& input = "");

  // Runs and fails the test (not only the caller) unless the exit code is
  // 0; for setting up.
  void runOk(const std::vector<std::string>& args);

  // Pins the local zone (TZ + tzset); the clock keeps its instant.
  static void pinZone(const char* tz);

  // Moves the clock to a wall-clock reading in the current local zone.
  void setNow(int64_t y, int mo, int d, int h, int mi, int s = 0);
  platform::FixedClock& clock() { return harness_->clock(); }

  // A wall-clock reading in the current local zone.
  static platform::Time at(int64_t y, int mo, int d, int h, int mi, int s = 0);

  // The configuration directory, where the database files lie by default.
  std::string configDir();

  // The database files in the configuration directory, opened the way
  // start-up opens them; null (and the test failed) when they cannot be.
  std::unique_ptr<timeentries::KavoDB> openStored();

  // The entries stored in `category` (TypeCurrent, TypeRecent, TypeArchive
  // or a selector), as a fresh invocation reads them: newest start first,
  // each as TimeEntry::String() without the uuid, e.g.
  // "2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ a ]".
  Lines stored(int category);

  // Saves `entry` by its state as the database layer does, without the
  // checks the commands make: for files an earlier version left.
  void saveStored(const timeentries::TimeEntry& entry);

  // Moves the finished entry stored under `startText` (its timestamp
  // text) from "recent" to the archive, as the archive operation does.
  void archiveStored(const std::string& startText);

  // The uuid of the stored entries of `category`, in the same order.
  Lines storedUUIDs(int category);

  // Runs the real kavo binary (KAVO_BINARY) with this test's configuration
  // home and the given TZ; the binary reads the real clock.
  cmd::testing::ProcessResult runBinary(const std::vector<std::string>& args,
                                        const std::string& tz = "Europe/Berlin",
                                        const std::string& input = "");
  // The same in Europe/Berlin, with `limits`.
  cmd::testing::ProcessResult runBinary(const std::vector<std::string>& args,
                                        const cmd::testing::RunLimits& limits);
  std::map<std::string, std::string> binaryEnv(const std::string& tz);

  cmd::testing::Harness& harness() { return *harness_; }

 private:
  std::unique_ptr<cmd::testing::Harness> harness_;
};

}  // namespace kavo::testing

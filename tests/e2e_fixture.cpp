/*
 * Drives kavo for the command tests through one replaceable harness that owns the configuration
 * home, the environment and the clock. Commands go through run() in-process or runBinary() as a
 * separate process, and both use the home of the current harness. The stored and archive helpers
 * open the database files anew on each call, so they see what earlier commands left on disk.
 */
#include "tests/e2e_fixture.h"

#include <cstdlib>
#include <ctime>
#include <sstream>

namespace kavo::testing {

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{code " << o.code << ", out:\n" << o.out << "}";
}

// The order matters: setNow() dereferences the harness that resetHome() creates, and reads its
// wall-clock time in the zone pinned first.
KavoE2E::KavoE2E() {
  pinZone("Europe/Berlin");
  resetHome();
  setNow(2024, 3, 5, 14, 0);
}

void KavoE2E::resetHome() {
  // The constructor's call finds no harness yet and passes on a default Time, which setNow() then
  // replaces.
  const platform::Time now = harness_ ? harness_->clock().now() : platform::Time();
  // The old harness is destroyed here, so references taken earlier from harness() or clock()
  // dangle.
  harness_ = std::make_unique<cmd::testing::Harness>();
  harness_->clock().set(now);
}

void KavoE2E::pinZone(const char* tz) { cmd::testing::PinZone(tz); }

platform::Time KavoE2E::at(int64_t y, int mo, int d, int h, int mi, int s) {
  return cmd::testing::Local(y, mo, d, h, mi, s);
}

void KavoE2E::setNow(int64_t y, int mo, int d, int h, int mi, int s) {
  harness_->clock().set(at(y, mo, d, h, mi, s));
}

Outcome KavoE2E::run(const std::vector<std::string>& args, const std::string& input) {
  Outcome o;
  o.code = harness_->Run(args, input);
  o.out = harness_->out();
  // EXPECT lets the outcome still reach the caller, where ASSERT could not be used in a function
  // returning a value.
  EXPECT_EQ(harness_->err(), "") << "standard error of kavo " << ::testing::PrintToString(args);
  return o;
}

void KavoE2E::runOk(const std::vector<std::string>& args) {
  Outcome o = run(args);
  ASSERT_EQ(o.code, 0) << "kavo " << ::testing::PrintToString(args) << " printed:\n" << o.out;
}

std::string KavoE2E::configDir() { return harness_->env().get("XDG_CONFIG_HOME") + "/kavo"; }

std::unique_ptr<timeentries::KavoDB> KavoE2E::openStored() {
  std::ostringstream sink;
  // The file names are fixed: after a test changes dbdir or dbname, this still opens the default
  // files.
  auto db = timeentries::LoadDatabase(configDir(), "kavo.db", "kavoarch.db", sink);
  EXPECT_TRUE(db.ok()) << sink.str();
  return std::move(db.value);
}

Lines KavoE2E::stored(int category) {
  Lines lines;
  auto db = openStored();
  if (!db) return lines;
  for (const timeentries::TimeEntry& e : db->LoadTimeEntryCollection(category)) {
    // Rebuilt with an empty uuid, so that expected lines need not know it.
    lines.push_back(timeentries::TimeEntry("", e.GetStart(), e.GetEnd(), e.GetTags()).String());
  }
  return lines;
}

Lines KavoE2E::storedUUIDs(int category) {
  Lines lines;
  auto db = openStored();
  if (!db) return lines;
  for (const timeentries::TimeEntry& e : db->LoadTimeEntryCollection(category)) {
    lines.push_back(e.GetUUID());
  }
  return lines;
}

void KavoE2E::saveStored(const timeentries::TimeEntry& entry) {
  auto db = openStored();
  if (!db) return;
  platform::Error err = db->SaveTimeEntry(entry);
  ASSERT_TRUE(err.ok()) << err.message();
}

void KavoE2E::archiveStored(const std::string& startText) {
  auto db = openStored();
  if (!db) return;
  // Only the recent entries are searched, so a start text not found there fails the test.
  platform::Result<timeentries::TimeEntry> e =
      db->dbGetTimeEntry(timeentries::TypeRecent, startText);
  ASSERT_TRUE(e.ok()) << startText << ": " << e.err.message();
  platform::Error err = db->ArchiveTimeEntry(e.value);
  ASSERT_TRUE(err.ok()) << err.message();
}

std::map<std::string, std::string> KavoE2E::binaryEnv(const std::string& tz) {
  return {{"HOME", harness_->env().get("HOME")},
          {"XDG_CONFIG_HOME", harness_->env().get("XDG_CONFIG_HOME")},
          {"TZ", tz}};
}

cmd::testing::ProcessResult KavoE2E::runBinary(const std::vector<std::string>& args,
                                               const std::string& tz, const std::string& input) {
  return cmd::testing::RunKavoBinary(KAVO_BINARY, args, binaryEnv(tz), input);
}

cmd::testing::ProcessResult KavoE2E::runBinary(const std::vector<std::string>& args,
                                               const cmd::testing::RunLimits& limits) {
  return cmd::testing::RunKavoBinary(KAVO_BINARY, args, binaryEnv("Europe/Berlin"), "", limits);
}

}  // namespace kavo::testing

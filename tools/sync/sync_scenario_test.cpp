// Three machines and one bare repository: the changes of each reach the
// others, and the later change wins everywhere.
#include <gtest/gtest.h>

#include "platform/duration.h"
#include "tools/sync/testing/sync_fixture.h"

namespace kavo::tools::sync::testing {
namespace {

using platform::kMinute;

class SyncScenario : public SyncTest {
 protected:
  SyncScenario()
      : laptop(machine("laptop")), desktop(machine("desktop")), server(machine("server")) {}

  // All three machines' entries, equal to each other.
  std::map<std::string, std::string> agreed() {
    // Compares the machines in two ways, by stored entries with their uuids and by the full
    // export. The checks are EXPECTs, so the caller gets laptop's entries even when the machines
    // differ.
    const auto entries = laptop.entries();
    EXPECT_EQ(desktop.entries(), entries);
    EXPECT_EQ(server.entries(), entries);
    EXPECT_EQ(desktop.exportAll(), laptop.exportAll());
    EXPECT_EQ(server.exportAll(), laptop.exportAll());
    return entries;
  }
  // Moves all three clocks together, so they stay in step and a change recorded afterwards has a
  // later time than those before.
  void advance() {
    for (Machine* m : {&laptop, &desktop, &server}) m->h.clock().advance(kMinute);
  }

  Machine& laptop;
  Machine& desktop;
  Machine& server;
};

TEST_F(SyncScenario, TimerStartedOnOneMachineIsStoppedOnAnother) {
  // The timer is left running, so what is sent is an entry without an end.
  laptop.kavoOk({"start", "+work"});
  Ran first = laptop.sync();
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out, "Sent 1 change, received 0 from 0 machines.\n");

  Ran second = desktop.sync();
  EXPECT_EQ(second.out, "Sent 0 changes, received 1 from 1 machine.\n");
  desktop.kavoOk({"status"});
  // The running timer must show on a machine that never started it, since the stop below acts on
  // it.
  EXPECT_NE(desktop.h.out().find("[ work ]"), std::string::npos) << desktop.h.out();

  advance();
  desktop.kavoOk({"stop"});
  EXPECT_EQ(desktop.sync().out, "Sent 1 change, received 0 from 0 machines.\n");
  EXPECT_EQ(laptop.sync().out, "Sent 0 changes, received 1 from 1 machine.\n");
  laptop.kavoOk({"list"});
  // Started at 15:04 on laptop and stopped on desktop after one advance(), hence 15:05.
  EXPECT_NE(laptop.h.out().find("15:04 - 15:05 [ work ]"), std::string::npos) << laptop.h.out();
  syncAllTwice();
  // The stop has to change the entry that laptop began, not add a second one.
  EXPECT_EQ(agreed().size(), 1u);
}

TEST_F(SyncScenario, TheChangeSyncedLastWinsEverywhere) {
  laptop.kavoOk({"add", "9:00-10:00", "+a"});
  syncAllTwice();
  // Apart: each machine changes the one entry its own way.
  laptop.kavoOk({"mod", "@0", "+laptop"});
  // Both edits are made at the same clock time. A change is stamped when a sync records it, so the
  // advance() between the two syncs below is what makes desktop's the later one.
  desktop.kavoOk({"mod", "@0", "+desktop"});
  ASSERT_EQ(laptop.sync().code, 0);
  advance();
  ASSERT_EQ(desktop.sync().code, 0);
  syncAllTwice();
  const auto entries = agreed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries.begin()->second.find("\"desktop\""), std::string::npos)
      << entries.begin()->second;
  // The later change replaces the entry as a whole: the tags of the two edits are not joined.
  EXPECT_EQ(entries.begin()->second.find("\"laptop\""), std::string::npos);
}

TEST_F(SyncScenario, DeleteAndModifyTheLaterWins) {
  struct Case {
    bool deleteLast;
    // How many entries with this case's start time must remain on every machine.
    size_t left;
  };
  // The delete case comes first and leaves no entry behind, so @0 names the fresh entry in the
  // second round too.
  for (const Case c : {Case{true, 0}, Case{false, 1}}) {
    SCOPED_TRACE(c.deleteLast ? "delete synced last" : "modify synced last");
    // A fresh entry for this case, on every machine.
    advance();
    // The start differs by case, so that the count at the end can pick out this case's entry by
    // its time.
    laptop.kavoOk({"add", c.deleteLast ? "7:00-7:30" : "8:00-8:30", "+x"});
    syncAllTwice();
    // With deleteLast, desktop deletes and laptop modifies; otherwise the two swap. In both cases
    // laptop syncs first and desktop last, so only the kind of the later change differs.
    Machine& deleter = c.deleteLast ? desktop : laptop;
    Machine& modifier = c.deleteLast ? laptop : desktop;
    deleter.kavoOk({"delete", "@0"});
    modifier.kavoOk({"mod", "@0", "+changed"});
    Machine& first = c.deleteLast ? modifier : deleter;
    Machine& last = c.deleteLast ? deleter : modifier;
    ASSERT_EQ(first.sync().code, 0);
    // Without this step both changes would be recorded at the same wall time.
    advance();
    ASSERT_EQ(last.sync().code, 0);
    syncAllTwice();
    const auto entries = agreed();
    size_t found = 0;
    for (const auto& [uuid, e] : entries) {
      // The comparison adds 1 for an entry that holds the start time and 0 for others.
      found += e.find(c.deleteLast ? "07:00:00" : "08:00:00") != std::string::npos;
    }
    EXPECT_EQ(found, c.left);
  }
}

TEST_F(SyncScenario, AnArchiveReachesTheOthers) {
  laptop.kavoOk({"add", "9:00-10:00", "+old"});
  syncAllTwice();
  // Archived on server, which got the entry only through a sync, so the change has to travel back
  // to the machine that made it.
  server.kavoOk({"archive", "+old"});
  syncAllTwice();
  const auto entries = agreed();
  ASSERT_EQ(entries.size(), 1u);
  // The category is part of the content that is synced: the entry stays a single one and only its
  // category changes.
  EXPECT_NE(entries.begin()->second.find("\"category\":\"archive\""), std::string::npos);
  laptop.kavoOk({"list", ":ids"});
  // An archived entry drops out of the plain list, so its tag must be gone from laptop's output.
  EXPECT_EQ(laptop.h.out().find("old"), std::string::npos) << "still listed: " << laptop.h.out();
}

TEST_F(SyncScenario, NothingNewSendsNothingAndChangesNoFile) {
  laptop.kavoOk({"add", "9:00-10:00", "+a"});
  syncAllTwice();
  // Taken after all machines agree, so any difference later would come from the sync that had
  // nothing to do.
  const std::string before = desktop.exportAll();
  Ran again = desktop.sync();
  EXPECT_EQ(again.out, "Sent 0 changes, received 0 from 0 machines.\n");
  EXPECT_EQ(desktop.exportAll(), before);
  Ran status = desktop.sync({"status"});
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_NE(status.out.find("Machine: desktop ("), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("Remote: " + hub()), std::string::npos);
  EXPECT_NE(status.out.find("Not yet sent: 0 changes"), std::string::npos);
  // This edit is left unsynced to the end of the test: status and the dry run must count it but
  // not record it.
  desktop.kavoOk({"mod", "@0", "+b"});
  EXPECT_NE(desktop.sync({"status"}).out.find("Not yet sent: 1 change\n"), std::string::npos);
  // The head of the shared repository and the state file are kept to show that the dry run writes
  // to neither.
  const std::string hubBefore = hubHead();
  const auto stateBefore = platform::ReadFile(desktop.configDir() + "/sync/state").value;
  Ran dry = desktop.sync({"run", "--dry-run"});
  EXPECT_EQ(hubHead(), hubBefore);
  EXPECT_EQ(platform::ReadFile(desktop.configDir() + "/sync/state").value, stateBefore);
  // The one change is already in desktop's own database, so there is something to send but no
  // entry to write.
  EXPECT_EQ(dry.out, "Would send 1 change, write 0 entries and remove 0 (as of the last pull).\n");
  // Laptop receives nothing, which shows that the dry run did not push desktop's edit.
  EXPECT_EQ(laptop.sync().out, "Sent 0 changes, received 0 from 0 machines.\n");
}

}  // namespace
}  // namespace kavo::tools::sync::testing

namespace kavo::tools::sync::testing {
namespace {

TEST_F(SyncTest, CommitsCarryTheUsersGitIdentityOrElseTheMachinesName) {
  Machine& plain = machine("laptop");
  plain.kavoOk({"add", "9:00-10:00", "+a"});
  ASSERT_EQ(plain.sync().code, 0);
  // Reads the author of the newest commit in the shared repository, so it has to be called after
  // the sync in question.
  auto author = [&] { return git().run(hub(), {"log", "-1", "--format=%an <%ae>"}).value.out; };
  // rfind with position 0 matches only at the start, which makes this a prefix check.
  EXPECT_EQ(author().rfind("laptop <", 0), 0u) << author();
  EXPECT_NE(author().find("@kavo-sync.invalid>"), std::string::npos) << author();

  Machine& configured = machine("desktop");
  // Written to the home folder of this machine alone and before its first sync, so that its commit
  // can pick up the identity.
  ASSERT_TRUE(platform::ReplaceFile(*platform::PosixFileSystem(),
                                    configured.h.home() + "/.gitconfig",
                                    "[user]\n\tname = Ada\n\temail = ada@example.org\n", 0600)
                  .ok());
  configured.kavoOk({"add", "11:00-12:00", "+b"});
  ASSERT_EQ(configured.sync().code, 0);
  EXPECT_EQ(author(), "Ada <ada@example.org>\n");
}

}  // namespace
}  // namespace kavo::tools::sync::testing

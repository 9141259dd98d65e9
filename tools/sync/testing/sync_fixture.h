#pragma once

// Machines for kavo-sync's tests: each a configuration home of its own
// (cmd::testing::Harness: a fixed clock, its own HOME, so no git settings
// of the user's), all syncing through one bare repository in a temporary
// folder. kavo, kavo-export and kavo-sync run in-process.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/testing/harness.h"
#include "platform/file_replace.h"
#include "platform/fs.h"
#include "platform/testing/pin_zone.h"
#include "tools/export/export_command.h"
#include "tools/import/import_command.h"
#include "tools/sync/git.h"
#include "tools/sync/sync_command.h"

namespace kavo::tools::sync::testing {

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

class Machine {
 public:
  Machine() = default;

  // kavo with `args`; its exit code (output in h.out()).
  int kavo(const std::vector<std::string>& args) { return h.Run(args); }
  void kavoOk(const std::vector<std::string>& args) { ASSERT_EQ(h.Run(args), 0) << h.out(); }

  Ran sync(const std::vector<std::string>& args = {}, const SyncHooks& hooks = {}) {
    return tool([&](cmd::Context& ctx) { return runSync(args, ctx, false, hooks); });
  }

  // Every entry as kavo-export --all writes it, by uuid.
  std::map<std::string, std::string> entries() {
    Ran r = tool([&](cmd::Context& ctx) { return runExport({"--all"}, ctx); });
    EXPECT_EQ(r.code, 0) << r.err;
    std::map<std::string, std::string> byUuid;
    auto list = nlohmann::json::parse(r.out, nullptr, false);
    if (!list.is_array()) {
      ADD_FAILURE() << "kavo-export printed " << r.out;
      return byUuid;
    }
    for (const auto& e : list) byUuid[e.at("uuid").get<std::string>()] = e.dump();
    return byUuid;
  }
  // kavo-import of kavo's JSON list `json`.
  void importEntries(const std::string& json) {
    Ran r = tool([&](cmd::Context& ctx) { return runImport({}, ctx, false); }, json);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  std::string exportAll() {
    return tool([&](cmd::Context& ctx) { return runExport({"--all"}, ctx); }).out;
  }

  std::string configDir() const { return h.home() + "/config/kavo"; }
  std::string repo() const { return configDir() + "/sync/repo"; }

  cmd::testing::Harness h;

 private:
  template <typename Fn>
  Ran tool(Fn fn, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    cmd::Context ctx{in, out, err, h.clock(), h.env()};
    Ran r;
    r.code = fn(ctx);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
};

// One bare repository and the machines that sync through it.
class SyncWorld {
 public:
  SyncWorld() {
    platform::testing::PinZone("Europe/Berlin");
    hubPath_ = hubDir_.path() + "/hub.git";
    auto made = git().runHere({"init", "-q", "--bare", hubPath_});
    EXPECT_TRUE(made.ok() && made.value.ok()) << made.value.err;
  }

  // A new machine set up to sync through the hub.
  Machine& machine(const std::string& name) {
    machines_.push_back(std::make_unique<Machine>());
    Machine& m = *machines_.back();
    Ran r = m.sync({"init", hubPath_, "--name", name});
    EXPECT_EQ(r.code, 0) << r.err;
    return m;
  }

  const std::string& hub() const { return hubPath_; }
  const std::string& scratch() const { return hubDir_.path(); }

  // The hub's latest commit.
  std::string hubHead() {
    auto r = git().run(hubPath_, {"rev-parse", "--all"});
    return r.value.out;
  }

  // `n` finished entries, an hour each, one a day from 2024-01-01, as
  // kavo's JSON list.
  static std::string manyEntries(int n, const std::string& tag) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < n; ++i) {
      char start[32], end[32];
      std::snprintf(start, sizeof start, "2023-%02d-%02dT09:%02d:00+01:00", 1 + i / 28 % 12,
                    1 + i % 28, i / 336 % 60);
      std::snprintf(end, sizeof end, "2023-%02d-%02dT10:%02d:00+01:00", 1 + i / 28 % 12, 1 + i % 28,
                    i / 336 % 60);
      list.push_back({{"start", start}, {"end", end}, {"tags", {tag}}});
    }
    return list.dump();
  }

  // Commits `files` (path in the repository -> content) to the hub as some
  // other program would, on top of what it holds.
  void pushToHub(const std::map<std::string, std::string>& files) {
    const std::string work = hubDir_.path() + "/writer";
    const Git g = git();
    std::filesystem::remove_all(work);
    ASSERT_TRUE(g.runHere({"clone", "-q", hubPath_, work}).value.ok());
    for (const auto& [path, content] : files) {
      std::filesystem::create_directories(std::filesystem::path(work + "/" + path).parent_path());
      ASSERT_TRUE(
          platform::ReplaceFile(*platform::PosixFileSystem(), work + "/" + path, content, 0644)
              .ok());
    }
    auto run = [&](const std::vector<std::string>& args) {
      auto r = g.run(work, args);
      ASSERT_TRUE(r.ok() && r.value.ok()) << r.value.err;
    };
    run({"add", "-A"});
    run({"-c", "user.name=other", "-c", "user.email=other@example.org", "commit", "-q", "-m",
         "other"});
    run({"push", "-q", "origin", "HEAD"});
  }

  Git git() {
    platform::MapEnv env;
    env.set("HOME", hubDir_.path());
    return Git::Find(env, false).value;
  }

  // Every machine syncs twice, in order.
  void syncAllTwice() {
    for (int round = 0; round < 2; ++round) {
      for (auto& m : machines_) {
        Ran r = m->sync();
        ASSERT_EQ(r.code, 0) << r.err;
      }
    }
  }

  std::vector<std::unique_ptr<Machine>>& machines() { return machines_; }

  platform::testing::TempDir hubDir_;
  std::string hubPath_;
  std::vector<std::unique_ptr<Machine>> machines_;
};

class SyncTest : public ::testing::Test, public SyncWorld {};

}  // namespace kavo::tools::sync::testing

#include "cmd/run.h"

#include "cmd/app.h"
#include "cmd/command_table.h"
#include "cmd/startup.h"

namespace kavo::cmd {

namespace {

int runIn(App& app, const std::vector<std::string>& args) {
  if (platform::Error err = initialize(app); !err.ok()) return 1;

  static const std::vector<std::string> kNoArgs = {"status"};
  const std::vector<std::string>& words = args.empty() ? kNoArgs : args;
  const Operation* op = FindOperation(words.front());
  if (op == nullptr) {
    app.ctx.out << "Unknown command\n";
    return 1;
  }
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  return op->handler(app, rest);
}

}  // namespace

int run(const std::vector<std::string>& args, Context& ctx) {
  // The operation table is constant data (command_table.cpp), so nothing
  // needs building before start-up.
  App app(ctx);
  return runIn(app, args);
}

int runToProcessEnd(const std::vector<std::string>& args, Context& ctx) {
  // Never destroyed, and reachable from here until the process ends.
  static App* const app = new App(ctx);
  return runIn(*app, args);
}

}  // namespace kavo::cmd

#include "cmd/run.h"

#include "cmd/app.h"
#include "cmd/command_table.h"
#include "cmd/startup.h"

namespace kavo::cmd {

int run(const std::vector<std::string>& args, Context& ctx) {
  // The operation table is constant data (command_table.cpp), so nothing
  // needs building before start-up.
  App app(ctx);
  if (platform::Error err = initialize(app); !err.ok()) return 1;

  static const std::vector<std::string> kNoArgs = {"status"};
  const std::vector<std::string>& words = args.empty() ? kNoArgs : args;
  const Operation* op = FindOperation(words.front());
  if (op == nullptr) {
    ctx.out << "Unknown command\n";
    return 1;
  }
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  return op->handler(app, rest);
}

}  // namespace kavo::cmd

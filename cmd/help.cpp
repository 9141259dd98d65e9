#include "cmd/command_table.h"
#include "cmd/handlers.h"
#include "platform/pattern.h"

namespace kavo::cmd {

// Operations are listed in the fixed order of the operation table.
int cmdPrintHelp(App& app, const std::vector<std::string>& args) {
  std::ostream& out = app.ctx.out;
  if (args.empty()) {
    out << "kavo - A simple timekeeping application\n\n";
    out << "Usage: kavo [@timerID] [operation] [tags...]\n";
    for (const Operation& op : Operations()) {
      for (std::string_view line : op.help) out << "   " << line << '\n';
      out << '\n';
    }
    return 0;
  }
  // Only the first argument counts.
  if (args.front() == "formats") {
    out << "Supported date/time formats:\n";
    const platform::Time reference = platform::ReferenceTime();
    for (const platform::Pattern& format : app.fuzzyFormats) {
      out << "  " << format.format(reference) << '\n';
    }
  }
  out << '\n';
  return 0;
}

}  // namespace kavo::cmd

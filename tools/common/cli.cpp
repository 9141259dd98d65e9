#include "tools/common/cli.h"

#include <algorithm>

#include "tools/common/terminal_text.h"

namespace kavo::tools {

std::optional<int> ParseCommandLine(CLI::App& cli, const std::vector<std::string>& args,
                                    cmd::Context& ctx) {
  // CLI11 takes the words last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  // CallForHelp derives from ParseError, so it must be caught first, or --help would be reported
  // as an error.
  try {
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    ctx.out << cli.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    return ReportError(ctx, cli.get_name(), e.what());
  }
  return std::nullopt;
}

int ReportError(cmd::Context& ctx, const std::string& program, const std::string& message) {
  // Messages carry names and pieces of input: nothing in them may steer
  // the terminal.
  ctx.err << program << ": " << EscapeForTerminal(message) << '\n';
  return 1;
}

}  // namespace kavo::tools

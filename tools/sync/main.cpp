/*
 * Hands the command line to CompanionMain and tells runSync whether standard input is a terminal.
 */
#include <unistd.h>

#include "tools/common/companion_main.h"
#include "tools/sync/sync_command.h"

int main(int argc, char** argv) {
  return kavo::tools::CompanionMain("kavo-sync", argc, argv, [](const auto& args, auto& ctx) {
    return kavo::tools::sync::runSync(args, ctx, isatty(STDIN_FILENO) == 1);
  });
}

/*
 * Starts kavo-import by giving CompanionMain a lambda that tells runImport whether standard error
 * and standard input are terminals.
 */
#include <unistd.h>

#include "tools/common/companion_main.h"
#include "tools/import/import_command.h"

int main(int argc, char** argv) {
  return kavo::tools::CompanionMain("kavo-import", argc, argv, [](const auto& args, auto& ctx) {
    return kavo::tools::runImport(args, ctx, isatty(STDERR_FILENO) == 1, isatty(STDIN_FILENO) == 1);
  });
}

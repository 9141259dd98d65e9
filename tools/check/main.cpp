/*
 * Passes the command line and runCheck to CompanionMain, whose result becomes the exit code.
 */
#include "tools/check/check_command.h"
#include "tools/common/companion_main.h"

int main(int argc, char** argv) {
  return kavo::tools::CompanionMain("kavo-check", argc, argv, kavo::tools::check::runCheck);
}

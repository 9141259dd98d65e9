/*
 * Passes the command line to CompanionMain with runExport as the command.
 */
#include "tools/common/companion_main.h"
#include "tools/export/export_command.h"

int main(int argc, char** argv) {
  return kavo::tools::CompanionMain("kavo-export", argc, argv, kavo::tools::runExport);
}

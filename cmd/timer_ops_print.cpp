#include "cmd/handlers.h"

namespace kavo::cmd {

// Placeholder until this operation is built.
int cmdPrintList(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

// Placeholder until this operation is built.
int cmdPrintDetail(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

}  // namespace kavo::cmd

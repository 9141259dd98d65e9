#include "cmd/handlers.h"

namespace kavo::cmd {

// Placeholder until this operation is built.
int cmdStartTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

// Placeholder until this operation is built.
int cmdAddTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

// Placeholder until this operation is built.
int cmdContinueTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

// Placeholder until this operation is built.
int cmdSwitchTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

}  // namespace kavo::cmd

#include "cmd/handlers.h"

namespace kavo::cmd {

// Placeholder until this operation is built.
int cmdModifyTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

// Placeholder until this operation is built.
int cmdStopTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

// Placeholder until this operation is built.
int cmdDeleteTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

// Placeholder until this operation is built.
int cmdDoArchive(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

}  // namespace kavo::cmd

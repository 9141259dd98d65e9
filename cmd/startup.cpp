#include "cmd/startup.h"

namespace kavo::cmd {
namespace {

void installFuzzyFormats(App& app) {
  app.fuzzyFormats.clear();
  for (std::string_view text : platform::AcceptedFormats()) app.fuzzyFormats.emplace_back(text);
}

}  // namespace

platform::Error initialize(App& app) {
  // Loading the configuration and opening the database come before this.
  installFuzzyFormats(app);
  return platform::Error();
}

}  // namespace kavo::cmd

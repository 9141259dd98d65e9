#pragma once

#include "cmd/app.h"
#include "cmd/context.h"
#include "cmd/startup.h"
#include "platform/error.h"

namespace kavo::tools {

// kavo's own start-up (configuration, both database files, the accepted
// time formats) for a companion program. What start-up has to say goes to
// standard error, so that a program's standard output carries only its
// data ("kavo-export > backup.json" stays valid JSON after a first run).
// The App's own ctx.out is therefore the error stream; companion programs
// write their data to the Context they were given.
class CompanionApp {
 public:
  explicit CompanionApp(cmd::Context& ctx)
      : startup_{ctx.in, ctx.err, ctx.err, ctx.clock, ctx.env, ctx.fs}, app_(startup_) {}
  CompanionApp(const CompanionApp&) = delete;
  CompanionApp& operator=(const CompanionApp&) = delete;

  // Runs start-up; on failure it has printed its lines on standard error.
  [[nodiscard]] platform::Error start() { return cmd::initialize(app_); }
  cmd::App& app() { return app_; }

 private:
  cmd::Context startup_;
  cmd::App app_;
};

}  // namespace kavo::tools

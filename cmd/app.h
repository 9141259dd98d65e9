#pragma once

#include <memory>

#include "cmd/context.h"
#include "config/config.h"
#include "platform/pattern.h"
#include "timeentries/model.h"
#include "timeentries/timeentry_collection.h"

namespace kavo::cmd {

// The process-wide state handed to every handler. run() makes one App per
// invocation, initialize() fills it, and it lives until run() returns; no
// handler keeps state anywhere else.
struct App {
  explicit App(Context& context) : ctx(context) {}

  // The outside world: streams, clock, environment.
  Context& ctx;

  // The accepted time formats, in the order the fuzzy time parser tries
  // them (platform::AcceptedFormats()). Installed by initialize() as its
  // last step and compiled when first read, by help formats or the fuzzy
  // time parser.
  platform::PatternList fuzzyFormats;

  // The user configuration named "kavo", loaded (or created) by
  // initialize() and kept for the whole invocation.
  config::Config cfg;

  // The time-entry database over both files. Opened by initialize(); after
  // a successful start-up it is never null.
  std::unique_ptr<timeentries::KavoDB> gdb;

  // The collection the handlers work on: set by loadActiveTimeEntries and
  // loadActiveAndRecentTimeEntries (it then points into gdb's cache), and
  // by handlers that narrow it to a collection of their own. Null until one
  // of them runs.
  timeentries::TimeEntryCollection* timeEntries = nullptr;

  // Storage for a narrowed collection that timeEntries points to (see
  // narrowTimeEntries in startup.h), so it lives as long as the App.
  std::unique_ptr<timeentries::TimeEntryCollection> narrowedEntries;
};

}  // namespace kavo::cmd

#pragma once

#include <string>
#include <vector>

#include "cmd/app.h"

namespace kavo::cmd {

// Every operation handler has this shape: it takes the process-wide state and
// the arguments that follow the operation word (possibly none), prints on
// app.ctx.out, and returns the process exit code (0 success, 1 failure).
using Handler = int (*)(App& app, const std::vector<std::string>& args);

// timer_ops_add.cpp
int cmdStartTimer(App& app, const std::vector<std::string>& args);
int cmdAddTimer(App& app, const std::vector<std::string>& args);
int cmdContinueTimer(App& app, const std::vector<std::string>& args);
int cmdSwitchTimer(App& app, const std::vector<std::string>& args);

// timer_ops_other.cpp
int cmdModifyTimer(App& app, const std::vector<std::string>& args);
int cmdStopTimer(App& app, const std::vector<std::string>& args);
int cmdDeleteTimer(App& app, const std::vector<std::string>& args);
int cmdDoArchive(App& app, const std::vector<std::string>& args);

// timer_ops_print.cpp
int cmdPrintList(App& app, const std::vector<std::string>& args);
int cmdPrintDetail(App& app, const std::vector<std::string>& args);

// status_commands.cpp
int cmdPrintStatus(App& app, const std::vector<std::string>& args);
int cmdListTags(App& app, const std::vector<std::string>& args);
int cmdDoFuzzyParse(App& app, const std::vector<std::string>& args);

// config_command.cpp
int cmdDoConfig(App& app, const std::vector<std::string>& args);

// help.cpp
int cmdPrintHelp(App& app, const std::vector<std::string>& args);

}  // namespace kavo::cmd

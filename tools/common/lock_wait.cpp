/*
 * Registers a notice that names the file being waited for, escaped for the terminal and flushed
 * before the wait goes on.
 */
#include "tools/common/lock_wait.h"

#include "store/kv/db.h"
#include "tools/common/terminal_text.h"

namespace kavo::tools {

void SayWhenWaitingForLocks(std::ostream& err) {
  store::kv::SetLockWaitNotice([&err](const std::string& path) {
    err << "waiting for " << EscapeForTerminal(path) << ": another kavo program holds it"
        << std::endl;
  });
}

}  // namespace kavo::tools

#pragma once

#include <ostream>

namespace kavo::tools {

// From now on, a wait of more than a second for kavo's lock on a database
// file (shared or exclusive) says once on `err` "waiting for FILE: another
// kavo program holds it" and goes on waiting, as kavo does. `err` must
// outlive every later wait: the companions' main functions pass
// standard error.
void SayWhenWaitingForLocks(std::ostream& err);

}  // namespace kavo::tools

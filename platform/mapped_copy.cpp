#include "platform/mapped_copy.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace kavo::platform {
namespace {

// The copy under way on this thread: where its source lies, and where to
// go back to when the source faults.
struct Guard {
  const char* begin = nullptr;
  const char* end = nullptr;
  sigjmp_buf* back = nullptr;
};
thread_local volatile Guard t_guard;

struct sigaction g_previous;

void OnBusError(int sig, siginfo_t* info, void* context) {
  const char* at = static_cast<const char*>(info->si_addr);
  sigjmp_buf* back = t_guard.back;
  if (back != nullptr && at >= t_guard.begin && at < t_guard.end) siglongjmp(*back, 1);
  // Not a copy of ours: what would have happened had this handler never
  // been installed.
  if (g_previous.sa_flags & SA_SIGINFO) {
    g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
  } else {
    sigaction(SIGBUS, &g_previous, nullptr);
    raise(sig);
  }
}

void InstallHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked, so the
  // jump point need not save and restore the signal mask (a system call).
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

bool CopyFromMapping(char* dst, const char* src, size_t n) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
  sigjmp_buf back;
  if (sigsetjmp(back, 0) != 0) {
    t_guard.back = nullptr;
    return false;
  }
  t_guard.begin = src;
  t_guard.end = src + n;
  t_guard.back = &back;
  // Keeps the compiler from moving the copy out of the guarded stretch.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guard.back = nullptr;
  return true;
}

}  // namespace kavo::platform

#include "platform/file_mapping.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace kavo::platform {
namespace {

// The copy in progress on this thread, and where a fault inside it returns.
thread_local sigjmp_buf* t_recover = nullptr;
thread_local const char* t_from = nullptr;
thread_local size_t t_length = 0;

// The handler installed while mappings exist, counted, and the one it
// replaced.
std::mutex g_install;
int g_mappings = 0;
struct sigaction g_previous;

void onBus(int sig, siginfo_t* info, void* context) {
  const char* addr = static_cast<const char*>(info->si_addr);
  if (t_recover != nullptr && addr >= t_from && addr < t_from + t_length) {
    sigjmp_buf* back = t_recover;
    t_recover = nullptr;
    siglongjmp(*back, 1);
  }
  // Not a fault of a copy: what would have happened without this handler.
  if (g_previous.sa_flags & SA_SIGINFO) {
    g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler == SIG_DFL || g_previous.sa_handler == SIG_IGN) {
    // The default action, now: the process ends as it would have (a fault
    // cannot be ignored).
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
  } else {
    g_previous.sa_handler(sig);
  }
}

void install() {
  std::lock_guard<std::mutex> lock(g_install);
  if (g_mappings++ > 0) return;
  struct sigaction action {};
  action.sa_sigaction = onBus;
  // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked, so the
  // recovery point needs no saved signal mask (no system call per copy).
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous);
}

void uninstall() {
  std::lock_guard<std::mutex> lock(g_install);
  if (--g_mappings > 0) return;
  ::sigaction(SIGBUS, &g_previous, nullptr);
}

}  // namespace

FileMapping::FileMapping(const char* base, uint64_t offset, size_t length)
    : base_(base), offset_(offset), length_(length) {
  install();
}

FileMapping::~FileMapping() {
  ::munmap(const_cast<char*>(base_), length_);
  uninstall();
}

// Not inlined: the recovery point must be this frame's, and nothing the
// jump skips may be held in a register. After a jump back it returns at
// once, reading none of its arguments, which the compiler cannot know.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclobbered"
#endif
__attribute__((noinline)) std::optional<size_t> FileMapping::CopyOutUsed(uint64_t at, char* dst,
                                                                         size_t n,
                                                                         UsedBytes used) const {
  const char* src = base_ + (at - offset_);
  sigjmp_buf here;
  if (sigsetjmp(here, 0) != 0) return std::nullopt;
  t_from = src;
  t_length = n;
  t_recover = &here;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const size_t m = used != nullptr ? std::min(used(src, n), n) : n;
  std::memcpy(dst, src, m);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_recover = nullptr;
  return m;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace kavo::platform

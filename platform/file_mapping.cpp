#include "platform/file_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace kavo::platform {

constinit thread_local file_mapping_detail::CopyInProgress file_mapping_detail::t_copy;

namespace {

using file_mapping_detail::CopyInProgress;
using file_mapping_detail::t_copy;

// The handler installed while mappings exist, counted, and the one it
// replaced.
std::mutex g_install;
int g_mappings = 0;
struct sigaction g_previous;
uintptr_t g_page = 4096;  // the system's page size, read at the first install

void onBus(int sig, siginfo_t* info, void* context) {
  const char* addr = static_cast<const char*>(info->si_addr);
  CopyInProgress& c = t_copy;
  if (c.from != nullptr && addr >= c.from && addr < c.from + c.length) {
    // Zeros take the lost page's place in the mapping and the copy goes on
    // over them; its caller, told the page was lost, throws the copy away.
    // POSIX does not list mmap as safe in a handler, but on Linux it is one
    // system call that takes no lock in the C library. Only where it fails
    // does the fault end the process, as it would without a guard.
    const auto page = reinterpret_cast<uintptr_t>(addr) & ~(g_page - 1);
    void* zeros = reinterpret_cast<void*>(page);
    if (::mmap(zeros, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == zeros) {
      const char* at = static_cast<const char*>(zeros);
      if (c.lost == nullptr || at < c.lost) c.lost = at;
      return;
    }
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
  if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) g_page = static_cast<uintptr_t>(page);
  struct sigaction action {};
  action.sa_sigaction = onBus;
  action.sa_flags = SA_SIGINFO;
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
    : base_(base), offset_(offset), length_(length), lost_from_(length) {
  install();
}

FileMapping::~FileMapping() {
  ::munmap(const_cast<char*>(base_), length_);
  uninstall();
}

void FileMapping::noteLost(const char* lost) const {
  lost_from_ = std::min(lost_from_, static_cast<size_t>(lost - base_));
}

}  // namespace kavo::platform

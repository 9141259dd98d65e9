// page_floor: the least a reader of a page-based database file can pay to look at every page of it.
// It touches one byte of every 4 KiB page of FILE, the way a reader that needs each page once must,
// and nothing else: no decoding, no allocation. Build it static so that its start-up is the exec
// floor:
//   g++ -O2 -static -o page_floor page_floor.cpp
// Usage: page_floor MODE FILE   with MODE one of
//   map        a read-only shared mapping, pages faulted in as touched
//   populate   a read-only shared mapping populated in one call (MADV_POPULATE_READ, Linux 5.14+)
//   pread      one 512-byte pread per page
//   pread64k   64 KiB preads, 16 pages each
// With V=1 in the environment it prints the pages and microseconds on standard error.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: page_floor map|populate|pread|pread64k FILE\n");
    return 2;
  }
  const char* mode = argv[1];
  int fd = open(argv[2], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 4096) {
    std::perror(argv[2]);
    return 1;
  }
  const size_t pages = static_cast<size_t>(st.st_size) / 4096;
  unsigned long sum = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (std::strcmp(mode, "pread") == 0) {
    char buf[512];
    for (size_t i = 0; i < pages; i++) {
      if (pread(fd, buf, sizeof buf, static_cast<off_t>(i * 4096)) > 17)
        sum += static_cast<unsigned char>(buf[17]);
    }
  } else if (std::strcmp(mode, "pread64k") == 0) {
    static char buf[65536];
    for (size_t i = 0; i < pages; i += 16) {
      ssize_t r = pread(fd, buf, sizeof buf, static_cast<off_t>(i * 4096));
      for (ssize_t j = 17; j < r; j += 4096) sum += static_cast<unsigned char>(buf[j]);
    }
  } else if (std::strcmp(mode, "map") == 0 || std::strcmp(mode, "populate") == 0) {
    void* m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
      std::perror("mmap");
      return 1;
    }
    const unsigned char* p = static_cast<const unsigned char*>(m);
    if (mode[0] == 'p' && madvise(m, static_cast<size_t>(st.st_size), MADV_POPULATE_READ) != 0)
      std::perror("madvise");
    for (size_t i = 0; i < pages; i++) sum += p[i * 4096 + 17];
  } else {
    std::fprintf(stderr, "page_floor: unknown mode %s\n", mode);
    return 2;
  }
  double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  if (std::getenv("V"))
    std::fprintf(stderr, "%s: %zu pages in %.0f us (%.3f us a page)\n", mode, pages, us,
                 us / static_cast<double>(pages));
  return sum == 1 ? 3 : 0;  // keeps the loads from being optimised away
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"

namespace kavo::timeentries {

// Scratch space for sorted runs of start seconds, in one file made when
// first needed and only appended to. A failure to make or write it is
// kept: every later call fails with it.
class RunScratch {
 public:
  using Opener = std::function<platform::Result<std::unique_ptr<platform::File>>()>;
  // No opener: there is no scratch space, and the first append fails.
  explicit RunScratch(Opener open) : open_(std::move(open)) {}

  // Where `values` now begin in the file.
  [[nodiscard]] platform::Result<uint64_t> append(std::span<const int64_t> values);
  // Fills `into` with the values from `offset` on.
  [[nodiscard]] platform::Error read(uint64_t offset, std::span<int64_t> into);
  // Whether the file was ever made.
  bool used() const { return file_ != nullptr; }

 private:
  Opener open_;
  std::unique_ptr<platform::File> file_;
  uint64_t end_ = 0;
  platform::Error failed_;
};

// The distinct values among any number of start seconds added, in bounded
// memory: up to `memoryValues` of them (8 bytes each) are gathered in
// memory; beyond that, sorted and de-duplicated runs go to `scratch`, and
// runs are merged a few dozen at a time, so that neither the runs in use
// nor the buffers that read them grow with the input.
class StartSecondRuns {
 public:
  StartSecondRuns(size_t memoryValues, RunScratch& scratch);
  ~StartSecondRuns();
  StartSecondRuns(const StartSecondRuns&) = delete;
  StartSecondRuns& operator=(const StartSecondRuns&) = delete;

  [[nodiscard]] platform::Error add(int64_t seconds);

  // The distinct values added, in ascending order, one at a time.
  class Reader;
  // Ends adding: a reader of everything added, valid while this object is.
  [[nodiscard]] platform::Result<std::unique_ptr<Reader>> read();

 private:
  struct Run {
    uint64_t offset = 0;  // in the scratch file
    uint64_t count = 0;
    int level = 0;  // 0: written from memory; n + 1: merged from runs of level n
  };

  // Sorts and de-duplicates what memory holds.
  void compact();
  [[nodiscard]] platform::Error spill();
  // Merges the last `n` runs into one.
  [[nodiscard]] platform::Error mergeLast(size_t n);

  size_t memoryValues_;
  RunScratch& scratch_;
  std::vector<int64_t> memory_;
  std::vector<Run> runs_;
};

class StartSecondRuns::Reader {
 public:
  virtual ~Reader() = default;
  // The next value: false at the end.
  [[nodiscard]] virtual platform::Result<bool> next(int64_t& value) = 0;
};

// How many distinct values of `candidates` are not among `taken`'s; ends
// adding to both.
[[nodiscard]] platform::Result<uint64_t> CountNotAmong(StartSecondRuns& candidates,
                                                       StartSecondRuns& taken);

}  // namespace kavo::timeentries

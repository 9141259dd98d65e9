/*
 * Finds the distinct values among many int64 values in limited memory, by an external merge sort.
 * StartSecondRuns gathers values in a vector and spills them as sorted runs to a RunScratch file,
 * merging runs as they pile up. Its read() then puts one cursor on each remaining run and one on
 * memory, and a heap joins them into one ascending stream, which CountNotAmong walks in pairs.
 * Sets may share a RunScratch, whose first failure then stops them all.
 */
#include "timeentries/start_second_runs.h"

#include <algorithm>
#include <optional>
#include <queue>
#include <string_view>
#include <utility>

namespace kavo::timeentries {
namespace {

using platform::Error;
using platform::Result;

// Runs merged at once, and the values read from the file per run at a
// time: the buffers of a merge take kFanIn * kReadValues * 8 bytes (1 MiB).
constexpr size_t kFanIn = 32;
constexpr size_t kReadValues = 4096;

// One run's values in ascending order: a stretch of the scratch file read
// kReadValues at a time, or values held in memory.
class RunCursor {
 public:
  RunCursor(RunScratch& scratch, uint64_t offset, uint64_t count)
      : scratch_(&scratch), offset_(offset), left_(count) {}
  // left_ stays 0 here, so fill() never touches the file. The values are borrowed: they must
  // outlive the cursor and stay unchanged.
  explicit RunCursor(std::span<const int64_t> values) : ready_(values) {}

  bool done() const { return ready_.empty(); }
  int64_t front() const { return ready_.front(); }
  // Moves past front(), reading more when the buffer is used up.
  Error advance() {
    ready_ = ready_.subspan(1);
    return fill();
  }
  // A file run starts with ready_ empty, so this must run once before done() or front() means
  // anything. buffer_ is resized only when ready_, which points into it, is used up. A run of 5000
  // values arrives as 4096, then 904.
  Error fill() {
    if (!ready_.empty() || left_ == 0) return Error();
    buffer_.resize(static_cast<size_t>(std::min<uint64_t>(left_, kReadValues)));
    if (Error err = scratch_->read(offset_, buffer_)) return err;
    offset_ += buffer_.size() * sizeof(int64_t);
    left_ -= buffer_.size();
    ready_ = buffer_;
    return Error();
  }

 private:
  RunScratch* scratch_ = nullptr;
  uint64_t offset_ = 0;
  uint64_t left_ = 0;  // values still in the file
  std::vector<int64_t> buffer_;
  std::span<const int64_t> ready_;
};

// The distinct values of several runs, ascending.
class MergedRuns final : public StartSecondRuns::Reader {
 public:
  explicit MergedRuns(std::vector<RunCursor> cursors) : cursors_(std::move(cursors)) {}
  // The heap points at cursors_.
  MergedRuns(const MergedRuns&) = delete;
  MergedRuns& operator=(const MergedRuns&) = delete;

  Result<bool> next(int64_t& value) override {
    if (!failed_.ok()) return {false, failed_};
    if (!started_) {
      started_ = true;
      for (size_t i = 0; i < cursors_.size(); ++i) {
        if (Error err = cursors_[i].fill()) return fail(err);
        if (!cursors_[i].done()) heap_.push(i);
      }
    }
    while (!heap_.empty()) {
      const size_t i = heap_.top();
      // The cursor's front is its key in the heap, so it leaves before advancing. It returns only
      // if values remain, as Later calls front() on whatever the heap holds.
      heap_.pop();
      const int64_t v = cursors_[i].front();
      if (Error err = cursors_[i].advance()) return fail(err);
      if (!cursors_[i].done()) heap_.push(i);
      // No run repeats a value, but two runs can share one; ascending order brings the copies
      // together.
      if (last_ && *last_ == v) continue;
      last_ = v;
      value = v;
      return {true, Error()};
    }
    return {false, Error()};
  }

 private:
  Result<bool> fail(Error err) {
    failed_ = std::move(err);
    return {false, failed_};
  }

  struct Later {
    const std::vector<RunCursor>* cursors;
    bool operator()(size_t a, size_t b) const {
      return (*cursors)[a].front() > (*cursors)[b].front();
    }
  };

  std::vector<RunCursor> cursors_;
  std::priority_queue<size_t, std::vector<size_t>, Later> heap_{Later{&cursors_}};
  bool started_ = false;
  std::optional<int64_t> last_;
  Error failed_;
};

}  // namespace

Result<uint64_t> RunScratch::append(std::span<const int64_t> values) {
  if (!failed_.ok()) return {0, failed_};
  if (!file_) {
    if (!open_) {
      failed_ = Error("no scratch space");
      return {0, failed_};
    }
    auto opened = open_();
    if (!opened.ok()) {
      failed_ = opened.err;
      return {0, failed_};
    }
    file_ = std::move(opened.value);
  }
  const uint64_t at = end_;
  const std::string_view bytes(reinterpret_cast<const char*>(values.data()),
                               values.size() * sizeof(int64_t));
  if (Error err = file_->WriteAt(at, bytes)) {
    failed_ = err;
    return {0, failed_};
  }
  end_ += bytes.size();
  return {at, Error()};
}

Error RunScratch::read(uint64_t offset, std::span<int64_t> into) {
  if (!failed_.ok()) return failed_;
  const std::span<char> bytes(reinterpret_cast<char*>(into.data()), into.size_bytes());
  // Without a file this counts as zero bytes, so a non-empty request fails as cut short. Read
  // failures are kept just like write failures.
  Result<size_t> got = file_ ? file_->ReadAt(offset, bytes) : Result<size_t>{0, Error()};
  if (!got.ok()) {
    failed_ = got.err;
  } else if (got.value != bytes.size()) {
    failed_ = Error::IO("scratch file cut short");
  }
  return failed_;
}

StartSecondRuns::StartSecondRuns(size_t memoryValues, RunScratch& scratch)
    : memoryValues_(std::max<size_t>(memoryValues, 1)), scratch_(scratch) {}
StartSecondRuns::~StartSecondRuns() = default;

Error StartSecondRuns::add(int64_t seconds) {
  // With room for 100 values, 51 or more distinct ones are spilled; 50 or fewer stay, leaving at
  // least half the room for later values.
  if (memory_.size() >= memoryValues_) {
    compact();
    // Spilling a run mostly of duplicates would only make more runs.
    if (memory_.size() > memoryValues_ / 2) {
      if (Error err = spill()) return err;
    }
  }
  if (memory_.capacity() == 0) memory_.reserve(memoryValues_);
  memory_.push_back(seconds);
  return Error();
}

void StartSecondRuns::compact() {
  std::sort(memory_.begin(), memory_.end());
  memory_.erase(std::unique(memory_.begin(), memory_.end()), memory_.end());
}

Error StartSecondRuns::spill() {
  auto at = scratch_.append(memory_);
  if (!at.ok()) return at.err;
  runs_.push_back(Run{at.value, memory_.size(), 0});
  memory_.clear();
  // Like carrying in counting: kFanIn runs of one level make one of the
  // next, so that at most kFanIn - 1 of each level stay.
  while (runs_.size() >= kFanIn && runs_[runs_.size() - kFanIn].level == runs_.back().level) {
    // Levels never rise from front to back while values are being added, so comparing both ends of
    // the last 32 runs is enough. One merge can complete a group on the next level, hence the
    // loop.
    if (Error err = mergeLast(kFanIn)) return err;
  }
  return Error();
}

Error StartSecondRuns::mergeLast(size_t n) {
  std::vector<RunCursor> cursors;
  int level = 0;
  for (size_t i = runs_.size() - n; i < runs_.size(); ++i) {
    cursors.emplace_back(scratch_, runs_[i].offset, runs_[i].count);
    level = std::max(level, runs_[i].level + 1);
  }
  MergedRuns merged(std::move(cursors));
  std::vector<int64_t> out;
  out.reserve(kReadValues);
  Run run{0, 0, level};
  // Nothing else appends during the merge, so the pieces lie end to end and only the first sets
  // the offset: 10,000 values go out as 4096, 4096 and 1808.
  const auto flush = [&]() -> Error {
    auto at = scratch_.append(out);
    if (!at.ok()) return at.err;
    if (run.count == 0) run.offset = at.value;
    run.count += out.size();
    out.clear();
    return Error();
  };
  for (;;) {
    int64_t v = 0;
    auto more = merged.next(v);
    if (!more.ok()) return more.err;
    if (!more.value) break;
    out.push_back(v);
    if (out.size() == kReadValues) {
      if (Error err = flush()) return err;
    }
  }
  if (!out.empty()) {
    if (Error err = flush()) return err;
  }
  // The old runs leave the list only once the merged one is fully written; their bytes stay in the
  // file.
  runs_.resize(runs_.size() - n);
  runs_.push_back(run);
  return Error();
}

Result<std::unique_ptr<StartSecondRuns::Reader>> StartSecondRuns::read() {
  compact();
  // This may mix levels: 40 runs become 9 in one step. Memory adds a cursor without a read buffer,
  // so the final merge has at most 33 sources.
  while (runs_.size() > kFanIn) {
    if (Error err = mergeLast(kFanIn)) return {nullptr, err};
  }
  std::vector<RunCursor> cursors;
  for (const Run& run : runs_) cursors.emplace_back(scratch_, run.offset, run.count);
  cursors.emplace_back(memory_);
  return {std::make_unique<MergedRuns>(std::move(cursors)), Error()};
}

Result<uint64_t> CountNotAmong(StartSecondRuns& candidates, StartSecondRuns& taken) {
  auto c = candidates.read();
  if (!c.ok()) return {0, c.err};
  auto t = taken.read();
  if (!t.ok()) return {0, t.err};
  uint64_t count = 0;
  int64_t a = 0;
  int64_t b = 0;
  auto haveB = t.value->next(b);
  if (!haveB.ok()) return {0, haveB.err};
  for (;;) {
    auto haveA = c.value->next(a);
    if (!haveA.ok()) return {0, haveA.err};
    if (!haveA.value) return {count, Error()};
    // b stays where it is once it reaches or passes a, ready for the next candidate. With
    // candidates {1, 2, 3} and taken {2, 5}, 1 counts, 2 matches, and 3 moves b to 5 and counts,
    // giving 2.
    while (haveB.value && b < a) {
      haveB = t.value->next(b);
      if (!haveB.ok()) return {0, haveB.err};
    }
    if (!haveB.value || b != a) ++count;
  }
}

}  // namespace kavo::timeentries

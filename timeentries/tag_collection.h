#pragma once

#include <cstddef>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo::timeentries {

// The longest tag an entry may hold, in bytes: the same for kavo's own
// commands and for what kavo-import reads, so that whatever kavo stores
// can be exported and imported again.
inline constexpr size_t kMaxTagBytes = size_t{1} << 20;

// The ordered tags of one time entry, in insertion order. The collection
// itself allows duplicates; only TimeEntry::AddTag avoids them. Positions
// count from 0.
//
// An invalid position given to Insert or Remove is reported by one line on
// the collection's output stream and otherwise ignored. That stream is the
// process's standard output unless SetOutput names another (tests do);
// "*out" must remain live while the collection may use it. Nothing else
// here prints.
class TagCollection {
 public:
  TagCollection() = default;
  explicit TagCollection(std::vector<std::string> tags) : list_(std::move(tags)) {}

  // Number of tags.
  int Length() const { return static_cast<int>(list_.size()); }

  // The tag at `pos` when 0 <= pos < Length(); otherwise the empty text.
  std::string Get(int pos) const;

  // Position of the first tag equal to `tag` (exact, case-sensitive), or -1.
  int Index(std::string_view tag) const;

  // Inserts `tag` so that it ends up at `pos`; later tags move one place
  // back. Valid positions are 0..Length() (Length() appends). Otherwise
  // prints "kavo: Attempted to insert string at invalid index" and leaves
  // the collection unchanged.
  void Insert(int pos, std::string tag);

  // Removes the tag at `pos`; later tags move one place forward. Valid
  // positions are 0..Length()-1. Otherwise prints "kavo: Attempted to
  // remove tag at invalid index" and leaves the collection unchanged.
  void Remove(int pos);

  // Appends `tag` (Insert at Length()); duplicates are kept.
  void Push(std::string tag) { Insert(Length(), std::move(tag)); }

  // The tags in order, for iteration.
  const std::vector<std::string>& List() const { return list_; }

  // Where the invalid-position lines go. REQUIRES: out != nullptr.
  void SetOutput(std::ostream* out) { out_ = out; }

 private:
  std::vector<std::string> list_;
  std::ostream* out_ = &std::cout;
};

}  // namespace kavo::timeentries

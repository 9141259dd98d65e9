/*
 * Bounds-checked access and editing for an ordered tag list: failed lookups return an empty text
 * or -1 silently, while edits at a bad position print a line and change nothing.
 */
#include "timeentries/tag_collection.h"

#include <cstddef>

namespace kavo::timeentries {

std::string TagCollection::Get(int pos) const {
  if (pos < 0 || pos >= Length()) return std::string();
  return list_[static_cast<std::size_t>(pos)];
}

int TagCollection::Index(std::string_view tag) const {
  for (int i = 0; i < Length(); ++i) {
    if (list_[static_cast<std::size_t>(i)] == tag) return i;
  }
  return -1;
}

void TagCollection::Insert(int pos, std::string tag) {
  // Unlike in Get and Remove, pos == Length() passes: inserting before end() is valid, and Push
  // relies on it.
  if (pos < 0 || pos > Length()) {
    *out_ << "kavo: Attempted to insert string at invalid index\n";
    return;
  }
  list_.insert(list_.begin() + pos, std::move(tag));
}

void TagCollection::Remove(int pos) {
  if (pos < 0 || pos >= Length()) {
    *out_ << "kavo: Attempted to remove tag at invalid index\n";
    return;
  }
  list_.erase(list_.begin() + pos);
}

}  // namespace kavo::timeentries

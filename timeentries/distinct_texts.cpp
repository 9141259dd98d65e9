#include "timeentries/distinct_texts.h"

#include <utility>

namespace kavo::timeentries {

void DistinctTexts::addAt(size_t i, Slot slot, std::string_view text) {
  slot.index = static_cast<uint32_t>(texts_.size());
  texts_.emplace_back(text);
  slots_[i] = slot;
  if (texts_.size() * 2 <= slots_.size()) return;
  // Twice the room, every text in its new place.
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  --shift_;
  mask_ = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.index == kFree) continue;
    size_t at = spread(s) >> shift_;
    while (slots_[at].index != kFree) at = (at + 1) & mask_;
    slots_[at] = s;
  }
}

void DistinctTexts::AddAll(const DistinctTexts& other) {
  for (const std::string& text : other.texts_) Add(text);
}

}  // namespace kavo::timeentries

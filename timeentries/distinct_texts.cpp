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

uint64_t DistinctTexts::mixOf(std::string_view text) {
  // Every word, the last one ending with the text; each step spreads the
  // bits of what came before, so that texts alike but for their middle
  // part differ.
  uint64_t mix = 0;
  size_t at = 0;
  for (; at + 8 < text.size(); at += 8) mix = (mix ^ load8(text.data() + at)) * 0x9E3779B97F4A7C15;
  return (mix ^ load8(text.data() + text.size() - 8)) * 0xD6E8FEB86659FD93;
}

void DistinctTexts::AddAll(const DistinctTexts& other) {
  for (const std::string& text : other.texts_) Add(text);
}

}  // namespace kavo::timeentries

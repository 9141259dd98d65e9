#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo::timeentries {

// The distinct texts of many that repeat, as the tags of a history do: each
// one met is found with one lookup in a table of its length and its first
// and last eight bytes, which for a text of up to 16 bytes are the whole
// text (a longer one's last word is a mix of all of its words); only a new
// one is copied.
class DistinctTexts {
 public:
  DistinctTexts() : slots_(mask_ + 1) {}

  // Adds `text` unless it is there already.
  void Add(std::string_view text) {
    const Slot probe = slotOf(text);
    for (size_t i = spread(probe) >> shift_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.index == kFree) return addAt(i, probe, text);
      if (slot.size == probe.size && slot.head == probe.head && slot.tail == probe.tail &&
          (probe.size <= 16 ||
           std::memcmp(texts_[slot.index].data(), text.data(), text.size()) == 0)) {
        return;
      }
    }
  }

  // Adds every text of `other`.
  void AddAll(const DistinctTexts& other);

  // The texts, each once, in the order they were first added.
  std::vector<std::string> TakeTexts() && { return std::move(texts_); }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  static constexpr int kFirstSlotBits = 6;

  struct Slot {
    uint64_t head = 0;  // the first eight bytes (of a shorter text: see slotOf)
    uint64_t tail = 0;  // the last eight (of a longer text: mixOf)
    uint32_t size = 0;
    uint32_t index = kFree;  // in texts_
  };

  static uint64_t load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static uint64_t load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // The slot `text` would take, but its index. Bytes are read only inside
  // the text: the words of a text shorter than eight bytes are made of
  // pieces that still cover every byte.
  static Slot slotOf(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    Slot s;
    s.size = static_cast<uint32_t>(n);
    if (n > 16) {
      s.head = load8(p);
      s.tail = mixOf(text);
    } else if (n >= 8) {
      s.head = load8(p);
      s.tail = load8(p + n - 8);
    } else if (n >= 4) {
      s.head = load4(p);
      s.tail = load4(p + n - 4);
    } else if (n > 0) {
      s.head = uint64_t{static_cast<unsigned char>(p[0])} |
               uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
               uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
    return s;
  }
  // The slot's words mixed: a search starts at its top bits, the ones that
  // every byte reaches.
  static uint64_t spread(const Slot& s) {
    return (s.head * 0x9E3779B97F4A7C15 ^ s.tail ^ s.size) * 0xD6E8FEB86659FD93;
  }

  // Fills the free slot i with `slot` and a copy of its text, and grows
  // the table when it is half full.
  void addAt(size_t i, Slot slot, std::string_view text);
  // The last word of a text longer than 16 bytes.
  static uint64_t mixOf(std::string_view text);

  size_t mask_ = (size_t{1} << kFirstSlotBits) - 1;  // slots, less one
  int shift_ = 64 - kFirstSlotBits;                  // spread >> shift_ is a slot
  std::vector<Slot> slots_;                          // a power of two of them, at most half in use
  std::vector<std::string> texts_;
};

}  // namespace kavo::timeentries

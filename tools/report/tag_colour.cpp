#include "tools/report/tag_colour.h"

#include <array>
#include <cstdint>

namespace kavo::tools::report {
namespace {

// Okabe-Ito without its black, which text and gridlines use.
constexpr std::array<const char*, 7> kPalette = {"#E69F00", "#56B4E9", "#009E73", "#F0E442",
                                                 "#0072B2", "#D55E00", "#CC79A7"};
constexpr const char* kNoTagColour = "#999999";

// FNV-1a: fixed for all time, unlike std::hash.
uint32_t fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

TagStyle TagStyleOf(const std::optional<std::string>& tag) {
  if (!tag) return {kNoTagColour, 0, -1};
  const uint32_t colours = static_cast<uint32_t>(kPalette.size());
  const uint32_t index = fnv1a(*tag) % (colours * 3);
  return {kPalette[index % colours], static_cast<int>(index / colours), static_cast<int>(index)};
}

}  // namespace kavo::tools::report

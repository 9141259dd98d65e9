/*
 * Draws a progress line over itself with carriage returns, and wipes it with blanks. The width
 * last drawn links the two: update() records it and finish() uses it.
 */
#include "tools/import/progress_bar.h"

#include <utility>

namespace kavo::tools {

namespace {
constexpr int kBarWidth = 30;
constexpr double kRedrawSeconds = 0.1;
}  // namespace

std::string GroupedCount(size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 9842 that is before the 8.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

ProgressBar::ProgressBar(std::ostream& out, bool enabled, std::function<double()> elapsed,
                         double delay)
    : out_(out), enabled_(enabled), elapsed_(std::move(elapsed)), delay_(delay) {}

void ProgressBar::update(const std::string& label, size_t done, size_t total) {
  if (!enabled_ || total == 0) return;
  const double now = elapsed_();
  if (now < delay_) return;
  // A negative lastDraw_ means nothing is drawn yet. The final update, with done equal to total,
  // skips the time limit so the bar ends full.
  if (lastDraw_ >= 0 && now - lastDraw_ < kRedrawSeconds && done < total) return;
  lastDraw_ = now;
  const size_t filled = done * kBarWidth / total;
  std::string line = "\r" + label + " [" + std::string(filled, '#') +
                     std::string(kBarWidth - filled, ' ') + "] " + GroupedCount(done) + "/" +
                     GroupedCount(total);
  // A shorter line than the one before leaves its tail; blank it out.
  const size_t width = line.size() - 1;
  if (width < drawnWidth_) line += std::string(drawnWidth_ - width, ' ');
  drawnWidth_ = std::max(drawnWidth_, width);
  out_ << line << std::flush;
}

void ProgressBar::finish() {
  if (drawnWidth_ == 0) return;
  out_ << "\r" << std::string(drawnWidth_, ' ') << "\r" << std::flush;
  drawnWidth_ = 0;
}

}  // namespace kavo::tools

#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace kavo::tools {

// A one-line progress bar on a terminal, for work that turns out to be
// slow: nothing is drawn until `delay` seconds have passed, so a quick run
// leaves no trace, and nothing at all when `enabled` is false (the stream
// is no terminal). Redrawn at most ten times a second.
class ProgressBar {
 public:
  // `elapsed` gives the seconds since the work began.
  ProgressBar(std::ostream& out, bool enabled, std::function<double()> elapsed, double delay = 1.0);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  // Clears the bar, so that what is printed next starts a clean line.
  ~ProgressBar() { finish(); }

  // `label` is what is being done ("Checking", "Writing").
  void update(const std::string& label, size_t done, size_t total);
  // Clears the bar if one was drawn.
  void finish();

 private:
  std::ostream& out_;
  bool enabled_;
  std::function<double()> elapsed_;
  double delay_;
  double lastDraw_ = -1;
  size_t drawnWidth_ = 0;
};

// A count with a comma between groups of three digits: 9842 -> "9,842".
std::string GroupedCount(size_t n);

}  // namespace kavo::tools

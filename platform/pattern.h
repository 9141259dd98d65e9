#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/time.h"

namespace kavo::platform {

// The reading of a text by a pattern, before any zone is applied. Fields
// that the pattern does not hold keep their defaults, so a pattern without
// a date yields year 0, 1 January.
struct ParsedTime {
  int64_t year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanosecond = 0;     // from a fraction after ss; truncated to 9 digits
  bool has_date = false;  // the pattern holds a year, month or day token
  // A zone typed with Zoff ("Z" gives 0), or with ZONE as GMT+h / GMT-h
  // (and UTC or GMT alone, which give 0).
  std::optional<int> offset;
  // The abbreviation read by ZONE, as typed ("CET", "GMT+2"); empty if none.
  std::string abbreviation;
};

// A date-time pattern, compiled once from its text. Tokens are
//   YYYY YY MM Mon DD _D hh h mm ss AMPM Zoff ZONE
// matched greedily from left to right, the longest token first ("hhmm" is
// hh then mm; "Mon" wins over "MM"); every other character stands for
// itself. Compiling cannot fail.
class Pattern {
 public:
  Pattern() = default;
  explicit Pattern(std::string_view text);

  const std::string& text() const { return text_; }

  // `t` rendered in its own zone:
  //   YYYY year, at least four digits   YY year mod 100, two digits
  //   MM month 01..12                   Mon Jan..Dec
  //   DD day 01..31                     _D day, blank-padded to two
  //   hh hour 00..23                    h hour 1..12, no leading zero
  //   mm minute 00..59                  ss second 00..59 (no fraction)
  //   AMPM AM or PM                     Zoff Z for offset 0, else +hh:mm/-hh:mm
  //   ZONE the zone's abbreviation, or for a zone without one the offset
  //        as +hhmm / -hhmm.
  std::string format(const Time& t) const;

  // Reads `input`, which the pattern must consume completely. Tokens read:
  //   YYYY exactly four digits           YY two digits, 69..99 -> 1969..1999,
  //                                          00..68 -> 2000..2068
  //   MM two digits 01..12               Mon Jan..Dec in any letter case
  //   DD two digits                      _D optional blank, then 1 or 2 digits
  //   hh 1 or 2 digits 0..23             h 1 or 2 digits 0..12
  //      (two whenever the second character is a digit)
  //   mm two digits 00..59               ss two digits 00..59, optionally
  //                                          followed by "." and 1+ digits
  //   AMPM "AM" or "PM" exactly; PM adds 12 to an hour below 12, AM makes 12 0
  //   Zoff "Z", or a sign, two digits, ":" and two digits
  //   ZONE UTC; GMT optionally followed by a sign and hours 0..23; ChST, MeST,
  //        WITA; or a run of upper-case letters three long, or four or five
  //        long and ending in T
  // Every other pattern character must appear exactly. The day must exist
  // in its month (29 February only in leap years; year 0 is one).
  // On failure the value is default and the error says what went wrong,
  // for example: parsing time "2024-13-01" as "YYYY-MM-DD": month out of range
  [[nodiscard]] Result<ParsedTime> parse(std::string_view input) const;

  enum class Token : uint8_t {
    kLiteral,
    kYYYY,
    kYY,
    kMM,
    kMon,
    kDD,
    kUnderD,
    khh,
    kh,
    kmm,
    kss,
    kAMPM,
    kZoff,
    kZONE
  };
  struct Item {
    Token token = Token::kLiteral;
    std::string literal;  // for kLiteral: a run of plain characters
  };
  const std::vector<Item>& items() const { return items_; }

 private:
  std::string text_;
  std::vector<Item> items_;
};

// Pattern(pattern).format(t), for one-off renderings.
std::string FormatTime(const Time& t, std::string_view pattern);

// The 25 accepted time formats, in the order they are tried:
// "hhmm", "hh:mm", "h:mmAMPM", "YYYY-MM-DDThh:mm:ssZoff", ...,
// "YYYYMMDDThhmmss". The storage is static.
std::span<const std::string_view> AcceptedFormats();

// The accepted formats, each compiled, in the same order.
std::vector<Pattern> CompileAcceptedFormats();

// An ordered list of patterns that is compiled the first time it is read.
// Start-up installs the accepted formats as one of these, so an invocation
// that never reads or shows a typed time does not compile them. Reading
// fills a cache inside a const object: not for use from several threads.
class PatternList {
 public:
  PatternList() = default;
  // The texts are compiled on first read; their storage must outlive the
  // list (AcceptedFormats() is static).
  explicit PatternList(std::span<const std::string_view> texts) : texts_(texts) {}
  // A list compiled already; implicit, so a compiled vector can be
  // installed as it is.
  PatternList(std::vector<Pattern> compiled) : compiled_(std::move(compiled)), isCompiled_(true) {}

  size_t size() const { return isCompiled_ ? compiled_.size() : texts_.size(); }

  // The compiled patterns, in order.
  std::span<const Pattern> patterns() const;
  const Pattern* begin() const { return patterns().data(); }
  const Pattern* end() const { return begin() + size(); }

 private:
  std::span<const std::string_view> texts_;
  mutable std::vector<Pattern> compiled_;
  mutable bool isCompiled_ = false;
};

// The accepted formats as a list compiled on first read.
PatternList AcceptedFormatList();

// The instant that help renders patterns from: Monday 2006-01-02 15:04:05
// in a fixed zone of offset -07:00 named MST.
Time ReferenceTime();

// `pattern` rendered from ReferenceTime(): "hh:mm" gives "15:04",
// "h:mmAMPM" gives "3:04PM", "Mon _D hh:mm:ss" gives "Jan  2 15:04:05".
std::string RenderPatternExample(std::string_view pattern);

}  // namespace kavo::platform

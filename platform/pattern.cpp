/*
 * Turns time patterns such as "YYYY-MM-DD hh:mm" into a list of tokens and literal stretches, then
 * walks that list either to print a Time or to read one from text. The constructor does the
 * splitting once; format and parse share its items_ and do not change them. parse consumes its
 * input from the left and settles what depends on several elements, such as AM/PM and the length
 * of the month, after the last item. The functions at the end offer the built-in formats as texts,
 * as compiled patterns or as a list compiled on first use.
 */
#include "platform/pattern.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "platform/time_quote.h"

namespace kavo::platform {

namespace {

using Token = Pattern::Token;

struct TokenName {
  std::string_view text;
  Token token;
};

// Longest first, so that at every position the longest token wins.
constexpr std::array<TokenName, 13> kTokens = {{
    {"YYYY", Token::kYYYY},
    {"AMPM", Token::kAMPM},
    {"Zoff", Token::kZoff},
    {"ZONE", Token::kZONE},
    {"Mon", Token::kMon},
    {"YY", Token::kYY},
    {"MM", Token::kMM},
    {"DD", Token::kDD},
    {"_D", Token::kUnderD},
    {"hh", Token::khh},
    {"mm", Token::kmm},
    {"ss", Token::kss},
    {"h", Token::kh},
}};

// Indexed by month number less one. parse compares exactly three letters, so each entry must have
// three.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The array size is written out, so adding or removing a format means changing the 25 as well. The
// functions below hand the formats on in this order.
constexpr std::array<std::string_view, 25> kAcceptedFormats = {
    "hhmm",
    "hh:mm",
    "h:mmAMPM",
    "YYYY-MM-DDThh:mm:ssZoff",
    "YYYY-MM-DDThh:mm:ss",
    "YYYY-MM-DDThh:mm",
    "Mon _D hh:mm:ss",
    "DD Mon YY hh:mm:ss",
    "DD Mon YY hh:mm ZONE",
    "MM/DD/YYYY hh:mm",
    "MM/DD/YYYY hh:mm:ss",
    "MM/DD/YY hh:mm",
    "MM/DD/YY hh:mm:ss",
    "YYYY-MM-DD",
    "YYYY-MM-DD hh:mm",
    "YYYY-MM-DD hh:mm:ss",
    "YYYYMMDD",
    "YYYYMMDD hh:mm",
    "YYYYMMDD hh:mm:ss",
    "YYYYMMDD hhmm",
    "YYYYMMDD hhmmss",
    "YYYYMMDDThh:mm",
    "YYYYMMDDThh:mm:ss",
    "YYYYMMDDThhmm",
    "YYYYMMDDThhmmss",
};

// The way back from token to pattern text, used for error messages. Literals are not in the table
// and give an empty text, so parse takes their own text instead.
std::string_view tokenText(Token t) {
  for (const TokenName& n : kTokens) {
    if (n.token == t) return n.text;
  }
  return "";
}

// Plain ASCII tests, independent of the locale and defined for negative char values, unlike the
// ones in <cctype>.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

char lowerAscii(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// `v` in at least `width` digits, zero-filled; a sign in front when negative.
void appendPadded(std::string& out, int64_t v, int width, char fill = '0') {
  // Negating as unsigned keeps the lowest int64_t value defined, which has no positive
  // counterpart. The 24 characters below are enough for the 20 digits of the largest uint64_t.
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, mag).ptr;
  const auto n = end - digits;
  if (v < 0) out += '-';
  // The sign is not counted in the width: -5 in width 2 becomes "-05".
  if (n < width) out.append(static_cast<size_t>(width - n), fill);
  out.append(digits, static_cast<size_t>(n));
}

// The offset as sign, hours and minutes (seconds of odd historical offsets
// are not shown), with `sep` between hours and minutes.
void appendOffset(std::string& out, int offset, std::string_view sep) {
  // The sign is written on its own because the hours can be zero: -1800 seconds gives "-00:30"
  // with a colon as `sep`, where the hour number alone would lose the minus.
  out += offset < 0 ? '-' : '+';
  const int minutes = std::abs(offset) / 60;
  appendPadded(out, minutes / 60, 2);
  out += sep;
  appendPadded(out, minutes % 60, 2);
}

// Reads one or two digits (two when the second character is a digit), or
// exactly two when `fixed`. Returns -1 when there is no number.
int readNumber(std::string_view& s, bool fixed) {
  if (s.empty() || !isDigit(s[0])) return -1;
  if (s.size() < 2 || !isDigit(s[1])) {
    if (fixed) return -1;
    const int v = s[0] - '0';
    s.remove_prefix(1);
    return v;
  }
  const int v = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return v;
}

// Length of a zone abbreviation at the start of `s`, 0 when there is none.
// GMT may carry a signed whole hour 0..23 ("GMT+2"); an offset that does
// not fit is left unread.
size_t zoneLength(std::string_view s, std::optional<int>& offset) {
  if (s.size() < 3) return 0;
  // These two contain small letters, so the count of capitals below would miss them.
  if (s.starts_with("ChST") || s.starts_with("MeST")) return 4;
  if (s.starts_with("GMT")) {
    offset = 0;
    std::string_view rest = s.substr(3);
    if (rest.empty() || (rest[0] != '+' && rest[0] != '-')) return 3;
    size_t i = 1;
    int hours = 0;
    // Stops as soon as the value passes 23, so a long run of digits cannot overflow. "GMT+25"
    // reaches 25 and returns 3, which leaves "+25" to the caller.
    while (i < rest.size() && isDigit(rest[i]) && hours <= 23) {
      hours = hours * 10 + (rest[i] - '0');
      ++i;
    }
    if (i == 1 || hours > 23) return 3;
    // "GMT-3" gives -10800 seconds and, with i at 2, a length of 5.
    offset = (rest[0] == '-' ? -1 : 1) * hours * 3600;
    return 3 + i;
  }
  // Counts up to six capitals although five is the longest accepted, so that a longer run is
  // refused and not cut to a zone name.
  size_t upper = 0;
  while (upper < s.size() && upper < 6 && isUpper(s[upper])) ++upper;
  switch (upper) {
    case 3:
      if (s.starts_with("UTC")) offset = 0;
      return 3;
    // Four or five capitals must end in T, as in "CEST"; WITA is the exception. Three capitals are
    // taken whatever they are.
    case 4:
      return s[3] == 'T' || s.starts_with("WITA") ? 4 : 0;
    case 5:
      return s[4] == 'T' ? 5 : 0;
    default:
      return 0;
  }
}

}  // namespace

// Takes a token wherever one matches and treats everything else as literal text, so any text makes
// a pattern. "h:mmAMPM" becomes kh, the literal ":", kmm and kAMPM. Token letters cannot be
// escaped: an "h" inside a word is read as the hour.
Pattern::Pattern(std::string_view text) : text_(text) {
  size_t i = 0;
  while (i < text.size()) {
    const TokenName* found = nullptr;
    for (const TokenName& n : kTokens) {
      if (text.substr(i).starts_with(n.text)) {
        found = &n;
        // The first match is the longest one, thanks to the order of kTokens.
        break;
      }
    }
    if (found != nullptr) {
      items_.push_back(Item{found->token, std::string()});
      i += found->text.size();
      continue;
    }
    // Neighbouring literal characters are joined into one item, so parse compares and reports them
    // as a whole. This relies on a fresh Item{} being a literal.
    if (items_.empty() || items_.back().token != Token::kLiteral) items_.push_back(Item{});
    items_.back().literal += text[i];
    ++i;
  }
}

// Appends the text of each item in turn; a pattern without tokens comes out unchanged.
std::string Pattern::format(const Time& t) const {
  const CivilTime c = t.civil();
  std::string out;
  out.reserve(text_.size() + 8);
  for (const Item& item : items_) {
    switch (item.token) {
      case Token::kLiteral:
        out += item.literal;
        break;
      case Token::kYYYY:
        appendPadded(out, c.year, 4);
        break;
      case Token::kYY:
        // Adding 100 before the second remainder keeps negative years in 0..99: -1 gives 99.
        appendPadded(out, (c.year % 100 + 100) % 100, 2);
        break;
      case Token::kMM:
        appendPadded(out, c.month, 2);
        break;
      case Token::kMon:
        out += kMonths[static_cast<size_t>(c.month - 1)];
        break;
      case Token::kDD:
        appendPadded(out, c.day, 2);
        break;
      case Token::kUnderD:
        appendPadded(out, c.day, 2, ' ');
        break;
      case Token::khh:
        appendPadded(out, c.hour, 2);
        break;
      case Token::kh:
        // Twelve-hour clock: 0 and 12 print as 12, 13 as 1, without a leading zero.
        appendPadded(out, c.hour % 12 == 0 ? 12 : c.hour % 12, 1);
        break;
      case Token::kmm:
        appendPadded(out, c.minute, 2);
        break;
      case Token::kss:
        appendPadded(out, c.second, 2);
        break;
      case Token::kAMPM:
        out += c.hour >= 12 ? "PM" : "AM";
        break;
      case Token::kZoff:
        if (c.offset == 0) {
          out += 'Z';
        } else {
          appendOffset(out, c.offset, ":");
        }
        break;
      // A zone without an abbreviation is shown by its offset without a colon, such as "-0700".
      case Token::kZONE: {
        const ZoneInfo info = t.zoneInfo();
        if (info.abbreviation.empty()) {
          appendOffset(out, info.offset, "");
        } else {
          out += info.abbreviation;
        }
        break;
      }
    }
  }
  return out;
}

// `s` is what remains of the input, and each item removes what it matched. Fields that the pattern
// does not mention keep the defaults of ParsedTime. The first item that does not fit ends the
// parse with an error that quotes the remainder.
Result<ParsedTime> Pattern::parse(std::string_view input) const {
  ParsedTime p;
  std::string_view s = input;
  bool pm = false;
  bool am = false;
  auto cannotParse = [&](std::string_view element) {
    return Fail<ParsedTime>(Error::InvalidArgument("parsing time " + QuoteText(input) + " as " +
                                                   QuoteText(text_) + ": cannot parse " +
                                                   QuoteText(s) + " as " + QuoteText(element)));
  };
  auto outOfRange = [&](std::string_view what) {
    return Fail<ParsedTime>(Error::InvalidArgument("parsing time " + QuoteText(input) + ": " +
                                                   std::string(what) + " out of range"));
  };

  for (const Item& item : items_) {
    const std::string_view element =
        item.token == Token::kLiteral ? std::string_view(item.literal) : tokenText(item.token);
    // Kept for the day case, which may skip a space before it finds out that no number follows.
    const std::string_view before = s;
    switch (item.token) {
      case Token::kLiteral:
        if (!s.starts_with(item.literal)) return cannotParse(element);
        s.remove_prefix(item.literal.size());
        break;
      case Token::kYYYY: {
        // Exactly four digits are taken; a fifth is left for the next item to match or refuse.
        if (s.size() < 4 || !isDigit(s[0]) || !isDigit(s[1]) || !isDigit(s[2]) || !isDigit(s[3])) {
          return cannotParse(element);
        }
        p.year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
        s.remove_prefix(4);
        p.has_date = true;
        break;
      }
      case Token::kYY: {
        const int v = readNumber(s, true);
        if (v < 0) return cannotParse(element);
        // Two-digit years cover 1969 to 2068: 69 becomes 1969 and 68 becomes 2068.
        p.year = v >= 69 ? 1900 + v : 2000 + v;
        p.has_date = true;
        break;
      }
      case Token::kMM: {
        const int v = readNumber(s, true);
        if (v < 0) return cannotParse(element);
        if (v < 1 || v > 12) return outOfRange("month");
        p.month = v;
        p.has_date = true;
        break;
      }
      case Token::kMon: {
        int found = 0;
        if (s.size() >= 3) {
          for (size_t m = 0; m < kMonths.size() && found == 0; ++m) {
            bool same = true;
            // Case is ignored here, so "JAN" and "jan" both match, while literals and AM/PM must
            // match exactly.
            for (size_t k = 0; k < 3; ++k)
              same = same && lowerAscii(s[k]) == lowerAscii(kMonths[m][k]);
            if (same) found = static_cast<int>(m) + 1;
          }
        }
        if (found == 0) return cannotParse(element);
        s.remove_prefix(3);
        p.month = found;
        p.has_date = true;
        break;
      }
      case Token::kDD:
      case Token::kUnderD: {
        // One padding space may stand before the day, so " 2", "2" and "12" all fit _D. DD needs
        // two digits.
        if (item.token == Token::kUnderD && !s.empty() && s[0] == ' ') s.remove_prefix(1);
        const int v = readNumber(s, item.token == Token::kDD);
        if (v < 0) {
          // Puts the skipped space back, so the message quotes the input from where this element
          // began.
          s = before;
          return cannotParse(element);
        }
        p.day = v;
        p.has_date = true;
        break;
      }
      case Token::khh:
      case Token::kh: {
        // A single digit is enough, even for hh: "9:05" fits hh:mm. Without a separator two digits
        // are taken when there are two, so "905" against hhmm reads hour 90 and is out of range.
        const int v = readNumber(s, false);
        if (v < 0) return cannotParse(element);
        if (v > (item.token == Token::khh ? 23 : 12)) return outOfRange("hour");
        p.hour = v;
        break;
      }
      case Token::kmm: {
        const int v = readNumber(s, true);
        if (v < 0) return cannotParse(element);
        if (v > 59) return outOfRange("minute");
        p.minute = v;
        break;
      }
      case Token::kss: {
        const int v = readNumber(s, true);
        if (v < 0) return cannotParse(element);
        if (v > 59) return outOfRange("second");
        p.second = v;
        // A fraction after the seconds is accepted although no token stands for it. A dot without
        // a digit behind it is left for the next item.
        if (s.size() >= 2 && s[0] == '.' && isDigit(s[1])) {
          s.remove_prefix(1);
          int ns = 0;
          int scale = 100'000'000;
          while (!s.empty() && isDigit(s[0])) {
            // Each digit counts a tenth of the one before: ".25" gives 200,000,000 + 50,000,000
            // nanoseconds. After nine digits the scale is 0, so further digits are read but add
            // nothing.
            ns += (s[0] - '0') * scale;
            scale /= 10;
            s.remove_prefix(1);
          }
          p.nanosecond = ns;
        }
        break;
      }
      case Token::kAMPM:
        if (s.starts_with("PM")) {
          // Only noted here, because the hour may come later in the pattern; it is applied after
          // the loop.
          pm = true;
        } else if (s.starts_with("AM")) {
          am = true;
        } else {
          return cannotParse(element);
        }
        s.remove_prefix(2);
        break;
      case Token::kZoff: {
        if (!s.empty() && s[0] == 'Z') {
          p.offset = 0;
          s.remove_prefix(1);
          break;
        }
        // Apart from "Z" the form is fixed at six characters, sign, two digits, colon, two digits,
        // which makes the indexes below valid.
        if (s.size() < 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') {
          return cannotParse(element);
        }
        // Separate views, because readNumber moves the one it is given; `s` must still be whole if
        // the element is refused.
        std::string_view hh = s.substr(1, 2);
        std::string_view mm = s.substr(4, 2);
        const int h = readNumber(hh, true);
        const int m = readNumber(mm, true);
        if (h < 0 || m < 0) return cannotParse(element);
        // The sign covers hours and minutes together: "-07:30" gives -(25200 + 1800) = -27000
        // seconds.
        p.offset = (s[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
        s.remove_prefix(6);
        break;
      }
      case Token::kZONE: {
        std::optional<int> offset;
        const size_t n = zoneLength(s, offset);
        if (n == 0) return cannotParse(element);
        p.abbreviation = std::string(s.substr(0, n));
        // Stays empty for a name such as "MST", so the caller can tell an unknown offset from a
        // zero one.
        p.offset = offset;
        s.remove_prefix(n);
        break;
      }
    }
  }
  // Every item matched but input is left over; a pattern has to cover the whole text.
  if (!s.empty()) {
    return Fail<ParsedTime>(Error::InvalidArgument("parsing time " + QuoteText(input) +
                                                   ": extra text: " + QuoteText(s)));
  }
  // 1 PM becomes 13 and 12 PM stays 12; 12 AM becomes 0. An hour already above 12 is left as it
  // is.
  if (pm && p.hour < 12) {
    p.hour += 12;
  } else if (am && p.hour == 12) {
    p.hour = 0;
  }
  // Checked last, because month and year may follow the day, as in "DD Mon YY". 31 April is
  // refused in any year, 29 February only outside leap years.
  if (p.day < 1 || p.day > DaysInMonth(p.year, p.month)) return outOfRange("day");
  return Result<ParsedTime>{std::move(p), {}};
}

// Splits the pattern anew on each call; a caller that prints many times with one pattern can keep
// a Pattern and call format.
std::string FormatTime(const Time& t, std::string_view pattern) {
  return Pattern(pattern).format(t);
}

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const std::string_view> AcceptedFormats() { return kAcceptedFormats; }

std::vector<Pattern> CompileAcceptedFormats() {
  return std::vector<Pattern>(kAcceptedFormats.begin(), kAcceptedFormats.end());
}

// Compiles the texts on the first call and returns the stored result afterwards. The flag is
// separate because a list without texts compiles to an empty vector too, which would otherwise
// look like not yet compiled. The span points into this object and must not outlive it.
std::span<const Pattern> PatternList::patterns() const {
  if (!isCompiled_) {
    compiled_ = std::vector<Pattern>(texts_.begin(), texts_.end());
    isCompiled_ = true;
  }
  return compiled_;
}

PatternList AcceptedFormatList() { return PatternList(kAcceptedFormats); }

// 2 January 2006, 15:04:05 at seven hours behind UTC. Month, day, hour, minute, second and year
// all differ, so an example shows which element is which.
Time ReferenceTime() {
  return Time::FromCalendar(2006, 1, 2, 15, 4, 5, 0, Zone::Fixed(-7 * 3600, "MST"));
}

// "MM/DD/YYYY hh:mm" gives "01/02/2006 15:04", and "h:mmAMPM" gives "3:04PM".
std::string RenderPatternExample(std::string_view pattern) {
  return Pattern(pattern).format(ReferenceTime());
}

}  // namespace kavo::platform

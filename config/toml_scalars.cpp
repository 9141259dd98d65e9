/*
 * Turns unquoted TOML numbers and date-times into values by walking an index through the input. A
 * number is first split into digit strings without underscores and only then converted, to a
 * 64-bit integer or, once a fraction or exponent was seen, to a double. A date-time is collected
 * field by field in a local, with range checks as soon as the date, the time or the offset is
 * complete. Outputs are written on success alone, so an error leaves the caller's values as they
 * were.
 */
#include "config/toml_scalars.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "config/toml_text.h"

namespace kavo::config {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits with single underscores between them from s at *i. Returns
// false when there is no digit or an underscore is not between two digits.
bool readDigits(std::string_view s, size_t* i, std::string* digits) {
  size_t start = *i;
  while (*i < s.size()) {
    char c = s[*i];
    if (isDigit(c)) {
      digits->push_back(c);
      ++*i;
    } else if (c == '_' && *i > start && isDigit(s[*i - 1]) && *i + 1 < s.size() &&
               isDigit(s[*i + 1])) {
      // The underscore is dropped, so 1_000 gives "1000". In "1__2" or "1_" reading stops at the
      // first underscore and the result is still true, so callers must check what follows.
      ++*i;
    } else {
      break;
    }
  }
  return *i > start && isDigit(s[*i - 1]);
}

// Reads exactly n digits at *i into *v.
bool fixedDigits(std::string_view s, size_t* i, int n, int* v) {
  // On failure *v is unchanged and *i stays at the character that did not fit, which the date-time
  // errors rely on.
  int r = 0;
  for (int k = 0; k < n; ++k) {
    if (*i >= s.size() || !isDigit(s[*i])) return false;
    r = r * 10 + (s[*i] - '0');
    ++*i;
  }
  *v = r;
  return true;
}

// month must be 1 to 12 because it indexes the table. February has 28 days in 1900 but 29 in 2000.
int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string ParseTomlNumber(std::string_view token, TomlValue* out) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  std::string intDigits;
  size_t intStart = i;
  if (!readDigits(token, &i, &intDigits)) return "invalid number " + QuoteText(token);
  // Underscores are already gone here, so 0 and -0 pass while 01 and 0_1 fail. Exponents skip this
  // check: 1e05 is accepted.
  if (intDigits.size() > 1 && token[intStart] == '0') {
    return "invalid number " + QuoteText(token) + ": leading zeros are not allowed";
  }
  bool isFloat = false;
  std::string frac, exp;
  if (i < token.size() && token[i] == '.') {
    ++i;
    isFloat = true;
    if (!readDigits(token, &i, &frac)) return "invalid float " + QuoteText(token);
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    isFloat = true;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) exp.push_back(token[i++]);
    std::string expDigits;
    if (!readDigits(token, &i, &expDigits)) return "invalid float " + QuoteText(token);
    exp += expDigits;
  }
  if (i != token.size()) return "invalid number " + QuoteText(token);

  if (!isFloat) {
    // Accumulate as a negative number so that the minimum value fits.
    int64_t v = 0;
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    for (char c : intDigits) {
      int d = c - '0';
      // Division rounds toward zero, which makes this test exact. With v = -922337203685477580 the
      // digit 8 still fits and gives the minimum, while 9 moves the bound to -922337203685477579
      // and is refused before v can overflow.
      if (v < (kMin + d) / 10) return "integer " + QuoteText(token) + " is out of range";
      v = v * 10 - d;
    }
    if (!negative) {
      // The minimum has no positive counterpart, so 9223372036854775808 without a minus must be
      // refused before the negation.
      if (v == kMin) return "integer " + QuoteText(token) + " is out of range";
      v = -v;
    }
    *out = TomlValue::Integer(v);
    return "";
  }
  // The text is rebuilt because from_chars accepts neither underscores nor a leading plus:
  // +1_000.5e+3 becomes 1000.5e+3. A plus in the exponent is fine.
  std::string text = negative ? "-" : "";
  text += intDigits;
  if (!frac.empty()) text += "." + frac;
  if (!exp.empty()) text += "e" + exp;
  double d = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), d);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return "float " + QuoteText(token) + " is out of range";
  }
  *out = TomlValue::Float(d);
  return "";
}

std::string ParseTomlDateTime(std::string_view in, size_t* used, TomlDateTime* out) {
  TomlDateTime dt;
  size_t i = 0;
  // Quotes the input up to and including the character at i, so "2024-1x" is shown through the x.
  // At the end of the input substr shortens the range.
  auto bad = [&]() { return "invalid date-time " + QuoteText(in.substr(0, i + 1)); };
  auto expect = [&](char c) {
    if (i < in.size() && in[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  if (!fixedDigits(in, &i, 4, &dt.year) || !expect('-') || !fixedDigits(in, &i, 2, &dt.month) ||
      !expect('-') || !fixedDigits(in, &i, 2, &dt.day)) {
    return bad();
  }
  // The month is tested before daysInMonth uses it as an index.
  if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > daysInMonth(dt.year, dt.month)) {
    return "invalid date " + QuoteText(in.substr(0, i));
  }
  if (!(expect('T') || expect('t')))
    return "dates without a time and zone offset are not supported";
  if (!fixedDigits(in, &i, 2, &dt.hour) || !expect(':') || !fixedDigits(in, &i, 2, &dt.minute) ||
      !expect(':') || !fixedDigits(in, &i, 2, &dt.second)) {
    return bad();
  }
  // A second of 60 is the leap second RFC 3339 allows.
  if (dt.hour > 23 || dt.minute > 59 || dt.second > 60) {
    return "invalid time " + QuoteText(in.substr(0, i));
  }
  if (expect('.')) {
    int n = 0;
    while (i < in.size() && isDigit(in[i])) {
      // Digits after the ninth are read but dropped, which truncates rather than rounds.
      if (n < 9) {
        dt.nanosecond = dt.nanosecond * 10 + (in[i] - '0');
        ++n;
      }
      ++i;
    }
    if (n == 0) return bad();
    // Scales a short fraction to nanoseconds: .5 is stored as 5 and then multiplied eight times to
    // 500000000.
    for (; n < 9; ++n) dt.nanosecond *= 10;
  }
  if (expect('Z') || expect('z')) {
    dt.offsetMinutes = 0;
  } else if (i < in.size() && (in[i] == '+' || in[i] == '-')) {
    bool neg = in[i] == '-';
    ++i;
    int oh, om;
    if (!fixedDigits(in, &i, 2, &oh) || !expect(':') || !fixedDigits(in, &i, 2, &om)) return bad();
    if (oh > 23 || om > 59) return "invalid zone offset " + QuoteText(in.substr(0, i));
    // The sign covers hours and minutes together, so -05:30 is -330.
    dt.offsetMinutes = (neg ? -1 : 1) * (oh * 60 + om);
  } else {
    return "date-times without a zone offset are not supported";
  }
  *used = i;
  *out = dt;
  return "";
}

}  // namespace kavo::config

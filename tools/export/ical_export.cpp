#include "tools/common/compact_time.h"
#include "tools/export/export_writers.h"

namespace kavo::tools {
namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// A byte sequence that is not UTF-8 becomes U+FFFD, as in the JSON forms.
std::string validUtf8(const std::string& s, bool* replaced) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      ok = isContinuationByte(static_cast<unsigned char>(s[i + k]));
    }
    if (ok && len > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      uint32_t cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kLeast[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      *replaced = true;
      ++i;
    }
  }
  return out;
}

// RFC 5545 TEXT: backslash, semicolon, comma and line breaks escaped.
std::string icalText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\;"; break;
      case ',': out += "\\,"; break;
      case '\n': out += "\\n"; break;
      case '\r': break;
      default: out += c;
    }
  }
  return out;
}

// A content line, folded after at most 75 octets (the continuation lines
// start with a blank), never inside a UTF-8 sequence.
std::string contentLine(const std::string& line) {
  std::string out;
  size_t width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (!isContinuationByte(c)) {
      size_t len = 1;
      while (i + len < line.size() && isContinuationByte(static_cast<unsigned char>(line[i + len]))) {
        ++len;
      }
      if (width + len > 75) {
        out += "\r\n ";
        width = 1;
      }
    }
    out += line[i];
    ++width;
  }
  return out + "\r\n";
}

}  // namespace

std::string IcalExport(const std::vector<StoredEntry>& entries, const platform::Time& now,
                       const LossNotice& notice) {
  std::string text = contentLine("BEGIN:VCALENDAR") + contentLine("VERSION:2.0") +
                     contentLine("PRODID:-//kavo//kavo-export//EN");
  const std::string stamp = FormatCompactUtc(now);
  for (const StoredEntry& s : entries) {
    const timeentries::TimeEntry& e = s.entry;
    if (e.IsRunning()) continue;
    bool replaced = false;
    std::string summary;
    std::string categories;
    for (const std::string& tag : e.GetTags()->List()) {
      const std::string escaped = icalText(validUtf8(tag, &replaced));
      summary += (summary.empty() ? "" : " ") + escaped;
      categories += (categories.empty() ? "" : ",") + escaped;
    }
    // An entry without a uuid still needs a UID: its start names it.
    const std::string uid = e.GetUUID().empty() ? "kavo-" + FormatCompactUtc(e.GetStart())
                                                : icalText(validUtf8(e.GetUUID(), &replaced));
    text += contentLine("BEGIN:VEVENT") + contentLine("UID:" + uid) +
            contentLine("DTSTAMP:" + stamp) +
            contentLine("DTSTART:" + FormatCompactUtc(e.GetStart())) +
            contentLine("DTEND:" + FormatCompactUtc(e.GetEnd()));
    if (!summary.empty()) {
      text += contentLine("SUMMARY:" + summary) + contentLine("CATEGORIES:" + categories);
    }
    text += contentLine("END:VEVENT");
    if (replaced && notice) notice(e);
  }
  return text + contentLine("END:VCALENDAR");
}

}  // namespace kavo::tools

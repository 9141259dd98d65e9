#include "tools/common/compact_time.h"
#include "tools/common/utf8.h"
#include "tools/export/export_writers.h"

namespace kavo::tools {
namespace {

// Bytes of the form 10xxxxxx, which follow the first byte of a multi-byte sequence.
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// RFC 5545 TEXT: backslash, semicolon, comma and line breaks escaped, and
// the control characters TEXT has no room for (all but the tab) dropped.
std::string icalText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ';':
        out += "\\;";
        break;
      case ',':
        out += "\\,";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += c;
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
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
    // Room is checked only at the first byte of a sequence and for its whole length, so no break
    // can fall inside it. With 74 octets on the line, a two-octet letter would make 76, and the
    // fold comes before it.
    if (!isContinuationByte(c)) {
      size_t len = 1;
      while (i + len < line.size() &&
             isContinuationByte(static_cast<unsigned char>(line[i + len]))) {
        ++len;
      }
      if (width + len > 75) {
        out += "\r\n ";
        // The blank that opens the continuation line counts towards its 75 octets.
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
    const timeentries::TimeEntry& e = *s.entry;
    if (e.IsRunning()) continue;
    bool replaced = false;
    std::string summary;
    std::string categories;
    for (const std::string& tag : e.GetTags()->List()) {
      const std::string escaped = icalText(ValidUtf8(tag, &replaced));
      summary += (summary.empty() ? "" : " ") + escaped;
      categories += (categories.empty() ? "" : ",") + escaped;
    }
    // An entry without a uuid still needs a UID: its start names it.
    const std::string uid = e.GetUUID().empty() ? "kavo-" + FormatCompactUtc(e.GetStart())
                                                : icalText(ValidUtf8(e.GetUUID(), &replaced));
    text += contentLine("BEGIN:VEVENT") + contentLine("UID:" + uid) +
            contentLine("DTSTAMP:" + stamp) +
            contentLine("DTSTART:" + FormatCompactUtc(e.GetStart())) +
            contentLine("DTEND:" + FormatCompactUtc(e.GetEnd()));
    if (summary.empty()) {
      text += contentLine("SUMMARY:(no tag)");
    } else {
      text += contentLine("SUMMARY:" + summary) + contentLine("CATEGORIES:" + categories);
    }
    text += contentLine("END:VEVENT");
    if (replaced && notice) notice(e);
  }
  return text + contentLine("END:VCALENDAR");
}

}  // namespace kavo::tools

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavo::tools {

// One CSV field as RFC 4180 writes it: a field holding a comma, a quote or
// a line break is quoted, its quotes doubled; any other stands as it is.
std::string CsvField(const std::string& s);

// A text cell: CsvField of `s`, where unless `keepFormulas` a text that
// begins with "=", "+", "-", "@", a tab, a carriage return or an apostrophe
// gets an apostrophe in front, so that a spreadsheet shows it as text
// instead of running it as a formula. A reader that drops the first
// character of a cell beginning with an apostrophe gets `s` back.
std::string CsvText(const std::string& s, bool keepFormulas);

// A list of tags as the text of one cell, read back by splitting at each
// blank that no backslash escapes: the tags joined by one blank, where in
// each tag a backslash is written "\\" and a blank "\ ", and an empty tag
// is written "\e". No tags give the empty text. A missing tag (the time of
// untagged entries in a report's top tags) is written "\-".
std::string CsvTagList(const std::vector<std::optional<std::string>>& tags);
std::string CsvTagList(const std::vector<std::string>& tags);

}  // namespace kavo::tools

#pragma once

// A strict reader of the HTML and SVG that kavo-report writes, for the
// tests: stricter than an HTML5 parser (every element closed explicitly,
// attribute values in double quotes, a short list of known elements and
// character references), so that a page it accepts parses without error
// in a browser. It also refuses what a self-contained page must not
// hold: scripts, event attributes and references to other resources.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::testing {

enum class Markup { kHtml, kSvg };

struct MarkupNode {
  std::string name;                               // "" for the document itself
  std::map<std::string, std::string> attributes;  // values decoded
  std::vector<size_t> children;                   // indexes of elements
  std::string text;                               // decoded text of the element and all below it
  size_t parent = 0;
};

struct MarkupDocument {
  std::string error;              // empty when the text passed every check
  std::vector<MarkupNode> nodes;  // nodes[0] is the document

  // Every element named `name` below `from`, in document order.
  std::vector<size_t> all(const std::string& name, size_t from = 0) const;
  // The same, only those whose `attribute` is `value`.
  std::vector<size_t> withAttribute(const std::string& name, const std::string& attribute,
                                    const std::string& value, size_t from = 0) const;
  const MarkupNode& operator[](size_t i) const { return nodes[i]; }
};

MarkupDocument ParseMarkup(std::string_view text, Markup kind);

}  // namespace kavo::testing

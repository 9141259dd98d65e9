/*
 * Parses a strict subset of HTML or SVG into a flat list of nodes and reports the first breach of
 * its rules as an error text with a byte position. ParseMarkup runs one Reader over the text:
 * encoding and characters are checked first, then tags, text and comments are consumed one at a
 * time, and rules on the whole document come last, once the tree is complete. The steps share a
 * read position, a stack of open elements and the document being built. Nodes refer to each other
 * by index, and the query methods walk those indexes from a given node downwards.
 */
#include "tests/markup_check.h"

#include <set>

#include "config/toml_text.h"

namespace kavo::testing {
namespace {

const std::set<std::string> kHtmlElements = {
    "html",    "head",  "meta",  "title", "style", "body", "header", "main", "footer",
    "section", "h1",    "h2",    "p",     "ul",    "li",   "span",   "data", "bdi",
    "figure",  "table", "thead", "tbody", "tfoot", "tr",   "th",     "td",   "svg"};
// These take no end tag and are never pushed on the open stack, so an explicit </meta> is an
// error.
const std::set<std::string> kVoid = {"meta"};
// Applies from an <svg> start tag down to its end. Names such as title and style are in both sets,
// but inside SVG they are read as ordinary elements, not as raw text.
const std::set<std::string> kSvgElements = {"svg",   "g",     "rect",  "line", "text",
                                            "tspan", "title", "style", "defs", "pattern"};
// Elements whose start closes an open <p>: inside one they are an error.
const std::set<std::string> kClosesP = {"header", "main", "footer", "section", "h1",
                                        "h2",     "p",    "ul",     "figure",  "table"};
// A parent listed here accepts just these children, and no text but white space. Parents that are
// not listed have no such limit.
const std::map<std::string, std::set<std::string>> kOnlyChildren = {
    {"table", {"thead", "tbody", "tfoot"}},
    {"thead", {"tr"}},
    {"tbody", {"tr"}},
    {"tfoot", {"tr"}},
    {"tr", {"th", "td"}},
    {"ul", {"li"}},
    {"html", {"head", "body"}}};
const std::map<std::string, std::string> kReferences = {
    {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ':';
}

// Good for one read(), since position, stack and document are not reset. It holds a view, so the
// text has to outlive it.
class Reader {
 public:
  Reader(std::string_view s, Markup kind) : s_(s), kind_(kind) { doc_.nodes.emplace_back(); }

  MarkupDocument read() {
    if (!config::IsValidUtf8(s_)) return fail("not UTF-8");
    if (std::string e = badCharacter(); !e.empty()) return fail(e);
    if (kind_ == Markup::kHtml) {
      if (!s_.starts_with("<!DOCTYPE html>")) return fail("no <!DOCTYPE html> first");
      i_ = std::string_view("<!DOCTYPE html>").size();
    } else if (s_.starts_with("<?xml ")) {
      i_ = s_.find("?>") + 2;
    }
    while (doc_.error.empty() && i_ < s_.size()) step();
    // The stack must be empty at the end of the text; the innermost element left on it is the one
    // named.
    if (doc_.error.empty() && open_.size() > 0)
      fail("<" + doc_.nodes[open_.back()].name + "> not closed");
    if (doc_.error.empty()) checkRoot();
    return doc_;
  }

 private:
  // Keeps the first error, so later calls, as from the loops in checkRoot, can't replace it.
  // Setting the error also ends the loop in read().
  MarkupDocument fail(const std::string& why) {
    if (doc_.error.empty()) doc_.error = why + " at byte " + std::to_string(i_);
    return doc_;
  }

  // Relies on the UTF-8 check made before it. The cast matters: with a signed char, bytes from
  // 0x80 up would be negative and count as below 0x20. A carriage return is refused too.
  std::string badCharacter() const {
    for (size_t k = 0; k < s_.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(s_[k]);
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
        return "control character at byte " + std::to_string(k);
      }
      // U+0080..U+009F and U+FFFE/U+FFFF in UTF-8.
      if (c == 0xC2 && k + 1 < s_.size() && static_cast<unsigned char>(s_[k + 1]) < 0xA0) {
        return "C1 control at byte " + std::to_string(k);
      }
      if (s_.substr(k, 2) == "\xEF\xBF" && k + 2 < s_.size() &&
          static_cast<unsigned char>(s_[k + 2]) >= 0xBE) {
        return "noncharacter at byte " + std::to_string(k);
      }
    }
    return "";
  }

  void checkRoot() {
    const std::vector<size_t>& top = doc_.nodes[0].children;
    const std::string want = kind_ == Markup::kHtml ? "html" : "svg";
    if (top.size() != 1 || doc_.nodes[top[0]].name != want) {
      fail("the document is not one <" + want + "> element");
      return;
    }
    // None of these names is in the sets of known elements, so startTag already stops at them;
    // this check keeps them out should those sets grow.
    for (const char* name : {"script", "iframe", "img", "link", "object", "embed", "use"}) {
      if (!doc_.all(name).empty()) fail(std::string("a <") + name + "> element");
    }
    for (const MarkupNode& n : doc_.nodes) {
      for (const auto& [k, v] : n.attributes) {
        if (k.starts_with("on") || k == "src" || k == "href" || k == "xlink:href" ||
            k == "srcset" || k == "action") {
          fail("attribute " + k + " on <" + n.name + ">");
        }
        // Each attribute value is checked as style text, since not just style but also SVG
        // attributes such as fill can hold a url().
        checkStyleText(v);
      }
      if (n.name == "style") checkStyleText(n.text);
    }
    // Looking up a missing xmlns yields an empty value, which differs from the namespace and fails
    // as well. An <svg> inside HTML needs none.
    if (kind_ == Markup::kSvg &&
        doc_.nodes[top[0]].attributes["xmlns"] != "http://www.w3.org/2000/svg") {
      fail("the <svg> element has no SVG namespace");
    }
  }

  // Style sheets may refer to the document's own parts (url(#id)) only.
  void checkStyleText(const std::string& css) {
    for (size_t at = css.find("url("); at != std::string::npos; at = css.find("url(", at + 1)) {
      if (css.compare(at, 5, "url(#") != 0) fail("a url() that is not a fragment");
    }
    if (css.find("@import") != std::string::npos) fail("@import");
    if (css.find("javascript:") != std::string::npos) fail("javascript:");
  }

  bool inSvg() const {
    if (kind_ == Markup::kSvg) return true;
    for (size_t k : open_) {
      if (doc_.nodes[k].name == "svg") return true;
    }
    return false;
  }

  // Text up to the next '<', with its references decoded.
  void text() {
    const size_t end = s_.find('<', i_);
    const std::string_view raw = s_.substr(i_, end == std::string_view::npos ? s_.npos : end - i_);
    std::string decoded;
    if (!decode(raw, decoded)) return;
    if (!open_.empty()) {
      const std::string& parent = doc_.nodes[open_.back()].name;
      if (kOnlyChildren.count(parent) && decoded.find_first_not_of(" \n\t") != std::string::npos) {
        fail("text directly inside <" + parent + ">");
        return;
      }
    } else if (decoded.find_first_not_of(" \n\t") != std::string::npos) {
      fail("text outside the root element");
      return;
    }
    // Text goes to each open element, not just the innermost: <p>a<span>b</span></p> gives the
    // span "b" and the p "ab".
    for (size_t k : open_) doc_.nodes[k].text += decoded;
    // Moves by the raw length, as decoding shortens the text: &amp; is five bytes here and one in
    // the node.
    i_ += raw.size();
  }

  // Shared by text, attribute values and HTML titles. On failure it has set the error, and the
  // callers return without moving on.
  bool decode(std::string_view raw, std::string& out) {
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '>') {
        fail("a bare >");
        return false;
      }
      if (raw[k] != '&') {
        out += raw[k];
        continue;
      }
      const size_t semi = raw.find(';', k);
      if (semi == std::string_view::npos) {
        fail("& without ;");
        return false;
      }
      const std::string name(raw.substr(k + 1, semi - k - 1));
      if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        const std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                           : "0123456789") != std::string::npos) {
          fail("bad numeric reference &" + name + ";");
          return false;
        }
        const unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
        // Zero, surrogates and values above 0x10FFFF are no characters. Control characters below
        // 0x20 are refused as well, so &#10; fails although a literal line break is accepted.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0x20) {
          fail("reference to a character that is not allowed");
          return false;
        }
        config::AppendUtf8(out, static_cast<uint32_t>(cp));
      } else if (auto it = kReferences.find(name); it != kReferences.end()) {
        out += it->second;
      } else {
        fail("unknown reference &" + name + ";");
        return false;
      }
      // The loop's own increment then steps past the semicolon. Nothing is decoded twice: &amp;lt;
      // becomes &lt; and stays so.
      k = semi;
    }
    return true;
  }

  // Each call either moves the position forward or sets an error, which is what ends the loop in
  // read(). Comments have to be tried before startTag, which would read <!-- as a tag with an
  // empty name.
  void step() {
    if (s_[i_] != '<') return text();
    if (s_.substr(i_, 4) == "<!--") {
      const size_t end = s_.find("-->", i_);
      if (end == std::string_view::npos) return (void)fail("comment not closed");
      i_ = end + 3;
      return;
    }
    if (s_.substr(i_, 2) == "</") return endTag();
    startTag();
  }

  void endTag() {
    size_t k = i_ + 2;
    while (k < s_.size() && isNameChar(s_[k])) ++k;
    const std::string name(s_.substr(i_ + 2, k - i_ - 2));
    if (k >= s_.size() || s_[k] != '>') return (void)fail("bad end tag");
    // End tags are never implied: the name must be that of the innermost open element, in the same
    // case.
    if (open_.empty() || doc_.nodes[open_.back()].name != name) {
      return (void)fail("</" + name + "> does not close the open element");
    }
    open_.pop_back();
    i_ = k + 1;
  }

  void startTag() {
    size_t k = i_ + 1;
    while (k < s_.size() && isNameChar(s_[k])) ++k;
    MarkupNode node;
    node.name = std::string(s_.substr(i_ + 1, k - i_ - 1));
    const bool svg = inSvg() || node.name == "svg";
    const std::set<std::string>& known = svg ? kSvgElements : kHtmlElements;
    if (!known.count(node.name)) return (void)fail("unknown element <" + node.name + ">");
    if (!open_.empty()) {
      const std::string& parent = doc_.nodes[open_.back()].name;
      auto only = kOnlyChildren.find(parent);
      if (!svg && only != kOnlyChildren.end() && !only->second.count(node.name)) {
        return (void)fail("<" + node.name + "> inside <" + parent + ">");
      }
      if (!svg && kClosesP.count(node.name)) {
        // Looks through all open elements, because the <p> may lie further up, as in
        // <p><span><ul>.
        for (size_t o : open_) {
          if (doc_.nodes[o].name == "p") return (void)fail("<" + node.name + "> inside <p>");
        }
      }
    }
    bool selfClosed = false;
    while (true) {
      while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\n')) ++k;
      if (k >= s_.size()) return (void)fail("tag not closed");
      if (s_[k] == '>') break;
      if (s_.substr(k, 2) == "/>") {
        selfClosed = true;
        // Leaves k on the '>' as the plain case does, so the code after the loop can step over it
        // in both.
        ++k;
        break;
      }
      const size_t nameStart = k;
      while (k < s_.size() && isNameChar(s_[k])) ++k;
      const std::string attr(s_.substr(nameStart, k - nameStart));
      if (attr.empty()) return (void)fail("bad attribute in <" + node.name + ">");
      if (s_.substr(k, 2) != "=\"")
        return (void)fail("attribute " + attr + " not in double quotes");
      const size_t end = s_.find('"', k + 2);
      if (end == std::string_view::npos) return (void)fail("attribute value not closed");
      const std::string_view raw = s_.substr(k + 2, end - k - 2);
      if (raw.find('<') != std::string_view::npos) return (void)fail("< in an attribute value");
      std::string value;
      if (!decode(raw, value)) return;
      if (!node.attributes.emplace(attr, value).second) {
        return (void)fail("attribute " + attr + " twice");
      }
      k = end + 1;
    }
    i_ = k + 1;
    const bool isVoid = !svg && kVoid.count(node.name);
    // HTML ignores the slash on such an element and would leave it open, so <p/> is refused
    // instead of being taken as closed.
    if (selfClosed && !svg && !isVoid) return (void)fail("<" + node.name + "/> is not void");
    node.parent = open_.empty() ? 0 : open_.back();
    // Taken before the push, this is the index the new node will get. Indexes stay valid when the
    // list grows and its nodes move in memory.
    const size_t index = doc_.nodes.size();
    doc_.nodes[node.parent].children.push_back(index);
    doc_.nodes.push_back(std::move(node));
    if (selfClosed || isVoid) return;
    const std::string& name = doc_.nodes[index].name;
    if (!svg && (name == "style" || name == "title")) {
      // Raw text up to the end tag; a title's references are decoded.
      const std::string close = "</" + name + ">";
      const size_t end = s_.find(close, i_);
      if (end == std::string_view::npos) return (void)fail("<" + name + "> not closed");
      const std::string_view raw = s_.substr(i_, end - i_);
      if (name == "title") {
        if (raw.find('<') != std::string_view::npos) return (void)fail("< in the title");
        if (!decode(raw, doc_.nodes[index].text)) return;
      } else {
        doc_.nodes[index].text = std::string(raw);
      }
      // The end tag is consumed here, so these two never reach the open stack and their text is
      // not added to their ancestors.
      i_ = end + close.size();
      return;
    }
    open_.push_back(index);
  }

  std::string_view s_;
  Markup kind_;
  size_t i_ = 0;
  std::vector<size_t> open_;
  MarkupDocument doc_;
};

// Visits the tree depth first, so matches come in document order. Matches nested in other matches
// are included, the starting node itself is not.
void collect(const MarkupDocument& d, size_t from, const std::string& name,
             std::vector<size_t>& out) {
  for (size_t c : d.nodes[from].children) {
    if (d.nodes[c].name == name) out.push_back(c);
    collect(d, c, name, out);
  }
}

}  // namespace

std::vector<size_t> MarkupDocument::all(const std::string& name, size_t from) const {
  std::vector<size_t> out;
  collect(*this, from, name, out);
  return out;
}

// Compares the whole decoded value: asking for class "a" doesn't find class="a b".
std::vector<size_t> MarkupDocument::withAttribute(const std::string& name,
                                                  const std::string& attribute,
                                                  const std::string& value, size_t from) const {
  std::vector<size_t> out;
  for (size_t i : all(name, from)) {
    auto it = nodes[i].attributes.find(attribute);
    if (it != nodes[i].attributes.end() && it->second == value) out.push_back(i);
  }
  return out;
}

// After an error the result still holds the nodes read so far, so callers should look at error
// before using the tree.
MarkupDocument ParseMarkup(std::string_view text, Markup kind) { return Reader(text, kind).read(); }

}  // namespace kavo::testing

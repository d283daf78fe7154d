/*
 * Estimates how deep an HTML text nests by scanning its tags once, without building a tree.
 * estimate_nesting jumps from one '<' to the next, skips comments, declarations and raw text, and
 * feeds start and end tags to a Stack that imitates the parser's open elements. The Stack also
 * tracks whether content is foreign (SVG or MathML), since that decides which tags stay open.
 * check_nesting turns the two figures, greatest depth and summed depth, into success or an error.
 */
#include "readers/html_nesting.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmor::readers::html {

namespace {

constexpr std::size_t MAX_DEPTH = 2048;
// The work limit is the larger of this floor and 16 per byte, so the floor decides up to 8 MiB of
// text (2^27 / 16 = 2^23 bytes).
constexpr std::size_t MIN_WORK = std::size_t{1} << 27;
constexpr std::size_t WORK_PER_BYTE = 16;

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_void(std::string_view n) {
  return one_of(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
                    "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Closed by their neighbours or parents as a rule, so they do not nest by themselves.
bool has_optional_end(std::string_view n) {
  return one_of(n, {"html", "head", "body", "p",  "li", "dt",    "dd",    "option", "optgroup", "rb",      "rt",
                    "rtc",  "rp",   "tr",   "td", "th", "thead", "tbody", "tfoot",  "caption",  "colgroup"});
}

bool is_raw_text(std::string_view n) {
  return one_of(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
}

// HTML start tags that end foreign (SVG or MathML) content.
bool breaks_out(std::string_view n) {
  return one_of(
      n, {"b",       "big",  "blockquote", "body",  "br", "center", "code", "dd",   "div", "dl",    "dt",   "em",
          "embed",   "h1",   "h2",         "h3",    "h4", "h5",     "h6",   "head", "hr",  "i",     "img",  "li",
          "listing", "menu", "meta",       "nobr",  "ol", "p",      "pre",  "ruby", "s",   "small", "span", "strong",
          "strike",  "sub",  "sup",        "table", "tt", "u",      "ul",   "var",  "font"});
}

// Elements inside SVG or MathML whose children are HTML again.
bool integrates_html(std::string_view n) {
  return one_of(n, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
}

// `needle` must begin with '<' and be in lower case: only the text's side is lowered.
std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t i = text.find('<', from); i != std::string_view::npos; i = text.find('<', i + 1)) {
    // Later candidates leave even less room, so the search can end here.
    if (text.size() - i < needle.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(text[i + k])) == needle[k];
    if (same) return i;
  }
  return std::string_view::npos;
}

class Stack {
public:
  struct Entry {
    std::string name;
    // Whether children of this entry are foreign, not the entry itself: for svg, foreignobject,
    // div the flags are true, false, false.
    bool foreign_children;
  };
  bool foreign() const { return !entries_.empty() && entries_.back().foreign_children; }
  std::size_t depth() const { return entries_.size(); }

  void push(std::string name) {
    bool foreign = this->foreign();
    if (name == "svg" || name == "math")
      foreign = true;
    else if (foreign && integrates_html(name))
      foreign = false;
    // Count before the name is moved into the entry.
    ++counts_[name];
    entries_.push_back({std::move(name), foreign});
  }
  // An end tag closes the nearest open element of its name and everything above it; otherwise it is ignored.
  void close(const std::string& name) {
    // The counts spare a walk down the stack for an end tag that has no open element, so many
    // stray end tags stay cheap.
    auto it = counts_.find(name);
    if (it == counts_.end() || it->second == 0) return;
    while (!entries_.empty()) {
      bool found = entries_.back().name == name;
      pop();
      if (found) break;
    }
  }
  // Stops at the first entry with HTML children, so an integration point such as foreignobject
  // stays open.
  void leave_foreign() {
    while (foreign()) pop();
  }

private:
  void pop() {
    --counts_[entries_.back().name];
    entries_.pop_back();
  }
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> counts_;
};

// Reads a tag name at `i` (lower case) and moves `i` past it.
std::string tag_name(std::string_view text, std::size_t& i) {
  std::string name;
  while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '/' && text[i] != '>')
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
  return name;
}

// Moves `i` past the '>' that ends a tag, skipping quoted attribute values; tells whether it was "/>".
bool skip_tag(std::string_view text, std::size_t& i) {
  char quote = 0;
  // A quote opens a value only right after '=', white space aside. In a="x>y" the '>' is skipped,
  // while a stray quote elsewhere hides nothing.
  bool after_equals = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (after_equals && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == '>') {
      ++i;
      return i >= 2 && text[i - 2] == '/';
    }
    if (!std::isspace(static_cast<unsigned char>(c))) after_equals = c == '=';
  }
  return false;
}

}  // namespace

// For "<div><p><div>" the depths at the start tags are 0, 1 and 1, since p is not pushed:
// total_depth is 2 and max_depth is 2.
NestingEstimate estimate_nesting(std::string_view text, std::size_t depth_limit, std::size_t work_limit) {
  NestingEstimate estimate;
  Stack stack;
  std::size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    // Past a limit the answer is settled, so the figures returned are those reached so far, not
    // those of the whole text.
    if (estimate.max_depth > depth_limit || estimate.total_depth > work_limit) break;
    ++i;
    if (i >= text.size()) break;
    char c = text[i];
    if (text.substr(i).starts_with("!--")) {
      std::size_t end = text.find("-->", i + 1);  // "<!-->" ends at once
      i = end == std::string_view::npos ? text.size() : end + 3;
    } else if (c == '!' || c == '?') {
      std::size_t end = text.find('>', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '/') {
      if (i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
        ++i;
        std::string name = tag_name(text, i);
        skip_tag(text, i);
        stack.close(name);
      } else {  // "</>" is dropped, "</" before anything else opens a bogus comment
        std::size_t end = text.find('>', i);
        i = end == std::string_view::npos ? text.size() : end + 1;
      }
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      std::string name = tag_name(text, i);
      bool self_closing = skip_tag(text, i);
      // Must come before the depth is added and the foreign tests below: in "<svg><g><p>" the p
      // first pops g and svg, and is then judged as HTML.
      if (stack.foreign() && breaks_out(name)) stack.leave_foreign();
      estimate.total_depth += stack.depth();
      if (name == "plaintext") break;
      if (is_raw_text(name) && !stack.foreign()) {
        // Tags inside raw text are not markup. The scan resumes at the end tag, or stops at the
        // end of the text when there is none.
        std::size_t end = find_ci(text, "</" + name, i);
        i = end == std::string_view::npos ? text.size() : end;
        continue;
      }
      // In SVG and MathML every element stays open until it is closed, unless it closes itself.
      if (stack.foreign() ? self_closing : (is_void(name) || has_optional_end(name))) continue;
      stack.push(std::move(name));
      estimate.max_depth = std::max(estimate.max_depth, stack.depth());
    }
  }
  return estimate;
}

Status check_nesting(std::string_view text) {
  // The product is capped at SIZE_MAX, as a wrapped one could give a huge text a tiny limit.
  std::size_t work =
      std::max(MIN_WORK, text.size() > SIZE_MAX / WORK_PER_BYTE ? SIZE_MAX : text.size() * WORK_PER_BYTE);
  NestingEstimate estimate = estimate_nesting(text, MAX_DEPTH, work);
  if (estimate.max_depth <= MAX_DEPTH && estimate.total_depth <= work) return ok_status();
  return Error::format("the HTML document nests its elements too deeply for the HTML parser (about {} levels)",
                       estimate.max_depth);
}

}  // namespace velmor::readers::html

#include "readers/html_dom.hpp"

#include <gumbo.h>

#include <cctype>
#include <cstdint>
#include <limits>

#include "readers/html_nesting.hpp"

namespace velmor::readers::html {

namespace {

// Children of an element, a template or the document; nothing for other nodes.
const GumboVector* children_of(Node node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT: return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: return &node->v.element.children;
    default: return nullptr;
  }
}

bool is_element(Node node) { return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Walks the nodes below `scope` in document order without recursion (documents may nest deeply).
template <typename Visit>
void for_each_below(Node scope, Visit visit) {
  struct Frame {
    const GumboVector* children;
    unsigned next;
  };
  std::vector<Frame> stack;
  if (auto* c = children_of(scope)) stack.push_back({c, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.children->length) {
      stack.pop_back();
      continue;
    }
    Node node = static_cast<Node>(top.children->data[top.next++]);
    visit(node);
    if (auto* c = children_of(node); c && c->length) stack.push_back({c, 0});
  }
}

}  // namespace

void Document::Free::operator()(GumboInternalOutput* output) const {
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

Result<Document> Document::parse(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    return Error("the HTML document is 4 GiB or larger, more than the HTML parser can hold");
  VELMOR_TRY(check_nesting(text));
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are neither reported nor kept
  GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
  if (!output) return Error("the HTML parser ran out of memory");
  return Document(output);
}

Node Document::root() const { return output_->document; }

Result<Selector> Selector::parse(std::string_view text) {
  Selector selector;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    Complex complex;
    std::size_t i = 0;
    while (i < part.size()) {
      if (std::isspace(static_cast<unsigned char>(part[i]))) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < part.size() && (std::isalnum(static_cast<unsigned char>(part[end])) || part[end] == '-' ||
                                   part[end] == '_' || part[end] == '*'))
        ++end;
      std::string name = lower(part.substr(i, end - i));
      bool bad_next = end < part.size() && !std::isspace(static_cast<unsigned char>(part[end]));
      if (name.empty() || bad_next || (name.find('*') != std::string::npos && name != "*"))
        return Error::format("unsupported CSS selector: {}", text);
      if (name == "*") name.clear();
      GumboTag tag = name.empty() ? GUMBO_TAG_LAST : gumbo_tag_enum(name.c_str());
      complex.push_back({static_cast<int>(tag), std::move(name)});
      i = end;
    }
    if (complex.empty()) return Error::format("unsupported CSS selector: {}", text);
    selector.list_.push_back(std::move(complex));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return selector;
}

bool Selector::matches_compound(Node element, const Compound& compound) {
  if (!is_element(element)) return false;
  if (compound.name.empty()) return true;
  if (compound.tag != GUMBO_TAG_UNKNOWN) return element->v.element.tag == compound.tag;
  return element->v.element.tag == GUMBO_TAG_UNKNOWN && local_name(element) == compound.name;
}

bool Selector::matches_complex(Node element, const Complex& complex) const {
  if (!matches_compound(element, complex.back())) return false;
  // Descendant combinators only: matching each compound at its nearest ancestor is enough.
  std::size_t want = complex.size() - 1;
  for (Node up = element->parent; want > 0 && up; up = up->parent)
    if (matches_compound(up, complex[want - 1])) --want;
  return want == 0;
}

bool Selector::matches(Node element) const {
  for (const auto& complex : list_)
    if (matches_complex(element, complex)) return true;
  return false;
}

std::vector<Node> select(Node scope, const Selector& selector) {
  std::vector<Node> found;
  for_each_below(scope, [&](Node node) {
    if (selector.matches(node)) found.push_back(node);
  });
  return found;
}

std::string local_name(Node node) {
  if (!is_element(node)) return {};
  const GumboElement& element = node->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return lower(std::string_view(piece.data, piece.length));
}

bool has_ancestor(Node node, std::string_view name) {
  std::string wanted = lower(name);
  GumboTag tag = gumbo_tag_enum(wanted.c_str());
  for (Node up = node->parent; up; up = up->parent) {
    if (!is_element(up)) continue;
    if (tag != GUMBO_TAG_UNKNOWN ? up->v.element.tag == tag : local_name(up) == wanted) return true;
  }
  return false;
}

std::string text_below(Node node) {
  std::string text;
  for_each_below(node, [&](Node n) {
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA)
      text += n->v.text.text;
  });
  return text;
}

}  // namespace velmor::readers::html

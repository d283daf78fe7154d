/*
 * Parses HTML with Gumbo, numbers the nodes in document order and answers selector and text
 * queries from those numbers. Document::parse checks the nesting, builds the tree, then fills the
 * Index in one walk with a span per node, the text positions and a running count of text bytes. A
 * query gets the sorted positions a selector matches from matches_of, which keeps them under the
 * selector's text, and cuts out the part inside the scope's span by binary search. Nodes are
 * pointers into the Gumbo tree, so they must not outlive the Document that owns it.
 */
#include "readers/html_dom.hpp"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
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
bool is_text(Node node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Walks the tree below `scope` in document order without recursion (documents may nest deeply); `enter`
// sees each node with its depth-first state, `leave` is called after its subtree.
template <typename Enter, typename Leave>
void walk(Node scope, Enter enter, Leave leave) {
  struct Frame {
    Node node;
    // Index of the child to visit next, so that a parent resumes where it stopped once a child's
    // subtree is done.
    unsigned next;
  };
  std::vector<Frame> stack{{scope, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const GumboVector* children = children_of(top.node);
    // True at once for a leaf, and for a parent when its children are used up. The scope itself
    // gets a leave but no enter.
    if (!children || top.next >= children->length) {
      leave(top.node);
      stack.pop_back();
      continue;
    }
    // Advance before the push below: the push may move the frames and leave `top` dangling.
    Node child = static_cast<Node>(children->data[top.next++]);
    enter(child);
    stack.push_back({child, 0});
  }
}

}  // namespace

// Document order of every node: a node's subtree is the interval [begin, end) of positions.
struct Document::Index {
  // A node at position 5 with three descendants has [5, 9), so whether a node lies inside another
  // is a comparison of numbers.
  std::unordered_map<Node, std::pair<std::uint32_t, std::uint32_t>> span;
  std::vector<Node> nodes;                    // by position
  std::vector<std::uint32_t> text_positions;  // positions of the text nodes
  std::vector<std::uint64_t> text_prefix;     // bytes of the text nodes before each one (one more entry)
  // Adding to a map does not move its values, so a list returned by matches_of stays valid through
  // later queries.
  std::map<std::string, std::vector<std::uint32_t>> matched;  // selector text -> matching positions
};

// Must release with the allocator the tree was built with; parse changes only max_errors in its
// copy of the default options, so the defaults fit.
void Document::Free::operator()(GumboInternalOutput* output) const {
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

Document::Document(GumboInternalOutput* output, std::unique_ptr<Index> index)
    : output_(output), index_(std::move(index)) {}
// Defaulted here, where Index is complete, because unique_ptr must be able to delete it. A move
// hands over the tree's pointer, so existing Node values stay valid.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Result<Document> Document::parse(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    return Error("the HTML document is 4 GiB or larger, more than the HTML parser can hold");
  VELMOR_TRY(check_nesting(text));
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are neither reported nor kept
  GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
  if (!output) return Error("the HTML parser ran out of memory");
  auto index = std::make_unique<Index>();
  Index& ix = *index;
  auto number = [&](Node node) {
    auto at = static_cast<std::uint32_t>(ix.nodes.size());
    // The end is provisional; the leave step of the walk sets it once the whole subtree has been
    // numbered.
    ix.span[node] = {at, at};
    ix.nodes.push_back(node);
    if (is_text(node)) ix.text_positions.push_back(at);
  };
  // walk does not enter its scope, so the document node is numbered by hand and takes position 0.
  number(output->document);
  walk(output->document, number,
       [&](Node node) { ix.span[node].second = static_cast<std::uint32_t>(ix.nodes.size()); });
  // Texts of 3 and 4 bytes give 0, 3, 7. The extra last entry lets a range that ends with the last
  // text be measured by the same subtraction.
  ix.text_prefix.assign(ix.text_positions.size() + 1, 0);
  for (std::size_t i = 0; i < ix.text_positions.size(); ++i)
    ix.text_prefix[i + 1] = ix.text_prefix[i] + std::strlen(ix.nodes[ix.text_positions[i]]->v.text.text);
  return Document(output, std::move(index));
}

Node Document::root() const { return output_->document; }

// Splits at commas, then at white space: "th, td" gives two complex selectors of one compound,
// "thead th" one of two. An empty part, as in "th,", is refused.
Result<Selector> Selector::parse(std::string_view text) {
  Selector selector;
  selector.text_ = std::string(text);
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
      // A name must be followed by white space or the end of its part, so "td.x" and "a>b" are
      // refused rather than half understood, and "h*" fails because a star must stand alone.
      bool bad_next = end < part.size() && !std::isspace(static_cast<unsigned char>(part[end]));
      if (name.empty() || bad_next || (name.find('*') != std::string::npos && name != "*"))
        return Error::format("unsupported CSS selector: {}", text);
      if (name == "*") name.clear();
      // For "*" the tag is a filler: matches_compound looks at the empty name first and does not
      // compare it.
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
  // Gumbo gives all tags it does not know one number, so these are told apart by their lower-case
  // names.
  return element->v.element.tag == GUMBO_TAG_UNKNOWN && local_name(element) == compound.name;
}

bool Selector::matches(Node element) const {
  for (const auto& complex : list_) {
    if (!matches_compound(element, complex.back())) continue;
    // Descendant combinators only: matching each compound at its nearest ancestor is enough.
    std::size_t want = complex.size() - 1;
    // `want` counts the compounds still to be found above the element, taken from the innermost
    // outwards. A complex selector with one compound starts at 0 and skips the loop.
    for (Node up = element->parent; want > 0 && up; up = up->parent)
      if (matches_compound(up, complex[want - 1])) --want;
    if (want == 0) return true;
  }
  return false;
}

const std::vector<std::uint32_t>& Document::matches_of(const Selector& selector) {
  // The entry is created empty and filled below; a selector whose text was seen before costs only
  // this lookup.
  auto [it, fresh] = index_->matched.try_emplace(selector.text());
  if (!fresh) return it->second;
  // One pass from the top: per complex selector, how many of its leading compounds the ancestors of a node
  // have matched so far (greedy matching along the path is exact for descendant combinators).
  const auto& list = selector.list_;
  std::vector<std::vector<std::uint8_t>> progress{std::vector<std::uint8_t>(list.size(), 0)};
  auto enter = [&, &hits = it->second](Node node) {
    // A copy, because siblings must start from their parent's counts and not from each other's.
    std::vector<std::uint8_t> mine = progress.back();
    bool hit = false;
    for (std::size_t c = 0; c < list.size(); ++c) {
      std::size_t last = list[c].size() - 1;
      // Tested before the count advances, so a node can't serve as its own ancestor. For "div div"
      // the outer div finds count 0, is no hit and raises it to 1; a div inside it finds 1 and is
      // a hit.
      if (mine[c] >= last && Selector::matches_compound(node, list[c][last])) hit = true;
      if (mine[c] < last && Selector::matches_compound(node, list[c][mine[c]])) ++mine[c];
    }
    if (hit) hits.push_back(index_->span[node].first);
    progress.push_back(std::move(mine));
  };
  walk(root(), enter, [&](Node node) {
    // The root was not entered and pushed nothing, so popping for it would remove the starting
    // entry.
    if (node != root()) progress.pop_back();
  });
  return it->second;
}

std::vector<Node> Document::select(Node scope, const Selector& selector) {
  const auto& positions = matches_of(selector);
  auto [begin, end] = index_->span.at(scope);
  // upper_bound steps over the scope's own position, which is why the scope is not among its own
  // results.
  auto first = std::upper_bound(positions.begin(), positions.end(), begin);
  auto last = std::lower_bound(first, positions.end(), end);
  std::vector<Node> found;
  found.reserve(static_cast<std::size_t>(last - first));
  for (auto p = first; p != last; ++p) found.push_back(index_->nodes[*p]);
  return found;
}

bool Document::matches(Node element, const Selector& selector) {
  const auto& positions = matches_of(selector);
  // The search relies on the hits being sorted, which they are because the walk meets nodes in
  // rising position.
  return std::binary_search(positions.begin(), positions.end(), index_->span.at(element).first);
}

std::size_t Document::text_length_below(Node node) const {
  auto [begin, end] = index_->span.at(node);
  const auto& t = index_->text_positions;
  // `first` and `last` index the list of text nodes, not the nodes themselves, as text_prefix has
  // its entries in that order.
  auto first = std::upper_bound(t.begin(), t.end(), begin) - t.begin();
  auto last = std::lower_bound(t.begin() + first, t.end(), end) - t.begin();
  return static_cast<std::size_t>(index_->text_prefix[static_cast<std::size_t>(last)] -
                                  index_->text_prefix[static_cast<std::size_t>(first)]);
}

std::string Document::text_below(Node node) const {
  auto [begin, end] = index_->span.at(node);
  const auto& t = index_->text_positions;
  std::string text;
  text.reserve(text_length_below(node));
  for (auto p = std::upper_bound(t.begin(), t.end(), begin); p != t.end() && *p < end; ++p)
    text += index_->nodes[*p]->v.text.text;
  return text;
}

std::string local_name(Node node) {
  if (!is_element(node)) return {};
  const GumboElement& element = node->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  // Cuts the original tag down to its name. The piece points into the text given to parse, which
  // must therefore still be alive when an unknown element is named.
  gumbo_tag_from_original_text(&piece);
  return lower(std::string_view(piece.data, piece.length));
}

}  // namespace velmor::readers::html

#pragma once
// An HTML document parsed whole by the HTML5 algorithm (error recovery included), and the small CSS
// selector language the table reader needs on it: type selectors ("td", "*"), the descendant combinator and
// selector lists ("th, td"). Matching sees the whole tree: "thead th" matches a th below any thead.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

struct GumboInternalNode;
struct GumboInternalOutput;

namespace velmor::readers::html {

using Node = const GumboInternalNode*;

class Document {
public:
  // Fails only on a text the parser can't hold (4 GiB or more) or can't parse in reasonable time.
  static Result<Document> parse(std::string_view text);
  Node root() const;  // the document node

private:
  struct Free {
    void operator()(GumboInternalOutput* output) const;
  };
  explicit Document(GumboInternalOutput* output) : output_(output) {}
  std::unique_ptr<GumboInternalOutput, Free> output_;
};

class Selector {
public:
  static Result<Selector> parse(std::string_view text);
  bool matches(Node element) const;

private:
  struct Compound {
    int tag;           // the parser's tag number; unknown tags compare by name
    std::string name;  // lower case; empty for "*"
  };
  using Complex = std::vector<Compound>;  // ancestors first, joined by descendant combinators
  bool matches_complex(Node element, const Complex& complex) const;
  static bool matches_compound(Node element, const Compound& compound);
  std::vector<Complex> list_;
};

// The elements below `scope` (never `scope` itself) that match, in document order.
std::vector<Node> select(Node scope, const Selector& selector);

// The local name of an element in lower case ("" for other nodes).
std::string local_name(Node node);
// Whether some ancestor of `node` (from its parent up to the document) is an element named `name`.
bool has_ancestor(Node node, std::string_view name);
// The texts of every text node below `node`, in document order, joined with nothing between them.
std::string text_below(Node node);

}  // namespace velmor::readers::html

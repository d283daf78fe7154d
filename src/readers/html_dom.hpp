#pragma once
// An HTML document parsed whole by the HTML5 algorithm (error recovery included), and the small CSS
// selector language the table reader needs on it: type selectors ("td", "*"), the descendant combinator and
// selector lists ("th, td"). Matching sees the whole tree: "thead th" matches a th below any thead.
//
// The document is indexed once in document order, so that selecting below a node costs a binary search plus
// the result, and the text below a node is measured before it is built: nested tables repeat their inner
// rows and texts in every outer table, and that must not cost more than the output itself.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/error.hpp"

struct GumboInternalNode;
struct GumboInternalOutput;

namespace velmor::readers::html {

using Node = const GumboInternalNode*;

class Selector {
public:
  static Result<Selector> parse(std::string_view text);
  const std::string& text() const { return text_; }
  bool matches(Node element) const;  // walks the ancestors; select() does not need to

private:
  friend class Document;
  struct Compound {
    int tag;           // the parser's tag number; unknown tags compare by name
    std::string name;  // lower case; empty for "*"
  };
  using Complex = std::vector<Compound>;  // ancestors first, joined by descendant combinators
  static bool matches_compound(Node element, const Compound& compound);
  std::string text_;
  std::vector<Complex> list_;
};

class Document {
public:
  // Fails only on a text the parser can't hold (4 GiB or more) or can't parse in reasonable time.
  static Result<Document> parse(std::string_view text);
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Node root() const;  // the document node

  // The elements below `scope` (never `scope` itself) that match, in document order.
  std::vector<Node> select(Node scope, const Selector& selector);
  // Whether an element matches, through the same index.
  bool matches(Node element, const Selector& selector);

  // The texts of every text node below `node`, in document order, joined with nothing between them; and
  // their length in bytes, known without joining them.
  std::string text_below(Node node) const;
  std::size_t text_length_below(Node node) const;

private:
  struct Index;
  Document(GumboInternalOutput* output, std::unique_ptr<Index> index);
  const std::vector<std::uint32_t>& matches_of(const Selector& selector);
  struct Free {
    void operator()(GumboInternalOutput* output) const;
  };
  std::unique_ptr<GumboInternalOutput, Free> output_;
  std::unique_ptr<Index> index_;
};

// The local name of an element in lower case ("" for other nodes).
std::string local_name(Node node);

}  // namespace velmor::readers::html

#pragma once
// Streaming XML (expat) with namespace-resolved names: a handler sees element starts with their attributes,
// element ends and character data, and can stop the parse with an error. Documents with a DTD are refused,
// so no entity can expand.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace velmor::workbook {

// An expanded name: namespace URI (empty for none) and local name.
struct XmlName {
  std::string_view ns;
  std::string_view local;
  bool is(std::string_view l) const { return local == l; }
};

class XmlAttributes {
public:
  explicit XmlAttributes(const char** raw) : raw_(raw) {}
  // The first attribute with this local name whose namespace URI contains `ns_part` (any namespace when
  // empty; "-" for no namespace).
  std::optional<std::string_view> get(std::string_view local, std::string_view ns_part = {}) const;

private:
  const char** raw_;
};

class XmlHandler {
public:
  virtual ~XmlHandler() = default;
  virtual Status start(XmlName name, const XmlAttributes& attributes) = 0;
  virtual Status end(XmlName name) = 0;
  virtual Status text(std::string_view chars) = 0;
};

// Feed the document chunk by chunk, then finish; the first error (the handler's or a syntax error, which
// names the part and line) is kept and returned from then on.
class XmlStream {
public:
  XmlStream(std::string part, XmlHandler& handler);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  Status feed(std::string_view chunk);
  Status finish();

private:
  struct State;
  Status push(std::string_view chunk, bool last);
  std::unique_ptr<State> state_;
};

// The whole of one document held in memory.
Status parse_xml(std::string part, std::string_view document, XmlHandler& handler);

}  // namespace velmor::workbook

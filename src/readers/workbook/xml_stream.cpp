/*
 * Wraps expat so that a handler gets split names and can end the parse by returning an error. The
 * C callbacks find their way back through the State pointer given to expat, and push turns the
 * outcome into a Status. State holds the first failure, which blocks further handler calls and is
 * returned by later feed and finish calls.
 */
#include "readers/workbook/xml_stream.hpp"

#include <expat.h>

#include <cstring>
#include <limits>
#include <memory>

namespace velmor::workbook {

namespace {

// Expat puts this between namespace URI and local name. XML 1.0 doesn't allow the character in a
// document, so the first one found is always the border.
constexpr char SEPARATOR = '\x01';

XmlName split_name(const char* raw) {
  std::string_view name(raw);
  std::size_t cut = name.find(SEPARATOR);
  if (cut == std::string_view::npos) return {{}, name};
  return {name.substr(0, cut), name.substr(cut + 1)};
}

}  // namespace

std::optional<std::string_view> XmlAttributes::get(std::string_view local, std::string_view ns_part) const {
  // The array alternates names and values and ends with a null name. The views returned point into
  // expat's memory and last only for the start call.
  for (const char** a = raw_; *a; a += 2) {
    XmlName name = split_name(a[0]);
    if (name.local != local) continue;
    if (ns_part.empty() || (ns_part == "-" ? name.ns.empty() : name.ns.find(ns_part) != std::string_view::npos))
      return std::string_view(a[1]);
  }
  return std::nullopt;
}

struct XmlStream::State {
  std::string part;
  XmlHandler& handler;
  XML_Parser parser = nullptr;
  std::optional<Error> failed;

  State(std::string p, XmlHandler& h) : part(std::move(p)), handler(h) {}

  void stop(Error error) {
    // Keeps the first error, as a later one may be a mere consequence of it.
    if (!failed) failed = std::move(error);
    // XML_FALSE makes the stop final: XML_Parse then reports an error, which push answers with the
    // stored failure.
    XML_StopParser(parser, XML_FALSE);
  }
  void check(Status status) {
    if (!status.ok()) stop(std::move(status).error());
  }
  static State& of(void* user) { return *static_cast<State*>(user); }
};

XmlStream::XmlStream(std::string part, XmlHandler& handler)
    : state_(std::make_unique<State>(std::move(part), handler)) {
  XML_Parser p = XML_ParserCreateNS(nullptr, SEPARATOR);
  state_->parser = p;
  if (!p) {
    state_->failed = Error("out of memory for the XML parser");
    return;
  }
  XML_SetUserData(p, state_.get());
  XML_SetElementHandler(
      p,
      [](void* user, const XML_Char* name, const XML_Char** attributes) {
        auto& s = State::of(user);
        // Expat may still make a few calls after a stop, such as the end of an empty element, so
        // the callbacks test failed first.
        if (!s.failed) s.check(s.handler.start(split_name(name), XmlAttributes(attributes)));
      },
      [](void* user, const XML_Char* name) {
        auto& s = State::of(user);
        if (!s.failed) s.check(s.handler.end(split_name(name)));
      });
  XML_SetCharacterDataHandler(p, [](void* user, const XML_Char* chars, int length) {
    auto& s = State::of(user);
    if (!s.failed) s.check(s.handler.text(std::string_view(chars, static_cast<std::size_t>(length))));
  });
  XML_SetStartDoctypeDeclHandler(p, [](void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& s = State::of(user);
    s.stop(Error::format("the workbook's part {} declares a DTD, which workbooks never do", s.part));
  });
}

XmlStream::~XmlStream() {
  if (state_->parser) XML_ParserFree(state_->parser);
}

Status XmlStream::push(std::string_view chunk, bool last) {
  // This also covers a parser that could not be created, so XML_Parse never gets a null one.
  if (state_->failed) return *state_->failed;
  while (true) {
    std::size_t n = std::min<std::size_t>(chunk.size(), std::numeric_limits<int>::max() / 2);
    // XML_Parse takes an int length, hence the pieces. With a 32-bit int, a last chunk of
    // 2,000,000,000 bytes goes in as 1,073,741,823 and then 926,258,177, and only the second is
    // marked final.
    bool final_piece = last && n == chunk.size();
    if (XML_Parse(state_->parser, chunk.data(), static_cast<int>(n), final_piece) == XML_STATUS_ERROR) {
      if (!state_->failed)
        state_->failed =
            Error::format("the workbook's part {} is not well-formed XML: {} at line {}", state_->part,
                          XML_ErrorString(XML_GetErrorCode(state_->parser)), XML_GetCurrentLineNumber(state_->parser));
      return *state_->failed;
    }
    chunk.remove_prefix(n);
    // Tested after the parse so that the empty chunk from finish still reaches expat once.
    if (chunk.empty()) break;
  }
  if (state_->failed) return *state_->failed;
  return ok_status();
}

Status XmlStream::feed(std::string_view chunk) { return push(chunk, false); }
Status XmlStream::finish() { return push({}, true); }

Status parse_xml(std::string part, std::string_view document, XmlHandler& handler) {
  XmlStream stream(std::move(part), handler);
  VELMOR_TRY(stream.feed(document));
  return stream.finish();
}

}  // namespace velmor::workbook

/*
 * Converts a CtlMessage to bytes and back with two mirrored visitors, Encoder and Decoder. Each
 * has one overload per kind of field, and both walk records through fields::each, so they meet the
 * fields in the same order. Neither stops by exception: Encoder remembers its first failure in
 * status, Decoder relies on the error state of the shared WireReader, and the two public functions
 * look at that state once the walk is over. A change to one overload needs the matching change in
 * its twin.
 */
#include "ctl/codec.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "ctl/engine_forms.hpp"
#include "ctl/message_fields.hpp"
#include "readers/source.hpp"
#include "util/unicode.hpp"

namespace velmor::ctl {

namespace {

using fields::Path;
using fields::Record;

// Writes every field in order; the first failure stops it.
struct Encoder {
  WireWriter& w;
  Status status;

  // Later failures are dropped, so the error names the first field that could not be written.
  void keep(Status s) {
    if (status.ok() && !s.ok()) status = std::move(s);
  }

  void operator()(const std::uint32_t& v) { w.varint(v); }
  void operator()(const std::uint64_t& v) { w.varint(v); }
  void operator()(const bool& v) { w.boolean(v); }
  void operator()(const char32_t& c) { keep(w.character(c)); }
  void operator()(const std::string& s) { keep(w.text(s)); }
  // Path marks a string as a file path. Its bytes equal those of plain text, but the error can
  // name the path, repaired so that the message itself is valid UTF-8.
  void operator()(Path<const std::string> p) {
    if (!unicode::valid_utf8(p.text))
      keep(Error::format("the path \"{}\" is not valid UTF-8", unicode::replace_invalid_utf8(p.text)));
    else
      (*this)(p.text);
  }
  // Writes the same layout as the general variant overload, 0 and the path or 1 and the failure,
  // while sending the path through the check above.
  void operator()(Path<const Outcome<std::string>> p) {
    w.varint(p.text.index());
    if (const auto* path = std::get_if<0>(&p.text))
      (*this)(Path{*path});
    else
      (*this)(std::get<1>(p.text));
  }
  void operator()(const engine::DataType& t) { keep(write_data_type(w, t)); }
  void operator()(const engine::Value& v) { keep(write_scalar(w, v)); }
  // The receiver refuses a URL origin that does not parse, so it is not sent.
  void operator()(const readers::origin::Url& origin) {
    if (!readers::parse_url(origin.url)) keep(Error::format("the origin \"{}\" is not a URL", origin.url));
    (*this)(origin.url);
  }

  template <typename T>
  void operator()(const std::optional<T>& o) {
    w.option_tag(o.has_value());
    if (o) (*this)(*o);
  }
  template <typename T>
  void operator()(const std::vector<T>& items) {
    w.varint(items.size());
    for (const auto& item : items) {
      // The count is already written when an item fails, which leaves the buffer incomplete;
      // encode_ctl_message discards it in that case.
      if (!status.ok()) return;
      (*this)(item);
    }
  }
  template <typename V>
  void operator()(const sql::OrderedMap<std::string, V>& map) {
    w.varint(map.size());
    for (const auto& [key, value] : map) {
      if (!status.ok()) return;
      (*this)(key);
      (*this)(value);
    }
  }
  template <typename... T>
  void operator()(const std::variant<T...>& v) {
    // The position in the variant is the tag on the wire, so reordering alternatives or inserting
    // one before others changes the format.
    w.varint(v.index());
    std::visit([&](const auto& alternative) { (*this)(alternative); }, v);
  }
  template <Record R>
  void operator()(const R& record) {
    fields::each(record, *this);
  }
};

// Reads every field in order; after the reader's first error the rest reads as zeros and is dropped.
struct Decoder {
  WireReader& r;

  void operator()(std::uint32_t& v) { v = r.u32(); }
  void operator()(std::uint64_t& v) { v = r.u64(); }
  void operator()(bool& v) { v = r.boolean(); }
  void operator()(char32_t& c) { c = r.character(); }
  void operator()(std::string& s) { s = r.text(); }
  void operator()(Path<std::string> p) { p.text = r.text(); }
  void operator()(Path<Outcome<std::string>> p) {
    if (r.variant_index(2) == 0)
      p.text.emplace<0>(r.text());
    else
      (*this)(p.text.emplace<1>());
  }
  void operator()(engine::DataType& t) { t = read_data_type(r); }
  void operator()(engine::Value& v) { v = read_scalar(r); }
  void operator()(readers::origin::Url& origin) {
    origin.url = r.text();
    // After an earlier error the text is a placeholder and not the sender's, so it is not judged
    // as a URL.
    if (r.ok() && !readers::parse_url(origin.url)) r.fail(CodecError::InvalidValue);
  }

  template <typename T>
  void operator()(std::optional<T>& o) {
    // An absent value leaves the optional untouched; it is empty because decoding starts from a
    // fresh message.
    if (!r.option_tag()) return;
    (*this)(o.emplace());
  }
  template <typename T>
  void operator()(std::vector<T>& items) {
    std::uint64_t n = r.count();
    items.reserve(r.reserve_for<T>(n));
    // The count comes from the payload and may promise more than follows. If it says 1000 and
    // reading the fourth item fails, the loop ends there.
    for (std::uint64_t i = 0; i < n && r.ok(); ++i) (*this)(items.emplace_back());
  }
  template <typename V>
  void operator()(sql::OrderedMap<std::string, V>& map) {
    std::uint64_t n = r.count();
    fields::MapBuilder<V> builder;
    for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
      std::string key;
      V value;
      (*this)(key);
      (*this)(value);
      builder.add(std::move(key), std::move(value));
    }
    map = std::move(builder).finish();
  }
  template <typename... T>
  void operator()(std::variant<T...>& v) {
    std::uint32_t index = r.variant_index(sizeof...(T));
    // A failed index reads as zero, so without this check the first alternative would be built and
    // read from a broken payload.
    if (r.ok()) read_alternative(v, index, std::index_sequence_for<T...>{});
  }
  template <Record R>
  void operator()(R& record) {
    fields::each(record, *this);
  }

  template <typename V, std::size_t... I>
  void read_alternative(V& v, std::uint32_t index, std::index_sequence<I...>) {
    // Turns the runtime index into a compile-time one. For index 2, the terms for 0 and 1 yield
    // false, the term for 2 builds and reads its alternative and yields true, and || skips the
    // rest.
    static_cast<void>(((index == I ? ((*this)(v.template emplace<I>()), true) : false) || ...));
  }
};

}  // namespace

Result<std::vector<std::uint8_t>> encode_ctl_message(const CtlMessage& message) {
  WireWriter w;
  Encoder encoder{w, {}};
  encoder(message);
  if (!encoder.status.ok()) return std::move(encoder.status).error().context("the message cannot be encoded");
  return std::move(w.buffer());
}

Decoded decode_ctl_message(std::span<const std::uint8_t> payload) {
  WireReader r(payload);
  CtlMessage message;
  Decoder{r}(message);
  // On an error the partly filled message is dropped, so a caller sees either a complete message
  // or the error kind.
  if (!r.ok()) return r.error();
  return message;
}

}  // namespace velmor::ctl

#pragma once
// Readers-internal: the shape of JSON records as the engine's type detection sees it, and the two walks over
// records that the JSON survey makes: one that learns the shape of the first records, and one that tells whether
// a later record could make the engine type anything otherwise. Both follow the engine's parser (yyjson with
// trailing commas allowed) and give up, as "unsure", on whatever they do not follow it on.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::readers::json {

// The kinds of value seen at one place; integers and reals are one kind to the engine, a real when one is real.
enum Kind : std::uint8_t {
  NULL_VALUE = 1,
  BOOLEAN = 2,
  INTEGER = 4,
  REAL = 8,
  TEXT = 16,
  LIST = 32,
  OBJECT = 64,
};

inline constexpr std::uint32_t NO_NODE = std::numeric_limits<std::uint32_t>::max();

struct Node {
  std::uint8_t kinds = 0;
  std::uint32_t element = NO_NODE;   // the place of list elements
  std::vector<std::string> names;    // object keys, in the order first seen
  std::vector<std::uint64_t> heads;  // the first eight bytes of each key, for a quick comparison
  std::vector<std::uint32_t> children;
  std::vector<std::uint32_t> slots;  // open addressing over `names`, a power of two in size
  std::uint64_t objects = 0;         // object values seen here
  std::uint64_t keys = 0;            // the keys of those objects, all counted
};

// From this many keys on, the engine may read the objects of a place as a map, by the likeness of their values.
inline constexpr std::size_t MOST_KEYS = 200;

class Structure {
public:
  Structure() : nodes_(1) {}
  std::uint32_t root() const { return 0; }
  const Node& node(std::uint32_t n) const { return nodes_[n]; }
  std::size_t size() const { return nodes_.size(); }

  // NO_NODE when the object place holds no such key. `hint` is the key's position in its object; the bytes of the
  // key may be read past its end up to `readable_end` (none: not at all).
  std::uint32_t find(std::uint32_t object, std::string_view key, std::size_t hint, const char* readable_end) const;
  // The child under `key`, made when new; NO_NODE when the structure has grown too large to follow.
  std::uint32_t child(std::uint32_t object, std::string_view key, std::size_t hint);
  std::uint32_t element(std::uint32_t list);
  Node& edit(std::uint32_t n) { return nodes_[n]; }

private:
  std::vector<Node> nodes_;
};

// How reading one record went.
enum class Outcome {
  Read,    // read (and, checking, it fits)
  Misfit,  // checking: it holds a key, or a kind of value at a place, that the first records do not
  Unsure,  // not JSON as the engine reads it, or more than the survey follows
  RanOut,  // the input ends inside the value
};

// A record learnt or checked: the bytes of the value (the line of JSON Lines, trimmed; an element of an array).
// Long texts are the contents of text values that the engine's type detection cannot take for dates, times or
// uuids and that are long enough to make it slow: the survey's copy of the first records shortens them.
struct TextRange {
  std::size_t begin;  // offsets into the surveyed text
  std::size_t end;
};

// Reads records into the structure.
class Learner {
public:
  Learner(Structure& structure, std::string_view text) : structure_(structure), text_(text) {}
  // Reads one value starting at `at` (white space skipped); on Read, `at` is just after it.
  Outcome record(std::size_t& at, std::size_t end);
  const std::vector<TextRange>& long_texts() const { return long_texts_; }

private:
  Structure& structure_;
  std::string_view text_;
  std::vector<TextRange> long_texts_;
};

// The inconsistency test of the engine's detection, per object place: 10 times the keys of its objects less
// the key count of the place times the objects. Read as a struct only while above 0; the checker keeps, for a
// stretch of later records, what the stretch adds and the lowest it comes to after any of its records.
struct Stretch {
  std::vector<std::int64_t> added;
  std::vector<std::int64_t> lowest;
};

// Reads later records against a structure that no longer changes (any number of checkers at once).
class Checker {
public:
  Checker(const Structure& structure, std::string_view text);
  Outcome record(std::size_t& at, std::size_t end);
  const Stretch& stretch() const { return stretch_; }

private:
  const Structure& structure_;
  std::string_view text_;
  Stretch stretch_;
  std::vector<std::int64_t> pending_;  // what the record being read adds, per place
  std::vector<std::uint32_t> touched_;
  friend class CheckWalk;
};

// Reads records for their syntax alone.
class Skimmer {
public:
  explicit Skimmer(std::string_view text) : text_(text) {}
  Outcome record(std::size_t& at, std::size_t end);

private:
  std::string_view text_;
};

// Whether, with the structure of the first records and the stretches after them in order, every prefix of the
// input from the first records on gives every object place the same reading (a struct).
bool reads_alike(const Structure& structure, const std::vector<const Stretch*>& later);

}  // namespace velmor::readers::json

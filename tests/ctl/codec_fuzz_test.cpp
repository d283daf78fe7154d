// Random damage to valid encodings: every payload must decode to a message or fail with a kind, never crash,
// read out of bounds (these tests run under AddressSanitizer) or allocate beyond its size; whatever decodes
// must encode again, to bytes that decode to the same bytes once more. VELMOR_FUZZ_ROUNDS raises the count.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "ctl/codec.hpp"
#include "ctl/engine_forms.hpp"
#include "ctl_testing.hpp"

namespace velmor::ctl {
namespace {

void mutate(Bytes& bytes, std::mt19937_64& rng) {
  auto at = [&] { return static_cast<std::size_t>(rng() % (bytes.size() + 1)); };
  switch (rng() % 8) {
    case 0:
      if (!bytes.empty()) bytes[at() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      break;
    case 1:
      if (!bytes.empty()) bytes[at() % bytes.size()] = static_cast<std::uint8_t>(rng());
      break;
    case 2: {
      static constexpr std::uint8_t kEdges[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFF};
      if (!bytes.empty()) bytes[at() % bytes.size()] = kEdges[rng() % std::size(kEdges)];
      break;
    }
    case 3: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at()), static_cast<std::uint8_t>(rng())); break;
    case 4:
      if (!bytes.empty()) bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at() % bytes.size()));
      break;
    case 5: bytes.resize(at()); break;
    case 6: {
      // A run of continuation bytes: the longest varints and the largest claimed lengths.
      std::size_t from = at(), n = 1 + rng() % 12;
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(from), n, 0xFF);
      break;
    }
    default: {
      if (bytes.size() < 2) break;
      std::size_t from = at() % bytes.size(), n = 1 + rng() % std::min<std::size_t>(32, bytes.size() - from);
      Bytes slice(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(from + n));
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at()), slice.begin(), slice.end());
    }
  }
}

// What decodes must encode, and its encoding is stable.
void check_decoded(const Bytes& input) {
  auto decoded = decode_ctl_message(input);
  if (!decoded) return;
  auto again = encode_ctl_message(*decoded);
  ASSERT_TRUE(again.ok()) << again.error().alternate() << " after decoding " << hex(input);
  auto twice = decode_ctl_message(*again);
  ASSERT_TRUE(twice.ok()) << codec_error_name(twice.error()) << " for " << hex(*again);
  EXPECT_EQ(hex(encoded(*twice)), hex(*again));
}

int rounds(int fallback) {
  if (const char* env = std::getenv("VELMOR_FUZZ_ROUNDS")) return std::atoi(env);
  return fallback;
}

TEST(CodecFuzz, DamagedEncodingsNeverCrash) {
  std::vector<Bytes> seeds;
  for (const auto& m : every_message()) seeds.push_back(encoded(m));
  std::mt19937_64 rng(0x5eed'c7a1);
  int decoded = 0;
  const int n = rounds(6000);
  for (int round = 0; round < n; ++round) {
    Bytes bytes = seeds[static_cast<std::size_t>(round) % seeds.size()];
    const int damage = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < damage; ++k) mutate(bytes, rng);
    decoded += decode_ctl_message(bytes).ok();
    check_decoded(bytes);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Many damaged payloads still decode (a changed number or letter), so the checks above saw real messages.
  EXPECT_GT(decoded, n / 10);
}

TEST(CodecFuzz, RandomBytesNeverCrash) {
  std::mt19937_64 rng(42);
  for (int round = 0; round < rounds(6000); ++round) {
    Bytes bytes(rng() % 64);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    // Start with a valid message index more often than chance would.
    if (!bytes.empty() && rng() % 2) bytes[0] = static_cast<std::uint8_t>(rng() % 26);
    check_decoded(bytes);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

std::size_t element_count(const std::vector<engine::Value>& values) {
  std::size_t n = values.size();
  for (const auto& v : values) n += element_count(v.children());
  return n;
}

// Damage inside series payloads reaches the Arrow reader and the engine's import.
TEST(CodecFuzz, DamagedSeriesNeverCrashNorGrow) {
  using engine::DataType;
  using engine::TypeId;
  using engine::Value;
  auto list = DataType::list(TypeId::Int32);
  auto st = DataType::structure({{"a", TypeId::String}, {"b", DataType::list(TypeId::Boolean)}});
  auto grades = DataType::enumeration({"lo", "hi"});
  const engine::Series series[] = {
      {TypeId::String, {Value::string("alpha"), Value::null(TypeId::String), Value::string("")}},
      {list, {Value(list, std::vector<Value>{Value(TypeId::Int32, std::int64_t{4})}), Value::null(list)}},
      {st,
       {Value(st, std::vector<Value>{Value::string("x"),
                                     Value(st.fields()[1].dtype, std::vector<Value>{Value::boolean(true)})})}},
      {grades, {Value(grades, std::uint64_t{1}), Value(grades, std::uint64_t{0})}},
      {DataType::decimal(9, 2), {Value(DataType::decimal(9, 2), engine::Wide{5, 0})}},
  };
  std::vector<Bytes> seeds;
  for (const auto& s : series) {
    auto payload = write_series_payload(s);
    ASSERT_TRUE(payload.ok()) << payload.error().alternate();
    seeds.push_back(*payload);
  }
  std::mt19937_64 rng(7);
  int read = 0;
  const int n = rounds(3000);
  for (int round = 0; round < n; ++round) {
    Bytes bytes = seeds[static_cast<std::size_t>(round) % seeds.size()];
    const int damage = 1 + static_cast<int>(rng() % 2);
    for (int k = 0; k < damage; ++k) mutate(bytes, rng);
    auto back = read_series_payload(bytes);
    if (!back) continue;
    ++read;
    EXPECT_LE(element_count(back->values), bytes.size()) << hex(bytes);
  }
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace velmor::ctl

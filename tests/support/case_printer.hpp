#pragma once
// How gtest shows a test case that has a `name` (or else a `label`) field: by that name, where it would otherwise
// dump the case's bytes, heap addresses included. A file brings it in with
// `using velmor::testing_support::PrintTo;` in the namespace of its case structs, where argument-dependent lookup
// finds it. It wins over gtest's own PrintTo template by being more constrained, and loses to a PrintTo written
// for one type.

#include <concepts>
#include <ostream>
#include <string_view>

namespace velmor::testing_support {

template <typename T>
concept NamedCase = requires(const T& c) {
  { c.name } -> std::convertible_to<std::string_view>;
};

template <typename T>
concept LabelledCase = requires(const T& c) {
  { c.label } -> std::convertible_to<std::string_view>;
};

template <typename T>
requires NamedCase<T> || LabelledCase<T>
void PrintTo(const T& c, std::ostream* os) {
  if constexpr (NamedCase<T>) {
    *os << std::string_view(c.name);
  } else {
    *os << std::string_view(c.label);
  }
}

}  // namespace velmor::testing_support

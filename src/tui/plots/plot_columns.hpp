#pragma once
// Which columns the plots offer.

#include "engine/data_type.hpp"

namespace velmor {

// Numbers: unsigned and signed integers of 8 to 128 bits, floats of 16 to 64 bits, decimals.
inline bool is_plot_number(const engine::DataType& type) { return type.is_numeric(); }

// What the scatter plot groups by: booleans, integers and texts (no floats, no decimals).
inline bool is_plot_group(const engine::DataType& type) {
  return type.id() == engine::TypeId::Boolean || type.is_integer() || type.is_text();
}

// What the histogram counts: numbers, booleans and texts.
inline bool is_histogram_column(const engine::DataType& type) {
  return type.is_numeric() || type.id() == engine::TypeId::Boolean || type.is_text();
}

}  // namespace velmor

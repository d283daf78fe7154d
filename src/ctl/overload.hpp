#pragma once
// One visitor from several lambdas, for std::visit over the message and command variants.

namespace velmor::ctl {

template <typename... F>
struct Overload : F... {
  using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;

}  // namespace velmor::ctl

// Overload: one visitor for std::visit made of several lambdas, each taking
// one alternative of the variant.
#pragma once

namespace base {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace base

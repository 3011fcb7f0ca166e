// OverwriteVector<T>: a std::vector whose growth without a value leaves the
// new elements unwritten, for large buffers the caller fills whole; and
// UnwrittenVector<T>, the same for element types with member initialisers.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

// std::allocator that default-initialises the elements it is given no value
// for: resize(n) and a vector made with a size touch no memory for trivial
// types (no zero-filling, no page faults until the caller writes), while
// resize(n, v), assign(n, v) and vector(n, v) still fill.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};

template <class T>
using OverwriteVector = std::vector<T, DefaultInitAllocator<T>>;

// std::allocator that leaves the elements it is given no value for
// unwritten, even where their type has member initialisers: resize(n) only
// makes room, for a caller that writes each element before reading it.
// Only for types that are trivially copyable and destructible, whose
// objects the allocation holds without being constructed.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  UnwrittenAllocator() = default;
  template <class U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}

  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};

template <class T>
using UnwrittenVector = std::vector<T, UnwrittenAllocator<T>>;

// Element by element, so a result compares with plain expected values.
template <class T>
bool operator==(const OverwriteVector<T>& a, const std::vector<T>& b) {
  return std::ranges::equal(a, b);
}

}  // namespace base

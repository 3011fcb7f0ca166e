// Rc<T> and Cell<T>: single-thread shared ownership with a run-time borrow flag.
//
// Rc<T> is a non-atomic reference-counted pointer for data that lives on one
// thread. Cell<T> guards a value so that any number of shared uses, or exactly
// one mutable use, exist at a time; a conflicting use is a broken invariant and
// stops the program.
#pragma once

#include <cstdint>
#include <utility>

#include "base/fatal.h"

namespace base {

template <class T>
class Rc {
 public:
  Rc() = default;
  Rc(std::nullptr_t) {}

  template <class... Args>
  static Rc make(Args&&... args) {
    Rc r;
    r.box_ = new Box{1, T(std::forward<Args>(args)...)};
    return r;
  }

  Rc(const Rc& other) : box_(other.box_) { retain(); }
  Rc(Rc&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  Rc& operator=(const Rc& other) {
    if (box_ != other.box_) {
      Rc copy(other);
      swap(copy);
    }
    return *this;
  }
  Rc& operator=(Rc&& other) noexcept {
    if (this != &other) {
      release();
      box_ = std::exchange(other.box_, nullptr);
    }
    return *this;
  }
  ~Rc() { release(); }

  T* get() const { return box_ ? &box_->value : nullptr; }
  T& operator*() const { return box_->value; }
  T* operator->() const { return &box_->value; }
  explicit operator bool() const { return box_ != nullptr; }
  uint32_t use_count() const { return box_ ? box_->count : 0; }
  bool ptr_eq(const Rc& other) const { return box_ == other.box_; }
  void swap(Rc& other) noexcept { std::swap(box_, other.box_); }

 private:
  struct Box {
    uint32_t count;
    T value;
  };
  void retain() {
    if (box_) ++box_->count;
  }
  // GCC 12 cannot see that two owners of one box keep its count above zero
  // when both are destroyed in one inlined scope, and warns of a use after free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
  void release() {
    Box* box = std::exchange(box_, nullptr);
    if (box && --box->count == 0) delete box;
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  Box* box_ = nullptr;
};

template <class T, class... Args>
Rc<T> make_rc(Args&&... args) {
  return Rc<T>::make(std::forward<Args>(args)...);
}

template <class T>
class Cell {
 public:
  // A shared use: reading only. Many may exist at once.
  class Ref {
   public:
    explicit Ref(const Cell* cell) : cell_(cell) { ++cell_->readers_; }
    Ref(const Ref& other) : Ref(other.cell_) {}
    Ref& operator=(const Ref&) = delete;
    ~Ref() { --cell_->readers_; }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    const Cell* cell_;
  };

  // The one mutable use.
  class RefMut {
   public:
    explicit RefMut(Cell* cell) : cell_(cell) { cell_->writing_ = true; }
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    ~RefMut() { cell_->writing_ = false; }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    Cell* cell_;
  };

  template <class... Args>
  explicit Cell(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;

  Ref borrow() const {
    if (writing_) fatal("already mutably borrowed");
    return Ref(this);
  }
  RefMut borrow_mut() {
    if (writing_ || readers_ != 0) fatal("already borrowed");
    return RefMut(this);
  }
  bool is_borrowed() const { return writing_ || readers_ != 0; }
  // Whether the one mutable use is under way (shared uses may still be had).
  bool is_borrowed_mut() const { return writing_; }

 private:
  T value_;
  mutable uint32_t readers_ = 0;
  bool writing_ = false;
};

// The usual pairing: a shared, borrow-checked value.
template <class T>
using RcCell = Rc<Cell<T>>;

}  // namespace base

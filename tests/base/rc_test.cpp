/*
 * Checks a counted pointer, which must destroy its value once, with the last owner, and a cell
 * that admits several readers or one writer at a time and ends the process otherwise. Counted
 * reports its destruction through the caller's int, so that int is declared before the owners and
 * outlives them.
 */
#include "base/rc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A double destruction would show as 2 in the caller's int, and a leak as 0.
struct Counted {
  explicit Counted(int* drops) : drops(drops) {}
  ~Counted() { ++*drops; }
  int* drops;
};

TEST(Rc, SharesOneValueAndDropsItWithTheLastOwner) {
  int drops = 0;
  {
    auto a = base::make_rc<Counted>(&drops);
    auto b = a;
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_TRUE(a.ptr_eq(b));
    base::Rc<Counted> c = std::move(b);
    // The move hands b's share to c: b is left empty and the count stays at 2.
    EXPECT_FALSE(b);
    EXPECT_EQ(a.use_count(), 2u);
    a = c;  // self-sharing assignment keeps the count
    EXPECT_EQ(c.use_count(), 2u);
    EXPECT_EQ(drops, 0);
  }
  EXPECT_EQ(drops, 1);
}

TEST(Rc, ReassignmentReleasesTheOldValue) {
  int drops_a = 0, drops_b = 0;
  auto a = base::make_rc<Counted>(&drops_a);
  auto b = base::make_rc<Counted>(&drops_b);
  a = b;
  // a held the sole share of the first value, so the assignment destroys it at once.
  EXPECT_EQ(drops_a, 1);
  EXPECT_EQ(drops_b, 0);
  EXPECT_EQ(b.use_count(), 2u);
}

TEST(Cell, AllowsManyReadersOrOneWriterInTurn) {
  base::Cell<std::string> cell("a");
  {
    auto r1 = cell.borrow();
    auto r2 = cell.borrow();
    EXPECT_EQ(*r1 + *r2, "aa");
  }
  {
    auto w = cell.borrow_mut();
    *w += "b";
  }
  EXPECT_EQ(*cell.borrow(), "ab");
  // The reader of the line above was a temporary that ended with its statement.
  EXPECT_FALSE(cell.is_borrowed());
}

using CellDeathTest = ::testing::Test;

TEST(CellDeathTest, SecondMutableUseIsFatal) {
  auto shared = base::make_rc<base::Cell<int>>(1);
  EXPECT_EXIT(
      {
        auto w1 = shared->borrow_mut();
        auto w2 = shared->borrow_mut();
      },
      ::testing::ExitedWithCode(101), "already borrowed");
}

TEST(CellDeathTest, WritingWhileReadIsFatalAndReadingWhileWrittenToo) {
  base::Cell<int> cell(1);
  // The statement runs in a child process, so this cell stays unborrowed and serves the second
  // check too.
  EXPECT_EXIT(
      {
        auto r = cell.borrow();
        auto w = cell.borrow_mut();
      },
      ::testing::ExitedWithCode(101), "already borrowed");
  EXPECT_EXIT(
      {
        auto w = cell.borrow_mut();
        auto r = cell.borrow();
      },
      ::testing::ExitedWithCode(101), "already mutably borrowed");
}

}  // namespace

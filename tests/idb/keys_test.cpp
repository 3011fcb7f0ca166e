// Encoded keys on the storage side: byte order is key order, every key's
// length follows from its bytes, number keys read back, ranges hold what
// they should.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "idb/keys.h"

namespace {

using namespace idbtest;
using namespace std::literals;
using js::idb::Key;
using js::idb::KeyRange;

TEST(IdbKeyOrder, ByteOrderIsKeyOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each key sorts strictly before the next.
  const std::vector<std::pair<const char*, Key>> ascending = {
      {"-Infinity", num(-inf)},
      {"-1e300", num(-1e300)},
      {"-1", num(-1)},
      {"-1e-300", num(-1e-300)},
      {"0", num(0)},
      {"5e-324", num(5e-324)},
      {"1", num(1)},
      {"1e300", num(1e300)},
      {"Infinity", num(inf)},
      {"date -1", date(-1)},
      {"date 0", date(0)},
      {"date 1", date(1)},
      {"string empty", str(u"")},
      {"string \\0", str(std::u16string(1, u'\0'))},
      {"string \\1", str(u"\x01")},
      {"string a", str(u"a")},
      {"string aa", str(u"aa")},
      {"string \\xFF00", str(u"\xFF00")},
      {"string \\xFFFF", str(u"\xFFFF")},
      {"binary empty", bin("")},
      {"binary 00", bin(std::string(1, '\0'))},
      {"binary 01", bin("\x01")},
      {"binary FF", bin("\xFF")},
      {"[]", arr({})},
      {"[0]", arr({num(0)})},
      {"[1]", arr({num(1)})},
      {"[1, 2]", arr({num(1), num(2)})},
      {"[1, 2, 0]", arr({num(1), num(2), num(0)})},
      {"[\"a\"]", arr({str(u"a")})},
      {"[[]]", arr({arr({})})},
  };
  // Neighbours are enough, since the order is transitive. std::string compares chars as unsigned
  // bytes, so 0xFF sorts above 0x01 even where char is signed.
  for (size_t i = 0; i + 1 < ascending.size(); i++) {
    EXPECT_LT(ascending[i].second, ascending[i + 1].second) << ascending[i].first << " < " << ascending[i + 1].first;
  }
  // The two zeros compare equal as doubles but differ in the sign bit; they must share one key, or
  // a record put under one could not be found under the other.
  EXPECT_EQ(num(0.0), num(-0.0));
  // A negative number has all its bits flipped, so that larger magnitudes sort lower: -Infinity is
  // FFF0 and zeros, which becomes 000F and FFs.
  EXPECT_EQ(num(-inf), Key("\x10\x00\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 9));
  // Other numbers have just the sign bit flipped, which lifts them above the negatives: zero
  // starts with 80.
  EXPECT_EQ(num(0), Key("\x10\x80\0\0\0\0\0\0\0", 9));
  // The unit 0061 has a zero high byte, hence 00 FF, then 61, then the two zeros that end the
  // string.
  EXPECT_EQ(str(u"a"), Key("\x30\x00\xFF\x61\x00\x00", 6));
}

TEST(IdbKeyLength, FollowsFromTheBytes) {
  // The sv suffix keeps the zeros inside these literals; a plain literal would end at the first
  // one.
  const std::vector<Key> keys = {num(3),   date(7),        str(u""),   str(std::u16string(2, u'\0')),
                                 bin(""),  bin("\0\0x"sv),   arr({}),    arr({num(1), arr({str(u"x")}), bin("\0"sv)})};
  for (const Key& k : keys) {
    EXPECT_EQ(js::idb::key_length(k), k.size());
    // Two keys back to back split again: the first one's length is its own.
    EXPECT_EQ(js::idb::key_length(k + num(9)), k.size());
    // The second argument is where the key starts, 9 being the size of a number key. The result is
    // a length, not an end position.
    EXPECT_EQ(js::idb::key_length(num(9) + k, 9), k.size());
    // No key is a proper prefix of a complete one.
    for (size_t cut = 0; cut < k.size(); cut++) EXPECT_EQ(js::idb::key_length(k.substr(0, cut)), std::nullopt) << cut;
  }
  // In order: nothing at all, a number cut short, an unknown tag, a string that ends after a
  // single zero, and an array whose first item has an unknown tag.
  const std::vector<Key> bad = {"", Key("\x10\x80", 2), Key("\x60", 1), Key("\x30\x00", 2), Key("\x50\x61", 2)};
  for (const Key& k : bad) EXPECT_EQ(js::idb::key_length(k), std::nullopt);
}

TEST(IdbKeyNumber, ReadsNumberKeysOnly) {
  for (double n : {0.0, 1.0, -1.0, 2.5, 1e300, -1e-300, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(js::idb::key_number(num(n)), n);
  }
  // A date holds the same eight bytes as the number, so the tag alone must rule it out.
  EXPECT_EQ(js::idb::key_number(date(1)), std::nullopt);
  // The number has to fill the whole key; a trailing byte is refused, not ignored.
  EXPECT_EQ(js::idb::key_number(num(1) + "x"), std::nullopt);
}

TEST(IdbKeyRange, HoldsItsKeysAndKnowsWhenEmpty) {
  struct Case {
    KeyRange range;
    double key;
    bool in;
  };
  // The flags open the lower and the upper side: with 5 as a bound, 5 is out when its side is open
  // and in when it is closed. A side with an empty bound limits nothing.
  const Case table[] = {
      {{num(1), num(1), false, false}, 1, true},
      {{num(5), "", true, true}, 5, false},
      {{num(5), "", false, true}, 5, true},
      {{"", num(5), true, true}, 5, false},
      {{"", num(5), true, false}, 5, true},
      {{"", "", true, true}, -1e300, true},
      {{num(1), num(3), true, true}, 2, true},
      {{num(1), num(3), true, true}, 3, false},
  };
  for (const Case& c : table) EXPECT_EQ(js::idb::in_range(c.range, num(c.key)), c.in) << c.key;
  EXPECT_TRUE(js::idb::range_empty({num(2), num(1), false, false}));
  // Equal bounds hold one key only if both sides are closed; opening either one leaves nothing.
  EXPECT_TRUE(js::idb::range_empty({num(1), num(1), true, false}));
  EXPECT_FALSE(js::idb::range_empty({num(1), num(1), false, false}));
  EXPECT_FALSE(js::idb::range_empty({num(2), "", false, true}));
}

}  // namespace

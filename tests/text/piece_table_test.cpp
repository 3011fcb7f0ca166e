// The table of kept shaped pieces: keys that differ in any one field are
// different entries, entries stay found as the table grows, and forgetting
// faces keeps every other entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/context.h"
#include "text/piece_table.h"

namespace {

using text::PieceTable;

// Owns the text a key points at.
struct OwnedKey {
  uint16_t face;
  uint32_t size, letter, word;
  std::string text;
  PieceTable::Key key() const { return {face, size, letter, word, text}; }
};

PieceTable::Value value_of(size_t i) { return {nullptr, float(i), float(i) / 2}; }

void expect_all_found(const PieceTable& table, const std::vector<OwnedKey>& keys, const std::string& when) {
  for (size_t i = 0; i < keys.size(); ++i) {
    PieceTable::Key k = keys[i].key();
    const PieceTable::Value* v = table.find(k, PieceTable::hash(k));
    ASSERT_NE(v, nullptr) << when << ": key " << i;
    EXPECT_EQ(v->width, float(i)) << when << ": key " << i;
  }
}

// Each key differs from the first in one field only: texts that share a
// prefix, differ past the eighth byte or in length, hold a zero byte.
const std::vector<OwnedKey> kNeighbours = {
    {0, 16, 0, 0, "the"},           {1, 16, 0, 0, "the"},           {0, 13, 0, 0, "the"},
    {0, 16, 1, 0, "the"},           {0, 16, 0, 1, "the"},           {0, 16, 0, 0, "the "},
    {0, 16, 0, 0, "th"},            {0, 16, 0, 0, ""},              {0, 16, 0, 0, std::string("the\0", 4)},
    {0, 16, 0, 0, "abcdefgh"},      {0, 16, 0, 0, "abcdefghi"},     {0, 16, 0, 0, "abcdefgj"},
    {0, 16, 0, 0, "abcdefghijklmnop"}, {0, 16, 0, 0, "abcdefghijklmnoq"}, {0, 16, 0, 0, "abcdefghijklmnopq"},
    {0, 16, 0, 0, "xbcdefghijklmnop"}, {0, 16, 0, 0, "abcdxfghi"},     {0, 16, 0, 0, "abcdxfgh"},
    {0, 16, 0, 0, "abcde"},          {0, 16, 0, 0, "abcxe"},          {0, 16, 0, 0, "xh"},
    {0x100, 16, 0, 0, "the"},       {0, 16 << 16, 0, 0, "the"},     {0, 16, 0, 1u << 31, "the"},
};

// Once with their own hashes and once all with one hash, so that only the
// comparison of the fields tells them apart.
TEST(PieceTable, TellsKeysApartByEveryField) {
  for (bool colliding : {false, true}) {
    auto hash_of = [&](const PieceTable::Key& k) { return colliding ? uint64_t(42) : PieceTable::hash(k); };
    PieceTable table;
    for (size_t i = 0; i < kNeighbours.size(); ++i) {
      PieceTable::Key k = kNeighbours[i].key();
      ASSERT_EQ(table.find(k, hash_of(k)), nullptr) << "key " << i << " found before it was added, colliding "
                                                     << colliding;
      table.insert(k, hash_of(k), value_of(i));
    }
    EXPECT_EQ(table.size(), kNeighbours.size());
    for (size_t i = 0; i < kNeighbours.size(); ++i) {
      PieceTable::Key k = kNeighbours[i].key();
      const PieceTable::Value* v = table.find(k, hash_of(k));
      ASSERT_NE(v, nullptr) << "key " << i << ", colliding " << colliding;
      EXPECT_EQ(v->width, float(i)) << "key " << i << ", colliding " << colliding;
    }
  }
}

TEST(PieceTable, KeepsEntriesAsItGrowsAndForgetsOnlyGoneFaces) {
  PieceTable table;
  std::vector<OwnedKey> keys;
  for (uint16_t face = 0; face < 4; ++face)
    for (int i = 0; i < 700; ++i) keys.push_back({face, 16, 0, 0, "w" + std::to_string(i)});
  for (size_t i = 0; i < keys.size(); ++i) {
    PieceTable::Key k = keys[i].key();
    table.insert(k, PieceTable::hash(k), value_of(i));
  }
  expect_all_found(table, keys, "after growing");

  table.erase_faces([](uint16_t face) { return face == 1 || face == 3; });
  EXPECT_EQ(table.size(), 1400u);
  for (size_t i = 0; i < keys.size(); ++i) {
    PieceTable::Key k = keys[i].key();
    const PieceTable::Value* v = table.find(k, PieceTable::hash(k));
    if (keys[i].face == 1 || keys[i].face == 3) {
      EXPECT_EQ(v, nullptr) << "key " << i << " of a gone face";
    } else {
      ASSERT_NE(v, nullptr) << "key " << i;
      EXPECT_EQ(v->width, float(i));
    }
  }

  table.clear();
  EXPECT_EQ(table.size(), 0u);
  PieceTable::Key first = keys[0].key();
  EXPECT_EQ(table.find(first, PieceTable::hash(first)), nullptr);
  table.insert(first, PieceTable::hash(first), value_of(7));
  ASSERT_NE(table.find(first, PieceTable::hash(first)), nullptr);
  EXPECT_EQ(table.find(first, PieceTable::hash(first))->width, 7.0f);
}

}  // namespace

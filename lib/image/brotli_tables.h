// Constant tables of the Brotli format: word transforms, the literal context
// lookup, and the static dictionary's layout. Private to the decoder.
#pragma once

#include <cstdint>

namespace image::brotli {

// The static dictionary's bytes (generated at build time).
extern const uint8_t kDictionary[122784];

// log2 of the number of words of each length, and where each length starts.
inline constexpr uint8_t kDictionarySizeBits[25] = {0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10,
                                                    9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};
// Sums the sizes of the groups of shorter words, so dictionary_offset(6) is 4 * 1024 + 5 * 1024 =
// 9216. No word is shorter than 4 bytes, so the sum starts there and offset(4) is 0. The length
// may be at most 25: that gives 122784, the size of kDictionary, and a larger one would index past
// kDictionarySizeBits.
constexpr uint32_t dictionary_offset(uint32_t length) {
  uint32_t offset = 0;
  // The shift multiplies the word length by the number of words, giving the group's size in bytes.
  for (uint32_t l = 4; l < length; ++l) offset += l << kDictionarySizeBits[l];
  return offset;
}

// Transform types: 0 identity, 1-9 omit the last 1-9 bytes, 10 upper-case the
// first character, 11 upper-case all, 12-20 omit the first 1-9 bytes.
struct Transform {
  const char* prefix;
  uint8_t type;
  const char* suffix;
};
// These two values sit between the ranges that omit_last and omit_first produce, so one byte tells
// all the types apart.
inline constexpr uint8_t kUpperFirst = 10, kUpperAll = 11;
// n must be 1 to 9: 0 would mean identity and 10 would collide with kUpperFirst.
constexpr uint8_t omit_last(uint8_t n) { return n; }
// n must be 1 to 9, giving 12 to 20; 0 would yield 11, which is kUpperAll.
constexpr uint8_t omit_first(uint8_t n) { return static_cast<uint8_t>(11 + n); }

// The position in this array is the transform number, so the order is part of the format and must
// not change. Each source row holds two entries: number 49 drops the last byte and adds "ing ",
// turning "make" into "making ". Entries can leave the prefix, the suffix or both empty.
inline constexpr Transform kTransforms[121] = {
    {"", 0, ""},                        {"", 0, " "},
    {" ", 0, " "},                      {"", omit_first(1), ""},
    {"", kUpperFirst, " "},             {"", 0, " the "},
    {" ", 0, ""},                       {"s ", 0, " "},
    {"", 0, " of "},                    {"", kUpperFirst, ""},
    {"", 0, " and "},                   {"", omit_first(2), ""},
    {"", omit_last(1), ""},             {", ", 0, " "},
    {"", 0, ", "},                      {" ", kUpperFirst, " "},
    {"", 0, " in "},                    {"", 0, " to "},
    {"e ", 0, " "},                     {"", 0, "\""},
    {"", 0, "."},                       {"", 0, "\">"},
    {"", 0, "\n"},                      {"", omit_last(3), ""},
    {"", 0, "]"},                       {"", 0, " for "},
    {"", omit_first(3), ""},            {"", omit_last(2), ""},
    {"", 0, " a "},                     {"", 0, " that "},
    {" ", kUpperFirst, ""},             {"", 0, ". "},
    {".", 0, ""},                       {" ", 0, ", "},
    {"", omit_first(4), ""},            {"", 0, " with "},
    {"", 0, "'"},                       {"", 0, " from "},
    {"", 0, " by "},                    {"", omit_first(5), ""},
    {"", omit_first(6), ""},            {" the ", 0, ""},
    {"", omit_last(4), ""},             {"", 0, ". The "},
    {"", kUpperAll, ""},                {"", 0, " on "},
    {"", 0, " as "},                    {"", 0, " is "},
    {"", omit_last(7), ""},             {"", omit_last(1), "ing "},
    {"", 0, "\n\t"},                    {"", 0, ":"},
    {" ", 0, ". "},                     {"", 0, "ed "},
    {"", omit_first(9), ""},            {"", omit_first(7), ""},
    {"", omit_last(6), ""},             {"", 0, "("},
    {"", kUpperFirst, ", "},            {"", omit_last(8), ""},
    {"", 0, " at "},                    {"", 0, "ly "},
    {" the ", 0, " of "},               {"", omit_last(5), ""},
    {"", omit_last(9), ""},             {" ", kUpperFirst, ", "},
    {"", kUpperFirst, "\""},            {".", 0, "("},
    {"", kUpperAll, " "},               {"", kUpperFirst, "\">"},
    {"", 0, "=\""},                     {" ", 0, "."},
    {".com/", 0, ""},                   {" the ", 0, " of the "},
    {"", kUpperFirst, "'"},             {"", 0, ". This "},
    {"", 0, ","},                       {".", 0, " "},
    {"", kUpperFirst, "("},             {"", kUpperFirst, "."},
    {"", 0, " not "},                   {" ", 0, "=\""},
    {"", 0, "er "},                     {" ", kUpperAll, " "},
    {"", 0, "al "},                     {" ", kUpperAll, ""},
    {"", 0, "='"},                      {"", kUpperAll, "\""},
    {"", kUpperFirst, ". "},            {" ", 0, "("},
    {"", 0, "ful "},                    {" ", kUpperFirst, ". "},
    {"", 0, "ive "},                    {"", 0, "less "},
    {"", kUpperAll, "'"},               {"", 0, "est "},
    {" ", kUpperFirst, "."},            {"", kUpperAll, "\">"},
    {" ", 0, "='"},                     {"", kUpperFirst, ","},
    {"", 0, "ize "},                    {"", kUpperAll, "."},
    {"\xc2\xa0", 0, ""},                {" ", 0, ","},
    {"", kUpperFirst, "=\""},           {"", kUpperAll, "=\""},
    {"", 0, "ous "},                    {"", kUpperAll, ", "},
    {"", kUpperFirst, "='"},            {" ", kUpperFirst, ","},
    {" ", kUpperAll, "=\""},            {" ", kUpperAll, ", "},
    {"", kUpperAll, ","},               {"", kUpperAll, "("},
    {"", kUpperAll, ". "},              {" ", kUpperAll, "."},
    {"", kUpperAll, "='"},              {" ", kUpperAll, ". "},
    {" ", kUpperFirst, "=\""},          {" ", kUpperAll, "='"},
    {" ", kUpperFirst, "='"},
};

// Literal context: for mode m (0 LSB6, 1 MSB6, 2 UTF8, 3 signed) the context
// of (p1, p2) is table[m * 512 + p1] | table[m * 512 + 256 + p2].
struct ContextLookup {
  // Four modes of 512 bytes, each a 256-byte half for p1 followed by one for p2. Each context fits
  // in six bits, 0 to 63.
  uint8_t table[2048];
  // Clearing the table first matters: the p2 halves of modes 0 and 1 are not written below, and
  // their zeros make the OR depend on p1 alone.
  constexpr ContextLookup() : table() {
    for (int p = 0; p < 256; ++p) {
      // Keeps the low six bits: 0x41 gives context 1.
      table[p] = static_cast<uint8_t>(p & 0x3F);
      // Keeps the high six bits: 0x41 gives context 16.
      table[512 + p] = static_cast<uint8_t>(p >> 2);
      table[1024 + p] = utf8_p1(p);
      table[1024 + 256 + p] = utf8_p2(p);
      // The class of p1 goes in bits 3 to 5 and that of p2 in bits 0 to 2, so they never overlap:
      // p1 = 200 and p2 = 10 have classes 5 and 1, giving 40 | 1 = 41.
      table[1536 + p] = static_cast<uint8_t>(signed_class(p) << 3);
      table[1536 + 256 + p] = signed_class(p);
    }
  }
  // Classes of the previous byte in UTF-8 mode: control, space, punctuation,
  // digits, upper- and lower-case letters; continuation and lead bytes.
  static constexpr uint8_t utf8_p1(int p) {
    // Every entry is a multiple of 4, which leaves the two low bits free for the class from
    // utf8_p2.
    constexpr uint8_t ascii[128] = {
        0,  0,  0,  0,  0,  0,  0,  0,  0,  4,  4,  0,  0,  4,  0,  0,  0,  0,  0,  0,  0,  0,
        0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  8,  12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12,
        32, 12, 36, 12, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 32, 32, 24, 40, 28, 12, 12, 48,
        52, 52, 52, 48, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48, 52, 52,
        52, 52, 52, 24, 12, 28, 12, 12, 12, 56, 60, 60, 60, 56, 60, 60, 60, 56, 60, 60, 60, 60,
        60, 56, 60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 24, 12, 28, 12, 0};
    if (p < 128) return ascii[p];
    // Bytes from 128 up use only the two low bits, the same ones as utf8_p2, so the OR can merge
    // the two. 0xA9 gives 1, while 0xC3 gives 3 and so fixes the context at 3 whatever p2 is.
    return static_cast<uint8_t>((p < 192 ? 0 : 2) + (p & 1));
  }
  // Sorts the byte before the previous one into classes 0 to 3. The limits ascend, so each test
  // covers just the bytes from the last limit up to its own; reordering them would change the
  // classes.
  static constexpr uint8_t utf8_p2(int p) {
    if (p < 32) return 0;
    if (p == 32) return 0;
    if (p < 48) return 1;
    if (p < 58) return 2;
    if (p < 65) return 1;
    // Upper-case letters share class 2 with the digits; lower-case letters have class 3 to
    // themselves.
    if (p < 91) return 2;
    if (p < 97) return 1;
    if (p < 123) return 3;
    if (p < 127) return 1;
    // Byte 127 also ends up here, since the test above stops at 126.
    if (p < 224) return 0;  // continuation bytes and two-byte leads
    return 2;
  }
  // Classes follow the byte read as a signed number: 1 to 3 are positive with growing size, 4 to 6
  // are negative from -128 up to -2, and 7 is -1 alone. The result fits in three bits, which the
  // packing in the constructor relies on.
  static constexpr uint8_t signed_class(int p) {
    if (p == 0) return 0;
    if (p < 16) return 1;
    if (p < 64) return 2;
    if (p < 128) return 3;
    if (p < 192) return 4;
    if (p < 240) return 5;
    if (p < 255) return 6;
    return 7;
  }
};
// Being constexpr, the table is computed at compile time and needs no initialisation order at run
// time.
inline constexpr ContextLookup kContextLookup{};

}  // namespace image::brotli

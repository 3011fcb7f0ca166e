// Strings made from UTF-8 bytes (JS_NewStringLen, the way every native hands
// text to scripts) against a reference decoder that takes one sequence at a
// time: valid text of many scripts, random bytes and valid text with broken
// sequences, at every length to 300 and a few large ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine_case.h"

namespace {

// The units of one UTF-8 sequence at p (a byte from 0x80), as the engine
// has always read it: lead bytes up to 0xFD (five- and six-byte forms
// included), no overlong forms, surrogates written in UTF-8 taken as they
// are, characters past U+10FFFF refused. An invalid sequence makes U+FFFD and
// skips its lead byte and the continuation bytes after it; a run of stray
// continuation bytes is one such sequence, and the byte after it is read
// as its own (it was once swallowed with the run: "\x80A" lost its A).
size_t reference_sequence(const std::string& s, size_t p, std::u16string& out) {
  static const uint32_t kMin[] = {0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  static const uint8_t kMask[] = {0x1f, 0xf, 0x7, 0x3, 0x1};
  auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t lead = at(p);
  int follow = lead >= 0xc0 && lead <= 0xdf   ? 1
               : lead >= 0xe0 && lead <= 0xef ? 2
               : lead >= 0xf0 && lead <= 0xf7 ? 3
               : lead >= 0xf8 && lead <= 0xfb ? 4
               : lead >= 0xfc && lead <= 0xfd ? 5
                                              : 0;
  bool ok = follow > 0 && s.size() - p > static_cast<size_t>(follow);
  uint32_t c = ok ? lead & kMask[follow - 1] : 0;
  for (int i = 1; ok && i <= follow; ++i) {
    uint8_t b = at(p + i);
    ok = b >= 0x80 && b < 0xc0;
    c = c << 6 | (b & 0x3f);
  }
  ok = ok && c >= kMin[follow - 1] && c <= 0x10ffff;
  if (ok) {
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xd800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
      out += static_cast<char16_t>(c);
    }
    return p + 1 + follow;
  }
  out += u'\xfffd';
  auto continuation = [&](size_t i) { return i < s.size() && at(i) >= 0x80 && at(i) < 0xc0; };
  if (at(p) >= 0xc0) ++p;
  while (continuation(p)) ++p;
  return p;
}

std::u16string reference(const std::string& s) {
  std::u16string out;
  for (size_t p = 0; p < s.size();) {
    if (static_cast<uint8_t>(s[p]) < 0x80) {
      out += static_cast<char16_t>(s[p++]);
    } else {
      p = reference_sequence(s, p, out);
    }
  }
  return out;
}

// The units of a string, read back through CESU-8 (each unit on its own, so
// lone surrogates come back as they are).
std::u16string units(JSContext* ctx, JSValueConst v) {
  size_t n = 0;
  const char* t = JS_ToCStringLen2(ctx, &n, v, 1);
  std::u16string out;
  for (size_t i = 0; t && i < n;) {
    auto b = static_cast<uint8_t>(t[i]);
    auto cont = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(t[i + k]) & 0x3f); };
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      i += 1;
    } else if (b < 0xe0) {
      out += static_cast<char16_t>((b & 0x1f) << 6 | cont(1));
      i += 2;
    } else {
      out += static_cast<char16_t>((b & 0x0f) << 12 | cont(1) << 6 | cont(2));
      i += 3;
    }
  }
  JS_FreeCString(ctx, t);
  return out;
}

std::string hex(const std::string& s) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (char c : s) {
    out += kDigits[static_cast<uint8_t>(c) >> 4];
    out += kDigits[static_cast<uint8_t>(c) & 15];
    out += ' ';
  }
  return out;
}

void append_utf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xc0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xe0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    s += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    s += static_cast<char>(0xf0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3f));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    s += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Seeded byte strings of one of several shapes.
struct Texts {
  std::mt19937 rng;
  explicit Texts(uint32_t seed) : rng(seed) {}
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

  // A character of a script: ASCII, Latin-1, Cyrillic, Greek, Arabic, CJK,
  // Hangul, emoji, the edges of each length, surrogates written in UTF-8.
  uint32_t character() {
    static const uint32_t kRanges[][2] = {
        {0x20, 0x7e},       {0x00, 0x7f},       {0x80, 0xff},         {0x100, 0x17f},    {0x400, 0x4ff},
        {0x370, 0x3ff},     {0x600, 0x6ff},     {0x4e00, 0x9fff},     {0xac00, 0xd7a3},  {0x1f300, 0x1faff},
        {0x7f0, 0x810},     {0xd7f0, 0xe010},   {0xfff0, 0x10010},    {0x10fff0, 0x10ffff}, {0x3000, 0x30ff},
    };
    const auto& r = kRanges[below(std::size(kRanges))];
    return r[0] + below(r[1] - r[0] + 1);
  }
  // Mostly one script with spaces and ASCII, as real text is.
  std::string valid(size_t length) {
    std::string s;
    uint32_t base = character();
    while (s.size() < length) {
      uint32_t roll = below(10);
      append_utf8(s, roll < 3 ? 0x20 + below(0x5f) : roll < 8 ? (base & ~0x3fu) + below(0x40) : character());
    }
    return s;
  }
  std::string random_bytes(size_t length) {
    std::string s(length, '\0');
    for (auto& c : s) c = static_cast<char>(below(256));
    return s;
  }
  // Valid text with sequences cut short, stray or extra continuation bytes,
  // overlong and out-of-range forms, five- and six-byte forms and bytes
  // that never start a sequence dropped in.
  std::string broken(size_t length) {
    static const std::string kBad[] = {
        "\x80",         "\xbf",         "\xc0\x80",         "\xc1\xbf",         "\xe0\x80\x80",
        "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\xbf\xbf",     "\xf0\x80\x80\x80", "\xf0\x8f\xbf\xbf",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xf7\xbf\xbf\xbf", "\xf8\x88\x80\x80\x80",
        "\xfc\x84\x80\x80\x80\x80", "\xfe", "\xff", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc3\xa9\xa9"};
    std::string s = valid(length);
    for (uint32_t n = 1 + below(4); n-- > 0;) {
      size_t at = below(static_cast<uint32_t>(s.size() + 1));
      if (below(3) == 0 && !s.empty()) {
        s.erase(at == s.size() ? at - 1 : at, 1);
      } else {
        s.insert(at, kBad[below(std::size(kBad))]);
      }
    }
    return s;
  }
  // An ASCII run of any length, then a text of one of the shapes, so the
  // first byte from 0x80 falls at every offset of a word.
  std::string any(size_t length) {
    std::string s(below(40), 'a');
    switch (below(4)) {
      case 0: return s + valid(length);
      case 1: return s + random_bytes(length);
      case 2: return s + broken(length);
      default: return valid(length / 2) + broken(length / 2) + s;
    }
  }
};

struct Utf8Strings : ::testing::Test {
  qjstest::Engine e;
  // Empty when the string made of s has the reference units, else the case.
  std::string mismatch(const std::string& s) {
    JSValue v = JS_NewStringLen(e.ctx, s.data(), s.size());
    if (JS_IsException(v)) return "THROW " + e.exception_text() + " for " + hex(s);
    std::u16string got = units(e.ctx, v);
    JS_FreeValue(e.ctx, v);
    if (got == reference(s)) return "";
    return "bytes " + hex(s.substr(0, 400));
  }
};

TEST_F(Utf8Strings, EdgeSequencesMatchTheReference) {
  const std::string kCases[] = {
      "",
      "\xc2\x80\xc3\xbf",          // the ends of Latin-1
      "\xc4\x80",                  // the first two-byte character past it
      "caf\xc3\xa9 \xc2\xb6",      // one-byte with Latin-1
      "x\xdf\xbf\xe0\xa0\x80",     // the edges of two and three bytes
      "\xed\x9f\xbf\xed\xa0\x80\xed\xbf\xbf\xee\x80\x80",  // around surrogates
      "\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",      // U+FFFF, U+10000, U+10FFFF
      "\xf4\x90\x80\x80z",         // past U+10FFFF
      "\x80" "A\x80\x80" "BC",     // stray continuations, each run one U+FFFD
      "\x80\xc3\xa9\xbf\xe2\x82\xac",
      "\xc0\x80q\xc1\xbfq",        // overlong two-byte forms
      "\xe0\x80\x80q\xf0\x80\x80\x80q",
      "\xf5\x80\x80\x80q\xf8\x88\x80\x80\x80q\xfc\x84\x80\x80\x80\x80q\xfeq\xffq",
      "ab\xc3",                    // cut short at the end
      "ab\xe2\x82",
      "ab\xf0\x9f\x98",
      "\xe2\x82\xac" "ab\xf0\x9f\x98",
      "\xc3\xa9\xc3",
  };
  for (const auto& s : kCases) EXPECT_EQ(mismatch(s), "") << hex(s);
  // Stated outright, not only through the reference: no text is lost after
  // stray continuation bytes.
  JSValue v = JS_NewStringLen(e.ctx, "\x80" "A\xbf\xbf\xc3\xa9", 6);
  EXPECT_EQ(units(e.ctx, v), u"\xfffd" u"A\xfffd\xe9");
  JS_FreeValue(e.ctx, v);
}

// Tens of thousands of seeded texts at every length to 300.
TEST_F(Utf8Strings, SeededTextsMatchTheReference) {
  Texts texts(20270103);
  int failures = 0;
  for (size_t length = 0; length <= 300; ++length) {
    for (int round = 0; round < 120 && failures < 5; ++round) {
      std::string m = mismatch(texts.any(length));
      if (!m.empty()) {
        ++failures;
        ADD_FAILURE() << "length " << length << ": " << m;
      }
    }
  }
}

// Large texts: long runs of each kind between breaks, so the wide runs of
// ASCII and the one-byte start run far.
TEST_F(Utf8Strings, LargeTextsMatchTheReference) {
  Texts texts(7);
  for (int round = 0; round < 24; ++round) {
    std::string s;
    while (s.size() < 70000) {
      switch (texts.below(4)) {
        case 0: s += std::string(texts.below(5000), static_cast<char>('a' + texts.below(26))); break;
        case 1: s += texts.valid(texts.below(3000)); break;
        case 2: s += texts.broken(texts.below(100)); break;
        default: s += texts.random_bytes(texts.below(40)); break;
      }
    }
    EXPECT_EQ(mismatch(s), "") << "round " << round;
  }
}

// Text of ASCII and Latin-1 only stays one byte a character; a character
// past U+00FF makes it two.
TEST_F(Utf8Strings, LatinTextStaysOneBytePerCharacter) {
  // Atoms are made from UTF-8 the same way, and their strings are counted apart.
  auto string_bytes = [&](const std::string& s) {
    JSAtom atom = JS_NewAtomLen(e.ctx, s.data(), s.size());
    JSMemoryUsage before;
    JS_ComputeMemoryUsage(e.rt, &before);
    JS_FreeAtom(e.ctx, atom);
    JSMemoryUsage after;
    JS_ComputeMemoryUsage(e.rt, &after);
    return before.atom_size - after.atom_size;
  };
  std::string latin;
  for (int i = 0; latin.size() < 300000; ++i) latin += i % 7 ? "text " : "\xc2\xb6 \xc3\xa9";
  int64_t one = string_bytes(latin);
  int64_t two = string_bytes(latin + "\xc4\x80");
  int64_t chars = static_cast<int64_t>(reference(latin).size());
  EXPECT_GE(one, chars);
  EXPECT_LT(one, chars + chars / 8);
  EXPECT_GE(two, 2 * chars);
}

}  // namespace

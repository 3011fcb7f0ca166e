// Shared helpers of the font tests: installed font files, a recording outline
// sink, and small builders of font bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font/face.h"

namespace fonttest {

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::filesystem::path& p);

// The path of an installed font the tests compare against, or nullopt.
std::optional<std::filesystem::path> system_font(const std::string& relative);

struct Seg {
  char op;  // M L Q C Z
  float v[6];
};

// Records every outline call.
struct RecordingSink : font::OutlineSink {
  std::vector<Seg> segs;
  void move_to(float x, float y) override { segs.push_back({'M', {x, y}}); }
  void line_to(float x, float y) override { segs.push_back({'L', {x, y}}); }
  void quad_to(float a, float b, float x, float y) override { segs.push_back({'Q', {a, b, x, y}}); }
  void curve_to(float a, float b, float c, float d, float x, float y) override {
    segs.push_back({'C', {a, b, c, d, x, y}});
  }
  void close() override { segs.push_back({'Z', {}}); }
  std::string ops() const {
    std::string s;
    for (const Seg& g : segs) s += g.op;
    return s;
  }
};

// Big-endian byte building for hand-made tables.
struct Builder {
  std::vector<uint8_t> b;
  Builder& u8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
  Builder& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Builder& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  Builder& tag(const char* t) { for (int i = 0; i < 4; ++i) u8(uint8_t(t[i])); return *this; }
  Builder& bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  Builder& pad4() { while (b.size() % 4) b.push_back(0); return *this; }
  size_t size() const { return b.size(); }
};

// An sfnt assembled from (tag, bytes) tables, in the order given.
std::vector<uint8_t> make_sfnt(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tables,
                               uint32_t version = 0x00010000);
// A minimal head table (54 bytes) with the given units per em and macStyle.
std::vector<uint8_t> head_table(uint16_t units_per_em, uint16_t mac_style = 0, bool long_loca = false);
std::vector<uint8_t> hhea_table(int16_t ascender, int16_t descender, int16_t gap, uint16_t metrics);
std::vector<uint8_t> maxp_table(uint16_t glyphs);

}  // namespace fonttest

// Gives an installed font's path, or ends the test (a failure under CI).
#define FONT_OR_SKIP(var, rel)                                                 \
  auto var##_opt = ::fonttest::system_font(rel);                               \
  if (!var##_opt) {                                                            \
    if (std::getenv("CI")) FAIL() << "font missing: " << rel;                  \
    GTEST_SKIP() << "font missing: " << rel;                                   \
  }                                                                            \
  const std::filesystem::path var = *var##_opt

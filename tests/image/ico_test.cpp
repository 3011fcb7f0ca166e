#include "image/ico.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "magick.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Ico, AgreesWithIcoutils) {
  REFTOOLS_REQUIRE("icotool");
  REFTOOLS_REQUIRE(reftools::magick());
  const std::string dir = reftools::scratch_dir() + "/";
  const std::string im = reftools::magick();
  reftools::write_pnm(dir + "ico-src.pam", reftools::synthetic(64, 64, 4, 3));
  // Source pictures: full alpha, and few colours with on/off alpha (for
  // palette entries, whose transparency lives in the AND mask).
  for (int size : {16, 32, 48}) {
    const std::string s = std::to_string(size);
    ASSERT_TRUE(reftools::run(im + " " + dir + "ico-src.pam -resize " + s + "x" + s + "! " + dir + "full" + s + ".png"));
    ASSERT_TRUE(reftools::run(im + " " + dir + "ico-src.pam -resize " + s + "x" + s +
                              "! -channel A -threshold 50% +channel -colors 40 " + dir + "few" + s + ".png"));
  }
  struct Case {
    const char* name;
    const char* arguments;  // icotool -c arguments after the output file
    int chosen;             // 1-based index of the entry that must be decoded
  };
  const Case cases[] = {
      {"32-bit entries: the largest wins", "full16.png full48.png full32.png", 2},
      {"24-bit entries with an AND mask", "-b 8 full16.png full48.png", 2},
      {"8-bit palette entries with an AND mask", "-b 8 few32.png few16.png", 1},
      {"4-bit entries", "-b 4 few16.png", 1},
      {"raw PNG entry", "full16.png -r full48.png full32.png", 2},
      {"cursor", "--cursor --hotspot-x=3 --hotspot-y=4 full32.png full16.png", 1},
  };
  for (const Case& c : cases) {
    const std::string file = dir + "case.ico", extracted = dir + "case-extracted.png";
    std::remove(extracted.c_str());
    ASSERT_TRUE(reftools::run("cd " + dir + " && icotool -c -o case.ico " + c.arguments)) << c.name;
    ASSERT_TRUE(reftools::run("icotool -x -i " + std::to_string(c.chosen) + " -o " + extracted + " " + file)) << c.name;
    const auto theirs = reftools::magick_pixels(extracted);
    ASSERT_FALSE(theirs.empty()) << c.name;
    auto ours = image::decode(reftools::read_file(file));
    ASSERT_TRUE(ours) << c.name << ": " << ours.error();
    EXPECT_EQ(ours->pixels, theirs) << c.name;
  }
}

// An icon directory whose entries point at `pictures`.
struct Entry {
  uint8_t w, h;
  uint16_t bits;
  Bytes picture;
  uint32_t declared_size = 0;  // 0: the picture's size
  bool past_end = false;
};

Bytes directory(std::vector<Entry> entries, uint16_t type = 1) {
  Bytes f = {0, 0, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(entries.size()), 0};
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  Bytes data;
  for (const Entry& e : entries) {
    const uint32_t size = e.declared_size ? e.declared_size : static_cast<uint32_t>(e.picture.size());
    const uint32_t at = e.past_end ? 100000 : offset + static_cast<uint32_t>(data.size());
    f.insert(f.end(), {e.w, e.h, 0, 0, 1, 0, static_cast<uint8_t>(e.bits), static_cast<uint8_t>(e.bits >> 8)});
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(size >> (8 * i)));
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(at >> (8 * i)));
    data.insert(data.end(), e.picture.begin(), e.picture.end());
  }
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// A 1 x 1 24-bit icon bitmap of one colour, its height doubled for the mask.
Bytes icon_bitmap(uint8_t blue) {
  Bytes d(40, 0);
  d[0] = 40, d[4] = 1, d[8] = 2, d[12] = 1, d[14] = 24;
  d.insert(d.end(), {blue, 0, 0, 0});  // one pixel, padded row
  d.insert(d.end(), {0, 0, 0, 0});     // AND mask row: opaque
  return d;
}

std::string outcome(const Bytes& b) {
  auto r = image::ico::decode(b);
  if (!r) return r.error();
  return "blue " + std::to_string(r->pixels[0] & 0xFF);
}

TEST(Ico, Choice) {
  EXPECT_EQ(outcome({0, 0, 1, 0, 0, 0}), "ico: no entries");
  EXPECT_EQ(outcome(directory({{16, 16, 32, icon_bitmap(1), 0, true}})), "ico: no entries");
  EXPECT_EQ(outcome(directory({{16, 16, 32, icon_bitmap(1)}, {48, 48, 32, icon_bitmap(2)}, {32, 32, 32, icon_bitmap(3)}})),
            "blue 2");
  EXPECT_EQ(outcome(directory({{32, 32, 8, icon_bitmap(1)}, {32, 32, 32, icon_bitmap(2)}})), "blue 2");
  EXPECT_EQ(outcome(directory({{32, 32, 32, icon_bitmap(1)}, {32, 32, 8, icon_bitmap(2)}})), "blue 1");
  EXPECT_EQ(outcome(directory({{32, 32, 32, icon_bitmap(1)}, {32, 32, 32, icon_bitmap(2)}})), "blue 1");
  EXPECT_EQ(outcome(directory({{255, 255, 32, icon_bitmap(1)}, {0, 0, 32, icon_bitmap(2)}})), "blue 2");
  // A cursor's hotspot row stands in for the bit count.
  EXPECT_EQ(outcome(directory({{32, 32, 3, icon_bitmap(1)}, {32, 32, 9, icon_bitmap(2)}}, 2)), "blue 2");
  // A declared size past the end of the file: decoded from what is there.
  EXPECT_EQ(outcome(directory({{16, 16, 32, icon_bitmap(7), 5000}})), "blue 7");
  // A directory cut off before its first entry.
  Bytes cut = directory({{16, 16, 32, icon_bitmap(4)}});
  cut.resize(21);
  EXPECT_EQ(outcome(cut), "ico: no entries");
}

TEST(Ico, PngEntries) {
  Bytes damaged = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(outcome(directory({{16, 16, 32, damaged}})), "png: bad signature");
}

}  // namespace

// Every PngSuite image against the pixels of its JSON file (straight RGBA,
// premultiplied here by the model's rule), and the corrupt files against the
// outcome the decoder promises for them.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/png.h"
#include "support/testdata.h"

namespace {

std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<uint32_t> read_numbers(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::vector<uint32_t> out;
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  uint32_t v = 0;
  bool in = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<uint32_t>(c - '0');
      in = true;
    } else if (in) {
      out.push_back(v);
      v = 0;
      in = false;
    }
  }
  return out;
}

// The corrupt files: the message each must give, or "" where the damage is
// tolerated (the chunk CRCs are never read) and the pixels must match.
const std::map<std::string, std::string> kCorrupt = {
    {"xc1n0g08", "png: bad colour type / bit depth"},
    {"xc9n2c08", "png: bad colour type / bit depth"},
    {"xcrn0g04", "png: bad signature"},
    {"xcsn0g01", ""},
    {"xd0n2c08", "png: bad colour type / bit depth"},
    {"xd3n2c08", "png: bad colour type / bit depth"},
    {"xd9n2c08", "png: bad colour type / bit depth"},
    {"xdtn0g01", "png: no image data"},
    {"xhdn0g08", ""},
    {"xlfn0g04", "png: bad signature"},
    {"xs1n0g01", "png: bad signature"},
    {"xs2n0g01", "png: bad signature"},
    {"xs4n0g01", "png: bad signature"},
    {"xs7n0g01", "png: bad signature"},
};

// Compares a decoded image with straight RGBA bytes; "" when they agree.
std::string compare(const image::Image& img, const std::vector<uint32_t>& rgba) {
  if (rgba.size() != img.pixels.size() * 4)
    return "expected " + std::to_string(rgba.size() / 4) + " pixels, got " + std::to_string(img.pixels.size());
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    uint32_t want = image::premultiply(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
    if (img.pixels[i] != want) {
      std::ostringstream s;
      s << "pixel " << i << ": got " << std::hex << img.pixels[i] << ", expected " << want;
      return s.str();
    }
  }
  return "";
}

TEST(PngSuite, EveryImage) {
  LARKSPAN_SUITE_DIR(dir, "pngsuite");
  testsupport::Tally tally("pngsuite");
  for (const auto& file : testsupport::suite_files(dir / "png", ".png")) {
    const std::string name = file.stem().string();
    const auto bytes = read_bytes(file);
    const auto result = image::png::decode(bytes);
    auto corrupt = kCorrupt.find(name);
    if (corrupt != kCorrupt.end() && !corrupt->second.empty()) {
      const bool ok = !result && result.error() == corrupt->second;
      tally.record(name, ok, result ? "decoded" : result.error());
      continue;
    }
    if (!result) {
      tally.record(name, false, result.error());
      continue;
    }
    const auto json = dir / "json" / (name + ".json");
    if (!std::filesystem::exists(json)) {
      tally.record(name, false, "no expected pixels");
      continue;
    }
    // 16-bit files list 16-bit samples; the decoder keeps their high bytes.
    auto rgba = read_numbers(json);
    if (bytes.size() > 24 && bytes[24] == 16)
      for (uint32_t& v : rgba) v >>= 8;
    const std::string diff = compare(*result, rgba);
    tally.record(name, diff.empty(), diff);
  }
  EXPECT_EQ(tally.failed(), 0u);
}

}  // namespace

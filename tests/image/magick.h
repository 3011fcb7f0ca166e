// ImageMagick as a reference decoder: its pixels of a file, premultiplied
// like ours, and a per-channel comparison.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "reference_tools.h"

namespace reftools {

// ImageMagick 6's convert, under its Debian name when present.
inline std::string magick() { return have_tool("convert-im6.q16") ? "convert-im6.q16" : "convert"; }

// Decodes `file` with ImageMagick into premultiplied 0xAARRGGBB pixels.
inline std::vector<uint32_t> magick_pixels(const std::string& file) {
  const std::string pam = file + ".pam";
  if (!run(magick() + " '" + file + "' -depth 8 -alpha on PAM:'" + pam + "'")) return {};
  auto r = read_pnm(pam);
  if (!r || r->channels != 4) return {};
  std::vector<uint32_t> px;
  for (size_t i = 0; i + 3 < r->samples.size(); i += 4) {
    const uint8_t* s = r->samples.data() + i;
    px.push_back(image::premultiply(s[0], s[1], s[2], s[3]));
  }
  return px;
}

// The largest difference of one channel between two pixel arrays.
inline uint32_t max_channel_difference(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  uint32_t worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    for (int s = 0; s < 32; s += 8) {
      const int d = static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF);
      worst = std::max(worst, static_cast<uint32_t>(std::abs(d)));
    }
  return worst;
}

}  // namespace reftools

// A fixed sample of the Debian icon themes drawn by us and by librsvg, the
// engine of rsvg-convert, compared within the oracle's tolerance. The whole
// corpus is compared by bench/svg (svg_icons_bench).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "svg/rsvg_oracle.h"

namespace {

constexpr const char* kSample[] = {
    "Adwaita/scalable/legacy/preferences-system-parental-controls-symbolic.svg",  // strokes
    "Adwaita/scalable/legacy/preferences-desktop-appearance-symbolic.svg",  // transforms, mask
    "Adwaita/scalable/actions/bookmark-new-symbolic.svg",                          // even-odd
    "Adwaita/scalable/ui/checkbox-symbolic.svg",                                   // opacity
    "breeze/mimetypes/16/text-x-scala.svg",                       // use
    "breeze/emotes/22/face-yawn.svg",                             // ellipses, polygons
    "breeze/status/22/dropboxstatus-busy.svg",                    // round joins and caps
    "breeze/emblems/16/vcs-locally-modified-unstaged.svg",        // circles
    "breeze/emblems/16/emblem-locked.svg",                        // style sheet, currentColor
    "breeze/emotes/22/face-laughing.svg",                         // transforms
    "breeze/status/22/network-mobile-100-hsupa-locked.svg",       // dashes
    "breeze/apps/48/kmymoney.svg",                                // radial gradients
    "breeze/apps/48/QOwnNotes.svg",                               // gradient transforms
    "breeze/apps/48/zanshin.svg",                                 // clip paths, spread methods
    "breeze/places/64/user-desktop.svg",                          // linear gradients
};

TEST(SvgIconOracle, SampleMatchesLibrsvg) {
  const std::filesystem::path root = "/usr/share/icons";
  for (const char* name : kSample) {
    std::filesystem::path file = root / name;
    if (!std::filesystem::exists(file)) {
      if (std::getenv("CI")) ADD_FAILURE() << "missing " << file << " (scripts/packages.txt)";
      else GTEST_SKIP() << "icon themes not installed: " << file;
    }
    auto text = base::read_file(file.string());
    ASSERT_TRUE(text) << file;
    for (uint32_t size : {24u, 64u}) {
      auto ours = rsvg_oracle::our_pixels(*text, size, size);
      auto theirs = rsvg_oracle::rsvg_pixels(file.string(), size, size);
      ASSERT_TRUE(ours && theirs) << file;
      rsvg_oracle::Difference d = rsvg_oracle::compare(*ours, *theirs);
      EXPECT_TRUE(d.matches()) << file << " at " << size << ": mean " << d.mean << ", far "
                               << d.far_share;
    }
  }
}

}  // namespace

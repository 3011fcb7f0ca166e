/*
 * Checks how per-site zoom factors are read from tab-separated lines, saved to a file in a
 * temporary folder, and shown as percentages.
 */
#include "settings/zoom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/file.h"

namespace {

namespace fs = std::filesystem;

TEST(Zoom, ReadsValidLinesOnly) {
  zoom::ZoomStore z;
  // Only b, c and d end up stored: 9, -2, nan and inf are refused, as are the trailing x, the
  // empty site and the line without a tab. Of b's two lines the later 0.5 wins.
  z.read_text("a.example\t9\nb.example\t0.25\nc.example\t5\nd.example\t+1.5e0\n\t2\nnotab\n"
              "e.example\tnan\nf.example\tinf\ng.example\t2x\nb.example\t0.5\nh.example\t-2\n");
  EXPECT_EQ(z.get("a.example"), 1.0f);
  EXPECT_EQ(z.get("b.example"), 0.5f);
  EXPECT_EQ(z.get("c.example"), 5.0f);
  EXPECT_EQ(z.get("d.example"), 1.5f);
  EXPECT_EQ(z.sites.size(), 3u);
}

TEST(Zoom, FileSortedShortestFactorsAndReset) {
  char tmpl[] = "/tmp/larkspan-zoom-XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);
  std::string path = (dir / "zoom.tsv").string();
  zoom::ZoomStore z = zoom::ZoomStore::load(path);
  z.remember("b.example", 1.1f);
  z.remember("a.example", 0.67f);
  z.remember("ab", 2.0f);
  z.remember("bad\tkey", 1.25f);
  // No save call comes before this read: remember writes the file itself.
  EXPECT_EQ(*base::read_file(path), "a.example\t0.67\nab\t2\nb.example\t1.1\n");
  EXPECT_EQ(zoom::ZoomStore::load(path).to_text(), z.to_text());
  // 1.0005 is close enough to the default that a.example leaves the file, just as a factor of
  // exactly 1 makes the others do.
  z.remember("a.example", 1.0005f);
  z.remember("ab", 1.0f);
  z.remember("b.example", 1.0f);
  z.sites.erase("bad\tkey");
  z.save();
  EXPECT_EQ(*base::read_file(path), "");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove_all(dir);
}

TEST(Zoom, StatusText) {
  EXPECT_EQ(zoom::status_text(1.1f), "Zoom 110%");
  EXPECT_EQ(zoom::status_text(0.33f), "Zoom 33%");
  EXPECT_EQ(zoom::status_text(0.67f), "Zoom 67%");
  EXPECT_EQ(zoom::format_factor(1.25f), "1.25");
}

}  // namespace

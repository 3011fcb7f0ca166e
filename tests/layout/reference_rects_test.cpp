// Lays out the fixtures of tests/layout/reference and compares every element
// that has an id with the border box a reference renderer gave for it (the
// .rects files beside them, made by scripts/layout-reference.sh), within the
// tolerance each element carries; deliberate differences are listed in
// reference/expected.txt.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "layout_fixture.h"
#include "support/testdata.h"

namespace {

// One line of a .rects file: id, x, y, width, height and tolerance. A line that stops after the
// height keeps tol at 1, because a read past the end of the line leaves its target untouched.
struct RefBox {
  std::string id;
  float x = 0, y = 0, w = 0, h = 0, tol = 1;
};

struct Reference {
  float width = 800, height = 600;
  std::vector<RefBox> boxes;
  std::map<std::string, std::pair<uint32_t, uint32_t>> natural;  // img id to its natural size
};

// A file that cannot be opened gives an empty string and no error, so a missing .rects file only
// shows up later as an empty box list.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Reference parse_rects(const std::string& text) {
  Reference ref;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    // Skips blank lines and comments. The first word then decides the kind of line, so an element
    // whose id is "viewport" or "image" cannot be listed.
    if (!(in >> word) || word.starts_with('#')) continue;
    if (word == "viewport") {
      in >> ref.width >> ref.height;
    } else if (word == "image") {
      std::string id;
      uint32_t w = 0, h = 0;
      in >> id >> w >> h;
      ref.natural[id] = {w, h};
    } else {
      RefBox b{word};
      in >> b.x >> b.y >> b.w >> b.h >> b.tol;
      ref.boxes.push_back(b);
    }
  }
  return ref;
}

// The text of the fixture's style element: the author sheet.
std::string style_text(const std::string& html) {
  // Finds just the first style tag, in lower case and without attributes; without one the sheet is
  // empty. The 7 below is that tag's length.
  size_t start = html.find("<style>"), end = html.find("</style>");
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  return html.substr(start + 7, end - start - 7);
}

std::string rect_text(const layout::Rect& r) {
  std::ostringstream out;
  out << r.x << "," << r.y << " " << r.w << "x" << r.h;
  return out.str();
}

TEST(LayoutReference, RectanglesOfTheFixtures) {
  auto dir = testsupport::source_path("tests/layout/reference");
  testsupport::Tally tally("layout reference rectangles",
                           testsupport::load_expected_differences(dir / "expected.txt"));
  auto fixtures = testsupport::suite_files(dir, ".html");
  ASSERT_FALSE(fixtures.empty());
  for (const auto& html : fixtures) {
    std::string name = html.stem().string();
    // replace_extension changes the path it is called on, so this copy keeps html pointing at the
    // markup read below.
    auto rects = html;
    Reference ref = parse_rects(read(rects.replace_extension(".rects")));
    ASSERT_FALSE(ref.boxes.empty()) << name << ": no reference rectangles";
    std::string markup = read(html);
    LOAD_OR_SKIP(page, markup, style_text(markup), ref.width, ref.height, false);
    for (const auto& [id, size] : ref.natural) {
      auto src = page->doc.node(page->id(id)).data.element()->get_attribute("src");
      // Sizes are keyed by the src text, not the id, so images with the same src share one size.
      // They have to be in place before lay_out runs.
      if (src) page->image_sizes[std::string(*src)] = size;
    }
    page->lay_out(ref.width, ref.height);
    for (const RefBox& want : ref.boxes) {
      std::string case_id = name + "#" + want.id;
      const layout::LayoutBox* box = page->box(want.id);
      if (!box) {
        tally.record(case_id, false, "no box");
        continue;
      }
      const layout::Rect& r = box->rect;
      // The extra 0.01 leaves room for float rounding even at tol 0. With tol 1 and a reference of
      // 100, 101 passes and 101.5 fails.
      auto near = [&](float got, float expected) { return std::fabs(got - expected) <= want.tol + 0.01f; };
      bool ok = near(r.x, want.x) && near(r.y, want.y) && near(r.w, want.w) && near(r.h, want.h);
      std::ostringstream expected;
      expected << want.x << "," << want.y << " " << want.w << "x" << want.h;
      tally.record(case_id, ok, rect_text(r) + ", reference " + expected.str());
    }
  }
}

}  // namespace

// Backgrounds of table rows and row groups; collapsed table borders.
#include <string>
#include <vector>

#include "paint_fixture.h"

namespace {

// The colours of a painted page sampled every 5 px from (2, 2), one letter a
// pixel: Y yellow, B blue, R red, G green, . white, ? anything else.
std::vector<std::string> samples(const painttest::Painted& p, int columns, int rows) {
  std::vector<std::string> out;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
      switch (p.at(2 + 5 * column, 2 + 5 * row)) {
        case 0xFFFF00: line += 'Y'; break;
        case 0x0000FF: line += 'B'; break;
        case 0xFF0000: line += 'R'; break;
        case 0x00FF00: line += 'G'; break;
        case 0xFFFFFF: line += '.'; break;
        default: line += '?';
      }
    }
    out.push_back(line);
  }
  return out;
}

// A row group's and a row's backgrounds show under their cells only: the
// table's shows in the spacing between and around them, a cell's own
// covers them, and a cell spanning two rows takes its first row's all the
// way down. The picture is headless Chromium's for the same page.
TEST(TableBackground, RowsAndRowGroupsPaintUnderTheirCells) {
  PAINT_OR_SKIP(p,
                "<table><tbody style='background:#00f'><tr><td></td><td></td></tr>"
                "<tr style='background:#f00'><td rowspan=2></td><td style='background:#0f0'></td></tr>"
                "<tr><td></td></tr></tbody></table>",
                "html, body { margin: 0; } td { padding: 0; width: 50px; height: 20px; }"
                " table { border-spacing: 10px; background: #ff0; }");
  const std::vector<std::string> chromium = {
      "YYYYYYYYYYYYYYYYYYYYYYYYYY..", "YYYYYYYYYYYYYYYYYYYYYYYYYY..", "YYBBBBBBBBBBYYBBBBBBBBBBYY..",
      "YYBBBBBBBBBBYYBBBBBBBBBBYY..", "YYBBBBBBBBBBYYBBBBBBBBBBYY..", "YYBBBBBBBBBBYYBBBBBBBBBBYY..",
      "YYYYYYYYYYYYYYYYYYYYYYYYYY..", "YYYYYYYYYYYYYYYYYYYYYYYYYY..", "YYRRRRRRRRRRYYGGGGGGGGGGYY..",
      "YYRRRRRRRRRRYYGGGGGGGGGGYY..", "YYRRRRRRRRRRYYGGGGGGGGGGYY..", "YYRRRRRRRRRRYYGGGGGGGGGGYY..",
      "YYRRRRRRRRRRYYYYYYYYYYYYYY..", "YYRRRRRRRRRRYYYYYYYYYYYYYY..", "YYRRRRRRRRRRYYBBBBBBBBBBYY..",
      "YYRRRRRRRRRRYYBBBBBBBBBBYY..", "YYRRRRRRRRRRYYBBBBBBBBBBYY..", "YYRRRRRRRRRRYYBBBBBBBBBBYY..",
      "YYYYYYYYYYYYYYYYYYYYYYYYYY..", "YYYYYYYYYYYYYYYYYYYYYYYYYY..", "............................",
  };
  EXPECT_EQ(samples(*p, 28, 21), chromium);
}

// With collapsing borders two cells side by side share one border, painted
// once: across a row of the page the half-transparent 2px line between
// them shows as the outer ones do (painted twice it would be darker, and
// 4px wide), and the wider red border wins the next edge. The letters are
// headless Chromium's picture of the same row: H the half-blue of one
// coat, R red, . white. The same holds for the anonymous table around the
// rows of a table made a block.
TEST(TableBorders, CollapsedEdgesPaintOnce) {
  for (const char* table : {"<table>", "<table style='display: block'>"}) {
    PAINT_OR_SKIP(p, std::string(table) + "<tr><td></td><td id=w></td><td></td></tr></table>",
                  "html, body { margin: 0; } table { border-collapse: collapse; }"
                  " td { width: 20px; height: 20px; padding: 0; border: 2px solid rgba(0, 0, 255, 0.5); }"
                  " #w { border-right: 4px solid #f00; }");
    std::string row;
    for (int x = 0; x < 72; ++x) {
      uint32_t c = p->at(x, 12);
      bool half = painttest::blue(c) == 255 && painttest::red(c) >= 124 && painttest::red(c) <= 130 &&
                  painttest::green(c) == painttest::red(c);
      row += c == 0xFF0000 ? 'R' : c == 0xFFFFFF ? '.' : half ? 'H' : '?';
    }
    EXPECT_EQ(row, "HH....................HH....................RRRR....................HH..") << table;
  }
}

}  // namespace

// Tables: structure repair, the cell grid with spans, column widths in auto
// and fixed layout, row heights, spacing and vertical alignment.
#include <string>
#include <vector>

#include "layout/table.h"
#include "layout_fixture.h"

namespace {

using layout::BoxKind;
using layout::LayoutBox;

constexpr const char* kReset = "html, body { margin: 0; padding: 0; } td { padding: 0; } ";

// The kinds of a box's children, anonymous ones marked with a star.
std::string kinds(const LayoutBox& b) {
  std::string out;
  for (const LayoutBox& c : b.children) {
    const char* k = c.kind == BoxKind::RowGroup ? "G" : c.kind == BoxKind::Row ? "R" : c.kind == BoxKind::Cell ? "C"
                    : c.kind == BoxKind::Table ? "T" : c.kind == BoxKind::Inline ? "I" : "B";
    out += std::string(k) + (c.anonymous ? "*" : "") + " ";
  }
  return out;
}

TEST(TableBuild, RepairsStructure) {
  struct Case {
    const char* markup;
    const char* table_children;
  };
  const Case cases[] = {
      // Rows straight in a table get one anonymous group, between thead and tfoot.
      {"<div id=t style='display:table'><div style='display:table-footer-group'></div>"
       "<div style='display:table-row'></div><div style='display:table-header-group'></div></div>",
       "G G* G "},
      {"<table id=t><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>b</td></tr></tbody>"
       "<caption>c</caption><thead></thead></table>",
       "I G G G "},
      {"<div id=t style='display:table'><div>a</div><img></div>", "G* "},
      {"<div id=t style='display:table'>text<span>x</span>more</div>", "G* "},
      {"<div id=t style='display:table'><div style='display:table-cell'></div>"
       "<div style='display:table-row-group'></div><div style='display:table-cell'></div></div>",
       "G* G G* "},
      {"<table id=t><colgroup><col></colgroup><tr><td></td></tr></table>", "G "},
      {"<div id=t style='display:table'>   </div>", ""},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, kReset);
    EXPECT_EQ(kinds(page->at("t")), c.table_children) << c.markup;
  }
}

TEST(TableBuild, AnonymousRowsAndCells) {
  LOAD_OR_SKIP(page,
               "<div id=t style='display:table'><div id=d>a</div><span id=s>b</span>"
               "<div id=g style='display:table-row-group'><div id=loose>c</div>"
               "<div id=r style='display:table-row'><img id=i>text</div></div>"
               "<span id=p style='position:absolute'>p</span> <div id=c style='display:table-cell'>x</div></div>",
               kReset);
  const LayoutBox& t = page->at("t");
  ASSERT_EQ(kinds(t), "G* G G* ");
  const LayoutBox& row = t.children[0].children[0];
  EXPECT_EQ(row.kind, BoxKind::Row);
  EXPECT_TRUE(row.anonymous);
  EXPECT_NE(row.style, t.style);  // made under the table: an anonymous style of its own
  EXPECT_EQ(row.style->position, 0);
  // The block and the inline next to it share one anonymous cell, laid out
  // as a block's content: the inline's lines in an anonymous box.
  ASSERT_EQ(kinds(row), "C* ");
  EXPECT_EQ(kinds(row.children[0]), "I I* ");  // the div holds its line itself
  const LayoutBox& g = page->at("g");
  EXPECT_EQ(kinds(g), "R* R ");
  EXPECT_NE(g.children[0].style, g.style);
  const LayoutBox& r = page->at("r");
  ASSERT_EQ(kinds(r), "C* ");  // the img and the text after it, in one cell
  EXPECT_EQ(kinds(r.children[0]), "I* ");
  // An absolutely positioned child is loose content, in an anonymous cell
  // of its own before the cell after it, as in Chromium.
  ASSERT_EQ(kinds(t.children[2]), "R* ");
  EXPECT_EQ(kinds(t.children[2].children[0]), "C* C ");
}

// Table parts outside a table gather into an anonymous table: a media
// object's two cells in a block stand side by side; text and inline boxes
// straight inside a table are kept, in one cell; an absolutely positioned
// child of a table takes a cell of no width (a cell of 10000em beside it
// takes the table's width).
TEST(TableBuild, LooseContentAndPartsOutsideTables) {
  LOAD_OR_SKIP(page,
               "<div id=m><div id=l style='display:table-cell;width:64px;height:64px'></div>"
               "<div id=b style='display:table-cell'>body</div></div>"
               "<div id=t style='display:table'>Hello <b>world</b></div><div id=r style='display:table'><b>world</b></div>"
               "<div style='display:table;width:300px'><span id=a style='position:absolute;width:1px;height:30px'></span>"
               "<span id=c style='display:table-cell;width:10000em'></span></div>",
               kReset);
  const LayoutBox& l = page->at("l");
  const LayoutBox& b = page->at("b");
  EXPECT_NEAR(b.rect.x, l.rect.x + l.rect.w, 0.01);
  EXPECT_NEAR(b.rect.y, l.rect.y, 0.01);
  EXPECT_GT(page->at("t").rect.w, page->at("r").rect.w + 20);  // "Hello " kept
  EXPECT_NEAR(page->at("a").rect.h, 30, 0.01);
  EXPECT_NEAR(page->at("a").rect.w, 1, 0.01);
  EXPECT_NEAR(page->at("c").rect.w, 300, 0.01);
}

// Only the first header group moves to the top and the first footer group
// to the bottom; later ones stay in place among the bodies.
TEST(TableBuild, OnlyTheFirstHeaderAndFooterMove) {
  LOAD_OR_SKIP(page,
               "<table id=t><tfoot id=f1><tr><td>f1</td></tr></tfoot><thead id=h1><tr><td>h1</td></tr></thead>"
               "<thead id=h2><tr><td>h2</td></tr></thead><tbody id=b><tr><td>b</td></tr></tbody>"
               "<tfoot id=f2><tr><td>f2</td></tr></tfoot></table>",
               kReset);
  const LayoutBox& t = page->at("t");
  std::vector<dom::NodeId> order;
  for (const LayoutBox& g : t.children) order.push_back(*g.node);
  EXPECT_EQ(order, (std::vector<dom::NodeId>{page->id("h1"), page->id("h2"), page->id("b"), page->id("f2"),
                                                page->id("f1")}));
  EXPECT_LT(page->at("f2").rect.y, page->at("f1").rect.y);
}

// Table parts inside an inline make an anonymous inline table on its line,
// one for each run of them with the white space between.
TEST(TableBuild, TablePartsInAnInlineStandOnItsLine) {
  LOAD_OR_SKIP(page,
               "<div id=p style='width:300px'>aa <span>bb<span id=c style='display:table-cell'>cc</span> "
               "<span id=d style='display:table-cell'>dd</span>ee</span></div>",
               kReset);
  const LayoutBox& c = page->at("c");
  const LayoutBox& d = page->at("d");
  EXPECT_NEAR(c.rect.y, page->at("p").rect.y, 0.01);  // one line
  EXPECT_GT(c.rect.x, 20);
  EXPECT_NEAR(d.rect.y, c.rect.y, 0.01);
  EXPECT_NEAR(d.rect.x, c.rect.x + c.rect.w, 0.01);  // cells of one row
  EXPECT_NEAR(page->at("p").rect.h, c.rect.h, 0.01);
}

LayoutBox cell(uint16_t colspan, uint16_t rowspan = 1) {
  LayoutBox b;
  b.kind = BoxKind::Cell;
  b.colspan = colspan;
  b.rowspan = rowspan;
  return b;
}

LayoutBox group(std::vector<std::vector<LayoutBox>> rows) {
  LayoutBox g;
  g.kind = BoxKind::RowGroup;
  for (auto& cells : rows) {
    LayoutBox r;
    r.kind = BoxKind::Row;
    r.children = std::move(cells);
    g.children.push_back(std::move(r));
  }
  return g;
}

TEST(TableGrid, SpansPlaceCells) {
  std::vector<LayoutBox> children;
  std::vector<std::vector<LayoutBox>> rows(3);
  rows[0].push_back(cell(1, 3));
  rows[0].push_back(cell(2));
  rows[1].push_back(cell(1));
  rows[1].push_back(cell(0));  // colspan 0 spans one column
  rows[2].push_back(cell(1));
  children.push_back(group(std::move(rows)));
  layout::TableGrid grid = layout::build_table_grid(children);
  ASSERT_EQ(grid.cells.size(), 5u);
  EXPECT_EQ(grid.columns, 3u);
  EXPECT_EQ(grid.rows, 3u);
  const uint32_t columns[] = {0, 1, 1, 2, 1};
  const uint32_t spans[] = {1, 2, 1, 1, 1};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(grid.cells[i].column, columns[i]) << i;
    EXPECT_EQ(grid.cells[i].colspan, spans[i]) << i;
  }
}

// A cell spanning columns over a slot a rowspan from above covers overlaps
// it and leaves it covered for the rows below (as in Chromium).
TEST(TableGrid, OverlappingSpansKeepTheRowspan) {
  std::vector<LayoutBox> children;
  std::vector<std::vector<LayoutBox>> rows(3);
  rows[0].push_back(cell(1));
  rows[0].push_back(cell(1, 3));
  rows[0].push_back(cell(1));
  rows[1].push_back(cell(3));
  rows[2].push_back(cell(1));
  rows[2].push_back(cell(1));
  children.push_back(group(std::move(rows)));
  layout::TableGrid grid = layout::build_table_grid(children);
  ASSERT_EQ(grid.cells.size(), 6u);
  EXPECT_EQ(grid.cells[3].column, 0u);
  EXPECT_EQ(grid.cells[4].column, 0u);
  EXPECT_EQ(grid.cells[5].column, 2u);
}

TEST(TableGrid, HugeSpansAreCappedBeforeAllocating) {
  std::vector<LayoutBox> children;
  std::vector<std::vector<LayoutBox>> rows(1);
  for (int i = 0; i < 50; ++i) rows[0].push_back(cell(65535, 65535));
  children.push_back(group(std::move(rows)));
  layout::TableGrid grid = layout::build_table_grid(children);
  EXPECT_EQ(grid.cells[0].colspan, layout::kMaxColspan);
  EXPECT_EQ(grid.columns, layout::kMaxTableColumns);
  EXPECT_EQ(grid.cells.size(), size_t(layout::kMaxTableColumns / layout::kMaxColspan));
}

std::string two_cells(const char* first, const char* second) {
  return std::string("<table id=t><tr id=r><td id=a style='") + first + "'></td><td id=b style='" + second +
         "'></td></tr></table>";
}

TEST(TableLayout, AutoColumnWidths) {
  struct Case {
    const char* table;
    const char* a;
    const char* b;
    float ax, aw, bx, bw;
  };
  const Case cases[] = {
      {"width: 600px; border-spacing: 0", "width: 100px", "width: 300px", 0, 150, 150, 450},
      {"width: 600px; border-spacing: 10px", "width: 100px", "width: 300px", 10, 142.5f, 162.5f, 427.5f},
      {"width: 600px; border-spacing: 10px; border-collapse: collapse", "width: 100px", "width: 300px", 0, 150,
       150, 450},
      // Narrower than the minimums: the minimums stay and the table overflows.
      {"width: 100px; border-spacing: 0", "min-width: 100px", "min-width: 300px", 0, 100, 100, 300},
      // A set width is a maximum only: squeezed, the columns give up what
      // lies beyond their content's minimums by their slack.
      {"width: 100px; border-spacing: 0", "width: 100px", "width: 300px", 0, 25, 25, 75},
      {"width: 400px; border-spacing: 0", "width: 50%", "", 0, 200, 200, 200},
      // Percentage columns alone leave no room: what their percentages leave
      // goes to them by their percentages (as headless Chromium shares it).
      {"width: 400px; border-spacing: 0", "width: 30%", "width: 20%", 0, 240, 240, 160},
      {"width: 400px; border-spacing: 10px", "width: 10%; padding-left: 100px", "width: 20%", 10, 165.333f,
       185.333f, 204.667f},
      {"border-spacing: 0", "width: 100px", "width: 30px", 0, 100, 100, 30},
      {"width: 300px; border-spacing: 0; table-layout: fixed", "width: 100px", "", 0, 100, 100, 200},
      {"width: 300px; border-spacing: 0; table-layout: fixed", "width: 50px", "width: 100px", 0, 100, 100, 200},
      {"border-spacing: 0; table-layout: fixed", "width: 100px", "width: 30px", 0, 100, 100, 30},
      // Fixed layout: percentages share what lengths leave and no more; room
      // over goes to the lengths' columns; lengths widen the table; a calc()
      // with a percentage asks nothing (as Chromium lays them out).
      {"width: 400px; border-spacing: 0; table-layout: fixed", "width: 60%", "width: 60%", 0, 200, 200, 200},
      {"width: 400px; border-spacing: 0; table-layout: fixed", "width: 80%", "width: 100px", 0, 300, 300, 100},
      {"width: 400px; border-spacing: 0; table-layout: fixed", "width: 30%", "width: 100px", 0, 120, 120, 280},
      {"width: 400px; border-spacing: 0; table-layout: fixed", "width: 250px", "width: 250px", 0, 250, 250, 250},
      {"width: 400px; border-spacing: 0; table-layout: fixed; max-width: 100px", "width: 250px", "", 0, 250, 250, 0},
      {"width: 400px; border-spacing: 0; table-layout: fixed", "width: calc(50% + 10px)", "width: 100px", 0, 300,
       300, 100},
      // A column whose width the page set takes none of the space beyond
      // the maximums while an auto column can: the auto one takes it all,
      // even when it is empty, and beside percentage columns too.
      {"width: 600px; border-spacing: 0", "width: 22px", "", 0, 22, 22, 578},
      {"width: 600px; border-spacing: 10px", "", "width: 100px", 10, 470, 490, 100},
      {"width: 600px; border-spacing: 0", "width: 20%", "width: 100px", 0, 120, 120, 480},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, two_cells(c.a, c.b), std::string(kReset) + "#t { " + c.table + "; }");
    std::string what = std::string(c.table) + " | " + c.a + " | " + c.b;
    EXPECT_NEAR(page->at("a").rect.x, c.ax, 0.01) << what;
    EXPECT_NEAR(page->at("a").rect.w, c.aw, 0.01) << what;
    EXPECT_NEAR(page->at("b").rect.x, c.bx, 0.01) << what;
    EXPECT_NEAR(page->at("b").rect.w, c.bw, 0.01) << what;
  }
}

// A fixed layout takes no width from the cells' content, and its column
// elements make columns of their own past the cells.
TEST(TableLayout, FixedLayoutIgnoresContentAndCountsColumnElements) {
  LOAD_OR_SKIP(page,
               "<table id=t style='table-layout:fixed;width:300px;border-spacing:0'>"
               "<tr><td id=a style='width:50%'><div style='width:500px'></div></td><td id=b></td></tr></table>"
               "<table id=u style='table-layout:fixed;width:300px;border-spacing:0'><col style='width:20px'>"
               "<col style='width:40px'><col><tr><td id=c></td></tr></table>",
               kReset);
  EXPECT_NEAR(page->at("t").rect.w, 300, 0.01);
  EXPECT_NEAR(page->at("a").rect.w, 150, 0.01);
  EXPECT_NEAR(page->at("b").rect.w, 150, 0.01);
  EXPECT_NEAR(page->at("u").rect.w, 300, 0.01);
  EXPECT_NEAR(page->at("c").rect.w, 20, 0.01);
}

// Fixed layout: a percentage takes the cell's padding beside it (inside it
// with border-box), a spanning percentage is shared among the columns
// without the padding, percentages past 100 in all are scaled down to 100,
// and shares are whole 64ths of a pixel, as headless Chromium lays them out.
TEST(TableLayout, FixedLayoutPercentages) {
  struct Case {
    const char* markup;
    float aw, bw, cw;  // cw < 0: no third cell
  };
  const Case cases[] = {
      {"<table style='table-layout:fixed;width:175px'><tr><td id=a style='width:80%'></td>"
       "<td id=b style='width:40%;padding:0 20px'></td><td id=c></td></tr></table>",
       89.8125f, 77.171875f, 0.015625f},
      {"<table style='table-layout:fixed;width:300px;border-spacing:10px'><tr><td id=a colspan=2 "
       "style='width:20%;padding:0 20px'></td><td id=b style='width:40%;padding:0 20px'></td></tr></table>",
       78.97f, 191.03f, -1},
      {"<table style='table-layout:fixed;width:300px;border-spacing:10px'><col style='width:10%'><tr>"
       "<td id=a colspan=2 style='width:50%;padding:0 20px'></td><td id=b></td></tr></table>",
       101, 169, -1},
      {"<table style='table-layout:fixed;width:300px'><tr><td id=a style='width:5%;padding:0 20px;"
       "box-sizing:border-box'></td><td id=b></td></tr></table>",
       14.6875f, 279.3125f, -1},
      {"<table style='table-layout:fixed;width:175px'><tr><td id=a style='width:50%'></td>"
       "<td id=b style='width:40%'></td><td id=c style='width:20px'></td></tr></table>",
       81.65625f, 65.34375f, 20},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, kReset);
    EXPECT_NEAR(page->at("a").rect.w, c.aw, 0.01) << c.markup;
    EXPECT_NEAR(page->at("b").rect.w, c.bw, 0.01) << c.markup;
    if (c.cw >= 0) EXPECT_NEAR(page->at("c").rect.w, c.cw, 0.005) << c.markup;
  }
}

// Automatic layout, as headless Chromium lays these out: a table is never
// narrower than its columns' minimums, whatever its max-width; a spanning
// percentage goes to the columns cells start in, not to those only spans
// cross; a column element that sets a width makes a column of its own,
// with its spacing, even past the cells (one that sets none makes nothing),
// and keeps the edges around it inside when borders collapse; the width a
// percentage asks of the table is cut to a 64th.
TEST(TableLayout, AutoLayoutColumnsFromSpansAndColumnElements) {
  auto block = [](int n) { return "<span style='display:inline-block;width:" + std::to_string(n) + "px'></span>"; };
  struct Case {
    std::string markup;
    float table_w, a_w;
  };
  const Case cases[] = {
      {"<table id=t style='max-width:50px;border-spacing:0'><tr><td id=a>" + block(80) + "</td><td>" + block(30) +
           "</td></tr></table>",
       110, 80},
      {"<table id=t style='width:400px;border-spacing:0'><tr><td id=a colspan=2>" + block(30) +
           "</td><td colspan=2 style='width:40%'>" + block(30) + "</td></tr></table>",
       400, 240},
      {"<table id=t style='border-spacing:0'><col><col style='width:90px'><col><tr><td id=a>" + block(40) +
           "</td></tr></table>",
       130, 40},
      {"<table id=t style='border-spacing:10px'><col style='width:90px'><tr><td id=a>" + block(40) +
           "</td></tr></table>",
       110, 90},
      {"<table id=t style='border-collapse:collapse;border:4px solid'><col><col style='width:50px'><tr>"
       "<td id=a style='border:2px solid'>" + block(40) + "</td></tr><tr><td colspan=2></td></tr></table>",
       97, 43},
      // The width a percentage asks of the table, down to a 64th.
      {"<table id=t style='border-spacing:0'><tr><td id=a style='width:70%'>" + block(170) + "</td></tr></table>",
       242.84375f, 242.84375f},
      // A spanning percentage goes to its columns by their maximums when it
      // comes: the one still empty gets 0%, and spans that come after it
      // give it none of their widths.
      {"<table id=t style='border-spacing:0'><tr><td style='width:100px'>" + block(10) + "</td><td colspan=2>" +
           block(10) + "</td><td>" + block(100) + "</td></tr><tr><td id=a colspan=2 style='width:25%'>" + block(10) +
           "</td><td colspan=2>" + block(10) + "</td></tr></table>",
       400, 100},
      // 0% makes a percentage column too: it keeps its minimum.
      {"<table id=t style='width:400px;border-spacing:0'><tr><td id=a style='width:0%'>" + block(30) + "</td><td>" +
           block(10) + "</td><td>" + block(60) + "</td></tr></table>",
       400, 30},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, kReset);
    EXPECT_NEAR(page->at("t").rect.w, c.table_w, 0.01) << c.markup;
    EXPECT_NEAR(page->at("a").rect.w, c.a_w, 0.01) << c.markup;
  }
}

// An empty inline-block n px wide: exact content widths without fonts.
std::string block(int n) { return "<span style='display:inline-block;width:" + std::to_string(n) + "px'></span>"; }

// k blocks n px wide with a break between each: min n, max k * n.
std::string blocks(int n, int k) {
  std::string out = block(n);
  for (int i = 1; i < k; ++i) out += "&#8203;" + block(n);
  return out;
}

// Column widths from the cells that set them, each figure as headless
// Chromium lays the table out (cells without padding).
TEST(TableLayout, ColumnWidthsFollowTheirCells) {
  struct Case {
    std::string markup;
    std::vector<float> widths;  // of the cells #a, #b, #c, as many as given
  };
  const Case cases[] = {
      // A spanning cell wider than its columns' maximums adds to them by
      // their maximums: the narrow middle column of a texinfo menu stays
      // narrow under a wide spanning row.
      {"<table><tr><td id=a>" + block(60) + "</td><td id=b>" + block(10) + "</td><td id=c>" + block(30) +
           "</td></tr><tr><td colspan=3>" + block(300) + "</td></tr></table>",
       {180, 30, 90}},
      // Within the columns' maximums it raises their minimums by each
      // column's slack between minimum and maximum: the fixed 10 px column
      // takes none of it.
      {"<table style='width:150px'><tr><td id=a>" + blocks(20, 3) + "</td><td id=b>" + block(10) +
           "</td><td id=c>" + blocks(40, 2) + "</td></tr><tr><td colspan=3>" + block(120) + "</td></tr></table>",
       {60, 10, 80}},
      {"<table style='width:120px'><tr><td id=a>" + blocks(20, 3) + "</td><td id=b>" + block(10) +
           "</td><td id=c>" + blocks(40, 2) + "</td></tr><tr><td colspan=3>" + block(120) + "</td></tr></table>",
       {45, 10, 65}},
      // A column with a set width takes the width as its maximum, whatever
      // the maximum of an auto cell in it.
      {"<table><tr><td id=a style='width:50px'>" + block(20) + "</td><td id=b>" + block(10) + "</td></tr><tr><td>" +
           blocks(30, 6) + "</td><td></td></tr></table>",
       {50, 10}},
      // Squeezed, columns with a set width give way before auto columns do:
      // they grow from their minimums first, and stay at their widths
      // while auto columns grow toward their maximums.
      {"<table style='width:180px'><tr><td id=a style='width:100px'>" + block(50) + "</td><td id=b>" +
           blocks(100, 2) + "</td></tr></table>",
       {80, 100}},
      {"<table style='width:250px'><tr><td id=a style='width:100px'>" + blocks(50, 2) + "</td><td id=b>" +
           blocks(50, 4) + "</td></tr></table>",
       {100, 150}},
      // Narrower spans are shared out first, equal spans from the left
      // whatever their rows' order.
      {"<table><tr><td id=a>" + block(8) + "</td><td id=b>" + block(16) + "</td><td id=c></td></tr><tr><td>" +
           block(8) + "</td><td colspan=2>" + block(100) + "</td></tr><tr><td colspan=2>" + block(300) +
           "</td><td>" + block(8) + "</td></tr></table>",
       {100, 200, 8}},
      // A column no cell starts in takes neither width nor spacing.
      {"<table style='border-spacing:4px'><tr><td colspan=3 id=a>" + block(200) + "</td></tr><tr><td colspan=2 id=b>" +
           block(50) + "</td><td id=c>" + block(100) + "</td></tr></table>",
       {200, 196.0f / 3, 392.0f / 3}},
      // A spanning auto cell's maximum never widens columns with a set
      // width while an auto column can take it, and with none it leaves
      // them alone; a spanning cell with a set width does widen them.
      {"<table><tr><td id=a style='width:50px'></td><td id=b style='width:30px'></td></tr><tr><td colspan=2>" +
           blocks(40, 8) + "</td></tr></table>",
       {50, 30}},
      {"<table><tr><td id=a style='width:50px'></td><td id=b>" + block(30) + "</td></tr><tr><td colspan=2>" +
           blocks(40, 8) + "</td></tr></table>",
       {50, 270}},
      {"<table><tr><td id=a style='width:50px'></td><td id=b style='width:30px'></td></tr><tr><td colspan=2 "
       "style='width:240px'>" +
           block(10) + "</td></tr></table>",
       {150, 90}},
      // Percentages widen the table so that each holds its column's
      // maximum and the other columns fit in what they leave; 100% takes
      // the whole line.
      {"<table><tr><td id=a style='width:25%'>" + block(10) + "</td><td id=b>" + block(60) + "</td></tr></table>",
       {20, 60}},
      {"<table><tr><td id=a style='width:100%'>" + block(10) + "</td><td id=b>" + block(60) + "</td></tr></table>",
       {740, 60}},
      // A spanning percentage beyond its columns' goes to them by their
      // maximums.
      {"<table><tr><td colspan=2 style='width:60%'>" + block(10) + "</td><td id=c>" + block(40) +
           "</td></tr><tr><td id=a>" + block(10) + "</td><td id=b>" + block(30) + "</td><td></td></tr></table>",
       {15, 45, 40}},
      // Percentage columns that do not fit give up what lies beyond their
      // minimums by what each lacks of its percentage, in whole 64ths of a
      // pixel, the last of them taking what the others dropped.
      {"<table style='width:100px'><tr><td id=a style='width:50%'>" + block(10) + "</td><td id=b style='width:50%'>" +
           block(30) + "</td><td id=c>" + block(20) + "</td></tr></table>",
       {2346 / 64.f, 2774 / 64.f, 20}},
      // Percentages past 100 in all are cut from the right.
      {"<table style='width:500px'><tr><td id=a style='width:60%'></td><td id=b style='width:60%'></td></tr></table>",
       {300, 200}},
  };
  const char* ids[] = {"a", "b", "c"};
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, std::string(kReset) + "table { border-spacing: 0; }");
    for (size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_NEAR(page->at(ids[i]).rect.w, c.widths[i], 0.01) << ids[i] << " in " << c.markup;
    }
  }
}

// How wide a float holding a table is, as in headless Chromium: a
// fixed-layout table whose width is a share of its container's asks for
// all the room; one of a length, or an automatic layout of a percentage
// width, shrinks to its columns. A table inside a cell takes nothing from
// its columns' percentages for its max-content, at any depth.
TEST(TableLayout, TablesInFloatsAndCells) {
  struct Case {
    std::string table;
    float width;
  };
  auto table = [](const std::string& style, const std::string& first, const std::string& second) {
    return "<table style='border-spacing:0;" + style + "'><tr><td style='" + first + "'>" + block(10) +
           "</td><td style='" + second + "'>" + block(30) + "</td></tr></table>";
  };
  auto in_cell = [](const std::string& inner) {
    return "<table style='border-spacing:0'><tr><td>" + inner + "</td></tr></table>";
  };
  const Case cases[] = {
      {table("width:100%;table-layout:fixed", "", ""), 500},
      {table("width:50%;table-layout:fixed", "", ""), 500},
      {table("width:calc(100% - 10px);table-layout:fixed", "", ""), 500},
      {table("width:100%;table-layout:fixed;max-width:300px", "", ""), 300},
      {table("width:100px;table-layout:fixed", "", ""), 100},
      {table("width:100%", "", ""), 40},
      {table("width:calc(10% + 100px)", "", ""), 40},
      {table("", "width:60%", ""), 75},
      {table("", "width:100%", "width:0%"), 500},
      {in_cell(table("width:100%", "width:60%", "")), 40},
      {in_cell("<div style='float:left'>" + table("", "width:100%", "") + "</div>"), 40},
      {in_cell(table("width:100%;table-layout:fixed", "", "")), 500},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div style='width:500px'><div id=f style='float:left'>" + c.table + "</div></div>", kReset);
    EXPECT_NEAR(page->at("f").rect.w, c.width, 0.01) << c.table;
  }
}

TEST(TableLayout, ShrinkToFitWidthAndHeight) {
  LOAD_OR_SKIP(page, two_cells("width: 100px; height: 20px", "width: 50px; height: 30px"),
               std::string(kReset) + "#t { border-spacing: 5px; border: 2px solid; padding: 3px; }");
  const LayoutBox& t = page->at("t");
  // 150 of columns, three spacings, borders and padding.
  EXPECT_NEAR(t.rect.w, 150 + 15 + 10, 0.01);
  EXPECT_NEAR(t.rect.h, 30 + 10 + 10, 0.01);
  EXPECT_NEAR(page->at("a").rect.h, 30, 0.01);
  EXPECT_NEAR(page->at("a").rect.y, 10, 0.01);
  const LayoutBox& r = page->at("r");
  EXPECT_NEAR(r.rect.x, 10, 0.01);
  EXPECT_NEAR(r.rect.y, 10, 0.01);
  EXPECT_NEAR(r.rect.w, 155, 0.01);
  EXPECT_NEAR(r.rect.h, 30, 0.01);
}

TEST(TableLayout, SpansAndRowHeights) {
  LOAD_OR_SKIP(page,
               "<table id=t><tr><td id=a rowspan=3 style='height:100px'></td><td id=b colspan=2 "
               "style='height:10px'></td></tr><tr><td id=c style='width:40px;height:10px'></td>"
               "<td id=d style='width:60px;height:10px'></td></tr><tr id=r3><td id=e></td></tr></table>",
               std::string(kReset) + "#t { border-spacing: 0; } #a { width: 20px; }");
  EXPECT_NEAR(page->at("b").rect.x, 20, 0.01);
  EXPECT_NEAR(page->at("b").rect.w, 100, 0.01);
  EXPECT_NEAR(page->at("c").rect.x, 20, 0.01);
  EXPECT_NEAR(page->at("d").rect.x, 60, 0.01);
  EXPECT_NEAR(page->at("e").rect.x, 20, 0.01);
  // The rowspan cell's excess goes to the rows with content, by their
  // heights, not to the empty one (as in Chromium).
  EXPECT_NEAR(page->at("a").rect.h, 100, 0.01);
  EXPECT_NEAR(page->at("r3").rect.y, 100, 0.01);
  EXPECT_NEAR(page->at("r3").rect.h, 0, 0.01);
  EXPECT_NEAR(page->at("t").rect.h, 100, 0.01);
}

// A cell spanning rows that needs more height than theirs shares it equally
// among the rows below its first where other such cells start, else among
// the rows with content and a percentage or no length by their heights,
// else among the rows with content by theirs, else it goes to the last
// row; empty rows take none of it while a row has content. Cells inside
// others' rows share theirs first. The row tops and heights are headless
// Chromium's (cells have 1px padding: a line of text makes a 20px row).
TEST(TableLayout, RowspanExcessIsSharedAmongTheRows) {
  struct Case {
    const char* what;
    const char* markup;  // rows r1, r2, r3
    std::vector<std::pair<float, float>> rows;  // y and height of each
  };
  const Case cases[] = {
      {"two rows of text", "<tr id=r1><td>a</td><td rowspan=2><div style='height:100px'></div></td></tr>"
                           "<tr id=r2><td>b</td></tr>",
       {{0, 51}, {51, 51}}},
      {"by their heights", "<tr id=r1><td><div style='height:10px'></div></td><td rowspan=3>"
                           "<div style='height:120px'></div></td></tr><tr id=r2><td><div style='height:20px'></div>"
                           "</td></tr><tr id=r3><td><div style='height:30px'></div></td></tr>",
       {{0, 22.17f}, {22.17f, 40.66f}, {62.83f, 59.17f}}},
      {"a row with a height keeps it", "<tr id=r1 style='height:20px'><td>a</td><td rowspan=3>"
                                       "<div style='height:100px'></div></td></tr><tr id=r2><td>b</td></tr>"
                                       "<tr id=r3><td><div style='height:40px'></div></td></tr>",
       {{0, 20}, {20, 26.44f}, {46.44f, 55.56f}}},
      {"every row with a height", "<tr id=r1 style='height:20px'><td>a</td><td rowspan=2>"
                                  "<div style='height:100px'></div></td></tr><tr id=r2 style='height:30px'>"
                                  "<td>b</td></tr>",
       {{0, 40.8f}, {40.8f, 61.2f}}},
      {"a row without cells", "<tr id=r1><td>a</td><td rowspan=2><div style='height:100px'></div></td></tr>"
                              "<tr id=r2></tr>",
       {{0, 102}, {102, 0}}},
      {"a row with an empty cell", "<tr id=r1><td>a</td><td rowspan=2><div style='height:100px'></div></td></tr>"
                                   "<tr id=r2><td></td></tr>",
       {{0, 92.72f}, {92.72f, 9.28f}}},
      {"an empty row a span starts in", "<tr id=r1><td rowspan=2><div style='height:60px'></div></td><td>a</td></tr>"
                                        "<tr id=r2><td rowspan=2><div style='height:90px'></div></td></tr>"
                                        "<tr id=r3><td>c</td></tr>",
       {{0, 20}, {20, 62.31f}, {82.31f, 29.69f}}},
      {"rows where spans start", "<tr id=r1><td rowspan=4><div style='height:160px'></div></td><td>x</td><td>x</td></tr>"
                                 "<tr id=r2><td rowspan=2></td><td>x</td></tr><tr id=r3><td rowspan=2>x</td></tr>"
                                 "<tr id=r4><td>q</td></tr>",
       {{0, 20}, {20, 71}, {91, 51}, {142, 20}}},
      {"the inner span first", "<tr id=r1><td rowspan=4><div style='height:160px'></div></td><td>x</td></tr>"
                               "<tr id=r2><td rowspan=2><div style='height:80px'></div></td></tr><tr id=r3></tr>"
                               "<tr id=r4><td>q</td></tr>",
       {{0, 20}, {20, 40}, {60, 82}, {142, 20}}},
      {"only empty rows", "<tr id=r1><td rowspan=2><div style='height:60px'></div></td></tr><tr id=r2></tr>",
       {{0, 0}, {0, 62}}},
      {"a length before an empty row", "<tr id=r1 style='height:10px'><td rowspan=2><div style='height:60px'></div>"
                                       "</td></tr><tr id=r2></tr>",
       {{0, 62}, {62, 0}}},
      {"a percentage takes it before a length", "<tr id=r1 style='height:10px'><td rowspan=2>"
                                                "<div style='height:60px'></div></td><td>a</td></tr>"
                                                "<tr id=r2 style='height:5%'><td style='height:10px'>b</td></tr>",
       {{0, 20}, {20, 42}}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<table id=t style='border-spacing:0'>") + c.markup + "</table>",
                 "html, body { margin: 0; } td { padding: 1px; font: 16px/18px sans-serif; }");
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const layout::Rect& r = page->at("r" + std::to_string(i + 1)).rect;
      EXPECT_NEAR(r.y, c.rows[i].first, 0.02) << c.what << " r" << i + 1;
      EXPECT_NEAR(r.h, c.rows[i].second, 0.02) << c.what << " r" << i + 1;
    }
  }
}

// A table given a height (or min-height) taller than its rows grows them:
// rows with a percentage towards it first (the shares summing to 100 % at
// most), then the rows without a height by their heights, else every row;
// body groups grow by their heights, headers and footers keep theirs; a
// caption lies outside the height. Heights from Chromium.
TEST(TableLayout, TableHeightGrowsItsRows) {
  struct Case {
    const char* style;
    const char* markup;  // rows r1, r2, ...
    std::vector<float> rows;
  };
  const Case cases[] = {
      {"height:300px", "<tr id=r1><td>x<tr id=r2><td>x<br>x<br>x<tr id=r3><td>", {75, 225, 0}},
      {"height:300px", "<tr id=r1><td>x<tr id=r2 style='height:50px'><td>x<tr id=r3><td>x<br>x", {83.33f, 50, 166.67f}},
      {"height:300px", "<tr id=r1 style='height:20%'><td>x<tr id=r2><td>x<tr id=r3><td>x<br>x", {60, 80, 160}},
      {"height:300px", "<tr id=r1 style='height:60%'><td>x<tr id=r2 style='height:60%'><td>x<tr id=r3><td>x",
       {168.95f, 113.05f, 18}},
      {"height:300px", "<tr id=r1 style='height:50px'><td>x<tr id=r2 style='height:30px'><td>x", {187.5f, 112.5f}},
      {"height:300px", "<tr id=r1><td><tr id=r2><td>", {150, 150}},
      {"height:300px", "<tr id=r1><td style='height:40px'>x<tr id=r2><td>x", {40, 260}},
      {"min-height:300px", "<thead><tr id=r1><td>h</thead><tbody><tr id=r2><td>x<tr id=r3><td>y</tbody>"
                           "<tfoot><tr id=r4><td>f</tfoot>",
       {18, 132, 132, 18}},
      {"height:300px", "<tbody><tr id=r1><td>x</tbody><tbody><tr id=r2><td>x<br>y</tbody>", {100, 200}},
      {"height:300px;padding:10px;border:5px solid", "<caption>c</caption><tr id=r1><td>x", {270}},
      {"height:235px;border-spacing:2px",
       "<tbody><tr id=r1 style='height:43%'><td>x</tbody><tbody><tr id=r2 style='height:27%'><td>x<br>x<br>x"
       "<tr id=r3><td>x<br>x<br>x</tbody>",
       {32.2f, 54, 140.8f}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<table id=t style='border-spacing:0;") + c.style + "'>" + c.markup + "</table>",
                 "html, body { margin: 0; } td { padding: 0; font: 16px/18px sans-serif; }");
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_NEAR(page->at("r" + std::to_string(i + 1)).rect.h, c.rows[i], 0.05) << c.style << " " << c.markup;
    }
  }
}

// A row group with a length shares what its rows lack of it among them:
// rows with a percentage of it first (toward it, 100 % at most in all);
// then the rows with content and neither a length nor a percentage by
// their heights; then the empty rows without either, then any empty rows,
// equally; then every row by its height. Heights from Chromium.
TEST(TableLayout, RowGroupHeightIsSharedAmongItsRows) {
  struct Case {
    const char* group;  // the style of the group
    const char* rows;
    std::vector<float> heights;
  };
  const Case cases[] = {
      {"height:200px", "<tr><td>a<tr><td>b<br>c<tr><td>", {66.66f, 133.34f, 0}},
      {"height:200px", "<tr><td><tr><td><tr><td>", {66.66f, 66.66f, 66.69f}},
      {"height:200px", "<tr style='height:30px'><td>a<tr style='height:10px'><td>b", {120, 80}},
      {"height:200px", "<tr style='height:30px'><td>a<tr style='height:0'><td><tr><td>", {30, 0, 170}},
      {"height:200px", "<tr style='height:0'><td><tr style='height:20px'><td>", {180, 20}},
      {"height:200px", "<tr style='height:80%'><td>a<tr style='height:60%'><td>b<tr><td>c", {142.5f, 37.5f, 20}},
      {"height:200px", "<tr style='height:25%'><td>a<tr style='height:10%'><td>b", {142.84f, 57.16f}},
      {"height:200px", "<tr style='height:5%'><td><tr style='height:20px'><td>", {66.66f, 133.34f}},
      {"height:200px", "<tr><td style='height:50%'>a<tr><td>b", {100, 100}},
      {"height:200px", "<tr><td style='height:30px'>a<tr><td>b", {30, 170}},
      // Lengths mixing in a percentage count for nothing.
      {"height:200px", "<tr style='height:calc(10px + 5%)'><td>a<tr><td>b", {100, 100}},
      // Without a table height a group's percentage counts for nothing.
      {"height:50%", "<tr><td>a<tr><td>b", {20, 20}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<table style='border-spacing:0'><tbody id=g style='") + c.group + "'>" + c.rows +
                           "</tbody></table>",
                 "html, body { margin: 0; } table { font: 16px/20px sans-serif; } td { padding: 0; }");
    const LayoutBox& g = page->at("g");
    ASSERT_EQ(g.children.size(), c.heights.size()) << c.rows;
    float total = 0;
    for (size_t i = 0; i < c.heights.size(); ++i) {
      EXPECT_NEAR(g.children[i].rect.h, c.heights[i], 0.02) << c.group << " " << c.rows << " row " << i;
      total += g.children[i].rect.h;
    }
    EXPECT_NEAR(g.rect.h, total, 0.02) << c.group << " " << c.rows;
  }
}

// A table's height is shared among its row groups, then each group's among
// its rows: groups with a percentage of it toward that, by what each lacks,
// then the body groups (every group without one) without a height, else
// with a length, else with a percentage, by their heights. Groups without
// rows take their heights and their share too, but no spacing. Heights from
// Chromium.
TEST(TableLayout, TableHeightIsSharedAmongItsGroups) {
  struct Case {
    const char* table;  // the style of the table
    const char* groups;  // groups g1, g2, ...
    std::vector<std::pair<float, float>> rects;  // each group's top and height
    float height;
  };
  const Case cases[] = {
      {"height:300px", "<thead id=g1 style='height:50%'><tr><td>a</thead><tbody id=g2 style='height:50%'><tr>"
                       "<td style='height:60px'>b</tbody><tfoot id=g3 style='height:50%'><tr><td>c</tfoot>",
       {{0, 94.28f}, {94.28f, 111.42f}, {205.7f, 94.3f}}, 300},
      {"height:300px", "<thead id=g1 style='height:50px'><tr><td>a</thead><tbody id=g2 style='height:60px'><tr><td>b"
                       "</tbody><tbody id=g3 style='height:20px'><tr><td>c</tbody>",
       {{0, 50}, {50, 187.5f}, {237.5f, 62.5f}}, 300},
      {"height:300px", "<thead id=g1 style='height:50px'><tr><td>a</thead><tfoot id=g2><tr><td>b</tfoot>",
       {{0, 50}, {50, 250}}, 300},
      {"height:300px", "<thead id=g1><tr><td>a</thead><thead id=g2><tr><td>a</thead><tfoot id=g3><tr><td>b</tfoot>",
       {{0, 20}, {20, 260}, {280, 20}}, 300},
      {"height:300px", "<tbody id=g1 style='height:80%'><tr><td>a</tbody><tbody id=g2 style='height:60%'><tr><td>b"
                       "</tbody>",
       {{0, 170.52f}, {170.52f, 129.48f}}, 300},
      {"height:300px", "<thead id=g1><tr><td>a</thead><tbody id=g2 style='height:10px'></tbody><tbody id=g3 "
                       "style='height:30px'></tbody>",
       {{0, 20}, {20, 70}, {90, 210}}, 300},
      {"border-spacing:10px", "<tbody id=g1><tr><td>a</tbody><tbody id=g2 style='height:30px'></tbody><tbody id=g3>"
                              "<tr><td>b</tbody>",
       {{10, 20}, {30, 30}, {70, 20}}, 100},
      {"height:200px;border-spacing:10px", "<tbody id=g1><tr><td>a</tbody><tbody id=g2 style='height:30px'></tbody>",
       {{10, 140}, {150, 30}}, 200},
      // The share goes by the groups' heights before cells spanning rows
      // grow them: the table grows past its height.
      {"height:144px", "<tbody id=g1><tr><td rowspan=2>b<br>c<tr></tbody><tbody id=g2><tr><td>a</tbody>",
       {{0, 40}, {40, 144}}, 184},
      {"min-height:100px", "<caption>c</caption><tbody id=g1 style='height:40px'><tr><td>a</tbody>", {{20, 100}}, 120},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<table id=t style='border-spacing:0;") + c.table + "'>" + c.groups + "</table>",
                 "html, body { margin: 0; } table { font: 16px/20px sans-serif; } td { padding: 0; }");
    for (size_t i = 0; i < c.rects.size(); ++i) {
      const layout::Rect& r = page->at("g" + std::to_string(i + 1)).rect;
      EXPECT_NEAR(r.y, c.rects[i].first, 0.02) << c.table << " " << c.groups << " g" << i + 1;
      EXPECT_NEAR(r.h, c.rects[i].second, 0.02) << c.table << " " << c.groups << " g" << i + 1;
    }
    EXPECT_NEAR(page->at("t").rect.h, c.height, 0.02) << c.table << " " << c.groups;
  }
}

// A positioned cell, row or row group contains the absolutely positioned
// boxes inside it, laid out once it is placed and sized; relatively
// positioned rows move with their cells; an absolutely positioned child of
// a table sits in an anonymous cell of its own row; a cell holding only
// such boxes is not moved down to its row's baseline, and an empty cell
// takes no part in it. Rectangles from Chromium.
TEST(TableLayout, PositionedTablePartsAndTheirBoxes) {
  struct Case {
    const char* markup;
    const char* id;
    layout::Rect rect;
  };
  const Case cases[] = {
      {"<table style='border-spacing:4px'><tr style='position:relative'><td>aa<br>b<br>c</td><td>b<div id=k "
       "style='position:absolute;bottom:0;left:0;width:10px;height:10px'></div></td></tr></table>",
       "k", {4, 56, 10, 10}},
      {"<table style='border-spacing:4px'><tbody style='position:relative'><tr><td>aa</td></tr><tr><td>b<div id=k "
       "style='position:absolute;top:0;right:0;width:10px;height:10px'></div></td></tr></tbody></table>",
       "k", {13.8f, 4, 10, 10}},
      {"<table style='border-spacing:4px'><tr><td>aa<br>b<br>c</td><td style='position:relative;vertical-align:bottom'>"
       "b<div id=k style='position:absolute;top:0;bottom:0;left:0;width:10px'></div></td></tr></table>",
       "k", {27.8f, 4, 10, 62}},
      {"<table style='border-spacing:4px'><tr><td>aa</td></tr><tr style='position:relative;left:3px;top:2px'>"
       "<td id=k>b</td></tr></table>",
       "k", {7, 32, 19.8f, 22}},
      {"<div style='display:table;border-spacing:4px'><div style='display:table-row'><div style='display:table-cell'>"
       "aa</div></div><div id=k style='position:absolute;width:10px;height:10px'></div><div style='display:table-row'>"
       "<div id=c style='display:table-cell'>b</div></div></div>",
       "k", {4, 28, 10, 10}},
      {"<div style='display:table;border-spacing:4px'><div style='display:table-row'><div style='display:table-cell'>"
       "aa</div></div><div style='position:absolute;width:10px;height:10px'></div><div style='display:table-row'>"
       "<div id=k style='display:table-cell'>b</div></div></div>",
       "k", {4, 32, 17.8f, 20}},
      {"<div style='display:table;border-spacing:4px'><div style='display:table-row'><div style='display:table-cell;"
       "padding-top:30px'>aa</div><div style='display:table-cell'><div id=k style='position:absolute;width:10px;"
       "height:10px'></div></div></div></div>",
       "k", {25.8f, 4, 10, 10}},
      {"<div style='display:table;border-spacing:4px'><div id=k style='display:table-row'><div style='display:table-cell'>"
       "aa<br>b</div><div style='display:table-cell;padding-top:30px'></div></div></div>",
       "k", {4, 4, 21.8f, 40}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div style='position:relative'>") + c.markup + "</div>",
                 "html, body { margin: 0; } div, table { font: 16px/20px sans-serif; } td { padding: 1px; }");
    const layout::Rect& r = page->at(c.id).rect;
    EXPECT_NEAR(r.x, c.rect.x, 0.02) << c.markup;
    EXPECT_NEAR(r.y, c.rect.y, 0.02) << c.markup;
    EXPECT_NEAR(r.w, c.rect.w, 0.02) << c.markup;
    EXPECT_NEAR(r.h, c.rect.h, 0.02) << c.markup;
  }
}

TEST(TableLayout, CaptionAndGroupOrder) {
  LOAD_OR_SKIP(page,
               "<table id=t><tfoot id=f><tr><td style='height:10px'></td></tr></tfoot>"
               "<tbody id=b><tr><td style='height:20px'></td></tr></tbody><caption id=c "
               "style='height:15px'></caption><thead id=h><tr><td style='height:5px'></td></tr></thead></table>",
               std::string(kReset) + "#t { border-spacing: 0; width: 100px; }");
  EXPECT_NEAR(page->at("c").rect.y, 0, 0.01);
  EXPECT_NEAR(page->at("h").rect.y, 15, 0.01);
  EXPECT_NEAR(page->at("b").rect.y, 20, 0.01);
  EXPECT_NEAR(page->at("f").rect.y, 40, 0.01);
  EXPECT_NEAR(page->at("f").rect.h, 10, 0.01);
  EXPECT_NEAR(page->at("t").rect.h, 50, 0.01);
}

// A row group without rows lies, with no height, where the spacing before
// the next row begins; a table without a column has no spacing at all, and
// its rows are as tall as they ask. (Figures as headless Chromium gives them.)
TEST(TableLayout, EmptyRowGroupsAndTablesWithoutColumns) {
  struct Case {
    const char* markup;
    float gy, gh, tw, th;
  } cases[] = {
      {"<table id=t><tr><td style='height:10px;width:8px'></td></tr><tbody id=g></tbody>"
       "<tr><td style='height:10px'></td></tr></table>",
       14, 0, 16, 32},
      {"<table id=t><tbody id=g></tbody><tr><td style='height:10px;width:8px'></td></tr></table>", 0, 0, 16, 18},
      {"<table id=t><tr><td style='height:10px;width:8px'></td></tr><tbody id=g></tbody></table>", 14, 0, 16, 18},
      {"<table id=t><caption style='height:15px;width:30px'></caption><tbody id=g></tbody></table>", 15, 0, 30, 15},
      {"<table id=t style='width:100px'><tr id=g style='height:20px'></tr><tbody></tbody></table>", 0, 20, 100, 20},
      {"<table id=t style='padding:3px'><tbody id=g></tbody></table>", 3, 0, 6, 6},
      {"<table id=t style='width:100px;padding:3px'><tbody id=g><tr></tr><tr style='height:5px'></tr></tbody></table>",
       3, 5, 100, 11},
      // Collapsed borders without a cell: no border and no padding.
      {"<table id=t style='border-collapse:collapse;padding:9px;border:2px solid'><tbody id=g></tbody></table>", 0, 0,
       0, 0},
      {"<table id=t style='border-collapse:collapse;border:2px solid'><col style='width:30px'><tbody id=g "
       "style='height:7px'></tbody></table>",
       0, 7, 30, 7},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, std::string(kReset) + "table { border-spacing: 4px; }");
    const LayoutBox& g = page->at("g");
    EXPECT_EQ(g.rect.y, c.gy) << c.markup;
    EXPECT_EQ(g.rect.h, c.gh) << c.markup;
    EXPECT_EQ(page->at("t").rect.w, c.tw) << c.markup;
    EXPECT_EQ(page->at("t").rect.h, c.th) << c.markup;
  }
}

// Row groups span the columns inside the spacing around them, as their rows
// do, whatever the table's width, padding, border or caption; a group
// without rows too, and in a table without a column, where there is no
// spacing, a group spans the content box. (Figures as headless Chromium
// gives them.)
TEST(TableLayout, RowGroupsSpanTheColumnsInsideTheSpacing) {
  struct Case {
    const char* markup;  // #g is a row group, #r a row (optional)
    layout::Rect g, r;
  } cases[] = {
      {"<table id=t style='width:300px'><thead><tr><td>a</td><td>b</td></tr></thead><tbody id=g><tr id=r>"
       "<td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>",
       {10, 40, 280, 50}, {10, 40, 280, 20}},
      {"<table id=t style='padding:5px 7px;border:3px solid'><tbody><tr><td>a</td><td>b</td></tr></tbody>"
       "<tbody id=g></tbody><tbody><tr><td>c</td><td>d</td></tr></tbody></table>",
       {20, 38, 110, 0}, {}},
      {"<table id=t style='padding:5px 7px;border:3px solid'><tbody><tr><td>a</td><td>b</td></tr></tbody>"
       "<tbody></tbody><tbody id=g><tr id=r><td>c</td><td>d</td></tr></tbody></table>",
       {20, 48, 110, 20}, {20, 48, 110, 20}},
      {"<table id=t><caption style='height:20px'></caption><tbody id=g><tr id=r><td>a</td><td colspan=2>b</td></tr>"
       "<tr><td>c</td></tr></tbody></table>",
       {10, 30, 110, 50}, {10, 30, 110, 20}},
      {"<table id=t style='width:400px'><tbody id=g><tr id=r><td>a</td></tr></tbody></table>", {10, 10, 380, 20},
       {10, 10, 380, 20}},
      {"<table id=t style='padding:3px'><tbody id=g></tbody></table>", {3, 3, 0, 0}, {}},
      {"<table id=t style='width:100px;padding:3px'><tbody id=g><tr id=r></tr><tr style='height:5px'></tr></tbody>"
       "</table>",
       {3, 3, 94, 5}, {3, 3, 94, 0}},
      {"<table id=t style='width:100px;border-collapse:collapse'><tbody id=g><tr id=r><td>a</td><td>b</td></tr>"
       "</tbody></table>",
       {0, 0, 100, 20}, {0, 0, 100, 20}},
      // Columns at a fractional x, whose positions lose the last bits of
      // their widths: the rows and groups still span the content width.
      {"<div style='padding-left:266.2px'><table id=t style='width:798px;border-collapse:collapse'><tbody id=g>"
       "<tr id=r><td style='width:auto'>a</td><td style='width:auto'>b</td><td style='width:auto'>c</td></tr>"
       "</tbody></table></div>",
       {266.1875f, 0, 798, 20}, {266.1875f, 0, 798, 20}},  // the padding in 64ths
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup,
                 std::string(kReset) + "td { width: 50px; height: 20px; } table { border-spacing: 10px; }");
    const layout::Rect& g = page->at("g").rect;
    EXPECT_EQ(g.x, c.g.x) << c.markup;
    EXPECT_EQ(g.y, c.g.y) << c.markup;
    EXPECT_EQ(g.w, c.g.w) << c.markup;
    EXPECT_EQ(g.h, c.g.h) << c.markup;
    if (c.r.w == 0) continue;
    const layout::Rect& r = page->at("r").rect;
    EXPECT_EQ(r.x, c.r.x) << c.markup;
    EXPECT_EQ(r.y, c.r.y) << c.markup;
    EXPECT_EQ(r.w, c.r.w) << c.markup;
    EXPECT_EQ(r.h, c.r.h) << c.markup;
  }
}

// Two lengths space the columns and the rows apart each by its own: rows,
// row groups (an empty one too), spanning cells and the table's own size.
// The figures are headless Chromium's.
TEST(TableLayout, BorderSpacingHasAHorizontalAndAVerticalLength) {
  struct Box {
    const char* id;
    float x, y, w, h;
  };
  struct Case {
    const char* markup;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {"<div style='border-spacing: 4px 7px'><table id=t style='border-spacing: inherit; border: 1px solid; "
       "padding: 2px'><thead id=h><tr id=r1><td id=a rowspan=2 style='height: 27px'></td><td id=b></td></tr>"
       "<tr id=r2><td id=c></td></tr></thead><tbody id=g></tbody><tbody id=g2><tr id=r3><td id=d colspan=2>"
       "</td></tr></tbody></table></div>",
       {{"t", 0, 0, 58, 64}, {"h", 7, 10, 44, 27}, {"r1", 7, 10, 44, 10}, {"r2", 7, 27, 44, 10},
        {"a", 7, 10, 20, 27}, {"b", 31, 10, 20, 10}, {"c", 31, 27, 20, 10}, {"g", 7, 37, 44, 0},
        {"g2", 7, 44, 44, 10}, {"d", 7, 44, 44, 10}}},
      {"<table id=t style='border-spacing: 0.5em 1em; font-size: 10px'><tr><td id=e></td><td id=f></td></tr>"
       "<tr><td></td></tr></table>",
       {{"t", 0, 0, 55, 50}, {"e", 5, 10, 20, 10}, {"f", 30, 10, 20, 10}}},
      {"<table id=t style='border-spacing: 0 9px'><tr><td id=m></td><td id=n></td></tr><tr><td id=p></td>"
       "</tr></table>",
       {{"t", 0, 0, 40, 47}, {"m", 0, 9, 20, 10}, {"n", 20, 9, 20, 10}, {"p", 0, 28, 20, 10}}},
      {"<table id=t style='border-spacing: 8px 3px; border-collapse: collapse'><tr><td id=i></td><td id=j></td>"
       "</tr></table>",
       {{"t", 0, 0, 40, 10}, {"i", 0, 0, 20, 10}, {"j", 20, 0, 20, 10}}},
      {"<table id=t cellspacing=5><tr><td id=k></td></tr><tr><td id=l></td></tr></table>",
       {{"t", 0, 0, 30, 35}, {"k", 5, 5, 20, 10}, {"l", 5, 20, 20, 10}}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, std::string(kReset) + "td { width: 20px; height: 10px; }");
    for (const Box& b : c.boxes) {
      const layout::Rect& r = page->at(b.id).rect;
      std::string what = std::string(b.id) + " in " + c.markup;
      EXPECT_NEAR(r.x, b.x, 0.01) << what;
      EXPECT_NEAR(r.y, b.y, 0.01) << what;
      EXPECT_NEAR(r.w, b.w, 0.01) << what;
      EXPECT_NEAR(r.h, b.h, 0.01) << what;
    }
  }
}

TEST(TableLayout, VerticalAlignInCells) {
  struct Case {
    const char* align;
    float y;
  };
  for (const Case& c : {Case{"middle", 40}, Case{"bottom", 80}, Case{"top", 0}, Case{"baseline", 0}}) {
    LOAD_OR_SKIP(page, "<table id=t><tr style='height:100px'><td id=a><div id=in></div></td></tr></table>",
                 std::string(kReset) + "#t { border-spacing: 0; } #in { height: 20px; width: 5px; } #a { "
                                       "vertical-align: " + c.align + "; }");
    EXPECT_NEAR(page->at("a").rect.h, 100, 0.01) << c.align;
    EXPECT_NEAR(page->at("in").rect.y, c.y, 0.01) << c.align;
  }
}

// An inline table sits on the line by its first row's baseline: the lowest
// of the cells aligned on it (a cell's first line, or its content box's
// bottom without one), else the lowest bottom of its cells' content boxes;
// captions and cells aligned otherwise give none. Offsets from Chromium.
TEST(TableLayout, InlineTableBaselineIsItsFirstRows) {
  struct Case {
    const char* rows;
    float baseline;  // below the table's top
  } cases[] = {
      // A bottom-aligned cell whose only line lies in a block of no height.
      {"<span class=r><span class=c style='vertical-align:bottom;height:30px'><span style='display:block;height:0'>"
       "<span style='display:inline-block;height:50px;width:5px'></span></span></span></span>",
       30},
      {"<span class=r><span class=c style='vertical-align:top;height:30px'>a</span>"
       "<span class=c style='vertical-align:bottom;height:40px'>b</span></span>",
       40},
      {"<span class=r><span class=c style='vertical-align:top;padding-bottom:10px;height:20px'>a</span>"
       "<span class=c style='vertical-align:top;height:20px'>b</span></span>",
       30},
      {"<span class=r><span class=c style='vertical-align:top;height:20px;padding-bottom:3px'>a</span>"
       "<span class=c style='vertical-align:top;padding-bottom:10px;height:40px'>b</span></span>",
       47},
      {"<span class=r><span class=c style='height:30px;padding-bottom:7px'></span></span>", 30},
      {"<span class=r><span class=c style='vertical-align:top;height:30px;padding-bottom:5px'>a</span></span>"
       "<span class=r><span class=c>b</span></span>",
       30},
      {"<span class=r><span class=c style='height:30px'></span>"
       "<span class=c style='height:30px;vertical-align:top'>z</span></span>",
       30},
      {"<span class=r></span><span class=r><span class=c style='height:30px;vertical-align:top'>q</span></span>", 0},
      // A nested table is a cell's content like any other.
      {"<span class=r><span class=c style='vertical-align:top;height:30px'><span class=t><span class=r>"
       "<span class=c style='vertical-align:bottom;height:20px'>q</span></span></span></span></span>",
       30},
      {"<span class=c style='display:table-caption;height:20px'></span><span class=r>"
       "<span class=c style='vertical-align:top;height:30px'></span></span>",
       50},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div>x<span id=m></span><span id=t class=t>") + c.rows + "</span></div>",
                 std::string(kReset) + "div { font: 16px/20px sans-serif; } .t { display: inline-table; "
                                       "border-spacing: 0; } .r { display: table-row; } .c { display: table-cell; } "
                                       "#m { display: inline-block; width: 0; height: 0; }");
    EXPECT_NEAR(page->at("m").rect.y - page->at("t").rect.y, c.baseline, 0.01) << c.rows;
  }
}

// Cells aligned on the baseline move down to the lowest baseline of their
// row, which grows to hold them.
TEST(TableLayout, BaselineCellsMeetOnTheirRowsBaseline) {
  LOAD_OR_SKIP(page,
               "<table id=t><tr><td id=a><span id=big></span></td><td id=b><span id=small></span></td>"
               "<td id=top style='vertical-align:top'><span id=other></span></td></tr></table>",
               std::string(kReset) + "table { border-spacing: 0; } td { vertical-align: baseline; } span { "
                                     "display: inline-block; width: 5px; } #big { height: 40px; } #small, #other "
                                     "{ height: 10px; margin-bottom: 5px; }");
  // The baselines (the inline blocks' bottom margin edges) meet at 40.
  EXPECT_NEAR(page->at("big").rect.y, 0, 0.01);
  EXPECT_NEAR(page->at("small").rect.y, 25, 0.01);
  EXPECT_NEAR(page->at("other").rect.y, 0, 0.01);
  EXPECT_NEAR(page->at("t").rect.h, page->at("a").rect.h, 0.01);
  EXPECT_GE(page->at("t").rect.h, 40);
}

// A cell's own height is a least height for its row: the content is aligned
// in the whole cell, and content taller than the height makes the row taller.
TEST(TableLayout, CellHeightIsALeastHeight) {
  struct Case {
    const char* table;
    const char* cell;
    float cell_h, in_y;
  } cases[] = {
      {"", "height: 100px; vertical-align: bottom", 100, 80},
      {"", "height: 100px; vertical-align: middle", 100, 40},
      {"", "height: 100px; vertical-align: top", 100, 0},
      {"table-layout: fixed; width: 50px", "height: 100px; vertical-align: bottom", 100, 80},
      {"table-layout: fixed; width: 50px", "height: 90px; padding: 5px; vertical-align: bottom", 100, 75},
      {"", "height: 100px; padding: 5px; box-sizing: border-box; vertical-align: middle", 100, 40},
      {"", "height: 10px; vertical-align: bottom", 20, 0},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<table id=t><tr><td id=a><div id=in></div></td></tr></table>",
                 std::string(kReset) + "#t { border-spacing: 0; " + c.table + " } #in { height: 20px; width: 5px; } "
                                       "#a { " + c.cell + " }");
    EXPECT_NEAR(page->at("a").rect.h, c.cell_h, 0.01) << c.table << " " << c.cell;
    EXPECT_NEAR(page->at("in").rect.y, c.in_y, 0.01) << c.table << " " << c.cell;
    EXPECT_NEAR(page->at("t").rect.h, c.cell_h, 0.01) << c.table << " " << c.cell;
  }
}

// A table-cell box that no table places in its rows, such as one inside an
// absolutely positioned row or row group (which becomes a block) or one in a
// plain block, is as tall as its height says.
TEST(TableLayout, CellOutsideRowsKeepsItsHeight) {
  struct Case {
    const char* markup;
    float h;
  } cases[] = {
      {"<div style='display:table-cell'><div id=a style='display:table-cell; height:100px; width:100px'></div></div>",
       100},
      {"<div style='display:table; table-layout:fixed'><div style='display:table-row-group; position:absolute; "
       "bottom:0'><div style='display:table-row'><div id=a style='display:table-cell; height:100px; "
       "width:100px'></div></div></div></div>",
       100},
      {"<div style='display:table'><div style='display:table-row; position:absolute; top:0'><div id=a "
       "style='display:table-cell; height:100px; width:100px'></div></div></div>",
       100},
      {"<div><div id=a style='display:table-cell; height:100px; padding:5px'></div></div>", 110},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, kReset);
    EXPECT_NEAR(page->at("a").rect.h, c.h, 0.01) << c.markup;
  }
}

// width="1" is how pages shrink a column to its content: a set width
// never makes a cell narrower than its content's minimum, and such a
// column keeps that width while an auto column takes the rest.
TEST(TableLayout, SetWidthBelowTheContentShrinksToIt) {
  LOAD_OR_SKIP(page,
               "<table id=t><tr><td id=a width=1><span id=w style='display:inline-block;width:80px'></span></td>"
               "<td id=b>x</td></tr></table>",
               std::string(kReset) + "table { border-spacing: 0; } #t { width: 600px; }");
  EXPECT_NEAR(page->at("a").rect.w, 80, 0.01);
  EXPECT_NEAR(page->at("b").rect.x, 80, 0.01);
  EXPECT_NEAR(page->at("b").rect.w, 520, 0.01);
}

// A box `w` x `h` px: exact sizes without fonts.
std::string box(int w, int h) {
  return "<div style='width:" + std::to_string(w) + "px;height:" + std::to_string(h) + "px'></div>";
}

// Collapsed columns and rows give up their room once the table is sized,
// as headless Chromium lays them out: a collapsed column lies where the
// column before it ends, 0 wide and with no spacing (the spacings at the
// table's sides stay when all collapse), and the table (its
// width set or not) narrows by as much before its margins are shared;
// cells spanning into it narrow and lay out again. A collapsed row lies
// where the row above it ends, 0 high, and the table's height (set or
// not) loses it and its spacing; a collapsed row group keeps the spacing
// around it; a cell spanning into a collapsed row loses it too, and aligns
// in what is left.
TEST(TableLayout, CollapsedRowsAndColumnsGiveUpTheirRoom) {
  struct Want {
    const char* id;
    float x, y, w, h;  // h < 0: any height
  };
  struct Case {
    std::string markup;
    std::vector<Want> rects;
  };
  const std::string collapse = " style='visibility:collapse'";
  const Case cases[] = {
      {"<table id=t style='border-spacing:2px'><col><col" + collapse + "><tr><td id=a>" + box(40, 20) +
           "</td><td id=b>" + box(30, 10) + "</td><td id=c>" + box(20, 10) + "</td></tr><tr><td id=s colspan=2>" +
           box(50, 10) + "</td><td></td></tr></table>",
       {{"t", 0, 0, 66, 36}, {"a", 2, 2, 40, 20}, {"b", 42, 2, 0, 20}, {"c", 44, 2, 20, 20}, {"s", 2, 24, 40, 10}}},
      // All collapsed: the spacings at the sides stay.
      {"<table id=t style='border-spacing:2px'><col" + collapse + "><col" + collapse + "><tr><td id=a>" +
           box(10, 10) + "</td><td id=b>" + box(20, 10) + "</td></tr></table>",
       {{"t", 0, 0, 4, 14}, {"a", 2, 2, 0, 10}, {"b", 2, 2, 0, 10}}},
      // A caption keeps the table as wide as its min-content; the rows span it.
      {"<table id=t style='border-spacing:2px'><caption>" + box(60, 10) + "</caption><col" + collapse +
           "><tr id=r><td id=a>" + box(40, 10) + "</td><td id=b>" + box(10, 10) + "</td></tr></table>",
       {{"t", 0, 0, 60, 24}, {"r", 2, 12, 56, 10}, {"a", 2, 12, 0, 10}, {"b", 2, 12, 10.8125f, 10}}},
      {"<table id=t style='border-spacing:0;table-layout:fixed;width:300px'><col><col" + collapse +
           "><col><tr><td id=a>a</td><td id=b>b</td><td id=c>c</td></tr></table>",
       {{"t", 0, 0, 200, -1}, {"b", 100, 0, 0, -1}, {"c", 100, 0, 100, -1}}},
      {"<div style='width:500px'><table id=t style='border-spacing:2px;width:300px;margin:0 auto'><colgroup "
       "span=2" + collapse + "></colgroup><tr><td id=a>" + box(10, 20) + "</td><td>" + box(20, 10) +
           "</td><td id=c>" + box(30, 20) + "</td></tr></table></div>",
       {{"t", 174.984375f, 0, 150.015625f, 24}, {"a", 176.984375f, 2, 0, 20}, {"c", 176.984375f, 2, 146.015625f, 20}}},
      {"<table id=t style='border-spacing:2px'><tr><td>" + box(10, 20) +
           "</td><td id=m rowspan=2 style='vertical-align:middle'><div id=in style='width:10px;height:10px'></div>"
           "</td></tr><tr id=r" + collapse + "><td id=d>" + box(10, 30) + "</td></tr><tr><td id=e>" + box(10, 40) +
           "</td><td></td></tr></table>",
       {{"t", 0, 0, 26, 66}, {"m", 14, 2, 10, 20}, {"in", 14, 7, 10, 10}, {"r", 2, 22, 22, 0}, {"d", 2, 22, 10, 0},
        {"e", 2, 24, 10, 40}}},
      {"<table id=t style='border-spacing:2px;height:200px'><tr id=a><td>" + box(10, 20) + "</td></tr><tr" +
           collapse + "><td>" + box(10, 30) + "</td></tr><tr id=c><td>" + box(10, 40) + "</td></tr></table>",
       {{"t", 0, 0, 14, 134}, {"a", 2, 2, 10, 42.65625f}, {"c", 2, 46.65625f, 10, 85.34375f}}},
      {"<table id=t style='border-spacing:2px'><tbody><tr><td>" + box(10, 20) + "</td></tr></tbody><tbody id=g" +
           collapse + "><tr><td>" + box(10, 30) + "</td></tr></tbody><tbody id=h><tr><td>" + box(10, 40) +
           "</td></tr></tbody></table>",
       {{"t", 0, 0, 14, 68}, {"g", 2, 24, 10, 0}, {"h", 2, 26, 10, 40}}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, kReset);
    for (const Want& r : c.rects) {
      const layout::Rect& got = page->at(r.id).rect;
      EXPECT_NEAR(got.x, r.x, 0.01) << r.id << " in " << c.markup;
      EXPECT_NEAR(got.y, r.y, 0.01) << r.id << " in " << c.markup;
      EXPECT_NEAR(got.w, r.w, 0.01) << r.id << " in " << c.markup;
      if (r.h >= 0) EXPECT_NEAR(got.h, r.h, 0.01) << r.id << " in " << c.markup;
    }
  }
  // A cell all of whose columns collapse is not painted; one spanning
  // into a column that shows is.
  LOAD_OR_SKIP(page, cases[0].markup, kReset);
  EXPECT_TRUE(page->at("b").past_cut);
  EXPECT_FALSE(page->at("s").past_cut);
  EXPECT_FALSE(page->at("a").past_cut);
}

TEST(TableLayout, NestedTableAndText) {
  LOAD_OR_SKIP(page,
               "<table id=t><tr><td id=a>Hello world</td><td><table id=inner><tr><td id=x "
               "style='width:30px;height:12px'></td></tr></table></td></tr></table>",
               std::string(kReset) + "table { border-spacing: 0; } #t { width: 400px; }");
  EXPECT_GT(page->at("a").rect.w, 30);
  EXPECT_NEAR(page->at("inner").rect.w, 30, 0.01);
  EXPECT_NEAR(page->at("x").rect.h, 12, 0.01);
  EXPECT_NEAR(page->at("t").rect.w, 400, 0.01);
}

}  // namespace

namespace {

TEST(TableLayout, DumpShowsCaptionGroupsRowsAndCells) {
  LOAD_OR_SKIP(page,
               "<table id=t><caption style='height:10px'></caption><tr><td style='width:20px;height:5px'></td>"
               "<td colspan=2 style='width:30px'></td></tr></table>",
               "html, body { margin: 0; } td { padding: 0; } table { border-spacing: 2px; }");
  // A colspan cell shares its width over its two columns: 20 + 14 + 14 plus four spacings.
  EXPECT_EQ(page->dump(),
            "html block @(0.0,0.0) 800.0x19.0 m[0.0, 0.0, 0.0, 0.0] p[0.0, 0.0, 0.0, 0.0]\n"
            "  body block @(0.0,0.0) 800.0x19.0 m[0.0, 0.0, 0.0, 0.0] p[0.0, 0.0, 0.0, 0.0]\n"
            "    table#t table @(0.0,0.0) 56.0x19.0 m[0.0, 0.0, 0.0, 0.0] p[0.0, 0.0, 0.0, 0.0]\n"
            "      caption block @(0.0,0.0) 56.0x10.0 m[0.0, 0.0, 0.0, 0.0] p[0.0, 0.0, 0.0, 0.0]\n"
            "      tbody rowgroup @(2.0,12.0) 52.0x5.0 m[0.0, 0.0, 0.0, 0.0] p[0.0, 0.0, 0.0, 0.0]\n"
            "        tr row @(2.0,12.0) 52.0x5.0 m[0.0, 0.0, 0.0, 0.0] p[0.0, 0.0, 0.0, 0.0]\n"
            "          td cell @(2.0,12.0) 20.0x5.0 m[0.0, 0.0, 0.0, 0.0] p[0.0, 0.0, 0.0, 0.0]\n"
            "          td cell @(24.0,12.0) 30.0x5.0 m[0.0, 0.0, 0.0, 0.0] p[0.0, 0.0, 0.0, 0.0]\n");
}

// The cells of a table in grid order (group, row, cell).
std::vector<const LayoutBox*> table_cells(const LayoutBox& table) {
  std::vector<const LayoutBox*> out;
  for (const LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    for (const LayoutBox& r : g.children) {
      for (const LayoutBox& c : r.children) out.push_back(&c);
    }
  }
  return out;
}

// With collapsing borders each edge of the grid takes one border, chosen
// among the cells, rows, row groups, columns, column groups and the table
// meeting there; each cell takes half of its widest edge along each side,
// the table half of the widest along its own, and the table has no
// padding. The table's size, then each cell's rectangle relative to the
// table (x, y, w, h), are headless Chromium's.
TEST(TableLayout, CollapsedBordersSplitEachEdgeInHalves) {
  struct Case {
    std::string markup;
    std::vector<float> rects;
  };
  const Case cases[] = {
      // both 1px: one 1px line between, halves outside
      {"<table id=t style='border:1px solid'><tr><td style='border:1px solid'>"
       "<td style='border:1px solid'><tr><td style='border:1px solid'><td style='border:1px solid'>"
       "</table>",
       {79, 59, 0.5, 0.5, 39, 29, 39.5, 0.5, 39, 29, 0.5, 29.5, 39, 29, 39.5, 29.5, 39, 29}},
      // no padding; the table's border is half of its 2px edge
      {"<table id=t style='padding:3px;border:2px solid'><tr><td style='height:30px'></table>",
       {42, 42, 1, 1, 40, 40}},
      // the table's wider border wins its outer edges
      {"<table id=t style='border:6px solid'><tr><td style='border:1px solid'>"
       "<td style='border:1px solid'></table>",
       {89, 40, 3, 3, 41.5, 34, 44.5, 3, 41.5, 34}},
      // the wider of two cells wins
      {"<table id=t><tr><td style='border-right:5px solid'><td style='border-left:2px solid'><tr>"
       "<td style='border-top:4px solid'><td></table>",
       {81, 60, 0, 0, 40.5, 30, 40.5, 0, 40.5, 30, 0, 30, 40.5, 30, 40.5, 30, 40.5, 30}},
      // hidden wins over everything
      {"<table id=t style='border:4px solid'><tr><td style='border:2px solid;border-left-style:hidden'>"
       "<td style='border:2px hidden'><tr><td style='border:2px solid'><td style='border:2px solid'>"
       "</table>",
       {86, 66, 2, 2, 41, 31, 43, 2, 41, 31, 2, 33, 41, 31, 43, 33, 41, 31}},
      // none gives no width
      {"<table id=t><tr><td style='border:2px none'><td style='border-left:3px solid'></table>",
       {79, 28, 0, 0, 39.5, 28, 39.5, 0, 39.5, 28}},
      // rows
      {"<table id=t><tr style='border:4px solid'><td style='border:1px solid'>"
       "<td style='border:1px solid'><tr><td style='border:1px solid'><td style='border:1px solid'>"
       "</table>",
       {85, 65, 2, 2, 40.5, 32, 42.5, 2, 40.5, 32, 2, 34, 40.5, 30.5, 42.5, 34, 40.5, 30.5}},
      // row groups
      {"<table id=t><thead><tr><td style='border:1px solid'><td style='border:1px solid'></thead>"
       "<tbody style='border:5px solid'><tr><td style='border:1px solid'><td style='border:1px solid'>"
       "</tbody></table>",
       {87, 67, 2.5, 0.5, 41, 31, 43.5, 0.5, 41, 31, 2.5, 31.5, 41, 33, 43.5, 31.5, 41, 33}},
      // columns at their sides, the table's top and bottom
      {"<table id=t><col style='border:3px solid'><col style='border:5px solid'><tr>"
       "<td style='border:1px solid'><td style='border:1px solid'><tr><td style='border:1px solid'>"
       "<td style='border:1px solid'></table>",
       {89, 67, 1.5, 2.5, 42, 31, 43.5, 2.5, 43, 31, 1.5, 33.5, 42, 31, 43.5, 33.5, 43, 31}},
      // column groups
      {"<table id=t><colgroup style='border:4px solid'><col><col></colgroup><col><tr>"
       "<td style='border:1px solid'><td style='border:1px solid'><td style='border:1px solid'></table>",
       {124, 36, 2, 2, 40.5, 32, 42.5, 2, 40.5, 32, 83, 2, 40.5, 32}},
      // a spanning cell takes half its widest edge
      {"<table id=t><tr><td colspan=2 style='border:2px solid'><td style='border:4px solid'><tr>"
       "<td style='border:2px solid'><td style='border:3px solid'><td style='border:2px solid'></table>",
       {126.5, 66.5, 1, 2, 81.5, 32, 82.5, 2, 42, 32, 1, 34, 40.5, 31, 41.5, 34, 41, 31, 82.5, 34, 42, 31}},
      // rowspan
      {"<table id=t><tr><td rowspan=2 style='border:5px solid'><td style='border:1px solid'><tr>"
       "<td style='border:3px solid'><tr><td style='border:1px solid'><td style='border:1px solid'>"
       "</table>",
       {89, 95, 2.5, 2.5, 43, 61, 45.5, 2.5, 42, 30, 45.5, 32.5, 42, 31, 2.5, 63.5, 43, 31, 45.5, 63.5, 42, 31}},
      // a rowspan stops at its group's end
      {"<table id=t><tbody><tr><td rowspan=3 style='border:2px solid'><td style='border:2px solid'>"
       "</tbody><tbody><tr><td style='border:2px solid'><td style='border:2px solid'></tbody></table>",
       {82, 62, 1, 1, 40, 30, 41, 1, 40, 30, 1, 31, 40, 30, 41, 31, 40, 30}},
      // a column no cell starts in merges into the one before
      {"<table id=t><tr><td style='border:2px solid'><td style='border:2px solid'>"
       "<td colspan=2 style='border-right:4px solid'></td><tr><td style='border:2px solid'>"
       "<td colspan=2 style='border:1px solid'></table>",
       {124, 62, 1, 1, 40, 30, 41, 1, 40, 30, 81, 1, 41, 30, 1, 31, 40, 30, 41, 31, 81, 30}},
      // a merged column's right side is the last one's
      {"<table id=t><colgroup><col><col style='border-right:2px solid'></colgroup><tr>"
       "<td colspan=2 style='border-right:4px none'><td style='border:1px none'></table>",
       {78, 28, 0, 0, 39, 28, 39, 0, 39, 28}},
      // caption above the grid
      {"<table id=t style='border:2px solid'><caption style='height:20px'></caption><tr>"
       "<td style='border:3px solid'><td style='border:3px solid'></table>",
       {85, 54, 1.5, 21.5, 41, 31, 42.5, 21.5, 41, 31}},
      // ragged rows
      {"<table id=t><tr><td style='border:2px solid'><td style='border:2px solid'>"
       "<td style='border:2px solid'><tr><td style='border:2px solid'></table>",
       {122, 62, 1, 1, 40, 30, 41, 1, 40, 30, 81, 1, 40, 30, 1, 31, 40, 30}},
      // fixed layout counts the halves
      {"<table id=t style='width:200px;table-layout:fixed'><tr><td style='width:50px;border:3px solid'>"
       "<td style='border:3px solid'></table>",
       {200, 34, 1.5, 1.5, 117.812, 31, 119.312, 1.5, 79.1875, 31}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup,
                 "html, body { margin: 0; } table { border-collapse: collapse; }"
                 " td { padding: 4px; width: 30px; height: 20px; }");
    const LayoutBox& t = page->at("t");
    std::vector<float> got{t.rect.w, t.rect.h};
    for (const LayoutBox* cell : table_cells(t)) {
      got.insert(got.end(), {cell->rect.x - t.rect.x, cell->rect.y - t.rect.y, cell->rect.w, cell->rect.h});
    }
    ASSERT_EQ(got.size(), c.rects.size()) << c.markup;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.rects[i], 0.01) << c.markup << " at " << i;
  }
}

// Rows in an element that is not a table get an anonymous table, which
// inherits border-collapse and collapses its cells' borders (rustdoc's
// tables are display: block).
TEST(TableLayout, AnonymousTablesCollapseBorders) {
  for (const char* markup : {"<table id=o style='display: block'><tr><td><td></table>",
                             "<div id=o style='border-collapse: collapse'><p><i></i><i></i></p></div>"}) {
    LOAD_OR_SKIP(page, markup,
                 "html, body { margin: 0; } table { border-collapse: collapse; } p { display: table-row; margin: 0 }"
                 " td, i { display: table-cell; padding: 4px; width: 30px; height: 20px; border: 1px solid }");
    const LayoutBox& o = page->at("o");
    ASSERT_EQ(o.children.size(), 1u) << markup;
    const LayoutBox& t = o.children[0];
    EXPECT_TRUE(t.anonymous) << markup;
    std::vector<float> got{t.rect.w, t.rect.h};
    for (const LayoutBox* cell : table_cells(t)) {
      got.insert(got.end(), {cell->rect.x - t.rect.x, cell->rect.y - t.rect.y, cell->rect.w, cell->rect.h});
    }
    const std::vector<float> want{79, 30, 0.5, 0.5, 39, 29, 39.5, 0.5, 39, 29};
    ASSERT_EQ(got.size(), want.size()) << markup;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.01) << markup << " at " << i;
  }
}

// The border that wins an edge: hidden over any other, then the wider,
// then by style; equal ones tie (the first offered keeps the edge).
TEST(TableLayout, CollapsedEdgeConflicts) {
  enum : uint8_t { kNone = 0, kHidden = 1, kSolid = 2, kDashed = 3, kDotted = 4, kDouble = 5, kGroove = 6,
                   kRidge = 7, kInset = 8, kOutset = 9 };
  struct Case {
    layout::CollapsedEdge a, b;
    bool a_wins, b_wins;
  };
  const Case cases[] = {
      {{0, kHidden, {}}, {5, kDouble, {}}, true, false},
      {{3, kDotted, {}}, {2, kDouble, {}}, true, false},
      {{2, kDouble, {}}, {2, kSolid, {}}, true, false},
      {{2, kSolid, {}}, {2, kDashed, {}}, true, false},
      {{2, kDashed, {}}, {2, kDotted, {}}, true, false},
      {{2, kDotted, {}}, {2, kRidge, {}}, true, false},
      {{2, kRidge, {}}, {2, kOutset, {}}, true, false},
      {{2, kOutset, {}}, {2, kGroove, {}}, true, false},
      {{2, kGroove, {}}, {2, kInset, {}}, true, false},
      {{0, kSolid, {}}, {0, kNone, {}}, true, false},
      {{2, kSolid, {255, 0, 0, 255}}, {2, kSolid, {0, 0, 255, 255}}, false, false},
      {{0, kHidden, {}}, {0, kHidden, {}}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout::wins_edge(c.a, c.b), c.a_wins) << int(c.a.style) << " " << c.a.width;
    EXPECT_EQ(layout::wins_edge(c.b, c.a), c.b_wins) << int(c.b.style) << " " << c.b.width;
  }
}

}  // namespace

// A set width or height narrower or shorter than a table's content is a
// least size: the table still holds its columns' minimums and its rows,
// and a float shrinking to fit it is as wide as that.
TEST(TableLayout, SetSizesBelowTheContentGrowToIt) {
  LOAD_OR_SKIP(page, "<div id=f><div id=t><div id=c><span id=s></span></div></div></div>",
               std::string(kReset) +
                   "#f { float: left; } #t { display: table; width: 50px; height: 5px; } "
                   "#c { display: table-cell; } #s { display: inline-block; width: 120px; height: 30px; }");
  EXPECT_NEAR(page->at("t").rect.w, 120, 0.01);
  EXPECT_NEAR(page->at("f").rect.w, 120, 0.01);
  EXPECT_GE(page->at("c").rect.h, 30);
  EXPECT_NEAR(page->at("t").rect.h, page->at("c").rect.h, 0.01);
}

// A right-to-left table puts its first column on the right: cells with
// their spans and the spacing, and the collapsed borders, whose physical
// sides still face where they lie (the left border of the first cell is
// the edge it shares with the second). Figures as headless Chromium gives
// them for the same markup; each cell's rectangle, then its border widths
// (left, right) where given.
TEST(TableLayout, RightToLeftColumnsRunFromTheRight) {
  struct Box {
    const char* id;
    float x, y, w, h;
    float left = -1, right = -1;
  };
  struct Case {
    const char* markup;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {"<table id=t dir=rtl style='border-spacing:5px'><tr><td id=a rowspan=2></td><td id=b colspan=2></td></tr>"
       "<tr><td id=c></td><td id=d></td></tr></table>",
       {{"t", 0, 0, 80, 35}, {"a", 55, 5, 20, 25}, {"b", 5, 5, 45, 10}, {"c", 30, 20, 20, 10}, {"d", 5, 20, 20, 10}}},
      {"<table id=t dir=rtl style='border-collapse:collapse'><tr><td id=e style='border-left:6px solid'></td>"
       "<td id=f style='border-right:2px solid'></td></tr></table>",
       {{"t", 0, 0, 46, 10, 0, 0}, {"e", 23, 0, 23, 10, 3, 0}, {"f", 0, 0, 23, 10, 0, 3}}},
      {"<table id=t style='border-collapse:collapse'><tr><td id=h style='border-left:6px solid'></td>"
       "<td id=i style='border-right:2px solid'></td></tr></table>",
       {{"t", 0, 0, 48, 10, 3, 1}, {"h", 3, 0, 23, 10, 3, 0}, {"i", 26, 0, 21, 10, 0, 1}}},
      {"<table id=t dir=rtl style='border-collapse:collapse;border:4px solid'><tr><td id=j "
       "style='border-right:8px solid'></td><td id=k style='border-inline-start:2px solid'></td></tr></table>",
       {{"t", 0, 0, 54, 18, 2, 4}, {"j", 25, 2, 25, 14, 1, 4}, {"k", 2, 2, 23, 14, 2, 1}}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, std::string(kReset) + "td { width: 20px; height: 10px; }");
    for (const Box& b : c.boxes) {
      const LayoutBox& box = page->at(b.id);
      std::string what = std::string(b.id) + " in " + c.markup;
      EXPECT_NEAR(box.rect.x, b.x, 0.01) << what;
      EXPECT_NEAR(box.rect.y, b.y, 0.01) << what;
      EXPECT_NEAR(box.rect.w, b.w, 0.01) << what;
      EXPECT_NEAR(box.rect.h, b.h, 0.01) << what;
      if (b.left >= 0) EXPECT_FLOAT_EQ(box.border[3], b.left) << what;
      if (b.right >= 0) EXPECT_FLOAT_EQ(box.border[1], b.right) << what;
    }
  }
}

// Form controls: texts of fields, buttons and text areas with their caret,
// check boxes and radios, drop-downs, colour inputs and sliders.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "paint/device.h"
#include "paint/field_text.h"

namespace {

using contenttest::Canvas;

constexpr const char* kReset = "html, body { margin: 0; } ";

#define LOAD_PAGE_OR_SKIP(page, markup, sheet)                                      \
  auto page = ::layouttest::load(markup, std::string(kReset) + std::string(sheet)); \
  if (!page) {                                                                      \
    if (std::getenv("CI")) FAIL() << "no installed fonts";                          \
    GTEST_SKIP() << "no installed fonts";                                           \
  }

// What a control paints, recorded as commands.
struct Recorded {
  raster::Surface surface = raster::Surface::recording(400, 200);
  std::vector<raster::PaintCommand>& commands() { return *surface.recorder; }

  template <typename T>
  std::vector<T> all() {
    std::vector<T> out;
    for (const auto& c : commands())
      if (auto* v = std::get_if<T>(&c.kind)) out.push_back(*v);
    return out;
  }
};

struct Session {
  Canvas canvas{1, 1};
  Recorded rec;
  float scale = 1;
  std::optional<dom::NodeId> focused;
  uint8_t caret = 2;

  void paint(const layouttest::Page& page, std::string_view id) {
    auto painter = canvas.painter(*page.text, scale);
    painter.surface = &rec.surface;
    painter.clip = rec.surface.bounds();
    if (focused) painter.focused_node = *focused;
    painter.caret = caret;
    painter.paint_replaced(page.at(id), false, 1);
  }
};

// The whole-page pass paints a control's content with its box, not only a
// direct call.
TEST(TextControls, PagePassPaintsFieldText) {
  LOAD_PAGE_OR_SKIP(page, "<p>x <input id=i value=abc></p>", "");
  Canvas canvas{1, 1};
  Recorded rec;
  auto painter = canvas.painter(*page->text, 1);
  painter.surface = &rec.surface;
  painter.clip = rec.surface.bounds();
  painter.paint(page->root);
  std::string seen;
  for (const auto& g : rec.all<raster::Glyph>()) seen += char(g.character);
  EXPECT_NE(seen.find("abc"), std::string::npos) << seen;
}

TEST(TextControls, PasswordShowsOneBulletPerCharacter) {
  LOAD_PAGE_OR_SKIP(page, "<input id=i type=password value='a\xC3\xB1" "b'>", "");
  Session s;
  s.paint(*page, "i");
  auto glyphs = s.rec.all<raster::Glyph>();
  ASSERT_EQ(glyphs.size(), 3u);
  for (const auto& g : glyphs) EXPECT_EQ(g.character, 0x2022u);
}

TEST(TextControls, LongFieldTextKeepsItsEndInsideAndButtonsCentre) {
  LOAD_PAGE_OR_SKIP(probe, "<input id=i value=x>", "");
  auto face = probe->text->face_for_style(layout::font_style_of(*probe->at("i").style));
  std::string text = "MMMMMMMMMM";
  float w = probe->text->measure(face, probe->at("i").style->font_size, text);
  std::string sheet = "input { width: " + std::to_string(w - 30) + "px; box-sizing: content-box; }";
  for (const char* type : {"text", "submit"}) {
    LOAD_PAGE_OR_SKIP(page, std::string("<input id=i type=") + type + " value=" + text + ">", sheet);
    Session s;
    s.paint(*page, "i");
    auto glyphs = s.rec.all<raster::Glyph>();
    ASSERT_FALSE(glyphs.empty());
    float content_x = paint::content_box(page->at("i")).x;
    float shift = std::string(type) == "text" ? -32 : -15;  // 30 + 2, or centred
    EXPECT_NEAR(glyphs[0].x, content_x + shift, 0.01) << type;
    // The text is clipped to the content box.
    layout::Rect c = paint::content_box(page->at("i"));
    EXPECT_EQ(s.rec.commands()[0].clip.x0, paint::round_px(c.x)) << type;
  }
}

TEST(TextControls, FormValuesReplaceTheControlText) {
  LOAD_PAGE_OR_SKIP(page, "<input id=i placeholder=hint><input id=b type=submit value=Go>", "");
  struct Case {
    const char* id;
    const char* value;
    std::vector<uint32_t> chars;
    uint32_t alpha;
  } cases[] = {
      {"i", nullptr, {'h', 'i', 'n', 't'}, 120},  // the placeholder, faint
      {"i", "ok", {'o', 'k'}, 255},
      {"i", "", {}, 255},  // an emptied field shows nothing
      {"b", "", {'G', 'o'}, 255},  // an empty value keeps the button's own text
  };
  for (const auto& c : cases) {
    Session s;
    if (c.value) s.canvas.form_values[page->id(c.id)] = c.value;
    s.paint(*page, c.id);
    std::vector<uint32_t> chars;
    for (const auto& g : s.rec.all<raster::Glyph>()) {
      chars.push_back(g.character);
      EXPECT_EQ(g.colour >> 24, c.alpha) << c.id;
    }
    EXPECT_EQ(chars, c.chars) << c.id << " " << (c.value ? c.value : "(none)");
  }
}

TEST(TextControls, CaretOfAFocusedField) {
  LOAD_PAGE_OR_SKIP(page, "<input id=p placeholder=hint><input id=v value=abc>"
                          "<input id=b type=submit>", "");
  struct Case {
    const char* id;
    uint8_t caret;
    bool drawn;
  } cases[] = {{"p", 1, true}, {"v", 1, true}, {"v", 0, false}, {"v", 2, false}, {"b", 1, false}};
  for (const auto& c : cases) {
    Session s;
    s.focused = page->id(c.id);
    s.caret = c.caret;
    s.paint(*page, c.id);
    auto rects = s.rec.all<raster::FillRect>();
    ASSERT_EQ(rects.size(), c.drawn ? 1u : 0u) << c.id << int(c.caret);
    if (!c.drawn) continue;
    layout::Rect content = paint::content_box(page->at(c.id));
    auto glyphs = s.rec.all<raster::Glyph>();
    if (std::string(c.id) == "p") {
      EXPECT_FLOAT_EQ(rects[0].x, content.x);  // before the placeholder
    } else {
      auto face = page->text->face_for_style(layout::font_style_of(*page->at(c.id).style));
      float advance = page->text->measure(face, page->at(c.id).style->font_size, "abc");
      EXPECT_NEAR(rects[0].x, content.x + advance, 0.01);
    }
    EXPECT_FLOAT_EQ(rects[0].w, 1);
  }
}

TEST(TextControls, TextAreaLinesAndItsCaretAfterATrailingLineFeed) {
  LOAD_PAGE_OR_SKIP(page, "<textarea id=t></textarea>", "textarea { line-height: 20px; }");
  Session s;
  s.canvas.form_values[page->id("t")] = "ab\ncd\n";
  s.focused = page->id("t");
  s.caret = 1;
  s.paint(*page, "t");
  auto glyphs = s.rec.all<raster::Glyph>();
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_FLOAT_EQ(glyphs[2].y - glyphs[0].y, 20);  // one line height apart
  auto rects = s.rec.all<raster::FillRect>();
  ASSERT_EQ(rects.size(), 1u);
  layout::Rect content = paint::content_box(page->at("t"));
  EXPECT_FLOAT_EQ(rects[0].x, content.x);  // the empty last line
  EXPECT_FLOAT_EQ(rects[0].y, content.y + 40);
  EXPECT_FLOAT_EQ(rects[0].h, 20);
}

TEST(TextControls, TextAreaPlaceholderCaretFollowsItsLastLine) {
  LOAD_PAGE_OR_SKIP(page, "<textarea id=t placeholder='one\ntwo'></textarea>", "");
  Session s;
  s.focused = page->id("t");
  s.caret = 1;
  s.paint(*page, "t");
  auto rects = s.rec.all<raster::FillRect>();
  ASSERT_EQ(rects.size(), 1u);
  auto face = page->text->face_for_style(layout::font_style_of(*page->at("t").style));
  float advance = page->text->measure(face, page->at("t").style->font_size, "two");
  EXPECT_NEAR(rects[0].x, paint::content_box(page->at("t")).x + advance, 0.01);
}

// The focused field paints its caret at the selection's focus (counted in
// UTF-16 units of the value) and overlays a selected range, per line, with
// the page's selection colour; nothing else is filled.
TEST(TextControls, TheFocusedFieldPaintsItsSelectionWhereItIs) {
  LOAD_PAGE_OR_SKIP(page, "<input id=i><input id=w type=password><textarea id=t></textarea>",
                    "textarea { line-height: 20px; }");
  struct Case {
    const char* id;
    const char* value;
    uint32_t anchor, focus;
    // Expected fills as (line, first char, last char) boundaries; a caret when from == to.
    std::vector<std::array<size_t, 3>> fills;
  } cases[] = {
      {"i", "abcd efgh", 2, 2, {{0, 2, 2}}},
      {"i", "abcd efgh", 7, 3, {{0, 3, 7}}},
      {"i", "a\U0001F600bc", 3, 3, {{0, 2, 2}}},  // after the pair: 3 code units, 2 characters
      {"w", "secret", 1, 4, {{0, 1, 4}}},
      {"t", "ab\ncde\nf", 5, 5, {{1, 2, 2}}},
      {"t", "ab\ncde\nf", 1, 8, {{0, 1, 2}, {1, 0, 3}, {2, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.value);
    Session s;
    dom::NodeId node = page->id(c.id);
    s.canvas.form_values[node] = c.value;
    s.focused = node;
    s.caret = 1;
    auto painter = s.canvas.painter(*page->text, s.scale);
    painter.surface = &s.rec.surface;
    painter.clip = s.rec.surface.bounds();
    painter.focused_node = node;
    painter.caret = 1;
    painter.field_selection = paint::FieldSelection{c.anchor, c.focus};
    painter.paint_replaced(page->at(c.id), false, 1);
    auto rects = s.rec.all<raster::FillRect>();
    ASSERT_EQ(rects.size(), c.fills.size());
    paint::FieldText field = paint::lay_out_field(*page->text, page->at(c.id), c.value, std::string(c.id) == "w");
    // Characters of the lines before each line.
    std::vector<size_t> starts{0};
    for (size_t l = 1; l < field.lines.size(); ++l)
      starts.push_back(starts.back() + (field.lines[l].begin - field.lines[l - 1].begin));  // ASCII lines
    for (size_t k = 0; k < rects.size(); ++k) {
      auto [line, from, to] = c.fills[k];
      float x0 = paint::field_place(*page->text, field, starts[line] + from).x;
      float x1 = paint::field_place(*page->text, field, starts[line] + to).x;
      EXPECT_NEAR(rects[k].x, x0, 0.01);
      EXPECT_NEAR(rects[k].y, field.lines[line].top, 0.01);
      EXPECT_NEAR(rects[k].h, field.lines[line].height, 0.01);
      if (from == to) {
        EXPECT_FLOAT_EQ(rects[k].w, 1);
      } else {
        EXPECT_NEAR(rects[k].w, x1 - x0, 0.01);
        EXPECT_EQ(rects[k].colour, paint::kSelectedTextColour);
      }
    }
    // A press at each boundary (a little past it) finds that boundary again.
    for (size_t l = 0; l < field.lines.size(); ++l) {
      const paint::FieldLine& line = field.lines[l];
      size_t n = std::string(c.id) == "w" ? 6 : line.end - line.begin;
      if (std::string(c.value).find('\xF0') != std::string::npos) n = 4;
      for (size_t i = 0; i <= n; ++i) {
        float x = paint::field_place(*page->text, field, starts[l] + i).x + 0.5f;
        EXPECT_EQ(paint::field_index_at(*page->text, field, x, line.top + 1), starts[l] + i) << "line " << l;
      }
    }
  }
}

TEST(CheckControls, FormValueOnChecksTheBox) {
  LOAD_PAGE_OR_SKIP(page, "<input id=c type=checkbox>",
                    "input { margin: 0; width: 20px; height: 20px; }");
  struct Case {
    const char* value;
    bool checked;
  } cases[] = {{nullptr, false}, {"on", true}, {"true", false}};
  for (const auto& c : cases) {
    Canvas canvas(40, 40);
    if (c.value) canvas.form_values[page->id("c")] = c.value;
    auto painter = canvas.painter(*page->text);
    painter.paint_replaced(page->at("c"), false, 1);
    layout::Rect content = paint::content_box(page->at("c"));
    // Near the square's corner: accent when checked, untouched inside the ring.
    uint32_t px = canvas.at(int(content.x) + 3, int(content.y) + 3);
    EXPECT_EQ(px == 0x1A73E8u, c.checked) << (c.value ? c.value : "(none)");
    if (!c.checked) {
      EXPECT_EQ(px, 0xFFFFFFu);
    }
  }
}

TEST(CheckControls, CheckMarkGeometryAtScaleTwo) {
  LOAD_PAGE_OR_SKIP(page, "<input id=c type=checkbox checked>",
                    "input { margin: 0; width: 13px; height: 13px; }");
  Session s;
  s.scale = 2;
  s.paint(*page, "c");
  layout::Rect content = paint::content_box(page->at("c"));
  ASSERT_FLOAT_EQ(content.w, 13);
  auto polys = s.rec.all<raster::FillPolygon>();
  ASSERT_EQ(polys.size(), 2u);
  float ox = content.x * 2, oy = content.y * 2;
  // Each stroke's ends are the midpoints of its quad's short sides.
  auto ends = [&](const raster::FillPolygon& p) {
    auto mid = [&](int a, int b) {
      return std::pair<float, float>{(p.points[a].first + p.points[b].first) / 2 - ox,
                                     (p.points[a].second + p.points[b].second) / 2 - oy};
    };
    return std::pair{mid(0, 3), mid(1, 2)};
  };
  auto [a1, b1] = ends(polys[0]);
  auto [a2, b2] = ends(polys[1]);
  EXPECT_NEAR(a1.first, 5.72, 1e-3);
  EXPECT_NEAR(a1.second, 13.52, 1e-3);
  EXPECT_NEAR(b1.first, 10.92, 1e-3);
  EXPECT_NEAR(b1.second, 18.72, 1e-3);
  EXPECT_NEAR(a2.first, 10.92, 1e-3);
  EXPECT_NEAR(b2.first, 20.8, 1e-3);
  EXPECT_NEAR(b2.second, 7.8, 1e-3);
  // Strokes 3.6 px wide.
  float w = std::hypot(polys[0].points[0].first - polys[0].points[3].first,
                       polys[0].points[0].second - polys[0].points[3].second);
  EXPECT_NEAR(w, 3.6, 1e-3);
  for (const auto& p : polys) EXPECT_EQ(p.colour, 0xFFFFFFFFu);
}

TEST(CheckControls, RadioRingsAndDots) {
  LOAD_PAGE_OR_SKIP(page, "<input id=on type=radio checked><input id=off type=radio>",
                    "input { margin: 0; width: 20px; height: 20px; }");
  for (const char* id : {"on", "off"}) {
    Session s;
    s.paint(*page, id);
    auto rr = s.rec.all<raster::FillRoundedRect>();
    if (std::string(id) == "on") {
      ASSERT_EQ(rr.size(), 3u);
      EXPECT_FLOAT_EQ(rr[1].w, 0.76f * 20);
      EXPECT_EQ(rr[1].colour, 0xFFFFFFFFu);
      EXPECT_FLOAT_EQ(rr[2].radii[0], 0.27f * 20);
      EXPECT_EQ(rr[2].colour, 0xFF1A73E8u);
    } else {
      ASSERT_EQ(rr.size(), 1u);
      ASSERT_TRUE(rr[0].hole);
      EXPECT_FLOAT_EQ(rr[0].hole->w, 18);
      EXPECT_FLOAT_EQ(rr[0].hole->radii[0], 9);
      EXPECT_EQ(rr[0].colour, 0xFF767676u);
    }
  }
}

TEST(OtherControls, SelectTextAndChevron) {
  LOAD_PAGE_OR_SKIP(page, "<select id=s><option>Alpha</option></select>", "");
  Session s;
  s.paint(*page, "s");
  std::vector<uint32_t> chars;
  for (const auto& g : s.rec.all<raster::Glyph>()) chars.push_back(g.character);
  EXPECT_EQ(chars, (std::vector<uint32_t>{'A', 'l', 'p', 'h', 'a'}));
  EXPECT_EQ(s.rec.all<raster::FillPolygon>().size(), 2u);
}

// A list box paints the rows its scroll offset shows, the chosen ones on
// grey (on blue in white while it has the focus), disabled ones in grey
// text, and its scrollbar down its right edge, with a thumb when the rows
// overflow. The colours are Chromium's.
TEST(OtherControls, ListBoxRowsAndScrollbar) {
  LOAD_PAGE_OR_SKIP(page, "<select id=s multiple size=3><option>a<option selected>b<option disabled>c"
                          "<option>d<option>e<option>f</select>", "select { width: 100px }");
  const layout::LayoutBox& box = page->at("s");
  dom::NodeId id = page->id("s");
  struct Case {
    bool focused;
    float scroll;
    uint32_t row0, row1;  // at x 60, down the middle of the first two rows shown
    std::vector<uint32_t> chars;
  } cases[] = {
      {false, 0, 0xFFFFFF, 0xCECECE, {'a', 'b', 'c'}},
      {true, 0, 0xFFFFFF, 0x1967D2, {'a', 'b', 'c'}},
      {false, 51, 0xFFFFFF, 0xFFFFFF, {'d', 'e', 'f'}},
      {false, 500, 0xFFFFFF, 0xFFFFFF, {'d', 'e', 'f'}},  // held to the last rows
  };
  for (const Case& c : cases) {
    Canvas canvas{120, 60};
    canvas.scroll_offsets[id] = {0, c.scroll};
    auto painter = canvas.painter(*page->text, 1);
    if (c.focused) painter.focused_node = id;
    painter.paint_replaced(box, false, 1);
    EXPECT_EQ(canvas.at(60, 9) & 0xFFFFFF, c.row0) << c.focused << " " << c.scroll;
    EXPECT_EQ(canvas.at(60, 26) & 0xFFFFFF, c.row1) << c.focused << " " << c.scroll;
    EXPECT_EQ(canvas.at(86, 26) & 0xFFFFFF, 0xFCFCFCu);  // the track, left of the thumb
    Session s;
    s.canvas.scroll_offsets[id] = {0, c.scroll};
    if (c.focused) s.focused = id;
    s.paint(*page, "s");
    std::vector<uint32_t> chars;
    for (const auto& g : s.rec.all<raster::Glyph>()) {
      chars.push_back(g.character);
      uint32_t colour = g.colour & 0xFFFFFF;
      if (g.character == 'b') EXPECT_EQ(colour, c.focused ? 0xFFFFFFu : 0u);
      if (g.character == 'c') EXPECT_EQ(colour, 0x808080u);
    }
    EXPECT_EQ(chars, c.chars) << c.focused << " " << c.scroll;
    auto thumbs = s.rec.all<raster::FillRoundedRect>();
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_EQ(thumbs[0].colour & 0xFFFFFF, 0x8B8B8Bu);
  }
}

// A list box's options draw their own padding, backgrounds and colours: a
// background of the option's own (option:checked ones too) covers its row
// in place of the chosen rows' grey or blue, and a colour of its own stays
// on a chosen row, as a page's colours override Chromium's.
TEST(OtherControls, ListBoxOptionsDrawTheirOwnColoursAndPadding) {
  LOAD_PAGE_OR_SKIP(page, "<select id=s multiple size=4><option>a<option selected>b"
                          "<option selected class=red>c<option selected class=pad>d</select>",
                    "select { width: 100px } option:first-child { background: rgb(255, 255, 0) } "
                    ".red { color: rgb(200, 0, 0) } .pad:checked { background: rgb(0, 128, 0); padding-left: 10px }");
  const layout::LayoutBox& box = page->at("s");
  dom::NodeId id = page->id("s");
  for (bool focused : {false, true}) {
    SCOPED_TRACE(focused);
    Canvas canvas{120, 80};
    auto painter = canvas.painter(*page->text, 1);
    if (focused) painter.focused_node = id;
    painter.paint_replaced(box, false, 1);
    // Rows are 17 px tall below the 1 px border; x 60 is past their text.
    EXPECT_EQ(canvas.at(60, 9) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(canvas.at(60, 26) & 0xFFFFFF, focused ? 0x1967D2u : 0xCECECEu);
    EXPECT_EQ(canvas.at(60, 43) & 0xFFFFFF, focused ? 0x1967D2u : 0xCECECEu);
    EXPECT_EQ(canvas.at(60, 60) & 0xFFFFFF, 0x008000u);
    Session s;
    if (focused) s.focused = id;
    s.paint(*page, "s");
    for (const auto& g : s.rec.all<raster::Glyph>()) {
      uint32_t colour = g.colour & 0xFFFFFF;
      if (g.character == 'b') EXPECT_EQ(colour, focused ? 0xFFFFFFu : 0u);
      if (g.character == 'c') EXPECT_EQ(colour, 0xC80000u);
      if (g.character == 'd') EXPECT_EQ(colour, 0u);
      // The text starts after the option's padding: 2 px, 10 for d.
      if (g.character == 'a') EXPECT_NEAR(g.x - box.rect.x, 3, 0.5);
      if (g.character == 'd') EXPECT_NEAR(g.x - box.rect.x, 11, 0.5);
    }
  }
}

// appearance: none leaves checkboxes, radios and the drop-down arrow to the
// page's own backgrounds (custom switches and selects with an arrow image),
// whatever the spelling; other keywords keep the native parts.
TEST(OtherControls, AppearanceNoneDrawsNoNativeParts) {
  LOAD_PAGE_OR_SKIP(page,
                    "<input id=c type=checkbox checked style='appearance:none'>"
                    "<input id=r type=radio style='-webkit-appearance:none'>"
                    "<input id=k type=checkbox checked style='appearance:checkbox'>"
                    "<select id=s style='-moz-appearance:none'><option>Alpha</option></select>"
                    "<select id=m style='appearance:menulist-button'><option>Alpha</option></select>",
                    "input { margin: 0; width: 20px; height: 20px; }");
  auto drawn = [&](const char* id) {
    Session s;
    s.paint(*page, id);
    return s.rec.all<raster::FillRoundedRect>().size() + s.rec.all<raster::FillPolygon>().size();
  };
  EXPECT_EQ(drawn("c"), 0u);
  EXPECT_EQ(drawn("r"), 0u);
  EXPECT_EQ(drawn("k"), 3u);
  EXPECT_EQ(drawn("s"), 0u);
  EXPECT_EQ(drawn("m"), 2u);
  Session s;
  s.paint(*page, "s");
  EXPECT_EQ(s.rec.all<raster::Glyph>().size(), 5u);
}

// Push buttons get a 2px outset border and 1px 6px padding from the default
// sheet. While the page sets neither their border nor their background (and
// keeps appearance auto) they draw their own face: a grey one-pixel frame
// over the border box; otherwise the border is painted as given. Sizes are
// against the default button's border box.
TEST(Buttons, DefaultBoxAndNativeFace) {
  constexpr uint32_t kFrame = 0x767676, kFace = 0xEFEFEF, kLight = 0xA8A8A8, kDark = 0x545454,
                     kRed = 0xFF0000;
  struct Case {
    const char* markup;
    float border, padding_top, padding_left, grow_w, grow_h;
    uint32_t edge, inside, right;  // at mid-height: x 0, x 1, the last column
  } cases[] = {
      {"<button id=b>Btn</button>", 2, 1, 6, 0, 0, kFrame, kFace, kFrame},
      {"<input id=b type=submit value=Btn>", 2, 1, 6, 0, 0, kFrame, kFace, kFrame},
      {"<input id=b type=RESET value=Btn>", 2, 1, 6, 0, 0, kFrame, kFace, kFrame},
      {"<button id=b style='padding:0'>Btn</button>", 2, 0, 0, -12, -2, kFrame, kFace, kFrame},
      {"<button id=b style='border:none'>Btn</button>", 0, 1, 6, -4, -4, kFace, kFace, kFace},
      {"<button id=b style='border:0'>Btn</button>", 0, 1, 6, -4, -4, kFace, kFace, kFace},
      {"<button id=b style='border-width:1px'>Btn</button>", 1, 1, 6, -2, -2, kLight, kFace, kDark},
      {"<button id=b style='background:red'>Btn</button>", 2, 1, 6, 0, 0, kLight, kLight, kDark},
      {"<input id=b type=button value=Btn style='background-size:10px'>", 2, 1, 6, 0, 0, kLight, kLight, kDark},
      {"<button id=b style='border-color:red'>Btn</button>", 2, 1, 6, 0, 0, kRed, kRed, 0xAB0000},
      {"<button id=b style='appearance:none'>Btn</button>", 2, 1, 6, 0, 0, kLight, kLight, kDark},
  };
  layout::Rect plain;
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, std::string("<body>") + c.markup, std::string(kReset) + "body { font: 13px sans-serif; }");
    const layout::LayoutBox& b = r->page->at("b");
    layout::Rect box = b.border_box();
    if (plain.w == 0) plain = box;
    EXPECT_EQ(b.border[3], c.border) << c.markup;
    EXPECT_EQ(b.border[0], c.border) << c.markup;
    EXPECT_EQ(b.padding[0], c.padding_top) << c.markup;
    EXPECT_EQ(b.padding[3], c.padding_left) << c.markup;
    EXPECT_NEAR(box.w - plain.w, c.grow_w, 0.01) << c.markup;
    EXPECT_NEAR(box.h - plain.h, c.grow_h, 0.01) << c.markup;
    int x = int(std::round(box.x)), y = int(box.y + box.h / 2), last = int(std::round(box.x + box.w)) - 1;
    EXPECT_EQ(r->at(x, y), c.edge) << c.markup;
    EXPECT_EQ(r->at(x + 1, y), c.inside) << c.markup;
    // The border box ends at a fraction of a pixel: its last column is blended a little.
    uint32_t seen = r->at(last, y);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int(seen >> shift & 0xFF), int(c.right >> shift & 0xFF), 2) << c.markup;
  }
}

// A parent's opaque background still fills under a native button's round
// corners: the face is not a square that covers it.
TEST(Buttons, ParentFillsUnderTheRoundCorners) {
  PAINT_OR_SKIP(r, "<div style='background:rgb(0,0,255);padding:4px'><button id=b style='display:block;width:40px;height:20px'></button></div>",
                kReset);
  // The corner pixel blends the grey frame with the parent's blue, not with white.
  uint32_t corner = r->at(4, 4);
  EXPECT_GT(painttest::blue(corner) - painttest::red(corner), 30) << std::hex << corner;
  EXPECT_EQ(r->at(20, 14), 0xEFEFEFu);
}

// Text fields get a 2px inset border and 1px 2px padding from the default
// sheet, as Chromium computes them, and draw a grey one-pixel frame over
// the border box while the page leaves their border and background alone;
// a page's own border replaces the sheet's, padding and all.
TEST(TextFields, DefaultBoxAndNativeFace) {
  constexpr uint32_t kFrame = 0x767676, kWhite = 0xFFFFFF, kDark = 0x212121;  // the inset's top and left
  struct Case {
    const char* markup;
    float border, padding_left;
    uint32_t edge, inside;  // at mid-height: x 0, x 1
  } cases[] = {
      {"<input id=f>", 2, 2, kFrame, kWhite},
      {"<input id=f type=search>", 2, 2, kFrame, kWhite},
      {"<input id=f type=date>", 2, 1, kFrame, kWhite},  // Chromium pads a date field 1 px at its start only
      {"<input id=f style='border:1px solid red'>", 1, 2, 0xFF0000, kWhite},
      {"<input id=f style='background:red'>", 2, 2, kDark, kDark},
      {"<input id=f style='appearance:none'>", 2, 2, kDark, kDark},
  };
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, std::string("<body>") + c.markup, std::string(kReset) + "body { font: 13px sans-serif; }");
    const layout::LayoutBox& b = r->page->at("f");
    layout::Rect box = b.border_box();
    EXPECT_EQ(b.border[3], c.border) << c.markup;
    EXPECT_EQ(b.padding[3], c.padding_left) << c.markup;
    int x = int(std::round(box.x)), y = int(box.y + box.h / 2);
    EXPECT_EQ(r->at(x, y), c.edge) << std::hex << r->at(x, y) << " " << c.markup;
    EXPECT_EQ(r->at(x + 1, y), c.inside) << std::hex << r->at(x + 1, y) << " " << c.markup;
  }
}

TEST(OtherControls, ColourInputShowsAValidFormColourOnly) {
  LOAD_PAGE_OR_SKIP(page, "<input id=c type=color value='#00ff00'>",
                    "input { margin: 0; padding: 0; border: 0; width: 40px; height: 20px; }");
  struct Case {
    const char* value;
    uint32_t swatch;
  } cases[] = {{nullptr, 0x00FF00}, {"#0000ff", 0x0000FF}, {"red", 0x00FF00}};
  for (const auto& c : cases) {
    Canvas canvas(60, 40);
    if (c.value) canvas.form_values[page->id("c")] = c.value;
    auto painter = canvas.painter(*page->text);
    painter.paint_replaced(page->at("c"), false, 1);
    EXPECT_EQ(canvas.at(2, 10), 0x777777u);  // the frame, 2 px in
    EXPECT_EQ(canvas.at(20, 10), c.swatch) << (c.value ? c.value : "(none)");
    EXPECT_EQ(canvas.at(20, 2), 0xFFFFFFu);  // 4 px gap at the top
  }
}

TEST(OtherControls, RangeFillsTheTrackToTheThumbCentre) {
  LOAD_PAGE_OR_SKIP(page, "<input id=r type=range min=0 max=10 value=0>",
                    "input { margin: 0; padding: 0; border: 0; width: 100px; height: 20px; }");
  Session s;
  s.paint(*page, "r");
  auto rr = s.rec.all<raster::FillRoundedRect>();
  ASSERT_EQ(rr.size(), 4u);
  EXPECT_EQ(rr[0].colour, 0xFFEFEFEFu);
  EXPECT_FLOAT_EQ(rr[0].y, 6);
  EXPECT_FLOAT_EQ(rr[0].h, 8);
  EXPECT_EQ(rr[1].colour, 0xFFB2B2B2u);
  EXPECT_FLOAT_EQ(rr[2].w, 8);  // to the thumb centre
  EXPECT_EQ(rr[3].colour, 0xFF1A73E8u);
  EXPECT_FLOAT_EQ(rr[3].x, 0);
  EXPECT_FLOAT_EQ(rr[3].y, 2);
  EXPECT_FLOAT_EQ(rr[3].w, 16);
}

TEST(OtherControls, RangeThumbAtTheEnd) {
  LOAD_PAGE_OR_SKIP(page, "<input id=r type=range min=0 max=10 value=10>",
                    "input { margin: 0; padding: 0; border: 0; width: 100px; height: 20px; }");
  Session s;
  s.paint(*page, "r");
  auto rr = s.rec.all<raster::FillRoundedRect>();
  ASSERT_EQ(rr.size(), 4u);
  EXPECT_FLOAT_EQ(rr[3].x, 84);
  EXPECT_FLOAT_EQ(rr[2].w, 92);
}

// accent-color paints checked boxes, radios, sliders and progress bars, with
// a mark that stands out on it: white on a dark accent, dark grey (and a
// dark track) on a light one, as Chromium draws them.
TEST(CheckControls, AccentColourAndItsContrastingMark) {
  LOAD_PAGE_OR_SKIP(page,
                    "<input id=dark type=checkbox checked style='accent-color: rgb(255, 0, 0)'>"
                    "<input id=light type=checkbox checked style='accent-color: yellow'>"
                    "<input id=faint type=checkbox checked style='accent-color: rgba(255, 0, 0, 0.5)'>"
                    "<input id=auto type=checkbox checked>"
                    "<div style='accent-color: #333'><input id=radio type=radio checked></div>"
                    "<input id=range type=range style='accent-color: #ccc'>",
                    "input { margin: 0; width: 20px; height: 20px; }");
  struct Case {
    const char* id;
    uint32_t accent, mark;  // ARGB
  } cases[] = {{"dark", 0xFFFF0000, 0xFFFFFFFF},  {"light", 0xFFFFFF00, 0xFF3B3B3B},
               {"faint", 0x80FF0000, 0xFF3B3B3B}, {"auto", 0xFF1A73E8, 0xFFFFFFFF},
               {"radio", 0xFF333333, 0xFFFFFFFF}, {"range", 0xFFCCCCCC, 0xFF3B3B3B}};
  for (const Case& c : cases) {
    Session s;
    s.paint(*page, c.id);
    auto rr = s.rec.all<raster::FillRoundedRect>();
    ASSERT_FALSE(rr.empty()) << c.id;
    std::string id = c.id;
    if (id == "radio") {
      ASSERT_EQ(rr.size(), 3u);
      EXPECT_EQ(rr[0].colour, c.accent);
      EXPECT_EQ(rr[1].colour, c.mark);
      EXPECT_EQ(rr[2].colour, c.accent);
    } else if (id == "range") {
      ASSERT_EQ(rr.size(), 4u);
      EXPECT_EQ(rr[0].colour, c.mark);  // the dark track
      EXPECT_EQ(rr[3].colour, c.accent);
    } else {
      EXPECT_EQ(rr[0].colour, c.accent) << c.id;
      auto polys = s.rec.all<raster::FillPolygon>();
      ASSERT_EQ(polys.size(), 2u) << c.id;
      EXPECT_EQ(polys[0].colour, c.mark) << c.id;
    }
  }
}

// A progress bar is a track 10em by 1em filled as far as value / max goes;
// without a value it is the track alone.
TEST(OtherControls, ProgressBarsFillToTheirValue) {
  LOAD_PAGE_OR_SKIP(page,
                    "<progress id=half value=3 max=6>fallback</progress><progress id=none></progress>"
                    "<progress id=over value=9 style='accent-color: red'></progress>",
                    "progress { font-size: 10px; }");
  EXPECT_FLOAT_EQ(page->at("half").rect.w, 100);
  EXPECT_FLOAT_EQ(page->at("half").rect.h, 10);
  struct Case {
    const char* id;
    size_t fills;
    float width;
    uint32_t colour;
  } cases[] = {{"half", 3, 50, 0xFF1A73E8}, {"none", 2, 0, 0}, {"over", 3, 100, 0xFFFF0000}};
  for (const Case& c : cases) {
    Session s;
    s.paint(*page, c.id);
    auto rr = s.rec.all<raster::FillRoundedRect>();
    ASSERT_EQ(rr.size(), c.fills) << c.id;
    EXPECT_EQ(rr[0].colour, 0xFFEFEFEFu);
    if (c.fills < 3) continue;
    EXPECT_FLOAT_EQ(rr[2].w, c.width) << c.id;
    EXPECT_EQ(rr[2].colour, c.colour) << c.id;
  }
}

}  // namespace

// What the property grammars store: box model, flex, grid, fonts, backgrounds, shapes, content.
#include <gtest/gtest.h>

#include "css/values_keywords.h"
#include "values_test_util.h"

namespace {

using css::Declaration;
using css::Length;
using valuetest::parse;

// Parses a value that is expected to be valid. It uses EXPECT because an ASSERT can't leave a
// function that returns a value. After a failure the result is empty, so a caller that indexes it
// straight away relies on the text parsing.
std::vector<Declaration> ok(const char* name, const char* value) {
  auto d = parse(name, value);
  EXPECT_TRUE(d) << name << ": " << value;
  return d ? *d : std::vector<Declaration>{};
}

// The (kind, sub) pairs and lengths of a run of length Declarations.
std::vector<std::pair<int, float>> lengths(const std::vector<Declaration>& ds) {
  // property_id() carries the property in its low byte and the side or corner above it: 266 is 10
  // + 1 * 256, the right margin. Only the number of each length is kept here, not its unit.
  std::vector<std::pair<int, float>> out;
  for (const auto& d : ds) out.emplace_back(d.property_id(), d.get<Length>().value);
  return out;
}

// Sides count top, right, bottom, left from 0, and a missing left copies the right. Inline start
// and end have numbers of their own, 7 and 5, which are left and right plus 4: 1802 = 10 + 7 * 256
// and 1290 = 10 + 5 * 256. The block sides use plain top and bottom.
TEST(Box, FourSidesAndLogicalSides) {
  EXPECT_EQ(lengths(ok("margin", "1px 2px 3px")),
            (std::vector<std::pair<int, float>>{{10, 1}, {266, 2}, {522, 3}, {778, 2}}));
  EXPECT_EQ(lengths(ok("margin-inline", "1px 2px")),
            (std::vector<std::pair<int, float>>{{1802, 1}, {1290, 2}}));
  EXPECT_EQ(lengths(ok("margin-inline", "5px")),
            (std::vector<std::pair<int, float>>{{1802, 5}, {1290, 5}}));
  EXPECT_EQ(lengths(ok("padding-block", "1px 2px")),
            (std::vector<std::pair<int, float>>{{11, 1}, {523, 2}}));
  // Each corner stores one radius. The vertical one, after the slash or as a second value, is
  // accepted but not kept.
  EXPECT_EQ(lengths(ok("border-radius", "10px / 20px")),
            (std::vector<std::pair<int, float>>{{15, 10}, {271, 10}, {527, 10}, {783, 10}}));
  EXPECT_EQ(lengths(ok("border-top-left-radius", "10px 20px")),
            (std::vector<std::pair<int, float>>{{15, 10}}));
  // Logical corners are numbered past the four physical ones too: 1295 = 15 + 5 * 256.
  EXPECT_EQ(ok("border-start-end-radius", "1px")[0].property_id(), 1295);
  EXPECT_EQ(ok("margin-top", "AUTO")[0].get<Length>().kind, Length::Auto);
  EXPECT_EQ(ok("margin-inline-start", "5px")[0].property_id(), 1802);
  EXPECT_EQ(ok("inset-inline-end", "5px")[0].property_id(), 1302);
  EXPECT_EQ(ok("left", "auto")[0].property_id(), 790);
}

TEST(Box, BordersAndOutlines) {
  // Width, style and colour for each of two sides. This shorthand writes the physical right (1)
  // and left (3) sides, whereas border-inline-start below keeps the logical side: 1804 = 12 + 7 *
  // 256.
  auto inl = ok("border-inline", "1px solid red");
  ASSERT_EQ(inl.size(), 6u);
  std::vector<int> ids;
  for (const auto& d : inl) ids.push_back(d.property_id());
  EXPECT_EQ(ids, (std::vector<int>{268, 269, 270, 780, 781, 782}));
  auto start = ok("border-inline-start", "1px solid");
  EXPECT_EQ(start[0].property_id(), 1804);
  EXPECT_EQ(ok("border-inline-width", "1px 2px")[1].property_id(), 1292);
  // Parts left out of the shorthand are reset, not skipped: the style goes to 0 and the colour to
  // currentColor.
  auto thick = ok("border", "thick");
  EXPECT_EQ(thick[0].get<Length>(), Length::px(5));
  EXPECT_EQ(thick[1].get<uint8_t>(), 0);
  EXPECT_EQ(thick[2].get<css::ColorValue>().kind, css::ColorValue::CurrentColor);
  // The three parts may come in any order but are always stored as width, style, colour.
  auto same = ok("border", "red solid 1px");
  EXPECT_EQ(same[1].get<uint8_t>(), 2);
  auto outline = ok("outline", "red");
  EXPECT_EQ(outline[0].get<Length>(), Length::px(3));
  EXPECT_EQ(outline[1].get<uint8_t>(), 0);
  EXPECT_EQ(outline[2].get<css::ColorValue>().color, (css::Color{255, 0, 0, 255}));
  // auto shares code 2 with solid, and invert below is kept as currentColor.
  EXPECT_EQ(ok("outline-style", "AUTO")[0].get<uint8_t>(), 2);
  EXPECT_EQ(ok("outline-color", "INVERT")[0].get<css::ColorValue>().kind,
            css::ColorValue::CurrentColor);
  auto colors = ok("border-inline-color", "red blue");
  EXPECT_EQ(colors[0].property_id(), 1806);  // border-inline-start-color
  EXPECT_EQ(colors[1].get<css::ColorValue>().color, (css::Color{0, 0, 255, 255}));
  // The first word is for the x axis and the second for y, in any letter case.
  auto ov = ok("overflow", "Hidden Scroll");
  EXPECT_EQ(ov[0].get<uint8_t>(), 1);
  EXPECT_EQ(ov[1].get<uint8_t>(), 3);
  EXPECT_EQ(ok("overflow-x", "overlay")[0].get<uint8_t>(), 4);
  EXPECT_EQ(ok("border-top-width", "THIN")[0].get<Length>(), Length::px(1));
  // A calc() made only of absolute lengths is already folded into a plain pixel length.
  EXPECT_EQ(ok("border-top-width", "calc(1px + 1px)")[0].get<Length>(), Length::px(2));
}

TEST(Box, KeywordLonghands) {
  // Both spellings are stored under one keyword code, so they can't be told apart afterwards.
  EXPECT_EQ(ok("vertical-align", "-webkit-baseline-middle")[0].get<css::VerticalAlign>().keyword, 2);
  EXPECT_EQ(ok("vertical-align", "center")[0].get<css::VerticalAlign>().keyword, 2);
  EXPECT_FALSE(ok("vertical-align", "10%")[0].get<css::VerticalAlign>().is_keyword);
  // A string marker is accepted but stored as 0, the same code that list-style: none gives.
  EXPECT_EQ(ok("list-style-type", "\"-\"")[0].get<uint8_t>(), 0);
  // Each keyword keeps a code of its own; those without a drawing of their
  // own are drawn as decimal, the Latin ones as the alphabetic ones.
  const uint8_t thai = ok("list-style-type", "thai")[0].get<uint8_t>();
  const uint8_t latin = ok("list-style-type", "lower-latin")[0].get<uint8_t>();
  EXPECT_EQ(css::list_style_name(thai), "thai");
  EXPECT_EQ(css::list_style_drawn(thai), 4);
  EXPECT_EQ(css::list_style_name(latin), "lower-latin");
  EXPECT_EQ(css::list_style_drawn(latin), ok("list-style-type", "lower-alpha")[0].get<uint8_t>());
  // The image and its hot spot are passed over, and the keyword at the end of the list is what
  // gets stored.
  EXPECT_EQ(ok("cursor", "url(a.cur) 4 4, pointer")[0].get<uint8_t>(), 2);
  EXPECT_EQ(ok("cursor", "progress")[0].get<uint8_t>(), 1);
  EXPECT_EQ(ok("text-align", "-webkit-center")[0].get<uint8_t>(), 4);
  EXPECT_EQ(ok("z-index", "-3")[0].get<css::ZIndex>().value, -3);
  // Values outside 0..1 are clamped, not rejected, and a percentage becomes a fraction before
  // that.
  EXPECT_EQ(ok("opacity", "150%")[0].get<float>(), 1.0f);
  EXPECT_EQ(ok("opacity", "-3")[0].get<float>(), 0.0f);
  EXPECT_EQ(ok("text-overflow", "\"x\" clip")[0].get<uint8_t>(), 0);
}

TEST(Box, SizesAndDisplay) {
  // A sizing keyword lives in intrinsic and leaves size at Auto, so code that reads only size sees
  // an automatic width. fit-content(200px) doesn't keep its length in size either.
  auto w = ok("width", "MIN-CONTENT")[0].get<css::WidthValue>();
  EXPECT_EQ(w.intrinsic, 1);
  EXPECT_EQ(w.size.kind, Length::Auto);
  EXPECT_EQ(ok("width", "fit-content(200px)")[0].get<css::WidthValue>().size.kind, Length::Auto);
  EXPECT_EQ(ok("width", "intrinsic")[0].get<css::WidthValue>().intrinsic, 2);
  EXPECT_EQ(ok("width", "-moz-available")[0].get<css::WidthValue>().intrinsic, 0);
  // A calc() result can't be refused for its sign as a plain negative width could, so it is
  // clamped to zero.
  EXPECT_EQ(ok("width", "calc(-10px)")[0].get<css::WidthValue>().size, Length::px(0));
  EXPECT_EQ(ok("row-gap", "normal")[0].get<Length>(), Length::auto_());
  // A display value is a code plus a flag that is set for flow-root. The order of the words
  // doesn't matter. With inline, flow-root has a code of its own (3) and the flag stays off.
  // Values without a code of their own fall back to a near one: inline ruby and inline list-item
  // to 2, run-in to 1.
  auto display = [](const char* v) { return ok("display", v)[0].get<css::DisplayValue>(); };
  EXPECT_EQ(display("Inline-Flex"), (css::DisplayValue{5, false}));
  EXPECT_EQ(display("flow-root"), (css::DisplayValue{1, true}));
  EXPECT_EQ(display("inline flow-root"), (css::DisplayValue{3, false}));
  EXPECT_EQ(display("flow-root block"), (css::DisplayValue{1, true}));
  EXPECT_EQ(display("flow-root list-item"), (css::DisplayValue{8, true}));
  EXPECT_EQ(display("inline list-item"), (css::DisplayValue{2, false}));
  EXPECT_EQ(display("flow list-item"), (css::DisplayValue{8, false}));
  EXPECT_EQ(display("block grid"), (css::DisplayValue{6, false}));
  EXPECT_EQ(display("inline ruby"), (css::DisplayValue{2, false}));
  EXPECT_EQ(display("run-in"), (css::DisplayValue{1, false}));
  EXPECT_EQ(display("inline-list-item"), (css::DisplayValue{2, false}));
  EXPECT_EQ(display("-moz-inline-stack"), (css::DisplayValue{3, false}));
  EXPECT_EQ(display("-ms-inline-grid"), (css::DisplayValue{7, false}));
}

TEST(Flex, Shorthand) {
  // Reads grow, shrink and the length part of the basis. Basis keywords such as content leave that
  // length at auto, so they are checked through basis_keyword.
  auto flex = [](const char* v) {
    auto d = ok("flex", v);
    return std::tuple(d[0].get<float>(), d[1].get<float>(), d[2].get<css::WidthValue>().size);
  };
  auto basis_keyword = [](const char* v) { return ok("flex", v)[2].get<css::WidthValue>().intrinsic; };
  EXPECT_EQ(flex("none"), std::tuple(0.0f, 0.0f, Length::auto_()));
  EXPECT_EQ(flex("auto"), std::tuple(1.0f, 1.0f, Length::auto_()));
  // One number sets grow and makes the basis 0%, while a length alone sets the basis and leaves
  // grow and shrink at 1.
  EXPECT_EQ(flex("2"), std::tuple(2.0f, 1.0f, Length::percent(0)));
  EXPECT_EQ(flex("10px"), std::tuple(1.0f, 1.0f, Length::px(10)));
  // After two numbers, a zero without a unit is the basis, stored as 0px and not as the 0% of the
  // short form.
  EXPECT_EQ(flex("1 1 0"), std::tuple(1.0f, 1.0f, Length::px(0)));
  EXPECT_EQ(flex("auto 1 2"), std::tuple(1.0f, 2.0f, Length::auto_()));
  EXPECT_EQ(flex("content"), std::tuple(1.0f, 1.0f, Length::auto_()));
  EXPECT_EQ(basis_keyword("content"), 4);
  EXPECT_EQ(basis_keyword("1 min-content"), 1);
  EXPECT_EQ(basis_keyword("auto"), 0);
  EXPECT_EQ(basis_keyword("2"), 0);
  auto flow = ok("flex-flow", "wrap column");
  EXPECT_EQ(flow[0].get<uint8_t>(), 2);
  EXPECT_EQ(flow[1].get<uint8_t>(), 1);
}

// An alignment declaration's code, and the words written with it that the
// code leaves out (in the next byte when there are any).
std::pair<uint8_t, uint8_t> alignment(const css::Declaration& d) {
  // With extra words the value is an int32_t, the code in the low byte and the words in the byte
  // above. Without them it is a plain byte, so both forms have to be handled: "safe center" holds
  // 2 in the low byte and kAlignSafe above it.
  if (auto* v = std::get_if<int32_t>(&d.value)) return {uint8_t(*v & 0xff), uint8_t(*v >> 8)};
  return {d.get<uint8_t>(), 0};
}

// The place shorthands store the align half first and the justify half second, and a single value
// fills both.
TEST(Flex, Alignment) {
  auto place = ok("place-self", "center start");
  EXPECT_EQ(place[0].get<uint8_t>(), 4);
  EXPECT_EQ(place[1].get<uint8_t>(), 2);
  auto both = ok("place-self", "center");
  EXPECT_EQ(both[1].get<uint8_t>(), 4);
  // center is code 2 here but 4 for place-self above, so codes of the content properties can't be
  // compared with those of the self and items ones.
  auto safe = ok("place-content", "safe center");
  EXPECT_EQ(alignment(safe[0]), std::pair(uint8_t(2), css::kAlignSafe));
  EXPECT_EQ(alignment(safe[1]), std::pair(uint8_t(2), css::kAlignSafe));
  // safe or unsafe comes once, first, before a keyword of position.
  for (const char* bad : {"unsafe safe center", "center safe", "safe stretch", "safe normal", "safe"}) {
    EXPECT_FALSE(parse("justify-content", bad)) << bad;
  }
  // Looks up the word that belongs to the extra byte. It is empty when the code alone tells the
  // whole value, as for a plain center.
  auto written = [](const char* property, const char* value) {
    return std::string(css::alignment_written_word(alignment(ok(property, value)[0]).second));
  };
  EXPECT_EQ(written("justify-content", "flex-end"), "flex-end");
  EXPECT_EQ(written("align-self", "self-start"), "self-start");
  EXPECT_EQ(written("justify-items", "legacy right"), "legacy right");
  // legacy without a side acts as normal does: the stretch code with the normal bit added.
  EXPECT_EQ(alignment(ok("justify-items", "legacy")[0]).first, 1 | css::kAlignNormal);
  EXPECT_EQ(written("align-items", "center"), "");
  // left and right are for the justify longhands alone.
  EXPECT_FALSE(parse("align-items", "left"));
  EXPECT_FALSE(parse("align-content", "safe right"));
  EXPECT_EQ(ok("justify-content", "justify")[0].get<uint8_t>(), 3);
  // normal acts as stretch, and says it was normal.
  EXPECT_EQ(ok("align-content", "normal")[0].get<uint8_t>(), 6 | css::kAlignNormal);
  // A baseline value can carry an extra word, so the code is read through alignment() and not
  // directly as a byte.
  EXPECT_EQ(alignment(ok("align-content", "first baseline")[0]).first, 0);
  EXPECT_EQ(ok("align-items", "normal")[0].get<uint8_t>(), 1 | css::kAlignNormal);
  EXPECT_EQ(alignment(ok("align-self", "last baseline")[0]).first, 5);
  EXPECT_EQ(ok("place-items", "center auto")[1].get<uint8_t>(), 0);
  // Row gap first, then column gap; normal is stored as an auto length.
  auto gap = ok("gap", "normal 10px");
  EXPECT_EQ(gap[0].get<Length>(), Length::auto_());
  EXPECT_EQ(gap[1].get<Length>(), Length::px(10));
  // scroll-state is accepted but leaves no trace: alone it stores 0, and beside size only the code
  // for size remains.
  EXPECT_EQ(ok("container-type", "size scroll-state")[0].get<uint8_t>(), 1);
  EXPECT_EQ(ok("container-type", "scroll-state")[0].get<uint8_t>(), 0);
  // Container names keep their capitals, unlike the family names in the font tests.
  auto names = ok("container-name", "Sidebar Main")[0].get<css::NameList>();
  EXPECT_EQ(*names, (std::vector<std::string>{"Sidebar", "Main"}));
  auto container = ok("container", "sidebar / inline-size");
  EXPECT_EQ((*container[0].get<css::NameList>())[0], "sidebar");
  EXPECT_EQ(container[1].get<uint8_t>(), 2);
}

// The list belongs to the declaration. Callers that pass a temporary have to copy what they need
// within the same statement, which is why the results below are stored with plain auto and not as
// references.
const css::GridTrackList& tracks(const Declaration& d) {
  return *d.get<std::shared_ptr<const css::GridTrackList>>();
}

TEST(Grid, TrackLists) {
  auto cols = ok("grid-template-columns", "[a] 100px [b] 1fr");
  // Two declarations come out, the tracks and the names of their lines. Two tracks have three
  // lines, and the last one is present with an empty list of names.
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(tracks(cols[0]).size(), 2u);
  auto names = cols[1].get<std::shared_ptr<const css::GridLineNames>>();
  ASSERT_EQ(names->lines.size(), 3u);
  EXPECT_EQ(*names->lines[1][0], "b");
  EXPECT_TRUE(names->lines[2].empty());
  // A fixed repeat is written out in full: 3 times 2 tracks is 6. The count is capped, so 5000
  // yields 1000 tracks.
  EXPECT_EQ(tracks(ok("grid-template-columns", "repeat(3, 10px 20px)")[0]).size(), 6u);
  EXPECT_EQ(tracks(ok("grid-template-columns", "repeat(5000, 1px)")[0]).size(), 1000u);
  EXPECT_EQ(tracks(ok("grid-template-columns", "REPEAT(2, 10px)")[0]).size(), 2u);
  // An automatic repeat can't be written out before the container's size is known, so it stays a
  // single AutoRepeat entry.
  auto fill = tracks(ok("grid-template-columns", "repeat(auto-fill, 100px)")[0]);
  EXPECT_EQ(fill[0].tag, css::GridTrack::AutoRepeat);
  EXPECT_EQ(fill[0].flag, 0);
  // auto-fit sets the bit worth 2, and the 1fr maximum in minmax adds 1. The plain 100px below has
  // the 2 alone.
  auto fit = tracks(ok("grid-template-columns", "repeat(auto-fit, minmax(100px, 1fr))")[0]);
  EXPECT_EQ(fit[0].min, Length::px(100));
  EXPECT_EQ(fit[0].flag, 1 | 2);  // bit 1: auto-fit, whose empty repetitions collapse
  EXPECT_EQ(tracks(ok("grid-template-columns", "repeat(auto-fit, 100px)")[0])[0].flag, 2);
  auto fr = tracks(ok("grid-template-columns", "repeat(auto-fill, 1fr)")[0]);
  EXPECT_EQ(fr[0].min, Length::px(0));
  // A length minimum below a content keyword stays a minmax, the flag
  // telling the keyword; an auto minimum leaves the keyword alone.
  struct Keyword {
    const char* text;
    int32_t tag;
    uint8_t flag;
  } keywords[] = {{"minmax(100px, auto)", css::GridTrack::MinMax, 0},
                  {"minmax(100px, max-content)", css::GridTrack::MinMax, 2},
                  {"minmax(100px, min-content)", css::GridTrack::MinMax, 3},
                  {"minmax(auto, auto)", css::GridTrack::Auto, 0}};
  // Copies the first track out of the temporary list. The minimum is compared only for MinMax
  // rows, as the one where both ends are auto has collapsed to a plain Auto track.
  for (const Keyword& k : keywords) {
    auto t = tracks(ok("grid-template-columns", k.text)[0])[0];
    EXPECT_EQ(t.tag, k.tag) << k.text;
    EXPECT_EQ(t.flag, k.flag) << k.text;
    if (t.tag == css::GridTrack::MinMax) EXPECT_EQ(t.min, Length::px(100)) << k.text;
  }
  // With a percentage as its maximum, an auto minimum keeps the pair as a MinMax.
  auto mm = tracks(ok("grid-template-columns", "minmax(auto, 50%)")[0])[0];
  EXPECT_EQ(mm.tag, css::GridTrack::MinMax);
  EXPECT_EQ(mm.min.kind, Length::Auto);
  auto fc = tracks(ok("grid-template-columns", "fit-content(200px)")[0])[0];
  EXPECT_EQ(fc.flag, 1);
  // Without an argument, fit-content() still parses and becomes an Auto track.
  EXPECT_EQ(tracks(ok("grid-template-columns", "fit-content()")[0])[0].tag, css::GridTrack::Auto);
  // Line names are repeated with their tracks. Three tracks have four lines, and the third line
  // holds the "a" of the third repetition.
  auto rep_names = ok("grid-template-columns", "repeat(3, [a] 10px)")[1]
                       .get<std::shared_ptr<const css::GridLineNames>>();
  ASSERT_EQ(rep_names->lines.size(), 4u);
  EXPECT_EQ(*rep_names->lines[2][0], "a");
  // Only the first size of the list is kept.
  EXPECT_EQ(ok("grid-auto-rows", "10px 20px")[0].get<css::GridTrack>().min, Length::px(10));
  EXPECT_EQ(ok("grid-auto-flow", "row column")[0].get<uint8_t>(), 1);
}

// Dots stand for an empty cell, stored as an empty string, and a whole run of them is one cell.
// They also end a name, so "a.b" is three cells without any spaces. A row of nothing but spaces is
// rejected.
TEST(Grid, Areas) {
  auto row = css::split_area_row("a b . c");
  EXPECT_EQ(*row, (css::AreaRow{"a", "b", "", "c"}));
  EXPECT_EQ(*css::split_area_row("a.b"), (css::AreaRow{"a", "", "b"}));
  EXPECT_EQ(*css::split_area_row("..."), (css::AreaRow{""}));
  EXPECT_FALSE(css::split_area_row("   "));
  // The track list in the third place has one entry per row string: the first has its 40px, the
  // second has no size and gets Auto. The columns after the slash and the area rows follow.
  auto tmpl = ok("grid-template", "\"a a\" 40px \"b c\" / 1fr 2fr");
  ASSERT_EQ(tmpl.size(), 5u);
  EXPECT_EQ(tmpl[0].kind, 90);
  EXPECT_EQ(tmpl[1].kind, 91);
  EXPECT_EQ(tracks(tmpl[2])[0].min, Length::px(40));
  EXPECT_EQ(tracks(tmpl[2])[1].tag, css::GridTrack::Auto);
  EXPECT_EQ(tracks(tmpl[3]).size(), 2u);
  EXPECT_EQ(tmpl[4].get<std::shared_ptr<const css::AreaRows>>()->size(), 2u);
  // A row's size comes after its string, so a size in front is an error.
  EXPECT_FALSE(parse("grid-template", "40px \"a\""));
}

TEST(Grid, Placement) {
  auto line = [](const char* v) {
    // Kept in a local so that the parsed values are still alive while the placement parser works
    // on the filtered list.
    auto values = css::parse_component_values(v);
    return css::parse_grid_line_placement(css::non_whitespace(values));
  };
  using P = css::GridLinePlacement;
  // Line numbers and spans are capped at 1000 either way. span alone means 1, and its number may
  // stand before or after the word. A bare name gives Auto, because this type holds only numbers;
  // the tests below find the name in separate declarations.
  EXPECT_EQ(line("AUTO"), (P{P::Auto, 0}));
  EXPECT_EQ(line("-2"), (P{P::Line, -2}));
  EXPECT_EQ(line("5000"), (P{P::Line, 1000}));
  EXPECT_EQ(line("-5000"), (P{P::Line, -1000}));
  EXPECT_EQ(line("span"), (P{P::Span, 1}));
  EXPECT_EQ(line("2 span"), (P{P::Span, 2}));
  EXPECT_EQ(line("span 5000"), (P{P::Span, 1000}));
  EXPECT_EQ(line("foo"), (P{P::Auto, 0}));
  EXPECT_EQ(line("foo 2"), (P{P::Line, 2}));
  // Five declarations: the start and end placements, the plain name, then the start and end lines
  // with their names. The id is property 88 with 2 in the upper byte.
  auto row = ok("grid-row", "2");
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(row[0].property_id(), 88 + 2 * 256);
  EXPECT_EQ(row[1].get<P>(), (P{P::Auto, 0}));
  auto named = ok("grid-row", "foo");
  // A name given only for the start is used for the end too, so the last declaration also says
  // "foo". The number 2 is not repeated, and its end stays auto.
  EXPECT_EQ(*named[2].get<std::shared_ptr<const std::string>>(), "foo");
  EXPECT_EQ(*named[4].get<css::GridLine>().name, "foo");
  EXPECT_EQ(ok("grid-row", "2")[4].get<css::GridLine>().state, css::GridLine::Auto);
  auto span = ok("grid-column-start", "span foo")[1].get<css::GridLine>();
  EXPECT_EQ(span.state, css::GridLine::Span);
  // Nine declarations: the area's name, four placements, then four named lines from index 5 on.
  // Rows and columns alternate: row start, column start, row end, column end.
  auto area = ok("grid-area", "a / b");
  ASSERT_EQ(area.size(), 9u);
  EXPECT_EQ(*area[0].get<std::shared_ptr<const std::string>>(), "a");
  EXPECT_EQ(area[1].property_id(), 88 + 2 * 256);
  EXPECT_EQ(area[2].property_id(), 88);
  // Missing groups repeat the plain names: row end a, column end b; a number does not repeat.
  auto area_line = [](const std::vector<css::Declaration>& d, size_t i) {
    const css::GridLine& l = d[5 + i].get<css::GridLine>();
    return l.name ? *l.name : std::string("auto");
  };
  EXPECT_EQ(area_line(area, 2), "a");
  EXPECT_EQ(area_line(area, 3), "b");
  // A single name stands for all four lines, which is how an area is picked by name.
  auto one = ok("grid-area", "hd");
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(area_line(one, i), "hd") << i;
  EXPECT_EQ(area_line(ok("grid-area", "2 / hd"), 2), "auto");
  // A name with a number beside it means a counted line, not an area, so the plain name stays
  // null.
  EXPECT_EQ(ok("grid-row-start", "foo 2")[2].get<std::shared_ptr<const std::string>>(), nullptr);
}

TEST(Fonts, Families) {
  // Names are stored in lower case, quoted or not, with the spaces around them removed. generic is
  // the fallback kind worked out from the whole list, 1 here because of serif.
  auto fam = ok("font-family", "Times New Roman, serif")[0].get<css::FontFamilyValue>();
  EXPECT_EQ(*fam.families, (std::vector<std::string>{"times new roman", "serif"}));
  EXPECT_EQ(fam.generic, 1);
  auto quoted = ok("font-family", "\"  Times New Roman \"")[0].get<css::FontFamilyValue>();
  EXPECT_EQ((*quoted.families)[0], "times new roman");
  EXPECT_EQ((*ok("font-family", "ARIAL")[0].get<css::FontFamilyValue>().families)[0], "arial");
  // Family names compare the way @font-face names do: full Unicode lower case.
  EXPECT_EQ((*ok("font-family", "\"\xC3\x89T\xC3\x89\"")[0].get<css::FontFamilyValue>().families)[0], "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(ok("font-family", "ARIAL")[0].get<css::FontFamilyValue>().generic, 0);
  // The names as written are kept beside them, when any has a capital.
  auto written = [](const char* text) {
    auto v = ok("font-family", text)[0].get<css::FontFamilyValue>();
    return v.written ? *v.written : std::vector<std::string>{"(none)"};
  };
  EXPECT_EQ(written("Times New Roman, serif"), (std::vector<std::string>{"Times New Roman", "serif"}));
  EXPECT_EQ(written("\"  Foo  Bar \", ARIAL"), (std::vector<std::string>{"Foo  Bar", "ARIAL"}));
  EXPECT_EQ(written("\"\xC3\x89T\xC3\x89\""), (std::vector<std::string>{"\xC3\x89T\xC3\x89"}));
  EXPECT_EQ(written("helvetica neue, arial"), (std::vector<std::string>{"(none)"}));
  // Guesses the fallback kind from the names. mono wins over serif within one name, and code
  // counts only as a separate word, so "barcode" isn't monospace. Unknown names and an empty list
  // give 1. The names have to be in lower case already: "Arial" isn't recognised and gives 1,
  // though "arial" leads to 0.
  auto generic = [](std::vector<std::string> names) { return css::resolve_font_family(names); };
  EXPECT_EQ(generic({"helvetica neue", "arial"}), 0);
  EXPECT_EQ(generic({"my font", "monospace"}), 2);
  EXPECT_EQ(generic({"fancy mono serif"}), 2);
  EXPECT_EQ(generic({"acme sans"}), 0);
  EXPECT_EQ(generic({"notoserifdisplay"}), 1);
  EXPECT_EQ(generic({"visual studio code"}), 2);
  EXPECT_EQ(generic({"barcode"}), 1);
  EXPECT_EQ(generic({"emoji"}), 1);
  EXPECT_EQ(generic({"Arial"}), 1);
  EXPECT_EQ(generic({}), 1);
}

TEST(Fonts, ValuesAndShorthand) {
  // Oblique angles are stored in tenths of a degree: 20deg is 200.
  EXPECT_EQ(ok("font-style", "oblique 20deg")[0].get<css::FontStyle>().angle, 200);
  EXPECT_EQ(ok("font-style", "oblique -20deg")[0].get<css::FontStyle>().angle, -200);
  EXPECT_EQ(ok("font-stretch", "50%")[0].get<float>(), ok("font-stretch", "ultra-condensed")[0].get<float>());
  // Weights are clamped to 100..900, so 950 and 1 are stored as 900 and 100.
  EXPECT_EQ(ok("font-weight", "950")[0].get<css::FontWeight>().weight, 900);
  EXPECT_EQ(ok("font-weight", "1")[0].get<css::FontWeight>().weight, 100);
  EXPECT_EQ(ok("font-size", "xxx-large")[0].get<Length>(), (Length{Length::FontKeyword, 48, nullptr}));
  EXPECT_EQ(ok("font-size", "smaller")[0].get<Length>().kind, Length::Em);
  // A bare zero stays a Number, a multiple of the font size, and doesn't turn into 0px.
  EXPECT_EQ(ok("line-height", "0")[0].get<Length>().kind, Length::Number);
  auto fvs = ok("font-variation-settings", "\"wght\" 700, \"wdth\" 75")[0]
                 .get<css::FontVariationSettings>();
  ASSERT_EQ(fvs->size(), 2u);
  // The four letters of the tag are packed with the first one in the lowest byte.
  EXPECT_EQ((*fvs)[0].tag, uint32_t('w' | 'g' << 8 | 'h' << 16 | 't' << 24));
  EXPECT_EQ(ok("font-variation-settings", "NORMAL")[0].get<css::FontVariationSettings>(), nullptr);
  // Builds a list of exactly 64 settings, the most that is accepted; adding one more makes the
  // whole value fail.
  std::string many;
  for (int i = 0; i < 64; ++i) many += std::string(i ? ", " : "") + "\"wght\" 1";
  EXPECT_TRUE(parse("font-variation-settings", many));
  EXPECT_FALSE(parse("font-variation-settings", many + ", \"wght\" 1"));
  // The order is fixed however the shorthand is written: families, size, weight and style lead,
  // and the line height sits at index 5.
  auto font = ok("font", "italic bold 12px/30px Georgia, serif");
  // The font's own six, then the variants, kerning and features it resets.
  ASSERT_EQ(font.size(), 15u);
  EXPECT_EQ(font[0].get<css::FontFamilyValue>().families->size(), 2u);
  EXPECT_EQ(font[1].get<Length>(), Length::px(12));
  EXPECT_EQ(font[2].get<css::FontWeight>().weight, 700);
  EXPECT_EQ(font[3].get<css::FontStyle>().kind, 1);
  EXPECT_EQ(font[5].get<Length>(), Length::px(30));
  EXPECT_EQ(ok("font", "oblique 10deg 12px serif")[3].get<css::FontStyle>().angle, 100);
  // menu alone names a system font and gives system-ui. After a size it is an ordinary family
  // name.
  EXPECT_EQ((*ok("font", "menu")[0].get<css::FontFamilyValue>().families)[0], "system-ui");
  EXPECT_EQ((*ok("font", "12px menu")[0].get<css::FontFamilyValue>().families)[0], "menu");
}

TEST(Text, DecorationWhiteSpaceAndLists) {
  // The line code comes first and the colour second, wherever they stand in the value.
  auto deco = ok("text-decoration", "underline red wavy 2px");
  EXPECT_EQ(deco[0].get<uint8_t>(), 1);
  EXPECT_EQ(deco[1].get<css::ColorValue>().color, (css::Color{255, 0, 0, 255}));
  // none also resets the colour to currentColor, so nothing of an earlier declaration stays
  // behind.
  auto none = ok("text-decoration", "none");
  EXPECT_EQ(none[0].get<uint8_t>(), 0);
  EXPECT_EQ(none[1].get<css::ColorValue>().kind, css::ColorValue::CurrentColor);
  EXPECT_EQ(ok("white-space", "nowrap")[0].get<uint8_t>(), 2);
  EXPECT_EQ(ok("white-space", "preserve nowrap")[0].get<uint8_t>(), 1);
  // balance alone yields only the balance declaration. As soon as nowrap is written too, a
  // declaration of kind 36 comes out before it.
  auto balance = ok("text-wrap", "balance");
  ASSERT_EQ(balance.size(), 1u);
  EXPECT_EQ(balance[0].get<uint8_t>(), 1);
  auto both = ok("text-wrap", "nowrap balance");
  EXPECT_EQ(both[0].kind, 36);
  EXPECT_EQ(both[1].get<uint8_t>(), 1);
  // Type first, then position. none clears the type, while an image alone, as in the last check,
  // leaves the type at its initial code 1.
  auto ls = ok("list-style", "none");
  EXPECT_EQ(ls[0].get<uint8_t>(), 0);
  EXPECT_EQ(ls[1].get<uint8_t>(), 0);
  auto sq = ok("list-style", "inside square");
  EXPECT_EQ(sq[0].get<uint8_t>(), 3);
  EXPECT_EQ(sq[1].get<uint8_t>(), 1);
  EXPECT_EQ(ok("list-style", "url(x.png)")[0].get<uint8_t>(), 1);
}

TEST(Backgrounds, ShorthandAndLonghands) {
  // The seven declarations start with the colour and the image and end with the clip. Relative
  // URLs are made absolute while parsing.
  auto bg = ok("background", "url(a.png) red");
  ASSERT_EQ(bg.size(), 7u);
  EXPECT_EQ(bg[0].get<css::ColorValue>().color, (css::Color{255, 0, 0, 255}));
  EXPECT_EQ(*bg[1].get<css::ImageValue>().url, "https://example.test/a.png");
  // Only one picture is stored. An empty first layer is passed over, and the repeat value comes
  // from the layer whose picture was taken.
  auto second = ok("background", "none, url(b.png) no-repeat");
  EXPECT_EQ(*second[1].get<css::ImageValue>().url, "https://example.test/b.png");
  EXPECT_EQ(second[3].get<uint8_t>(), 3);
  auto all = ok("background", "url(a.png) center / cover no-repeat red");
  EXPECT_EQ(all[2].get<css::BackgroundSize>().keyword, 1u);
  EXPECT_EQ(all[4].get<Length>(), Length::percent(50));
  EXPECT_EQ(ok("background", "fixed")[1].get<css::ImageValue>().tag, css::ImageValue::None);
  // When several layers have pictures, the first, which is painted on top, is the one kept.
  EXPECT_EQ(*ok("background-image", "url(a.png), url(b.png)")[0].get<css::ImageValue>().url,
            "https://example.test/a.png");
  EXPECT_EQ(ok("background-position-y", "center")[0].get<Length>(), Length::percent(50));
  // The text keyword anywhere wins; otherwise the last layer's box (the
  // colour's) and, two bits up, the first layer's (the picture's).
  const std::pair<const char*, uint8_t> clips[] = {
      {"text, border-box", 1}, {"border-box", 0},  {"padding-box", 2 | 2 << 2},
      {"Content-Box", 3 | 3 << 2},      {"padding-box, border-box", 2 << 2}, {"border-box, padding-box", 2},
      {"content-box, border-box, padding-box", 2 | 3 << 2}, {"padding-box, TEXT", 1}};
  // Codes are 0 border, 2 padding, 3 content. "content-box, border-box, padding-box" takes 2 from
  // the last layer and 3 << 2 from the first, 14 in all; the middle layer leaves no trace.
  for (auto [value, stored] : clips) EXPECT_EQ(ok("background-clip", value)[0].get<uint8_t>(), stored) << value;
  // The shorthand sets the clip as well, border-box where no box is named:
  // one box is the origin and the clip, of two the second is the clip, and
  // text or border-area is the clip whichever the order.
  const std::pair<const char*, uint8_t> shorthand_clips[] = {
      {"red", 0},
      {"red content-box", 3 | 3 << 2},
      {"red border-box content-box", 3 | 3 << 2},
      {"content-box red border-box", 0},
      {"red content-box fixed padding-box", 2 | 2 << 2},
      {"padding-box url(a.png) red content-box", 3 | 3 << 2},
      {"red text content-box", 1},
      {"red content-box TEXT", 1},
      {"red border-area", 0},
      {"url(a.png) text, red", 1},
      {"none content-box, red", 3 << 2},
      {"url(a.png), red padding-box", 2}};
  // The clip is the last of the seven. In "none content-box, red" the first layer gives 3 << 2 =
  // 12, and the last names no box, which counts as border-box and adds 0.
  for (auto [value, stored] : shorthand_clips) {
    auto decls = ok("background", value);
    ASSERT_EQ(decls.size(), 7u) << value;
    EXPECT_EQ(decls[6].get<uint8_t>(), stored) << value;
  }
  // One layer takes at most one text or border-area, and no third box. A colour is allowed only in
  // the last layer, so "red text, blue" fails.
  for (const char* bad : {"red text text", "red padding-box content-box border-box", "red text, blue",
                          "red text border-area", "red padding-box text content-box"}) {
    EXPECT_FALSE(parse("background", bad)) << bad;
  }
  // luminance and add don't make the value fail, and the first layer supplies the picture. A lone
  // center sets the horizontal position to 50%.
  auto mask = ok("mask", "url(m.svg) luminance add center, red");
  EXPECT_EQ(*mask[0].get<css::ImageValue>().url, "https://example.test/m.svg");
  EXPECT_EQ(mask[3].get<Length>(), Length::percent(50));
  EXPECT_EQ(ok("background-repeat", "no-repeat repeat")[0].get<uint8_t>(), 2);
  EXPECT_EQ(ok("background-repeat", "ROUND")[0].get<uint8_t>(), 0);
  auto size = ok("background-size", "50% auto")[0].get<css::BackgroundSize>();
  EXPECT_EQ(size.width, Length::percent(50));
  EXPECT_EQ(size.height.kind, Length::Auto);
  // Two autos say no more than the initial value, so they are stored as a keyword and not as a
  // pair of lengths.
  EXPECT_EQ(ok("background-size", "auto auto")[0].get<css::BackgroundSize>().kind,
            css::BackgroundSize::Keyword);
}

TEST(Backgrounds, Positions) {
  // Always returns x first. Keywords may come in either order, so "center right" has to be swapped
  // into 100% and 50%.
  auto pos = [](const char* v) {
    auto d = ok("background-position", v);
    return std::pair(d[0].get<Length>(), d[1].get<Length>());
  };
  EXPECT_EQ(pos("top left"), std::pair(Length::percent(0), Length::percent(0)));
  EXPECT_EQ(pos("left top"), std::pair(Length::percent(0), Length::percent(0)));
  EXPECT_EQ(pos("center right"), std::pair(Length::percent(100), Length::percent(50)));
  EXPECT_EQ(pos("10px center"), std::pair(Length::px(10), Length::percent(50)));
  EXPECT_EQ(pos("left 10px top"), std::pair(Length::px(10), Length::percent(0)));
  // Font-relative lengths are lengths, never taken for keywords.
  for (const char* unit : {"ex", "ch", "ic", "cap", "rex", "rch", "ric", "rcap"}) {
    // Builds texts such as "0ex 2ex". Even the zero has to keep its unit, so it isn't reduced to
    // 0px.
    std::string v = std::string("0") + unit + " 2" + unit;
    auto [x, y] = pos(v.c_str());
    EXPECT_TRUE(x.is_font_unit()) << v;
    EXPECT_FLOAT_EQ(y.value, 2) << v;
    EXPECT_TRUE(ok("background-position", ("center 3" + std::string(unit)).c_str())[1].get<Length>().is_font_unit())
        << unit;
  }
  // An offset from the far edge becomes a calc of 100% minus the offset, which can be resolved
  // only once the free size is known: 200 - 10 = 190 and 100 - 20 = 80.
  auto edges = pos("right 10px bottom 20px");
  ASSERT_EQ(edges.first.kind, Length::Calc);
  css::LengthContext ctx;
  EXPECT_FLOAT_EQ(css::resolve_length(edges.first, ctx, 200), 190);
  EXPECT_FLOAT_EQ(css::resolve_length(edges.second, ctx, 100), 80);
}

TEST(Paint, FillAndStroke) {
  EXPECT_EQ(ok("fill", "none")[0].get<css::Paint>().kind, css::Paint::None);
  EXPECT_EQ(ok("fill", "currentcolor")[0].get<css::Paint>().kind, css::Paint::CurrentColor);
  // A paint server is kept as text together with its fallback colour. Quotes inside url() are
  // removed, so both spellings give the same text.
  auto url = ok("fill", "url(#g) red")[0].get<css::Paint>();
  EXPECT_EQ(url.kind, css::Paint::Url);
  EXPECT_EQ(*url.url, "url(#g) red");
  auto quoted = ok("stroke", "url(\"#g\")")[0].get<css::Paint>();
  EXPECT_EQ(*quoted.url, "url(#g)");
  // 367 = 111 + 1 * 256, so stroke shares its property number with others and differs in the upper
  // byte.
  EXPECT_EQ(ok("stroke", "url(\"#g\")")[0].property_id(), 367);
}

TEST(Effects, FilterAndTransforms) {
  using Filters = std::shared_ptr<const css::FilterList>;
  // Filters stay in the order written, since each works on the result of the one before. The
  // shadow's colour may stand before its lengths.
  auto list = ok("filter", "blur(2px) grayscale(1) drop-shadow(red 1px 2px)")[0].get<Filters>();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].kind, css::FilterKind::Blur);
  EXPECT_EQ((*list)[0].radius, Length::px(2));
  EXPECT_EQ((*list)[1].kind, css::FilterKind::Grayscale);
  EXPECT_EQ((*list)[1].amount, 1);
  EXPECT_EQ((*list)[2].kind, css::FilterKind::DropShadow);
  EXPECT_EQ((*list)[2].dy, Length::px(2));
  EXPECT_EQ((*list)[2].color.kind, css::ColorValue::Literal);
  // An empty blur() is valid and means a radius of zero, while none gives a null list and not an
  // empty one.
  EXPECT_EQ(ok("filter", "blur()")[0].get<Filters>()->at(0).radius, Length::px(0));
  EXPECT_FALSE(ok("filter", "none")[0].get<Filters>());
  // A missing second value is 0 for translate, but for scale below it copies the first, so 50%
  // shrinks both axes.
  auto tr = ok("translate", "10px")[0].get<css::Translate>();
  EXPECT_EQ(tr.x, Length::px(10));
  EXPECT_EQ(tr.y, Length::px(0));
  auto sc = ok("scale", "1 2 3")[0].get<css::Scale>();
  EXPECT_EQ(sc.x, 1);
  EXPECT_EQ(sc.y, 2);
  EXPECT_EQ(ok("scale", "50%")[0].get<css::Scale>().y, 0.5f);
  // Turns about the z axis are stored as one angle, with the sign flipped when the axis points the
  // other way: 0 0 -1 with 30deg is -30. A turn about x parses but is stored as kind 0.
  auto rot = [](const char* v) { return ok("rotate", v)[0].get<css::Rotate>(); };
  EXPECT_EQ(rot("0").kind, 1u);
  EXPECT_EQ(rot("x 45deg").kind, 0u);
  EXPECT_EQ(rot("0 0 -1 30deg").angle, -30);
  EXPECT_EQ(rot("30deg").angle, 30);
  // A zero on either side gives no usable ratio, so has_ratio is false and nobody has to divide by
  // it. With auto in front, the ratio is still kept.
  auto ar = ok("aspect-ratio", "16 / 9")[0].get<css::AspectRatio>();
  EXPECT_TRUE(ar.has_ratio);
  EXPECT_NEAR(ar.ratio, 1.778, 1e-3);
  EXPECT_FALSE(ok("aspect-ratio", "1 / 0")[0].get<css::AspectRatio>().has_ratio);
  EXPECT_TRUE(ok("aspect-ratio", "auto 16 / 9")[0].get<css::AspectRatio>().has_ratio);
  EXPECT_FALSE(ok("aspect-ratio", "0 / 1")[0].get<css::AspectRatio>().has_ratio);
}

TEST(Shadows, List) {
  // Copies the list out of the temporary declaration. It dereferences the pointer, so it can't be
  // used for none, whose list is null; the last check reads the pointer itself.
  auto shadows = [](const char* v) {
    return *ok("box-shadow", v)[0].get<css::ShadowList>();
  };
  auto s = shadows("2px 3px");
  EXPECT_EQ(s[0].offset_x, Length::px(2));
  EXPECT_EQ(s[0].blur, Length::px(0));
  EXPECT_EQ(s[0].color.kind, css::ColorValue::CurrentColor);
  // inset may stand at either end and the colour on either side of the lengths, but the lengths
  // themselves stay together.
  for (const char* v : {"inset 1px 1px red", "red 1px 1px inset", "1px 1px red inset"}) {
    EXPECT_TRUE(shadows(v)[0].inset) << v;
  }
  EXPECT_EQ(shadows("1px 1px, 2px 2px blue").size(), 2u);
  // A negative blur that comes out of calc() is clamped to zero.
  EXPECT_EQ(shadows("1px 2px calc(0px - 3px)")[0].blur, Length::px(0));
  EXPECT_EQ(ok("box-shadow", "None")[0].get<css::ShadowList>(), nullptr);
}

TEST(ClipPath, Shapes) {
  // Returns the shared shape, which is null both for none and for a url() reference, so the stored
  // value doesn't tell these two apart.
  auto clip = [](const char* v) { return ok("clip-path", v)[0].get<css::ClipPathValue>(); };
  EXPECT_EQ(clip("none"), nullptr);
  EXPECT_EQ(clip("url(#clip)"), nullptr);
  EXPECT_EQ(clip("url(\"#clip\")"), nullptr);
  // A box name alone is stored as an inset of zero on all sides, which clips to that box. Next to
  // a shape, the shape decides the kind.
  auto box = clip("border-box");
  EXPECT_EQ(box->kind, css::ClipShape::Inset);
  EXPECT_EQ(box->inset[0], css::LengthPercentage::px(0));
  EXPECT_EQ(clip("circle(50%) border-box")->kind, css::ClipShape::Circle);
  // Without arguments the radius reaches the closest side and the centre lies at 50%.
  auto c = clip("circle()");
  EXPECT_EQ(c->rx.kind, css::ShapeRadius::ClosestSide);
  EXPECT_EQ(c->center_x, css::LengthPercentage::percent(50));
  auto at = clip("circle(farthest-side at left top)");
  EXPECT_EQ(at->center_x, css::LengthPercentage::percent(0));
  EXPECT_EQ(at->rx.kind, css::ShapeRadius::FarthestSide);
  // Font-relative lengths are already pixels here, at 16px for both em and rem: 1em is 16, and the
  // 2rem of the polygon is 32.
  EXPECT_EQ(clip("circle(1em)")->rx.value, 16);
  auto e = clip("ellipse(10px 20px)");
  EXPECT_EQ(e->ry.value, 20);
  // One value fills all four sides and all four corners. Only the horizontal radius, 5px, is
  // looked at here.
  auto in = clip("inset(10% round 5px / 10px)");
  EXPECT_EQ(in->inset[3], css::LengthPercentage::percent(10));
  EXPECT_EQ(in->radii[2], css::LengthPercentage::px(5));
  // The fill rule before the first comma isn't counted as a point, so three points remain.
  auto poly = clip("polygon(evenodd, 1em 0, 2rem 0, 0 1em)");
  ASSERT_EQ(poly->points.size(), 3u);
  EXPECT_EQ(poly->points[1].first, css::LengthPercentage::px(32));
  auto swapped = clip("circle(at top left)");
  EXPECT_EQ(swapped->center_y, css::LengthPercentage::percent(0));
}

TEST(Content, CountersAndItems) {
  // Copies the entries, so it can't be used for none, whose entries pointer is null.
  auto counters = [](const char* name, const char* v) {
    return *ok(name, v)[0].get<css::CounterList>().entries;
  };
  // A counter without a number is reset to 0, while an increment without one adds 1. In "a b 2"
  // the number belongs only to b.
  auto reset = counters("counter-reset", "a b 2");
  EXPECT_EQ(reset[0].value, 0);
  EXPECT_EQ(reset[1].value, 2);
  EXPECT_EQ(counters("counter-reset", "a calc(2 + 3)")[0].value, 5);
  EXPECT_EQ(counters("counter-increment", "a")[0].value, 1);
  EXPECT_EQ(counters("counter-increment", "a -3")[0].value, -3);
  // Numbers too large for the stored integer are capped at 2000000000 and don't overflow.
  EXPECT_EQ(counters("counter-increment", "a 99999999999")[0].value, 2000000000);
  EXPECT_EQ(ok("counter-reset", "none")[0].get<css::CounterList>().entries, nullptr);
  auto items = [](const char* v) { return *ok("content", v)[0].get<css::ContentValue>().items; };
  // One item per part, in order. The attribute name is stored in lower case, and a counter without
  // a style gets 4, the decimal code.
  auto c = items("\"a\" attr(Title) counter(x)");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1].text, "title");
  EXPECT_EQ(c[2].style, 4);
  EXPECT_EQ(items("counter(x, upper-roman)")[0].style, 8);
  EXPECT_EQ(items("counters(x, \".\")")[0].text, ".");
  // no-close-quote prints nothing but still takes its place in the list, as a Text item.
  auto q = items("open-quote no-close-quote");
  EXPECT_EQ(q[0].kind, css::ContentItem::OpenQuote);
  EXPECT_EQ(q[1].kind, css::ContentItem::Text);
  EXPECT_EQ(*items("url(a.png)")[0].name, "https://example.test/a.png");
  // A gradient is accepted as content but leaves an item with empty text.
  EXPECT_EQ(items("linear-gradient(red, blue)")[0].text, "");
  // The alternative text after the slash is parsed and not stored as an item.
  EXPECT_EQ(items("\"x\" / \"alt\"").size(), 1u);
  EXPECT_EQ(ok("content", "NORMAL")[0].get<css::ContentValue>().items, nullptr);
}

}  // namespace

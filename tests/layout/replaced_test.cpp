// Replaced elements and form controls: their content and their used sizes.
#include "layout_fixture.h"

namespace {

using layouttest::Page;

std::string content_of(const Page& page, std::string_view id) {
  const layout::LayoutBox& b = page.at(id);
  return b.replaced ? layout::replaced_debug(*b.replaced) : "not replaced";
}

TEST(ReplacedContent, FromNamesAndAttributes) {
  struct Case {
    const char* markup;
    const char* debug;
  };
  const Case cases[] = {
      {"<img id=k src='data:image/gif;base64,R0lG' data-src='a.png b.png'>", "Image { url: Some(\"a.png\") }"},
      {"<img id=k src='data:image/gif;base64,R0lG'>", "Image { url: Some(\"data:image/gif;base64,R0lG\") }"},
      {"<img id=k srcset='small.png 1x, large.png 2x'>", "Image { url: Some(\"small.png\") }"},
      {"<img id=k srcset=' , large.png 2x'>", "Image { url: None }"},
      {"<img id=k src='   '>", "Image { url: None }"},
      {"<img id=k src=' x.png ' data-src=''>", "Image { url: Some(\"x.png\") }"},
      {"<input id=k type=CHECKBOX checked>", "Check { checked: true, radio: false }"},
      {"<input id=k type=radio>", "Check { checked: false, radio: true }"},
      {"<input id=k type=search value=q>", "Input { text: \"q\", placeholder: false, button: false, password: false }"},
      {"<input id=k type='' value='' placeholder=Name>",
       "Input { text: \"Name\", placeholder: true, button: false, password: false }"},
      {"<input id=k type=password value=pw>",
       "Input { text: \"pw\", placeholder: false, button: false, password: true }"},
      {"<input id=k type=submit>", "Input { text: \"Submit\", placeholder: false, button: true, password: false }"},
      {"<input id=k type=reset value=''>", "Input { text: \"\", placeholder: false, button: true, password: false }"},
      {"<input id=k type=file>",
       "Input { text: \"Choose File\", placeholder: false, button: true, password: false, file: true }"},
      {"<input id=k type=file multiple>",
       "Input { text: \"Choose Files\", placeholder: false, button: true, password: false, file: true }"},
      {"<input id=k type=time value=10:00 step=1 placeholder=P>",
       "Input { text: \"10:00\", placeholder: false, button: false, password: false, date: 2, detail: 1 }"},
      {"<input id=k type=week>", "Input { text: \"\", placeholder: false, button: false, password: false, date: 5, detail: 0 }"},
      {"<input id=k type=color value=' #FfA500 '>", "Color { rgb: 16753920 }"},
      {"<input id=k type=color value='#fa0'>", "Color { rgb: 16755200 }"},
      {"<input id=k type=color value=red>", "Color { rgb: 16711680 }"},
      {"<input id=k type=color value=' rgb(1 2 3 / 50%) '>", "Color { rgb: 66051 }"},
      {"<input id=k type=color value='red blue'>", "Color { rgb: 0 }"},
      {"<input id=k type=range>", "Range { frac: 0.5 }"},
      {"<input id=k type=range min=10 max=0>", "Range { frac: 0.0 }"},
      {"<input id=k type=range value=150>", "Range { frac: 1.0 }"},
      {"<input id=k type=range value=' 25 ' max=nan>", "Range { frac: 0.25 }"},
      {"<input id=k type=image src=b.png>", "Image { url: Some(\"b.png\") }"},
      {"<progress id=k value=3 max=6>fallback</progress>", "Progress { frac: 0.5 }"},
      {"<progress id=k value=9 max=-1></progress>", "Progress { frac: 1.0 }"},
      {"<progress id=k max=4></progress>", "Progress { frac: -1.0 }"},
      {"<select id=k><option>  A \n  B </option><optgroup><option selected>C</option></optgroup></select>",
       "Select { text: \"C\" }"},
      {"<select id=k><option>  A \n  B </option><option>C</option></select>", "Select { text: \"A B\" }"},
      {"<select id=k></select>", "Select { text: \"\" }"},
      {"<select id=k><option selected>A<option selected>B<option>C</select>", "Select { text: \"B\" }"},
      {"<select id=k multiple><option>A<option selected>B<option selected>C</select>", "Select { text: \"B\" }"},
      {"<textarea id=k>hello</textarea>", "TextArea { text: \"hello\", placeholder: false }"},
      {"<textarea id=k value='' placeholder=P>hello</textarea>", "TextArea { text: \"P\", placeholder: true }"},
      {"<video id=k poster='  ' controls></video>", "Media { poster: None, audio: false, controls: true }"},
      {"<video id=k poster='p.png'></video>", "Media { poster: Some(\"p.png\"), audio: false, controls: false }"},
      {"<audio id=k poster=p.png controls></audio>", "Media { poster: None, audio: true, controls: true }"},
      {"<canvas id=k></canvas>", "Embed"},
      {"<iframe id=k></iframe>", "Embed"},
      {"<div id=k></div>", "not replaced"},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup);
    EXPECT_EQ(content_of(*page, "k"), c.debug) << c.markup;
  }
}

TEST(ReplacedContent, KindTagIsTheContentTag) {
  LOAD_OR_SKIP(page, "<img id=a><input id=b type=checkbox><select id=c></select><div id=d></div>");
  EXPECT_EQ(page->at("a").kind, layout::BoxKind::Image);
  EXPECT_EQ(page->at("b").kind, layout::BoxKind::Check);
  EXPECT_EQ(page->at("c").kind, layout::BoxKind::Select);
  EXPECT_TRUE(page->at("c").children.empty());
  EXPECT_EQ(page->at("d").kind, layout::BoxKind::Block);
}

// A formula's content shows as text in its line (its annotations do not),
// rather than a blank box of an embedded object's default size.
TEST(ReplacedContent, MathShowsItsContentInline) {
  LOAD_OR_SKIP(page,
               "<p id=p>a <math id=k><semantics><mi>x</mi><mo>=</mo><mn>2</mn><annotation>x=2</annotation>"
               "</semantics></math> b</p><math id=d display=block><mi>y</mi></math>",
               "body, p { margin: 0; font: 16px/20px sans-serif }");
  EXPECT_EQ(page->box("k"), nullptr);  // an inline element, no box of its own
  std::string text;
  ASSERT_TRUE(page->at("p").inline_layout);
  for (const auto& item : page->at("p").inline_layout->items) {
    if (const auto* t = std::get_if<layout::TextItem>(&item)) {
      for (const auto& piece : t->pieces) text += piece.text;
    }
  }
  EXPECT_EQ(text, "a x=2 b");
  EXPECT_FLOAT_EQ(page->at("p").rect.h, 20);
  EXPECT_EQ(page->at("d").kind, layout::BoxKind::Inline);  // a block holding its own line
  EXPECT_FLOAT_EQ(page->at("d").rect.w, 800);
}

TEST(ReplacedContent, HiddenInputMakesNoInlineBox) {
  LOAD_OR_SKIP(page, "<p>a<input id=k type=hidden>b</p>", "input { display: inline-block !important; }");
  EXPECT_EQ(page->box("k"), nullptr);
}

TEST(ReplacedContent, DumpShowsTheDebugForm) {
  LOAD_OR_SKIP(page, "<p><input type=checkbox checked></p>", "body, p { margin: 0 }");
  EXPECT_NE(page->dump().find("input replaced Check { checked: true, radio: false } @(4.0,"), std::string::npos)
      << page->dump();
}

TEST(ReplacedParsing, AttributeHelpers) {
  std::vector<dom::Attribute> attrs{{"a", " 2.5 "}, {"b", "1e3"}, {"c", "inf"}, {"d", "3x"}, {"a", "9"}};
  EXPECT_FLOAT_EQ(layout::attr_f32(attrs, "a", 7), 2.5f);
  EXPECT_FLOAT_EQ(layout::attr_f32(attrs, "b", 7), 1000);
  EXPECT_FLOAT_EQ(layout::attr_f32(attrs, "c", 7), 7);
  EXPECT_FLOAT_EQ(layout::attr_f32(attrs, "d", 7), 7);
  EXPECT_FLOAT_EQ(layout::attr_f32(attrs, "A", 7), 7);
  EXPECT_EQ(layout::attr_string(attrs, "a"), " 2.5 ");
  EXPECT_EQ(layout::attr_string(attrs, "z"), "");
  EXPECT_EQ(layout::parse_hex_rgb("#00ff7F"), 0x00ff7fu);
  EXPECT_EQ(layout::parse_hex_rgb("#00ff7"), std::nullopt);
  EXPECT_EQ(layout::parse_hex_rgb("#00ff7g"), std::nullopt);
  EXPECT_EQ(layout::parse_view_box_ratio("0 0 40 20"), 2.0f);
  EXPECT_EQ(layout::parse_view_box_ratio("0,0,30,,10"), 3.0f);
  EXPECT_EQ(layout::parse_view_box_ratio("0 0 40 0"), std::nullopt);
  EXPECT_EQ(layout::parse_view_box_ratio("0 0 40"), std::nullopt);
  dom::ElementData svg{"svg", {{"viewbox", "0 0 1 1"}, {"width", " 30px "}, {"height", "2pt"}}, {}, {}};
  EXPECT_EQ(layout::find_viewbox_attr(svg), "0 0 1 1");
  EXPECT_EQ(layout::attr_length(svg, "width"), 30.0f);
  EXPECT_EQ(layout::attr_length(svg, "height"), std::nullopt);
}

struct SizeCase {
  const char* markup;
  const char* sheet;
  float width, height;  // border box
};

void check_sizes(const SizeCase* begin, const SizeCase* end, const layout::ImageSizes& images) {
  for (const SizeCase* c = begin; c != end; ++c) {
    std::string sheet = std::string("body { margin: 0 } ") + c->sheet;
    LOAD_OR_SKIP(page, c->markup, sheet, 800, 600, false);
    page->image_sizes = images;
    page->lay_out(800, 600);
    const layout::LayoutBox& k = page->at("k");
    EXPECT_NEAR(k.rect.w, c->width, 0.01) << c->markup << " " << c->sheet;
    EXPECT_NEAR(k.rect.h, c->height, 0.01) << c->markup << " " << c->sheet;
  }
}

TEST(ReplacedSize, Images) {
  const SizeCase cases[] = {
      {"<img id=k src=none.png>", "", 0, 0},
      {"<img id=k src=none.png>", "img { width: 100px; aspect-ratio: 2 }", 100, 50},
      // Width and height attributes keep their ratio for a picture not there
      // (yet), but the picture's own ratio wins once it is.
      {"<img id=k src=none.png width=700 height=500>", "img { width: 70px; height: auto }", 70, 50},
      {"<img id=k src=p.png width=700 height=500>", "img { width: 70px; height: auto }", 70, 35},
      {"<img id=k src=p.png>", "", 200, 100},
      {"<img id=k src=p.png width=100>", "", 100, 50},
      {"<img id=k src=p.png height=20>", "", 40, 20},
      {"<img id=k src=p.png width=30 height=40>", "", 30, 40},
      {"<img id=k src=p.png>", "img { max-width: 50px }", 50, 25},
      {"<img id=k src=p.png>", "img { max-height: 20px }", 40, 20},
      {"<img id=k src=p.png>", "img { height: 50px; max-width: 60px }", 60, 50},
      // Limits of one side carry over to the other by the ratio; a side's
      // own limits win over those carried over.
      {"<img id=k src=p.png>", "img { min-width: 300px }", 300, 150},
      {"<img id=k src=p.png>", "img { min-height: 150px }", 300, 150},
      {"<img id=k src=p.png>", "img { min-height: 150px; max-width: 250px }", 250, 150},
      {"<img id=k src=p.png>", "img { min-width: 250px; max-height: 110px }", 250, 110},
      {"<img id=k src=p.png>", "img { min-width: 300px; min-height: 200px }", 400, 200},
      {"<img id=k src=p.png>", "img { max-width: 50px; min-height: 40px }", 50, 40},
      {"<img id=k src=p.png>", "img { width: 100px; min-width: 150px }", 150, 75},
      {"<img id=k src=p.png>", "img { height: 20px; min-height: 40px }", 80, 40},
      {"<img id=k src=p.png>", "img { min-height: 150px; box-sizing: border-box; padding: 10px }", 280, 150},
      {"<img id=k src=p.png>", "img { padding: 5px; border: 2px solid }", 214, 114},
      {"<img id=k src=p.png>", "img { width: 100px; padding: 5px; box-sizing: border-box }", 100, 55},
      {"<img id=k src=p.png>", "img { width: 50% }", 400, 200},
      // A ratio-only entry (height / 65536 = 0.5) fills the available width.
      {"<img id=k src=ratio.png>", "", 800, 1600},
      {"<div style='width: 100px'><img id=k src=ratio.png></div>", "", 100, 200},
      // A percentage height resolves against a block of definite height.
      {"<div style='height: 100px'><img id=k src=p.png style='height: 50%'></div>", "", 100, 50},
      {"<div><img id=k src=p.png style='height: 50%'></div>", "", 200, 100},
  };
  layout::ImageSizes images{{"p.png", {200, 100}}, {"ratio.png", {0, 65536 / 2}}};
  check_sizes(std::begin(cases), std::end(cases), images);
}

// An image whose picture failed to load (gone.png) stands on its line as a
// box of the broken-image sign (16 px) and its alt text, else its title,
// whatever width and height it has; without alt text it is the sign alone,
// or a box of its size when it has both (or a width and their ratio); an
// empty alt leaves nothing. One still loading (p.png) shows nothing yet. An
// image button shows its alt text, else its title, else its value, else
// "Submit", and keeps its width and height when it has both.
TEST(ReplacedSize, ImagesThatFailedShowTheirAltText) {
  struct Case {
    const char* markup;
    const char* text;  // the text beside the sign, measured in a span; null: the size alone
    float width, height;
  };
  const Case cases[] = {
      {"<img id=k src=gone.png alt=Alt>", "Alt", 16, 20},
      {"<img id=k src=gone.png alt=Alt width=100 height=80>", "Alt", 16, 20},
      {"<img id=k src=gone.png alt=Alt style='width: 200px'>", "Alt", 16, 20},
      {"<img id=k alt='No source'>", "No source", 16, 20},
      {"<img id=k src=gone.png title=Tip>", "Tip", 16, 20},
      {"<img id=k src=gone.png>", nullptr, 16, 16},
      {"<img id=k src=gone.png width=50>", nullptr, 16, 16},
      {"<img id=k src=gone.png height=50>", nullptr, 16, 16},
      {"<img id=k src=gone.png width=100 height=80>", nullptr, 100, 80},
      {"<img id=k src=gone.png alt='' width=100 height=80>", nullptr, 100, 80},
      {"<img id=k width=100 height=80>", nullptr, 100, 80},
      {"<img id=k src=gone.png alt=''>", nullptr, 0, 0},
      // An empty alt without both sides: nothing on a line, whatever its
      // width, and an empty block as wide as it asks; an empty src fails too.
      {"<img id=k src=gone.png alt='' width=100>", nullptr, 0, 0},
      {"<img id=k src='' alt='' width=100>", nullptr, 0, 0},
      {"<img id=k src=gone.png alt='' width=100 style='display: block'>", nullptr, 100, 0},
      {"<img id=k alt='' width=100>", nullptr, 100, 0},
      {"<img id=k src=gone.png alt='' title=Tip>", nullptr, 0, 0},
      {"<img id=k>", nullptr, 0, 0},
      {"<img id=k src=p.png alt=Alt>", nullptr, 0, 0},
      {"<img id=k src=gone.png alt=Alt style='display: block'>", nullptr, 800, 20},
      {"<img id=k src=gone.png style='display: block'>", nullptr, 800, 16},
      {"<img id=k src=gone.png alt=Alt style='display: inline-block; width: 60px; height: 30px'>", nullptr, 60, 30},
      {"<div style='display: flex'><img id=k src=gone.png alt=Alt width=100 height=50></div>", nullptr, 100, 50},
      // A block keeps the ratio of its width and height attributes when its
      // height is auto; on a line the box holds its text whatever the ratio.
      {"<img id=k src=gone.png alt=Alt width=700 height=500 style='display: block; height: auto'>",
       nullptr, 700, 500},
      {"<img id=k src=gone.png alt=Alt width=700 height=500 style='max-width: 100%; height: auto'>", "Alt", 16, 20},
      {"<img id=k src=gone.png width=100 height=50 style='height: auto'>", nullptr, 100, 50},
      {"<input id=k type=image src=gone.png>", "Submit", 16, 20},
      {"<input id=k type=image src=gone.png alt=Go value=Send>", "Go", 16, 20},
      {"<input id=k type=image src=gone.png title=Tip value=Send>", "Tip", 16, 20},
      {"<input id=k type=image src=gone.png value=Send>", "Send", 16, 20},
      {"<input id=k type=IMAGE alt='No source'>", "No source", 16, 20},
      {"<input id=k type=image src=gone.png alt=Go width=100 height=50>", nullptr, 100, 50},
      {"<input id=k type=image src=gone.png width=100 height=50>", nullptr, 100, 50},
      {"<input id=k type=image src=gone.png alt=''>", nullptr, 0, 0},
      {"<input id=k type=image src=p.png alt=Go>", nullptr, 0, 0},
  };
  const std::unordered_set<std::string> failed{"gone.png"};
  for (const Case& c : cases) {
    std::string markup = c.markup;
    if (c.text) markup += std::string("<br><span id=t style='display: inline-block'>") + c.text + "</span>";
    LOAD_OR_SKIP(page, markup, "body { margin: 0; font: 16px/20px sans-serif } input { font: inherit }", 800, 600,
                 true, &failed);
    float text = c.text ? page->at("t").rect.w : 0;
    const layout::LayoutBox& k = page->at("k");
    EXPECT_NEAR(k.rect.w, c.width + text, 0.01) << c.markup;
    EXPECT_NEAR(k.rect.h, c.height, 0.01) << c.markup;
  }
}

// The box of a failed image is one piece of its line: it sits on the line's
// baseline without making it taller, moves to the next line whole, and
// wraps its text inside its container's width.
TEST(ReplacedBaseline, FailedImagesFlowAsOnePieceOfTheirLine) {
  const std::unordered_set<std::string> failed{"gone.png"};
  LOAD_OR_SKIP(page,
               "<div id=one>A<img src=gone.png alt=Alt>B</div>"
               "<div id=two style='width: 120px'>A<img id=k src=gone.png alt='A long alt text that wraps over "
               "several lines here'>B</div>",
               "body { margin: 0; font: 16px/20px sans-serif }", 800, 600, true, &failed);
  EXPECT_NEAR(page->at("one").rect.h, 20, 0.01);
  const layout::LayoutBox& k = page->at("k");
  EXPECT_NEAR(k.rect.x, 0, 0.01);
  EXPECT_NEAR(k.rect.y, 40, 0.01);
  EXPECT_NEAR(k.rect.w, 120, 0.01);
  EXPECT_GE(k.rect.h, 60);
  EXPECT_NEAR(std::fmod(k.rect.h, 20.0f), 0, 0.01);
  EXPECT_NEAR(page->at("two").rect.h, 20 + k.rect.h + 20, 0.01);
}

TEST(ReplacedSize, MediaAndEmbeds) {
  const SizeCase cases[] = {
      {"<video id=k></video>", "", 300, 150},
      {"<video id=k poster=poster.png></video>", "", 640, 360},
      {"<video id=k poster=poster.png style='width: 320px'></video>", "", 320, 180},
      {"<audio id=k controls></audio>", "", 300, 54},
      {"<canvas id=k></canvas>", "", 300, 150},
      {"<canvas id=k width=100 height=50></canvas>", "", 100, 50},
      // A drawing with only a viewBox fills the width it is given (800 px
      // here); one side and a viewBox give the other; a side neither the
      // attributes nor a ratio give is the default object size's.
      {"<svg id=k viewBox='0 0 40 20'></svg>", "svg { font-size: 16px }", 800, 400},
      {"<div style='width: 100px'><svg id=k viewBox='0 0 40 20'></svg></div>", "", 100, 50},
      {"<svg id=k height=30 viewBox='0 0 40 20'></svg>", "", 60, 30},
      {"<svg id=k></svg>", "svg { font-size: 10px }", 300, 150},
      {"<svg id=k width=60></svg>", "", 60, 150},
      {"<svg id=k width=60 height=30></svg>", "", 60, 30},
      {"<iframe id=k></iframe>", "", 304, 154},
      {"<object id=k></object>", "object { width: 100px }", 100, 50},
  };
  layout::ImageSizes images{{"poster.png", {640, 360}}};
  check_sizes(std::begin(cases), std::end(cases), images);
}

// Canvas width and height give the natural size, read as non-negative
// integers as the element's properties read them: digits after white space
// and a + sign, the rest ignored; the default without digits or past
// 2147483647.
TEST(ReplacedSize, CanvasDimensionAttributes) {
  const SizeCase cases[] = {
      {"<canvas id=k width=3000000000 height=5000000000></canvas>", "", 300, 150},
      {"<canvas id=k width=2147483648 height=-1></canvas>", "", 300, 150},
      {"<canvas id=k width=' +40' height='20px'></canvas>", "", 40, 20},
      {"<canvas id=k width=1.9 height=1e3></canvas>", "", 1, 1},
      {"<canvas id=k width='' height=x></canvas>", "", 300, 150},
      {"<canvas id=k width='&#x0B;40' height='&#x0C;60'></canvas>", "", 300, 60},
      {"<canvas id=k width=0 height=0010></canvas>", "", 0, 10},
      // The attributes size the picture, not the box: no percentage of the
      // container, and a border-box sizing still adds the padding.
      {"<div style='width: 200px'><canvas id=k width=50%></canvas></div>", "", 50, 150},
      {"<canvas id=k width=100 height=50></canvas>", "canvas { box-sizing: border-box; padding: 10px }", 120, 70},
  };
  check_sizes(std::begin(cases), std::end(cases), {});
}

TEST(ReplacedSize, VideoFrameWinsOverPoster) {
  LOAD_OR_SKIP(page, "<video id=k poster=poster.png></video>", "body { margin: 0 }", 800, 600, false);
  page->image_sizes = {{"poster.png", {640, 360}}, {"larkspan-media:" + std::to_string(page->id("k")), {160, 120}}};
  page->lay_out(800, 600);
  EXPECT_FLOAT_EQ(page->at("k").rect.w, 160);
  EXPECT_FLOAT_EQ(page->at("k").rect.h, 120);
}

TEST(ReplacedSize, FormControls) {
  const SizeCase cases[] = {
      // 114 px for ten characters plus the 3 px paddings and 1 px borders of the UA sheet.
      {"<input id=k size=10>", "input { font-size: 16px; line-height: 20px }", 122, 26},
      {"<input id=k size=x>", "input { font-size: 10px; line-height: 10px; padding: 0; border: 0 }", 132, 10},
      {"<input id=k type=checkbox>", "", 13, 13},
      {"<input id=k type=checkbox style='width: auto; height: auto'>", "", 13, 13},
      // Padding and borders lie inside the drawn 13 px; without its native
      // look the box is empty and an aspect-ratio sizes it.
      {"<input id=k type=checkbox style='padding: 5px; border: 1px solid'>", "", 13, 13},
      {"<input id=k type=radio style='height: 20px'>", "", 13, 20},
      // An aspect-ratio carries a side given over to the other, never below
      // the drawn 13 px, as in Chromium.
      {"<input id=k type=checkbox style='height: 20px; aspect-ratio: 2'>", "", 40, 20},
      {"<input id=k type=radio style='height: 20px; aspect-ratio: 1'>", "", 20, 20},
      {"<input id=k type=checkbox style='height: 5px; aspect-ratio: 1'>", "", 13, 5},
      {"<input id=k type=checkbox style='width: 30px; aspect-ratio: 3'>", "", 30, 13},
      {"<input id=k type=checkbox style='width: 20px; aspect-ratio: 1 / 2'>", "", 20, 40},
      {"<input id=k type=checkbox style='aspect-ratio: 1 / 3'>", "", 13, 39},
      {"<input id=k type=radio style='aspect-ratio: 2'>", "", 13, 13},
      {"<input id=k type=checkbox style='appearance: none'>", "", 0, 0},
      {"<input id=k type=checkbox style='appearance: none; padding: 3px; border: 2px solid'>", "", 10, 10},
      {"<input id=k type=checkbox style='appearance: none; height: 20px; aspect-ratio: 2 / 1'>", "", 40, 20},
      {"<input id=k type=radio style='-webkit-appearance: none; width: 20px; aspect-ratio: 2'>", "", 20, 10},
      {"<input id=k type=color>", "", 50, 27},
      {"<input id=k type=color style='width: auto; height: auto; border: 0; padding: 0'>", "", 44, 23},
      {"<input id=k type=range style='width: auto; height: auto'>", "", 129, 16},
      {"<textarea id=k cols=10 rows=3></textarea>",
       "textarea { font-size: 16px; line-height: 20px; padding: 0; border: 0 }", 119, 60},
      {"<textarea id=k></textarea>", "textarea { font-size: 10px; line-height: 12px; padding: 0; border: 0 }", 144, 24},
  };
  check_sizes(std::begin(cases), std::end(cases), {});
}

// A field is its size in average character widths (never less than that
// rounded to a pixel) wide, one of them the font's widest character; a
// text area its columns and a scroll bar's room. The figures are Chromium's.
TEST(ReplacedSize, TextFieldsCountAverageCharacters) {
  const char* bare = "input, textarea { padding: 0; border: 0 }";
  const SizeCase cases[] = {
      // Liberation Sans: an average of 9.27 px at 16 px, the widest 30 px;
      // at 13.33 px the average rounds up to 8 px.
      {"<input id=k size=1 style='font-size: 16px'>", bare, 30, 18},
      {"<input id=k size=2 style='font-size: 16px'>", bare, 40, 18},
      {"<input id=k style='font-size: 16px'>", bare, 207, 18},
      {"<input id=k style='font-size: 13.333333px'>", bare, 177, 15},
      {"<input id=k size=60 style='font-size: 14px'>", bare, 505, 16},
      {"<input id=k type=search size=5 style='font: 14px serif'>", bare, 58, 16},
      {"<input id=k type=password size=8 style='font: 20px monospace'>", bare, 139, 27},
      {"<input id=k size=8 style='font: 20px \"DejaVu Sans\"'>", bare, 127, 24},
      // Faces the average width is not trusted of count in advances of "0"
      // and have no widest character; the family is taken as written.
      {"<input id=k size=8 style='font: 20px Helvetica, sans-serif'>", bare, 89, 23},
      {"<input id=k size=8 style='font: 20px helvetica, sans-serif'>", bare, 121, 23},
      // So do faces whose average is that of their full-width characters
      // (the CJK faces); the controls' own Arial keeps its face under any
      // language, a generic family takes the language's.
      {"<input id=k size=8 style='font: 20px \"Noto Sans CJK JP\"'>", bare, 89, 29},
      {"<input id=k lang=ja size=8 style='font-size: 20px'>", bare, 121, 23},
      {"<input id=k lang=ja size=8 style='font: 20px sans-serif'>", bare, 89, 29},
      {"<textarea id=k cols=7 lang=zh-CN style='font-size: 16px'></textarea>", bare, 88, 44},
      {"<input id=k size=8 style='font: 20px Arial; letter-spacing: 5px'>", bare, 121, 23},
      {"<input id=k size=8 style='font: 20px Arial; box-sizing: border-box; padding: 0 10px'>", bare, 141, 23},
      {"<input id=k size=8 value='a long long long long value' style='font: 20px Arial; float: left'>", bare, 121, 23},
      // The size attribute: a positive whole number, else 20; a number field
      // is 20 characters wide whatever it says.
      {"<input id=k size=0 style='font-size: 16px'>", bare, 207, 18},
      {"<input id=k size=' 5' style='font-size: 16px'>", bare, 68, 18},
      {"<input id=k size=3.7 style='font-size: 16px'>", bare, 49, 18},
      {"<input id=k size=-3 style='font-size: 16px'>", bare, 207, 18},
      {"<input id=k size=+4 style='font-size: 16px'>", bare, 58, 18},
      {"<input id=k size=99999999999 style='font-size: 16px'>", bare, 207, 18},
      {"<input id=k type=number size=5 style='font-size: 16px'>", bare, 207, 18},
      // A text area keeps a scroll bar's room but with hidden overflow, and
      // one below its rows when it always scrolls.
      {"<textarea id=k cols=7 style='font: 16px Arial'></textarea>", bare, 80, 36},
      {"<textarea id=k cols=7 style='font: 16px Arial; overflow: hidden'></textarea>", bare, 65, 36},
      {"<textarea id=k cols=7 style='font: 16px Arial; overflow: scroll'></textarea>", bare, 80, 51},
      {"<textarea id=k cols=7 style='font: 16px Arial; overflow: visible'></textarea>", bare, 80, 36},
      {"<textarea id=k cols=0 rows=0 style='font: 16px Arial'></textarea>", bare, 201, 36},
      {"<textarea id=k cols=7 style='font: 16px Helvetica'></textarea>", bare, 78, 36},
  };
  check_sizes(std::begin(cases), std::end(cases), {});
}

// A date or time field holds the fields of its widest value (each with a
// pixel of padding either side: a year has room for six figures, a month
// name for September) and its picker icon; a file chooser is 34 figures
// wide and as tall as its button. The figures are Chromium's.
TEST(ReplacedSize, DateAndFileFieldsHoldTheirWidestValue) {
  const SizeCase cases[] = {
      {"<input id=k type=date>", "", 124.328125f, 24},
      {"<input id=k type=date value=2024-03-05>", "", 124.328125f, 24},
      {"<input id=k type=time>", "", 102.984375f, 24},
      {"<input id=k type=datetime-local>", "", 210.328125f, 24},
      {"<input id=k type=date style='font-size: 20px'>", "", 179, 33},
      {"<input id=k type=date style='font-family: Arial'>", "", 117.328125f, 21.328125f},
      {"<input id=k type=date style='width: 60px'>", "", 65, 24},
      {"<input id=k type=time style='padding: 5px'>", "", 111.984375f, 34},
      {"<input id=k type=file>", "", 253, 21},
      {"<input id=k type=file multiple>", "", 253, 21},
      {"<input id=k type=file style='font-size: 20px'>", "", 379, 29},
      {"<input id=k type=file style='padding: 5px; border: 1px solid'>", "", 265, 33},
  };
  check_sizes(std::begin(cases), std::end(cases), {});
  // Month names and "Week " add up to a 64th of a pixel less than in
  // Chromium; a serif file chooser is as wide, a pixel taller.
  struct Near {
    const char* markup;
    float width;
  };
  for (Near c : {Near{"<input id=k type=month>", 154.328125f}, Near{"<input id=k type=week>", 146.328125f},
                 Near{"<input id=k type=file style='font-family: serif'>", 227}}) {
    LOAD_OR_SKIP(page, c.markup, "body { margin: 0 }", 800, 600, false);
    page->lay_out(800, 600);
    EXPECT_NEAR(page->at("k").rect.w, c.width, 1.0f / 32) << c.markup;
  }
}

// The parts a date or time field shows: its value's fields in the en-US
// order, else the placeholders; seconds and milliseconds when the value or
// the step has them.
TEST(ReplacedContent, DateFieldParts) {
  using layout::DateKind;
  using layout::TimeDetail;
  struct Case {
    DateKind kind;
    const char* value;
    const char* step;
    const char* shown;
  };
  const Case cases[] = {
      {DateKind::Date, "", "", "mm/dd/yyyy"},
      {DateKind::Date, "2024-03-05", "", "03/05/2024"},
      {DateKind::Date, "2024-02-30", "", "mm/dd/yyyy"},
      {DateKind::Date, "2024-02-29", "", "02/29/2024"},
      {DateKind::Date, "2023-02-29", "", "mm/dd/yyyy"},
      {DateKind::Time, "", "", "--:-- --"},
      {DateKind::Time, "13:45", "", "01:45 PM"},
      {DateKind::Time, "00:05", "", "12:05 AM"},
      {DateKind::Time, "12:00", "", "12:00 PM"},
      {DateKind::Time, "09:05:30", "", "09:05:30 AM"},
      {DateKind::Time, "09:05:00", "", "09:05 AM"},
      {DateKind::Time, "09:05:30.5", "", "09:05:30.500 AM"},
      {DateKind::Time, "", "1", "--:--:-- --"},
      {DateKind::Time, "10:00", "0.001", "10:00:00.000 AM"},
      {DateKind::Time, "10:00", "120", "10:00 AM"},
      {DateKind::Time, "24:00", "", "--:-- --"},
      {DateKind::DateTimeLocal, "", "", "mm/dd/yyyy, --:-- --"},
      {DateKind::DateTimeLocal, "2024-03-05T13:45", "", "03/05/2024, 01:45 PM"},
      {DateKind::DateTimeLocal, "2024-03-05 13:45:10", "", "03/05/2024, 01:45:10 PM"},
      {DateKind::Month, "", "", "--------- ----"},
      {DateKind::Month, "2024-09", "", "September 2024"},
      {DateKind::Month, "2024-13", "", "--------- ----"},
      {DateKind::Week, "", "", "Week --, ----"},
      {DateKind::Week, "2024-W10", "", "Week 10, 2024"},
      {DateKind::Week, "2020-W53", "", "Week 53, 2020"},
      {DateKind::Week, "2021-W53", "", "Week --, ----"},
  };
  for (const Case& c : cases) {
    TimeDetail detail = layout::time_detail(c.value, c.step);
    std::string shown;
    for (const layout::DatePart& part : layout::date_parts(c.kind, c.value, detail)) shown += part.text;
    EXPECT_EQ(shown, c.shown) << c.value << " step " << c.step;
  }
}

TEST(ReplacedSize, ButtonsAndSelectsFollowTheirText) {
  LOAD_OR_SKIP(page, "<input id=a type=submit value=Go><input id=b type=submit value='Go Go Go'>"
                     "<select id=c><option>x</select><select id=d><option>longer label</select>"
                     "<input id=e type=button value='Submit form'><button id=f>Submit form</button>");
  EXPECT_GT(page->at("b").rect.w, page->at("a").rect.w);
  // A button input is as wide as a button of the same text, to the 64th of
  // a pixel its text reaches (not rounded up to a whole pixel).
  EXPECT_NEAR(page->at("e").rect.w, page->at("f").rect.w, 0.01);
  EXPECT_GT(page->at("d").rect.w, page->at("c").rect.w);
  // A select is its label plus 20 px of room for the arrow.
  EXPECT_GT(page->at("c").rect.w, 20);
}

// A drop-down is as wide as its widest option (its label attribute when it
// has one; after four spaces inside a group), whichever option is shown and
// whatever the font size, plus 20 px for the arrow and its border.
TEST(ReplacedSize, DropDownIsItsWidestOptionWide) {
  const char* kOptions = "<option>Wwww<option selected>x<option hidden>Wwwwwwww";
  LOAD_OR_SKIP(page,
               std::string("<select id=a>") + kOptions + "</select><select id=b style='font-size: 30px'>" + kOptions +
                   "</select><select id=c><optgroup label='a very long label'><option>Wwww</optgroup></select>"
                   "<select id=d><option label=Wwwwwwww>x</select><select id=e></select><p id=w>Wwwwwwww</p>"
                   "<p id=s>    Wwww</p><p id=f style='font-size: 30px'>Wwwwwwww</p>",
               "p { white-space: pre; float: left; margin: 0 } select { border: 1px solid; padding: 0 } "
               "p, select { font: 14px sans-serif }");
  float wide = std::ceil(page->at("w").rect.w);
  EXPECT_FLOAT_EQ(page->at("a").rect.w, wide + 22);
  EXPECT_FLOAT_EQ(page->at("b").rect.w, std::ceil(page->at("f").rect.w) + 22);
  EXPECT_FLOAT_EQ(page->at("c").rect.w, std::ceil(page->at("s").rect.w) + 22);
  EXPECT_FLOAT_EQ(page->at("d").rect.w, wide + 22);
  EXPECT_FLOAT_EQ(page->at("e").rect.w, 22);
  EXPECT_EQ(content_of(*page, "d"), "Select { text: \"Wwwwwwww\" }");
}

// A multiple select, or one of a size above 1, is a list box of `size`
// rows (4 for a multiple one without a size) as tall as its tallest
// option, as wide as its widest row and a 15 px scrollbar; an option's
// own padding adds to its row. The sizes are Chromium's, its widths to a
// tenth of a pixel (text advances).
TEST(ReplacedSize, ListBoxesAreRowsOfTheirOptions) {
  struct Case {
    const char* markup;
    float width, height;
  } cases[] = {
      {"<select id=k size=3><option>Alpha<option>Beta<option>Gamma<option>Delta</select>", 68.41f, 53},
      {"<select id=k multiple><option>Alpha<option>Beta<option>Gamma<option>Delta<option>Eps</select>", 68.41f, 70},
      {"<select id=k multiple size=0><option>Alpha<option>B</select>", 55.09f, 70},
      {"<select id=k size=3 style='font-size:16px'><option>Alpha<option>Beta<option>Gamma</select>", 77.91f,
       62.5625f},
      {"<select id=k size=5><optgroup label='Group One'><option>x<option>y</optgroup><option>z</select>", 90.61f,
       87},
      {"<select id=k size=3><optgroup label=''><option>WWWW</optgroup></select>", 89.33f, 53},
      {"<select id=k size=3 style='padding:5px'><option>Alpha</select>", 65.09f, 63},
      {"<select id=k size=3 style='box-sizing:content-box;padding:4px 9px;border-width:3px'><option>WWWW</select>",
       93.33f, 65},
      {"<select id=k size=4></select>", 17, 66},
      {"<select id=k size=3 style='font-family:monospace'><option>Alpha<option>Gamma</select>", 60.98f, 59},
      {"<select id=k size=2 style='font-size:9px'><option>a</select>", 0, 25.59375f},
      {"<select id=k size=1><option>Alpha</select>", 57, 19},
      {"<select id=k size=3><option style='padding:4px 10px'>Alpha<option>Beta</select>", 71.09f, 74},
      {"<select id=k size=3 style='font-size:16px'><option>Alpha<option style='padding-left:30px'>Beta</select>",
       81.92f, 62.5625f},
      {"<select id=k size=3><optgroup label=G><option style='padding-left:5px'>Alpha</optgroup></select>", 58.09f,
       53},
      {"<select id=k multiple size=2><option style='padding:0'>Alpha<option>Beta</select>", 51.09f, 36},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, "body { margin: 0 }");
    const layout::LayoutBox& k = page->at("k");
    if (c.width > 0) EXPECT_NEAR(k.rect.w, c.width, 0.1) << c.markup;
    EXPECT_NEAR(k.rect.h, c.height, 0.01) << c.markup;
  }
}

// The rows of a list box: each option's collapsed text, a group's label
// before its options, which are indented; disabled by the option or its
// group; marked by a "selected" attribute. A point finds its row.
TEST(ReplacedContent, ListBoxRows) {
  LOAD_OR_SKIP(page, "<select id=k size=2><option selected> a  b </option><optgroup label=G disabled>"
                     "<option id=x>c</optgroup><option disabled>d</select>", "body { margin: 0 }");
  const layout::LayoutBox& k = page->at("k");
  const auto& select = std::get<layout::SelectContent>(*k.replaced);
  ASSERT_EQ(select.list_size, 2u);
  ASSERT_EQ(select.rows.size(), 4u);
  std::string rows;
  for (const layout::ListRow& r : select.rows) {
    rows += r.text + (r.option ? "" : "[label]") + (r.disabled ? "[off]" : "") + (r.marked ? "[on]" : "") +
            (r.text_x == 20 ? "[in]" : "") + " ";
  }
  EXPECT_EQ(rows, "a b[on] G[label][off] c[off][in] d[off] ");
  EXPECT_GT(select.rows[1].style->font_weight, select.rows[0].style->font_weight);
  EXPECT_EQ(select.row_height, 17);
  // Two rows show, 34 px; 68 px of rows scroll by at most 34.
  EXPECT_EQ(layout::list_box_max_scroll(k, select), 34);
  EXPECT_EQ(layout::list_box_row_at(k, select, 5, 1, 0), 0u);
  EXPECT_EQ(layout::list_box_row_at(k, select, 5, 18, 0), 1u);
  EXPECT_EQ(layout::list_box_row_at(k, select, 5, 18, 34), 3u);
  EXPECT_EQ(layout::list_box_row_at(k, select, k.rect.w - 5, 18, 0), std::nullopt);  // the scrollbar
  EXPECT_EQ(layout::list_box_row_at(k, select, 5, 40, 0), std::nullopt);             // below the box
}

TEST(ReplacedBaseline, TextFieldsSitOnTheirTextLine) {
  LOAD_OR_SKIP(page, "<p id=p>x<input id=k style='height: 24px; border: 2px solid; padding: 1px'></p>",
               "body, p { margin: 0 }");
  const layout::LayoutBox& k = page->at("k");
  // Its 13.33 px Arial line (12 px above the baseline, 3 below) stands
  // centred in the 24 px content box, as in Chromium.
  float expected = k.rect.y + 3 + (24 - 15) / 2.0f + 12;
  EXPECT_NEAR(*k.first_baseline(), expected, 0.001);
  EXPECT_NEAR(*k.last_baseline(), expected, 0.001);
  const layout::LayoutBox& p = page->at("p");
  EXPECT_NEAR(p.placed_lines().baseline(p.inline_layout->lines[0]), expected, 0.001);
}

// Replaced elements are inline by default, as in other browsers (form
// controls are inline-block), and are laid out as one atomic box all the
// same: the same geometry as under display: inline-block, containment
// included.
TEST(ReplacedContent, InlineByDefaultAndStillAtomic) {
  struct Case {
    const char* markup;
    uint8_t display;  // 2 inline, 3 inline-block
  } cases[] = {
      {"<img id=k src=p.png>", 2},      {"<video id=k></video>", 2},   {"<audio id=k controls></audio>", 2},
      {"<canvas id=k></canvas>", 2},    {"<iframe id=k></iframe>", 2}, {"<embed id=k>", 2},
      {"<object id=k></object>", 2},    {"<svg id=k width=30 height=20></svg>", 2},
      {"<input id=k>", 3},              {"<select id=k></select>", 3}, {"<textarea id=k></textarea>", 3},
      {"<button id=k>b</button>", 3},
  };
  auto geometry = [](const std::string& markup, const std::string& sheet) -> std::optional<std::array<float, 6>> {
    auto page = layouttest::load("<p id=p>x " + markup + " y</p>", "body, p { margin: 0 } " + sheet, 800, 600, false);
    if (!page) return std::nullopt;
    page->image_sizes = {{"p.png", {20, 50}}};
    page->lay_out(800, 600);
    const layout::LayoutBox& k = page->at("k");
    return std::array<float, 6>{k.rect.x, k.rect.y, k.rect.w, k.rect.h,
                                float(page->styles.styles[page->id("k")]->display), float(layout::is_replaced(k.kind))};
  };
  for (const Case& c : cases) {
    for (const char* contain : {"", "#k { contain: size; width: auto; height: auto }"}) {
      auto given = geometry(c.markup, contain);
      if (!given) GTEST_SKIP() << "no installed fonts";
      auto atomic = geometry(c.markup, std::string(contain) + " #k { display: inline-block }");
      EXPECT_EQ((*given)[4], c.display) << c.markup;
      if (c.display == 2) EXPECT_EQ((*given)[5], 1) << c.markup;
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ((*given)[i], (*atomic)[i]) << c.markup << " " << contain << " " << i;
    }
  }
}

TEST(ReplacedBaseline, ImagesSitOnTheBaselineWithTheirBottom) {
  LOAD_OR_SKIP(page, "<p id=p>x<img id=k src=p.png></p>", "body, p { margin: 0 }", 800, 600, false);
  page->image_sizes = {{"p.png", {20, 50}}};
  page->lay_out(800, 600);
  const layout::LayoutBox& k = page->at("k");
  EXPECT_EQ(k.first_baseline(), std::nullopt);
  layout::PlacedLines il = page->at("p").placed_lines();
  EXPECT_FLOAT_EQ(k.rect.y + k.rect.h, il.baseline(il.lines[0]));
}

// Natively drawn checkboxes, radio buttons and sliders stand on the baseline
// with the bottom of their border box, their bottom margin below it (the line
// grows by that margin only where it passes the text's descent); with
// appearance: none the margin box's bottom is on the baseline, as for other
// replaced boxes.
TEST(ReplacedBaseline, ChecksAndSlidersStandOnTheBaselineWithTheirBorderBox) {
  struct Case {
    const char* type;
    const char* style;
    bool margin_below;
  } cases[] = {
      {"checkbox", "", true},
      {"radio", "", true},
      {"checkbox", "margin: 10px", true},
      {"radio", "margin: 3px 3px 12px", true},
      {"checkbox", "margin: 5px 0 0", true},
      {"checkbox", "appearance: none; margin: 0 0 6px", false},
      {"range", "", true},
      {"range", "margin: 1px 1px 9px", true},
      {"range", "appearance: none", false},
  };
  for (const Case& c : cases) {
    std::string markup = std::string("<p id=p>x<input id=k type=") + c.type + " style='" + c.style + "'>y</p>";
    LOAD_OR_SKIP(page, markup, "body, p { margin: 0 }");
    const layout::LayoutBox& k = page->at("k");
    layout::PlacedLines il = page->at("p").placed_lines();
    float bottom = k.rect.y + k.rect.h + (c.margin_below ? 0 : k.margin[2]);  // margins are top, right, bottom, left
    EXPECT_FLOAT_EQ(bottom, il.baseline(il.lines[0])) << c.type << " " << c.style;
  }
}

}  // namespace

// An svg element a script made with createElement is an HTML element: an
// inline box around its children, without the hints of SVG's svg, while the svg elements beside it, whose attributes
// are the same, stay replaced SVG roots. Seeded sizes and orders.
TEST(ReplacedSize, SvgOfTheHtmlNamespaceIsAnOrdinaryInlineBox) {
  uint32_t seed = 5;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 6; ++round) {
    const uint32_t w = 20 + next(200), h = 10 + next(100);
    const std::string size = " width=" + std::to_string(w) + " height=" + std::to_string(h) + ">";
    const bool html_first = next(2) == 0;
    const std::string html_svg = "<svg id=h" + size + "words</svg>", svg = "<svg id=s" + size + "</svg>";
    const std::string markup = "<!DOCTYPE html><body style='margin: 0'><p>" +
                               (html_first ? html_svg + svg : svg + html_svg) + "<svg id=t" + size + "</svg></p>";
    dom::Document doc = html::parse_document(markup);
    doc.mark_html_svg(*doc.get_element_by_id("h"));
    auto page = layouttest::load_document(std::move(doc), "", 800, 600, true);
    if (!page) GTEST_SKIP() << "no installed fonts";
    const dom::NodeId html_id = page->id("h");
    EXPECT_EQ(page->styles.styles[html_id]->display, 2) << markup;  // inline
    const layout::LayoutBox* html_box = page->box("h");
    EXPECT_TRUE(!html_box || !layout::is_replaced(html_box->kind)) << markup;
    for (const char* id : {"s", "t"}) {
      EXPECT_EQ(page->styles.styles[page->id(id)]->display, 2) << markup << " " << id;  // inline
      const layout::LayoutBox& k = page->at(id);
      EXPECT_TRUE(layout::is_replaced(k.kind)) << markup << " " << id;
      EXPECT_NEAR(k.rect.w, w, 0.01) << markup << " " << id;
      EXPECT_NEAR(k.rect.h, h, 0.01) << markup << " " << id;
    }
  }
}

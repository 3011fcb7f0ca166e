// The style and geometry natives (computed style, rendered text, media
// queries, boxes and scrolling) and the computed-value serializer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "css/parser.h"
#include "css/serialize.h"
#include "css/ua.h"
#include "js/exec.h"
#include "js/natives_dom.h"
#include "js/style/computed_value.h"
#include "js/style/inline_decls.h"
#include "js/styled_host.h"

namespace {

using js::LayoutRect;
using js_test::StyledHost;

// The struct, the host and the engine share one document cell, so a test can change the tree, the
// host's inputs or the script state and see the effect through the other two. The engine is
// declared last and so is destroyed first, while the host and the document it was created with are
// still held here. Keep that order when adding members.
struct CssPage {
  base::RcCell<dom::Document> document;
  std::shared_ptr<StyledHost> host;
  std::unique_ptr<js::ScriptEngine> engine;

  // The parsed markup goes into the shared cell first, because both the host and the engine take
  // that cell as an argument. Script edits therefore act on the same tree that the host computes
  // styles for. Relative references in a test's markup, such as a link's href, are resolved
  // against the page URL passed to the engine here.
  explicit CssPage(std::string_view html) {
    document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(html));
    host = std::make_shared<StyledHost>(document);
    auto e = js::ScriptEngine::create(document, *net::Url::parse("https://example.test/"), host, std::nullopt, {});
    // A gtest ASSERT returns from its function and cannot be used in a constructor, so a failed
    // start throws and gtest reports the exception as a failure of the test that built the page.
    // The result may be dereferenced only after this check.
    if (!e) throw std::runtime_error(e.error());
    engine = std::move(*e);
  }
  js::RealmState& realm() { return engine->realm(); }
  JSContext* ctx() { return realm().context; }
  // The lookup's answer is dereferenced with no check, so the element must exist in the markup or
  // have been added by then. Tests that want an unknown node pass a raw number such as 100000 to
  // the native instead of going through here.
  dom::NodeId id(std::string_view element) { return *document->borrow()->get_element_by_id(element); }
  // Node ids travel to the natives as script numbers, so ids, coordinates and special values such
  // as NAN all go through this one helper. Each call makes a new value that the caller owns until
  // it hands it to call().
  JSValue num(double v) { return JS_NewFloat64(ctx(), v); }
  JSValue str(std::string_view s) { return js::new_string(ctx(), s); }
  // The native's answer as text: "undefined", "throws ..." or ToString of the value.
  std::string call(js::NativeBody body, std::vector<JSValue> args = {}) {
    // The native is called as a plain C++ function, with no script frame around it, which lets a
    // test pass argument lists a script wrapper might never pass, such as one argument too few.
    // The count comes from the vector, so leaving an argument out of the braces really does
    // shorten the list.
    JSValue r = body(ctx(), realm(), static_cast<int>(args.size()), args.data());
    // call() owns the arguments: they were created inside the caller's braces and are released
    // here whether the native returned or threw. Do not pass a value that is still needed
    // afterwards without duplicating it first.
    for (JSValue a : args) JS_FreeValue(ctx(), a);
    std::string out;
    // The exception case is tested first, because the returned value is then only a marker and the
    // error itself is held by the context. Converting the marker to text would not describe the
    // error.
    if (JS_IsException(r)) {
      out = "throws " + js::exec::exception_text(ctx());
    } else if (JS_IsUndefined(r)) {
      out = "undefined";
    } else {
      // An array answer becomes its elements joined by commas. That is the form the box, scroll
      // and viewport tests compare against, for example "1,2.5,30,40" for a rectangle.
      out = js::to_string(ctx(), r);
    }
    JS_FreeValue(ctx(), r);
    return out;
  }
  // This goes through the native, so the host's flush record and layout boxes take part, unlike
  // Styled::value, which calls the serializer directly. A property with no value comes back as the
  // text "undefined", which is distinct from an empty answer.
  std::string cstyle(std::string_view element, std::string_view property) {
    return call(js::n_cstyle, {num(id(element)), str(property)});
  }
  std::string inner_text(std::string_view element) { return call(js::n_inner_text, {num(id(element))}); }
};

// ---- the serializer, over styles the cascade computed ----

struct Styled {
  // One div with the given inline style, for checking the serializer without layout or script. The
  // element has no styled parent of interest and no siblings, so cases that depend on inheritance
  // or on being a flex item build a CssPage of their own.
  CssPage page;
  // The style is pasted between single quotes, so it must not contain a single quote itself or the
  // attribute would end early. Family names and strings in the case tables use double quotes for
  // this reason.
  explicit Styled(std::string_view style) : page("<div id=a style='" + std::string(style) + "'></div>") {}
  // There are three kinds of answer to keep apart. No value at all means the name is not one the
  // serializer knows, an empty string means a known name with no text to give, such as border with
  // uneven sides, and otherwise it is the text. The rectangle stands in for the layout box;
  // leaving it out means the element has none.
  std::optional<std::string> value(std::string_view name, std::optional<LayoutRect> rect = std::nullopt) {
    css::SharedStyle s = page.host->computed_style(page.id("a"));
    // The style is dereferenced just below, so an element the host gives no style for must stop
    // here. Throwing also keeps such a setup failure distinct from the serializer's own "no value"
    // answer.
    if (!s) throw std::runtime_error("not styled");
    return js::serialize_computed_value(*s, rect, name);
  }
};

// Plain numbers keep six significant digits, so 0.70710677 reads 0.707107 and 123456.75 reads
// 123457. Rounding can push a value into exponent form: 999999.7 becomes 1e+06. Negative zero
// loses its sign, and 1e-7 collapses to 0 while -1e-5 is still written out. The matrix3d cases
// further down do write 1e-07, so the two forms must not be merged blindly.
TEST(ComputedValue, NumbersColoursAndLengthsHaveOneTextEach) {
  struct Case {
    float x;
    const char* number;
  } cases[] = {{12.25f, "12.25"},       {1.0f / 3, "0.333333"},   {100, "100"},         {-0.0f, "0"},
               {0.70710677f, "0.707107"}, {22.5f, "22.5"},         {1e-7f, "0"},         {2e9f, "2e+09"},
               {10.833333f, "10.8333"},  {999999.7f, "1e+06"},     {123456.75f, "123457"}, {-1e-5f, "-1e-05"},
               {1234567.5f, "1.23457e+06"}};
  for (const Case& c : cases) EXPECT_EQ(js::style::format_number(c.x), c.number) << c.x;
  EXPECT_EQ(js::style::format_px(1.5f), "1.5px");
  EXPECT_EQ(js::style::format_color({0, 0, 0, 255}), "rgb(0, 0, 0)");
  EXPECT_EQ(js::style::format_color({0, 0, 0, 0}), "rgba(0, 0, 0, 0)");
  // Alpha is a byte and is written with two decimals when these lead back to the same byte,
  // otherwise with three. 128 can be 0.5, since 0.5 * 255 = 127.5 rounds to 128. For that same
  // reason 127 cannot be 0.5 and needs 0.498. 64 is 0.25, since 63.75 rounds to 64.
  EXPECT_EQ(js::style::format_color({1, 2, 3, 128}), "rgba(1, 2, 3, 0.5)");
  EXPECT_EQ(js::style::format_color({1, 2, 3, 127}), "rgba(1, 2, 3, 0.498)");
  EXPECT_EQ(js::style::format_color({1, 2, 3, 64}), "rgba(1, 2, 3, 0.25)");
  // The two parts of a calc length are added once a basis is known: 10px plus 50% of 40 is 10 + 20
  // = 30px.
  EXPECT_EQ(js::style::format_length({css::LengthPercentage::Calc, 10, 50}, 40), "30px");
  // The answer is the position of the side in the usual top, right, bottom, left order, so left is
  // 3. The whole remainder of the name must match, which is why a name that merely starts with a
  // side is refused in the next check.
  EXPECT_EQ(js::style::side_suffix("margin-left", "margin"), 3);
  EXPECT_EQ(js::style::side_suffix("margin-lefty", "margin"), std::nullopt);
}

// Filter lists, blend modes and isolation read back as Chromium gives them:
// amounts as numbers (the four that stop at 1 capped), angles in degrees,
// lengths in px, drop-shadow's colour first and its blur always there.
TEST(ComputedValue, FilterListsBlendModesAndIsolation) {
  // Two kinds of rejection are mixed in this table. An argument out of range or a stray token
  // makes the whole declaration invalid, so the property reads its initial none, while url(#f) is
  // only left out and the grayscale(1) beside it survives. A drop-shadow with no colour takes the
  // element's own color, and its 1em is 16px at the default font size.
  struct Case {
    const char* style;
    const char* name;
    const char* text;
  } cases[] = {
      {"filter: grayscale(50%)", "filter", "grayscale(0.5)"},
      {"filter: grayscale(2) opacity(3) invert() sepia(120%)", "filter", "grayscale(1) opacity(1) invert(1) sepia(1)"},
      {"filter: brightness(150%) contrast(2) saturate(300%)", "filter", "brightness(1.5) contrast(2) saturate(3)"},
      {"filter: hue-rotate(0.5turn) hue-rotate(0)", "filter", "hue-rotate(180deg) hue-rotate(0deg)"},
      {"filter: blur() blur(2px)", "filter", "blur(0px) blur(2px)"},
      {"color: rgb(0, 0, 255); filter: drop-shadow(1em 3px)", "filter", "drop-shadow(rgb(0, 0, 255) 16px 3px 0px)"},
      {"filter: drop-shadow(rgba(0,0,0,.5) 2px 3px 4px)", "filter", "drop-shadow(rgba(0, 0, 0, 0.5) 2px 3px 4px)"},
      {"filter: GRAYSCALE(1) url(#f)", "filter", "grayscale(1)"},
      {"filter: grayscale(-1)", "filter", "none"},
      {"filter: blur(10%)", "filter", "none"},
      {"filter: drop-shadow(1px 2px -3px red)", "filter", "none"},
      {"filter: sepia(1) 5px", "filter", "none"},
      {"", "filter", "none"},
      {"mix-blend-mode: color-dodge", "mix-blend-mode", "color-dodge"},
      {"mix-blend-mode: LUMINOSITY", "mix-blend-mode", "luminosity"},
      {"mix-blend-mode: plus", "mix-blend-mode", "normal"},
      {"isolation: isolate", "isolation", "isolate"},
      {"isolation: none", "isolation", "auto"},
  };
  for (const Case& c : cases) EXPECT_EQ(Styled(c.style).value(c.name), c.text) << c.style;
}

// vertical-align reads back as its keyword or as a length in px.
TEST(ComputedValue, VerticalAlignKeywordsAndLengths) {
  // A length in em is resolved against the element's own font size before it is written, so 0.5em
  // at 20px reads 10px. The keyword in capitals shows that keywords are matched without regard to
  // case and written in lower case.
  struct Case {
    const char* style;
    const char* text;
  } cases[] = {
      {"", "baseline"},
      {"vertical-align: top", "top"},
      {"vertical-align: TEXT-BOTTOM", "text-bottom"},
      {"vertical-align: super", "super"},
      {"vertical-align: middle", "middle"},
      {"vertical-align: -3px", "-3px"},
      {"font-size: 20px; vertical-align: 0.5em", "10px"},
  };
  for (const Case& c : cases) EXPECT_EQ(Styled(c.style).value("vertical-align"), c.text) << c.style;
}

TEST(ComputedValue, UsedWidthComesFromTheBoxLessPaddingAndBorder) {
  // The border needs its solid style: without a style a border computes to zero width and the
  // subtraction in the checks below would come out differently. The trailing semicolon lets each
  // check append further declarations.
  std::string box = "padding: 0 10px; border: 5px solid; ";
  LayoutRect wide{0, 0, 100, 40}, narrow{0, 0, 20, 40};
  // The rectangle is the border box, so both paddings and both borders come off the width: 100 -
  // 10 - 10 - 5 - 5 = 70. With box-sizing: border-box the width property names that box itself,
  // and the full 100 is reported.
  EXPECT_EQ(Styled(box).value("width", wide), "70px");
  EXPECT_EQ(Styled(box + "box-sizing: border-box").value("width", wide), "100px");
  // Padding and border take 30 of a box that is only 20 wide. The result is held at 0 and not
  // written as -10px, since a width is never negative.
  EXPECT_EQ(Styled(box).value("width", narrow), "0px");
  // The later padding declaration replaces the one in the shared prefix, so the height is 40 - 5 -
  // 5 - 5 - 5 = 20. This also shows that height takes the vertical sides off, as the prefix alone
  // has no vertical padding.
  EXPECT_EQ(Styled(box + "padding: 5px").value("height", wide), "20px");
  // Without a box: the computed value.
  EXPECT_EQ(Styled("").value("width"), "auto");
  // A percentage cannot be resolved without a box and stays as it was written. Only a rectangle
  // passed to value() turns width into a used length.
  EXPECT_EQ(Styled("width: 50%").value("width"), "50%");
  EXPECT_EQ(Styled("width: 120px").value("width"), "120px");
}

// Sizing keywords are kept as computed; width and height read the box where
// there is one, like any other width.
TEST(ComputedValue, SizingKeywordsAreKeptAsComputed) {
  // Prefixed spellings are accepted but read back without the prefix, and a logical name such as
  // max-inline-size is read through its physical counterpart. The case with two min-width
  // declarations guards against a keyword outliving the plain length that overrides it.
  struct Case {
    const char* style;
    const char* name;
    const char* text;
  } cases[] = {
      {"width: fit-content", "width", "fit-content"},
      {"width: -webkit-fit-content", "width", "fit-content"},
      {"height: min-content", "height", "min-content"},
      {"min-width: max-content", "min-width", "max-content"},
      {"min-height: fit-content", "min-height", "fit-content"},
      {"max-width: min-content", "max-width", "min-content"},
      {"max-height: -webkit-max-content", "max-height", "max-content"},
      {"max-width: none", "max-width", "none"},
      {"flex-basis: content", "flex-basis", "content"},
      {"flex: 1 max-content", "flex-basis", "max-content"},
      {"flex-basis: fit-content", "flex-basis", "fit-content"},
      {"min-width: max-content; min-width: 10px", "min-width", "10px"},
      {"max-inline-size: max-content", "max-width", "max-content"},
  };
  for (const Case& c : cases) EXPECT_EQ(Styled(c.style).value(c.name), c.text) << c.style;
  // With a box the keyword gives way to the used size, so a width of max-content over a 64 by 20
  // box reads 64px. The table above passes no box and therefore sees the keywords.
  EXPECT_EQ(Styled("width: max-content").value("width", LayoutRect{0, 0, 64, 20}), "64px");
  EXPECT_EQ(Styled("height: max-content").value("height", LayoutRect{0, 0, 64, 20}), "20px");
}

TEST(ComputedValue, PropertyTable) {
  // The expected text is optional so that the table can tell an unknown name, which has no value,
  // from a known one with empty text. An undeclared custom property and a border with uneven sides
  // both read as an empty string, while the misspelt border-top-colour has no value at all.
  struct Case {
    const char* style;
    const char* name;
    std::optional<std::string> text;
  } cases[] = {
      {"margin-left: 10%", "margin-left", "10%"},
      {"padding-left: 10%", "padding-left", "10%"},
      {"", "margin", "0px"},
      {"margin: 1px 2px 1px", "margin", "1px 2px"},
      {"margin: 1px 2px 3px 2px", "margin", "1px 2px 3px"},
      {"margin: 1px auto 1px 2px", "margin", "1px auto 1px 2px"},
      {"padding: 1px 2px 3px 4px", "padding", "1px 2px 3px 4px"},
      {"", "color", "rgb(0, 0, 0)"},
      {"background-color: transparent", "background-color", "rgba(0, 0, 0, 0)"},
      {"", "background-clip", "border-box"},
      {"background: red content-box", "background-clip", "content-box"},
      {"background-clip: padding-box; background: red", "background-clip", "border-box"},
      {"background-clip: text", "background-clip", "text"},
      {"background-clip: content-box, padding-box", "background-clip", "content-box, padding-box"},
      {"opacity: 0.5", "opacity", "0.5"},
      {"", "opacity", "1"},
      {"opacity: 0.33333", "opacity", "0.33333"},
      {"transition-duration: 300ms", "transition-duration", "0.3s"},
      {"", "transition-duration", "0s"},
      {"", "transition-property", "all"},
      {"transition: opacity 1s linear, color 2s", "transition-timing-function", "linear, ease"},
      {"", "animation-name", "none"},
      {"animation: spin 2s infinite alternate", "animation-iteration-count", "infinite"},
      {"animation: spin 2s infinite alternate", "animation-direction", "alternate"},
      {"transform: rotate(0deg)", "transform", "matrix(1, 0, 0, 1, 0, 0)"},
      {"transform: rotate(90deg)", "transform", "matrix(0, 1, -1, 0, 0, 0)"},
      {"transform: translate(10px, 5px) scale(2)", "transform", "matrix(2, 0, 0, 2, 10, 5)"},
      {"", "transform", "none"},
      {"flex-wrap: nowrap", "flex-wrap", "nowrap"},
      {"text-align: -webkit-center", "text-align", "-webkit-center"},
      {"display: flow-root", "display", "flow-root"},
      {"display: inline-block", "display", "inline-block"},
      {"position: sticky", "position", "sticky"},
      {"float: right", "css-float", "right"},
      {"overflow: hidden auto", "overflow-y", "auto"},
      {"font-style: oblique 20deg", "font-style", "oblique 20deg"},
      {"font-style: oblique", "font-style", "oblique"},
      {"font-weight: bold", "font-weight", "700"},
      {"font-family: Liberation Sans, serif", "font-family", "\"Liberation Sans\", serif"},
      {"font-family: ARIAL", "font-family", "ARIAL"},
      {"font-family: arial", "font-family", "arial"},
      {"font-family: \"Foo Bar\", MONOSPACE", "font-family", "\"Foo Bar\", MONOSPACE"},
      {"font: italic 12px Courier New", "font-family", "\"Courier New\""},
      {"font: caption", "font-family", "system-ui"},
      {"font-size: 20px; line-height: 1.5", "line-height", "30px"},
      {"", "line-height", "normal"},
      {"", "letter-spacing", "normal"},
      {"", "word-spacing", "0px"},
      {"border-spacing: 4px 7px", "border-spacing", "4px 7px"},
      {"border-spacing: 0.5em 1em; font-size: 10px", "border-spacing", "5px 10px"},
      {"border-spacing: 3px", "border-spacing", "3px"},
      {"border-spacing: 3px 3px", "border-spacing", "3px"},
      {"z-index: 3", "z-index", "3"},
      {"", "z-index", "auto"},
      {"", "max-width", "none"},
      {"top: 5px", "top", "5px"},
      {"border-left: 2px dashed red", "border-left-width", "2px"},
      {"border-left: 2px dashed red", "border-left-style", "dashed"},
      {"border-left: 2px dashed red", "border-left-color", "rgb(255, 0, 0)"},
      {"box-shadow: 1px 2px 3px 4px red inset", "box-shadow", "rgb(255, 0, 0) 1px 2px 3px 4px inset"},
      {"text-decoration: underline overline", "text-decoration-line", "underline overline"},
      {"", "text-decoration", "none"},
      {"filter: blur(3px)", "filter", "blur(3px)"},
      {"rotate: 45deg", "rotate", "45deg"},
      {"scale: 2", "scale", "2"},
      {"translate: 10px", "translate", "10px"},
      {"", "pointer-events", "auto"},
      {"pointer-events: NONE", "pointer-events", "none"},
      {"pointer-events: visiblePainted", "pointer-events", "visiblepainted"},
      {"pointer-events: bounding-box", "pointer-events", "bounding-box"},
      {"pointer-events: none; pointer-events: all", "pointer-events", "all"},
      {"pointer-events: none; pointer-events: bogus", "pointer-events", "none"},
      {"", "hyphens", "manual"},
      {"hyphens: NONE", "hyphens", "none"},
      {"hyphens: auto", "hyphens", "auto"},
      {"hyphens: none; hyphens: bogus", "hyphens", "none"},
      {"", "caption-side", "top"},
      {"caption-side: BOTTOM", "caption-side", "bottom"},
      {"caption-side: bottom; caption-side: left", "caption-side", "bottom"},
      {"", "orphans", "2"},
      {"orphans: 5", "orphans", "5"},
      {"widows: +4", "widows", "4"},
      {"orphans: 3; orphans: 0", "orphans", "3"},
      {"widows: 3; widows: -1", "widows", "3"},
      {"widows: 3; widows: 2.5", "widows", "3"},
      {"widows: calc(0)", "widows", "1"},
      {"orphans: calc(2.6)", "orphans", "3"},
      {"", "text-align-last", "auto"},
      {"text-align-last: JUSTIFY", "text-align-last", "justify"},
      {"text-align-last: end; text-align-last: match-parent", "text-align-last", "end"},
      {"text-align-last: center; text-align-last: -webkit-center", "text-align-last", "center"},
      {"", "tab-size", "8"},
      {"tab-size: 2.5", "tab-size", "2.5"},
      {"tab-size: 1.5em; font-size: 10px", "tab-size", "15px"},
      {"tab-size: 4; tab-size: -1", "tab-size", "4"},
      {"tab-size: 4; tab-size: 10%", "tab-size", "4"},
      {"tab-size: calc(2 * 3)", "tab-size", "6"},
      {"", "appearance", "auto"},
      {"appearance: none", "appearance", "none"},
      {"-webkit-appearance: NONE", "appearance", "none"},
      {"-moz-appearance: none", "-webkit-appearance", "none"},
      {"appearance: menulist-button", "appearance", "menulist-button"},
      {"appearance: none; appearance: checkbox", "appearance", "checkbox"},
      {"--x:  a b  ", "--x", "a b"},
      {"", "--undeclared", ""},
      {"", "inset", "auto"},
      {"top: 1px; left: 2px", "inset", "1px auto auto 2px"},
      // Shorthands from their longhands, as few values as say them.
      {"border: 3px solid red", "border-width", "3px"},
      {"border-width: 1px 2px; border-style: dashed solid", "border-style", "dashed solid"},
      {"border: 3px solid red", "border-color", "rgb(255, 0, 0)"},
      {"border: 3px solid red", "border", "3px solid rgb(255, 0, 0)"},
      {"border: 3px solid red; border-left-width: 1px", "border", ""},
      {"border: 3px solid red; border-left-width: 1px", "border-left", "1px solid rgb(255, 0, 0)"},
      {"", "border-bottom", "0px none rgb(0, 0, 0)"},
      {"flex: 2 0 10px", "flex", "2 0 10px"},
      {"flex-flow: column wrap", "flex-flow", "column wrap"},
      {"", "gap", "normal"},
      {"column-gap: 5%", "gap", "normal 5%"},
      {"gap: 2px calc(1px + 10%)", "column-gap", "calc(10% + 1px)"},
      {"", "aspect-ratio", "auto"},
      {"aspect-ratio: 2", "aspect-ratio", "2 / 1"},
      {"aspect-ratio: 16/9 auto", "aspect-ratio", "auto 16 / 9"},
      {"aspect-ratio: 1 / 0", "aspect-ratio", "1 / 0"},
      {"", "border-top-colour", std::nullopt},
  };
  // Several cases work out a number. Lengths in em wait for the final font size whatever the
  // declaration order, so 0.5em 1em with a later font-size of 10px reads 5px 10px. An out-of-range
  // literal for orphans or widows is refused and the earlier value stays, but a calc() is rounded
  // and clamped: calc(2.6) gives 3 and calc(0) gives 1. The name is printed too, as one style
  // serves several rows.
  for (const Case& c : cases) EXPECT_EQ(Styled(c.style).value(c.name), c.text) << c.style << " / " << c.name;
}

// The longhands beyond the common ones read as Chromium writes them: the
// keywords as given where the style keeps them apart from those that act
// alike (normal alignment, text-align start, word-break and overflow-wrap),
// layers, corners, counters, paints, grid lines, and the logical longhands
// as their physical sides.
TEST(ComputedValue, KeptLonghandsReadAsGiven) {
  // Many rows set one property and read another. That catches values that are stored together but
  // must be reported apart: overflow-wrap: anywhere must leave word-break at normal, and
  // place-content: normal end must give each axis its own word. Counters show their defaults when
  // no number is written, 0 for a reset and 1 for an increment.
  struct Case {
    const char* style;
    const char* name;
    std::optional<std::string> text;
  } cases[] = {
      {"", "align-items", "normal"},
      {"", "justify-content", "normal"},
      {"", "align-content", "normal"},
      {"", "justify-items", "normal"},
      {"", "align-self", "auto"},
      {"", "justify-self", "auto"},
      {"align-self: normal", "align-self", "normal"},
      {"align-items: center", "align-items", "center"},
      {"justify-content: space-between", "justify-content", "space-between"},
      {"place-content: normal end", "align-content", "normal"},
      {"place-content: normal end", "justify-content", "end"},
      {"align-items: start; align-items: initial", "align-items", "normal"},
      {"", "place-items", "normal"},
      {"", "text-align", "start"},
      {"text-align: end", "text-align", "end"},
      {"text-align: left", "text-align", "left"},
      {"text-align: right", "text-align", "right"},
      {"text-align: left; text-align: initial", "text-align", "start"},
      {"", "word-break", "normal"},
      {"word-break: keep-all", "word-break", "keep-all"},
      {"overflow-wrap: anywhere", "word-break", "normal"},
      {"overflow-wrap: anywhere", "overflow-wrap", "anywhere"},
      {"word-wrap: break-word", "overflow-wrap", "break-word"},
      {"word-break: break-all; overflow-wrap: normal", "word-break", "break-all"},
      {"", "list-style-type", "disc"},
      {"list-style-type: upper-roman", "list-style-type", "upper-roman"},
      {"list-style: inside square", "list-style-position", "inside"},
      {"", "text-indent", "0px"},
      {"text-indent: 5%", "text-indent", "5%"},
      {"text-indent: 2em; font-size: 10px", "text-indent", "20px"},
      {"", "table-layout", "auto"},
      {"border-collapse: collapse", "border-collapse", "collapse"},
      {"", "text-overflow", "clip"},
      {"", "border-top-left-radius", "0px"},
      {"border-radius: 1px 2px 3px 4px", "border-bottom-right-radius", "3px"},
      {"border-radius: 1px 2px 3px 4px", "border-end-start-radius", "4px"},
      {"border-radius: 1px 2px 3px 4px", "border-radius", "1px 2px 3px 4px"},
      {"border-radius: 10%", "border-radius", "10%"},
      {"", "background-position", "0% 0%"},
      {"background-position: right 10px bottom", "background-position", "calc(100% - 10px) 100%"},
      {"background-position: 5px 50%", "background-position-y", "50%"},
      {"", "background-repeat", "repeat"},
      {"background-repeat: no-repeat repeat", "background-repeat", "repeat-y"},
      {"", "background-size", "auto"},
      {"background-size: cover", "background-size", "cover"},
      {"background-size: 10px 20px", "background-size", "10px 20px"},
      {"background-size: 50% auto", "background-size", "50%"},
      {"", "mask-image", "none"},
      {"", "mask-position", "0% 0%"},
      {"", "outline-style", "none"},
      {"outline: 2px dashed red", "outline-style", "dashed"},
      {"", "object-fit", "fill"},
      {"object-fit: cover", "object-fit", "cover"},
      {"", "break-before", "auto"},
      {"break-inside: avoid", "break-inside", "avoid"},
      {"", "perspective", "none"},
      {"perspective: 100px", "perspective", "100px"},
      {"", "perspective-origin", "50% 50%"},
      {"", "transform-style", "flat"},
      {"backface-visibility: hidden", "backface-visibility", "hidden"},
      {"", "counter-reset", "none"},
      {"counter-reset: a 2 b", "counter-reset", "a 2 b 0"},
      {"counter-increment: a", "counter-increment", "a 1"},
      {"", "fill", "rgb(0, 0, 0)"},
      {"", "stroke", "none"},
      {"stroke: red", "stroke", "rgb(255, 0, 0)"},
      {"color: blue; fill: currentcolor", "fill", "rgb(0, 0, 255)"},
      {"", "stroke-width", "1px"},
      {"", "stroke-dasharray", "none"},
      {"", "clip-path", "none"},
      {"", "grid-auto-flow", "row"},
      {"grid-auto-flow: column", "grid-auto-flow", "column"},
      {"", "grid-auto-rows", "auto"},
      {"grid-auto-columns: 20px", "grid-auto-columns", "20px"},
      {"grid-auto-rows: 2fr", "grid-auto-rows", "2fr"},
      {"", "grid-row-start", "auto"},
      {"grid-row: 2", "grid-row-start", "2"},
      {"grid-row: 2", "grid-row-end", "auto"},
      {"grid-column: span 2", "grid-column-start", "span 2"},
      {"grid-column: span 2", "grid-column-end", "auto"},
      {"grid-row: 2 / span 3", "grid-row-end", std::nullopt},
      {"margin: 1px 2px 3px 4px", "margin-block-start", "1px"},
      {"margin: 1px 2px 3px 4px", "margin-inline-end", "2px"},
      {"margin: 1px 2px 3px 4px", "margin-block-end", "3px"},
      {"margin: 1px 2px 3px 4px", "margin-inline-start", "4px"},
      {"padding-left: 7px", "padding-inline-start", "7px"},
      {"border-left: 2px solid red", "border-inline-start-width", "2px"},
      {"border-left: 2px solid red", "border-inline-start-color", "rgb(255, 0, 0)"},
      {"max-width: 50px", "max-inline-size", "50px"},
      {"min-height: 5px", "min-block-size", "5px"},
      {"top: 5px", "inset-block-start", "5px"},
      {"", "margin-inline-middle", std::nullopt},
  };
  // Position offsets from the far edge are turned into offsets from the near one, so right 10px
  // reads calc(100% - 10px) and a bare bottom reads 100%. Corners follow the order top-left,
  // top-right, bottom-right, bottom-left, which makes the third value of 1px 2px 3px 4px the
  // bottom-right one.
  for (const Case& c : cases) EXPECT_EQ(Styled(c.style).value(c.name), c.text) << c.style << " / " << c.name;
  // Percentages of the perspective origin are of the border box.
  EXPECT_EQ(Styled("perspective-origin: 25% 10px").value("perspective-origin", LayoutRect{0, 0, 200, 100}),
            "50px 10px");
}

// The longhands of direction, bidi, font variants and features and the
// border image are kept and read back as Chromium writes them; so are the
// words written with alignment keywords, every list style keyword and the
// 0% basis flex gives when none is written. (Texts from Chromium.)
TEST(ComputedValue, OnceDroppedLonghandsReadAsChromiumWritesThem) {
  // Word lists are written in a fixed order, not the author's, so the numeric variant list comes
  // back rearranged. A word that excludes others, or a second word from the same group,
  // invalidates the whole declaration, which then reads as normal. Feature settings are sorted by
  // tag, the last setting of a repeated tag wins, and a value of 1 is left unwritten.
  struct Case {
    const char* style;
    const char* name;
    std::optional<std::string> text;
  } cases[] = {
      {"", "direction", "ltr"},
      {"direction: RTL", "direction", "rtl"},
      {"direction: rtl; direction: up", "direction", "rtl"},
      {"unicode-bidi: -webkit-isolate", "unicode-bidi", "isolate"},
      {"unicode-bidi: bidi-override", "unicode-bidi", "bidi-override"},
      {"", "font-variant", "normal"},
      {"font-variant: none", "font-variant", "none"},
      {"font-variant: small-caps oldstyle-nums none", "font-variant", "normal"},
      {"font-variant: oldstyle-nums small-caps common-ligatures super jis90 historical-forms emoji", "font-variant",
       "common-ligatures small-caps historical-forms oldstyle-nums jis90 super emoji"},
      {"font-variant-ligatures: none; font-variant-caps: small-caps", "font-variant", ""},
      {"font-variant-caps: small-caps all-small-caps", "font-variant-caps", "normal"},
      {"font-variant-ligatures: none common-ligatures", "font-variant-ligatures", "normal"},
      {"font-variant-numeric: slashed-zero ordinal tabular-nums oldstyle-nums stacked-fractions",
       "font-variant-numeric", "oldstyle-nums tabular-nums stacked-fractions ordinal slashed-zero"},
      {"font-variant-east-asian: ruby proportional-width simplified", "font-variant-east-asian",
       "simplified proportional-width ruby"},
      {"font-variant-ligatures: no-contextual historical-ligatures no-discretionary-ligatures common-ligatures",
       "font-variant-ligatures", "common-ligatures no-discretionary-ligatures historical-ligatures no-contextual"},
      {"font: small-caps 12px serif", "font", "small-caps 12px serif"},
      {"font: italic small-caps bold 12px serif", "font", "italic small-caps 700 12px serif"},
      {"font: 12px serif; font-variant-numeric: ordinal", "font", ""},
      {"font: 12px serif; font-kerning: none", "font", ""},
      {"font-variant-caps: small-caps; font: 12px serif", "font-variant-caps", "normal"},
      {"font-kerning: none; font: 12px serif", "font-kerning", "auto"},
      {"font-variant-emoji: text; font: 12px serif", "font-variant-emoji", "normal"},
      {"font-feature-settings: \"liga\" 0; font: 12px serif", "font-feature-settings", "normal"},
      {"font-kerning: none normal", "font-kerning", "auto"},
      {"font-feature-settings: \"liga\" 0, \"smcp\", \"tnum\" on, \"kern\" off, \"ss01\" 3",
       "font-feature-settings", "\"kern\" 0, \"liga\" 0, \"smcp\", \"ss01\" 3, \"tnum\""},
      {"font-feature-settings: \"liga\" 0, \"liga\" 1", "font-feature-settings", "\"liga\""},
      {"font-feature-settings: \"lig\" 0", "font-feature-settings", "normal"},
      {"font-feature-settings: \"liga\" 1.5", "font-feature-settings", "normal"},
      {"", "border-image", "none"},
      {"border-image: url(https://example.test/a.png) 30 round", "border-image", "url(\"https://example.test/a.png\") 30 / 1 / 0 round"},
      {"border-image: url(https://example.test/a.png) 10% fill / 2 / 1px space stretch", "border-image",
       "url(\"https://example.test/a.png\") 10% fill / 2 / 1px space stretch"},
      {"border-image: url(https://example.test/a.png) 10 // 3", "border-image", "url(\"https://example.test/a.png\") 10 / 1 / 3 stretch"},
      {"border-image-width: 1.5em 10%; font-size: 10px", "border-image-width", "15px 10%"},
      {"border-image-outset: 0.5em 1; font-size: 10px", "border-image-outset", "5px 1"},
      {"border-image-slice: fill 1 2 3 4", "border-image-slice", "1 2 3 4 fill"},
      {"border-image-slice: 1 fill 2", "border-image-slice", "100%"},
      {"border-image-slice: 10px", "border-image-slice", "100%"},
      {"border-image-width: -1", "border-image-width", "1"},
      {"border-image-repeat: round round", "border-image-repeat", "round"},
      {"border-image: url(https://example.test/a.png) 7; border-image-repeat: initial", "border-image-slice", "7"},
      {"justify-items: legacy", "justify-items", "normal"},
      {"justify-items: center legacy", "justify-items", "legacy center"},
      {"justify-items: legacy left right", "justify-items", "normal"},
      {"align-content: first baseline", "align-content", "baseline"},
      {"align-content: baseline", "align-content", "baseline"},
      {"align-items: first baseline", "align-items", "baseline"},
      {"align-items: last baseline", "align-items", "last baseline"},
      {"align-items: safe safe center", "align-items", "normal"},
      {"align-items: center safe", "align-items", "normal"},
      {"align-items: safe stretch", "align-items", "normal"},
      {"align-self: safe flex-end", "align-self", "safe flex-end"},
      {"justify-content: safe left", "justify-content", "safe left"},
      {"align-content: left", "align-content", "normal"},
      {"place-items: safe center last baseline", "place-items", "safe center last baseline"},
      {"place-content: first baseline unsafe left", "justify-content", "unsafe left"},
      {"align-items: self-end; align-items: inherit", "align-items", "normal"},
      {"list-style-type: LOWER-GREEK", "list-style-type", "lower-greek"},
      {"list-style: inside armenian", "list-style-type", "armenian"},
      {"list-style-type: upper-latin", "list-style-type", "upper-latin"},
      {"flex: 1", "flex", "1 1 0%"},
      {"flex: 2 3", "flex-basis", "0%"},
      {"flex: 1 1 0", "flex-basis", "0px"},
      {"flex: 10px", "flex-basis", "10px"},
  };
  // An empty text for the font or font-variant shorthand means that some longhand holds a value
  // the shorthand cannot express, as when font-kerning is none. Setting font resets those
  // longhands, so the same declaration placed before the shorthand leaves them at their initial
  // values.
  for (const Case& c : cases) EXPECT_EQ(Styled(c.style).value(c.name), c.text) << c.style << " / " << c.name;
}

// The default sheet isolates the text of block elements, bdi and elements
// with a dir attribute, overrides that of bdo, and takes the direction of
// dir; direction is inherited, unicode-bidi is not.
TEST(CssNatives, DefaultBidiOfElements) {
  // The span inside the paragraph is the telling element: it takes rtl from its parent but keeps
  // unicode-bidi at normal. The paragraph spells its dir value in capitals to check that the
  // attribute is matched without regard to case.
  CssPage page("<div id=d></div><span id=s></span><bdo id=b></bdo><bdi id=i></bdi>"
               "<p id=p dir=RTL><span id=c></span></p><section id=sec dir=ltr></section>");
  const std::pair<const char*, const char*> expected[] = {{"d", "isolate ltr"},  {"s", "normal ltr"},
                                                          {"b", "isolate-override ltr"}, {"i", "isolate ltr"},
                                                          {"p", "isolate rtl"},   {"c", "normal rtl"},
                                                          {"sec", "isolate ltr"}};
  for (const auto& [id, text] : expected) {
    // Both properties are joined into one text, so a failure for an element shows the pair
    // together. The expected texts use the same order, unicode-bidi first and direction second.
    EXPECT_EQ(page.cstyle(id, "unicode-bidi") + " " + page.cstyle(id, "direction"), text) << id;
  }
}

// A minimum size of auto reads auto on flex and grid items alone; other
// boxes, absolutely positioned children of a flex container among them,
// read 0px.
TEST(CssNatives, AutoMinimumSizeReadsAutoOnFlexAndGridItems) {
  // The table cannot use Styled here, because the answer depends on the parent's display as well
  // as the element's own style. The flex container holds three kinds of child: an ordinary item,
  // an absolutely positioned one, which is out of flow and not a flex item, and one with a minimum
  // of its own.
  CssPage p("<div id=block></div><div style='display:flex'><div id=item></div>"
            "<div id=abs style='position:absolute'></div><div id=set style='min-width:3px'></div></div>"
            "<div style='display:grid'><div id=cell></div></div>");
  EXPECT_EQ(p.cstyle("block", "min-width"), "0px");
  EXPECT_EQ(p.cstyle("block", "min-block-size"), "0px");
  EXPECT_EQ(p.cstyle("item", "min-width"), "auto");
  EXPECT_EQ(p.cstyle("item", "min-height"), "auto");
  EXPECT_EQ(p.cstyle("abs", "min-width"), "0px");
  // An explicit minimum is reported as written even on a flex item; only the automatic one depends
  // on the parent.
  EXPECT_EQ(p.cstyle("set", "min-width"), "3px");
  EXPECT_EQ(p.cstyle("cell", "min-inline-size"), "auto");
}

// Colours written in a space of their own read back in it, six significant
// digits, none kept; color-mix() in its interpolation space (hsl and hwb as
// color(srgb)); currentcolor and inheritance carry the space along.
TEST(ComputedValue, ColoursKeepTheirSpaces) {
  // Components are brought into range before they are written: a lightness of 120 becomes 100, a
  // chroma of -1 becomes 0 and a hue of -30deg becomes 330. Percentages are scaled to the
  // component, so -40% on an oklab axis is -0.16. Legacy rgb() notation stays in the legacy form
  // even when written with spaces and a slash.
  struct Case {
    const char* style;
    const char* name;
    const char* text;
  } cases[] = {
      {"color: oklch(70% 0.1 200)", "color", "oklch(0.7 0.1 200)"},
      {"color: oklch(0.5 -1 -30deg / 25%)", "color", "oklch(0.5 0 330 / 0.25)"},
      {"background-color: lab(120 20.123456 30 / 0.5)", "background-color", "lab(100 20.1235 30 / 0.5)"},
      {"background-color: lch(50 30 none)", "background-color", "lch(50 30 none)"},
      {"background-color: oklab(0.5 0.1 -40% / none)", "background-color", "oklab(0.5 0.1 -0.16 / none)"},
      {"background-color: color(display-p3 1 0 0)", "background-color", "color(display-p3 1 0 0)"},
      {"background-color: color(xyz 0.5 0.5 0.5)", "background-color", "color(xyz-d65 0.5 0.5 0.5)"},
      {"background-color: color(srgb 1.5 -0.5 50%)", "background-color", "color(srgb 1.5 -0.5 0.5)"},
      {"background-color: color-mix(in srgb, red, blue)", "background-color", "color(srgb 0.5 0 0.5)"},
      {"background-color: color-mix(in srgb, red 20%, blue 20%)", "background-color",
       "color(srgb 0.5 0 0.5 / 0.4)"},
      {"background-color: color-mix(in hsl, red, blue)", "background-color", "color(srgb 1 0 1)"},
      {"background-color: color-mix(in oklab, oklab(0.2 0 0), oklab(0.6 0.2 0))", "background-color",
       "oklab(0.4 0.1 0)"},
      {"background-color: color-mix(in oklch longer hue, oklch(0.5 0.1 10), oklch(0.5 0.1 30))",
       "background-color", "oklch(0.5 0.1 200)"},
      {"background-color: rgb(1 2 3 / 50%)", "background-color", "rgba(1, 2, 3, 0.5)"},
      {"color: lab(50 20 30); border: 1px solid", "border-left-color", "lab(50 20 30)"},
      {"color: lab(50 20 30); outline: 1px solid", "outline-color", "lab(50 20 30)"},
      {"color: lab(50 20 30)", "text-decoration-color", "lab(50 20 30)"},
      {"color: lab(50 20 30); background-color: currentcolor", "background-color", "lab(50 20 30)"},
      {"color: lab(50 20 30); color: red", "color", "rgb(255, 0, 0)"},
      {"", "accent-color", "auto"},
      {"accent-color: oklch(0.5 0.2 30)", "accent-color", "oklch(0.5 0.2 30)"},
      {"color: rgb(0, 128, 0); accent-color: currentcolor", "accent-color", "rgb(0, 128, 0)"},
      {"accent-color: red; accent-color: auto", "accent-color", "auto"},
      {"accent-color: red; accent-color: bogus", "accent-color", "rgb(255, 0, 0)"},
  };
  // Mixing red 20% with blue 20% scales the shares to one half each, and the missing 60% shows as
  // an alpha of 0.4. In hsl, red at 0 and blue at 240 meet on the shorter arc at 300, which is
  // magenta. The longer arc from 10 to 30 runs 340 degrees backwards, so its midpoint is 10 - 170
  // = -160, written as 200.
  for (const Case& c : cases) EXPECT_EQ(Styled(c.style).value(c.name), c.text) << c.style;
  // The child sets neither property, so whatever it reports came by inheritance. Both colours are
  // in spaces other than srgb, which would show at once if inheriting passed through an rgb()
  // value.
  CssPage page("<div id=p style='color: oklch(0.7 0.1 200); accent-color: lab(1 2 3)'><b id=c></b></div>");
  css::SharedStyle child = page.host->computed_style(page.id("c"));
  // The style is dereferenced in the next two checks, so a null one must end the test here.
  ASSERT_TRUE(child);
  EXPECT_EQ(js::serialize_computed_value(*child, std::nullopt, "color"), "oklch(0.7 0.1 200)");
  EXPECT_EQ(js::serialize_computed_value(*child, std::nullopt, "accent-color"), "lab(1 2 3)");
}

// A transform that reaches out of the plane is written as matrix3d(), its
// sixteen entries column by column with six significant digits (exponent
// form past them); one that composes to a matrix of the plane as matrix().
// Texts as headless Chromium gives them for a 100 x 50 box.
TEST(ComputedValue, ThreeDTransformsAreMatrix3d) {
  // The size matters only to percentages: translateX(50%) is 50 because the box is 100 wide. The
  // other transforms in the table would give the same texts over another box.
  LayoutRect box{0, 0, 100, 50};
  const std::pair<const char*, const char*> kCases[] = {
      {"rotateX(30deg)", "matrix3d(1, 0, 0, 0, 0, 0.866025, 0.5, 0, 0, -0.5, 0.866025, 0, 0, 0, 0, 1)"},
      {"rotateY(90deg)", "matrix3d(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)"},
      {"rotateX(180deg)", "matrix3d(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)"},
      {"rotateX(0deg)", "matrix(1, 0, 0, 1, 0, 0)"},
      {"translateZ(0)", "matrix(1, 0, 0, 1, 0, 0)"},
      {"scaleZ(1)", "matrix(1, 0, 0, 1, 0, 0)"},
      {"translateZ(10px)", "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1)"},
      {"translate3d(-12.5px, 0, -1000px)", "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -12.5, 0, -1000, 1)"},
      {"translate3d(1234567px, 0.000001px, 5px)",
       "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.23457e+06, 1e-06, 5, 1)"},
      {"scale3d(1, 2, 3)", "matrix3d(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1)"},
      {"scale3d(1,1,0.0000001)", "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-07, 0, 0, 0, 0, 1)"},
      {"perspective(100px)", "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.01, 0, 0, 0, 1)"},
      {"perspective(100px) rotateY(30deg)",
       "matrix3d(0.866025, 0, -0.5, 0.005, 0, 1, 0, 0, 0.5, 0, 0.866025, -0.00866025, 0, 0, 0, 1)"},
      {"rotate3d(1, 1, 0, 45deg)",
       "matrix3d(0.853553, 0.146447, -0.5, 0, 0.146447, 0.853553, 0.5, 0, 0.5, -0.5, 0.707107, 0, 0, 0, 0, 1)"},
      {"matrix3d(1,0,0,0,0,1,0,0,0,0,1,0,5,6,0,1)", "matrix(1, 0, 0, 1, 5, 6)"},
      {"matrix3d(1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1)", "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1)"},
      {"translateX(50%) rotateY(60deg)", "matrix3d(0.5, 0, -0.866025, 0, 0, 1, 0, 0, 0.866025, 0, 0.5, 0, 50, 0, 0, 1)"},
      {"rotateY(33.333deg) translateZ(0.1px)",
       "matrix3d(0.835491, 0, -0.549504, 0, 0, 1, 0, 0, 0.549504, 0, 0.835491, 0, 0.0549504, 0, 0.0835491, 1)"},
      {"skewX(10deg) rotateX(20deg)",
       "matrix3d(1, 0, 0, 0, 0.165693, 0.939693, 0.34202, 0, -0.0603074, -0.34202, 0.939693, 0, 0, 0, 0, 1)"},
      {"rotateX(1e-7deg)", "matrix3d(1, 0, 0, 0, 0, 1, 1.74533e-09, 0, 0, -1.74533e-09, 1, 0, 0, 0, 0, 1)"},
      {"rotateZ(30deg)", "matrix(0.866025, 0.5, -0.5, 0.866025, 0, 0)"},
  };
  // The entries can be checked by hand. perspective(100px) puts -1/100 = -0.01 in the third
  // column, and turning by 30 degrees about y splits it into 0.5 * 0.01 = 0.005 and -0.866025 *
  // 0.01 = -0.00866025. A shift of 0.1px along z after a turn of 33.333 degrees moves x by 0.1 *
  // 0.549504 = 0.0549504.
  for (const auto& [transform, text] : kCases) {
    EXPECT_EQ(Styled(std::string("transform: ") + transform).value("transform", box), text) << transform;
  }
}

TEST(ComputedValue, TransformOriginAndPercentagesUseTheBox) {
  LayoutRect box{0, 0, 200, 100};
  // The initial origin is the centre, so half of 200 by 100 gives 100px 50px. This property reads
  // as lengths once a box is known.
  EXPECT_EQ(Styled("").value("transform-origin", box), "100px 50px");
  // Inside the transform property percentages are resolved to fit the matrix, 50% of 200 and 10%
  // of 100. The separate translate property keeps plain percentages as written, as the next check
  // shows.
  EXPECT_EQ(Styled("transform: translate(50%, 10%)").value("transform", box), "matrix(1, 0, 0, 1, 100, 10)");
  EXPECT_EQ(Styled("translate: 10% 50%").value("translate", box), "10% 50%");
  // A calc() that mixes units is resolved against the box: 10% of 200 plus 1 is 21px. The vertical
  // part is zero and is then dropped from the text.
  EXPECT_EQ(Styled("translate: calc(10% + 1px) 0px").value("translate", box), "21px");
}

// ---- the natives ----

TEST(CssNatives, ComputedStyleAnswersUndefinedWhereThereIsNoValue) {
  CssPage p("<div id=a style='color: red'>text</div>");
  EXPECT_EQ(p.cstyle("a", "color"), "rgb(255, 0, 0)");
  EXPECT_EQ(p.cstyle("a", "no-such-property"), "undefined");
  // The id belongs to no node of this small page. The native must answer undefined for it and not
  // throw, since script may still hold an id when the node is gone.
  EXPECT_EQ(p.call(js::n_cstyle, {p.num(100000), p.str("color")}), "undefined");
  // Takes the text node inside the div, which exists because the markup puts text there. A text
  // node is a real node but has no computed style of its own, so it must answer like an unknown
  // one.
  dom::NodeId text = *p.document->borrow()->node(p.id("a")).first_child;
  EXPECT_EQ(p.call(js::n_cstyle, {p.num(text), p.str("color")}), "undefined");
  // The property argument is missing, which is an error and not a lack of value. Only the first
  // sixteen characters are compared, the length of "throws TypeError", so the message's wording
  // can change without breaking the test.
  EXPECT_EQ(p.call(js::n_cstyle, {p.num(p.id("a"))}).substr(0, 16), "throws TypeError");
}

TEST(CssNatives, GeometryPropertiesForceTheFlushAndReadTheBox) {
  CssPage p("<div id=a style='width: 50%; padding: 4px'></div>");
  // The host's box is set by hand, as 300 wide. With 4px of padding on either side the content
  // width reported below is 300 - 4 - 4 = 292px, and the 50% in the style plays no part.
  p.host->rects[p.id("a")] = {0, 0, 300, 20};
  EXPECT_EQ(p.cstyle("a", "color"), "rgb(0, 0, 0)");
  EXPECT_EQ(p.cstyle("a", "width"), "292px");
  EXPECT_EQ(p.cstyle("a", "padding-left"), "4px");
  EXPECT_EQ(p.cstyle("a", "inset-inline-start"), "auto");
  EXPECT_EQ(p.cstyle("a", "max-width"), "none");
  // The host records one entry for each read above, in order, and true marks those that forced
  // layout. Width, padding-left and the inset need geometry; color and max-width do not. A
  // property moved from one group to the other changes this list, so an unneeded layout is caught
  // as well as a missing one.
  EXPECT_EQ(p.host->flushes, (std::vector<bool>{false, true, true, true, false}));
}

TEST(CssNatives, LayoutTimeDoesNotCountTowardTheScriptDeadline) {
  CssPage p("<div id=a></div>");
  // Every flush now takes at least 30 milliseconds, which gives the native a measurable time to
  // add to the deadline. The checks use lower bounds only, because a sleep may run longer than
  // asked.
  p.host->flush_delay = std::chrono::milliseconds(30);
  auto deadline = js::Clock::now() + std::chrono::seconds(1);
  p.realm().deadline = deadline;
  p.cstyle("a", "width");
  // The native must move the deadline back by the time the flush took. Otherwise a slow layout
  // would use up the script's own allowance.
  EXPECT_GE(*p.realm().deadline - deadline, std::chrono::milliseconds(30));
  // The already extended deadline becomes the new starting point, so the next bound covers just
  // the two calls that follow. A rectangle and a rendered text flush once each, giving 2 * 30 = 60
  // milliseconds.
  deadline = *p.realm().deadline;
  p.call(js::n_rect, {p.num(p.id("a"))});
  p.inner_text("a");
  EXPECT_GE(*p.realm().deadline - deadline, std::chrono::milliseconds(60));
  // With no deadline armed nothing is set.
  p.realm().deadline.reset();
  // The flush is still slow here, so a native that added the elapsed time without looking would
  // have to invent a deadline. The field must stay empty.
  p.cstyle("a", "width");
  EXPECT_FALSE(p.realm().deadline);
}

TEST(CssNatives, RenderedText) {
  // The element with id t is the one read, and the surrounding markup decides how it is treated.
  // When t itself is not displayed its whole text is returned, display being ignored, yet content
  // inside a closed details element reads as empty. A paragraph asks for a blank line around it,
  // adjoining blocks for a single line break.
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {"<div id=t>A<div>B</div></div>", "A\nB"},
      {"<div id=t><p>X</p><p>Y</p></div>", "X\n\nY"},
      {"<div id=t>  hello   world  </div>", "hello world"},
      {"<div id=t><span>A </span><span> B</span></div>", "A B"},
      {"<table id=t><tr><td>1</td><td>2</td></tr></table>", "1\t2"},
      {"<table id=t><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>", "1\t2\n3\t4"},
      {"<div id=t>a<br>b</div>", "a\nb"},
      {"<div id=t style='display:none'>a<span>b</span></div>", "ab"},
      {"<div id=t>a<span style='display:none'>b</span><span style='visibility:hidden'>c</span>d</div>", "ad"},
      {"<div id=t>a<script>x</script><style>y</style><template>z</template>b</div>", "ab"},
      {"<pre id=t>a  b  \n c\t</pre>", "a  b  \n c\t"},
      {"<div id=t style='white-space: pre-line'>  a   b  \n  c </div>", "a b\nc"},
      {"<div id=t><p>one</p>two<br><br>three</div>", "one\n\ntwo\n\nthree"},
      // A closed details element shows its first summary alone; open, all.
      {"<div id=t><details>a<summary>s</summary><summary>t</summary><p>b</p></details></div>", "s"},
      {"<div id=t><details open><summary>s</summary>b</details></div>", "s\nb"},
      {"<details><summary>s</summary><p id=t>hidden <b>text</b></p></details>", ""},
  };
  for (const Case& c : cases) {
    // Each case gets a page of its own, so styles or boxes from one cannot affect the next. The
    // body tag in front makes the parser start in the body, whatever element the case begins with.
    CssPage p(std::string("<body>") + c.body);
    EXPECT_EQ(p.inner_text("t"), c.text) << c.body;
  }
  CssPage p("<div id=t>x</div>");
  // An unknown node is undefined, not the empty string, which is a legitimate answer for an
  // element that shows no text.
  EXPECT_EQ(p.call(js::n_inner_text, {p.num(100000)}), "undefined");
}

TEST(CssNatives, MediaQueriesReadTheHostAtEveryCall) {
  CssPage p("<div></div>");
  auto mq = [&p](std::string_view q) { return p.call(js::n_mq, {p.str(q)}); };
  // An empty query matches everything. The width query holds because the test host starts with a
  // viewport 800 pixels wide; the checks below shrink it to 400 to turn the same query false.
  for (const char* q : {"", "screen", "all", "not print", "(min-width: 500px)"}) EXPECT_EQ(mq(q), "true") << q;
  for (const char* q : {"print", "(prefers-color-scheme: dark)", "(min-resolution: 2dppx)"}) {
    EXPECT_EQ(mq(q), "false") << q;
  }
  // The host's values are changed directly, with no event or notice to the engine. The queries are
  // then asked again in the same words, so an answer remembered from the first round would show up
  // as a failure.
  p.host->viewport = {400, 300};
  p.host->dark = true;
  p.host->dpr = 2;
  EXPECT_EQ(mq("(min-width: 500px)"), "false");
  EXPECT_EQ(mq("(prefers-color-scheme: dark)"), "true");
  EXPECT_EQ(mq("(min-resolution: 2dppx)"), "true");
  EXPECT_EQ(p.call(js::n_dpr), "2");
}

TEST(CssNatives, StyledTellsWhetherTheHostHoldsAStyle) {
  CssPage p("<div id=a>t</div><div id=b style='display: none'></div>");
  EXPECT_EQ(p.call(js::n_styled, {p.num(p.id("a"))}), "true");
  // The count is taken after the first query so that the last check can prove a negative: asking
  // about a node that does not exist must answer false without making the host do any work.
  size_t flushes = p.host->flushes.size();
  EXPECT_EQ(p.call(js::n_styled, {p.num(100000)}), "false");
  EXPECT_EQ(p.host->flushes.size(), flushes);
}

TEST(CssNatives, ComputedStyleDeclarationsReadLiveValues) {
  CssPage p("<style>#a { margin-left: 10% } .big { font-size: 20px }</style><div id=a style='color: red'>x</div>");
  // The box has no padding or border, so the used width is the full 100px. The margin is a
  // percentage in the sheet and still reads 10%, which shows that a box does not turn every length
  // into pixels.
  p.host->rects[p.id("a")] = {0, 0, 100, 18};
  // A script failure is turned into text starting with "Err: ", so it appears in the comparison
  // and no error is dereferenced by mistake. The same helper is repeated in the tests below that
  // run script on a CssPage.
  auto eval = [&p](std::string_view code) {
    auto r = p.engine->eval(code);
    return r ? *r : "Err: " + r.error();
  };
  // The variables are declared with var at the top level and stay available to the later
  // evaluations, which all use the one declaration object taken here. That is what makes the
  // checks test liveness.
  eval("var a = document.getElementById('a'); var cs = getComputedStyle(a);");
  EXPECT_EQ(eval("[cs.color, cs.marginLeft, cs.width, cs.getPropertyValue('font-size')].join()"),
            "rgb(255, 0, 0),10%,100px,16px");
  // The class is added after the declaration object was made, and the same object must report the
  // new size. Nothing asks for a second getComputedStyle.
  EXPECT_EQ(eval("a.className = 'big'; cs.fontSize"), "20px");
  // The length counts the names a computed declaration lists, so adding a listed property means
  // changing 328 here. A name sorting before accent-color would also change the first item. The
  // trailing comma is the empty priority, as computed values have none.
  EXPECT_EQ(eval("[cs.length, cs.item(0), cs[0], cs.willChange, cs.getPropertyPriority('color')].join()"),
            "328,accent-color,accent-color,auto,");
  EXPECT_EQ(eval("try { cs.setProperty('color', 'blue') } catch (e) { e.name + ': ' + e.message }"),
            "NoModificationAllowedError: Failed to execute 'setProperty' on 'CSSStyleDeclaration': These styles "
            "are computed, and therefore read-only.");
  // Removing is quietly ignored and returns an empty string, while setting throws, as checked
  // above. The last part confirms that the colour survived the attempt.
  EXPECT_EQ(eval("[cs.removeProperty('color'), cs.cssText, cs.color].join('|')"), "||rgb(255, 0, 0)");
  // The page has no rule that generates a ::before box, so its content reads none and its other
  // properties read empty. An empty or null second argument, checked next, means the element
  // itself.
  EXPECT_EQ(eval("const ps = getComputedStyle(a, '::before'); [ps.content, ps.color].join('|')"), "none|");
  EXPECT_EQ(eval("getComputedStyle(a, '') !== cs && getComputedStyle(a, null).color"), "rgb(255, 0, 0)");
  EXPECT_EQ(eval("try { getComputedStyle({}) } catch (e) { e.message }"),
            "Failed to execute 'getComputedStyle' on 'Window': parameter 1 is not of type 'Element'.");
}

// contain, content-visibility and contain-intrinsic-size read back as
// Chromium serialises them; content-visibility: auto shows the intrinsic
// sizes as remembered (auto).
TEST(CssNatives, ContainmentComputedValues) {
  CssPage p("<div id=a></div>");
  auto eval = [&p](std::string_view code) {
    auto r = p.engine->eval(code);
    return r ? *r : "Err: " + r.error();
  };
  // read() rewrites the whole style attribute and then reads through the one declaration object
  // made here, so a case never inherits declarations from the previous one. Serialization and
  // liveness are tested together.
  eval("var a = document.getElementById('a'); var cs = getComputedStyle(a);"
       "function read(style, name) { a.setAttribute('style', style); return cs.getPropertyValue(name); }");
  // The style is pasted into a script string in single quotes and must not contain one. The four
  // containment words together read as strict and three of them as content; a repeated word makes
  // the declaration invalid. A length of 2em reads 32px at the default size, and an unset axis is
  // written as none beside it.
  struct Case {
    const char* style;
    const char* name;
    const char* value;
  } cases[] = {
      {"", "contain", "none"},
      {"contain: size layout paint style", "contain", "strict"},
      {"contain: paint style layout", "contain", "content"},
      {"contain: paint layout", "contain", "layout paint"},
      {"contain: paint inline-size", "contain", "inline-size paint"},
      {"contain: paint paint", "contain", "none"},
      {"", "content-visibility", "visible"},
      {"content-visibility: HIDDEN", "content-visibility", "hidden"},
      {"", "contain-intrinsic-size", "none"},
      {"contain-intrinsic-size: 1px auto 5000px", "contain-intrinsic-size", "1px auto 5000px"},
      {"contain-intrinsic-size: 1px auto 5000px", "contain-intrinsic-height", "auto 5000px"},
      {"contain-intrinsic-size: auto 10px", "contain-intrinsic-size", "auto 10px"},
      {"contain-intrinsic-size: auto none", "contain-intrinsic-width", "auto none"},
      {"contain-intrinsic-width: 2em", "contain-intrinsic-size", "32px none"},
      {"contain-intrinsic-block-size: 4px", "contain-intrinsic-height", "4px"},
      {"contain-intrinsic-inline-size: 5px", "contain-intrinsic-width", "5px"},
      {"contain-intrinsic-size: -1px", "contain-intrinsic-size", "none"},
      {"content-visibility: auto", "contain-intrinsic-size", "auto none"},
      {"content-visibility: auto; contain-intrinsic-size: 7px 8px", "contain-intrinsic-size", "auto 7px auto 8px"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("read('") + c.style + "', '" + c.name + "')"), c.value) << c.style;
  }
  // Support queries and the attribute names on the two kinds of declaration come from tables of
  // their own, so a property can parse and serialize yet be missing here. This check ties them
  // together.
  EXPECT_EQ(eval("[CSS.supports('contain', 'strict'), CSS.supports('contain-intrinsic-size', 'auto 1px'),"
                 "'containIntrinsicSize' in cs, 'contentVisibility' in a.style].join()"),
            "true,true,true,true");
}

// The font shorthand reads back as Chromium writes it: the parts that are not
// normal, the line height after a slash, the families; a stretch no keyword
// names leaves it empty. With no family set it names the standard font.
TEST(CssNatives, ComputedFontShorthand) {
  CssPage p("<div id=a></div>");
  auto eval = [&p](std::string_view code) {
    auto r = p.engine->eval(code);
    return r ? *r : "Err: " + r.error();
  };
  // The font is read twice, by attribute and by property name, and both texts must agree. The
  // comparison in the loop repeats the expected value on each side of the bar for this reason.
  eval("var a = document.getElementById('a'); var cs = getComputedStyle(a);"
       "function read(style) { a.setAttribute('style', style); return cs.font + '|' + cs.getPropertyValue('font'); }");
  // Unitless line heights are written as used lengths: 1.5 at 20px reads 30px. A lone monospace
  // family brings its own default size of 13px. At 80% the stretch falls between the keywords, so
  // the shorthand has no text, although the longhands still have values.
  struct Case {
    const char* style;
    const char* value;
  } cases[] = {
      {"", "16px \"Times New Roman\""},
      {"font: italic bold 12px/30px Georgia, serif", "italic 700 12px / 30px Georgia, serif"},
      {"font-size: 20px; line-height: 1.5; font-family: Arial", "20px / 30px Arial"},
      {"font-stretch: condensed; font-weight: 300; font-family: a b", "300 condensed 16px \"a b\""},
      {"font-stretch: 80%", ""},
      {"font-style: oblique 20deg; font-family: monospace", "oblique 20deg 13px monospace"},
      {"font-weight: 900; font-stretch: ultra-expanded; line-height: 12px; font-family: x",
       "900 ultra-expanded 16px / 12px x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("read('") + c.style + "')"), std::string(c.value) + "|" + c.value) << c.style;
  }
}

// Family names keep the case they were written in, through a rule, an
// inline style, inheritance and "inherit", as Chromium shows them.
TEST(CssNatives, ComputedFontFamiliesKeepTheirCase) {
  // The three elements get the family in different ways: the div from the rule, the first
  // paragraph by inheritance and the second through the inherit keyword. A list lowered on any of
  // these paths would differ from the other two. The last paragraph is left for the inline style
  // set by script.
  CssPage p("<style>#a { font-family: Helvetica Neue, Arial }</style>"
            "<div id=a><p id=b>x</p><p id=c style='font-family: inherit'>y</p><p id=d>z</p></div>");
  auto eval = [&p](std::string_view code) {
    auto r = p.engine->eval(code);
    return r ? *r : "Err: " + r.error();
  };
  EXPECT_EQ(eval("['a', 'b', 'c'].map(i => getComputedStyle(document.getElementById(i)).fontFamily).join('|')"),
            "\"Helvetica Neue\", Arial|\"Helvetica Neue\", Arial|\"Helvetica Neue\", Arial");
  EXPECT_EQ(eval("var d = document.getElementById('d'); d.style.fontFamily = 'GEORGIA, serif';"
                 "getComputedStyle(d).fontFamily"),
            "GEORGIA, serif");
  // The same family in another case must replace the one just set. If two spellings were treated
  // as equal the old text would remain.
  EXPECT_EQ(eval("d.style.fontFamily = 'georgia'; getComputedStyle(d).fontFamily"), "georgia");
}

// The indexed properties of computed and inline declarations name their
// properties in order, as item() does: read-only, enumerable, listed by
// Object.keys, `in` below the length only; writes to an index are ignored
// (a TypeError in strict code) and other keys are the object's own. The
// answers are those of headless Chromium; the steps run in order on one page.
TEST(CssNatives, DeclarationsIndexTheirPropertyNames) {
  CssPage p("<div id=a style='color: red; margin-left: 4px'>x</div>");
  p.host->rects[p.id("a")] = {0, 0, 100, 18};
  // The computed and the inline declaration of one element are tested side by side. The first
  // lists a fixed set of names, the second only what the attribute holds, so its indexes appear
  // and vanish as the steps edit the style.
  p.engine->eval("var a = document.getElementById('a'), cs = getComputedStyle(a), s = a.style;");
  // The steps depend on one another. Names that look like numbers but are not written as an index,
  // such as '01', become ordinary properties, and 4294967295 is past the largest array index.
  // After color is removed margin-left moves down to index 0, and removing the attribute at the
  // end empties the inline list while the object stays the same.
  const std::pair<const char*, const char*> steps[] = {
      {"[cs[0] === cs.item(0), cs[cs.length - 1] === cs.item(cs.length - 1), typeof cs[0], String(cs[cs.length])]"
       ".join()",
       "true,true,string,undefined"},
      {"[0 in cs, (cs.length - 1) in cs, cs.length in cs, '0' in cs].join()", "true,true,false,true"},
      {"Object.keys(cs).slice(0, 3).join()", "0,1,2"},
      {"(d => [d.value === cs.item(1), d.writable, d.enumerable, d.configurable].join())"
       "(Object.getOwnPropertyDescriptor(cs, 1))",
       "true,false,true,true"},
      {"cs[0] = 'zz'; cs[5000] = 'zz'; [cs[0] === cs.item(0), String(cs[5000]), 5000 in cs, delete cs[0], 0 in cs]"
       ".join()",
       "true,undefined,false,false,true"},
      {"(function () { 'use strict'; try { cs[0] = 'zz'; return 'no' } catch (e) { return e.name } })()", "TypeError"},
      {"try { Object.defineProperty(cs, 1, {value: 'q'}); 'no' } catch (e) { e.name }", "TypeError"},
      {"cs.foo = 1; cs['01'] = 2; [cs.foo, cs['01'], Object.keys(cs).includes('foo')].join()", "1,2,true"},
      // The indexes list before the keys a page added, as on any object.
      {"var k = Object.keys(cs); [k[cs.length - 1] === String(cs.length - 1), k[cs.length], k[cs.length + 1]].join()",
       "true,foo,01"},
      {"(ps => [ps[0] === ps.item(0), typeof ps[0]].join())(getComputedStyle(a, '::before'))", "true,string"},
      {"[s[0], s[1], String(s[2]), s.length, 1 in s, 2 in s].join()", "color,margin-left,undefined,2,true,false"},
      {"Object.keys(s).slice(0, s.length).join()", "0,1"},
      {"s.bar = 3; var j = Object.keys(s); delete s.bar; j.join()", "0,1,bar"},
      {"s.paddingTop = '3px'; [s[2], s.length].join()", "padding-top,3"},
      {"s.removeProperty('color'); [s[0], s[1], String(s[2])].join()", "margin-left,padding-top,undefined"},
      {"s[0] = 'zz'; s[7] = 'zz'; [s[0], String(s[7]), 7 in s].join()", "margin-left,undefined,false"},
      {"(function () { 'use strict'; try { s[1] = 'zz'; return 'no' } catch (e) { return e.name } })()", "TypeError"},
      {"[String(s[-1]), String(s['00']), String(s['0.0']), String(s[4294967295])].join()",
       "undefined,undefined,undefined,undefined"},
      {"[...s].join()", "margin-left,padding-top"},
      {"a.removeAttribute('style'); [s.length, String(s[0]), 0 in s].join()", "0,undefined,false"},
  };
  for (auto [code, expected] : steps) {
    auto r = p.engine->eval(code);
    EXPECT_EQ(r ? *r : "Err: " + r.error(), expected) << code;
  }
}

// :checked follows a box's checkedness, which scripts and clicks set apart
// from the checked attribute, and the computed style follows it.
TEST(CssNatives, CheckedFollowsCheckednessNotTheAttribute) {
  // Each control is followed by an element that a sibling rule turns red when the control is
  // checked, so the style can be compared with matches(). The text field has the value "on", which
  // must not be taken for checkedness.
  CssPage p("<style>:checked + i { color: red }</style><input type=checkbox id=c><i id=ci></i>"
            "<input type=checkbox id=d checked><i id=di></i>"
            "<input type=radio name=g id=r1 checked><i id=r1i></i><input type=radio name=g id=r2><i id=r2i></i>"
            "<input id=t value=on><i id=ti></i>");
  auto eval = [&p](std::string_view code) {
    auto r = p.engine->eval(code);
    return r ? *r : "Err: " + r.error();
  };
  // state() writes one entry per control: 1 or 0 from matches(), then an r when the following
  // element is red. "1r" means that selector matching and the computed style agree, and a lone 1
  // would reveal a stale style.
  eval("var $ = id => document.getElementById(id);"
       "function state() { return ['c', 'd', 'r1', 'r2', 't'].map(id => +$(id).matches(':checked') +"
       "  (getComputedStyle($(id + 'i')).color === 'rgb(255, 0, 0)' ? 'r' : '')).join(); }");
  // The state carries over from case to case. Clicking r2 clears r1, which is in the same group,
  // leaving two checked controls on the page. In the last case the second box only regains its
  // attribute: script has already set its checkedness, so it stays off.
  js_test::EvalCase cases[] = {
      {"state()", "0,1r,1r,0,0"},
      {"$('c').checked = true; $('d').checked = false; state()", "1r,0,1r,0,0"},
      {"$('r2').click(); state() + ' ' + document.querySelectorAll(':checked').length", "1r,0,0,1r,0 2"},
      {"$('c').click(); $('d').defaultChecked = true; state()", "0,0,0,1r,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.code), c.want) << c.code;
  // The page's restyle learns of a box that turned and of a text field's
  // new value, as changes of their states, and of nothing else: not of a
  // state that leaves a control as it was.
  p.document->borrow_mut()->changes.entries.clear();
  // Four writes are made and two entries are expected. The first turns the box on, the second
  // repeats it, the third sets a radio button that is already checked, and the last changes the
  // field's value. The log was emptied just before so that the earlier cases do not count.
  eval("$('c').checked = true; $('c').checked = true; $('r2').checked = true; $('t').value = 'x';");
  std::string noted;
  for (const auto& e : p.document->borrow()->changes.entries) {
    // An entry of another kind is labelled "other:" and an unexpected node "?", so a surplus entry
    // makes the final comparison fail with a text that shows what was logged.
    const bool state = e.kind == dom::ChangeLog::Kind::State;
    noted += (state ? "state:" : "other:") + std::string(e.node == p.id("c") ? "c" : e.node == p.id("t") ? "t" : "?") + " ";
  }
  EXPECT_EQ(noted, "state:c state:t ");
}

TEST(CssNatives, BoxesViewportAndScrolling) {
  CssPage p("<div id=a></div><div id=b></div>");
  p.host->rects[p.id("a")] = {1, 2.5f, 30, 40};
  EXPECT_EQ(p.call(js::n_rect, {p.num(p.id("a"))}), "1,2.5,30,40");
  EXPECT_EQ(p.call(js::n_rect, {p.num(p.id("b"))}), "undefined");
  // Both reads forced layout, including the one for the element without a box. The native cannot
  // know that there is no box until layout has run.
  EXPECT_EQ(p.host->flushes, (std::vector<bool>{true, true}));
  // A node that does not exist is refused before any flush. The size check below would catch a
  // third entry.
  EXPECT_EQ(p.call(js::n_rect, {p.num(100000)}), "undefined");
  EXPECT_EQ(p.host->flushes.size(), 2u);
  p.host->scroll = {5, 6};
  EXPECT_EQ(p.call(js::n_scroll), "5,6");
  EXPECT_EQ(p.call(js::n_viewport), "800,600");
  // The number comes from the test host. It is read twice because asking for the generation must
  // not itself advance it, or script that compares two readings would always see a change.
  EXPECT_EQ(p.call(js::n_layout_gen), "7");
  EXPECT_EQ(p.call(js::n_layout_gen), "7");
  // x passes below 0 (a right-to-left page scrolls left of 0) for the host
  // to hold to the page's range; y does not, nor what is not finite.
  p.call(js::n_scroll_to, {p.num(-5), p.num(NAN)});
  p.call(js::n_scroll_to, {p.num(10.5), p.num(INFINITY)});
  p.call(js::n_scroll_to, {p.num(-INFINITY), p.num(-3)});
  using P = std::pair<float, float>;
  // The three calls give these pairs in order. The finite x values -5 and 10.5 pass unchanged and
  // the infinite one becomes 0. None of the three y values gets through: NaN and infinity are not
  // finite, and -3 is below zero.
  EXPECT_EQ(p.host->scrolled_to, (std::vector<P>{{-5, 0}, {10.5f, 0}, {0, 0}}));
}

}  // namespace

// ---- the prelude's CSS object model ----

namespace {

using js_test::Page;

TEST(CssObjectModel, EscapeAndSupports) {
  Page p;
  // Backslashes are halved twice, once by C++ and once by the script. A digit that starts a name
  // is escaped by its code, and the space after it ends the escape so that the next letter is not
  // read as part of the number: 1a becomes \31 a. The NUL is made by a script escape, so no C++
  // string here contains one.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"CSS.escape('1a')", "\\31 a"},
      {"CSS.escape('-')", "\\-"},
      {"CSS.escape('-1x')", "-\\31 x"},
      {"CSS.escape('a\\u0000b\\u0007')", "a\uFFFDb\\7 "},
      {"CSS.escape('a b#c_d-é')", "a\\ b\\#c_d-é"},
      {"CSS.supports('display', 'flex')", "true"},
      {"CSS.supports('(display: flex)')", "true"},
      {"CSS.supports('display:flex')", "true"},
      {"CSS.supports('display', '  ')", "false"},
      {"CSS.supports('no-such-thing', '1')", "false"},
      {"CSS.supports('--anything', '1')", "true"},
      {"CSS.supports('WEBKIT-TRANSFORM', 'none')", "false"},
      {"CSS.supports('-WEBKIT-TRANSFORM', 'none')", "true"},
      {"CSS.supports('not a declaration')", "false"},
      {"CSS.supports('( display :  grid  )')", "true"},
      {"CSS.supports('(display:)')", "false"},
      {"CSS.supports(': flex')", "false"},
      // A long text is read in linear time (a backtracking pattern took seconds here).
      {"const t0 = Date.now(); const long = 'a:' + ' '.repeat(40000) + 'x ' + ' '.repeat(40000) + 'y';"
       "[CSS.supports(long), Date.now() - t0 < 1000].join()",
       "false,true"},
      {"CSS.px(3)", "3px"},
      {"try { CSS.escape() } catch (e) { e.constructor.name }", "TypeError"},
      {"Object.prototype.toString.call(CSS)", "[object CSS]"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

TEST(CssObjectModel, RectanglesAndPoints) {
  Page p;
  // A negative width puts the right edge to the left of x. Left is the smaller of 10 and 10 - 5
  // and right is the larger, so they read 5 and 10 while x and width keep what was passed.
  EXPECT_EQ(p.eval("const r = new DOMRect(10, 10, -5, 4); [r.left, r.right, r.top, r.bottom].join()"), "5,10,10,14");
  // The string '1' is converted to a number, and an omitted size counts as 0. The order of the
  // keys in the JSON text is part of what is tested.
  EXPECT_EQ(p.eval("JSON.stringify(new DOMRectReadOnly('1', 2))"),
            "{\"x\":1,\"y\":2,\"width\":0,\"height\":0,\"top\":2,\"right\":1,\"bottom\":2,\"left\":1}");
  EXPECT_EQ(p.eval("const f = DOMRect.fromRect({ width: 3 }); [f instanceof DOMRect, f.x, f.width].join()"), "true,0,3");
  // Missing coordinates default to 0, except w, which defaults to 1 so that the point is an
  // ordinary position.
  EXPECT_EQ(p.eval("const q = DOMPoint.fromPoint({ x: 2 }); [q.x, q.y, q.z, q.w, q instanceof DOMPoint].join()"),
            "2,0,0,1,true");
  // A read-only point is no DOMPoint and keeps its numbers.
  EXPECT_EQ(p.eval("const o = DOMPointReadOnly.fromPoint({ y: 3 }); o.y = 9;"
                   "[o.y, o instanceof DOMPoint, q instanceof DOMPointReadOnly, Object.prototype.toString.call(o)].join()"),
            "3,false,true,[object DOMPointReadOnly]");
  EXPECT_EQ(p.eval("try { DOMRectList() } catch (e) { e.message }"), "Illegal constructor");
  // A list cannot be constructed by a page, so an array is given the prototype by hand. Asking for
  // an item past the end gives null, which join() writes as nothing; that is the gap between the
  // two commas.
  EXPECT_EQ(p.eval("const l = Object.setPrototypeOf([r], DOMRectList.prototype);"
                   "[l.item(0) === r, l.item(1), l.length, Object.keys(DOMRectList.prototype)].join()"),
            "true,,1,item");
}

TEST(CssObjectModel, DeclarationsHaveAnAccessorPerPropertyForm) {
  Page p;
  EXPECT_EQ(p.eval("try { new CSSStyleDeclaration() } catch (e) { e.constructor.name + ': ' + e.message }"),
            "TypeError: Illegal constructor");
  // One property is reachable under several spellings: camel case, dashed, and vendor prefixes
  // with and without a capital. They are looked up on the prototype, so no element or parsed style
  // is needed.
  EXPECT_EQ(p.eval("const d = CSSStyleDeclaration.prototype; ['webkitTransform', 'WebkitTransform', "
                   "'-webkit-transform', 'mozTransform', 'msTransform', 'oTransform', 'backgroundColor', "
                   "'background-color', 'cssFloat', 'float', 'zIndex'].every(n => n in d)"),
            "true");
  EXPECT_EQ(p.eval("Object.getOwnPropertyDescriptor(CSSStyleDeclaration.prototype, 'color').enumerable"), "true");
  // The older names must be the very same constructors and not look-alikes, or instanceof would
  // give different answers through the two names. The value printed is the media rule's type
  // number.
  EXPECT_EQ(p.eval("CSS2Properties === CSSStyleDeclaration && StyleSheet === CSSStyleSheet && CSSRule.MEDIA_RULE"),
            "4");
}

// A declaration lists only its interface's names and its own indexes, and its members keep
// working when a page replaces the array methods.
TEST(CssObjectModel, DeclarationsShowNoInternalNames) {
  Page p("<!doctype html><body><p id=a style='color: red; margin: 1px !important'></p>");
  // Both variables are shared by the steps below. The element lists five names, color and the four
  // sides of margin, which is where the indexes 0 to 4 in the second step come from.
  p.run("var s = document.getElementById('a').style, P = CSSStyleDeclaration.prototype;");
  // The third step replaces the array methods with ones that throw, and they stay replaced for the
  // steps after it. Steps that need filter() themselves therefore have to come earlier. From then
  // on answers are put together with + and not with join().
  js_test::expect_all(p, {
      {"Object.getOwnPropertyNames(P).filter(k => k[0] === '_').join()", ""},
      {"['cssText', 'length', 'item', 'getPropertyValue', 'getPropertyPriority', 'setProperty', 'removeProperty',"
       "'parentRule', 'cssFloat'].every(k => Object.hasOwn(P, k)) + ' ' + Object.getOwnPropertyNames(s).join()",
       "true 0,1,2,3,4"},
      {"['find', 'findIndex', 'filter', 'slice', 'splice', 'map', 'join', 'push'].forEach(k => {"
       "  Array.prototype[k] = function () { throw new Error('page ' + k); }; });"
       "s.color + ' ' + s.getPropertyPriority('margin') + ' ' + s.cssText", "red important color: red; margin: 1px !important;"},
      {"s.setProperty('color', 'blue'); s.padding = '2px'; s.removeProperty('margin') + ' ' + s.cssText",
       "1px color: blue; padding: 2px;"},
      {"s.cssText = 'top: 1px; top: 2px; left: 0'; s.length + ' ' + s.item(0) + ' ' + s.cssText",
       "2 top top: 2px; left: 0px;"},
      {"try { P.getPropertyValue.call({}, 'color') } catch (e) { e.constructor.name }", "TypeError"},
  });
}

// Declarations parse and sheets keep their rules with the string, pattern
// and array methods a page replaced, and a sheet lists no internal names.
TEST(CssObjectModel, StyleTextIgnoresBuiltInsAPageReplaced) {
  Page p("<!doctype html><body><p id=a style='COLOR: red; margin: 1px !important'></p>");
  // The built-ins are replaced after the page has loaded but before the style text is parsed by
  // the checks below. The sheet is constructed first, so the failures would come from the edits
  // and reads that follow. The forEach method is left alone because this setup uses it.
  p.run("var s = document.getElementById('a').style, sheet = new CSSStyleSheet();"
        "function fail() { throw new Error('page built-in'); }"
        "['indexOf', 'slice', 'trim', 'startsWith', 'toLowerCase', 'toUpperCase'].forEach(function (k) {"
        "  String.prototype[k] = fail; });"
        "RegExp.prototype.exec = RegExp.prototype.test = fail;"
        "['splice', 'map', 'join'].forEach(function (k) { Array.prototype[k] = fail; });");
  // In the fourth step rules go in at index 0, 1 and 0 again, giving i, b and the media rule.
  // deleteRule(-1) takes the last one, leaving two with i first. The list held in r is live: it is
  // not fetched again after the deletion.
  js_test::expect_all(p, {
      {"s.color + ' ' + s.getPropertyPriority('Margin') + ' ' + s.getPropertyValue('MARGIN')", "red important 1px"},
      {"s.cssText = ' Top : 1px ;--X: a;left: 2px  ! IMPORTANT'; s.cssText",
       "top: 1px; --X: a; left: 2px !important;"},
      {"s.setProperty('Color', ' blue ', 'IMPORTANT'); s.getPropertyValue('color') + ' ' + s.getPropertyPriority('color')",
       "blue important"},
      {"sheet.insertRule('b { color: red }'); sheet.insertRule('@MEDIA print { a {} }', 1); sheet.insertRule('i {}');"
       "var r = sheet.cssRules, before = r.length + ' ' + r[2].type + ' ' + r[1].selectorText;"
       "sheet.deleteRule(-1); before + ' ' + r.length + ' ' + r[0].selectorText", "3 4 b 2 i"},
      {"Object.getOwnPropertyNames(sheet).concat(Object.getOwnPropertyNames(CSSStyleSheet.prototype))"
       "  .filter(function (k) { return k[0] === '_'; }).length", "0"},
  });
}

TEST(CssObjectModel, SheetRulesInsertDeleteAndRange) {
  Page p;
  // The inserted rules get the indexes 0, 1 and 2, the first by default. The link is created with
  // the same address as the sheet's constructor argument, so that the end of the test can tell a
  // page-made sheet from one that belongs to an element.
  p.run("var s = new CSSStyleSheet(null, 'https://example.test/a.css');"
        "var link = document.createElement('link'); link.rel = 'stylesheet'; link.href = 'https://example.test/a.css';"
        "s.insertRule('b { color: red }'); s.insertRule('@media print { a {} }', 1);"
        "s.insertRule('@font-face { }', 2);");
  EXPECT_EQ(p.eval("s.cssRules.map(r => r.type + ':' + r.selectorText).join('|')"), "1:b|4:undefined|5:undefined");
  // An insertion may go at most one past the last rule. With three rules 5 is out of range, and so
  // is -1, unlike in deleteRule, where -1 stands for the last rule.
  EXPECT_EQ(p.eval("try { s.insertRule('x {}', 5) } catch (e) { e.name + ' ' + e.code }"), "IndexSizeError 1");
  EXPECT_EQ(p.eval("try { s.insertRule('x {}', -1) } catch (e) { e.name }"), "IndexSizeError");
  // addRule appends when no index is given and, in this engine, answers the index of the new rule,
  // here 3.
  EXPECT_EQ(p.eval("s.addRule('i', 'color: blue')"), "3");
  EXPECT_EQ(p.eval("s.cssRules[3].cssText + '|' + (s.rules === s.cssRules)"), "i { color: blue; }|true");
  // Starting from four rules, -1 removes the last, 10 is out of range and ignored, and
  // removeRule(0) removes the first. The media rule and the font face remain, in that order.
  p.run("s.deleteRule(-1); s.deleteRule(10); s.removeRule(0);");
  EXPECT_EQ(p.eval("s.cssRules.map(r => r.cssText).join('|')"), "@media print {\n  a { }\n}|@font-face { }");
  // A page's own constructor arguments make no element's sheet.
  EXPECT_EQ(p.eval("[s.href, s.ownerNode, s.disabled, s.type, s.title, s.media.length].join()"),
            ",,false,text/css,,0");
  // The sheet of a link is the same object on every read, so a page can keep state on it or
  // compare it.
  EXPECT_EQ(p.eval("[link.sheet.href, link.sheet.ownerNode === link, link.sheet === link.sheet].join()"),
            "https://example.test/a.css,true,true");
}

}  // namespace

namespace {

// The inline declaration over the style attribute: element.style.
TEST(InlineStyle, DeclarationsFollowTheStyleAttribute) {
  js_test::Page p("<!doctype html><body><div id=a></div></body>");
  p.run("var a = document.getElementById('a'); var s = a.style;");
  // The cases run in order on one element. When a text repeats a name the later declaration takes
  // its place at the end, so top:1px; left:2px; top:3px lists left before top. The url with a
  // semicolon counts ten names: nine longhands of background and one for content. Custom
  // properties keep their case and so are not found under another one.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"s.setProperty('COLOR', 'red'); a.getAttribute('style')", "color: red;"},
      {"s.setProperty('margin', '0'); a.getAttribute('style')", "color: red; margin: 0px;"},
      {"s.setProperty('color', 'blue', 'IMPORTANT'); s.cssText", "color: blue !important; margin: 0px;"},
      {"s.getPropertyPriority('color') + '|' + s.getPropertyValue('Color')", "important|blue"},
      {"s.cssText = 'top:1px; left:2px; top:3px; a:4'; [s.length, s.item(0), s.item(1), s.a].join()", "2,left,top,"},
      {"s.getPropertyValue('top') + '|' + s.getPropertyValue('a')", "3px|"},
      {"s.cssText = 'background: url(a;b) no-repeat; content: \"x;y\"'; s.length + '|' + s.background",
       "10|url(\"a;b\") no-repeat"},
      {"s.cssText = 'color: red ! IMPORTANT'; s.cssText", "color: red !important;"},
      {"s.color = ''; a.getAttribute('style')", ""},
      {"s.webkitTransform = 'none'; [s.WebkitTransform, s['-webkit-transform'], a.getAttribute('style')].join('|')",
       "none|none|-webkit-transform: none;"},
      {"s.cssFloat = 'left'; s.getPropertyValue('float')", "left"},
      {"s.removeProperty('float') + '|' + s.removeProperty('float')", "left|"},
      {"s.setProperty('--Custom', ' x '); s.getPropertyValue('--Custom') + '|' + s.getPropertyValue('--custom')",
       "x|"},
      {"a.setAttribute('style', 'width: 5px'); s.width + '|' + s.length + '|' + [...s].join()", "5px|1|width"},
      {"s.backgroundColor = null; s.zIndex = 3; s.zIndex + '|' + typeof s.zIndex", "3|string"},
      {"a.style === s && s.parentRule === null", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

// Every element with a style attribute's declaration answers the same one
// from its first read on, whatever its class, and the setter still writes it.
TEST(InlineStyle, EachElementKeepsOneDeclaration) {
  // The four elements belong to different classes: plain HTML, a form, SVG and MathML. The getter
  // has to keep one declaration for each of them, and two reads compared with === would expose a
  // new object per read.
  js_test::Page p("<!doctype html><body><div id=a style='color: red'></div><form id=f></form>"
                  "<svg><rect id=r /></svg><math><mi id=m></mi></math></body>");
  // Assigning a string to style writes through to the existing declaration and does not replace
  // it. The comma expression first assigns and then reads the text back from the same element.
  js_test::expect_all(p, {
      {"['a', 'f', 'r', 'm'].map(id => { const e = document.getElementById(id), s = e.style;"
       " return (s === e.style) + ' ' + (s instanceof CSSStyleDeclaration); }).join()",
       "true true,true true,true true,true true"},
      {"var a = document.getElementById('a'); a.style.color + '|' + (a.style = 'width: 2px', a.style.cssText)",
       "red|width: 2px;"},
      {"var g = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'style').get;"
       "g.name + '|' + (g.call(a) === a.style)", "get style|true"},
  });
}

// A declaration set after others, by one step after another, writes the
// attribute that serializing the whole list gives, whoever wrote the
// attribute before (the declaration, the markup or the page).
TEST(InlineStyle, EachSetWritesTheWholeListsText) {
  js_test::Page p("<!doctype html><body><div id=a></div><div id=b style='color:red'></div></body>");
  p.run("var a = document.getElementById('a'), s = a.style, b = document.getElementById('b');");
  // Setting a property that is already present keeps its place, so color stays first when it turns
  // blue. With color, four margin sides, four padding sides and top there are ten names, item 3
  // being margin-bottom and item 9 top. Text written by the page is first read and then rewritten
  // in canonical spacing at the next set.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"s.color = 'red'; s.margin = '0'; s.padding = '1px'; a.getAttribute('style')",
       "color: red; margin: 0px; padding: 1px;"},
      {"s.color = 'blue'; s.top = '2px'; a.getAttribute('style')", "color: blue; margin: 0px; padding: 1px; top: 2px;"},
      {"[s.length, s.item(3), s.item(9), s.top, s.cssText === a.getAttribute('style')].join()",
       "10,margin-bottom,top,2px,true"},
      {"a.setAttribute('style', 'top:1px;  left : 2px'); s.right = '3px'; a.getAttribute('style')",
       "top: 1px; left: 2px; right: 3px;"},
      {"s.removeProperty('top'); s.bottom = '4px'; a.getAttribute('style')", "left: 2px; right: 3px; bottom: 4px;"},
      {"s.cssText = ''; s.zIndex = 1; a.getAttribute('style')", "z-index: 1;"},
      {"s.setProperty('width', '5px', 'important'); s.height = '6px'; a.getAttribute('style')",
       "z-index: 1; width: 5px !important; height: 6px;"},
      {"a.removeAttribute('style'); s.color = 'red'; [s.length, a.getAttribute('style')].join()", "1,color: red;"},
      {"b.style.margin = '0'; b.style.padding = '1px'; b.getAttribute('style')", "color: red; margin: 0px; padding: 1px;"},
      {"b.style.color = ''; b.style.top = '0'; b.getAttribute('style')", "margin: 0px; padding: 1px; top: 0px;"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

// A property set (s.color = ...) is setProperty's work: through a
// setProperty the page put in its place, with its errors, and seen by
// observers and custom element reactions as the attribute write it is.
TEST(InlineStyle, PropertySetsAreSetPropertyCalls) {
  js_test::Page p("<!doctype html><body><div id=a></div></body>");
  // The original setProperty is kept in a variable because the first case replaces it. That case
  // puts it back before it ends, and without this the later cases would record calls but never
  // change a style.
  p.run("var a = document.getElementById('a'), s = a.style, own = CSSStyleDeclaration.prototype.setProperty;");
  // The first case ends with no style attribute, which proves that the assignments did nothing
  // except call the replacement. Names reach it dashed and cssFloat as float. In the second case
  // top is removed and set again, so it moves to the end, while right keeps its place when its
  // value changes.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"var calls = []; CSSStyleDeclaration.prototype.setProperty = function (p, v) { calls.push(p + '=' + v); };"
       "s.marginTop = '1px'; s.cssFloat = 'left'; s['z-index'] = 2;"
       "CSSStyleDeclaration.prototype.setProperty = own; calls.join() + '|' + a.hasAttribute('style')",
       "margin-top=1px,float=left,z-index=2|false"},
      {"s.top = '1px'; s.left = '2px'; s.right = '3px'; s.removeProperty('top'); s.right = '4px'; s.top = ' 5px ';"
       "[a.getAttribute('style'), s.getPropertyValue('right'), s.left, s.length].join('|')",
       "left: 2px; right: 4px; top: 5px;|4px|2px|3"},
      {"a.setAttribute('style', 'top: 1px; left: 2px'); s.left = '3px'; s.width = '1px'; s.top = null;"
       "a.getAttribute('style') + '|' + s.item(1)", "left: 3px; width: 1px;|width"},
      {"var mo = new MutationObserver(() => {}); mo.observe(a, {attributes: true, attributeOldValue: true});"
       "s.color = 'green'; var r = mo.takeRecords(); mo.disconnect(); r.length + '|' + r[0].oldValue",
       "1|left: 3px; width: 1px;"},
      {"var seen = []; customElements.define('x-s', class extends HTMLElement {"
       "  static get observedAttributes() { return ['style']; }"
       "  attributeChangedCallback(n, o, v) { seen.push(n + ':' + o + ':' + v); } });"
       "var x = document.createElement('x-s'); x.style.color = 'red'; x.style.top = '0'; seen.join('|')",
       "style:null:color: red;|style:color: red;:color: red; top: 0px;"},
      {"try { getComputedStyle(a).color = 'blue' } catch (e) { e.name }", "NoModificationAllowedError"},
      {"try { Object.create(CSSStyleDeclaration.prototype).color = 'blue' } catch (e) { e.message }",
       "Illegal invocation"},
  };
  // A set counts as one attribute write: one mutation record with the previous text as old value,
  // and one reaction per set on a custom element, whose first old value is null because the
  // attribute did not exist yet.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

// A sheet's rules are those of its text and the inserted ones in one list,
// serialized; a rule's style and selector edit the sheet, and the cascade
// follows; another origin's link sheet refuses to be read.
TEST(CssObjectModel, SheetRulesListTheTextAndEditIt) {
  // The markup mixes what a list of rules must keep and what it must drop. The bad selector and
  // the unknown at-rule disappear, leaving five rules, and the last one is closed by the end of
  // the text. One link shares the page's origin and the other does not.
  CssPage p("<!doctype html><head><style id=s>/* c */ #p { color: rgb(1, 2, 3) }\n"
            "@media screen and (min-width:1px) { div>#p { margin-left: 5px !important } .x , .y {} }\n"
            "##bad { color: red } @font-face { font-family: F; src: url(\"f.woff\") }\n"
            "@keyframes k { from { opacity: 0 } to { opacity: 1 } } @unknown x; #p { padding-top: 2px</style>"
            "<link id=own rel=stylesheet href='/a.css'><link id=far rel=stylesheet href='https://other.test/a.css'>"
            "</head><body><div><div id=p>x</div></div>");
  // The helper cs() asks for a new computed style each time, so every case sees the cascade after
  // its own edits. The script ends with a plain value so that a failure in the setup is reported
  // here and not by the first case.
  auto r = p.engine->eval("var st = document.getElementById('s'), sh = st.sheet, p = document.getElementById('p');"
                          "function cs(k) { return getComputedStyle(p)[k]; } 'ok'");
  ASSERT_TRUE(r) << r.error();
  // The cases edit one sheet in sequence. After the insertion at 1 there are six rules, and
  // deleting 1 and then 0 leaves four with the media rule first. The left margin shows the cascade
  // at work: 5px important beats 7px, then 8px wins by the stronger selector, and once that rule
  // matches nothing the 7px from the other rule appears.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"var l = sh.cssRules; [l.length, l === sh.rules, l[0] === sh.cssRules[0], l[0].parentStyleSheet === sh,"
       " l[0].parentRule].join()", "5,true,true,true,"},
      {"Array.from(sh.cssRules, r => r.type + ' ' + r.selectorText).join('|')",
       "1 #p|4 undefined|5 undefined|7 undefined|1 #p"},
      {"JSON.stringify(Array.from(sh.cssRules, r => r.cssText))",
       R"js(["#p { color: rgb(1, 2, 3); }","@media screen and (min-width: 1px) {\n  div > #p { margin-left: 5px !important; }\n  .x, .y { }\n}","@font-face { font-family: F; src: url(\"f.woff\"); }","@keyframes k { \n  0% { opacity: 0; }\n  100% { opacity: 1; }\n}","#p { padding-top: 2px; }"])js"},
      {"var m = sh.cssRules[1]; [m.media.mediaText, m.conditionText, m.cssRules.length, m.cssRules[1].selectorText,"
       " m.cssRules[0].parentRule === m, m.cssRules[0].style.getPropertyPriority('margin-left')].join('|')",
       "screen and (min-width: 1px)|screen and (min-width: 1px)|2|.x, .y|true|important"},
      {"var k = sh.cssRules[3]; [k.name, k.cssRules.length, k.cssRules[1].keyText, k.cssRules[1].type].join()",
       "k,2,100%,8"},
      // Indexes count every rule.
      {"sh.insertRule('#p { color: rgb(9, 9, 9) }', 1); [sh.cssRules.length, sh.cssRules[1].selectorText,"
       " cs('color')].join()", "6,#p,rgb(9, 9, 9)"},
      {"sh.deleteRule(1); sh.deleteRule(0); [sh.cssRules.length, sh.cssRules[0].type, cs('color')].join()",
       "4,4,rgb(0, 0, 0)"},
      // rule.style reads and edits the rule's declarations.
      {"var last = sh.cssRules[3]; last.style.setProperty('color', 'rgb(4, 5, 6)');"
       "[last.style.length, last.style.getPropertyValue('padding-top'), last.cssText, cs('color')].join('|')",
       "2|2px|#p { padding-top: 2px; color: rgb(4, 5, 6); }|rgb(4, 5, 6)"},
      {"last.style.removeProperty('color') + '|' + cs('color') + '|' + last.style.parentRule.selectorText",
       "rgb(4, 5, 6)|rgb(0, 0, 0)|#p"},
      {"last.style.cssText = 'margin-left: 7px'; last.style.paddingTop + '|' + cs('paddingTop') + cs('marginLeft')",
       "|0px5px"},
      {"sh.cssRules[0].cssRules[0].style.marginLeft = '8px'; cs('marginLeft') + ' ' + sh.cssRules[0].cssRules[0].cssText",
       "8px div > #p { margin-left: 8px; }"},
      // A selector written is parsed again; one that does not parse is ignored.
      {"last.selectorText = 'div  >  div'; var a = last.selectorText + cs('marginLeft');"
       "last.selectorText = '##'; a + ' ' + last.selectorText", "div > div8px div > div"},
      {"sh.cssRules[0].cssRules[0].selectorText = '.none'; cs('marginLeft')", "7px"},
      // replaceSync lists the new text's rules.
      {"var c = new CSSStyleSheet(); c.replaceSync('a {} @media print { b { color: red } } c { top: 1px }');"
       "[c.cssRules.length, c.cssRules[2].style.top, c.cssRules[1].cssRules[0].selectorText].join()", "3,1px,b"},
      {"c.replace('i {}'); c.insertRule('b {}', 1); Array.from(c.cssRules, r => r.selectorText).join()", "i,b"},
      // @import stays before the other rules.
      {"c.replaceSync('@import url(x.css); a {}'); var e = []; try { c.insertRule('b {}', 0) } catch (x) { e.push(x.name) }"
       "try { c.insertRule('@import url(y.css);', 2) } catch (x) { e.push(x.name) } e.join() + ' ' + c.cssRules.length",
       "HierarchyRequestError,HierarchyRequestError 2"},
      // Another origin's sheet: no reads or edits of its rules.
      {"var far = document.getElementById('far').sheet, e = [];"
       "for (const f of [() => far.cssRules, () => far.rules, () => far.insertRule('a {}'), () => far.deleteRule(0)])"
       "  try { f(); e.push('read') } catch (x) { e.push(x.name + ' ' + x.code) } e.join()",
       "SecurityError 18,SecurityError 18,SecurityError 18,SecurityError 18"},
      {"var own = document.getElementById('own').sheet; own.insertRule('a {}'); own.cssRules.length", "1"},
      // A disabled sheet leaves the cascade and keeps its rules.
      {"sh.disabled = true; var off = cs('marginLeft') + ' ' + sh.cssRules.length; sh.disabled = false;"
       "off + ' ' + cs('marginLeft') + ' ' + sh.disabled", "0px 4 7px false"},
      {"c.replaceSync('#p { padding-left: 3px }'); document.adoptedStyleSheets = [c]; c.disabled = true;"
       "var off = cs('paddingLeft'); c.insertRule('#p { top: 1px }'); off += cs('paddingLeft'); c.disabled = false;"
       "off + ' ' + cs('paddingLeft') + ' ' + c.cssRules.length", "0px0px 3px 2"},
      {"st.setAttribute('media', 'print'); var m = sh.media.mediaText + ' ' + sh.media.length;"
       "sh.media.mediaText = 'screen,print'; m + ' ' + st.getAttribute('media') + ' ' + sh.media.item(1)",
       "print 1 screen,print print"},
  };
  for (const Case& c : cases) {
    // Errors are compared as plain text, so a script that throws fails with its message in the
    // output and does not stop the remaining cases.
    auto got = p.engine->eval(c.code);
    EXPECT_EQ(got ? *got : got.error(), c.answer) << c.code;
  }
}

// Each kind of rule is an interface of its own, with the prototype chain,
// constructor name, class string and members another engine gives it; the
// interfaces make no objects for a page.
TEST(CssObjectModel, EachKindOfRuleIsAnInterfaceOfItsOwn) {
  CssPage p("<!doctype html><head><style id=s>@import url(a.css) screen; p { color: red }"
            " @media screen { a { color: blue } } @font-face { font-family: x }"
            " @keyframes k { from { top: 0 } to { top: 1px } } @supports (display: grid) { b { color: red } }"
            " @page { margin: 1cm } @namespace svg url(http://www.w3.org/2000/svg); p { & b { color: red }"
            " color: blue; }</style></head><body>");
  // The walk lists each rule before the rules inside it, so the positions follow the source: 2 is
  // the media rule and 8 the supports rule. The later cases use those positions through the global
  // rules variable. For each rule the names are collected up the prototype chain until
  // Object.prototype.
  auto chains = p.engine->eval(
      "var rules = [], list = document.getElementById('s').sheet.cssRules;"
      "(function walk(l) { for (const r of l) { rules.push(r); if (r.cssRules) walk(r.cssRules); } })(list);"
      "rules.map(r => { const names = []; for (let o = Object.getPrototypeOf(r); o !== Object.prototype;"
      " o = Object.getPrototypeOf(o)) names.push(o.constructor.name);"
      " return r.type + ':' + names.join('>') + ':' + Object.prototype.toString.call(r); }).join('\\n')");
  // The later cases use the list this script builds, so there is no point in continuing when it
  // failed.
  ASSERT_TRUE(chains) << chains.error();
  EXPECT_EQ(*chains,
            "3:CSSImportRule>CSSRule:[object CSSImportRule]\n"
            "1:CSSStyleRule>CSSRule:[object CSSStyleRule]\n"
            "4:CSSMediaRule>CSSConditionRule>CSSGroupingRule>CSSRule:[object CSSMediaRule]\n"
            "1:CSSStyleRule>CSSRule:[object CSSStyleRule]\n"
            "5:CSSFontFaceRule>CSSRule:[object CSSFontFaceRule]\n"
            "7:CSSKeyframesRule>CSSRule:[object CSSKeyframesRule]\n"
            "8:CSSKeyframeRule>CSSRule:[object CSSKeyframeRule]\n"
            "8:CSSKeyframeRule>CSSRule:[object CSSKeyframeRule]\n"
            "12:CSSSupportsRule>CSSConditionRule>CSSGroupingRule>CSSRule:[object CSSSupportsRule]\n"
            "1:CSSStyleRule>CSSRule:[object CSSStyleRule]\n"
            "6:CSSPageRule>CSSGroupingRule>CSSRule:[object CSSPageRule]\n"
            "10:CSSNamespaceRule>CSSRule:[object CSSNamespaceRule]\n"
            "1:CSSStyleRule>CSSRule:[object CSSStyleRule]\n"
            "1:CSSStyleRule>CSSRule:[object CSSStyleRule]\n"
            "0:CSSNestedDeclarations>CSSRule:[object CSSNestedDeclarations]");
  // Members are looked for as own properties of each prototype. A member that had been copied down
  // to every kind would read correctly on a rule but appear here in the wrong list. Creating any
  // of the interfaces with new must throw, the abstract ones included.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      // The members stand on the interfaces that have them.
      {"['CSSRule', 'CSSStyleRule', 'CSSGroupingRule', 'CSSConditionRule', 'CSSMediaRule', 'CSSImportRule',"
       " 'CSSKeyframesRule', 'CSSKeyframeRule', 'CSSPageRule', 'CSSFontFaceRule'].map(n =>"
       " n + ':' + ['selectorText', 'style', 'cssRules', 'insertRule', 'conditionText', 'media', 'href',"
       " 'styleSheet', 'name', 'keyText'].filter(m => Object.getOwnPropertyNames(window[n].prototype).includes(m))"
       ".join()).join(' ')",
       "CSSRule: CSSStyleRule:selectorText,style,cssRules,insertRule CSSGroupingRule:cssRules,insertRule "
       "CSSConditionRule:conditionText CSSMediaRule:media CSSImportRule:media,href,styleSheet "
       "CSSKeyframesRule:cssRules,name CSSKeyframeRule:style,keyText CSSPageRule:selectorText,style "
       "CSSFontFaceRule:style"},
      {"[rules[2] instanceof CSSGroupingRule, rules[2] instanceof CSSStyleRule, rules[1] instanceof CSSRule,"
       " 'selectorText' in rules[2], 'media' in rules[8], rules[8].conditionText, CSSMediaRule.MEDIA_RULE,"
       " Object.getPrototypeOf(CSSMediaRule) === CSSConditionRule, CSSStyleRule.length].join()",
       "true,false,true,false,false,(display: grid),4,true,0"},
      {"['CSSRule', 'CSSStyleRule', 'CSSGroupingRule', 'CSSMediaRule', 'CSSImportRule', 'CSSNestedDeclarations']"
       ".map(n => { try { new window[n](); return 'made'; } catch (e) { return e.constructor.name + ': ' +"
       " e.message; } }).join('|')",
       "TypeError: Illegal constructor|TypeError: Illegal constructor|TypeError: Illegal constructor|"
       "TypeError: Illegal constructor|TypeError: Illegal constructor|TypeError: Illegal constructor"},
      // The members of one kind refuse another kind's rules.
      {"try { Object.getOwnPropertyDescriptor(CSSKeyframesRule.prototype, 'name').get.call({}) } catch (e) { e.name }",
       "TypeError"},
  };
  for (const Case& c : cases) {
    auto got = p.engine->eval(c.code);
    EXPECT_EQ(got ? *got : got.error(), c.answer) << c.code;
  }
}

// An @import rule tells its URL, layer, supports condition and media as
// written, serialized as another engine serializes them; its styleSheet is
// null until the sheet loads, then the sheet it brought in (the same object
// each time), whose rules, href, ownerRule and parentStyleSheet read as
// those of any sheet, whose own imports resolve against its URL, and whose
// rules the page may not read when it came from another origin.
TEST(CssObjectModel, ImportRulesHoldTheSheetsTheyBroughtIn) {
  Page p("<!doctype html><head><style id=s>@import url(\"a.css\") screen;"
         " @import 'sub/n.css' layer(lay) supports(display: grid) print; @import url(https://other.test/x.css) layer;"
         " @import url(late.css); p { color: red }</style></head><body>");
  p.host->imported_sheets["https://example.test/a.css"] =
      js::Host::LinkedSheetText{true, "q { color: green } r { top: 1px }", "https://example.test/a.css"};
  // The nested import is written relative to its own sheet, so deep.css is expected under sub/ and
  // not beside the page. It is given its own entry below under that resolved address.
  p.host->imported_sheets["https://example.test/sub/n.css"] =
      js::Host::LinkedSheetText{true, "@import 'deep.css'; s { color: red }", "https://example.test/sub/n.css"};
  p.host->imported_sheets["https://example.test/sub/deep.css"] =
      js::Host::LinkedSheetText{true, "z { top: 1px }", "https://example.test/sub/deep.css"};
  // An entry with no text marks a sheet that was loaded but may not be read: it has an href, and
  // reading its rules throws. The fourth import has no entry at all, which stands for one that has
  // not loaded, and its styleSheet is null.
  p.host->imported_sheets["https://other.test/x.css"] = std::nullopt;
  // Absent values are passed through String(), because join() would write null as nothing. This
  // matters for layers: a layer without a name is an empty string, while no layer at all is null,
  // and the first two columns alone would not tell them apart.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"var rules = document.getElementById('s').sheet.cssRules;"
       "Array.from(rules).slice(0, 4).map(r => [r.href, r.media.mediaText, String(r.layerName),"
       " String(r.supportsText), r.cssText].join('|')).join('\\n')",
       "a.css|screen|null|null|@import url(\"a.css\") screen;\n"
       "sub/n.css|print|lay|display: grid|@import url(\"sub/n.css\") layer(lay) supports(display: grid) print;\n"
       "https://other.test/x.css|||null|@import url(\"https://other.test/x.css\") layer;\n"
       "late.css||null|null|@import url(\"late.css\");"},
      {"var a = rules[0].styleSheet; [a instanceof CSSStyleSheet, a === rules[0].styleSheet, a.href,"
       " a.ownerRule === rules[0], a.parentStyleSheet === rules[0].parentStyleSheet, a.ownerNode,"
       " Array.from(a.cssRules, r => r.cssText).join(';'), a.cssRules[0].parentStyleSheet === a].join()",
       "true,true,https://example.test/a.css,true,true,,q { color: green; };r { top: 1px; },true"},
      {"var n = rules[1].styleSheet, deep = n.cssRules[0].styleSheet;"
       "[n.cssRules.length, n.cssRules[0].href, deep.href, deep.cssRules[0].cssText,"
       " deep.parentStyleSheet === n].join()",
       "2,deep.css,https://example.test/sub/deep.css,z { top: 1px; },true"},
      {"var x = rules[2].styleSheet; [x.href, (() => { try { return x.cssRules.length } catch (e) { return e.name } })(),"
       " String(rules[3].styleSheet), String(document.getElementById('s').sheet.ownerRule)].join()",
       "https://other.test/x.css,SecurityError,null,null"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

// A style rule lists its nested rules: style rules relative to it (& put
// in front where a selector does not name it), @media and @supports rules
// holding declarations, and the declarations after a nested rule as a rule
// of their own; serialized, edited and put in or taken out, with the
// cascade following.
TEST(CssObjectModel, StyleRulesListTheirNestedRules) {
  CssPage p("<!doctype html><head><style id=s>.a { color: red; &:hover { color: blue } .b, > p { top: 1px; .d {} }"
            " color: yellow; }\n"
            ".e { --x: { a }; @media screen { color: red } @supports (display: grid) { .f { color: red } }"
            " @font-face { font-family: F } }\n"
            "@media screen { .g { left: 1px; &.h { color: blue } } } .c {}</style>"
            "</head><body><div class=a><p id=p>x</p></div>");
  // err() answers the name of whatever its function throws, or else the result as text. Several
  // refusals can then be checked in one case without stopping at the first. The three rule
  // variables keep pointing at the same objects while the cases edit the lists around them.
  auto r = p.engine->eval("var sh = document.getElementById('s').sheet, p = document.getElementById('p');"
                          "var a = sh.cssRules[0], e = sh.cssRules[1], g = sh.cssRules[2].cssRules[0];"
                          "function cs(k) { return getComputedStyle(p)[k]; }"
                          "function err(f) { try { return String(f()); } catch (x) { return x.name; } } 'ok'");
  ASSERT_TRUE(r) << r.error();
  // The rule for .a nests three entries: the hover rule, the rule for .b and p, and the yellow
  // declaration after them. A selector that does not mention & has "& " put in front, so .zz reads
  // "& .zz". Bare declarations given to insertRule become a rule of their own, and the four
  // refused edits leave the count at five.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"JSON.stringify(Array.from(sh.cssRules, r => r.cssText))",
       R"js([".a {\n  color: red;\n  &:hover { color: blue; }\n  & .b, & > p {\n  top: 1px;\n  & .d { }\n}\n  color: yellow;\n}",".e {\n  --x: { a };\n  @media screen {\n  color: red;\n}\n  @supports (display: grid) {\n  & .f { color: red; }\n}\n}","@media screen {\n  .g {\n  left: 1px;\n  &.h { color: blue; }\n}\n}",".c { }"])js"},
      {"Array.from(a.cssRules, r => [r.type, r.selectorText, Object.prototype.toString.call(r),"
       " r.parentRule === a, r.parentStyleSheet === sh].join()).join('|') + '|' + a.style.cssText",
       "1,&:hover,[object CSSStyleRule],true,true|1,& .b, & > p,[object CSSStyleRule],true,true|"
       "0,,[object CSSNestedDeclarations],true,true|color: red;"},
      {"var nd = a.cssRules[2]; [nd.cssText, nd.style.color, String(nd.selectorText), typeof CSSNestedDeclarations,"
       " a.cssRules[1].cssRules[0].selectorText, sh.cssRules[3].cssRules.length].join('|')",
       "color: yellow;|yellow|undefined|function|& .d|0"},
      {"var m = e.cssRules[0]; [m.cssRules.length, m.cssRules[0].cssText, e.cssRules[1].cssRules[0].selectorText,"
       " e.cssRules.length, e.style.cssText, g.cssRules[0].selectorText].join('|')",
       "1|color: red;|& .f|2|--x: { a };|&.h"},
      // The cascade applies what the list holds.
      {"[cs('top'), cs('color')].join()", "1px,rgb(255, 255, 0)"},
      {"a.cssRules[1].style.top = '5px'; nd.style.color = 'green'; [cs('top'), cs('color'), nd.cssText].join()",
       "5px,rgb(0, 128, 0),color: green;"},
      {"a.cssRules[1].selectorText = '.zz'; var s1 = a.cssRules[1].selectorText; a.cssRules[1].selectorText = '##';"
       "[s1, a.cssRules[1].selectorText, cs('top')].join()", "& .zz,& .zz,auto"},
      {"a.deleteRule(1); [a.insertRule('& p { top: 7px }'), a.cssRules.length, cs('top'), a.cssRules[0].selectorText]"
       ".join()", "0,3,7px,& p"},
      {"[a.insertRule('color: rgb(1, 2, 3)', 3), Object.prototype.toString.call(a.cssRules[3]), cs('color')].join()",
       "3,[object CSSNestedDeclarations],rgb(1, 2, 3)"},
      {"a.insertRule('@media screen { letter-spacing: 4px; & > p { bottom: 3px } }', 1);"
       "[a.cssRules[1].cssText, a.cssRules[1].cssRules.length, cs('letterSpacing'), cs('bottom')].join('|')",
       "@media screen {\n  letter-spacing: 4px;\n  & > p { bottom: 3px; }\n}|2|4px|3px"},
      {"[err(() => a.insertRule('@import url(x.css);')), err(() => a.insertRule('.x {}', 9)), err(() => a.deleteRule(9)),"
       " err(() => a.insertRule('a {} b {}')), a.cssRules.length].join()",
       "HierarchyRequestError,IndexSizeError,IndexSizeError,SyntaxError,5"},
      {"var gone = a.cssRules[0]; a.deleteRule(0); [gone.parentRule, a.cssRules.length, cs('top')].join()",
       ",4,auto"},
      // A rule the sheet takes in keeps what it nests.
      {"sh.insertRule('.z { .y { color: blue } }', 0); [sh.cssRules[0].cssText, sh.cssRules[0].cssRules.length].join('|')",
       ".z {\n  & .y { color: blue; }\n}|1"},
  };
  for (const Case& c : cases) {
    auto got = p.engine->eval(c.code);
    EXPECT_EQ(got ? *got : got.error(), c.answer) << c.code;
  }
}

// @media and @supports rules take rules in and out of their own lists, and
// the sheet's text follows; declarations the cascade would drop (unknown
// names, values outside a property's grammar, a second declaration or a
// priority inside a value) are left out of rules read and written.
TEST(CssObjectModel, GroupRulesEditTheirListsAndRuleStylesDropInvalidValues) {
  // The paragraph's margin is set in the last rule, after the media rule. A 9px margin inserted
  // into the media rule therefore loses to the later 4px, which shows that the position in the
  // sheet is kept.
  CssPage p("<!doctype html><head><style id=s>@media screen { #p { color: rgb(1, 2, 3) } }\n"
            "@supports (display: block) { .z {} }\n"
            "#p { colr: red; width: red; margin-left: 4px; padding-top: 1px 2px 3px 4px 5px }</style>"
            "</head><body><div id=p>x</div>");
  auto r = p.engine->eval("var st = document.getElementById('s'), sh = st.sheet, p = document.getElementById('p');"
                          "var m = sh.cssRules[0], su = sh.cssRules[1], last = sh.cssRules[2];"
                          "function cs(k) { return getComputedStyle(p)[k]; }"
                          "function err(f) { try { return String(f()); } catch (e) { return e.name; } } 'ok'");
  ASSERT_TRUE(r) << r.error();
  // A group rule's lists are stricter than a sheet's: deleteRule(-1) throws here, while on a sheet
  // it removes the last rule. The rule style also refuses a value that brings its own semicolon or
  // priority. A priority is passed as the third argument, and an unknown word there leaves the
  // style unchanged.
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"last.cssText", "#p { margin-left: 4px; }"},
      {"m.insertRule('#p { margin-left: 9px }', 1) + ' ' + m.cssRules.length + ' ' + cs('marginLeft') + ' ' +"
       "(m.cssRules[1].parentRule === m)", "1 2 4px true"},
      {"m.insertRule('div#p { padding-left: 2px }') + ' ' + m.cssRules[0].selectorText + ' ' + cs('paddingLeft')",
       "0 div#p 2px"},
      {"su.insertRule('#p { top: 1px }'); su.cssText", "@supports (display: block) {\n  #p { top: 1px; }\n  .z { }\n}"},
      {"[err(() => m.insertRule('a {}', 4)), err(() => m.insertRule('a {}', -1)), err(() => m.insertRule('a {')),"
       " err(() => m.insertRule('a {} b {}')), err(() => m.insertRule('')), err(() => m.insertRule('##x {}')),"
       " err(() => m.insertRule('@import url(a.css);')), m.cssRules.length].join()",
       "IndexSizeError,IndexSizeError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,HierarchyRequestError,3"},
      {"var gone = m.cssRules[0]; m.deleteRule(0); [m.cssRules.length, cs('paddingLeft'), gone.parentRule,"
       " err(() => m.deleteRule(2)), err(() => m.deleteRule(-1))].join()", "2,0px,,IndexSizeError,IndexSizeError"},
      {"m.deleteRule(1); [cs('marginLeft'), m.cssRules.length, st.textContent.indexOf('9px') < 0].join()",
       "4px,1,true"},
      {"err(() => { const c = new CSSStyleSheet(); c.replaceSync('@font-face { font-family: F }');"
       " return c.cssRules[0].insertRule('a {}'); })", "TypeError"},
      // Values the cascade's parser refuses change nothing.
      {"var s2 = last.style; s2.setProperty('margin-left', '7 px'); s2.setProperty('colr', 'red');"
       "s2.setProperty('width', 'red'); s2.setProperty('color', 'red; margin-left: 1px');"
       "s2.setProperty('color', 'red !important'); s2.setProperty('color', 'red', 'bogus');"
       "s2.cssText + ' ' + cs('marginLeft') + ' ' + cs('color')", "margin-left: 4px; 4px rgb(1, 2, 3)"},
      {"s2.setProperty('margin-left', '-2px', 'IMPORTANT'); s2.marginLeft = 'auto auto'; s2.setProperty('--v', 'a b');"
       "s2.cssText + ' ' + cs('marginLeft')", "margin-left: -2px !important; --v: a b; -2px"},
      {"s2.cssText = 'color: nonsense; color: rgb(5, 6, 7); top: ; padding: 1px 2px; colr: 1'; s2.cssText + ' ' + cs('color')",
       "color: rgb(5, 6, 7); padding: 1px 2px; rgb(5, 6, 7)"},
      // A later invalid declaration of a name keeps the earlier valid one.
      {"s2.cssText = 'top: 1px; top: x'; s2.cssText", "top: 1px;"},
      // A font face's descriptors are no properties: they stay as written.
      {"sh.insertRule('@font-face { font-family: F; src: url(f.woff); font-display: swap }', 3);"
       "sh.cssRules[3].style.setProperty('unicode-range', 'U+0-7F'); sh.cssRules[3].cssText",
       "@font-face { font-family: F; src: url(f.woff); font-display: swap; unicode-range: U+0-7F; }"},
  };
  for (const Case& c : cases) {
    auto got = p.engine->eval(c.code);
    EXPECT_EQ(got ? *got : got.error(), c.answer) << c.code;
  }
}

// A style rule's declarations (and a keyframe's) are read and written as
// an inline style's: shorthands set their longhands and fold back, values
// in their canonical text; the rule's and the sheet's texts follow.
TEST(CssObjectModel, RuleStylesExpandAndFoldShorthandsAsInlineStyles) {
  js_test::Page p("<!doctype html><head><style>.a { border: 1px solid red; margin: 1px 2px; }"
                  " .b { font: bold 12px/1.5 serif; color: red } @keyframes k { from { margin: 0 }"
                  " to { transition: opacity 1s } }</style></head><body></body>");
  // The rule list is live and s belongs to the first rule, so s still edits that rule after
  // another one is inserted before it, although rs[0] then names the new rule.
  p.run("var sh = document.styleSheets[0], rs = sh.cssRules, s = rs[0].style;");
  // The counts follow from the expansion: border sets seventeen longhands, its image parts
  // included, and margin four, giving 21. Once a single side's colour differs, border has no text
  // of its own and the style is written as width, style, colour and image. Removing border takes
  // away its seventeen and leaves the four margins.
  js_test::expect_all(p, {
      {"rs[0].cssText + '|' + rs[1].cssText", ".a { border: 1px solid red; margin: 1px 2px; }|"
       ".b { font: bold 12px / 1.5 serif; color: red; }"},
      {"rs[2].cssRules[0].cssText + '|' + rs[2].cssRules[1].style.transitionDuration", "0% { margin: 0px; }|1s"},
      {"[s.length, s.borderTopColor, s.border, s.marginLeft, s.margin].join()", "21,red,1px solid red,2px,1px 2px"},
      {"s.borderTopColor = 'blue'; s.cssText + '|' + s.border",
       "border-width: 1px; border-style: solid; border-color: blue red red; border-image: none; margin: 1px 2px;|"},
      {"s.removeProperty('border') + '|' + s.cssText + '|' + s.length", "|margin: 1px 2px;|4"},
      {"s.setProperty('outline', '1px solid red', 'important'); s.cssText + '|' + s.getPropertyPriority('outline')",
       "margin: 1px 2px; outline: red solid 1px !important;|important"},
      {"s.cssText = 'grid-area: a; width: calc(10px + 2em); top: 1px; top: x'; s.setProperty('color', 'bogus');"
       " rs[0].cssText + '|' + s.length", ".a { grid-area: a; width: calc(2em + 10px); top: 1px; }|6"},
      {"sh.insertRule('.c { list-style: inside square; flex-flow: wrap }', 0); rs[0].cssText + '|' + rs[0].style.length",
       ".c { list-style: inside square; flex-flow: wrap; }|5"},
      {"const t = sh.ownerNode.textContent; [t.includes('border'), t.includes('grid-area: a; width: calc(2em + 10px)')]"
       ".join()", "false,true"},
  });
}

TEST(InlineStyle, StyleElementSheetsWriteTheirRulesIntoTheElement) {
  js_test::Page p("<!doctype html><head><style id=s>p { color: red }</style></head><body></body>");
  p.run("var st = document.getElementById('s'); var sh = st.sheet;");
  EXPECT_EQ(p.eval("sh.ownerNode === st && sh.cssRules.length"), "1");
  // An inserted rule is written after a line feed, behind the element's own text, which is kept as
  // the author wrote it and not put into canonical form.
  EXPECT_EQ(p.eval("sh.insertRule('b { color: blue }', 1); st.textContent"), "p { color: red }\nb { color: blue }");
  // Index 0 is before the rules of the element's own text.
  EXPECT_EQ(p.eval("sh.insertRule('i {}'); JSON.stringify(st.textContent)"),
            R"js("\ni {}p { color: red }\nb { color: blue }")js");
  // replaceSync discards both the element's text and the rules inserted before, so the element
  // then holds the new text alone.
  EXPECT_EQ(p.eval("sh.replaceSync('i {}'); st.textContent + '|' + sh.cssRules.length"), "i {}|1");
}

// Seeded runs of rule edits (most at the end, where the text grows and
// shrinks piece by piece; some at other places, out of range or counted
// from the end), rule texts the page replaces, and writes of the page to
// the element's text between them: after each step the element's text is
// the sheet's text and its rules written whole, or what the page wrote
// since; the rules are the model's and, while the text is the sheet's, the
// computed z-index is that of the last rule for #p in it.
TEST(InlineStyle, StyleElementSheetsEditTheirTextAsWrittenWhole) {
  // The paragraph is positioned because that is where z-index has its usual effect, and the
  // property serves as the visible sign of which rule won. The starting rule gives a known first
  // value.
  CssPage p("<!doctype html><head><style id=s>#p { z-index: 0 }</style></head>"
            "<body><div id=p style='position:relative'>x</div>");
  // The random numbers come from a small generator in script, so the run is the same every time.
  // Math.imul keeps the product to 32 bits, and the low eight bits are dropped because they repeat
  // quickly. For the first 60 of every 150 steps the choice leans to appending and deleting at the
  // end. A replaced cssText returns early: the element's text takes it in at the next change.
  auto r = p.engine->eval(
       "var seed = 13, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
       "var st = document.getElementById('s'), sh = st.sheet, p = document.getElementById('p');"
       // The model: each rule's cssText and its piece of the text (the
       // element's own rule as written, the others after a line feed).
       "var base = st.textContent, model = ['#p { z-index: 0; }'], raws = [base], expected = base, next = 1;"
       "var wrong = [];"
       "function rule() { return rand(3) ? '#p { z-index: ' + next++ + '; }' : '.q' + next++ + ' { color: red; }'; }"
       "function written() { return raws.join(''); }"
       "function put(at, r) { model.splice(at, 0, r); raws.splice(at, 0, '\\n' + r); }"
       "function step(op) {"
       "  var r = rule(), at = rand(model.length + 1), k = rand(model.length || 1);"
       "  if (op < 4) { sh.insertRule(r, model.length); put(model.length, r); }"
       "  else if (op === 4) { sh.insertRule(r, at); put(at, r); }"
       "  else if (op === 5) { sh.insertRule(r); put(0, r); }"
       "  else if (op < 8) { sh.deleteRule(model.length - 1); model.pop(); raws.pop(); }"
       "  else if (op === 8) { var i = [k, -1, 1e6][rand(3)]; sh.deleteRule(i);"
       "    model.splice(i, i === 1e6 ? 0 : 1); raws.splice(i, i === 1e6 ? 0 : 1); }"
       "  else if (op === 9 && model.length) { sh.cssRules[k].cssText = r; model[k] = r; raws[k] = '\\n' + r; return; }"
       "  else if (op === 10) { st.textContent = '#p { z-index: -5 }'; expected = st.textContent; return; }"
       "  else if (op === 11 && st.firstChild) { st.firstChild.data = st.firstChild.data; return; }"
       "  else if (op === 12 && st.firstChild) {"
       "    st.firstChild.data += ' '; expected = Array.from(st.childNodes, n => n.data).join(''); return; }"
       "  else if (op === 13) { st.appendChild(document.createTextNode('/*x*/')); expected += '/*x*/'; return; }"
       // The same size, another text.
       "  else if (op === 14 && st.firstChild) { var d = st.firstChild.data;"
       "    st.firstChild.data = d.slice(0, -1) + (d.endsWith('}') ? ']' : '}');"
       "    expected = Array.from(st.childNodes, n => n.data).join(''); return; }"
       "  else return;"
       "  expected = written();"
       "}"
       "for (var s = 0; s < 600; s++) {"
       "  var op = rand(15);"
       "  if (s % 150 < 60) op = rand(8) < 5 ? 0 : 6 + rand(2);"
       "  step(op);"
       "  var z = expected.match(/z-index: -?\\d+/g), want = z ? z[z.length - 1].slice(9) : 'auto';"
       "  if (st.textContent !== expected) wrong.push(s + ' text after op ' + op);"
       "  if (expected === written() && getComputedStyle(p).zIndex !== want)"
       "    wrong.push(s + ' z-index after op ' + op);"
       "  if (sh.cssRules.length !== model.length || model.some((t, i) => sh.cssRules[i].cssText !== t))"
       "    wrong.push(s + ' rules');"
       "}"
       "wrong.slice(0, 4).join(' | ') + ' ' + model.length");
  // The part before the space is the list of mismatches and must be empty. The 116 is the number
  // of rules left in the model and pins the sequence of edits: changing an operation or a random
  // draw changes it even when nothing is wrong.
  EXPECT_EQ(r ? *r : r.error(), " 116");
}

// Seeded series of rule edits anywhere in a style element's sheet and in an
// adopted constructed sheet (inserts and deletes at random places, at the
// ends, counted from the end and out of range; rule texts the page replaces,
// some left open; page writes of the element's text; replaceSync), each step
// checked against the text the sheet would write whole: the element's text
// and the constructed sheet's as the cascade reads them, the rules and
// their objects, and the computed z-index and margin-left of the rules for
// #p in those texts (each base leaves a block or a comment open).
TEST(InlineStyle, SheetEditsAnywhereGiveTheTextWrittenWhole) {
  CssPage p("<!doctype html><head><style id=s>#p { z-index: 0 } @media all { .x { color: red }</style></head>"
            "<body><div id=p style='position:relative'>x</div>");
  // For each sheet the model keeps the rule objects and the pieces of text that make up the whole.
  // The pieces of the original text already contain the closing characters, such as the missing
  // brace or the end of the comment, because a rule inserted afterwards must not fall inside them.
  // The field named shown is what should be visible now, which can lag behind the pieces after a
  // cssText replacement.
  auto setup = p.engine->eval(
      "var seed = 29, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
      "var st = document.getElementById('s'), p = document.getElementById('p'), next = 1;"
      "var cs = new CSSStyleSheet(); cs.replaceSync('#p { margin-left: 1px } /* c');"
      "document.adoptedStyleSheets = [cs];"
      // Each sheet's model: its base, the close its base needs before rules,
      // the rule objects and their texts as written.
      // Each sheet's model: its rule objects and their pieces of its text
      // (the rules of its own text as written and closed, the others after
      // a line feed).
      "var models = [{ sheet: st.sheet, rules: Array.from(st.sheet.cssRules),"
      "    texts: ['#p { z-index: 0 }', ' @media all { .x { color: red }}'], prop: 'z-index' },"
      "  { sheet: cs, rules: Array.from(cs.cssRules), texts: ['#p { margin-left: 1px } /* c*/'],"
      "    prop: 'margin-left' }];"
      // The text each sheet shows: as it wrote it last, or as the page did.
      "models[0].shown = st.textContent; models[1].shown = written(models[1]);"
      // Edits of the element's sheet that kept its Text node: edited in place.
      "var most = 0, inPlace = 0;"
      "function written(m) { return m.texts.join(''); }"
      "function ruleText(m) {"
      "  var v = m.prop === 'z-index' ? String(next++) : next++ + 'px';"
      "  return [ '#p { ' + m.prop + ': ' + v + ' }', '.q' + next + ' { color: red }',"
      "    '@media (min-width: 1px) { #p { ' + m.prop + ': ' + v + ' } }', '#p{' + m.prop + ':' + v + '}' ][rand(4)];"
      "}"
      // Replaced texts and what the whole text holds for them.
      "function replaced(m) {"
      "  var d = '#p { ' + m.prop + ': ' + (m.prop === 'z-index' ? next++ : next++ + 'px');"
      "  return [[d + ' }', d + ' }'], [d, d + '}'], ['.c /* x', '.c /* x*/{}']][rand(3)];"
      "}"
      "function step(m, op) {"
      "  var sh = m.sheet, n = m.rules.length, ok = true;"
      "  if (op < 5 || op === 13) { var t = ruleText(m), at = op === 13 ? [0, n][rand(2)] : rand(n + 1);"
      "    var r = sh.insertRule(t, at); if (r !== at) return 'index ' + r;"
      "    m.rules.splice(at, 0, sh.cssRules[at]); m.texts.splice(at, 0, '\\n' + t); }"
      "  else if (op < 8) { if (!n) return ''; var k = rand(n); sh.deleteRule(k);"
      "    m.rules.splice(k, 1); m.texts.splice(k, 1); }"
      "  else if (op === 8) { var i = [-1, -n - 3, 1e6, n][rand(4)]; sh.deleteRule(i);"
      "    m.rules.splice(i, 1); m.texts.splice(i, 1); }"
      // A rule's new text reaches the sheet's text at its next change.
      "  else if (op === 9) { if (!n) return ''; var k = rand(n), x = replaced(m);"
      "    sh.cssRules[k].cssText = x[0]; m.texts[k] = '\\n' + x[1]; return ''; }"
      "  else if (op === 10 && sh === st.sheet) { st.textContent = '#p { z-index: -5 }'; m.shown = st.textContent;"
      "    return ''; }"
      "  else if (op === 11 && sh === st.sheet && st.firstChild) { st.firstChild.data += ' '; m.shown += ' ';"
      "    return ''; }"
      "  else if (op === 12 && sh === cs) { var b = '#p { margin-left: ' + next++ + 'px } @media all { .y {}';"
      "    cs.replaceSync(b); m.rules = Array.from(cs.cssRules); var cut = b.indexOf('}') + 1;"
      "    m.texts = [b.slice(0, cut), b.slice(cut) + '}']; }"
      "  else if (op === 14) { try { sh.insertRule('a {} b {}', 0); return 'took two rules'; } catch (e) {}"
      "    try { sh.insertRule('a {}', n + 1); return 'took an index past the end'; } catch (e) {} return ''; }"
      "  else return '';"
      "  m.shown = written(m);"
      "  return '';"
      "}"
      // What is wrong after a step: the rules, their objects, the styles.
      "function check(m) {"
      "  var rules = m.sheet.cssRules;"
      "  if (rules.length !== m.rules.length) return 'rule count ' + rules.length + ' for ' + m.rules.length;"
      "  for (var i = 0; i < rules.length; i++) {"
      "    if (rules[i] !== m.rules[i]) return 'rule object ' + i;"
      "    if (rules[i].parentStyleSheet !== m.sheet) return 'parent of ' + i;"
      "  }"
      "  var text = m.shown;"
      "  var re = m.prop === 'z-index' ? /#p ?\\{ ?z-index: ?(-?\\d+)/g : /#p ?\\{ ?margin-left: ?(\\d+px)/g;"
      "  var found = text.match(re), want = found ? found[found.length - 1].replace(/.*: ?/, '') :"
      "    m.prop === 'z-index' ? 'auto' : '0px';"
      "  var got = getComputedStyle(p).getPropertyValue(m.prop);"
      "  return got === want ? '' : m.prop + ' ' + got + ' for ' + want;"
      "}"
      "'ready'");
  ASSERT_TRUE(setup) << setup.error();
  // The steps are driven from C++ so that after each one the document itself can be inspected, and
  // not only what script can see. Every 300 steps form a round, the first half growing the sheets
  // and the second half shrinking them.
  for (int s = 0; s < 900; ++s) {
    // Rounds of growth, then of mixed edits that shrink the sheets again.
    const char* pick = s % 300 < 150 ? "rand(3) ? rand(5) : rand(15)" : "rand(2) ? 5 + rand(3) : rand(15)";
    // The script answers the first complaint it finds, the operation's own before the two models'
    // checks, or an empty string. Both sheets are checked whichever was edited, since they style
    // the same element. Comparing the Text node before and after counts the edits that kept it.
    const std::string op = "var m = models[rand(2)], op = " + std::string(pick) +
                           "; most = Math.max(most, m.rules.length); var was = st.firstChild, wrong = step(m, op);"
                           "if (m.sheet === st.sheet && op < 9 && was === st.firstChild) inPlace++;"
                           "wrong || check(models[0]) || check(models[1])";
    auto wrong = p.engine->eval(op);
    ASSERT_TRUE(wrong) << wrong.error();
    // A mismatch ends the test at once, because the model and the sheet differ from then on and
    // later steps would only repeat the failure. The step number is enough to reproduce it, as the
    // sequence is fixed.
    ASSERT_EQ(*wrong, "") << "step " << s;
    auto texts = p.engine->eval("models[0].shown + '\\0' + models[1].shown");
    ASSERT_TRUE(texts) << texts.error();
    // The two texts come back in one string divided by a NUL character, which none of the
    // generated rules contains. The first occurrence is therefore the divider.
    const size_t cut = texts->find('\0');
    // The borrow lasts until the end of the iteration and is gone before the next evaluation edits
    // the document. Do not move it outside the loop.
    auto doc = p.document->borrow();
    ASSERT_EQ(doc->text_content(p.id("s")), texts->substr(0, cut)) << "step " << s;
    ASSERT_EQ(doc->adopted.size(), 1u);
    // The constructed sheet belongs to no element, so its text is looked up through the id in the
    // adopted list. This is the text the cascade reads, and it must match the model exactly,
    // closing characters included.
    ASSERT_EQ(doc->constructed_sheets.at(doc->adopted[0]), texts->substr(cut + 1)) << "step " << s;
  }
  // Both sheets grew to many rules and shrank again on the way.
  auto sizes = p.engine->eval("[most, models[0].rules.length, models[1].rules.length, inPlace].join()");
  // The numbers are the largest rule count reached, the final counts of the two sheets and the
  // element edits that kept the Text node. They show that the run really grew, shrank and edited
  // in place; a change in the random choices will alter them.
  EXPECT_EQ(sizes ? *sizes : sizes.error(), "91,47,0,301");
}

// A JavaScript string literal of `text`.
std::string js_literal(std::string_view text) {
  // Backslashes and single quotes get a backslash, and a line feed becomes the two characters \n,
  // because a script string cannot contain a raw line break. The texts built in this test need no
  // other escapes; a piece with a carriage return would.
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "'";
}

// Whether the last top-level rule of a style sheet text is the probe rule
// "#probe { --probe: 1 }", as the cascade's parser reads the text.
bool ends_with_probe(std::string_view text) {
  // The text is parsed with the cascade's own parser and not through the sheet's rule list, so the
  // answer does not depend on the code under test. URLs are passed through unchanged, as only the
  // structure matters here.
  const css::Stylesheet sheet = css::parse_stylesheet(text, [](std::string_view u) { return std::string(u); });
  // back() on an empty list is undefined, so a text without rules must be answered first.
  if (sheet.rules.empty()) return false;
  // If an earlier rule left something open, the probe ends up inside it: the last top-level rule
  // is then an at-rule or a style rule without the probe's declaration, and the answer is false
  // either way.
  const auto* rule = std::get_if<css::StyleRule>(&sheet.rules.back().v);
  if (!rule) return false;
  for (const css::DeclaredValue& d : *rule->declarations) {
    const auto* custom = std::get_if<css::Custom>(&d.declaration.value);
    if (custom && custom->name == "--probe") return true;
  }
  return false;
}

// insertRule takes a text only when it is one rule (or none) that closes
// every string, comment and block it opens; anything else would run on
// into the rules after it, and is a SyntaxError.
TEST(InlineStyle, InsertedRulesAreOneRuleEach) {
  js_test::Page p("<!doctype html><head><style id=s></style></head><body></body>");
  // ins() empties the sheet before each text, so a rule accepted earlier cannot influence the next
  // answer. It returns the error's name, which keeps a refusal distinct from other failures.
  p.run("var st = document.getElementById('s'), sh = st.sheet;"
        "function ins(t) { sh.replaceSync(''); try { sh.insertRule(t); return 'ok'; } catch (e) { return e.name; } }");
  // Some pairs are worth comparing. In 'a; b { }' the semicolon is part of a style rule's
  // selector, so it is one rule, but '@x a; b { }' ends at the semicolon and holds two. A brace
  // inside url( ) is plain text even when the name is spelled with escapes, while in a name that
  // only ends in url the same brace opens a block that is never closed.
  EXPECT_EQ(p.eval(R"js([
      '#t { color: red }', '', ' /* c */ ', '@import url(a.css);', '@charset "x";', '@media print { p { color: red } }',
      '#t { background: url(a{b;c) }', "#t { content: '}' }", '#t { } /* c */', 'a; b { }', '#t { color: red',
      '#t { color: red } #u { }', 'garbage', '}', '#t { } }', '@media screen', '@media bogus( { p { } }',
      '/* open', "#t { content: 'x }", '@x a; b { }', '#t { color: red } x', '#t { background: url(a }',
      '#t { a: "b\\"}" }', '@import "a.css"', "#t { content: 'a\n}", '#t { background: U\\52L(a{b) }',
      '#t { background: \\75 rl(a{b) }', '#t { background: x\\75 rl(a{b) }', '#t { background: url( "a{" ) }'
      ].map(ins).join())js"),
            "ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,"
            "SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,ok,SyntaxError,ok,ok,ok,"
            "SyntaxError,ok");
  EXPECT_EQ(p.eval("try { sh.insertRule('#t {', 0) } catch (e) { e.message }"),
            "Failed to execute 'insertRule' on 'CSSStyleSheet': Failed to parse the rule '#t {'.");
}

// The native reading of how a sheet text ends against the reading the
// prelude made in script before (kept here as the model), over seeded
// texts of the characters that matter to it: strings, comments, escapes,
// url( in any spelling, blocks, non-ASCII and lone surrogates.
TEST(InlineStyle, SheetEndsReadNativelyAsInScript) {
  js_test::Page p("<!doctype html><body></body>");
  {
    // The page does not expose the natives, so the test places them in a global named N. Setting a
    // property takes over the reference it is given, hence the duplicate: without it the realm's
    // own reference would be released along with the global.
    JSContext* ctx = p.engine->realm().context;
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    JS_SetPropertyStr(ctx, global.get(), "N", JS_DupValue(ctx, p.engine->realm().natives));
  }
  // The model reads the text one character at a time. Names are gathered whole, escapes included,
  // because only a complete name decides whether a following parenthesis starts an unquoted url.
  // The closing text is built from the inside out: first the end of an open string, comment or
  // url, then the blocks from the innermost, and last the end of a prelude that never got its
  // block.
  p.run(R"js(
  var strIndexOf = (s, a, from) => s.indexOf(a, from), strSlice = (s, a, b) => s.slice(a, b);
  var strLower = s => s.toLowerCase();
  // How a style sheet text ends as the tokenizer reads it: `close` is the
  // text that ends what it leaves open (a string, a comment, blocks, a
  // rule's prelude without its block), `rules` how many top-level rules it
  // completes. A rule is complete at the "}" that closes its block, an
  // at-rule also at a ";" outside blocks.
  function sheetEnd(text) {
    // The closers of the open blocks, innermost last.
    let open = "";
    // A backslash that ends the text escapes whatever comes next: a space
    // given to it first keeps it from escaping the closing text.
    let rules = 0, prelude = false, atRule = false, tail = "";
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (isSpace(c)) continue;
      if (c === "/" && text[i + 1] === "*") {
        const end = strIndexOf(text, "*/", i + 2);
        if (end < 0) { tail = "*/"; break; }
        i = end + 1;
        continue;
      }
      if (open.length === 0 && !prelude) {
        prelude = true;
        atRule = c === "@";
      }
      if (c === "\"" || c === "'") {
        i = stringEnd(text, i);
        if (i >= text.length) { tail = (i > text.length ? " " : "") + "\n"; break; }
      } else if (c === "\\" || isNameChar(c)) {
        // A name, escapes and all; url( after it opens an unquoted url(),
        // which the tokenizer reads to its ")" as one token.
        const name = nameAt(text, i);
        if (name.end === i) {
          if (i + 1 >= text.length) tail = " ";
          continue;
        }
        i = name.end - 1;
        if (name.lower === "url" && text[name.end] === "(" && unquoted(text, name.end + 1)) {
          i = urlEnd(text, name.end);
          if (i >= text.length) { tail = (i > text.length ? " " : "") + ")"; break; }
        }
      } else if (c === "(" || c === "[" || c === "{") {
        open += c === "(" ? ")" : c === "[" ? "]" : "}";
      } else if (open.length > 0 && c === open[open.length - 1]) {
        open = strSlice(open, 0, -1);
        if (open.length === 0 && c === "}") { rules++; prelude = false; }
      } else if (c === ";" && open.length === 0 && atRule) {
        rules++;
        prelude = false;
      }
    }
    let close = tail;
    for (let k = open.length - 1; k >= 0; k--) close += open[k];
    // A prelude without its block ends as at the end of the text: an
    // at-rule at a ";", a style rule with no declarations.
    if (prelude && !(open.length > 0 && open[0] === "}")) close += atRule ? ";" : "{}";
    return { close, rules };
  }
  // Where a string that opens at `i` ends (its closing quote, or the line
  // break that ends it early), or the text's length when it runs to the end
  // (one more when it ends in a backslash).
  function stringEnd(text, i) {
    const q = text[i];
    for (i++; i < text.length; i++) {
      const c = text[i];
      if (c === q || c === "\n" || c === "\r" || c === "\f") return i;
      if (c === "\\") i++;
    }
    return i;
  }
  // Character tests by comparison: the page's RegExp and String methods
  // are not used on the way.
  function isNameChar(c) {
    return (c >= "a" && c <= "z") || (c >= "A" && c <= "Z") || (c >= "0" && c <= "9") || c === "_" || c === "-" ||
      c >= "\u0080";
  }
  function isSpace(c) { return c === " " || c === "\t" || c === "\n" || c === "\r" || c === "\f"; }
  function hexValue(c) { return strIndexOf("0123456789abcdef", strLower(c)); }
  // The name that starts at `i`: where it ends and its text lowered, with
  // its escapes read (a backslash before a line break or the end escapes
  // nothing and ends it). An escaped character other than an ASCII letter
  // reads as "?": only the name url( matters here.
  function nameAt(text, i) {
    let lower = "";
    while (i < text.length) {
      const c = text[i];
      if (c !== "\\") {
        if (!isNameChar(c)) break;
        lower += c;
        i++;
        continue;
      }
      const next = text[i + 1];
      if (next === undefined || next === "\n" || next === "\r" || next === "\f") break;
      let j = i + 1, code = 0;
      for (; j < text.length && j < i + 7 && hexValue(text[j]) >= 0; j++) code = code * 16 + hexValue(text[j]);
      if (j === i + 1) {
        lower += next;
        i += 2;
        continue;
      }
      const letter = code >= 0x41 && code <= 0x5a ? code + 0x20 : code;
      lower += letter >= 0x61 && letter <= 0x7a ? "abcdefghijklmnopqrstuvwxyz"[letter - 0x61] : "?";
      i = j < text.length && isSpace(text[j]) ? j + 1 : j;
    }
    return { end: i, lower: strLower(lower) };
  }
  // Whether the text after "url(" at `i` (past white space) is no string.
  function unquoted(text, i) {
    while (i < text.length && isSpace(text[i])) i++;
    return text[i] !== "\"" && text[i] !== "'";
  }
  function urlEnd(text, i) {
    for (i++; i < text.length; i++) {
      if (text[i] === ")") return i;
      if (text[i] === "\\") i++;
    }
    return i;
  }

  )js");
  // Each text is made of 0 to 13 pieces chosen to collide: quotes, comment marks, escapes split
  // from their digits, several spellings of url( and halves of surrogate pairs. The native result
  // is an array holding the closing text and the rule count. A wrong case is reported in JSON form
  // so that control characters can be read.
  auto r = p.engine->eval(R"js(
  var seed = 5, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
  var bits = ['{', '}', '(', ')', '[', ']', ';', '"', "'", '\\', '/*', '*/', '/', '*', '@', 'url(', 'URL(',
    'u\\72l(', '\\75 rl(', 'uRl( "', ' ', '\n', '\r', '\f', 'a', 'Z', '0', '-', '_', '\u00e9',
    '\ud83d\ude00', '\ud800', '!', ':', '#p', '\\4', '\\\n', 'color: red',
    '\\000075rl(', '\\0000075rl(', '\\55 RL('];
  var wrong = [], kinds = new Set();
  for (var k = 0; k < 30000; k++) {
    var t = '', n = rand(14);
    for (var i = 0; i < n; i++) t += bits[rand(bits.length)];
    var a = sheetEnd(t), b = N.sheetEnd(t);
    kinds.add(a.close + '|' + Math.min(a.rules, 2));
    if (a.close !== b[0] || a.rules !== b[1]) wrong.push(JSON.stringify(t) + ' ' + JSON.stringify(b));
  }
  wrong.slice(0, 3).join(' | ') + ' ' + kinds.size)js");
  // Nothing may stand before the space. The 305 counts the distinct results seen, pairing the
  // closing text with a rule count capped at 2, and shows that the random texts reach many endings
  // and not just the simple ones.
  EXPECT_EQ(r ? *r : r.error(), " 305");
}

// A style element's own text left open is closed before the inserted
// rules, as the end of the text would close it.
TEST(InlineStyle, OpenSheetTextsAreClosedBeforeInsertedRules) {
  js_test::Page p("<!doctype html><head><style id=s></style></head><body></body>");
  // after() starts from the given text and appends a rule at the end. The text between the two in
  // the result is what was added to close the first, followed by the line feed that precedes each
  // inserted rule.
  p.run("var st = document.getElementById('s'), sh = st.sheet;"
        "function after(base) { sh.replaceSync(base); sh.insertRule('b {}', sh.cssRules.length);"
        "  return JSON.stringify(st.textContent); }");
  // Each base leaves something different open. An open block gets its brace, a comment its end
  // mark, an import its semicolon and a lone selector an empty block. An open string is ended by a
  // line break and not by a quote, so "p { content: 'x" is followed by a line feed and then the
  // brace.
  EXPECT_EQ(p.eval(R"js(["p {}", "p { color: red", "/* c", "@import url(a.css)", "#t", "p { content: 'x",
      "@media screen { p {", "a[x=(", "@import url(a"].map(after).join())js"),
            R"js("p {}\nb {}","p { color: red}\nb {}","/* c*/\nb {}","@import url(a.css);\nb {}","#t{}\nb {}",)js"
            R"js("p { content: 'x\n}\nb {}","@media screen { p {}}\nb {}","a[x=()]{}\nb {}","@import url(a);\nb {}")js");
  // A backslash at the end is given a space to escape.
  EXPECT_EQ(p.eval(R"js(["p { content: 'x\\", "#t\\", "p { color: red\\", "@import url(a\\"].map(after).join())js"),
            R"js("p { content: 'x\\ \n}\nb {}","#t\\ {}\nb {}","p { color: red\\ }\nb {}","@import url(a\\ );\nb {}")js");
  // A rule's cssText a page replaced is closed the same way.
  EXPECT_EQ(p.eval("sh.replaceSync(''); sh.insertRule('a {}'); sh.cssRules[0].cssText = '@media print { a {';"
                   "sh.insertRule('b {}', 1); JSON.stringify(st.textContent)"),
            R"js("\n@media print { a {}}\nb {}")js");
}

// Seeded rule texts over a sheet text of the page's that may itself be
// left open: after any rule that was taken, a probe rule inserted last is
// still the sheet's last top-level rule as the cascade parses the text.
TEST(InlineStyle, InsertedRulesNeverTakeTheNextOnesAlong) {
  js_test::Page p("<!doctype html><head><style id=s></style></head><body></body>");
  p.run("var st = document.getElementById('s'), sh = st.sheet;");
  // These are the texts the page is supposed to have written first. Most of them leave something
  // open, and several end in a backslash, which would escape the first character of whatever
  // follows.
  const char* bases[] = {"", "p { color: red }", "#t { color: red", "/* open", "#t", "p { content: 'x",
                         "@media screen { p {", "url(a", "p { a: (b", "p { content: 'x\\", "#t\\",
                         "p { color: red\\", "@import url(a\\", "p { background: u\\72l(a{b"};
  // The pieces are joined at random, so most of the risky combinations arise by themselves, for
  // instance a backslash directly before a brace or a comment mark inside an address.
  const char* pieces[] = {"#t", " ", "{", "}", "(", ")", "[", "]", ";", "'", "\"", "/*", "*/", "\\", "@media",
                          "url(", "x", "color: red", "\n", "()", "{}", "'a'", "/*c*/", "url(a;b)", "\\{", "@x;",
                          "u\\72l(", "\\75 rl(", "U\\52L("};
  // The seed is fixed, and numbers are taken with % and not with a library distribution. The
  // generator's sequence is defined by the standard while a distribution's is not, so a failure
  // can be repeated on another platform.
  std::mt19937 rng(7117);
  // Returns between zero and most pieces, so an empty prelude or an empty block body is among the
  // texts tried.
  const auto some = [&](int most) {
    std::string out;
    for (int n = static_cast<int>(rng() % (most + 1)); n > 0; --n) out += pieces[rng() % std::size(pieces)];
    return out;
  };
  int taken = 0;
  for (int i = 0; i < 1500; ++i) {
    // A prelude, mostly a block, and now and then something after it.
    std::string rule = some(2);
    // Four texts in five get a block, or too few would be accepted to test anything. One in four
    // has something added after it, which is where a second rule or a stray closer comes from.
    if (rng() % 5 != 0) rule += "#t {" + some(4) + "}";
    if (rng() % 4 == 0) rule += some(1);
    const std::string base = bases[rng() % std::size(bases)];
    // Both insertions happen in one script: the random rule at the end of the sheet, then the
    // probe after it. If the random rule is refused the probe is never inserted, and the text is
    // skipped below.
    const std::string answer = p.eval("sh.replaceSync(" + js_literal(base) + "); try { sh.insertRule(" +
                                      js_literal(rule) + ", sh.cssRules.length);" +
                                      " sh.insertRule('#probe { --probe: 1 }', sh.cssRules.length); 'ok' }" +
                                      " catch (e) { e.name }");
    if (answer == "SyntaxError") continue;
    ASSERT_EQ(answer, "ok") << rule;
    ++taken;
    const std::string text = p.eval("st.textContent");
    // The probe must be readable as the last rule in spite of both the base and the rule before
    // it. The message shows base, rule and resulting text, as each of them can be the cause.
    EXPECT_TRUE(ends_with_probe(text)) << base << " + " << rule << " => " << text;
  }
  // Refused texts check nothing, so a stricter insertRule could make the loop pass without testing
  // anything. This bound demands a reasonable number of accepted rules.
  EXPECT_GT(taken, 150);
}

}  // namespace

namespace {

// The marker shows when the splitter asks for help in lowering a name. Plain names such as COLOR
// come back as color without it, so only names outside ASCII may carry it.
std::string marked_lower(std::string_view name) { return "lowered(" + std::string(name) + ")"; }

// The splitting of a style attribute text: semicolons in quotes and
// parentheses, the priority, script white space, empty names and values,
// repeated names, custom properties and names outside ASCII.
TEST(InlineDecls, TextsSplitIntoDeclarations) {
  // When a name is repeated the last declaration stays and takes the later position, so a, b and a
  // again gives b and then a. A semicolon inside parentheses or quotes is part of the value, but a
  // closing parenthesis with no opener shelters nothing. The zero-width space is not script white
  // space, so it remains part of the name and goes through the marker.
  struct Case {
    const char* text;
    const char* serialized;
  } cases[] = {
      {"", ""},
      {" ; ;", ""},
      {"COLOR: Red", "color: Red;"},
      {"a:1;b:2;  A : 3 ", "b: 2; a: 3;"},
      {"c: url(x;y); d: 'q;r'; e: \"s\\\";t\"", "c: url(x;y); d: 'q;r'; e: \"s\\\";t\";"},
      {"f:(; g: h);i:j", "f: (; g: h); i: j;"},
      {"f: a); g: h", "f: a); g: h;"},
      {"k: l ! ImPortant  ; m: !important; n:; :o; p q: r", "k: l !important; p q: r;"},
      {"w: 4 !important !important", "w: 4 !important !important;"},
      {"w: 4 !importantx; v: !! important", "w: 4 !importantx; v: ! !important;"},
      {"x: \u00a0 1 \u3000; \u2028y\u2029: 2\ufeff; \u200bz: 3", "x: 1; y: 2; lowered(\u200bz): 3;"},
      {"w: 1 !\u0131mportant", "w: 1 !\u0131mportant;"},
      {"--Foo: A ; --foo: b", "--Foo: A; --foo: b;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(js::style::serialize_inline_decls(js::style::parse_inline_decls(c.text, marked_lower)), c.serialized)
        << c.text;
  }
}

// What the cascade reads from a style attribute text: each custom
// property's name and value, in order.
std::string cascade_reads(std::string_view text) {
  std::string out;
  for (const css::DeclaredValue& d : css::parse_declaration_block(text, [](std::string_view u) { return std::string(u); })) {
    const auto* custom = std::get_if<css::Custom>(&d.declaration.value);
    // Ordinary properties are skipped, because the tests that use this helper work with custom
    // properties, whose values keep their written form. The values may be absent, in which case
    // the name and equals sign are still written.
    if (!custom) continue;
    out += custom->name + "=";
    if (custom->values) css::serialize_component_values(*custom->values, out);
    // The exclamation mark before the semicolon makes the priority visible, so a priority that
    // leaks to a neighbour changes the text.
    out += d.important ? "!;" : ";";
  }
  return out;
}

// A set refuses a declaration that would not read back as itself among
// others: one whose quote, parenthesis, block, comment or escape runs on
// into the next declaration, a semicolon or priority of its own, an empty
// value, a name that is no name alone.
TEST(InlineDecls, SetsRefuseDeclarationsThatRunIntoTheNext) {
  // The table shows the limits of what can be stored. Semicolons are sheltered only by quotes and
  // parentheses, so [(a;b)] is kept and {a;b} is not. A priority must be passed as a flag; inside
  // the value it is refused, unless the flag is also set, when the value's own words are kept as
  // part of it. An escaped semicolon or quote is refused even though a tokenizer would accept it.
  struct Case {
    const char* name;
    const char* value;
    bool kept;
    bool important = false;
  } cases[] = {
      {"color", "red", true},
      {"color", "red;background:blue", false},
      {"color", "red !important", false},
      {"color", "red ! IMPORTANT ", false},
      {"--w", "4 !important", false},
      {"--w", "4 !important", true, true},
      {"--c", "'red !important'", true},
      {"color", "  ", false},
      {"--c", "url(x;y)", true},
      {"--c", "'q;r' \"s\\\";t\"", true},
      {"--c", "(a", false},
      {"--c", "a)", false},
      {"--c", "a) (b", false},
      {"--c", "[a", false},
      {"--c", "{a", false},
      {"--c", "a}", true},
      {"--c", "([)]", false},
      {"--c", "'a", false},
      {"--c", "'a\\'", false},
      {"--c", "'a\nb'", false},
      {"--c", "'a\\\nb'", true},
      {"--c", "a /* b", false},
      {"--c", "a /* b */ c", true},
      {"--c", "a /* ; */ c", false},
      {"--c", "a /* ' */ c", false},
      {"--c", "a\\", false},
      {"--c", "a\\;b", false},
      {"--c", "a\\(b", false},
      {"--c", "a\\'b", false},
      {"--c", "a\\\\b", true},
      {"--c", "\\41 b", true},
      {"--x", "{a;b}", false},
      {"--x", "[(a;b)]", true},
      {"a:b", "1", false},
      {"a;b", "1", false},
      {"a(b", "1", false},
      {"a/*", "1", false},
      {" a", "1", false},
  };
  for (const Case& c : cases) {
    // Each case starts with one accepted declaration in a new list. The size checked at the end
    // then shows that a refusal leaves the list as it was and adds no partial entry.
    js::style::InlineDecls d;
    ASSERT_TRUE(d.set("--a", "1", false));
    EXPECT_EQ(d.set(c.name, c.value, c.important), c.kept) << c.name << ": " << c.value;
    EXPECT_EQ(d.list().size(), c.kept ? 2u : 1u) << c.value;
  }
  // Seeded values over the characters that open, close or escape: every
  // value kept reads back whole between its neighbours, by the splitting
  // here and by the cascade.
  const char* pieces[] = {"a", " ", ";", "(", ")", "[", "]", "{", "}", "'", "\"", "\\", "/", "*", "!",
                          "important", "\n", "url(", "/*", "*/", "b c"};
  std::mt19937 rng(4242);
  int kept = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string v;
    for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) v += pieces[rng() % std::size(pieces)];
    js::style::InlineDecls d;
    ASSERT_TRUE(d.set("--a", "1", false));
    // Every third value is set with a priority, so priorities are mixed evenly among the accepted
    // values. The same expression is used again below to check that the flag was read back.
    const bool set = d.set("--x", v, i % 3 == 0);
    ASSERT_TRUE(d.set("--b", "2", true));
    const std::string text = d.text();
    const auto list = js::style::parse_inline_decls(text, [](std::string_view n) { return std::string(n); });
    // The list must have exactly the neighbours and, if it was accepted, the value between them.
    // The test stops on a mismatch, because the next checks index into this list.
    ASSERT_EQ(list.size(), set ? 3u : 2u) << text;
    EXPECT_EQ(list.back().name, "--b") << text;
    EXPECT_EQ(list.back().value, "2") << text;
    if (!set) continue;
    ++kept;
    // The value is compared with what the list stored and not with the random text, since storing
    // may trim it or change its form. What counts is that writing and reading agree.
    EXPECT_EQ(list[1].value, d.find("--x")->value) << text;
    EXPECT_EQ(list[1].important, i % 3 == 0) << text;
    const std::string reads = cascade_reads(text);
    // The cascade may read the middle value differently, so only the neighbours are checked. If
    // the value ran on, the --b declaration would be swallowed, and if it ended early something
    // would follow or precede the expected texts.
    EXPECT_TRUE(reads.starts_with("--a=1;")) << text << " => " << reads;
    EXPECT_TRUE(reads.ends_with(";--b=2!;")) << text << " => " << reads;
  }
  // Most random texts are refused. This bound makes sure that enough of them were kept for the
  // round trip to mean something.
  EXPECT_GT(kept, 400);
}

// A text the page wrote may end inside a quote; a write leaves that
// declaration out rather than let it take the next ones along.
TEST(InlineDecls, WritesLeaveOutDeclarationsThatDoNotStandAlone) {
  const auto same = [](std::string_view n) { return std::string(n); };
  js::style::InlineDecls d;
  // Following a text only reads it: the declaration with the open quote is still listed and can be
  // read. It is left out at the first write, because left:2px placed after it would become part of
  // its string.
  d.follow("top: 1px; --q: 'open", same);
  ASSERT_EQ(d.list().size(), 2u);
  ASSERT_TRUE(d.set("left", "2px", false));
  EXPECT_EQ(d.text(), "top: 1px; left: 2px;");
  // The open parenthesis takes the semicolon and b: 2 into the first value, so there is a single
  // declaration and it cannot stand alone. Nothing is left to write. In the next text only the
  // part ending in a backslash is lost.
  d.replace("a: (1; b: 2", same);
  EXPECT_EQ(d.text(), "");
  d.replace("--a: 1; --b: c\\", same);
  EXPECT_EQ(d.text(), "--a: 1;");
}

// A list follows its attribute's text, parsing it again only when the text
// is not the one it read or wrote: a name it set outside ASCII is not
// lowered again (as a parse would) while the attribute holds its text.
TEST(InlineDecls, ListsFollowTheAttributeTheyDidNotWrite) {
  // The prefix makes a second lowering visible: a name lowered by a repeated parse would carry it.
  // Names in ASCII are lowered without the callback and never show it.
  const auto lower = [](std::string_view name) { return "lo-" + std::string(name); };
  js::style::InlineDecls d;
  // No value means that the attribute is absent, as opposed to an empty string, which means it is
  // there and empty. The checks at the end of the test depend on that difference.
  d.follow(std::nullopt, lower);
  // A name outside ASCII names no property: refused, and dropped from a text.
  EXPECT_FALSE(d.set("\u00e9", " red ", false));
  ASSERT_TRUE(d.set("color", " red ", false));
  EXPECT_EQ(d.text(), "color: red;");
  d.follow("color: red;", lower);
  ASSERT_EQ(d.list().size(), 1u);
  d.follow("\u00e9: red;top:0; ", lower);
  EXPECT_EQ(d.list().size(), 1u);
  EXPECT_EQ(d.text(), "top: 0px;");
  ASSERT_TRUE(d.set("left", "1px", true));
  EXPECT_EQ(d.text(), "top: 0px; left: 1px !important;");
  // Removing answers the value that was there, in canonical form, and no value for a name that is
  // not listed. The caller can thus tell whether anything changed.
  EXPECT_EQ(d.remove("top"), "0px");
  EXPECT_EQ(d.remove("top"), std::nullopt);
  EXPECT_EQ(d.text(), "left: 1px !important;");
  d.remove("left");
  // After the last declaration is removed the list stands for an empty attribute and not for a
  // missing one. Script sees the same: the attribute is still present with no text.
  EXPECT_EQ(d.source(), std::optional<std::string>(""));
  d.follow(std::nullopt, lower);
  EXPECT_EQ(d.source(), std::nullopt);
  d.follow("", lower);
  EXPECT_EQ(d.source(), std::optional<std::string>(""));
  ASSERT_TRUE(d.set("top", "0", false));
  EXPECT_EQ(d.text(), "top: 0px;");
}

// Sequences of writes and reads of one inline style, with the answers the
// script implementation of these declarations gave: the attribute's text
// after each step, the values and names read back.
// Declarations are what the cascade reads of them: an invalid value is
// dropped (and leaves the one before it), a shorthand of sides, pairs or
// flex sets its longhands and reads back from them, values read back in
// their canonical text; a value with var() stays whole.
TEST(InlineStyle, DeclarationsReadAsTheCascadeReadsThem) {
  js_test::Page p("<!doctype html><body><div id=a></div></body>");
  // R() replaces the whole style and then reports the text, the number of names and, for each name
  // asked for, its value and priority joined by an exclamation mark. "1px!" is thus a plain value
  // and "!" a property with none.
  p.run("var a = document.getElementById('a'), s = a.style;"
        "function R(css, ...names) { s.cssText = css; return [s.cssText, s.length, ...names.map(n =>"
        " s.getPropertyValue(n) + '!' + s.getPropertyPriority(n))].join('|'); }");
  // The shorthand is written only if its parts allow it. With margin: 1px and an important
  // margin-top the priorities differ, so the four sides are written one by one, with margin-top at
  // the end. When padding is important as a whole, the later padding-left is ignored, as an
  // ordinary declaration cannot replace an important one. Steps that do not use R() or cssText
  // continue from the step before.
  js_test::expect_all(p, {
      {"R('width: 0x; height: 10PX', 'width')", "height: 10px;|1|!"},
      {"s.width = '10px'; s.width = 'bogus'; s.position = 'sticky'; s.position = 'x'; s.cssText",
       "height: 10px; width: 10px; position: sticky;"},
      {"R('font: 12px; color: red')", "color: red;|1"},
      {"R('margin: 1px 2px', 'margin', 'margin-top', 'margin-left')", "margin: 1px 2px;|4|1px 2px!|1px!|2px!"},
      {"R('margin: 1px 2px; margin-top: 3px', 'margin')", "margin: 3px 2px 1px;|4|3px 2px 1px!"},
      {"R('margin: 1px 2px 3px 4px; margin-left: 2px')", "margin: 1px 2px 3px;|4"},
      {"R('padding: 1px !important; padding-left: 2px', 'padding', 'padding-left')",
       "padding: 1px !important;|4|1px!important|1px!important"},
      {"R('margin: 1px; margin-top: 2px !important', 'margin', 'margin-top')",
       "margin-right: 1px; margin-bottom: 1px; margin-left: 1px; margin-top: 2px !important;|4|!|2px!important"},
      {"R('inset: 0; overflow: hidden scroll', 'top', 'overflow-y')",
       "inset: 0px; overflow: hidden scroll;|6|0px!|scroll!"},
      {"R('border-width: 1px; border-style: solid inherit')", "border-width: 1px;|4"},
      {"R('border-style: INHERIT; color: Unset', 'border-left-style')", "border-style: inherit; color: unset;|5|inherit!"},
      {"R('flex: 1', 'flex', 'flex-basis')", "flex: 1 1 0%;|3|1 1 0%!|0%!"},
      {"R('flex: none; gap: 2px', 'flex-grow', 'column-gap')", "flex: 0 0 auto; gap: 2px;|5|0!|2px!"},
      {"R('flex: 10px 2 3', 'flex-basis')", "flex: 2 3 10px;|3|10px!"},
      {"s.cssText = 'margin: var(--x) 1px'; [s.cssText, s.margin, s.marginTop].join('|')",
       "margin: var(--x) 1px;|var(--x) 1px|"},
      {"R('transform: translate3d(200px,197px,0)')", "transform: translate3d(200px, 197px, 0px);|1"},
      {"s.cssText = 'font: bold 80%/1.5 Arial; opacity: .5; z-index: +3'; s.cssText",
       "font: bold 80% / 1.5 Arial; opacity: 0.5; z-index: 3;"},
      {"R('--a:  x   y ; --b: {a}')", "--a: x   y; --b: {a};|2"},
      {"s.cssText = 'color: #ABC; background-color: RGB(1,2,3); border-top-color: CurrentColor; outline-color: Red;"
       " border-left-color: rgba(0,0,0,.5)'; s.cssText", "color: rgb(170, 187, 204); background-color: rgb(1, 2, 3);"
       " border-top-color: currentcolor; outline-color: red; border-left-color: rgba(0, 0, 0, 0.5);"},
      {"s.cssText = 'color: hsl(120deg 50% 12.5%); background-color: #f345d25F; border-top-color: hwb(+3 0 -10%);"
       " outline-color: hsla(1e2 0 1e2 / 50%); border-left-color: #EaDaaFDF'; s.cssText",
       "color: rgb(16, 48, 16); background-color: rgba(243, 69, 210, 0.373); border-top-color: rgb(255, 13, 0);"
       " outline-color: rgba(255, 255, 255, 0.5); border-left-color: rgba(234, 218, 175, 0.875);"},
      {"s.cssText = 'margin: 1px'; s.removeProperty('margin') + '|' + s.length + '|' + a.getAttribute('style')",
       "1px|0|"},
      {"s.cssText = 'margin: 1px'; s.marginTop = '2px'; s.removeProperty('margin-top') + '|' + s.cssText + '|' +"
       " s.margin + '|' + s.removeProperty('margin') + '|' + s.cssText", "2px|margin-right: 1px; margin-bottom: 1px;"
       " margin-left: 1px;|||"},
      {"a.setAttribute('style', 'margin: 2px; bogus: 1; width: 5'); s.cssText + '|' + s.marginLeft", "margin: 2px;|2px"},
      {"s.padding = '3px'; a.getAttribute('style')", "margin: 2px; padding: 3px;"},
  });
}

// Shorthands of parts, lists and lines set every longhand (those left out
// at what they read omitted) and read back as Chromium writes them: the
// parts that differ from the omitted values, in Chromium's order.
TEST(InlineStyle, ShorthandsSetEveryLonghandAndReadBackAsChromium) {
  js_test::Page p("<!doctype html><body><div id=a></div></body>");
  // This R() reports values without priorities, in contrast to the one in the previous test. The
  // name count is the useful part: it shows whether every longhand was set, including those not
  // mentioned in the text.
  p.run("var s = document.getElementById('a').style;"
        "function R(css, ...names) { s.cssText = css; return [s.cssText, s.length, ...names.map(n =>"
        " s.getPropertyValue(n))].join('|'); }");
  // Some counts recur: 17 for border, 19 for font, 11 for animation and 9 for background. The
  // corners show how values are folded: 0 2px with the first corner changed to 3px 1px gives 3px
  // 2px 0px across and 1px 2px 0px down, the fourth corner being left out as equal to the second.
  // A shorthand that cannot be parsed, like columns: 2 3, sets nothing.
  js_test::expect_all(p, {
      {"R('border: red 2px dashed', 'border-left-style', 'border-image-slice')",
       "border: 2px dashed red;|17|dashed|100%"},
      {"R('border: 0', 'border-top-color')", "border: 0px;|17|currentcolor"},
      {"R('border: none')", "border-width: medium; border-style: none; border-color: currentcolor; border-image: none;|17"},
      {"R('border: 1px solid; border-top-color: red', 'border')",
       "border-width: 1px; border-style: solid; border-color: red currentcolor currentcolor; border-image: none;|17|"},
      {"R('border-left: blue 3px', 'border-left-style')", "border-left: 3px blue;|3|none"},
      {"R('outline: 1px solid red', 'outline-width')", "outline: red solid 1px;|3|1px"},
      {"R('outline: none', 'outline-color')", "outline: none;|3|initial"},
      {"R('list-style: square inside')", "list-style: inside square;|3"},
      {"R('list-style: none', 'list-style-type', 'list-style-image')", "list-style: none;|3|none|initial"},
      {"R('list-style: none square', 'list-style-image')", "list-style: none square;|3|none"},
      {"R('list-style: url(a.png)')", "list-style: url(\"a.png\");|3"},
      {"R('text-decoration: underline red wavy', 'text-decoration-style')", "text-decoration: underline wavy red;|4|wavy"},
      {"R('text-decoration: underline overline dotted 2px', 'text-decoration-line')",
       "text-decoration: underline overline 2px dotted;|4|underline overline"},
      {"R('columns: 2 10px', 'column-count')", "columns: 10px 2;|4|2"},
      {"R('columns: auto auto')", "columns: auto;|4"},
      {"R('columns: 2 3')", "|0"},
      {"R('flex-flow: row wrap', 'flex-direction')", "flex-flow: wrap;|2|row"},
      {"R('place-items: start end', 'justify-items')", "place-items: start end;|2|end"},
      {"R('place-content: center', 'justify-content')", "place-content: center;|2|center"},
      {"R('font: 700 italic 12px serif', 'font-style', 'font-kerning')", "font: italic 700 12px serif;|19|italic|auto"},
      {"R('font: small-caps 10px/20px monospace', 'line-height')", "font: small-caps 10px / 20px monospace;|19|20px"},
      {"R('font: normal normal 400 12px serif')", "font: 400 12px serif;|19"},
      {"R('font: oblique 10deg 12px serif', 'font-style', 'font-family')",
       "font: oblique 10deg 12px serif;|19|oblique 10deg|serif"},
      {"R('transition: all 1s ease-in 2s', 'transition-property')", "transition: 1s ease-in 2s;|5|all"},
      {"R('transition: opacity 1s ease')", "transition: opacity 1s;|5"},
      {"R('transition: color 1s, width 2s linear', 'transition-timing-function')",
       "transition: color 1s, width 2s linear;|5|ease, linear"},
      {"R('transition: none', 'transition-duration')", "transition: none;|5|0s"},
      {"R('animation: spin 1s infinite', 'animation-iteration-count')",
       "animation: 1s ease 0s infinite normal none running spin;|11|infinite"},
      {"R('animation: a 1s, b 2s ease-in 1s 2 alternate forwards paused', 'animation-fill-mode')",
       "animation: 1s ease 0s 1 normal none running a, 2s ease-in 1s 2 alternate forwards paused b;|11|none, forwards"},
      {"R('grid-template: none', 'grid-template-areas')", "grid-template: none;|3|none"},
      {"R('grid-template: 1fr / 2fr', 'grid-template-columns')", "grid-template: 1fr / 2fr;|3|2fr"},
      {"R('grid-template: \"a b\" \"c d\"', 'grid-template-rows', 'grid-template-columns')",
       "grid-template: \"a b\" \"c d\";|3|auto auto|none"},
      {"R('grid-template: \"a\" 10px / 1fr', 'grid-template-rows', 'grid-template-areas')",
       "grid-template: \"a\" 10px / 1fr;|3|10px|\"a\""},
      {"R('grid-area: a', 'grid-column-end')", "grid-area: a;|4|a"},
      {"R('grid-area: 1 / 2', 'grid-row-end')", "grid-area: 1 / 2;|4|auto"},
      {"R('grid-area: 1 / 2 / 3 / 4')", "grid-area: 1 / 2 / 3 / 4;|4"},
      {"R('grid-row: a / auto', 'grid-row-end')", "grid-row: a / auto;|2|auto"},
      {"R('grid-column: span 2', 'grid-column-end')", "grid-column: span 2;|2|auto"},
      {"R('outline: inherit', 'outline-style')", "outline: inherit;|3|inherit"},
      {"R('border-radius: 1px / 2px', 'border-top-left-radius')", "border-radius: 1px / 2px;|4|1px 2px"},
      {"R('border-radius: 0 2px; border-top-left-radius: 3px 1px', 'border-bottom-right-radius')",
       "border-radius: 3px 2px 0px / 1px 2px 0px;|4|0px"},
      {"R('background: url(a.png) no-repeat center', 'background-position-y', 'background-color')",
       "background: url(\"a.png\") center center no-repeat;|9|center|initial"},
      {"R('background: left top / 10px repeat-x fixed red', 'background-size')",
       "background: left top / 10px auto repeat-x fixed red;|9|10px auto"},
      {"R('background: url(a.png), red', 'background-image', 'background-repeat')",
       "background: url(\"a.png\"), red;|9|url(\"a.png\"), initial|initial, initial"},
      {"R('background: border-box', 'background-clip')", "background: border-box border-box;|9|border-box"},
      {"R('background: center / cover')", "background: center center / cover;|9"},
      {"R('background: 1px', 'background-position-y')", "background: 1px center;|9|center"},
      {"R(['image', 'position-x', 'position-y', 'size', 'repeat', 'attachment', 'origin', 'clip', 'color']"
       ".map(n => 'background-' + n + ': initial').join(';'), 'background')", "background: initial;|9|initial"},
  });
}

// calc(), min(), max() and clamp() read back as Chromium writes them: sums
// simplified, absolute lengths as px, terms by unit with percentages first.
TEST(InlineStyle, MathFunctionsReadBackSimplified) {
  js_test::Page p("<!doctype html><body><div id=a></div></body>");
  // The style is emptied before each value is set, so a refused expression reads as an empty
  // string and not as the previous result.
  p.run("var s = document.getElementById('a').style;"
        "function W(v) { s.cssText = ''; s.width = v; return s.width; }");
  // The arithmetic can be followed by hand: one inch is 96px, so 1in + 1px is 97px, and 255cm is
  // 255 * 96 / 2.54 = 9637.8px. Terms come with the percentage first and then in alphabetical
  // order of unit: em, px, rem, vw. A term that becomes zero is still written, as in 1em + 0px,
  // and a single length keeps its calc() wrapper.
  js_test::expect_all(p, {
      {"W('calc(10px + 2em)')", "calc(2em + 10px)"},
      {"W('calc(10px + 5px)')", "calc(15px)"},
      {"W('calc(1px + 2em + 3px)')", "calc(2em + 4px)"},
      {"W('calc(10px * 2 + 1em)')", "calc(1em + 20px)"},
      {"W('calc(50% + 1em - 2px)')", "calc(50% + 1em - 2px)"},
      {"W('calc(calc(1px + 2px) * 3)')", "calc(9px)"},
      {"W('calc(1em + calc(2px + 3%))')", "calc(3% + 1em + 2px)"},
      {"W('calc(10px - 2em)')", "calc(-2em + 10px)"},
      {"W('calc(1in + 1px)')", "calc(97px)"},
      {"W('calc(255rem - 255cm)')", "calc(-9637.8px + 255rem)"},
      {"W('calc(1vw + 1px + 1rem + 1%)')", "calc(1% + 1px + 1rem + 1vw)"},
      {"W('calc(10px / 2)')", "calc(5px)"},
      {"W('calc((1px + 2em) * 2)')", "calc(4em + 2px)"},
      {"W('calc(100% - (10px + 2em))')", "calc(100% - 2em - 10px)"},
      {"W('calc(1px - -2em)')", "calc(2em + 1px)"},
      {"W('CALC(1PX + 2EM)')", "calc(2em + 1px)"},
      {"W('calc(0px + 1em)')", "calc(1em + 0px)"},
      {"W('calc(1px * 0)')", "calc(0px)"},
      {"W('min(10px)')", "calc(10px)"},
      {"W('max(10px + 2px, 1em)')", "max(12px, 1em)"},
      {"W('max(1em, 2px, 3%)')", "max(1em, 2px, 3%)"},
      {"W('clamp(1px, 50%, 3em)')", "clamp(1px, 50%, 3em)"},
      {"W('calc(var(--a) + 1px)')", "calc(var(--a) + 1px)"},
      {"s.cssText = 'opacity: calc(1 / 2); z-index: calc(2 + 3)'; s.cssText", "opacity: calc(0.5); z-index: calc(5);"},
  });
}

TEST(InlineStyle, WriteAndReadSequencesKeepTheirAnswers) {
  js_test::Page p("<!doctype html><body></body>");
  // A() passes the attribute through String(), so a missing attribute reads "null" and an empty
  // one reads as an empty text. The element is in the document, because some steps ask for its
  // computed style.
  p.run("var d = document.createElement('div'); document.body.appendChild(d);"
        "var s = d.style, A = () => String(d.getAttribute('style'));");
  // Each step is wrapped in a function so that its constants do not collide, while d and s carry
  // the state from step to step. Refused sets must not touch the attribute: in the last step three
  // of them give 0 mutation records, and the text still has the author's COLOR in capitals. A lone
  // surrogate must survive too, as one unit of the 33 in the attribute.
  js_test::expect_all(p, {
      {R"js((() => { s.color = "red"; return A(); })())js",
       R"js(color: red;)js"},
      {R"js((() => { s.setProperty("Margin-Top", "  1px  ", "IMPORTANT"); return A() + "|" + s.marginTop + "|" + s.getPropertyPriority("margin-top"); })())js",
       R"js(color: red; margin-top: 1px !important;|1px|important)js"},
      {R"js((() => { s.color = "blue"; return A(); })())js",
       R"js(color: blue; margin-top: 1px !important;)js"},
      {R"js((() => { s.top = 0; s.zIndex = 5; s.opacity = -0; return A(); })())js",
       R"js(color: blue; margin-top: 1px !important; top: 0px; z-index: 5; opacity: 0;)js"},
      {R"js((() => { s.color = "  "; return A() + "|" + s.length + "|" + s.getPropertyValue("color") + "|"; })())js",
       R"js(color: blue; margin-top: 1px !important; top: 0px; z-index: 5; opacity: 0;|5|blue|)js"},
      {R"js((() => { d.setAttribute("style", "--a:1;--b:2;  --a : 3 ; --c: url(x;y); --d: 'q;r'; --e: \"s\\\";t\"; --f:(; g: h);--i:j !important; --k: l ! ImPortant  ; --m: !important; --n:; :o; p q: r; a: 1"); return s.cssText + "|" + s.length + "|" + [...s].join(","); })())js",
       R"js(--b: 2; --a: 3; --c: url(x;y); --d: 'q;r'; --e: "s\";t"; --f: (; g: h); --i: j !important; --k: l !important;|8|--b,--a,--c,--d,--e,--f,--i,--k)js"},
      {R"js((() => { s.width = "1px"; return A(); })())js",
       R"js(--b: 2; --a: 3; --c: url(x;y); --d: 'q;r'; --e: "s\";t"; --f: (; g: h); --i: j !important; --k: l !important; width: 1px;)js"},
      {R"js((() => { return s.removeProperty("--b") + "|" + s.removeProperty("zz") + "|" + A(); })())js",
       R"js(2||--a: 3; --c: url(x;y); --d: 'q;r'; --e: "s\";t"; --f: (; g: h); --i: j !important; --k: l !important; width: 1px;)js"},
      {R"js((() => { s.setProperty("--Foo", " X "); return s.getPropertyValue("--Foo") + "|" + s.getPropertyValue("--foo") + "|" + A(); })())js",
       R"js(X||--a: 3; --c: url(x;y); --d: 'q;r'; --e: "s\";t"; --f: (; g: h); --i: j !important; --k: l !important; width: 1px; --Foo: X;)js"},
      {R"js((() => { s.setProperty("color", "red;background:blue"); return A() + "|" + s.color + "|" + s.background; })())js",
       R"js(--a: 3; --c: url(x;y); --d: 'q;r'; --e: "s\";t"; --f: (; g: h); --i: j !important; --k: l !important; width: 1px; --Foo: X;||)js"},
      {R"js((() => { d.setAttribute("style", d.getAttribute("style")); return s.color + "|" + s.background; })())js",
       R"js(|)js"},
      {R"js((() => { s.setProperty("color", "red !important"); return A() + "|" + s.color + "|" + s.getPropertyPriority("color"); })())js",
       R"js(--a: 3; --c: url(x;y); --d: 'q;r'; --e: "s\";t"; --f: (; g: h); --i: j !important; --k: l !important; width: 1px; --Foo: X;||)js"},
      {R"js((() => { s.cssText = "--x: \u00a0 1 \u3000; \u2028--y\u2029: 2\ufeff; Z\u0130: 3; --w: 4 !important !important"; return s.cssText + "|" + s.length + "|" + s.item(2) + "|" + s.w + "|" + s.getPropertyPriority("--w"); })())js",
       R"js(--x: 1; --y: 2; --w: 4 !important !important;|3|--w|undefined|important)js"},
      {R"js((() => { s.cssText = ""; return String(d.hasAttribute("style")) + "|" + s.length + "|" + s.cssText; })())js",
       R"js(true|0|)js"},
      {R"js((() => { s.cssFloat = "left"; s.backgroundColor = null; s.borderWidth = undefined; return A(); })())js",
       R"js(float: left;)js"},
      {R"js((() => { s.removeProperty("float"); return String(d.getAttribute("style")) + "|" + d.hasAttribute("style"); })())js",
       R"js(|true)js"},
      {R"js((() => { d.setAttribute("style", ""); s.color = "red"; return A(); })())js",
       R"js(color: red;)js"},
      {R"js((() => { d.setAttribute("style", "color: red"); return s.item(0) + "|" + s.item(-0) + "|" + s.item(-1) + "|" + s.item(NaN) + "|" + s.item(1) + "|" + s.item("0") + "|" + s[0] + "|" + s[1] + "|" + Object.keys(s).join(); })())js",
       R"js(color|color||||color|color|undefined|0)js"},
      {R"js((() => { s.setProperty("COLOR", "green", "important"); s.setProperty("top", "1px", "x"); s.setProperty("color", "blue", "x"); return A(); })())js",
       R"js(color: green !important;)js"},
      {R"js((() => { s.setProperty("--u", "\ud800x"); const u = s.getPropertyValue("--u"); return u.length + "|" + u.charCodeAt(0) + "|" + A().length; })())js",
       R"js(2|55296|33)js"},
      {R"js((() => { d.setAttribute("style", "--x: 5; transform: rotate(1deg)"); return s.getPropertyValue("--x") + "|" + s.transform; })())js",
       "5|rotate(1deg)"},
      {R"js((() => { const mo = new MutationObserver(() => {}); mo.observe(d, {attributes: true, attributeOldValue: true}); s.left = "2px"; s.removeProperty("left"); s.removeProperty("nothing"); s.cssText = "--a: b"; s.cssText = ""; s.color = ""; const r = mo.takeRecords(); mo.disconnect(); return r.map(x => x.oldValue).join("~") + "|" + A(); })())js",
       R"js(--x: 5; transform: rotate(1deg)~--x: 5; transform: rotate(1deg); left: 2px;~--x: 5; transform: rotate(1deg);~--a: b;|)js"},
      {R"js((() => { s.cssText = "--a:b;;;--c:d;"; s.setProperty("--a", "e"); return A() + "|" + s.cssText; })())js",
       R"js(--a: e; --c: d;|--a: e; --c: d;)js"},
      {R"js((() => { const t = document.createElement("p"); t.setAttribute("style", "COLOR: Red; color: blue"); return t.style.color + "|" + t.style.length + "|" + t.style.cssText; })())js",
       R"js(blue|1|color: blue;)js"},
      {R"js((() => { const t = document.createElement("p"); t.style.top = "1px"; t.setAttribute("style", "top: 1px;"); t.style.left = "0"; return t.getAttribute("style"); })())js",
       R"js(top: 1px; left: 0px;)js"},
      {R"js((() => { d.setAttribute("style", "COLOR: red; color: blue !important; --x: 5"); const g = getComputedStyle(d);
          return [g.color, g.getPropertyValue("--x"), g.top, g.transform, g.getPropertyPriority("color")].join("|"); })())js",
       "blue|5||none|"},
      {R"js((() => { const mo = new MutationObserver(() => {}); mo.observe(d, {attributes: true}); s.setProperty("color", "red;top:0"); s.color = "'x"; s.setProperty("top", "(", "important");
          const n = mo.takeRecords().length; mo.disconnect(); return n + "|" + A() + "|" + s.color; })())js",
       "0|COLOR: red; color: blue !important; --x: 5|blue"},
  });
}

}  // namespace

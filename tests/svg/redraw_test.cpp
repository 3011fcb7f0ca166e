// Drawing again only what edits changed: a picture made before a seeded
// stream of edits and then drawn again where they changed it must equal a
// render of the edited document, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "svg/document.h"
#include "svg/render.h"

namespace {

// Builds one self-closed element. Its fill and clip may name the ids `lg` and `cp`, so it belongs
// in a document that defines both. Every choice comes from `rng`, so within one build a seed
// repeats its stream; the standard leaves the distributions' results and the order of these
// operands open, so another toolchain may draw other shapes.
std::string shape(std::mt19937& rng) {
  auto n = [&](int lo, int hi) { return std::to_string(std::uniform_int_distribution<int>(lo, hi)(rng)); };
  auto f = [&](float lo, float hi) { return std::to_string(std::uniform_real_distribution<float>(lo, hi)(rng)); };
  std::string paint = " fill='" + std::string(rng() % 5 == 0 ? "url(#lg)" : "hsl(" + n(0, 359) + ",60%,50%)") + "'";
  // Wide strokes with sharp joins put ink far outside the geometry: width 9 with miter limit 10
  // can reach 4.5 × 10 = 45 units from a corner. Damage taken from the bare geometry would leave
  // such spikes behind.
  if (rng() % 2) paint += " stroke='#235' stroke-width='" + f(0.5f, 9) + "' stroke-linejoin='" +
                          (rng() % 2 ? "miter" : "round") + "' stroke-miterlimit='" + n(1, 10) + "'";
  if (rng() % 6 == 0) paint += " opacity='0.6'";
  if (rng() % 8 == 0) paint += " clip-path='url(#cp)'";
  switch (rng() % 4) {
    case 0: return "<rect x='" + f(-10, 300) + "' y='" + f(-10, 200) + "' width='" + n(2, 60) + "' height='" + n(2, 60) + "'" + paint + "/>";
    case 1: return "<circle cx='" + f(0, 300) + "' cy='" + f(0, 200) + "' r='" + f(1, 30) + "'" + paint + "/>";
    case 2:
      return "<path d='M" + f(0, 300) + " " + f(0, 200) + " L" + f(0, 300) + " " + f(0, 200) + " Q" + f(0, 300) + " " +
             f(0, 200) + " " + f(0, 300) + " " + f(0, 200) + "'" + paint + "/>";
    default:
      return "<polyline points='" + f(0, 300) + "," + f(0, 200) + " " + f(0, 300) + "," + f(0, 200) + " " + f(0, 300) +
             "," + f(0, 200) + "' stroke-linecap='square'" + paint + "/>";
  }
}

// Gives a start tag alone, so it can open a group in the first markup or replace the tag of a
// group that already holds shapes. The angle stays within 30 / 3 = 10 degrees either way.
std::string group_tag(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-30, 30);
  std::string t = "<g transform='translate(" + std::to_string(d(rng)) + "," + std::to_string(d(rng)) + ") rotate(" +
                  std::to_string(d(rng) / 3) + ")'";
  // Shapes without a stroke of their own inherit this one, so a new group tag can change how far
  // the children's ink reaches while their own tags stay the same.
  if (rng() % 3 == 0) t += " stroke='teal' stroke-width='" + std::to_string(1 + rng() % 7) + "'";
  if (rng() % 4 == 0) t += " opacity='0.7'";
  return t + ">";
}

// The start tag of `node` as it is, with `id` for its id (none when empty).
std::string retag(const svg::Document& doc, svg::NodeId node, const std::string& id) {
  const svg::Node& n = doc.node(node);
  std::string tag = "<" + n.name;
  for (const auto& [k, v] : n.attributes)
    if (k != "id") tag += " " + k + "='" + v + "'";
  return tag + (id.empty() ? "" : " id='" + id + "'") + ">";
}

// Copies, because a redraw writes into the picture's own buffer and the values from before it are
// wanted afterwards.
std::vector<uint32_t> pixels_of(const svg::Pixmap& p) { return {p.pixels.begin(), p.pixels.end()}; }

TEST(SvgRedraw, PartsDrawnAgainMatchAWholeRender) {
  struct Size {
    const char* head;
    uint32_t w, h;
  };
  // The second head scales by min(451 / 300, 317 / 200), about 1.503, and leaves some 8 rows free
  // above and below, so shape edges and the borders of damage fall between pixels.
  const Size sizes[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>", 300, 200},
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 300 200'>", 451, 317},
  };
  for (const Size& size : sizes) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::to_string(seed) + " " + size.head);
      std::mt19937 rng(seed);
      // The order counts: defs is child 0 of the root and style is child 1, which makes the five
      // groups children 2 to 6, where the edits look for them.
      std::string markup = std::string(size.head) +
                           "<defs><linearGradient id='lg'><stop offset='0' stop-color='gold'/>"
                           "<stop offset='1' stop-color='navy'/></linearGradient>"
                           "<clipPath id='cp'><circle cx='150' cy='100' r='80'/></clipPath></defs>"
                           "<style>#a { stroke: red; stroke-width: 5 } .k rect { fill: teal }</style>";
      for (int g = 0; g < 5; ++g) {
        markup += group_tag(rng);
        for (int i = 0; i < 12; ++i) markup += shape(rng);
        markup += "</g>";
      }
      auto parsed = svg::Document::parse(markup + "</svg>");
      ASSERT_TRUE(parsed);
      svg::Document doc = std::move(*parsed);
      svg::Pixmap picture = doc.render(size.w, size.h, 0xFF000000, nullptr);
      ASSERT_TRUE(picture.whole);
      // Counts the steps whose damage was known. Without it the test would also pass if each step
      // fell back to a whole render.
      size_t partial = 0;
      for (int step = 0; step < 40; ++step) {
        // Must be read before the edit: damage and redraw both cover what happened after this
        // serial.
        const uint64_t since = doc.serial();
        svg::NodeId group = doc.node(doc.root()).children[2 + rng() % 5];
        const size_t count = doc.node(group).children.size();
        switch (rng() % 7) {
          case 0: ASSERT_TRUE(doc.set_start_tag(group, group_tag(rng))); break;
          case 5: {
            // A class reaching a rule of the sheet below the group.
            std::string tag = group_tag(rng);
            ASSERT_TRUE(doc.set_start_tag(group, tag.substr(0, tag.size() - 1) + " class='k'>"));
            break;
          }
          case 6:
            if (count) {
              svg::NodeId s = doc.node(group).children[rng() % count];
              // Setting or dropping the id `a` makes the sheet's `#a` rule start or stop applying,
              // so the stroke changes though no paint attribute of the tag did.
              ASSERT_TRUE(doc.set_start_tag(s, retag(doc, s, rng() % 2 ? "a" : "")));
            }
            break;
          case 1:
            ASSERT_TRUE(doc.insert_markup(group, count ? rng() % count : 0, shape(rng)));
            break;
          default:
            if (count) {
              // A shape with an id stays: others may refer to it.
              size_t i = rng() % count;
              // Read before the edit, since afterwards this index may hold another shape or none.
              bool kept = doc.attribute(doc.node(group).children[i], "id");
              bool done = rng() % 2 ? doc.remove_child(group, i) : doc.replace_child(group, i, shape(rng)).has_value();
              ASSERT_EQ(done, !kept);
            }
            break;
        }
        std::vector<uint32_t> before = pixels_of(picture);
        // A step that found its group empty made no edit and still counts, as damage since the
        // current serial is known.
        if (doc.damage_since(since)) ++partial;
        // The picture carries over from step to step, so an error left by one partial redraw also
        // shows in later comparisons.
        if (!doc.redraw(picture.pixels, size.w, size.h, since, 0xFF000000, nullptr))
          picture = doc.render(size.w, size.h, 0xFF000000, nullptr);
        svg::Pixmap whole = doc.render(size.w, size.h, 0xFF000000, nullptr);
        std::vector<uint32_t> got = pixels_of(picture), want = pixels_of(whole);
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < got.size(); ++i)
          if (got[i] != want[i] && !differ++) first = i;
        // Turns the index of the first differing pixel into x,y: with a width of 300, index 1234
        // is 34,4.
        ASSERT_EQ(differ, 0u) << "step " << step << " at " << first % size.w << "," << first / size.w << " "
                              << std::hex << got[first] << " " << want[first] << " was " << before[first];
      }
      // Edits of shapes and groups (their classes and ids too) are drawn
      // again in part.
      EXPECT_EQ(partial, 40u);
    }
  }
}

// What edits changed is known only along one line of serials, and not where
// an edit reaches elements drawn elsewhere (an element a use instances).
TEST(SvgRedraw, DamageIsKnownOnlyWhereEditsReach) {
  auto doc = svg::Document::parse(
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><g><rect x='10' y='10' width='5' height='5'/>"
      "</g><g id='t'><circle r='3'/></g><use href='#t' x='50'/></svg>");
  ASSERT_TRUE(doc);
  const uint64_t start = doc->serial();
  svg::NodeId first = doc->node(doc->root()).children[0];
  ASSERT_TRUE(doc->set_start_tag(doc->node(first).children[0], "<rect x='20' y='10' width='5' height='5' stroke='red' stroke-width='2'>"));
  auto area = doc->damage_since(start);
  ASSERT_TRUE(area);
  // The old box and the new, the stroke's joins reaching out to the miter
  // limit (4 half widths) under any rotation of the transform.
  const float reach = 4 * std::sqrt(2.0f);
  // The old box gives this edge: it starts at 10, while the new one with its stroke starts at 20 -
  // 5.66 = 14.34.
  EXPECT_FLOAT_EQ(area->min_x, 10);
  EXPECT_FLOAT_EQ(area->max_x, 25 + reach);
  EXPECT_FLOAT_EQ(area->min_y, 10 - reach);
  const uint64_t middle = doc->serial();
  EXPECT_TRUE(doc->damage_since(middle));
  EXPECT_FALSE(doc->damage_since(12345));
  svg::NodeId instanced = doc->node(doc->root()).children[1];
  ASSERT_TRUE(doc->set_start_tag(doc->node(instanced).children[0], "<circle r='6'>"));
  // From `middle` the one edit is to the circle, which the use also draws 50 units to the right,
  // so no single area is given.
  EXPECT_FALSE(doc->damage_since(middle));
  // One edit of unknown reach makes the whole span unknown, even though the first edit's area was
  // known on its own.
  EXPECT_FALSE(doc->damage_since(start));
}

}  // namespace

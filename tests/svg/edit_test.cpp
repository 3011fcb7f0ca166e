// Edits of parsed SVG documents: each edited document must describe the
// same drawing as a parse of the edited markup (kinds, attributes, declared
// styles, transforms, geometry, text styles, viewports and references, in
// tree order), and edits that only a parse of the whole can make refuse.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "svg/document.h"
#include "svg/hit.h"

namespace {

// Targets are printed by their id attribute because node numbers may differ between an edited
// document and a fresh parse. A target without an id prints as a question mark, so two such
// targets look alike here.
void describe_paint(std::ostream& out, const svg::Document& doc, const svg::DeclaredPaint& p) {
  out << int(p.tag) << ":" << p.color << ":" << int(p.fallback) << ":" << p.fallback_color;
  if (p.tag == svg::DeclaredPaint::Ref) {
    const std::string* id = doc.attribute(p.target, "id");
    out << "#" << (id ? *id : "?");
  }
}

// Keeps three cases apart in the description: no reference, a reference to a node with an id, and
// a reference to a node that has none.
std::string ref_name(const svg::Document& doc, std::optional<svg::NodeId> n) {
  if (!n) return "-";
  const std::string* id = doc.attribute(*n, "id");
  return id ? *id : "?";
}

// Everything the renderer and the hit walk read of the nodes reachable from
// the root, in tree order, with references named by the ids they point at.
std::string describe(const svg::Document& doc) {
  std::ostringstream out;
  // An explicit stack takes the place of recursion. Each entry carries its depth, which becomes
  // the indentation, so a node hung under the wrong parent changes the text even if its own values
  // are right.
  std::vector<std::pair<svg::NodeId, int>> work{{doc.root(), 0}};
  while (!work.empty()) {
    // The entry is copied out before the pop; a reference to the back of the vector would be left
    // dangling by the next line.
    auto [id, depth] = work.back();
    work.pop_back();
    const svg::Node& n = doc.node(id);
    out << std::string(depth, ' ') << n.name << " k" << int(n.kind) << " vp" << n.viewport_w << "x" << n.viewport_h;
    for (const auto& [k, v] : n.attributes) out << " " << k << "=" << v;
    if (!n.text.empty()) out << " text=" << n.text;
    const svg::DeclaredStyle& s = n.style;
    out << " | fill ";
    describe_paint(out, doc, s.fill);
    out << " stroke ";
    describe_paint(out, doc, s.stroke);
    out << " clip " << ref_name(doc, s.clip_path) << " mask " << ref_name(doc, s.mask);
    // An undeclared value prints as a dash, so it differs from a declared 0. Declared values go
    // through std::to_string and are thus compared to six decimals.
    auto opt = [&](const std::optional<float>& v) { out << " " << (v ? std::to_string(*v) : "-"); };
    for (const auto* v : {&s.fill_opacity, &s.stroke_opacity, &s.opacity, &s.stroke_width}) opt(*v);
    out << " pe" << int(s.pointer_events) << " vis" << int(s.visibility) << " none" << s.display_none;
    const svg::Transform& t = n.transform;
    out << " t" << t.a << "," << t.b << "," << t.c << "," << t.d << "," << t.e << "," << t.f;
    if (n.path) {
      out << " path";
      for (const svg::PathSeg& seg : n.path->segs) out << " " << int(seg.kind) << ":" << seg.p[0].x << "," << seg.p[0].y;
    }
    // Nodes without a text style print no font part at all, so a style that an edit fails to add
    // or to drop shows up as a difference. The family is printed by its content, since the two
    // documents need not share the string.
    if (n.text_style)
      out << " font " << (n.text_style->family ? *n.text_style->family : "") << " " << n.text_style->size << " "
          << n.text_style->weight << " " << int(n.text_style->anchor);
    out << "\n";
    // Children are pushed last to first, so the first child is popped next and the lines come out
    // in document order.
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) work.emplace_back(*it, depth + 1);
  }
  return out.str();
}

svg::Document parse(const std::string& markup) {
  auto doc = svg::Document::parse(markup);
  EXPECT_TRUE(doc.has_value()) << markup;
  return std::move(*doc);
}

// The child at `path` (indices from the root).
svg::NodeId at(const svg::Document& doc, std::vector<size_t> path) {
  // The path {1, 0} means the root's second child and then that one's first child; an empty path
  // is the root itself. An index past the end throws from at(), so a wrong path fails the test
  // loudly.
  svg::NodeId n = doc.root();
  for (size_t i : path) n = doc.node(n).children.at(i);
  return n;
}

// The tag is left open, and each case adds its own closing tag. The fixed size gives percentages a
// known base: a width of 30% below it is 90.
const char* kHead = "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>";

// Both markups are written out in full, and the edit has to lead from one to the other. When a
// case changes, its edit and its second markup must change together.
struct EditCase {
  const char* name;
  std::string before, after;
  // Applies the edit that turns `before` into `after`.
  std::function<bool(svg::Document&)> edit;
};

TEST(SvgEdit, EditedDocumentsDescribeTheEditedMarkup) {
  // Where this block is used it is the root's first child and shifts the indices: in the first
  // case the circle is child 1 and the rect child 2.
  std::string defs = "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>"
                     "<clipPath id='cp'><rect width='50' height='50'/></clipPath></defs>";
  std::vector<EditCase> cases = {
      {"a shape's geometry and paint",
       std::string(kHead) + defs + "<circle cx='10' cy='10' r='5'/><rect x='1' y='2' width='3' height='4'/></svg>",
       std::string(kHead) + defs + "<circle cx='10' cy='10' r='5'/><rect x='40' y='2' width='30%' height='4' fill='url(#g)' clip-path='url(#cp)'/></svg>",
       [](svg::Document& d) {
         // Only the start tag is handed over, written as an open tag even though the markup has a
         // self-closing element. The new references point at elements the shape had no tie to
         // before, so the edit has to look their ids up in the whole document.
         return d.set_start_tag(at(d, {2}), "<rect x='40' y='2' width='30%' height='4' fill='url(#g)' clip-path='url(#cp)'>");
       }},
      {"a group's font reaching the text below it",
       std::string(kHead) + "<g><text x='5' y='20'>a<tspan>b</tspan></text><rect width='1em' height='2'/></g></svg>",
       std::string(kHead) + "<g font-size='30' font-family='serif' text-anchor='middle'><text x='5' y='20'>a<tspan>b</tspan></text>"
           "<rect width='1em' height='2'/></g></svg>",
       [](svg::Document& d) {
         // Nothing below the group is named in the edit, yet the text, its tspan and the rect all
         // depend on it: the rect's 1em goes from the default 16 to 30.
         return d.set_start_tag(at(d, {0}), "<g font-size='30' font-family='serif' text-anchor='middle'>");
       }},
      {"a nested viewport's size reaching percentages below it",
       std::string(kHead) + "<svg x='10' width='100' height='50'><rect width='50%' height='50%'/></svg></svg>",
       std::string(kHead) + "<svg x='10' width='60' height='40'><rect width='50%' height='50%'/></svg></svg>",
       [](svg::Document& d) { return d.set_start_tag(at(d, {0}), "<svg x='10' width='60' height='40'>"); }},
      {"a transform and a style attribute",
       std::string(kHead) + "<g><path d='M0 0 L10 10'/></g></svg>",
       std::string(kHead) + "<g transform='rotate(30)' style='stroke:blue;stroke-width:3'><path d='M0 0 L10 10'/></g></svg>",
       [](svg::Document& d) {
         // The transform belongs to the group alone, while the stroke comes from a style
         // attribute, so both the geometry and the declared style of one node have to be worked
         // out again from the new tag.
         return d.set_start_tag(at(d, {0}), "<g transform='rotate(30)' style='stroke:blue;stroke-width:3'>");
       }},
      {"a subtree put in among children",
       std::string(kHead) + defs + "<g font-size='20'><rect width='5' height='5'/></g></svg>",
       std::string(kHead) + defs + "<g font-size='20'><g fill='url(#g)'><circle r='1em'/><text>x &amp; y</text></g>"
           "<rect width='5' height='5'/></g></svg>",
       [](svg::Document& d) {
         // The fragment is parsed apart from its surroundings but has to take them in: 1em is 20
         // from the group it lands in, and its fill refers to a gradient outside it. Index 0 puts
         // it ahead of the rect.
         return d.insert_markup(at(d, {1}), 0, "<g fill='url(#g)'><circle r='1em'/><text>x &amp; y</text></g>")
             .has_value();
       }},
      {"a child taken out",
       std::string(kHead) + "<rect width='5' height='5'/><g><circle r='3'/></g><rect width='7' height='7'/></svg>",
       std::string(kHead) + "<rect width='5' height='5'/><rect width='7' height='7'/></svg>",
       [](svg::Document& d) { return d.remove_child(d.root(), 1); }},
      {"a text with an id made again, and what referred to it",
       std::string(kHead) + "<defs><text id='t' x='1' y='9'>old</text></defs><use href='#t' x='50'/></svg>",
       std::string(kHead) + "<defs><text id='t' x='1' y='9'>new <tspan>words</tspan></text></defs><use href='#t' x='50'/></svg>",
       [](svg::Document& d) {
         // An element with an id may be replaced as long as the new one carries the same id. The
         // use element elsewhere in the tree is not part of the edit and still has to show the new
         // text.
         return d.replace_child(at(d, {0}), 0, "<text id='t' x='1' y='9'>new <tspan>words</tspan></text>").has_value();
       }},
      {"a gradient with an id made again under the shapes that fill with it",
       std::string(kHead) + "<defs><linearGradient id='g'/></defs><rect fill='url(#g)' width='5' height='5'/></svg>",
       std::string(kHead) + "<defs><linearGradient id='g'><stop offset='1'/></linearGradient></defs>"
           "<rect fill='url(#g)' width='5' height='5'/></svg>",
       [](svg::Document& d) {
         // The rect lies outside the replaced subtree, so its fill has to be pointed at the new
         // gradient.
         return d.replace_child(at(d, {0}), 0, "<linearGradient id='g'><stop offset='1'/></linearGradient>")
             .has_value();
       }},
      {"a class hitting a rule of the drawing's style sheet",
       std::string(kHead) + "<style>.hot{fill:red;stroke-width:4}</style><rect class='cold' width='5' height='5'/></svg>",
       std::string(kHead) + "<style>.hot{fill:red;stroke-width:4}</style><rect class='hot' width='5' height='5'/></svg>",
       [](svg::Document& d) { return d.set_start_tag(at(d, {1}), "<rect class='hot' width='5' height='5'>"); }},
      {"a group's class reaching rules with ancestors below it",
       std::string(kHead) + "<style>g.on rect{fill:blue} :root > g circle{stroke:green} .on>circle{opacity:.5}</style>"
           "<g><rect width='5' height='5'/><g><circle r='2'/></g><circle r='3'/></g></svg>",
       std::string(kHead) + "<style>g.on rect{fill:blue} :root > g circle{stroke:green} .on>circle{opacity:.5}</style>"
           "<g class='on'><rect width='5' height='5'/><g><circle r='2'/></g><circle r='3'/></g></svg>",
       [](svg::Document& d) { return d.set_start_tag(at(d, {1}), "<g class='on'>"); }},
      {"a subtree put in below rules with ancestors",
       std::string(kHead) + "<style>g.on rect{fill:blue} :root rect{stroke:red}</style><g class='on'></g></svg>",
       std::string(kHead) + "<style>g.on rect{fill:blue} :root rect{stroke:red}</style><g class='on'><g><rect width='1' height='1'/></g></g></svg>",
       [](svg::Document& d) { return d.insert_markup(at(d, {1}), 0, "<g><rect width='1' height='1'/></g>").has_value(); }},
      {"an id changed under the rules, url() references and uses that name it",
       std::string(kHead) + "<style>#b{stroke:blue}</style><defs><linearGradient id='a'/><clipPath id='c'/></defs>"
           "<rect id='r' fill='url(#a)' width='5' height='5'/><rect style='fill:url(#b) red' clip-path='url(#c)' width='5' height='5'/>"
           "<use href='#a'/></svg>",
       std::string(kHead) + "<style>#b{stroke:blue}</style><defs><linearGradient id='b'/><clipPath id='c'/></defs>"
           "<rect id='r' fill='url(#a)' width='5' height='5'/><rect style='fill:url(#b) red' clip-path='url(#c)' width='5' height='5'/>"
           "<use href='#a'/></svg>",
       [](svg::Document& d) { return d.set_start_tag(at(d, {1, 0}), "<linearGradient id='b'>"); }},
      {"an id taken away, a later element with it found by it then",
       std::string(kHead) + "<defs><linearGradient id='a'/><radialGradient id='a'/></defs><rect fill='url(#a)' width='5' height='5'/></svg>",
       std::string(kHead) + "<defs><linearGradient/><radialGradient id='a'/></defs><rect fill='url(#a)' width='5' height='5'/></svg>",
       [](svg::Document& d) { return d.set_start_tag(at(d, {0, 0}), "<linearGradient>"); }},
      {"an id given that a later element holds",
       std::string(kHead) + "<defs><linearGradient/><radialGradient id='a'/></defs><rect fill='url(#a)' width='5' height='5'/></svg>",
       std::string(kHead) + "<defs><linearGradient id='a'/><radialGradient id='a'/></defs><rect fill='url(#a)' width='5' height='5'/></svg>",
       [](svg::Document& d) { return d.set_start_tag(at(d, {0, 0}), "<linearGradient id='a'>"); }},
  };
  for (const EditCase& c : cases) {
    // Each case starts from its own parse, so no edit sees the traces of another.
    svg::Document doc = parse(c.before);
    ASSERT_TRUE(doc.editable()) << c.name;
    uint64_t serial = doc.serial();
    ASSERT_TRUE(c.edit(doc)) << c.name;
    // A successful edit must give the document another serial, so that whoever remembers the old
    // one can tell that the content has changed.
    EXPECT_NE(doc.serial(), serial) << c.name;
    // The expected side is a parse of the second markup, not a stored text, so the test asks only
    // that editing and parsing agree. What the parser itself makes of the markup is not judged
    // here.
    EXPECT_EQ(describe(doc), describe(parse(c.after))) << c.name;
  }
}

// References resolve by node: after a gradient is made again, a shape's
// fill still finds it (the description names targets by id, so check the
// target's own record too).
TEST(SvgEdit, ReferencesFollowTheElementsMadeAgain) {
  svg::Document doc = parse(std::string(kHead) +
                            "<defs><linearGradient id='g'/></defs><rect fill='url(#g)' width='5' height='5'/></svg>");
  auto top = doc.replace_child(at(doc, {0}), 0, "<linearGradient id='g'><stop offset='1'/></linearGradient>");
  ASSERT_TRUE(top);
  // The call returns the new gradient's node id. Comparing ids catches a fill that still points at
  // the replaced node, which would carry the same id attribute.
  EXPECT_EQ(doc.node(at(doc, {1})).style.fill.target, *top);
  // The id index has to move along with the references, or later lookups would land on the
  // replaced element.
  EXPECT_EQ(doc.lookup("g"), top);
}

TEST(SvgEdit, EditsOnlyAWholeParseCanMakeRefuse) {
  const std::string plain = std::string(kHead) + "<rect id='a' width='5' height='5'/><g><circle r='2'/></g></svg>";
  // Here the edit is expected to report failure, so there is no second markup: the right outcome
  // is the document as it was.
  struct Refusal {
    const char* name;
    std::string markup;
    std::function<bool(svg::Document&)> edit;
  };
  // What these edits share is an effect that can reach beyond the nodes they name. An id that
  // appears or vanishes may change what references find, and a style sheet may restyle any
  // element. A start tag may change its id, as the accepted edits above show, but not when a style
  // rule's url() names it.
  std::vector<Refusal> refusals = {
      {"the root", plain, [](svg::Document& d) { return d.set_start_tag(d.root(), "<svg width='10'>"); }},
      {"another element's name", plain, [](svg::Document& d) { return d.set_start_tag(at(d, {0}), "<circle id='a'>"); }},
      {"an element with an id taken out", plain, [](svg::Document& d) { return d.remove_child(d.root(), 0); }},
      {"an element with an id put in", plain,
       [](svg::Document& d) { return d.insert_markup(at(d, {1}), 0, "<rect id='c'/>").has_value(); }},
      {"a style sheet put in", plain,
       [](svg::Document& d) { return d.insert_markup(at(d, {1}), 0, "<style>rect{fill:red}</style>").has_value(); }},
      {"a subtree made again with other ids", plain,
       [](svg::Document& d) { return d.replace_child(d.root(), 0, "<rect id='z'/>").has_value(); }},
      {"two elements for one", plain,
       [](svg::Document& d) { return d.insert_markup(at(d, {1}), 0, "<rect/><rect/>").has_value(); }},
      {"a style sheet's start tag",
       std::string(kHead) + "<style>.x{fill:red}</style><rect class='x' width='5' height='5'/></svg>",
       [](svg::Document& d) { return d.set_start_tag(at(d, {0}), "<style media='print'>"); }},
      {"a style sheet taken out",
       std::string(kHead) + "<g><style>.x{fill:red}</style></g><rect class='x' width='5' height='5'/></svg>",
       [](svg::Document& d) { return d.remove_child(d.root(), 0); }},
      {"an id changed that a rule's url() names",
       std::string(kHead) + "<style>.x{fill:url(#b)}</style><linearGradient id='a'/><rect class='x' width='5' height='5'/></svg>",
       [](svg::Document& d) { return d.set_start_tag(at(d, {1}), "<linearGradient id='b'>"); }},
  };
  for (const Refusal& r : refusals) {
    svg::Document doc = parse(r.markup);
    // The description and the serial are taken before the attempt, as the edit works on the
    // document in place.
    std::string before = describe(doc);
    uint64_t serial = doc.serial();
    EXPECT_FALSE(r.edit(doc)) << r.name;
    // A refusal must leave no trace. An edit that finds its obstacle halfway has to have changed
    // nothing yet, or to have put everything back, and the serial must not move either.
    EXPECT_EQ(describe(doc), before) << r.name;
    EXPECT_EQ(doc.serial(), serial) << r.name;
  }
}

// A hit cache kept over edits forgets the box of a shape that moved and the
// layout of text that changed, and keeps the rest.
TEST(SvgEdit, HitCachesForgetWhatEditsChanged) {
  svg::Document doc = parse(std::string(kHead) + "<rect id='a' x='0' y='0' width='10' height='10'/>"
                                                 "<rect id='b' x='50' y='0' width='10' height='10'/></svg>");
  // One cache serves every query below and is not cleared by hand after the edit, so it has to
  // learn of the change from the document.
  svg::HitCache cache;
  // Gives the id of the first element found, or an empty string when nothing lies at the point.
  // The id is dereferenced unchecked, so every shape in this drawing needs one.
  auto hit = [&](float x, float y) {
    auto found = svg::hit_test(doc, svg::Transform::identity(), {x, y}, nullptr, false, &cache);
    return found.empty() ? std::string() : *doc.attribute(found[0], "id");
  };
  // These two queries have to come before the edit: they fill the cache, and without them there
  // would be no old box to forget.
  EXPECT_EQ(hit(5, 5), "a");
  EXPECT_EQ(hit(55, 5), "b");
  ASSERT_TRUE(doc.set_start_tag(at(doc, {0}), "<rect id='a' x='100' y='0' width='10' height='10'>"));
  // The rect moved from 0..10 to 100..110. A box kept from before would still answer at 5 and miss
  // at 105, so both places are asked.
  EXPECT_EQ(hit(5, 5), "");
  EXPECT_EQ(hit(105, 5), "a");
  // The shape that was not edited must still be found where it was.
  EXPECT_EQ(hit(55, 5), "b");
}

}  // namespace

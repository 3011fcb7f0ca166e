// The restyle after logged script changes against a full pass: random
// sequences of attribute, class, style, text and tree changes, each checked
// by restyling and laying out a copy of the document from scratch and
// comparing every node's computed style and every box.
#include <cstdlib>
#include <numeric>
#include <random>
#include <span>

#include "css/pointer_state.h"
#include "js/style/computed_value.h"
#include "layout/table.h"
#include "page/render/walk.h"
#include "render_fixture.h"

namespace {

using dom::ChangeLog;
using dom::NodeId;
using rendertest::make;

// The seeds a random test runs: 1 to `last` and `more`, or 1 to
// LARKSPAN_RESTYLE_SEEDS when that is set, to search a longer range.
std::vector<uint32_t> seeds(uint32_t last, std::initializer_list<uint32_t> more = {}) {
  const char* wide = std::getenv("LARKSPAN_RESTYLE_SEEDS");
  if (wide && std::atoi(wide) > 0) {
    last = uint32_t(std::atoi(wide));
    more = {};
  }
  std::vector<uint32_t> out(last);
  std::iota(out.begin(), out.end(), 1u);
  out.insert(out.end(), more);
  return out;
}

constexpr const char* kProperties[] = {
    "display", "position", "float", "visibility", "color", "background-color", "border-top-color",
    "border-top-width", "border-left-style", "outline-color", "margin-top", "margin-left", "padding-top",
    "padding-right", "width", "height", "font-size", "font-weight", "line-height", "text-align", "opacity",
    "content", "white-space", "list-style-type"};

std::string describe(const css::SharedStyle& style) {
  if (!style) return "-";
  std::string out;
  for (const char* name : kProperties) {
    out += js::serialize_computed_value(*style, std::nullopt, name).value_or("?");
    out += ';';
  }
  return out;
}

// Every node's styles, then every box with its geometry and style, its
// overflow and (for a scroll container) what it scrolls over, and what the
// viewport scrolls over, which its scrollbars show.
std::string picture(render::RenderState& state) {
  std::string out;
  render::collect_due_rects(state);
  auto doc = state.document->borrow();
  const render::StyleMap& styles = *state.styles;
  for (NodeId id = 0; id < doc->nodes.size(); ++id) {
    css::SharedStyle s = id < styles.styles.size() ? styles.styles[id] : nullptr;
    auto before = styles.before.find(id);
    auto after = styles.after.find(id);
    out += std::to_string(id) + " " + describe(s) + " before " +
           describe(before == styles.before.end() ? nullptr : before->second) + " after " +
           describe(after == styles.after.end() ? nullptr : after->second) + "\n";
  }
  if (!state.box_tree) return out + "no boxes\n";
  char viewport[96];
  std::snprintf(viewport, sizeof viewport, "viewport scrolls %.2fx%.2f overflow %d/%d\n",
                double(state.content_size.second), double(state.content_size.first), state.viewport_overflow.first,
                state.viewport_overflow.second);
  out += viewport;
  if (state.snapshot) {
    // The rectangles script geometry reads answer from.
    auto snap = state.snapshot->borrow();
    for (NodeId id = 0; id < doc->nodes.size(); ++id) {
      std::optional<render::ElementRect> r = snap->element_rects.find(id);
      if (!r) continue;
      char rect[96];
      std::snprintf(rect, sizeof rect, "rect %u @(%.2f,%.2f) %.2fx%.2f\n", id, double(r->x), double(r->y),
                    double(r->width), double(r->height));
      out += rect;
    }
  }
  render::for_each_box_in_order(*state.box_tree, [&](const layout::LayoutBox& b) {
    char geometry[96];
    std::snprintf(geometry, sizeof geometry, " @(%.2f,%.2f) %.2fx%.2f ", double(b.rect.x), double(b.rect.y),
                  double(b.rect.w), double(b.rect.h));
    out += "box " + (b.node ? std::to_string(*b.node) : std::string("?")) + (b.anonymous ? " anon" : "") +
           (b.link ? " link " + std::to_string(*b.link) : std::string()) + geometry +
           describe(b.style) + "\n";
    char reach[128];
    std::snprintf(reach, sizeof reach, "  overflow @(%.2f,%.2f) %.2fx%.2f", double(b.overflow.x), double(b.overflow.y),
                  double(b.overflow.w), double(b.overflow.h));
    out += reach;
    if (b.style && !b.anonymous && layout::scroll_container(*b.style)) {
      std::snprintf(reach, sizeof reach, " scrolls %.2fx%.2f", double(b.scroll_size.first),
                    double(b.scroll_size.second));
      out += reach;
    }
    out += "\n";
    // The borders a table whose borders collapse chose, which it paints.
    if (b.collapsed) {
      out += "  edges";
      for (const auto* edges : {&b.collapsed->horizontal, &b.collapsed->vertical}) {
        for (const layout::CollapsedEdge& e : *edges) {
          out += " " + std::to_string(e.width) + "/" + std::to_string(e.style) + "/" + std::to_string(e.color.to_u32());
        }
      }
      out += "\n";
    }
    if (!b.inline_layout) return;
    for (const layout::InlineItem& item : b.inline_layout->items) {
      if (const auto* t = std::get_if<layout::TextItem>(&item)) {
        out += "  text link " + (t->link ? std::to_string(*t->link) : std::string("-")) + " lines " +
               std::to_string(t->decoration_lines) + " colour " +
               (t->decoration_color ? std::to_string(t->decoration_color->to_u32()) : std::string("-")) + " " +
               describe(t->style) + "\n";
      }
    }
    layout::PlacedLines il = b.placed_lines();
    for (const layout::LineBox& line : il.lines) {
      for (const layout::LineFragment& f : line.fragments) {
        if (const auto* t = std::get_if<layout::TextFragment>(&f)) {
          char at[64];
          std::snprintf(at, sizeof at, "  frag @(%.2f,%.2f) w%.2f ", double(il.x(*t)), double(il.baseline_y(*t)),
                        double(t->width));
          out += std::string(at) + "item " + std::to_string(t->item_index) + "\n";
        }
      }
    }
  });
  return out;
}

// Changes the document as the script natives do: the change, its entries in
// the change log, and one step of the realm's change counter.
struct Script {
  rendertest::Fixture& f;
  uint64_t counter = 0;

  dom::Document& doc() { return *f.doc->borrow_mut(); }
  void step() {
    ++doc().changes.described;
    render::note_script_mutations(f.rs(), ++counter);
  }
  // An id or class is noted with what it was, as the natives note it.
  void set_attribute(NodeId e, const std::string& name, const std::string& value) {
    std::optional<std::string> before = doc().element(e)->id;
    dom::ClassList classes = doc().element(e)->classes;
    doc().element(e)->set_attribute(name, value);
    if (name == "id") {
      doc().changes.note_id(e, before);
    } else if (name == "class") {
      doc().changes.note_classes(e, classes);
    } else {
      doc().changes.note(ChangeLog::Kind::Attribute, e, name);
    }
    step();
  }
  // Noted without what it was: the restyle cannot tell which id went.
  void remove_attribute(NodeId e, const std::string& name) {
    dom::ElementData& data = *doc().element(e);
    std::erase_if(data.attrs, [&](const dom::Attribute& a) { return a.name == name; });
    data.refresh_id_and_classes();
    doc().changes.note(ChangeLog::Kind::Attribute, e, name);
    step();
  }
  void insert(NodeId parent, NodeId child, std::optional<NodeId> before) {
    if (auto old = doc().node(child).parent) {
      doc().changes.note(ChangeLog::Kind::Children, *old);
      doc().changes.note_removed(child, doc().node(child).next_sibling);
    }
    doc().detach(child);
    doc().insert_before(parent, child, before);
    doc().changes.note(ChangeLog::Kind::Children, parent);
    step();
  }
  void remove(NodeId child) {
    doc().changes.note(ChangeLog::Kind::Children, *doc().node(child).parent);
    doc().changes.note_removed(child, doc().node(child).next_sibling);
    doc().detach(child);
    step();
  }
  // The element's children replaced as innerHTML and textContent replace
  // them (no `made` node: cleared), noted as the natives note it.
  void replace_children(NodeId e, std::optional<NodeId> made) {
    doc().detach_children_noted(e);
    if (made) doc().append_child(e, *made);
    doc().changes.note(ChangeLog::Kind::Children, e);
    step();
  }
  void set_text(NodeId text, const std::string& value) {
    doc().node(text).data.text()->text = value;
    doc().changes.note(ChangeLog::Kind::Text, text);
    step();
  }
};

struct Sheet {
  const char* name;
  const char* css;
};

// Sheets with and without the selectors that reach siblings.
const Sheet kSheets[] = {
    {"descendants",
     "body{margin:0;font:12px sans-serif} .a{color:rgb(200,0,0)} .b{background-color:rgb(0,0,200)}"
     " .c{padding:3px 5px} .a .b{font-weight:700} .wide{width:150px} .hide{display:none}"
     " .big{font-size:20px} .flex{display:flex} .ib{display:inline-block} [data-x=\"1\"]{border:2px solid rgb(0,90,0)}"
     " .b > .c{margin-left:7px} .mark::before{content:\"*\"} .outline{outline:1px solid;outline-color:rgb(9,9,9)}"
     " p{margin:2px} .u{text-decoration:underline;text-decoration-color:rgb(0,120,120)}"},
    {"later siblings",
     "body{margin:0;font:12px sans-serif} .a + .b{color:rgb(0,150,0)} .a ~ p{padding-left:9px}"
     " li:nth-child(odd){background-color:rgb(240,240,0)} li:first-child{font-weight:700}"
     " li:last-child{margin-top:4px} div:empty{height:5px;background-color:rgb(1,2,3)}"
     " .c:not(.a){padding:2px} :is(.a, .b) + div{border-top:1px solid} .big{font-size:18px}"
     " .hide{display:none} .wide{width:120px}"},
    {"relative",
     "body{margin:0;font:12px sans-serif} li:has(.a){color:rgb(0,0,250);padding-top:3px}"
     " div:has(> .b){border-left:2px solid} .c:has(+ .a){margin-left:5px} section:has(.hide) p{font-weight:700}"
     " p:not(.b:has(span)){padding-left:4px} :is(ul, section):has(.big){background-color:rgb(1,200,1)}"
     " .hide{display:none} .big{font-size:18px}"},
    {"later siblings, nothing read of contents",
     "body{margin:0;font:12px sans-serif} .a + .b{color:rgb(0,150,0)} .a ~ p{padding-left:9px}"
     " div + span{font-weight:700} li:nth-child(odd){background-color:rgb(240,240,0)} li:last-child{margin-top:4px}"
     " :is(.a, .b) + div{border-top:1px solid} .c ~ .b > span{color:rgb(200,0,200)} .big{font-size:18px}"
     " .hide{display:none} .wide{width:120px} [data-x] ~ li{padding-top:2px}"},
    {"sibling rules on the element styled",
     "body{margin:0;font:12px sans-serif} .a + .b{color:rgb(0,150,0)} .a ~ p{padding-left:9px}"
     " li:nth-child(odd){background-color:rgb(240,240,0)} li:first-child{font-weight:700} li:last-child{margin-top:4px}"
     " li:first-child > span{color:rgb(200,0,0)} :is(.a, .b) + div{border-top:1px solid} .big{font-size:18px}"
     " .hide{display:none} .wide{width:120px} div > p:first-child{margin-left:3px} .b{color:rgb(0,0,220)}"},
    {"counted siblings",
     "body{margin:0;font:12px sans-serif} li:nth-last-child(2n of .a){color:rgb(0,0,250);padding-top:3px}"
     " :nth-child(odd of .b){background-color:rgb(250,0,0)} .hide{display:none} .big{font-size:18px}"},
    {"places tested under a parent",
     "body{margin:0;font:12px sans-serif} ul > :first-child{color:rgb(0,0,250)} div > :last-child{padding-top:3px}"
     " section > p:nth-child(2){font-weight:700} .b > span:first-of-type{margin-left:4px}"
     " :is(div > .a:last-child){background-color:rgb(250,0,0)} .hide{display:none} .big{font-size:18px}"},
    {"places counted from the last sibling",
     "body{margin:0;font:12px sans-serif} li:nth-last-child(2){color:rgb(0,0,250)} p:last-of-type{padding-top:3px}"
     " span:only-of-type{margin-left:4px} div > :only-child{padding-left:2px} :nth-last-child(3) > span{font-weight:700}"
     " .hide{display:none} .big{font-size:18px}"},
    {"the last sibling and what it holds",
     "body{margin:0;font:12px sans-serif} li:last-child > span{color:rgb(200,0,0)} div:only-child p{margin-left:3px}"
     " ul > :first-child{font-weight:700} :not(:last-child) > b{padding-top:2px} li:nth-child(2n){margin-top:1px}"
     " .hide{display:none} .big{font-size:18px}"},
};

// Shadow trees with :host, ::slotted and slots, beside and around light content.
const char* kShadowMarkup =
    "<div id=top class=c><p class=a>one <span class=b>two</span></p>"
    "<section><my-card class=b><template shadowrootmode=open><style>:host{display:block;padding:2px}"
    " :host(.a){border:1px solid} ::slotted(.b){color:rgb(0,0,250)} ::slotted(p){margin:3px} .in{font-weight:700}"
    "</style><div class=in>[<slot></slot>]</div><slot name=x></slot></template><p class=b>slotted</p>"
    "<span slot=x>named <b>bold</b></span></my-card><p>after the card</p></section>"
    "<ul><li>i1</li><li class=a>i2 <my-tag><template shadowrootmode=open><i>inner</i></template></my-tag></li></ul>"
    "<div class=b><div class=c>x</div></div></div>";

const char* kMarkup =
    "<div id=top class=c><p class=a>one <span class=b>two</span></p><p>three</p><div class=b><div class=c>x</div>"
    "<div></div></div><ul><li>i1</li><li class=a>i2</li><li>i3</li><li class=b>i4</li></ul>"
    "<section class=u><p>s1</p><p class=b>s2</p><a href=#s><div class=b>in a link</div></a><span>s3</span></section></div>";

// Siblings and cousins of a few kinds taking turns, which share styles with
// the last of their kind unless a place, an attribute or a pseudo-element
// tells them apart.
const char* kTurnsMarkup =
    "<div id=top class=c><ul><li class=a>1</li><li class=b>2</li><li class=a>3</li><li class=b>4</li>"
    "<li class=a>5</li><li>6</li><li class=a>7</li><li class=b>8</li></ul><p class=a>p1</p><p class=b>p2</p>"
    "<p class=a>p3</p><p class=b data-x=1>p4</p><p class=a>p5</p><div class=b><span class=a>s</span><span class=c>t</span>"
    "<span class=a>u</span><span class=mark>v</span><span class=a>w</span><span class=c>x</span></div>"
    "<div class=b><span class=a>s</span><span class=c>t</span><span class=a>u</span><div></div><span class=c>x</span>"
    "</div></div>";

// What the random changes pick from: classes and style attributes, and
// ids when there are some (no id changes without).
struct Words {
  std::vector<std::string> classes, styles, ids = {};
};

const Words kWords{{"a", "b", "c", "a b", "wide", "hide", "big", "flex", "ib", "mark", "outline", "b c", "u", ""},
                   {"color: rgb(5,6,7)", "padding-top: 4px", "background-color: rgb(9,8,7)", "display: none",
                    "width: 40%", ""}};
const char* kTexts[] = {"", "short", "a somewhat longer text that wraps around the narrow boxes of the page", "z"};

// The elements below `root`, those of the shadow trees there among them.
std::vector<NodeId> elements_below(const dom::Document& doc, NodeId root) {
  std::vector<NodeId> out;
  for (auto n = doc.node(root).first_child; n; n = doc.next_in_tree_order(*n, root)) {
    if (!doc.node(*n).data.is_element()) continue;
    out.push_back(*n);
    if (auto shadow = doc.shadow_root_of(*n)) {
      std::vector<NodeId> inside = elements_below(doc, *shadow);
      out.insert(out.end(), inside.begin(), inside.end());
    }
  }
  return out;
}

// The parent, or for a shadow root its host.
std::optional<NodeId> parent_or_host(const dom::Document& doc, NodeId id) {
  if (const auto* root = doc.node(id).data.shadow_root()) return root->host;
  return doc.node(id).parent;
}

std::vector<NodeId> texts_below(const dom::Document& doc, NodeId root) {
  std::vector<NodeId> out;
  for (auto n = doc.node(root).first_child; n; n = doc.next_in_tree_order(*n, root)) {
    if (doc.node(*n).data.is_text()) out.push_back(*n);
  }
  return out;
}

// One random change below the element `top`; with `wraps`, the change may
// also wrap a text in a new span.
void random_change(Script& s, NodeId top, std::mt19937& rng, const Words& words = kWords, bool wraps = false) {
  auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)]; };
  std::vector<NodeId> elements = elements_below(s.doc(), top);
  elements.push_back(top);
  NodeId e = pick(elements);
  if (!words.ids.empty() && std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
    std::string id = pick(words.ids);
    if (id.empty()) {
      s.remove_attribute(e, "id");
    } else {
      s.set_attribute(e, "id", id);
    }
    return;
  }
  switch (std::uniform_int_distribution<int>(0, wraps ? 12 : 11)(rng)) {
    case 0:
    case 1: s.set_attribute(e, "class", pick(words.classes)); break;
    case 2: s.set_attribute(e, "style", pick(words.styles)); break;
    case 3: s.set_attribute(e, "data-x", pick(std::vector<std::string>{"0", "1"})); break;
    case 4: s.remove_attribute(e, pick(std::vector<std::string>{"class", "style", "data-x"})); break;
    case 5: {
      std::string name = pick(std::vector<std::string>{"div", "p", "span", "li"});
      NodeId made = s.doc().create_element(name, {{"class", pick(words.classes)}});
      if (std::uniform_int_distribution<int>(0, 1)(rng)) s.doc().append_child(made, s.doc().create_text(pick(kTexts)));
      std::optional<NodeId> before = s.doc().node(e).first_child;
      if (before && std::uniform_int_distribution<int>(0, 1)(rng)) before = s.doc().node(*before).next_sibling;
      s.insert(e, made, before);
      break;
    }
    case 6:
      if (e != top) s.remove(e);
      break;
    case 7: {
      // Moves an element elsewhere below the top.
      NodeId to = pick(elements);
      bool inside = false;
      for (std::optional<NodeId> at = to; at; at = parent_or_host(s.doc(), *at)) inside |= *at == e;
      if (e != top && !inside) s.insert(to, e, std::nullopt);
      break;
    }
    case 9: {
      // innerHTML: new markup in place of the children.
      NodeId made = s.doc().create_element(pick(std::vector<std::string>{"div", "span", "p"}),
                                           {{"class", pick(words.classes)}});
      s.doc().append_child(made, s.doc().create_text(pick(kTexts)));
      s.replace_children(e, made);
      break;
    }
    case 10: s.replace_children(e, s.doc().create_text(pick(kTexts))); break;  // textContent
    case 11: s.replace_children(e, std::nullopt); break;  // clearing the children
    case 12: {
      // Wraps a text in a new span, as a script that wraps the words of a
      // code block does: the span comes before the text, which then moves in.
      std::vector<NodeId> texts = texts_below(s.doc(), top);
      if (texts.empty()) break;
      NodeId text = pick(texts);
      NodeId span = s.doc().create_element("span", {{"class", pick(words.classes)}});
      s.insert(*s.doc().node(text).parent, span, text);
      s.insert(span, text, std::nullopt);
      break;
    }
    default: {
      std::vector<NodeId> texts = texts_below(s.doc(), top);
      if (!texts.empty()) s.set_text(pick(texts), pick(kTexts));
    }
  }
}

void give_snapshot(rendertest::Fixture& f) { f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>(); }

// The same document restyled and laid out from scratch.
rendertest::Fixture full_pass(const rendertest::Fixture& incremental, float width, float height = 600) {
  auto f = make("");
  *f.doc->borrow_mut() = *incremental.doc->borrow();
  if (incremental.state->borrow()->snapshot) give_snapshot(f);
  f.update(width, height);
  return f;
}

std::string full_picture(const rendertest::Fixture& incremental, float width, float height = 600) {
  auto f = full_pass(incremental, width, height);
  return picture(f.rs());
}

// Whether the snapshot's rectangles are those a collection over the whole
// box tree finds, to the bit.
bool rects_as_collected(rendertest::Fixture& f) {
  render::ElementRects fresh;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), fresh);
  render::collect_due_rects(f.rs());
  auto snap = f.rs().snapshot->borrow();
  size_t n = std::max(fresh.slots.size(), snap->element_rects.slots.size());
  for (NodeId id = 0; id < n; ++id) {
    std::optional<render::ElementRect> a = fresh.find(id);
    std::optional<render::ElementRect> b = snap->element_rects.find(id);
    if (!a != !b || (a && !(*a == *b))) return false;
  }
  return true;
}

using Markups = std::vector<std::pair<const char*, const char*>>;
const Markups kAllMarkups{{"plain", kMarkup}, {"shadow trees", kShadowMarkup}, {"siblings taking turns", kTurnsMarkup}};

// Seeded runs of random changes on each markup under each sheet, every
// step checked against a full pass. With `root_classes`, a step now and
// then gives the root element or the body a class too.
void random_changes_match_a_full_pass(const Markups& markups, std::span<const Sheet> sheets, const Words& words,
                                      bool wraps, bool root_classes = false) {
  for (auto [name, markup] : markups)
  for (const Sheet& sheet : sheets) {
    for (uint32_t seed : seeds(30)) {
      std::mt19937 rng(seed);
      auto f = make("<style>" + std::string(sheet.css) + "</style>" + markup);
      give_snapshot(f);
      Script s{f};
      const float width = 300;
      ASSERT_TRUE(f.update(width, 600));
      NodeId top = f.id("top");
      for (int step = 0; step < 14; ++step) {
        int batch = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < batch; ++i) random_change(s, top, rng, words, wraps);
        if (root_classes && rng() % 3 == 0) {
          auto root_or_body = rng() % 2 ? s.doc().body() : s.doc().document_element();
          s.set_attribute(*root_or_body, "class", words.classes[rng() % words.classes.size()]);
        }
        f.update(width, 600);
        ASSERT_FALSE(f.rs().style_dirty);
        auto full = full_pass(f, width);
        ASSERT_EQ(picture(f.rs()), picture(full.rs())) << name << ", " << sheet.name << " seed " << seed << " step " << step;
        ASSERT_EQ(f.rs().viewport_overflow, full.rs().viewport_overflow) << name << ", " << sheet.name << " seed " << seed;
        ASSERT_TRUE(rects_as_collected(f)) << name << ", " << sheet.name << " seed " << seed << " step " << step;
      }
    }
  }
}

TEST(Restyle, RandomChangesMatchAFullPass) {
  NEED_FONTS();
  random_changes_match_a_full_pass(kAllMarkups, kSheets, kWords, false);
}

// Ids given, changed and taken away among the other changes, under rules
// naming ids in each place a selector can: the element styled, left of
// descendant, child and sibling combinators, inside :is(), :not(), :has()
// and an "of" list, and tested as an attribute; and classes of the root
// element and the body, under rules that reach the root's font size (rem
// lengths) and the viewport's overflow.
TEST(Restyle, RandomIdAndRootClassChangesMatchAFullPass) {
  NEED_FONTS();
  const Sheet sheets[] = {
      {"own and descendants",
       "body{margin:0;font:12px sans-serif} #x{color:rgb(200,0,0)} #y{display:flex} #x .b{font-weight:700}"
       " #y > p{margin-left:7px} div#z span{padding-left:3px} #w::before{content:\"w\"} .hide{display:none}"
       " p:not(#x){padding-top:1px} .a:is(#z, #w){background-color:rgb(0,0,200)} :is(#x .c){width:50px}"},
      {"siblings",
       "body{margin:0;font:12px sans-serif} #x + p{color:rgb(0,150,0)} #y ~ li{padding-left:9px}"
       " #z + .b + div{border-top:1px solid} #w ~ div p{font-weight:700} #x + * span{margin-left:3px}"
       " .a + #y{padding-top:2px} .hide{display:none}"},
      {"far",
       "body{margin:0;font:12px sans-serif} li:has(#x){color:rgb(0,0,250)} :nth-child(odd of #y){padding-top:3px}"
       " :is(#z) + p{margin-left:5px} div:not(#w) > p{font-weight:700} [id^=y]{border-left:2px solid}"
       " #x .a{background-color:rgb(9,9,9)} .hide{display:none}"},
      {"classes of the root and the body",
       "body{margin:0;font:12px sans-serif} html.a{color:rgb(0,0,200)} html.big{font-size:20px} p{margin-left:1rem}"
       " body.b{background-color:rgb(9,90,9)} body.wide{overflow:hidden} body.c li{padding-left:4px}"
       " html.c > body{padding-top:2px} .u #x{font-weight:700} body.a ~ *{color:rgb(1,1,1)} .flex p{width:30px}"},
  };
  const Words words{kWords.classes, kWords.styles, {"x", "y", "z", "w", "v", ""}};
  random_changes_match_a_full_pass({{"plain", kMarkup}, {"siblings taking turns", kTurnsMarkup}}, sheets, words, false,
                                   true);
}

// A theme class on the body or the root element restyles the element and
// the elements inside with the names of the subjects of the rules naming
// the class, not the whole page, and lays out nothing when only the body's
// background changes; a change of the root's font size restyles everything
// (rem lengths), and the body's overflow moves to the viewport and back.
TEST(Restyle, RootAndBodyClassesRestyleWhatTheirRulesReach) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* rule;  // added to the sheet
    bool body;         // the class goes on the body, else on the root
    uint32_t most;     // elements styled again at most (0: a full pass)
    bool still;        // nothing laid out again
  } cases[] = {
      {"background of the body", "body.dark{background-color:rgb(20,20,20)}", true, 41, true},
      {"code under the body", "body.dark code{background-color:rgb(20,20,20)}", true, 4, false},
      {"paragraphs under the root", "html.dark p{margin-left:3px}", false, 62, false},
      {"the body's overflow", "body.dark{overflow:hidden}", true, 41, false},
      {"text colour from the root", "html.dark{color:rgb(200,200,200)}", false, 200, false},
      {"font size of the root", "html.dark{font-size:20px} p{margin-left:1rem}", false, 0, false},
  };
  for (const Case& c : cases) {
    std::string markup = "<style>body{margin:0;font:12px sans-serif} " + std::string(c.rule) + "</style>";
    for (int i = 0; i < 20; ++i) markup += "<p>para <b>bold</b>" + std::string(i % 7 ? "" : " <code>c</code>") + "</p>";
    for (int i = 0; i < 20; ++i) markup += "<div>div</div>";
    auto f = make(markup);
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    for (int round = 0; round < 2; ++round) {
      uint64_t layouts = f.rs().layout_generation;
      NodeId at = c.body ? *s.doc().body() : *s.doc().document_element();
      s.set_attribute(at, "class", round ? "" : "dark");
      EXPECT_FALSE(f.rs().style_dirty) << c.what;
      f.update();
      auto full = full_pass(f, 800);
      EXPECT_EQ(picture(f.rs()), picture(full.rs())) << c.what << " round " << round;
      EXPECT_EQ(f.rs().viewport_overflow, full.rs().viewport_overflow) << c.what << " round " << round;
      EXPECT_TRUE(rects_as_collected(f)) << c.what;
      if (c.still) EXPECT_EQ(f.rs().layout_generation, layouts) << c.what << " round " << round;
      if (c.most) EXPECT_LE(f.rs().styles->restyled, c.most) << c.what << " round " << round;
    }
  }
}

// An id change restyles what the rules naming the id before and after
// reach, not the whole page: the element, the elements inside it with the
// names of a descendant rule's subject (all of them for a subject of no
// name), the next sibling under `+`, all later siblings under `~`; a rule
// naming it inside :has() or testing the id attribute of another element
// than the one it styles reaches as a class change does.
TEST(Restyle, IdChangesRestyleWhatTheRulesNamingThemReach) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* rule;  // added to the sheet
    const char* from;  // #t's id before ("": none)
    uint32_t most;     // elements styled again at most
    uint32_t least;    // and at least
  } cases[] = {
      // #t holds 20 paragraphs of three elements, and 20 paragraphs of two
      // follow it; a style whose change passes nothing down (a padding, a
      // margin) leaves its children's styles as they were.
      {"named by no rule", "#other{color:rgb(0,0,200)}", "", 1, 1},
      {"named by the rule of the element", "#on{padding-top:3px}", "", 1, 1},
      {"the id the rule named taken away", "#t{padding-top:3px}", "t", 1, 1},
      {"named left of a descendant combinator", "#on i{font-weight:400}", "", 21, 21},
      {"named left of a child combinator", "#on > p{margin-left:6px}", "t", 21, 21},
      {"named over a subject of no name", "#on *{font-weight:400}", "", 61, 61},
      {"named left of `+`", "#on + p{margin-left:6px}", "", 2, 2},
      {"named left of `~`", "#on ~ p{margin-left:6px}", "", 21, 21},
      {"named left of `+` and a descendant", "#on + p b{margin-left:6px}", "", 3, 3},
      {"named inside :has()", "div:has(#on){margin-left:6px}", "", 200, 101},
      {"tested as an attribute of the element", "[id=on]{margin-left:6px}", "", 1, 1},
      {"tested as an attribute of an ancestor", "[id=on] b{margin-left:6px}", "", 200, 101},
  };
  for (const Case& c : cases) {
    std::string markup = "<style>body{margin:0;font:12px sans-serif} .a + p{padding-left:2px} " + std::string(c.rule) +
                         "</style><div><div" + (*c.from ? std::string(" id=") + c.from : std::string()) + " class=t>";
    for (int i = 0; i < 20; ++i) markup += "<p>deep <b>bold <i>it</i></b></p>";
    markup += "</div>";
    for (int i = 0; i < 20; ++i) markup += "<p class=a>after <b>b</b></p>";
    auto f = make(markup + "</div>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    NodeId t = 0;
    for (NodeId n = 0; n < s.doc().nodes.size(); ++n) {
      const dom::ElementData* e = s.doc().element(n);
      if (e && std::ranges::find(e->classes, "t") != e->classes.end()) t = n;
    }
    s.set_attribute(t, "id", "on");
    f.update();
    ASSERT_FALSE(f.rs().style_dirty) << c.what;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
    EXPECT_TRUE(rects_as_collected(f)) << c.what;
    uint32_t restyled = f.rs().styles->restyled;
    EXPECT_LE(restyled, c.most) << c.what;
    EXPECT_GE(restyled, c.least) << c.what;
  }
}

// Texts wrapped in new spans, as a script wraps the words of a code block.
TEST(Restyle, RandomChangesWrappingTextsMatchAFullPass) {
  NEED_FONTS();
  random_changes_match_a_full_pass(kAllMarkups, kSheets, kWords, true);
}

// The sticky boxes the state finds (element, rectangle, limit and the
// sticky boxes around each), read after the layout as scripts read them.
std::string sticky_picture(render::RenderState& state) {
  std::string out;
  for (const layout::StickyBox& b : render::sticky_boxes(state).boxes) {
    char line[160];
    std::snprintf(line, sizeof line, "%s @(%.2f,%.2f) in (%.2f,%.2f) %.2fx%.2f outer %d %d\n",
                  b.box->node ? std::to_string(*b.box->node).c_str() : "?", double(b.box->rect.x),
                  double(b.box->rect.y), double(b.limit.x), double(b.limit.y), double(b.limit.w),
                  double(b.limit.h), b.outer, b.limit_outer);
    out += line;
  }
  return out;
}

// Classes that make boxes sticky come and go on blocks, inline blocks,
// list items and spans deep in the tree, inside and outside a scroller:
// the sticky boxes found after each restyle are those of a full pass,
// where the search passes over subtrees it knows hold none.
TEST(Restyle, StickyBoxesFollowRandomChanges) {
  NEED_FONTS();
  const char* sheet =
      "body{margin:0;font:12px sans-serif} .s{position:sticky;top:3px} .t{position:sticky;bottom:2px;left:1px}"
      " .sc{height:60px;overflow:auto} .ib{display:inline-block} .hide{display:none} .c{padding:3px 5px}";
  const char* markup =
      "<div id=top><p>one <span class=ib>two <b>bold</b></span> three <span class='ib s'>held</span></p>"
      "<div class=sc><div class=c><p>in</p>"
      "<p class=s>stuck</p><div><span>x</span></div></div></div><ul><li>i1<ul><li class=t>i2</li><li>i3</li>"
      "</ul></li></ul><div><div><div><p>deep <i>inline</i></p></div></div></div></div>"
      "<div style='height:900px'></div>";
  const Words words{{"s", "t", "s c", "ib", "ib s", "hide", "c", ""}, {"position: sticky; top: 0", "height: 30px", ""}};
  for (uint32_t seed : seeds(30)) {
    std::mt19937 rng(seed);
    auto f = make("<style>" + std::string(sheet) + "</style>" + markup);
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update(300, 600));
    std::string first = sticky_picture(f.rs());
    ASSERT_EQ(std::count(first.begin(), first.end(), '\n'), 3) << first;
    NodeId top = f.id("top");
    for (int step = 0; step < 14; ++step) {
      random_change(s, top, rng, words);
      f.update(300, 600);
      auto full = full_pass(f, 300);
      ASSERT_EQ(sticky_picture(f.rs()), sticky_picture(full.rs())) << "seed " << seed << " step " << step;
    }
  }
}

const char* const kKeptSheet =
    "body{margin:0;font:12px sans-serif} p{margin:4px 0} .fixed{width:120px;height:50px}"
    " .clip{height:30px;overflow:hidden} .row{display:flex} .row > div{padding:2px}"
    " .ib{display:inline-block;padding:1px 3px} .flt{float:left;width:40px;height:30px} td{padding:1px}"
    " .rel{position:relative} .abs{position:absolute;top:2px;right:3px} .moved{transform:translate(3px,4px)}"
    " .grid{display:grid;grid-template-columns:50px 50px} .deep div{margin:6px 0} .pct{height:40%}"
    " .a{padding:3px 5px} .b{margin-top:7px} .c{height:20px} .wide{width:150px} .hide{display:none}"
    " .big{font-size:20px} .half{width:50%} .lf{float:left}";
const char* const kKeptMarkup =
    "<div id=top><div class=fixed><p>in a fixed box</p><p class=b>more</p></div>"
    "<div class=clip><p>clipped text that wraps in its box</p></div>"
    "<div class=row><div>f1</div><div>f2 <span>x</span><p class=c>tall</p></div><button>b</button></div>"
    "<p>text <span class=ib>inline block</span> after <span class=ib>two</span></p>"
    "<div class=flt>float</div><p>beside the float and wrapping around it</p>"
    "<table><tr><td>c1</td><td class=c>c2</td></tr>"
    "<tr><td>c3 <b>bold <span class=ib>in a cell</span></b></td><td><p>c4</p></td></tr></table>"
    "<div class=rel><div class=abs>abs</div><p>in rel</p></div><div class=moved><p>moved</p></div>"
    "<ul><li>i1</li><li>i2</li></ul><button>press</button>"
    "<div class=grid><div>g1</div><div>g2</div><div>g3</div></div>"
    "<div class=deep><div><p>deep margins</p></div></div><div class=pct><p>percent</p></div></div>";
const Words kKeptWords{{"a", "b", "c", "wide", "hide", "big", "half", "a b", "fixed", "clip", "lf", "ib", "pct", ""},
                       {"padding-top: 4px", "height: 12px", "width: 40%", "margin-left: 9px", "margin-top: 5px",
                        "display: none", "display: inline-block", ""}};

// Layouts after the changes keep the geometry of the boxes they did not
// change: sized and clipped boxes, floats, flex and grid items, table cells,
// inline blocks, positioned, transformed and collapsing boxes give the same
// geometry as a layout from scratch, and the element rectangles that script
// geometry reads are those of the whole new box tree.
TEST(Restyle, RandomChangesLayOutAsAFullPass) {
  NEED_FONTS();
  uint64_t kept = 0;
  // Seeds 1 to 110, and two later ones whose changes restyle an element
  // beside an anonymous block box that a build keeping boxes once lost.
  for (uint32_t seed : seeds(110, {292u, 398u})) {
    std::mt19937 rng(seed);
    auto f = make("<style>" + std::string(kKeptSheet) + "</style>" + kKeptMarkup);
    give_snapshot(f);
    Script s{f};
    const float width = 320;
    ASSERT_TRUE(f.update(width, 600));
    NodeId top = f.id("top");
    for (int step = 0; step < 14; ++step) {
      int batch = std::uniform_int_distribution<int>(1, 2)(rng);
      for (int i = 0; i < batch; ++i) random_change(s, top, rng, kKeptWords);
      f.update(width, 600);
      kept += f.rs().boxes_kept;
      ASSERT_EQ(picture(f.rs()), full_picture(f, width)) << "seed " << seed << " step " << step;
      ASSERT_TRUE(rects_as_collected(f)) << "seed " << seed << " step " << step;
    }
  }
  // The layouts did keep boxes: the comparison above is about kept geometry.
  EXPECT_GT(kept, 0u);
}

// Changes inside the cells of tables whose borders collapse and of tables
// whose borders stand apart (spans, text, blocks and inline blocks in
// cells, a row with a decoration, a cell spanning two rows, a table inside
// a link) lay the page out as a pass from scratch does, as do changes to
// the cells themselves.
TEST(Restyle, RandomChangesInTableCellsLayOutAsAFullPass) {
  NEED_FONTS();
  const std::string sheet = std::string(kKeptSheet) +
                            " table.k{border-collapse:collapse} table.k td{border:1px solid;padding:2px}"
                            " .thick{border-width:4px !important} tr.u{text-decoration:underline}";
  const char* markup =
      "<div id=top><table class=k><tr><td>a <span>one</span></td><td rowspan=2 class=c>b <b>two <i>x</i></b></td>"
      "</tr><tr class=u><td><p>three</p><span class=ib>ib</span></td></tr><tr><td colspan=2>four <span>w</span>"
      "</td></tr></table><a href=#t><table><tbody><tr><td>five</td><td><div class=wide>six <em>e</em></div></td>"
      "</tr></tbody></table></a><p>after <span>the</span> tables</p></div>";
  const Words words{{"a", "b", "c", "wide", "hide", "big", "ib", "thick", "a b", ""},
                    {"padding-top: 4px", "width: 40%", "display: none", "font-size: 20px", ""}};
  for (uint32_t seed : seeds(60)) {
    std::mt19937 rng(seed);
    auto f = make("<style>" + sheet + "</style>" + markup);
    give_snapshot(f);
    Script s{f};
    const float width = 320;
    ASSERT_TRUE(f.update(width, 600));
    NodeId top = f.id("top");
    for (int step = 0; step < 14; ++step) {
      random_change(s, top, rng, words);
      f.update(width, 600);
      ASSERT_EQ(picture(f.rs()), full_picture(f, width)) << "seed " << seed << " step " << step;
      ASSERT_TRUE(rects_as_collected(f)) << "seed " << seed << " step " << step;
    }
  }
}

// Children appended one batch at a time to the end of a container, with
// now and then a change elsewhere in the same batch (an earlier child's
// class, an earlier child taken away, the container's own class), lay the
// page out as a pass from scratch does: blocks, list items, table rows,
// flex and grid items, floats and positioned boxes, beside a float, and
// the appends that need the container's box built whole (inline content,
// text), under a :has() rule that an
// append may turn. Where only boxes of their own came, the container's
// box takes them (before its ::after content) and keeps the boxes before
// them.
TEST(Restyle, AppendedChildrenLayOutAsAFullPass) {
  NEED_FONTS();
  const char* sheet =
      "body{margin:0;font:12px sans-serif} p{margin:3px 0} .a{padding:2px 4px} .b{margin-top:6px}"
      " .w{width:60px} .big{font-size:18px} .fl{float:left;width:50px;height:40px} .fr{float:right;width:30px}"
      " .abs{position:absolute;top:3px;right:2px} .none{display:none} .ib{display:inline-block}"
      " .wrap{display:flex;flex-wrap:wrap} .wrap > *{width:70px} .row{display:flex}"
      " .grid{display:grid;grid-template-columns:repeat(3,1fr);gap:2px} .k{border-collapse:collapse}"
      " .k td{border:1px solid} .k .fat, .k .big td{border:3px double} td{padding:1px 2px}"
      " .pre::before{content:\"pre\";display:block}"
      " .post::after{content:\"post\"} .rel{position:relative} ol{padding-left:30px}"
      " .wrap:has(> .big){padding-top:3px} .mx{margin:auto 0 auto auto}"
      " .lc > :last-child{margin-bottom:9px;padding-left:3px} .lc > :last-child p{margin:1px}";
  struct Case {
    const char* what;
    const char* markup;  // the container is #c inside #top
    const char* child;   // the element appended
    bool keeps;          // the container's box takes most appends without a build
  };
  const Case cases[] = {
      {"blocks", "<div id=c class=rel><div>one</div><p class=a>two</p></div><p>after</p>", "div", true},
      {"list items", "<ul id=c><li>one</li><li class=b>two</li></ul><p>after</p>", "li", true},
      {"numbered items", "<ol id=c start=4><li>one</li><li>two</li></ol>", "li", true},
      {"table rows", "<table><tbody id=c><tr><td>a</td><td class=w>b c</td></tr></tbody></table><p>after</p>", "tr",
       true},
      {"rows of a collapsed table", "<table class=k><tbody id=c><tr><td>a</td><td>b</td></tr></tbody></table>", "tr",
       true},
      {"rows of a collapsed table with a foot",
       "<table class=k><tbody id=c><tr><td class=fat>a</td></tr></tbody><tfoot><tr><td>f</td></tr></tfoot></table>",
       "tr", true},
      {"rows of a collapsed table under a cell spanning rows",
       "<table class=k><tbody id=c><tr><td rowspan=3>s</td><td class=fat>b</td></tr></tbody></table>", "tr", true},
      {"wrapping flex items", "<div id=c class=wrap><div>one</div><div class=a>two</div></div>", "div", true},
      {"flex row items", "<div id=c class=row><div>one</div><p>two</p></div>", "p", true},
      {"grid items", "<div id=c class=grid><div>one</div><div>two</div></div>", "div", true},
      {"blocks beside a float",
       "<div class=fl>float</div><div id=c><p>beside the float</p><div class=fr>right</div></div>", "p", true},
      {"blocks whose last one has margins of its own",
       "<div id=c class=lc><div>one</div><div class=a><p>two</p></div></div><p>after</p>", "div", true},
      {"wrapping flex items whose last one has margins of its own",
       "<div id=c class=\"lc wrap\"><div>one</div></div>", "div", true},
      {"blocks after ::before", "<div id=c class=pre><div>one</div></div>", "div", true},
      {"blocks before ::after", "<div id=c class=post><div>one</div></div>", "div", true},
      {"spans in a paragraph", "<p id=c>text <span>one</span></p>", "span", false},
      {"inline blocks", "<div id=c><div>one</div></div>", "span", false},
  };
  const char* classes[] = {"", "a", "b", "w", "big", "fl", "fr", "abs", "none", "ib", "a big", "wrap", "mx"};
  const char* row_classes[] = {"", "a", "big", "none"};
  const char* texts[] = {"x", "two words", "a longer text that wraps in the narrow container of this page", ""};
  for (const Case& c : cases) {
    uint32_t appends = 0, took = 0;  // the steps that only appended, and those that kept the old boxes
    for (uint32_t seed : seeds(20)) {
      std::mt19937 rng(seed);
      auto f = make("<style>" + std::string(sheet) + "</style><div id=top>" + c.markup + "</div>");
      give_snapshot(f);
      Script s{f};
      const float width = 260;
      ASSERT_TRUE(f.update(width, 600));
      NodeId box = f.id("c");
      for (int step = 0; step < 12; ++step) {
        std::vector<NodeId> before;
        for (auto k = s.doc().node(box).first_child; k; k = s.doc().node(*k).next_sibling) {
          if (s.doc().element(*k)) before.push_back(*k);
        }
        const int appended = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < appended; ++i) {
          const char* kind = i == 2 && rng() % 2 ? "div" : c.child;
          const bool row = std::string_view(kind) == "tr";
          const char* given = row ? row_classes[rng() % std::size(row_classes)] : classes[rng() % std::size(classes)];
          NodeId made = s.doc().create_element(kind, {{"class", given}});
          if (row) {
            for (uint32_t k = 0, cells = 1 + rng() % 3; k < cells; ++k) {
              NodeId cell = s.doc().create_element("td", {{"class", rng() % 3 ? "" : "w"}});
              s.doc().append_child(cell, s.doc().create_text(texts[rng() % std::size(texts)]));
              s.doc().append_child(made, cell);
            }
          } else {
            s.doc().append_child(made, s.doc().create_text(texts[rng() % std::size(texts)]));
          }
          s.insert(box, made, std::nullopt);
          // Blank text between the children now and then, as markup has.
          if (rng() % 4 == 0) s.insert(box, s.doc().create_text(" \n "), std::nullopt);
        }
        const uint32_t other = rng() % 8;
        if (other == 0 && !before.empty()) s.set_attribute(before[rng() % before.size()], "class", "a big");
        if (other == 1 && before.size() > 1) s.remove(before[rng() % before.size()]);
        if (other == 2) {
          s.set_attribute(box, "class", std::string(s.doc().element(box)->get_attribute("class").value_or("")) + " b");
        }
        if (other == 3 && !before.empty()) s.replace_children(before.back(), s.doc().create_text("new text"));
        const uint64_t appended_into = f.rs().appended_into;
        f.update(width, 600);
        const std::string where = std::string(c.what) + " seed " + std::to_string(seed) + " step " +
                                  std::to_string(step);
        ASSERT_EQ(picture(f.rs()), full_picture(f, width)) << where;
        ASSERT_TRUE(rects_as_collected(f)) << where;
        took += c.keeps && other > 3 && f.rs().appended_into > appended_into;
        appends += c.keeps && other > 3;
      }
    }
    // An inline child makes an anonymous box that every later append
    // builds whole again.
    if (c.keeps) EXPECT_GT(took * 4, appends) << c.what;
  }
}

// Whether each element's rectangle read alone while the rectangles are due,
// as a script reads one, is what a collection over the whole box tree finds,
// to the bit; counts the reads answered without a collection.
bool single_reads_as_collected(rendertest::Fixture& f, uint64_t& answered) {
  render::ElementRects fresh;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), fresh);
  size_t nodes = f.doc->borrow()->nodes.size();
  for (NodeId id = 0; id < nodes; ++id) {
    std::optional<render::ElementRect> alone = render::due_element_rect(f.rs(), id);
    if (!alone) continue;
    ++answered;
    std::optional<render::ElementRect> all = fresh.find(id);
    if (!all || !(*all == *alone)) return false;
  }
  return true;
}

// Rectangles read only now and then, after several layouts that kept some
// boxes and built others again, are those a collection over the whole box
// tree finds: what the layouts between two reads changed is not lost. So
// are those of single elements read before the collection, and those of
// the elements around the slots of a shadow tree, which slotted content
// widens from inside the boxes of the shadow tree.
TEST(Restyle, RectanglesReadAfterSeveralLayoutsMatchAFullCollection) {
  NEED_FONTS();
  uint64_t kept_reads = 0;  // reads after several layouts that went on from the last collection
  uint64_t single_reads = 0;  // single elements' reads answered without a collection
  // Generated content and an element without a box of its own among the others.
  std::string plain = kKeptMarkup;
  plain.insert(plain.rfind("</div>"), "<p>g <span class=gen>h <i>i</i></span></p><div style=display:contents><p>dc</p></div>");
  // A shadow host first in #top, where the changes after it leave its boxes
  // where they were.
  std::string shadow = plain;
  shadow.insert(shadow.find('>') + 1,
                "<my-card><template shadowrootmode=open><div style='width:40%'>[<slot></slot>]</div>"
                "<b>in <slot name=x></slot></b></template><p class=wide>slotted</p><span slot=x>named <i>x</i></span>"
                "</my-card>");
  for (const std::string* markup : {&plain, &shadow})
  for (uint32_t seed : seeds(40)) {
    std::mt19937 rng(seed);
    auto f = make("<style>" + std::string(kKeptSheet) + " .gen::after{content:'+';display:block}</style>" + *markup);
    give_snapshot(f);
    Script s{f};
    const float width = 320;
    ASSERT_TRUE(f.update(width, 600));
    NodeId top = f.id("top");
    int layouts = 0;
    for (int step = 0; step < 24; ++step) {
      random_change(s, top, rng, kKeptWords);
      layouts += f.update(width, 600);
      if (std::uniform_int_distribution<int>(0, 3)(rng) != 0) continue;
      bool kept = layouts > 1 && !f.rs().snapshot->borrow()->element_rects.whole;
      std::string where = (markup == &shadow ? "shadow trees, seed " : "seed ") + std::to_string(seed);
      ASSERT_TRUE(single_reads_as_collected(f, single_reads)) << where << " step " << step;
      ASSERT_TRUE(rects_as_collected(f)) << where << " step " << step << " after " << layouts << " layouts";
      render::ElementRects fresh;
      render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), fresh);
      kept_reads += kept && f.rs().snapshot->borrow()->element_rects.visited < fresh.visited;
      layouts = 0;
    }
  }
  // Some reads did go on from the rectangles they had.
  EXPECT_GT(kept_reads, 0u);
  EXPECT_GT(single_reads, 0u);
}

// A change below a :has() rule restyles the ancestors that have the rule's
// keys, not the whole document: the boxes of the rest keep their geometry.
TEST(Restyle, RelativeRulesRestyleOnlyTheirKeyedAncestors) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* sheet;
    bool everything;  // only a full restyle can tell
  } cases[] = {
      {"descendant argument", "li:has(.on){padding-left:9px}", false},
      {"sibling argument", "li:has(+ li .on){padding-left:9px}", false},
      {"no key", ":has(> .on){padding-left:9px}", true},
  };
  for (const Case& c : cases) {
    auto f = make("<style>body{margin:0;font:12px sans-serif} " + std::string(c.sheet) +
                  "</style><ul><li>w</li><li><span id=t>x</span></li><li>y</li></ul><p>after</p><p>more</p>");
    Script s{f};
    ASSERT_TRUE(f.update());
    s.set_attribute(f.id("t"), "class", "on");
    f.update();
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
    EXPECT_EQ(f.rs().boxes_kept == 0, c.everything) << c.what;
  }
}

// Class changes in a chain of nested elements hundreds of levels deep,
// under rules whose answers read far down the chain (:has() with a
// descendant or child combinator) or far up it (descendant combinators over
// rare ancestors), restyle as a full pass styles: the answers kept for the
// whole document in one pass are not taken for those of the next.
TEST(Restyle, ClassChangesInDeepChainsMatchAFullPass) {
  NEED_FONTS();
  const char* sheet =
      "body{margin:0;font:12px sans-serif} div{padding-left:1px} .a:has(.b){color:rgb(200,0,0)}"
      " div:has(> .c .b){background-color:rgb(0,0,200)} :has(.a.b.c){border-top:1px solid}"
      " #top .c .b span{font-weight:700} .a.b .c .a.c{margin-left:2px} .hide{display:none} .big{font-size:18px}";
  const std::vector<std::string> classes{"a", "b", "c", "a b", "b c", "a c", "a b c", "hide", "big"};
  for (uint32_t seed : seeds(6)) {
    std::mt19937 rng(seed);
    // Most elements without a class, so that the walks up and down are long.
    auto pick = [&] { return rng() % 8 ? std::string() : classes[rng() % classes.size()]; };
    std::string markup = "<div id=top>";
    const int depth = 300;
    for (int k = 0; k < depth; ++k)
      markup += "<div class='" + pick() + "'>" +
                (k % 37 == 0 ? "<span>t</span>" : "");
    for (int k = 0; k < depth; ++k) markup += "</div>";
    auto f = make("<style>" + std::string(sheet) + "</style>" + markup + "</div>");
    Script s{f};
    ASSERT_TRUE(f.update(400, 600));
    std::vector<NodeId> chain = elements_below(s.doc(), f.id("top"));
    for (int step = 0; step < 8; ++step) {
      for (int k = 1 + int(rng() % 3); k > 0; --k)
        s.set_attribute(chain[rng() % chain.size()], "class", rng() % 2 ? classes[rng() % classes.size()] : pick());
      f.update(400, 600);
      ASSERT_EQ(picture(f.rs()), full_picture(f, 400)) << "seed " << seed << " step " << step;
    }
  }
}

// A change to an inline-block, inline-flex or inline-grid element builds
// its box again in its line, wherever the line is, and lays out the
// formatting context holding it: the other boxes keep their geometry.
TEST(Restyle, AnAtomicInlineChangeRebuildsOnlyItsBox) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* markup;  // #t is the element changed
  } cases[] = {
      {"inline-block in a block", "<div>a <span id=t class=ib>b</span> c <span class=ib>d</span></div>"},
      {"inline-block in an inline", "<p>a <em>b <span id=t class=ib>c</span> d</em> e</p>"},
      {"inline-flex among blocks", "<div>a <span id=t class=if><i>b</i></span><p>c</p>d</div>"},
      {"inline-grid in a cell", "<table><tr><td>a <span id=t class=ig>b</span></td><td>c</td></tr></table>"},
      {"inline-block in an inline-block", "<span class=ib>a <span id=t class=ib>b</span></span><p>c</p>"},
  };
  for (const Case& c : cases) {
    auto f = make("<style>body{margin:0;font:12px sans-serif;width:200px} .ib{display:inline-block}"
                  " .if{display:inline-flex} .ig{display:inline-grid} .pad{padding:6px 30px}</style>" +
                  std::string(c.markup) + "<p>after</p><p>more</p>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    NodeId t = f.id("t");
    std::string cls(f.doc->borrow()->element(t)->get_attribute("class").value_or(""));
    s.set_attribute(t, "class", cls + " pad");
    f.update();
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
    EXPECT_TRUE(rects_as_collected(f)) << c.what;
    EXPECT_GT(f.rs().boxes_kept, 0u) << c.what;
  }
}

// A change to a fieldset's legend, or to the legend a floated one leaves
// the place to, lays out as a full pass does: the legend stays over the
// border, the lines around it joined.
TEST(Restyle, LegendChangesLayOutAsAFullPass) {
  NEED_FONTS();
  const char* cases[] = {
      "<fieldset>a <legend id=t>legend</legend> b<div>c</div></fieldset>",
      "<fieldset><legend id=t>first</legend><legend>second</legend>c</fieldset>",
      "<fieldset><div><legend id=t>in a div</legend></div>c</fieldset>",
  };
  for (const char* markup : cases) {
    for (const char* cls : {"big", "side", "inline"}) {
      auto f = make("<style>body{margin:0;font:12px sans-serif;width:300px} .big{font-size:30px;padding:4px}"
                    " .side{float:left} .inline{display:inline}</style>" +
                    std::string(markup) + "<p>after</p>");
      give_snapshot(f);
      Script s{f};
      ASSERT_TRUE(f.update());
      s.set_attribute(f.id("t"), "class", cls);
      f.update();
      EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << markup << " " << cls;
      EXPECT_TRUE(rects_as_collected(f)) << markup << " " << cls;
    }
  }
}

// In a document with shadow trees, a change away from them restyles what
// it reaches (an element elsewhere keeps its style object); one to a host,
// to what a host holds or inside a shadow tree restyles everything.
TEST(Restyle, ShadowTreesRestyleFullyOnlyWhenReached) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* target;  // the id of the element given a class
    bool everything;
  } cases[] = {
      {"beside the host", "beside", false},
      {"the host", "host", true},
      {"slotted", "slotted", true},
      {"below the slotted", "deep", false},
      {"inside the shadow tree", "inner", true},
  };
  for (const Case& c : cases) {
    auto f = make("<style>body{margin:0;font:12px sans-serif} .on{padding-left:9px} my-el.on{display:block}</style>"
                  "<p id=beside>w</p><my-el id=host><template shadowrootmode=open><style>:host(.on){margin:4px}"
                  " ::slotted(.on){margin:5px} .on{padding:3px}</style><p id=inner>in</p><slot></slot></template>"
                  "<p id=slotted>s <span id=deep>d</span></p></my-el><p>after</p><p id=far>more</p>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    NodeId far = f.id("far");
    css::SharedStyle far_style = f.rs().styles->styles[far];
    NodeId t = 0;
    {
      auto d = f.doc->borrow();
      for (NodeId id = 0; id < d->nodes.size(); ++id) {
        const dom::ElementData* e = d->element(id);
        if (e && e->get_attribute("id") == c.target) t = id;
      }
    }
    ASSERT_NE(t, 0u) << c.what;
    s.set_attribute(t, "class", "on");
    f.update();
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
    EXPECT_TRUE(rects_as_collected(f)) << c.what;
    EXPECT_EQ(f.rs().styles->styles[far] != far_style, c.everything) << c.what;
  }
}

// How the update takes each kind of change: a paint-only class change is
// patched into the boxes without a layout, a change of size lays out, and a
// change the log does not describe restyles everything. A ::before that
// comes or goes with a change of background lays out. A change of text
// colour is patched into the text, inline and anonymous boxes inside, unless
// a text decoration or a list marker takes its colour or an inline box comes
// or goes with a background.
TEST(Restyle, EachChangeTakesTheShortestSafeRoute) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* cls;  // the class given to #t; null: a change not in the log
    bool lays_out;
    bool full;
    const char* start = "";  // the class #t has at first
    const char* inside = "x";
    const char* target = "t";  // the element whose class changes
  } cases[] = {
      {"background only", "paint", false, false},
      {"padding", "size", true, false},
      {"unlogged change", nullptr, true, true},
      {"background, a ::before gone", "paint", true, false, "mark"},
      {"background, a ::before come", "mark", true, false, "paint"},
      {"text colour", "hue", false, false, "", "x <span>in <b>line</b></span> <i class=paint>box</i><div>block</div>"},
      {"text colour back", "", false, false, "hue", "x <span>y</span><span class=ib>z</span>"},
      {"text colour of a list item, whose marker has a style of its own", "hue", true, false, "item", "x"},
      {"text colour of an underlined element", "hue line", true, false, "line", "x <span>y</span>"},
      {"text colour around an underlined element", "hue", true, false, "", "x <span class=line>y</span>"},
      {"text colour inside an underlined element", "hue", false, false, "line", "x <span id=u>y</span>", "u"},
      {"a background on an inline element", "paint", true, false, "", "x <i id=u>box</i>", "u"},
      {"a background gone from an inline element", "", true, false, "", "x <i id=u class=paint>box</i>", "u"},
      {"another background on an inline element", "tint", false, false, "", "x <i id=u class=paint>box</i>", "u"},
  };
  for (const Case& c : cases) {
    auto f = make("<style>.paint{background-color:rgb(1,2,3)} .tint{background-color:rgb(7,8,9)} .size{padding:9px}"
                  " .mark{background-color:rgb(4,5,6)}"
                  " .mark::before{content:'*'} .hue{color:rgb(200,10,20)} .line{text-decoration:underline}"
                  " .item{display:list-item} .ib{display:inline-block}</style><div><p id=t class='" +
                  std::string(c.start) + "'>" + c.inside + "</p><p>y</p></div>");
    Script s{f};
    ASSERT_TRUE(f.update());
    uint64_t layouts = f.rs().layout_generation;
    NodeId t = f.id(c.target);
    if (c.cls) {
      s.set_attribute(t, "class", c.cls);
    } else {
      f.doc->borrow_mut()->element(t)->set_attribute("class", "paint");
      render::note_script_mutations(f.rs(), ++s.counter);
    }
    EXPECT_EQ(f.rs().style_dirty, c.full) << c.what;
    f.update();
    EXPECT_EQ(f.rs().layout_generation, layouts + (c.lays_out ? 1 : 0)) << c.what;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800))
        << c.what;
  }
}

// A subtree that comes holding a sheet, a base URL or a meta element, at
// whatever depth, restyles the whole document (and the sheet it brings
// applies); one holding only other elements restyles just the subtree.
TEST(Restyle, ASheetComingDeepInASubtreeRestylesEverything) {
  NEED_FONTS();
  struct Case {
    const char* name;  // of the element two levels down in the subtree that comes
    bool full;
  } cases[] = {{"style", true}, {"link", true}, {"base", true}, {"meta", true}, {"span", false}, {"styles", false}};
  for (const Case& c : cases) {
    auto f = make("<div id=host><p id=t>x</p></div><p>y</p>");
    Script s{f};
    ASSERT_TRUE(f.update());
    NodeId outer = s.doc().create_element("div", {});
    NodeId inner = s.doc().create_element("section", {});
    NodeId deep = s.doc().create_element(c.name, {});
    s.doc().append_child(deep, s.doc().create_text("p { color: rgb(0, 0, 200) }"));
    s.doc().append_child(inner, deep);
    s.doc().append_child(outer, inner);
    s.insert(f.id("host"), outer, std::nullopt);
    f.update();
    // A full pass leaves no count of elements styled again.
    EXPECT_EQ(f.rs().styles->restyled == 0, c.full) << c.name;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.name;
  }
}

// A parent whose subtree held a sheet all along restyles only its subtree
// when a child without one comes to it; a sheet that moves there from
// elsewhere in the document (its order among the sheets changing) restyles
// everything, and so does a new child beside the sheet that holds a meta.
TEST(Restyle, ASheetAlreadyInASubtreeRestylesOnlyWhatCame) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* moved;  // id of the element moved into #host, or null for a new one
    const char* made;   // name of the new element's child, for a new one
    bool full;
  } cases[] = {
      {"a new span beside the sheet", nullptr, "span", false},
      {"a new meta beside the sheet", nullptr, "meta", true},
      {"an element without a sheet moved in", "plain", nullptr, false},
      {"a section holding a sheet moved in", "other", nullptr, true},
  };
  for (const Case& c : cases) {
    auto f = make("<style>p{margin:1px}</style><div id=host><section><style>p{color:rgb(0,0,200)}</style></section>"
                  "<p>x</p></div><div><section id=other><style>p{padding:2px}</style></section><p id=plain>y</p>"
                  "</div>");
    Script s{f};
    ASSERT_TRUE(f.update());
    NodeId child = 0;
    if (c.moved) {
      child = f.id(c.moved);
    } else {
      child = s.doc().create_element("div", {});
      s.doc().append_child(child, s.doc().create_element(c.made, {}));
    }
    s.insert(f.id("host"), child, std::nullopt);
    f.update();
    // A full pass leaves no count of elements styled again.
    EXPECT_EQ(f.rs().styles->restyled == 0, c.full) << c.what;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
  }
}

// A disabled fieldset's first legend child keeps its controls enabled: a
// change to the fieldset's children that makes another legend the first
// (one put before it, the first taken out or moved behind another) or its
// disabled attribute coming and going restyles the controls inside as a
// full pass styles them.
TEST(Restyle, FieldsetLegendChangesRestyleTheControlsInside) {
  NEED_FONTS();
  enum class Change { LegendBefore, FirstRemoved, FirstMovedBack, AttributeOff, AttributeOn };
  struct Case {
    const char* what;
    Change change;
  } cases[] = {
      {"a legend put before the first", Change::LegendBefore},
      {"the first legend taken out", Change::FirstRemoved},
      {"the first legend moved after the second", Change::FirstMovedBack},
      {"the fieldset's disabled attribute taken off", Change::AttributeOff},
      {"the inner fieldset disabled", Change::AttributeOn},
  };
  for (const Case& c : cases) {
    auto f = make("<style>input:disabled{color:rgb(200,0,0)} input:enabled{width:40px}</style>"
                  "<fieldset id=fs disabled><legend id=l1><input id=a></legend><legend id=l2><input id=b></legend>"
                  "<fieldset id=inner><legend><input id=c></legend><input id=d></fieldset></fieldset>");
    Script s{f};
    ASSERT_TRUE(f.update());
    switch (c.change) {
      case Change::LegendBefore: {
        NodeId legend = s.doc().create_element("legend", {});
        s.insert(f.id("fs"), legend, f.id("l1"));
        break;
      }
      case Change::FirstRemoved: s.remove(f.id("l1")); break;
      case Change::FirstMovedBack: s.insert(f.id("fs"), f.id("l1"), f.id("inner")); break;
      case Change::AttributeOff: s.remove_attribute(f.id("fs"), "disabled"); break;
      case Change::AttributeOn:
        s.remove_attribute(f.id("fs"), "disabled");
        f.update();
        s.set_attribute(f.id("inner"), "disabled", "");
        break;
    }
    f.update();
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
  }
}

// Entries the restyle passes over as repeats of earlier ones of the same
// node say nothing new: a class change followed by a change to an attribute
// the boxes read, on the same element in one batch, still lays out as a
// full pass does.
TEST(Restyle, RepeatedEntriesKeepWhatEachKindOfChangeAsks) {
  NEED_FONTS();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> attributes;  // set on #t in order
  } cases[] = {
      {"class then colspan", {{"class", "x"}, {"colspan", "2"}}},
      {"data then rowspan", {{"data-x", "1"}, {"rowspan", "2"}}},
      {"class, colspan, class", {{"class", "x"}, {"colspan", "3"}, {"class", "y"}}},
  };
  for (const Case& c : cases) {
    auto f = make("<table border=1><tr><td id=t>a</td><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>");
    Script s{f};
    ASSERT_TRUE(f.update());
    NodeId t = f.id("t");
    for (auto [name, value] : c.attributes) s.set_attribute(t, name, value);
    f.update();
    ASSERT_FALSE(f.rs().style_dirty) << c.what;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
  }
}

// A change that moves the cards after the changed one collects the
// rectangles of each moved card at a constant cost, not by walking its
// subtree: their rectangles follow the boxes. Cards holding inline elements,
// whose rectangles are unions of their parts, are collected again whole.
TEST(Restyle, MovedSubtreesKeepTheirRectanglesWithoutAWalk) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* card;  // the inside of each card
    bool walked;       // the moved cards are walked again
  } cases[] = {
      {"blocks and an inline block", "<h2>t</h2><p>some words</p><span class=tag>x</span>", false},
      {"an inline element", "<h2>t</h2><p>some <b>bold</b> words</p>", true},
  };
  constexpr int kCards = 60;
  for (const Case& c : cases) {
    std::string markup = "<style>body{margin:0;font:12px sans-serif} .card{margin:4px;padding:2px}"
                         " .roomy{padding:12px} .tag{display:inline-block;padding:0 4px}</style><div>";
    for (int i = 0; i < kCards; ++i) markup += "<div class=card" + std::string(i == 0 ? " id=t" : "") + ">" + c.card + "</div>";
    auto f = make(markup + "</div>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    // A read after the first layout: the changes below go on from it.
    render::collect_due_rects(f.rs());
    for (const char* cls : {"card roomy", "card"}) {
      s.set_attribute(f.id("t"), "class", cls);
      f.update();
      ASSERT_GT(f.rs().boxes_kept, 0u) << c.what;
      EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what << ", " << cls;
      EXPECT_TRUE(rects_as_collected(f)) << c.what << ", " << cls;
      uint32_t visited = f.rs().snapshot->borrow()->element_rects.visited;
      EXPECT_EQ(visited > 3 * kCards, c.walked) << c.what << ", " << cls << ": " << visited << " boxes";
    }
  }
}

}  // namespace

namespace {

// The line and fragment positions of a subtree as stored, before the offset
// that moving their boxes adds.
std::vector<float> stored_line_positions(const layout::LayoutBox& root) {
  std::vector<float> out;
  render::for_each_box_in_order(root, [&](const layout::LayoutBox& b) {
    if (!b.inline_layout) return;
    for (const layout::LineBox& line : b.inline_layout->lines) {
      out.insert(out.end(), {line.top, line.baseline, line.content_right});
      for (const layout::LineFragment& f : line.fragments) {
        if (const auto* t = std::get_if<layout::TextFragment>(&f)) out.insert(out.end(), {t->x, t->baseline_y});
        if (const auto* p = std::get_if<layout::InlineBoxFragment>(&f)) out.insert(out.end(), {p->x, p->y});
      }
    }
  });
  return out;
}

}  // namespace

// A change that moves the kept cards after the changed one moves each card's
// lines by their offset alone: no line or fragment of a moved card is
// written, however many it holds, and the page still equals a full pass.
TEST(Restyle, MovedCardsLeaveTheirLinesUntouched) {
  NEED_FONTS();
  constexpr int kCards = 60;
  std::string markup = "<style>body{margin:0;font:12px sans-serif} .card{margin:4px;padding:2px}"
                       " .roomy{padding:12px} b{background:yellow} .tag{display:inline-block;padding:0 4px}</style><div>";
  for (int i = 0; i < kCards; ++i) {
    markup += "<div class=card id=c" + std::to_string(i) +
              "><h2>t</h2><p>some <b>bold</b> words to wrap onto lines</p><span class=tag>x y</span></div>";
  }
  auto f = make(markup + "</div>");
  give_snapshot(f);
  Script s{f};
  ASSERT_TRUE(f.update(200, 600));
  auto card = [&](int i) { return layout::find_box_for_node(*f.rs().box_tree, f.id("c" + std::to_string(i)), {}); };
  std::vector<std::vector<float>> before;
  std::vector<float> tops;
  for (int i = 1; i < kCards; ++i) {
    before.push_back(stored_line_positions(*card(i)->box));
    tops.push_back(card(i)->box->rect.y);
  }
  s.set_attribute(f.id("c0"), "class", "card roomy");
  f.update(200, 600);
  ASSERT_GT(f.rs().boxes_kept, 0u);
  EXPECT_EQ(picture(f.rs()), full_picture(f, 200));
  int moved = 0, touched = 0;
  for (int i = 1; i < kCards; ++i) {
    const layout::LayoutBox& b = *card(i)->box;
    moved += b.rect.y != tops[size_t(i - 1)];
    touched += stored_line_positions(b) != before[size_t(i - 1)];
  }
  EXPECT_EQ(moved, kCards - 1);
  EXPECT_EQ(touched, 0) << "cards whose lines were written";
}

namespace {

// What root_child_change did: whether it was after the body, and how many
// probes follow the one it took away.
struct RootChildChange {
  bool after_body = false;
  size_t probes_after = 0;
};

// Puts in the root element, after the body or before it, a positioned box
// holding a div, as script libraries do to measure styles, or takes one away.
RootChildChange root_child_change(Script& s, std::mt19937& rng) {
  NodeId root = *s.doc().document_element();
  std::vector<NodeId> probes;
  for (auto c = s.doc().node(root).first_child; c; c = s.doc().node(*c).next_sibling) {
    if (s.doc().element(*c) && s.doc().element(*c)->get_attribute("data-probe")) probes.push_back(*c);
  }
  if (!probes.empty() && rng() % 2) {
    size_t at = rng() % probes.size();
    NodeId gone = probes[at];
    RootChildChange change{false, probes.size() - at - 1};
    for (auto p = s.doc().node(gone).prev_sibling; p; p = s.doc().node(*p).prev_sibling) {
      change.after_body |= *p == *s.doc().body();
    }
    s.remove(gone);
    return change;
  }
  const char* boxes[] = {"position:absolute;left:-999px;width:60px", "width:50px;padding:3px", "display:none", ""};
  NodeId probe = s.doc().create_element("div", {{"data-probe", "1"}, {"style", boxes[rng() % std::size(boxes)]}});
  NodeId inner = s.doc().create_element("div", {{"class", rng() % 2 ? "a" : "b"}});
  s.doc().append_child(inner, s.doc().create_text("probe"));
  s.doc().append_child(probe, inner);
  std::optional<NodeId> before;
  if (rng() % 3 == 0) before = s.doc().body();
  s.insert(root, probe, before);
  return {!before, 0};
}

}  // namespace

// Children added to and taken from the root element after the body restyle
// only what rules about places and siblings can reach and build only their
// own boxes: the body keeps its styles, boxes and geometry, and the page
// equals a full pass, with each kind of sheet and mixed with changes inside
// the body.
TEST(Restyle, RootChildrenChangesKeepTheBodysBoxes) {
  NEED_FONTS();
  std::vector<Sheet> sheets(std::begin(kSheets), std::end(kSheets));
  // Rules that see the places and siblings of the root's children.
  sheets.push_back({"root places",
                    "body{margin:0;font:12px sans-serif} body:last-child p{margin-left:3px} body + div{color:rgb(0,0,200)}"
                    " [data-probe] ~ body .b{font-weight:700} [data-probe] + body .c{padding:2px}"
                    " div:last-child > .a{padding:2px} .hide{display:none}"});
  sheets.push_back({"root places unkeyed",
                    "body{margin:0;font:12px sans-serif} :last-child > div{margin-left:3px} body ~ div .b{font-weight:700}"
                    " :nth-last-child(2) > .c{padding:4px} body:first-child{padding-top:1px} .big{font-size:18px}"});
  // The body's overflow moves to the viewport.
  sheets.push_back({"body overflow", "body{margin:0;font:12px sans-serif;overflow:hidden} .a{color:rgb(200,0,0)}"});
  // Sibling rules that reach inside a later probe, and inside the body from a probe before it.
  sheets.push_back({"probe siblings", "body{margin:0;font:12px sans-serif} [data-probe] ~ [data-probe] .a{font-weight:700}"
                                      " [data-probe] + body .b{padding:2px} .hide{display:none}"});
  for (size_t k = 0; k < sheets.size(); ++k) {
    const Sheet& sheet = sheets[k];
    for (uint32_t seed : seeds(12)) {
      std::mt19937 rng(seed);
      auto f = make("<style>" + std::string(sheet.css) + "</style>" + kMarkup);
      give_snapshot(f);
      Script s{f};
      const float width = 300;
      ASSERT_TRUE(f.update(width, 600));
      NodeId top = f.id("top");
      // Boxes are kept wherever the probes cannot reach the body's content:
      // not with the relative sheet, whose :is(ul, section):has() has no key
      // (every change restyles all), nor with the root sheets, whose rules
      // let the probes change the body's only child. The counted siblings
      // restyle all the root's children, and the root sheets the body's
      // subtree, as do the later siblings for a probe before the body; with
      // the others only the root, its head and body (each alone) and the
      // probe are styled again.
      std::string_view name = sheet.name;
      bool keyed = name != "relative" && !name.starts_with("root places");
      for (int step = 0; step < 10; ++step) {
        bool alone = step % 2 == 0;  // only root children change
        RootChildChange change = root_child_change(s, rng);
        bool few = name == "descendants" || name == "body overflow" ||
                   ((name == "later siblings" || name == "probe siblings") && change.after_body);
        bool after_body = change.after_body;
        if (!alone) random_change(s, top, rng);
        f.update(width, 600);
        ASSERT_FALSE(f.rs().style_dirty);
        ASSERT_EQ(picture(f.rs()), full_picture(f, width)) << sheet.name << " seed " << seed << " step " << step;
        ASSERT_TRUE(rects_as_collected(f)) << sheet.name << " seed " << seed << " step " << step;
        if (alone && keyed && after_body) EXPECT_GT(f.rs().boxes_kept, 0u) << sheet.name << " seed " << seed << " step " << step;
        // The root, each of its children, and the new probe's inner div; a
        // rule that reaches inside later probes restyles those after a
        // probe taken away whole.
        size_t bound = 2 + (name == "probe siblings" ? change.probes_after : 0);
        for (auto c = s.doc().node(*s.doc().document_element()).first_child; c; c = s.doc().node(*c).next_sibling) {
          bound += s.doc().element(*c) != nullptr;
        }
        if (alone && few) EXPECT_LE(f.rs().styles->restyled, bound) << sheet.name << " seed " << seed << " step " << step;
      }
    }
  }
}

// A child of the root element taken away restyles the children after it as
// far as the sibling rules reach: a rule about their own place restyles
// each alone, its subtree only where the style changes; a rule that reaches
// inside a later sibling restyles its subtree whole, which finds the inner
// div of the probe that now follows no other probe changed.
TEST(Restyle, ARootChildTakenAwayRestylesItsLaterSiblingsAsFarAsTheRulesReach) {
  NEED_FONTS();
  struct Case {
    const char* rule;
    size_t bound;  // elements styled again: the root, its children, and inner divs
  } cases[] = {
      {"[data-probe] ~ [data-probe]{padding-left:3px} [data-probe] + [data-probe]{color:rgb(0,0,200)}", 7},
      {"[data-probe] ~ [data-probe] .a{font-weight:700}", 9},
  };
  for (const Case& c : cases) {
    auto f = make("<style>body{margin:0;font:12px sans-serif} " + std::string(c.rule) + "</style><p class=a>x</p>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update(300, 600));
    NodeId root = *s.doc().document_element();
    std::vector<NodeId> probes, inner;
    for (int i = 0; i < 4; ++i) {
      probes.push_back(s.doc().create_element("div", {{"data-probe", "1"}}));
      inner.push_back(s.doc().create_element("div", {{"class", "a"}}));
      s.doc().append_child(inner.back(), s.doc().create_text("probe"));
      s.doc().append_child(probes.back(), inner.back());
      s.insert(root, probes.back(), std::nullopt);
    }
    f.update(300, 600);
    s.remove(probes[0]);
    f.update(300, 600);
    ASSERT_FALSE(f.rs().style_dirty) << c.rule;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 300)) << c.rule;
    EXPECT_LE(f.rs().styles->restyled, c.bound) << c.rule;
    const auto& styles = f.rs().styles->styles;
    EXPECT_EQ(styles[inner[1]]->font_weight, 400) << c.rule;
    EXPECT_EQ(styles[inner[2]]->font_weight, std::string_view(c.rule).ends_with("700}") ? 700 : 400) << c.rule;
  }
}

// A change the boxes of an element cannot take in place (a box that becomes
// positioned or floated, or leaves a list) builds the tree again around the
// boxes no change reached, which keep their geometry.
TEST(Restyle, ATreeBuiltAgainKeepsTheBoxesNoChangeReached) {
  NEED_FONTS();
  const char* styles[] = {"position:absolute;top:3px", "float:left;width:30px", "display:inline", "display:none"};
  for (const char* style : styles) {
    auto f = make("<style>body{margin:0;font:12px sans-serif} li{margin:2px}</style><div><p>a</p><p id=t>b</p>"
                  "<div><p>c</p><p>d</p></div></div><ol><li>one</li><li>two</li></ol><p>after</p>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    s.set_attribute(f.id("t"), "style", style);
    f.update();
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << style;
    EXPECT_TRUE(rects_as_collected(f)) << style;
    EXPECT_GT(f.rs().boxes_kept, 0u) << style;
  }
}

// A class change on one of a run of siblings that changes the match of many
// of them: their place among those of a class, or their :has() of a later
// sibling (with rules that reach later siblings, or that count places, which
// restyle runs of siblings whole). In long lists that many boxes are built
// again by a build of the whole tree, which keeps the boxes of the others;
// either way the picture and the rectangles are those of a full pass.
TEST(Restyle, ClassChangesAcrossRunsOfSiblingsMatchAFullPass) {
  NEED_FONTS();
  const char* sheets[] = {
      "li:nth-child(odd of .a){padding-top:3px} li:nth-last-child(3n of .a){margin-left:4px} .b{color:rgb(0,0,200)}",
      "li:has(~ .a){color:rgb(0,0,250)} li:has(+ .b){padding-top:2px} .a ~ li{margin-left:2px}",
      "li:has(~ .a){color:rgb(0,0,250)} li:has(+ .b){padding-top:2px} :nth-child(odd of .b){margin-left:3px}",
  };
  for (const char* sheet : sheets)
  for (uint32_t seed : seeds(6)) {
    std::mt19937 rng(seed);
    const int count = seed % 3 == 0 ? 3 + int(rng() % 20) : 300 + int(rng() % 400);
    std::string items;
    // Classes in the first third only: a class that comes later changes
    // the :has() of every sibling since the last one of that class.
    for (int i = 0; i < count; ++i) items += i < count / 3 && rng() % 2 ? "<li class=a>i</li>" : "<li>i</li>";
    auto f = make("<style>body{margin:0;font:12px sans-serif} li{margin:1px} " + std::string(sheet) +
                  "</style><div id=top><ul id=list>" + items + "</ul><p>after</p></div>");
    give_snapshot(f);
    Script s{f};
    const float width = 300;
    ASSERT_TRUE(f.update(width, 600));
    std::vector<NodeId> kids;
    for (auto c = s.doc().node(f.id("list")).first_child; c; c = s.doc().node(*c).next_sibling) kids.push_back(*c);
    for (int step = 0; step < 4; ++step) {
      const char* classes[] = {"a", "", "a b", "b"};
      s.set_attribute(kids[rng() % kids.size()], "class", classes[rng() % 4]);
      f.update(width, 600);
      ASSERT_EQ(picture(f.rs()), full_picture(f, width)) << sheet << " seed " << seed << " step " << step;
      ASSERT_TRUE(rects_as_collected(f)) << sheet << " seed " << seed << " step " << step;
    }
  }
}

// Restyles of a few elements work in per-node buffers kept between them,
// those of the full pass before them at first: custom properties still
// reach the elements that use them as in a full pass, and between restyles
// the buffers hold no entry (no custom properties of an earlier style are
// kept alive by them, no shadow tree's scope is left).
TEST(Restyle, KeptRestyleBuffersAreEmptyBetweenRestyles) {
  NEED_FONTS();
  auto f = make("<style>body{margin:0;font:12px sans-serif} .a{--gap:3px} .b{--gap:9px;--col:rgb(0,0,200)}"
                " p{padding-top:var(--gap, 1px)} span{color:var(--col, rgb(200,0,0))}</style>"
                "<div id=top class=a><div id=t class=a><p>x <span>y</span></p></div><div id=u><p>z <span>w</span></p></div></div>"
                "<my-card><template shadowrootmode=open><style>p{margin:1px}</style><p>s</p></template></my-card>");
  give_snapshot(f);
  Script s{f};
  auto expect_empty = [&](const std::string& what) {
    const css::RestyleBuffers& kept = f.rs().style_set.restyle_buffers;
    EXPECT_GE(kept.custom.size(), f.doc->borrow()->nodes.size()) << what;
    EXPECT_GE(kept.scope_of.size(), f.doc->borrow()->nodes.size()) << what;
    EXPECT_TRUE(std::all_of(kept.custom.begin(), kept.custom.end(), [](const auto& c) { return c == nullptr; }))
        << what;
    EXPECT_TRUE(std::all_of(kept.scope_of.begin(), kept.scope_of.end(), [](uint32_t v) { return v == 0; })) << what;
  };
  ASSERT_TRUE(f.update());
  expect_empty("after the full pass");
  const std::pair<const char*, const char*> steps[] = {{"t", "b"}, {"u", "b"}, {"t", ""}, {"top", "b"}, {"u", "a"}, {"t", "a b"}};
  for (auto [id, cls] : steps) {
    s.set_attribute(f.id(id), "class", cls);
    f.update();
    ASSERT_FALSE(f.rs().style_dirty) << id << " " << cls;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << id << " " << cls;
    expect_empty(std::string(id) + " " + cls);
  }
}

// After each restyle the styles script reads (the snapshot's) are the
// document's, for every node: changes that repaint, lay out or restyle all,
// on cards early and late in a page of many nodes.
TEST(Restyle, TheSnapshotStylesFollowEveryRestyle) {
  NEED_FONTS();
  std::string markup = "<style>body{margin:0;font:12px sans-serif} .card{margin:2px} .paint{color:rgb(0,0,200)}"
                       " .size{padding:5px}</style><div>";
  constexpr int kCards = 40;
  for (int i = 0; i < kCards; ++i) markup += "<div class=card id=c" + std::to_string(i) + "><p>t <b>b</b></p></div>";
  auto f = make(markup + "</div>");
  give_snapshot(f);
  Script s{f};
  ASSERT_TRUE(f.update());
  struct Step {
    int card;
    const char* cls;
    bool logged;
  } steps[] = {{0, "card paint", true}, {39, "card size", true}, {17, "card paint size", true},
               {0, "card", true},       {25, "card paint", false}, {39, "card", true}};
  for (const Step& st : steps) {
    NodeId card = f.id("c" + std::to_string(st.card));
    if (st.logged) {
      s.set_attribute(card, "class", st.cls);
    } else {
      f.doc->borrow_mut()->element(card)->set_attribute("class", st.cls);
      render::note_script_mutations(f.rs(), ++s.counter);
    }
    f.update();
    const std::vector<css::SharedStyle>& now = f.rs().styles->styles;
    auto snap = f.rs().snapshot->borrow();
    ASSERT_EQ(snap->styles.size(), now.size()) << st.card << " " << st.cls;
    for (NodeId id = 0; id < now.size(); ++id) {
      bool same = now[id] == snap->styles[id] || (now[id] && snap->styles[id] && *now[id] == *snap->styles[id]);
      EXPECT_TRUE(same) << "node " << id << " after card " << st.card << " " << st.cls;
    }
  }
}

namespace {

// A change to an element's children or text restyles its subtree; the
// siblings after it are styled again only when a sibling rule could see the
// change, which needs a selector that reads an element's contents. Each case
// changes #t's contents and checks the result against a full pass and the
// number of elements styled again.
TEST(Restyle, ContentChangesReachLaterSiblingsOnlyThroughContentSelectors) {
  NEED_FONTS();
  enum Change { kInsert, kText, kRemoveFocused };
  struct Case {
    const char* what;
    const char* rule;  // added to the sheet
    Change change;     // given a child, its text set, or its focused child removed
    bool bounded;      // few elements styled again
  } cases[] = {
      {"sibling rules only", ".x + p{padding-left:3px} div ~ p{margin-left:1px}", kInsert, true},
      {"sibling rules only, text", ".x + p{padding-left:3px} div ~ p{margin-left:1px}", kText, true},
      {"sibling rules only, removal", ".x + p{padding-left:3px} div ~ p{margin-left:1px}", kRemoveFocused, true},
      {":empty before a sibling", "div:empty + p{padding-left:3px}", kInsert, false},
      {":empty before a sibling, text", "div:empty ~ p{padding-left:3px}", kText, false},
      {":empty inside :is()", ":is(.x:empty, .y) + p{color:rgb(0,0,200)}", kInsert, false},
      {":not(:empty)", "div:not(:empty) ~ p{color:rgb(0,0,200)}", kInsert, false},
      {":placeholder-shown", "textarea:placeholder-shown + p{color:rgb(0,0,200)}", kText, false},
      {":focus-within", "div:focus-within + p{color:rgb(0,0,200)}", kRemoveFocused, false},
      {":has()", "div:has(b) + p{color:rgb(0,0,200)}", kInsert, false},
  };
  for (const Case& c : cases) {
    const bool textarea = std::string_view(c.rule).find("textarea") != std::string_view::npos;
    std::string inside = c.change == kRemoveFocused ? "<b id=k>k</b>" : "";
    std::string markup = "<style>body{margin:0;font:12px sans-serif} " + std::string(c.rule) + "</style><div>" +
                         (textarea ? "<textarea id=t class=x placeholder=p></textarea>"
                                   : "<div id=t class=x>" + inside + "</div>");
    for (int i = 0; i < 30; ++i) markup += "<p>after <b>b</b></p>";
    auto f = make(markup + "</div>");
    give_snapshot(f);
    Script s{f};
    if (c.change == kRemoveFocused) s.doc().focused_element = f.id("k");
    ASSERT_TRUE(f.update());
    NodeId t = f.id("t");
    switch (c.change) {
      case kInsert: {
        NodeId b = s.doc().create_element("b", {});
        s.doc().append_child(b, s.doc().create_text("child"));
        s.insert(t, b, std::nullopt);
        break;
      }
      case kText: s.replace_children(t, s.doc().create_text("now")); break;
      case kRemoveFocused: s.remove(f.id("k")); break;
    }
    f.update();
    ASSERT_FALSE(f.rs().style_dirty) << c.what;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
    EXPECT_TRUE(rects_as_collected(f)) << c.what;
    // #t and what it holds, against #t and its 30 later siblings with theirs.
    uint32_t restyled = f.rs().styles->restyled;
    EXPECT_EQ(restyled <= 3, c.bounded) << c.what << ": " << restyled << " styled again";
  }
}

// Puts a new span of class x, holding "copy", first in #t.
void put_span_first(rendertest::Fixture& f, Script& s) {
  NodeId t = f.id("t");
  NodeId made = s.doc().create_element("span", {{"class", "x"}});
  s.doc().append_child(made, s.doc().create_text("copy"));
  s.insert(t, made, s.doc().node(t).first_child);
}

// A child that comes into an element restyles whole; the element restyles
// alone and each other child restyles with its subtree only as far as its
// style changes, unless a rule could see the change below another child: a
// sibling rule that ties an element it does not style (`.x + pre span`), a
// place tested of an element it does not style (`pre:first-child span`).
// Each case puts a child first in #t, before a code block of 40 tokens.
TEST(Restyle, AChildThatComesRestylesItsSiblingsOnlyAsFarAsTheyChange) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* rule;  // added to the sheet
    bool bounded;      // few elements styled again
  } cases[] = {
      {"no sibling rules", "pre{margin:1px}", true},
      {"a sibling rule on the element styled", ".x + pre{padding-left:3px} .x ~ pre{margin-left:1px}", true},
      {"a place of the element styled", "pre:first-child{padding-left:3px} p:nth-child(3){margin-left:2px}", true},
      {"a sibling rule that reaches below", ".x + pre span{color:rgb(0,0,200)}", false},
      {"a sibling rule inside :is()", ":is(.x + pre) span{color:rgb(0,0,200)}", false},
      {"a place tested of an ancestor", "pre:first-child span{color:rgb(0,0,200)}", false},
      {"an inherited change", ".x + pre{color:rgb(0,0,200)}", false},
  };
  for (const Case& c : cases) {
    std::string markup = "<style>body{margin:0;font:12px sans-serif} " + std::string(c.rule) +
                         "</style><div><div id=t><pre><code>";
    for (int i = 0; i < 40; ++i) markup += "<span>t</span> ";
    markup += "</code></pre><p>after</p></div>";
    for (int i = 0; i < 10; ++i) markup += "<p>later <b>b</b></p>";
    auto f = make(markup + "</div>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    put_span_first(f, s);
    f.update();
    ASSERT_FALSE(f.rs().style_dirty) << c.what;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what;
    EXPECT_TRUE(rects_as_collected(f)) << c.what;
    // #t, the new child, the code block (its child too when its style
    // changed) and the paragraph after it, against the 40 tokens inside.
    uint32_t restyled = f.rs().styles->restyled;
    EXPECT_EQ(restyled <= 5, c.bounded) << c.what << ": " << restyled << " styled again";
  }
}

// The children already there when a child comes restyle only when a rule
// that tests the place of the element it styles may match them: one with
// their keys, or with no key, or tying them by `>` to a parent with the
// keys of theirs. The others keep their styles, and so do their subtrees.
TEST(Restyle, SiblingsOfAChildThatComesRestyleOnlyForRulesTestingTheirPlace) {
  NEED_FONTS();
  struct Case {
    const char* rule;
    bool siblings;  // the paragraphs are styled again
  } cases[] = {
      {"", false},
      {"span:first-child{color:rgb(0,0,200)}", false},
      {"td > :first-child{color:rgb(0,0,200)}", false},
      {":is(li > :last-child){color:rgb(0,0,200)}", false},
      {".x + .y{color:rgb(0,0,200)}", false},
      {"p:first-child{color:rgb(0,0,200)}", true},
      {":first-child{color:rgb(0,0,200)}", true},
      {"div > :nth-child(2){color:rgb(0,0,200)}", true},
      {"#t > :last-child{color:rgb(0,0,200)}", true},
      {".x + p{color:rgb(0,0,200)}", true},
      {":is(div > p:first-child){color:rgb(0,0,200)}", true},
      {".q:first-child{color:rgb(0,0,200)}", true},
      {".other:first-child{color:rgb(0,0,200)}", false},
      {"#p0:nth-child(2){color:rgb(0,0,200)}", true},
      {"#p1:nth-child(2){color:rgb(0,0,200)}", false},
  };
  for (const Case& c : cases) {
    std::string markup =
        "<style>body{margin:0;font:12px sans-serif} " + std::string(c.rule) + "</style><div><div id=t>";
    for (int i = 0; i < 10; ++i) markup += "<p class=q" + std::string(i == 0 ? " id=p0" : "") + ">text <b>bold</b></p>";
    auto f = make(markup + "</div></div>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    put_span_first(f, s);
    f.update();
    ASSERT_FALSE(f.rs().style_dirty) << c.rule;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.rule;
    // #t and the new child, against the ten paragraphs.
    uint32_t restyled = f.rs().styles->restyled;
    EXPECT_EQ(restyled > 2, c.siblings) << c.rule << ": " << restyled << " styled again";
  }
}

// A style attribute no selector tests restyles its element and goes down
// only as far as inheritance carries the change: the later siblings a `+`
// rule could reach and the subtrees below an element whose style stays are
// not styled again. A sheet that tests the attribute restyles as before.
TEST(Restyle, OwnDeclarationsRestyleOnlyWhatInheritanceReaches) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* rule;   // added to the sheet
    const char* style;  // given to #t, then to #u inside it
    bool bounded;       // few elements styled again for #t
  } cases[] = {
      {"not inherited", "", "position:relative;padding-top:3px", true},
      {"inherited", "", "color:rgb(0,0,200)", false},
      {"tested by a selector", "[style] + p{margin-left:6px} p[style] b{font-weight:400}", "padding-top:3px", false},
      {"hidden", "", "display:none", true},
  };
  for (const Case& c : cases) {
    std::string markup = "<style>body{margin:0;font:12px sans-serif} .a + p{padding-left:2px} " + std::string(c.rule) +
                         "</style><div><div id=t><p>x <b>y <i>z</i></b></p><p id=u>w <b>v</b></p>";
    for (int i = 0; i < 20; ++i) markup += "<p>deep <b>bold <i>it</i></b></p>";
    markup += "</div>";
    for (int i = 0; i < 20; ++i) markup += "<p class=a>after <b>b</b></p>";
    auto f = make(markup + "</div>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    for (const char* id : {"t", "u"}) {
      s.set_attribute(f.id(id), "style", c.style);
      f.update();
      ASSERT_FALSE(f.rs().style_dirty) << c.what << " " << id;
      EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what << " " << id;
      EXPECT_TRUE(rects_as_collected(f)) << c.what << " " << id;
      // The element and its 22 children at most.
      uint32_t restyled = f.rs().styles->restyled;
      if (id == std::string_view("t")) EXPECT_EQ(restyled <= 23, c.bounded) << c.what << ": " << restyled << " styled again";
    }
  }
}

// A title (an attribute no pseudo-class and no presentational hint reads)
// restyles its element and goes down only as far as the element's style
// changes, when no selector tests it of another element than the one it
// styles: the later siblings a `+` rule could reach are not styled again.
// A rule that tests it of a sibling or an ancestor restyles those too.
TEST(Restyle, AnAttributeTestedOnlyOfItsOwnElementRestylesThatElement) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* rule;  // added to the sheet
    bool bounded;      // few elements styled again
  } cases[] = {
      {"tested by no selector", "", true},
      {"tested of another kind of element", "abbr[title]{border-bottom:1px dotted}", true},
      {"read by attr()", "#t::before{content:attr(title)}", true},
      {"tested of the element, not inherited", "div[title]{padding-top:3px}", true},
      {"tested of the element, inherited", "div[title]{color:rgb(0,0,200)}", false},
      {"tested of an earlier sibling", "[title] + p{margin-left:6px}", false},
      {"tested of an ancestor", "[title] b{font-weight:400}", false},
      {"tested inside :not()", "p:not([title]){padding-left:1px}", true},
  };
  for (const Case& c : cases) {
    std::string markup = "<style>body{margin:0;font:12px sans-serif} .a + p{padding-left:2px} " + std::string(c.rule) +
                         "</style><div><div id=t>";
    for (int i = 0; i < 20; ++i) markup += "<p>deep <b>bold <i>it</i></b></p>";
    markup += "</div>";
    for (int i = 0; i < 20; ++i) markup += "<p class=a>after <b>b</b></p>";
    auto f = make(markup + "</div>");
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update());
    for (const char* title : {"first", "second"}) {
      s.set_attribute(f.id("t"), "title", title);
      f.update();
      ASSERT_FALSE(f.rs().style_dirty) << c.what;
      EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.what << " " << title;
      EXPECT_TRUE(rects_as_collected(f)) << c.what << " " << title;
      // The element and its 20 children at most, against the 20 siblings
      // after it; the second title changes no match.
      uint32_t restyled = f.rs().styles->restyled;
      if (title == std::string_view("first")) EXPECT_EQ(restyled <= 21, c.bounded) << c.what << ": " << restyled << " styled again";
    }
  }
}

// The body's link colour reaches every link, however deep, when a script
// sets, changes or removes it, as a full pass colours them.
TEST(Restyle, TheBodysLinkColourReachesEveryLink) {
  NEED_FONTS();
  auto f = make("<style>body{margin:0;font:12px sans-serif} .own{color:rgb(0,128,0)}</style>"
                "<div><p><a id=l href=#x>deep <b id=b>bold</b></a></p></div><a id=o class=own href=#y>own</a>");
  give_snapshot(f);
  Script s{f};
  ASSERT_TRUE(f.update());
  auto color_of = [&](const char* id) {
    return js::serialize_computed_value(*f.rs().styles->styles[f.id(id)], std::nullopt, "color").value_or("?");
  };
  const NodeId body = *f.doc->borrow()->body();
  const std::pair<const char*, const char*> steps[] = {
      {"#a06060", "rgb(160, 96, 96)"}, {"#102030", "rgb(16, 32, 48)"}, {nullptr, "rgb(0, 0, 238)"}};
  for (auto [value, want] : steps) {
    if (value) s.set_attribute(body, "link", value);
    else s.remove_attribute(body, "link");
    f.update();
    ASSERT_FALSE(f.rs().style_dirty);
    EXPECT_EQ(color_of("l"), want) << (value ? value : "removed");
    EXPECT_EQ(color_of("b"), want) << (value ? value : "removed");
    EXPECT_EQ(color_of("o"), "rgb(0, 128, 0)");
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << (value ? value : "removed");
  }
}

// A colour change reaches the small capitals of small-caps text, which are
// set in a smaller copy of their element's style, as a full pass gives it.
TEST(Restyle, ColourReachesSmallCapitals) {
  NEED_FONTS();
  auto f = make("<style>body{margin:0;font:16px sans-serif} p{font-variant:small-caps} .red{color:rgb(200,0,0)}"
                "</style><p id=p>Small Caps <span id=s>and more</span></p>");
  give_snapshot(f);
  Script s{f};
  ASSERT_TRUE(f.update());
  for (const char* id : {"p", "s"}) {
    s.set_attribute(f.id(id), "class", "red");
    f.update();
    ASSERT_FALSE(f.rs().style_dirty);
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << id;
  }
}

// The full picture of the document with the natural sizes of its pictures known.
std::string full_picture_with_images(const rendertest::Fixture& incremental, float width) {
  auto f = make("");
  *f.doc->borrow_mut() = *incremental.doc->borrow();
  f.rs().image_sizes = incremental.state->borrow()->image_sizes;
  give_snapshot(f);
  f.update(width, 600);
  return picture(f.rs());
}

// A picture's natural size coming in (or changing) lays out the boxes that
// show it and those holding them; the others keep their geometry, and the
// page is that of a layout from scratch: images inline, in a flex item, in
// a table cell and an inline block, a video's poster, one picture shown twice.
TEST(Restyle, AnImageSizeLaysOutOnlyTheBoxesShowingIt) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* markup;  // shows p.png
  } cases[] = {
      {"inline", "<p>a <img src=p.png> b</p>"},
      {"block", "<img src=p.png style=display:block>"},
      {"flex item", "<div style=display:flex><div>a</div><img src=p.png><div>b</div></div>"},
      {"table cell", "<table><tr><td>a <img src=p.png></td><td>b</td></tr></table>"},
      {"inline block", "<p>a <span style=display:inline-block>b <img src=p.png></span> c</p>"},
      {"float", "<img src=p.png style=float:left><p>beside the float</p>"},
      {"poster", "<video poster=p.png></video>"},
      {"twice", "<p><img src=p.png></p><div><p>c <img src=p.png width=10></p></div>"},
  };
  const std::string url = "http://example.test/dir/p.png";
  for (const Case& c : cases) {
    std::string markup = "<style>body{margin:0;font:12px sans-serif}</style>";
    for (int i = 0; i < 10; ++i) markup += "<p>before <b>" + std::to_string(i) + "</b></p>";
    markup += c.markup;
    for (int i = 0; i < 10; ++i) markup += "<div><p>after <b>" + std::to_string(i) + "</b></p></div>";
    auto f = make(markup);
    give_snapshot(f);
    ASSERT_TRUE(f.update());
    for (std::pair<uint32_t, uint32_t> size : {std::pair{40u, 30u}, std::pair{70u, 20u}}) {
      f.rs().image_sizes[url] = size;
      render::image_size_changed(f.rs(), url);
      ASSERT_TRUE(f.update()) << c.what;
      EXPECT_GT(f.rs().boxes_kept, 0u) << c.what;
      EXPECT_EQ(picture(f.rs()), full_picture_with_images(f, 800)) << c.what << " " << size.first;
      EXPECT_TRUE(rects_as_collected(f)) << c.what << " " << size.first;
    }
  }
}

// Every box's overflow rectangle, which painting and hit testing cull by.
std::string overflows(render::RenderState& state) {
  std::string out;
  render::for_each_box_in_order(*state.box_tree, [&](const layout::LayoutBox& b) {
    char line[96];
    std::snprintf(line, sizeof line, "%s @(%.2f,%.2f) %.2fx%.2f\n", b.node ? std::to_string(*b.node).c_str() : "?",
                  double(b.overflow.x), double(b.overflow.y), double(b.overflow.w), double(b.overflow.h));
    out += line;
  });
  return out;
}

std::string full_overflows(const rendertest::Fixture& incremental, float width) {
  auto f = make("");
  *f.doc->borrow_mut() = *incremental.doc->borrow();
  f.update(width, 600);
  return overflows(f.rs());
}

// A new style on an element keeps the boxes inside it whose styles stay,
// unless it passes them something else: the colour of the decoration lines
// of their text or the lines themselves. A new place (a float's, a
// positioned box's) keeps them too: the layout moves what it keeps inside.
TEST(Restyle, BoxesKeptInsideARestyledElementTakeWhatItPassesDown) {
  NEED_FONTS();
  struct Case {
    const char* name;
    const char* markup;
    std::vector<const char*> styles;  // the style attribute of #top, one change after another
    bool keeps;                       // the paragraph's box is the one built first
  };
  const char* const sheet = "<style>body{margin:0;font:12px sans-serif} p{color:rgb(0,0,200)}</style>";
  const char* const list = "<p>one</p><ul><li>a</li><li>b</li><li>c</li><li>d</li></ul>";
  const Case cases[] = {
      {"padding", "<div id=top><p>kept text</p></div>", {"padding-top: 3px", "padding-top: 9px"}, true},
      {"relative", "<div id=top><p>kept text</p></div>", {"position: relative"}, true},
      {"relative offset", "<div id=top><p>kept text</p></div>", {"position: relative; top: 4px"}, true},
      {"decoration colour", "<div id=top style='text-decoration: underline'><p>kept text</p></div>",
       {"text-decoration: underline; color: rgb(200,0,0)"}, false},
      {"decoration lines", "<div id=top><p>kept text</p></div>", {"text-decoration: line-through"}, false},
      {"float width", "<div style='overflow: auto; height: 60px; width: 200px'><div id=top>%</div></div>",
       {"float: left; width: 150px", "float: left; width: 120px"}, true},
      {"absolute", "<div style='position: relative; overflow: auto; height: 60px'><div id=top>%</div></div>",
       {"position: absolute; top: 5px", "position: absolute; top: 9px"}, true},
  };
  for (const Case& c : cases) {
    std::string markup = c.markup;
    if (auto at = markup.find('%'); at != std::string::npos) markup.replace(at, 1, list);
    auto f = make(sheet + markup);
    Script s{f};
    const float width = 300;
    ASSERT_TRUE(f.update(width, 600));
    NodeId p = *f.doc->borrow()->node(f.id("top")).first_child;
    auto box_of_p = [&]() -> const layout::InlineLayout* {
      const layout::InlineLayout* found = nullptr;
      render::for_each_box_in_order(*f.rs().box_tree, [&](const layout::LayoutBox& b) {
        if (b.node == p && !b.anonymous) found = b.inline_layout.get();
      });
      return found;
    };
    const layout::InlineLayout* first = box_of_p();
    ASSERT_NE(first, nullptr) << c.name;
    for (const char* style : c.styles) {
      s.set_attribute(f.id("top"), "style", style);
      f.update(width, 600);
      ASSERT_EQ(picture(f.rs()), full_picture(f, width)) << c.name << ": " << style;
      ASSERT_EQ(overflows(f.rs()), full_overflows(f, width)) << c.name << ": " << style;
    }
    EXPECT_EQ(box_of_p() == first, c.keeps) << c.name;
  }
}

// The overflow rectangles of every box worked out again from the geometry,
// for none kept from an earlier layout.
std::string recomputed_overflows(render::RenderState& state) {
  state.box_tree->overflow_rect();
  return overflows(state);
}

// A flex container lays its items out twice in a pass, to measure them and
// to place them, so the second layout keeps the boxes the first laid out.
// Their overflow rectangles are still worked out for the pass: a float's
// (and its kept insides', once a script made it a float and set its width)
// cover the boxes, as painting culls by them.
TEST(Restyle, BoxesLaidOutTwiceInAPassGetTheirOverflow) {
  NEED_FONTS();
  struct Case {
    const char* name;
    const char* top;                  // the attributes of #top
    std::vector<const char*> styles;  // the style attribute of #top, one change after another
  };
  const Case cases[] = {
      {"float", "style='float: left; width: 150px'", {"float: left; width: 120px", "float: left; width: 150px"}},
      {"made a float", "", {"float: left; margin-right: 0; width: 150px", "float: left; margin-right: 0; width: 120px"}},
  };
  // The float's height follows the flex item's, which the second layout
  // stretches to the row's.
  const char* const sheet = "<style>body{margin:0;font:12px sans-serif} .side{width:200px;padding:30px 10px}"
                            " #top{height:100%} .tall{height:300px}</style>";
  for (const Case& c : cases) {
    auto f = make(std::string(sheet) + "<div style='display: flex'><div class=side><div id=top " + c.top +
                  "><h3>title</h3><ul><li>a</li><li>b</li><li>c</li></ul></div></div><div class=tall>body</div></div>");
    Script s{f};
    const float width = 400;
    ASSERT_TRUE(f.update(width, 600));
    NodeId h3 = *f.doc->borrow()->node(f.id("top")).first_child;
    const layout::InlineLayout* first = nullptr;
    render::for_each_box_in_order(*f.rs().box_tree, [&](const layout::LayoutBox& b) {
      if (b.node == h3 && !b.anonymous) first = b.inline_layout.get();
    });
    for (const char* style : c.styles) {
      s.set_attribute(f.id("top"), "style", style);
      f.update(width, 600);
      ASSERT_EQ(picture(f.rs()), full_picture(f, width)) << c.name << ": " << style;
      std::string incremental = overflows(f.rs());
      ASSERT_EQ(incremental, full_overflows(f, width)) << c.name << ": " << style;
      ASSERT_EQ(incremental, recomputed_overflows(f.rs())) << c.name << ": " << style;
    }
    // The heading's box was kept through the changes.
    bool kept = false;
    render::for_each_box_in_order(*f.rs().box_tree, [&](const layout::LayoutBox& b) {
      kept |= b.node == h3 && !b.anonymous && b.inline_layout.get() == first;
    });
    EXPECT_TRUE(kept) << c.name;
  }
}

// A table makes a cell of an element out of place in it from the element's
// own box, or wraps that box in a cell of the element: a build that keeps
// the boxes no change reached puts back the box the element has anywhere,
// not the shape it took in the table, wherever a change on the table puts it.
TEST(Restyle, BoxesATableMadeCellsOfAreBuiltAgain) {
  NEED_FONTS();
  struct Case {
    const char* name;
    const char* markup;  // before the table; #in, if any, moves to the end of #row (the parser keeps it out)
    const char* row;     // the first row's cells
    std::vector<const char*> styles;  // the style attribute of #g, one change after another
  };
  const char* const sheet = "<style>body{margin:0;font:12px sans-serif} td{padding:1px}</style>";
  const Case cases[] = {
      {"block", "<p id=in>in the row</p>", "<td>c</td>",
       {"display: block", "display: table-row-group", "display: inline-block"}},
      {"inline block", "<button id=in>press</button>", "<td>c</td>", {"display: inline-block", "display: table-row-group"}},
      {"flex box", "<div id=in style='display: flex'>flex</div>", "<td>c</td>",
       {"display: block", "display: table-row-group"}},
      {"flex box wrapped in a spanning cell", "", "<td style='display: flex' colspan=2>wide</td>",
       {"padding-top: 2px", "padding-top: 5px"}},
  };
  for (const Case& c : cases) {
    auto f = make(sheet + std::string(c.markup) + "<table><tbody id=g><tr id=row>" + c.row +
                  "</tr><tr><td>d</td><td>e</td></tr></tbody></table>");
    Script s{f};
    if (*c.markup) s.insert(f.id("row"), f.id("in"), std::nullopt);
    const float width = 300;
    ASSERT_TRUE(f.update(width, 600));
    for (const char* style : c.styles) {
      s.set_attribute(f.id("g"), "style", style);
      f.update(width, 600);
      EXPECT_EQ(picture(f.rs()), full_picture(f, width)) << c.name << ": " << style;
    }
  }
}


// Changes of the texts and classes of the cells of a long table: a cell
// whose content changes without changing its column's widths or its row's
// height lays out alone, the other cells kept where they are, and rows
// below a row whose height changed only move. Cells align at the top, the
// middle, the bottom and the baseline, span rows and columns, and the
// table's borders collapse or stand apart; every box is that of a layout
// from scratch.
TEST(Restyle, RandomCellChangesInALongTableLayOutAsAFullPass) {
  NEED_FONTS();
  const char* sheet =
      "body{margin:0;font:12px sans-serif} table.k{border-collapse:collapse} td{padding:1px 2px;border:1px solid}"
      " .m{vertical-align:middle} .e{vertical-align:bottom} .t{vertical-align:top} .p{padding:4px}"
      " .w{width:80px} .big{font-size:18px} .thick{border-width:3px} .hide{display:none}"
      " .r{border-color:rgb(200,0,0);padding:3px} .tall{height:40px} .bl{vertical-align:baseline}";
  const char* kTexts[] = {"x", "y", "two words", "a longer text that wraps in its cell", "1", "", "z z"};
  const Words words{{"m", "e", "t", "p", "w", "big", "thick", "hide", "r", ""},
                    {"padding-top: 5px", "height: 30px", ""}};
  uint64_t kept = 0;
  for (bool collapse : {false, true}) {
    for (uint32_t seed : seeds(40)) {
      std::mt19937 rng(seed);
      std::string rows;
      for (int r = 0; r < 24; ++r) {
        rows += "<tr>";
        for (int c = 0; c < 4; ++c) {
          if (r % 7 == 3 && c == 2) continue;  // under the cell spanning two rows
          const char* valign[] = {"bl", "m", "e", "t"};
          std::string span = r % 7 == 2 && c == 2 ? " rowspan=2" : r % 9 == 5 && c == 0 ? " colspan=2" : "";
          if (r % 9 == 5 && c == 1) continue;
          // Two cells of each row on the baseline, the others anywhere,
          // and a tall one in every third row.
          std::string align = c % 2 == 0 ? valign[0] : valign[(r + c) % 4];
          if (c == 1 && r % 3 == 0) align += " tall";
          rows += "<td class=\"" + align + "\"" + span + ">" + kTexts[(r * 4 + c) % 5] +
                  (c == 3 ? " <span>s</span>" : "") + "</td>";
        }
        rows += "</tr>";
      }
      auto f = make("<style>" + std::string(sheet) + "</style><div id=top><p>above</p><table class=" +
                    (collapse ? "k" : "s") + ">" + rows + "</table><p>below</p></div>");
      give_snapshot(f);
      Script s{f};
      const float width = 360;
      ASSERT_TRUE(f.update(width, 600));
      for (int step = 0; step < 14; ++step) {
        std::vector<NodeId> cells;
        auto& doc = s.doc();
        for (NodeId n = 0; n < doc.nodes.size(); ++n) {
          if (doc.element(n) && doc.element(n)->name == "td" && !doc.is_released(n)) cells.push_back(n);
        }
        NodeId cell = cells[rng() % cells.size()];
        switch (rng() % 4) {
          case 0: s.replace_children(cell, s.doc().create_text(kTexts[rng() % std::size(kTexts)])); break;
          case 1: s.set_attribute(cell, "class", words.classes[rng() % words.classes.size()]); break;
          case 2: s.set_attribute(cell, "style", words.styles[rng() % words.styles.size()]); break;
          default: {
            std::vector<NodeId> texts = texts_below(s.doc(), cell);
            if (!texts.empty()) s.set_text(texts[rng() % texts.size()], kTexts[rng() % std::size(kTexts)]);
          }
        }
        f.update(width, 600);
        kept += f.rs().boxes_kept;
        const std::string where = std::string(collapse ? "collapsed" : "apart") + " seed " + std::to_string(seed) +
                                  " step " + std::to_string(step);
        ASSERT_EQ(picture(f.rs()), full_picture(f, width)) << where;
        ASSERT_TRUE(rects_as_collected(f)) << where;
      }
    }
  }
  EXPECT_GT(kept, 0u);
}


// Viewport resizes to seeded sizes, between random changes, under sheets
// whose media queries turn rules, displays, sizes, table paddings and
// whole sheets on and off and whose values (declared, inline, in calc(),
// min() and clamp(), on ::before, in font sizes that text inherits) use
// viewport units, on pages in standards and in quirks mode: every style,
// box, overflow and rectangle, and what the viewport and each scroll
// container scroll over, is that of a pass from scratch at the new size. Resizes that leave the rules as they were
// restyle only what uses viewport units, and many resizes take no full
// pass; a root font size or an @keyframes rule that a query turns makes
// the page restyle whole.
TEST(Restyle, RandomChangesAndResizesMatchAFullPass) {
  NEED_FONTS();
  const std::string responsive =
      "@media (max-width: 330px) { .b { display: none } .row { display: block } td { padding: 3px 1px } }"
      " @media (min-width: 400px) { .a { width: 40vw } .c { margin-left: 2vw } p { padding-left: 6px } }"
      " @media (min-width: 280px) and (max-width: 460px) { .fixed { width: 30vw } .wide { font-size: 3vw } }"
      " @media (max-height: 450px) { .pct { height: 20vh } .deep div { margin: 1vh 0 } }"
      " .big { padding-top: calc(2px + 1vw) } .ib { width: min(30vw, 90%) } .half::before { content: \"v\";"
      " margin-left: 2vmin } .moved { margin-top: clamp(2px, 1vmax, 9px) } li { text-indent: 1vw }"
      " .clip { width: max(100px, 40%) }";
  const Sheet sheets[] = {
      {"responsive", ""},
      {"root font in a query", "@media (min-width: 420px) { html { font-size: 18px } } p { margin-left: 1rem }"},
      {"keyframes in a query", "@media (max-width: 300px) { @keyframes k { from { opacity: 0.5 } to { opacity: 1 } } }"
                               " .c { animation: k 1s }"},
  };
  const Words words{{"a", "b", "c", "wide", "hide", "big", "half", "ib", "fixed", "moved", "a b", ""},
                    {"width: 20vw", "padding-top: 4px", "margin-left: 3vh", "font-size: 4vmin", "display: none", ""}};
  // In quirks mode the root and the body reach down to the viewport's
  // bottom: a new height alone lays them out again and keeps what is inside.
  struct Page {
    const char* name;
    const char* markup;
    bool quirks = false;
  };
  const Page pages[] = {{"kept", kKeptMarkup},
                        {"kept in quirks mode", kKeptMarkup, true},
                        {"plain", kMarkup},
                        {"siblings taking turns", kTurnsMarkup}};
  const float sizes[][2] = {{300, 600}, {420, 600}, {250, 400}, {360, 500}, {480, 440},
                            {320, 600}, {410, 400}, {300, 450}, {420, 380}};
  for (auto [name, markup, quirks] : pages) {
    uint64_t short_resizes = 0, resizes = 0;
    for (const Sheet& sheet : sheets) {
      for (uint32_t seed : seeds(30)) {
        std::mt19937 rng(seed);
        auto f = make("<style>" + std::string(kKeptSheet) + responsive + sheet.css + "</style>" + markup);
        f.doc->borrow_mut()->quirks = quirks;
        give_snapshot(f);
        Script s{f};
        float width = 300, height = 600;
        ASSERT_TRUE(f.update(width, height));
        NodeId top = f.id("top");
        for (int step = 0; step < 14; ++step) {
          int batch = std::uniform_int_distribution<int>(0, 2)(rng);
          for (int i = 0; i < batch; ++i) random_change(s, top, rng, words);
          const auto& size = sizes[rng() % std::size(sizes)];
          width = size[0], height = size[1];
          const uint64_t passes = f.rs().style_passes;
          f.update(width, height);
          ++resizes;
          short_resizes += f.rs().style_passes == passes;
          const std::string where = std::string(name) + ", " + sheet.name + " seed " + std::to_string(seed) +
                                    " step " + std::to_string(step);
          ASSERT_EQ(picture(f.rs()), full_picture(f, width, height)) << where;
          ASSERT_TRUE(rects_as_collected(f)) << where;
        }
      }
    }
    // Small pages restyle whole more often: a change reaches much of them.
    // In quirks mode an id or a class matches whatever its case, so a rule
    // naming one that a query turns restyles the whole page.
    EXPECT_GT(short_resizes * (quirks ? 10 : 5), resizes) << name;
  }
}

// A resize that changes an element's vw length restyles its children only
// where they take something new from it: an inherited value, or one they
// take with an inherit keyword.
TEST(Restyle, AViewportUnitChangeRestylesTheChildrenOnlyWhereItReachesThem) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* css;
    uint32_t restyled;  // elements styled again
  };
  const Case cases[] = {
      {"a width", ".r{width:50vw}", 1},
      {"a font size, which the children inherit", ".r{font-size:2vw}", 4},
      {"a width one child inherits explicitly", ".r{width:50vw} .r > i{display:block;width:inherit}", 4},
      {"a colour from a query and a padding", "@media (max-width:600px){.r{padding-left:1vw;color:rgb(0,0,200)}}", 4},
  };
  for (const Case& c : cases) {
    auto f = make("<style>body{margin:0;font:12px sans-serif} " + std::string(c.css) +
                  "</style><p>before</p><div class=r>text <i>a</i> <i>b</i> <b>c</b></div><p>after</p>");
    give_snapshot(f);
    ASSERT_TRUE(f.update(800, 600));
    const uint64_t passes = f.rs().style_passes;
    ASSERT_TRUE(f.update(500, 600));
    ASSERT_EQ(f.rs().style_passes, passes) << c.what;
    EXPECT_EQ(f.rs().styles->restyled, c.restyled) << c.what;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 500)) << c.what;
  }
}

// A page that gets shorter scrolls over no more than its new height: a
// script shrinking its content, or, in quirks mode, where the root reaches
// down to the viewport's bottom, a viewport made taller and then shorter
// again (leaving full screen). The boxes kept across the layouts carry the
// overflow of the pass before.
TEST(Restyle, AShorterPageLeavesNoOldScrollExtent) {
  NEED_FONTS();
  struct Case {
    const char* what;
    bool quirks;
    float taller;  // the viewport's height between, or 0: a script shrinks the page
  };
  const Case cases[] = {{"a script shrinks the page", false, 0}, {"quirks mode, full screen and back", true, 900}};
  for (const Case& c : cases) {
    auto f = make("<body style='margin:0'><div id=t style='height:" + std::string(c.quirks ? "60" : "2000") +
                  "px'>x</div><p style='margin:0'>after</p>");
    f.doc->borrow_mut()->quirks = c.quirks;
    give_snapshot(f);
    Script s{f};
    ASSERT_TRUE(f.update(800, 600));
    if (c.quirks) {
      ASSERT_TRUE(f.update(800, c.taller));
      EXPECT_EQ(f.rs().content_size.first, c.taller) << c.what;
    } else {
      s.set_attribute(f.id("t"), "style", "height:60px");
    }
    ASSERT_TRUE(f.update(800, 600));
    EXPECT_LE(f.rs().content_size.first, 600) << c.what;  // no scrollbar
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800, 600)) << c.what;
  }
}

// What a resize restyles and lays out: with no rule turned by a query,
// only the elements whose values use viewport units restyle, and a block
// whose width did not change keeps its geometry; a query that turns
// restyles the elements its rules' subjects name; a root font size a
// query turns restyles the whole page.
TEST(Restyle, AResizeRestylesWhatQueriesAndViewportUnitsReach) {
  NEED_FONTS();
  std::string items;
  for (int i = 0; i < 60; ++i) items += "<li>item " + std::to_string(i) + " <span>s</span></li>";
  auto f = make("<style>body { margin: 0; font: 12px sans-serif } .side { width: 200px } .v { width: 50vw }"
                " @media (max-width: 500px) { .n { color: rgb(200, 0, 0) } } @media (min-width: 900px) { html {"
                " font-size: 20px } }</style><div class=side><ul>" + items +
                "</ul></div><div class=v>half</div><p class=n>narrow</p>");
  give_snapshot(f);
  ASSERT_TRUE(f.update(800, 600));
  const uint64_t passes = f.rs().style_passes;
  struct Case {
    float width;
    bool full;
    uint32_t most_restyled;  // at most this many elements styled again
  };
  const Case cases[] = {{700, false, 1}, {650, false, 1}, {480, false, 3}, {520, false, 3}, {950, true, 0}};
  for (const Case& c : cases) {
    const uint64_t before = f.rs().style_passes;
    ASSERT_TRUE(f.update(c.width, 600));
    EXPECT_EQ(f.rs().style_passes != before, c.full) << c.width;
    if (!c.full) EXPECT_LE(f.rs().styles->restyled, c.most_restyled) << c.width;
    if (!c.full) EXPECT_GT(f.rs().boxes_kept, 0u) << c.width;  // the side bar's list
    ASSERT_EQ(picture(f.rs()), full_picture(f, c.width)) << c.width;
  }
  EXPECT_EQ(f.rs().style_passes, passes + 1);
}

}  // namespace

// Rules put in and taken out of a style element's text and an adopted
// constructed sheet at seeded places, with now and then a change of the
// document in the same batch: each update restyles only the elements with
// a name the changed rules are filed under (and their subtrees), and every
// style, box and rectangle is that of a full pass. Rules of every kind of subject: ids, classes, type
// names, attributes, :is() of types, pseudo-elements, :has(), sibling and
// descendant combinators, inherited and custom properties, !important,
// @media, and subjects filed under no name, which restyle everything.
TEST(Restyle, SheetEditsRestyleWhatTheirRulesMayMatchAsAFullPass) {
  NEED_FONTS();
  const char* kSelectors[] = {
      ".a", ".b", ".c", "#top", "p", "li", "span", "div", "[data-x]", "[data-x=\"1\"]", ".a .b", "div > .c",
      ".a + .b", ".b ~ p", "li:nth-child(odd)", ".mark::before", "p::after", ":is(p, li)", "li:has(.a)",
      "section p", ".u a", "ul > :first-child", "*", ":not(.a)", "div:empty", ".b.c", "#top .big"};
  const char* kDeclarations[] = {
      "color: rgb(200, 0, 0)", "background-color: rgb(0, 0, 200)", "padding-left: 3px", "margin-top: 5px",
      "font-size: 18px", "display: none", "display: inline-block", "content: \"+\"", "width: 120px",
      "font-weight: 700", "--v: 7px", "padding-top: var(--v, 1px)", "border-left: 2px solid",
      "color: rgb(0, 90, 0) !important", "line-height: 30px"};
  const std::pair<const char*, const char*> markups[] = {{"plain", kMarkup}, {"siblings taking turns", kTurnsMarkup}};
  size_t scoped = 0, updates = 0;
  for (auto [name, markup] : markups) {
    for (uint32_t seed : seeds(12)) {
      std::mt19937 rng(seed);
      auto pick = [&](const auto& list) {
        return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)];
      };
      auto f = make(std::string("<style>body{margin:0;font:12px sans-serif}</style><style></style>") + markup);
      give_snapshot(f);
      Script s{f};
      ASSERT_TRUE(f.update(300, 600));
      NodeId text = 0;
      {
        auto doc = f.doc->borrow_mut();
        NodeId style = *doc->node(*doc->first_element_named("style")).next_sibling;
        text = doc->create_text("");
        doc->append_child(style, text);
      }
      // The style element's rules, then an adopted constructed sheet's.
      std::vector<std::string> lists[2];
      {
        auto doc = f.doc->borrow_mut();
        doc->constructed_sheets[1] = "";
        doc->adopted.push_back(1);
      }
      NodeId top = f.id("top");
      for (int step = 0; step < 24; ++step) {
        int edits = std::uniform_int_distribution<int>(1, 2)(rng);
        const int sheet = std::uniform_int_distribution<int>(0, 1)(rng);
        std::vector<std::string>& rules = lists[sheet];
        for (int i = 0; i < edits; ++i) {
          if (!rules.empty() && std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
            rules.erase(rules.begin() + std::uniform_int_distribution<size_t>(0, rules.size() - 1)(rng));
          } else {
            std::string rule = std::string(pick(kSelectors)) + " { " + pick(kDeclarations) + "; " +
                               pick(kDeclarations) + " }";
            if (std::uniform_int_distribution<int>(0, 7)(rng) == 0) rule = "@media (min-width: 100px) { " + rule + " }";
            rules.insert(rules.begin() + std::uniform_int_distribution<size_t>(0, rules.size())(rng), rule);
          }
        }
        std::string css;
        for (const std::string& r : rules) css += r + "\n";
        if (sheet == 0) {
          s.set_text(text, css);
        } else {
          s.doc().constructed_sheets[1] = css;
          s.doc().changes.note(ChangeLog::Kind::Sheets, 0);
          s.step();
        }
        if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) random_change(s, top, rng);
        f.update(300, 600);
        ASSERT_FALSE(f.rs().style_dirty);
        ++updates;
        scoped += f.rs().styles->restyled != 0;
        ASSERT_EQ(picture(f.rs()), full_picture(f, 300))
            << name << " seed " << seed << " step " << step << " sheet " << sheet << "\n" << css;
      }
    }
  }
  // Most updates took the rules' names rather than a full pass.
  EXPECT_GT(scoped, updates / 2);
}

// A rule put in restyles the elements with its subject's name and their
// subtrees: every other element keeps its style object; a rule whose
// subject has no name restyles everything.
TEST(Restyle, ARulePutInRestylesOnlyTheElementsItMayMatch) {
  NEED_FONTS();
  struct Case {
    const char* rule;
    std::vector<const char*> kept, changed;
  } cases[] = {
      {".k { color: rgb(1, 2, 3) }", {"other", "outer"}, {"one", "inside"}},
      {"#other { color: rgb(1, 2, 3) }", {"one", "inside", "outer"}, {"other"}},
      {"section .k { color: rgb(1, 2, 3) }", {"other", "outer"}, {"one", "inside"}},
      {"em { color: rgb(1, 2, 3) }", {"one", "other", "outer"}, {"inside"}},
      {"[data-q] { color: rgb(1, 2, 3) }", {"one", "inside", "outer"}, {"other"}},
  };
  for (const Case& c : cases) {
    auto f = make("<style></style><section id=outer><p id=one class=k>x <em id=inside>y</em></p>"
                  "<p id=other data-q>z</p></section>");
    Script s{f};
    ASSERT_TRUE(f.update());
    NodeId text = 0;
    {
      auto doc = f.doc->borrow_mut();
      text = doc->create_text("");
      doc->append_child(*doc->first_element_named("style"), text);
    }
    s.set_text(text, "p { margin: 1px }");
    f.update();
    auto style_of = [&](const char* id) { return f.rs().styles->styles[f.id(id)]; };
    std::map<std::string, css::SharedStyle> before;
    for (const char* id : {"one", "inside", "other", "outer"}) before[id] = style_of(id);
    s.set_text(text, std::string("p { margin: 1px }\n") + c.rule);
    f.update();
    ASSERT_NE(f.rs().styles->restyled, 0u) << c.rule;
    for (const char* id : c.kept) EXPECT_EQ(style_of(id), before[id]) << c.rule << " #" << id;
    for (const char* id : c.changed) EXPECT_NE(style_of(id), before[id]) << c.rule << " #" << id;
    EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.rule;
  }
  auto f = make("<style>p { margin: 1px }</style><p id=one>x</p>");
  Script s{f};
  ASSERT_TRUE(f.update());
  NodeId text = *f.doc->borrow()->node(*f.doc->borrow()->first_element_named("style")).first_child;
  s.set_text(text, "p { margin: 1px }\n:not(.a) { color: rgb(1, 2, 3) }");
  f.update();
  EXPECT_EQ(f.rs().styles->restyled, 0u);
  EXPECT_EQ(picture(f.rs()), full_picture(f, 800));
}

// A move of the pointer restyles only the elements that entered or left
// the hover chain and that a :hover compound may match, with their
// subtrees when the compound tests another element than the one styled
// (`li:hover > ul`); the pictures are those of a full pass. Each case
// moves over the items of a menu of 40 with 5 entries each.
TEST(Restyle, PointerMovesRestyleOnlyWhatEnteredOrLeftTheHoverChain) {
  NEED_FONTS();
  struct Case {
    const char* rule;
    uint32_t bound;  // elements styled again for a move from one item to the next
  } cases[] = {
      {"", 0},
      {".item:hover{background:rgb(200,0,0)}", 6},
      {"li:hover > ul{display:block}", 16},
      {":hover{color:rgb(0,0,200)}", 16},
      {".other:hover{color:rgb(0,0,200)}", 0},
      {"#menu:has(.item:hover){border:1px solid red} .item:hover + li{color:red}", 400},
  };
  for (const Case& c : cases) {
    std::string markup = "<style>body{margin:0;font:12px sans-serif} ul ul{display:none} " + std::string(c.rule) +
                         "</style><ul id=menu>";
    for (int i = 0; i < 40; ++i) {
      markup += "<li class=item id=i" + std::to_string(i) + "><a>item</a><ul>";
      for (int k = 0; k < 5; ++k) markup += "<li>entry</li>";
      markup += "</ul></li>";
    }
    auto f = make(markup + "</ul>");
    give_snapshot(f);
    ASSERT_TRUE(f.update());
    for (int i : {3, 4, 10, -1}) {
      std::optional<NodeId> over;
      if (i >= 0) over = f.doc->borrow()->node(f.id(("i" + std::to_string(i)).c_str())).first_child;
      css::set_pointer_state(*f.doc->borrow_mut(), css::PointerState::Hover, over);
      f.rs().restyle_pending = true;
      f.update();
      ASSERT_FALSE(f.rs().style_dirty) << c.rule;
      EXPECT_EQ(picture(f.rs()), full_picture(f, 800)) << c.rule << " over " << i;
      EXPECT_TRUE(rects_as_collected(f)) << c.rule;
      if (i == 4) EXPECT_LE(f.rs().styles->restyled, c.bound) << c.rule;
    }
  }
}

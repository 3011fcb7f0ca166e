// The style and geometry natives of the table N: computed style, rendered
// text, media queries and the page's boxes, viewport and scrolling. They
// reach the browser only through the realm's host.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/fatal.h"
#include "base/utf.h"
#include "css/component_value.h"
#include "css/declaration.h"
#include "css/media.h"
#include "css/transform.h"
#include "css/ua.h"
#include "js/exec.h"
#include "js/natives_dom.h"
#include "js/style/inline_decls.h"
#include "js/style/script_properties.h"

namespace js {

using namespace std::string_view_literals;

namespace {

using dom::NodeId;

JSValue number_array(JSContext* ctx, std::span<const double> values) {
  JSValue list = JS_NewArray(ctx);
  uint32_t i = 0;
  for (double v : values) JS_SetPropertyUint32(ctx, list, i++, JS_NewFloat64(ctx, v));
  return list;
}

JSValue number_array(JSContext* ctx, std::initializer_list<double> values) {
  return number_array(ctx, std::span<const double>(values.begin(), values.size()));
}

bool id_in_arena(RealmState& realm, NodeId id) { return in_range(*realm.document->borrow(), id); }

bool is_element(RealmState& realm, NodeId id) {
  auto doc = realm.document->borrow();
  return in_range(*doc, id) && doc->element(id);
}

// Display codes that start a block of rendered text.
bool block_level(uint8_t display) {
  return display == 1 || display == 4 || display == 6 || display == 8 || display == 9 || display == 18;
}

// Atomic inlines: their text is a line box of its own within the line.
bool atomic_inline(uint8_t display) { return display == 3 || display == 5 || display == 7 || display == 10; }

// Boxes of a table whose white-space-only children between their proper
// children make no boxes.
bool table_box(uint8_t display) { return (display >= 9 && display <= 14); }

// Whether a box of `display` is a proper child of a table box of `parent`.
bool proper_table_child(uint8_t parent, uint8_t display) {
  return parent == 14 ? display == 15 : display >= 11 && display <= 18 && display != 15 && (parent <= 10 || display == 14);
}

constexpr uint8_t kTableRow = 14, kTableCell = 15, kContents = 19;

// Elements whose children are never rendered as text.
constexpr std::string_view kOpaque[] = {"textarea", "canvas", "video", "audio", "object", "iframe", "embed"};

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool all_white(std::string_view text) { return std::ranges::all_of(text, is_white); }

std::string transformed(const std::string& text, uint8_t transform, bool& word_start) {
  std::u16string src = base::utf8_to_utf16(text);
  if (transform == 1 || transform == 2) {
    std::u16string dst(src.size() * 3 + 8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    auto fn = transform == 1 ? u_strToUpper : u_strToLower;
    int32_t n = fn(reinterpret_cast<UChar*>(dst.data()), int32_t(dst.size()),
                   reinterpret_cast<const UChar*>(src.data()), int32_t(src.size()), "", &err);
    if (U_FAILURE(err)) return text;
    dst.resize(size_t(n));
    return base::utf16_to_utf8(dst);
  }
  // capitalize: the first letter of each word, a word starting after white space.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    char32_t c = base::next_utf8(text, i);
    if (u_isUWhiteSpace(UChar32(c))) {
      word_start = true;
    } else if (word_start && u_isalpha(UChar32(c))) {
      word_start = false;
      base::append_utf8(out, char32_t(u_totitle(UChar32(c))));
      continue;
    }
    out.append(text, start, i - start);
  }
  return out;
}

// The rendered text of a subtree as it is laid out: collapsible white space
// is collapsed across element boundaries and dropped at the start and end of
// lines, blocks ask for required line breaks (two for a paragraph), which
// only appear between pieces of text, table cells are parted by tabs and
// rows by line feeds.
class RenderedText {
 public:
  RenderedText(const dom::Document& doc, Host& host) : doc_(doc), host_(host) {}

  std::string walk(NodeId root) {
    std::vector<Entry> stack;
    push_children(root, stack);
    while (!stack.empty()) {
      Entry at = stack.back();
      stack.pop_back();
      if (at.entered) {
        leave(at);
        continue;
      }
      const dom::Node& node = doc_.node(at.id);
      if (node.data.text()) {
        text(at.id);
        continue;
      }
      const dom::ElementData* element = node.data.element();
      if (!element) continue;
      css::SharedStyle style = host_.computed_style(at.id);
      if (!style || style->display == 0) continue;
      bool visible = style->visibility == 0;
      if (element->name == "br"sv) {
        if (style->display == kContents) continue;
        space_ = false;
        if (visible) content("\n");
        line_start_ = true;
        continue;
      }
      at.display = style->display;
      at.visible = visible;
      at.out_of_flow = style->css_float != 0 || style->position == 2 || style->position == 3;
      // What a control or a replaced element holds is not shown as text.
      bool opaque = std::ranges::find(kOpaque, std::string_view(element->name)) != std::end(kOpaque);
      at.atomic = atomic_inline(style->display) || (style->replaced && style->display == 2) ||
                  (table_part(style->display) && in_inline(at.id)) || (opaque && style->display == 2);
      // The options of a select are listed a line each.
      at.block = block_level(style->display) || element->name == "option"sv;
      at.breaks = element->name == "p"sv ? 2 : at.block ? 1 : 0;
      enter(at);
      at.entered = true;
      stack.push_back(at);
      if (!opaque) push_children(at.id, stack);
    }
    return std::move(out_);
  }

 private:
  struct Entry {
    NodeId id;
    bool entered = false;
    bool visible = true;
    bool atomic = false;
    bool block = false;
    bool out_of_flow = false;
    bool outer_line_start = false;
    bool outer_after_space = false;
    uint8_t display = 0;
    int breaks = 0;
  };

  void push_children(NodeId id, std::vector<Entry>& stack) {
    size_t first = stack.size();
    // A closed details element shows its first summary alone.
    const dom::ElementData* e = doc_.element(id);
    bool closed = e && e->name == "details"sv && !dom::has_attribute(e->attrs, "open");
    std::optional<NodeId> summary;
    for (auto c = doc_.node(id).first_child; closed && c && !summary; c = doc_.node(*c).next_sibling) {
      if (const dom::ElementData* k = doc_.element(*c); k && k->name == "summary"sv) summary = *c;
    }
    for (auto c = doc_.node(id).first_child; c; c = doc_.node(*c).next_sibling) {
      if (!closed || *c == summary) stack.push_back({*c});
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }

  // Text that is no collapsible space: required breaks come out before it
  // once there is text before them, then a pending collapsed space.
  void content(std::string_view s) {
    if (breaks_ > 0) {
      if (!out_.empty()) out_.append(size_t(breaks_), '\n');
      breaks_ = 0;
    }
    if (space_) out_ += ' ';
    // A space written before breaks that end no line still collapses the
    // white space after it.
    after_space_ = s.empty() ? after_space_ || space_ : false;
    space_ = false;
    out_ += s;
  }

  void line_break() {
    space_ = false;
    after_space_ = false;
    line_start_ = true;
  }

  // Required breaks that end no line (of an inline p, an out-of-flow box):
  // a space before them stays before them.
  void add_breaks(const Entry& at) {
    if (!at.visible || at.breaks == 0) return;
    if (space_) content("");
    breaks_ = std::max(breaks_, at.breaks);
  }

  void enter(Entry& at) {
    if (at.out_of_flow) {
      // A float or an absolutely positioned box has lines of its own; the
      // line around it goes on after it as if it were not there.
      add_breaks(at);
      at.outer_line_start = line_start_;
      at.outer_after_space = after_space_;
      line_break();
    } else if (at.block) {
      if (at.visible) breaks_ = std::max(breaks_, at.breaks);
      line_break();
    } else {
      add_breaks(at);
      if (at.atomic) {
        // The space before an atomic inline stays: it is not at a line's end.
        if (space_ && !line_start_) content("");
        line_break();
      } else if (at.display == kTableCell || at.display == kTableRow) {
        line_break();
      }
    }
  }

  void leave(const Entry& at) {
    if (at.out_of_flow) {
      space_ = false;
      add_breaks(at);
      line_start_ = at.outer_line_start;
      after_space_ = at.outer_after_space;
    } else if (at.block) {
      if (at.visible) breaks_ = std::max(breaks_, at.breaks);
      line_break();
    } else {
      if (at.atomic) {
        space_ = false;
        after_space_ = false;
        line_start_ = false;
      } else if (at.display == kTableCell || at.display == kTableRow) {
        space_ = false;
        if (at.visible && !last_in_row(at)) content(at.display == kTableCell ? "\t" : "\n");
        line_start_ = true;
      }
      add_breaks(at);
    }
  }

  // Whether a cell (row) has no further box in its row (table) after it:
  // in a row every rendered sibling is a cell, anonymous or not; elsewhere
  // the cells (rows) of one anonymous row (table) are consecutive siblings.
  bool last_in_row(const Entry& at) {
    auto parent = doc_.node(at.id).parent;
    css::SharedStyle parent_style = parent ? host_.computed_style(*parent) : nullptr;
    bool in_own = parent_style && parent_style->display == (at.display == kTableCell ? kTableRow : 9);
    for (auto s = doc_.node(at.id).next_sibling; s; s = doc_.node(*s).next_sibling) {
      const dom::Node& node = doc_.node(*s);
      if (const auto* t = node.data.text()) {
        if (all_white(t->text)) continue;
        return !in_own;
      }
      if (!node.data.element()) continue;
      css::SharedStyle style = host_.computed_style(*s);
      if (!style || style->display == 0) continue;
      return !in_own && style->display != at.display;
    }
    return true;
  }

  // A table's part in an inline box is wrapped in an anonymous inline
  // table: an atomic inline.
  static bool table_part(uint8_t display) { return display >= 11 && display <= 15; }

  bool in_inline(NodeId id) {
    auto parent = doc_.node(id).parent;
    css::SharedStyle style = parent ? host_.computed_style(*parent) : nullptr;
    return style && style->display == 2;
  }

  // Whether the boxes on either side of a text node, where there are any,
  // are proper children of the table box of `parent` it is in.
  bool between_table_children(NodeId id, uint8_t parent) {
    auto proper = [&](std::optional<NodeId> n, bool forward) {
      for (; n; n = forward ? doc_.node(*n).next_sibling : doc_.node(*n).prev_sibling) {
        const dom::Node& node = doc_.node(*n);
        if (const auto* t = node.data.text()) {
          if (all_white(t->text)) continue;
          return false;
        }
        if (!node.data.element()) continue;
        css::SharedStyle style = host_.computed_style(*n);
        if (!style || style->display == 0) continue;
        return proper_table_child(parent, style->display);
      }
      return true;
    };
    const dom::Node& node = doc_.node(id);
    return proper(node.prev_sibling, false) && proper(node.next_sibling, true);
  }

  void text(NodeId id) {
    auto parent = doc_.node(id).parent;
    css::SharedStyle style = parent ? host_.computed_style(*parent) : nullptr;
    if (!style || style->visibility != 0) return;
    const std::string& data = doc_.node(id).data.text()->text;
    if (table_box(style->display) && all_white(data) && between_table_children(id, style->display)) return;
    std::string changed;
    if (style->text_transform != 0) changed = transformed(data, style->text_transform, word_start_);
    std::string_view t = style->text_transform != 0 ? std::string_view(changed) : std::string_view(data);
    uint8_t ws = style->white_space;
    bool keep_spaces = ws == 1 || ws == 3;
    bool keep_lines = keep_spaces || ws == 4;
    for (size_t i = 0; i < t.size(); ++i) {
      char c = t[i];
      if (c == '\r') {
        if (i + 1 < t.size() && t[i + 1] == '\n') continue;
        c = '\n';
      }
      if (c == '\n' && keep_lines) {
        if (!keep_spaces) space_ = false;
        content("\n");
        line_break();
        word_start_ = true;
        continue;
      }
      if (!keep_spaces && is_white(c)) {
        if (!line_start_ && !after_space_) space_ = true;
        word_start_ = true;
        continue;
      }
      // One byte at a time: UTF-8 continuation bytes are never white space.
      content(std::string_view(&c, 1));
      line_start_ = false;
      if (c != ' ' && c != '\t') word_start_ = false;
    }
  }

  const dom::Document& doc_;
  Host& host_;
  std::string out_;
  int breaks_ = 0;
  bool space_ = false;
  bool line_start_ = true;
  bool after_space_ = false;
  bool word_start_ = true;
};

// Not finite gives 0; negative offsets scroll to 0.
float scroll_coordinate(double v) { return std::isfinite(v) ? static_cast<float>(std::max(v, 0.0)) : 0.0f; }
// Horizontal offsets may be negative (a right-to-left page or box scrolls
// to the left of 0), as may an element's; the host holds them to the range.
float signed_scroll_coordinate(double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, -1e30, 1e30)) : 0.0f; }

// Names whose values depend on geometry: their flush is forced.
bool forces_layout(std::string_view p) {
  for (std::string_view n : {"top", "left", "right", "bottom", "width", "height", "transform", "block-size",
                             "inline-size", "transform-origin", "perspective-origin"}) {
    if (p == n) return true;
  }
  return (p.size() >= 5 && p.starts_with("inset")) || (p.size() >= 6 && p.starts_with("margin")) ||
         (p.size() >= 7 && p.starts_with("padding"));
}

bool needs_box(std::string_view p) {
  for (std::string_view n : {"width", "height", "inline-size", "block-size", "transform", "translate",
                             "transform-origin", "perspective-origin"}) {
    if (p == n) return true;
  }
  return false;
}

// Style declarations are ordinary objects but for their indexed
// properties, which name the declaration's properties in order, read-only.
// A declaration holds a slot (its opaque): an element's inline style keeps
// its declarations there; a computed one holds the function `names(decl, i)`
// it was made with, which gives the name at index `i` (undefined past the
// end) and, for -1, how many there are. Other keys live in the object's own
// layout, so reads of them never reach these hooks.
JSClassID decl_class() {
  static JSClassID id = [] {
    JSClassID made = 0;
    JS_NewClassID(&made);
    return made;
  }();
  return id;
}

struct DeclSlot {
  JSValue names = JS_UNDEFINED;
  // The script's own toLowerCase, for names outside ASCII (inline only).
  JSValue lower = JS_UNDEFINED;
  // An inline style's element and the context of the realm that made it
  // (compared, never followed: the realm may be gone).
  bool inline_style = false;
  JSContext* home = nullptr;
  NodeId element = 0;
  style::InlineDecls decls;
};

DeclSlot* slot_of(JSValueConst decl) { return static_cast<DeclSlot*>(JS_GetOpaque(decl, decl_class())); }

void free_decl(JSRuntime* rt, JSValue v) {
  DeclSlot* slot = slot_of(v);
  if (!slot) return;
  JS_FreeValueRT(rt, slot->names);
  JS_FreeValueRT(rt, slot->lower);
  delete slot;
}

void mark_decl(JSRuntime* rt, JSValueConst v, JS_MarkFunc* mark) {
  DeclSlot* slot = slot_of(v);
  if (!slot) return;
  JS_MarkValue(rt, slot->names, mark);
  JS_MarkValue(rt, slot->lower, mark);
}

const std::string kStyle = "style";

// A name lowered by the script function `lower` (the built-in
// toLowerCase); as it is when that fails.
std::string lowered(JSContext* ctx, JSValueConst lower, std::string_view name) {
  JSValue arg = new_string(ctx, name);
  Value r(ctx, JS_Call(ctx, lower, JS_UNDEFINED, 1, &arg));
  JS_FreeValue(ctx, arg);
  if (r.is_exception() || !JS_IsString(r.get())) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return std::string(name);
  }
  return to_string(ctx, r.get());
}

// The inline declarations of `decl` brought up to the element's style
// attribute, or null when `decl` is no inline style of this realm.
style::InlineDecls* inline_decls(JSContext* ctx, RealmState& realm, JSValueConst decl) {
  DeclSlot* slot = slot_of(decl);
  if (!slot || !slot->inline_style || slot->home != realm.context) return nullptr;
  std::optional<std::string_view> attribute;
  auto doc = realm.document->borrow();
  if (in_range(*doc, slot->element)) {
    // A style attribute the page's policy refused declares nothing here either.
    const dom::ElementData* e = doc->element(slot->element);
    if (e && !doc->refused_styles.contains(slot->element)) attribute = e->get_attribute(kStyle);
  }
  slot->decls.follow(attribute, [&](std::string_view name) { return lowered(ctx, slot->lower, name); });
  return &slot->decls;
}

// Writes the text the declarations now stand for into the style attribute
// ("" when they are none: the attribute stays).
void write_style(RealmState& realm, NodeId element, const style::InlineDecls& decls) {
  write_attribute(realm, element, kStyle, decls.source().value_or(""));
}

// What `names` answers for `i` (an inline style read from its own realm
// answers from its list here); an exception is passed on.
JSValue name_at(JSContext* ctx, JSValueConst decl, int64_t i) {
  DeclSlot* slot = slot_of(decl);
  if (!slot) return JS_UNDEFINED;
  RealmState* realm = realm_of_context(ctx);
  if (style::InlineDecls* decls = realm ? inline_decls(ctx, *realm, decl) : nullptr) {
    const auto& list = decls->list();
    if (i < 0) return JS_NewInt64(ctx, static_cast<int64_t>(list.size()));
    return static_cast<size_t>(i) < list.size() ? new_string(ctx, list[i].name) : JS_UNDEFINED;
  }
  if (!JS_IsFunction(ctx, slot->names)) return JS_UNDEFINED;
  JSValue args[] = {JS_DupValue(ctx, decl), JS_NewInt64(ctx, i)};
  JSValue r = JS_Call(ctx, slot->names, JS_UNDEFINED, 2, args);
  JS_FreeValue(ctx, args[0]);
  return r;
}

int decl_own_property(JSContext* ctx, JSPropertyDescriptor* desc, JSValueConst obj, JSAtom prop) {
  std::optional<uint32_t> index = small_index(ctx, prop);
  if (!index) return 0;
  Value name(ctx, name_at(ctx, obj, *index));
  if (name.is_exception()) return -1;
  if (!JS_IsString(name.get())) return 0;
  if (desc) {
    desc->flags = JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE;
    desc->value = name.release();
    desc->getter = JS_UNDEFINED;
    desc->setter = JS_UNDEFINED;
  }
  return 1;
}

int decl_own_property_names(JSContext* ctx, JSPropertyEnum** tab, uint32_t* len, JSValueConst obj) {
  *tab = nullptr;
  *len = 0;
  Value count(ctx, name_at(ctx, obj, -1));
  if (count.is_exception()) return -1;
  uint32_t n = 0;
  if (JS_IsNumber(count.get()) && JS_ToUint32(ctx, &n, count.get()) < 0) return -1;
  return list_own_keys(ctx, tab, len, n, JS_UNDEFINED);
}

// An index that is there cannot be deleted; other keys not in the layout
// are not there.
int decl_delete_property(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  if (!small_index(ctx, prop)) return 1;
  const int has = decl_own_property(ctx, nullptr, obj, prop);
  return has < 0 ? -1 : !has;
}

// An index is refused as an object that takes no new key refuses one (a
// TypeError when the caller asks for one: Object.defineProperty, or an
// assignment in strict code); other keys go into the object's own layout.
int decl_define_property(JSContext* ctx, JSValueConst obj, JSAtom prop, JSValueConst val, JSValueConst getter,
                         JSValueConst setter, int flags) {
  if (!array_index(ctx, prop)) return JS_DefineProperty(ctx, obj, prop, val, getter, setter, flags | JS_PROP_NO_EXOTIC);
  Value sealed(ctx, JS_NewObjectProto(ctx, JS_NULL));
  if (sealed.is_exception() || JS_PreventExtensions(ctx, sealed.get()) < 0) return -1;
  return JS_DefineProperty(ctx, sealed.get(), prop, val, getter, setter, flags);
}

// Only indexes are the hooks' keys: named reads, the common ones, pass over
// a declaration as over an ordinary object.
JSClassExoticMethods kDeclExotic = {decl_own_property, decl_own_property_names, decl_delete_property,
                                    decl_define_property, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, 1};

// The answer of rect(id[, true]) and its kin: with a true second argument the
// rectangles `many` gives for the element, as one flat array of x, y, width
// and height each; otherwise the one rectangle `one` gives.
template <typename Many, typename One>
JSValue rect_answer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv, Many many, One one) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!id_in_arena(realm, *id) || !realm.host) return JS_UNDEFINED;
  flush_for_script(realm, true);
  if (argc > 1 && JS_ToBool(ctx, argv[1])) {
    std::vector<double> values;
    for (const LayoutRect& r : many(*realm.host, *id)) values.insert(values.end(), {r.x, r.y, r.width, r.height});
    return number_array(ctx, values);
  }
  auto r = one(*realm.host, *id);
  if (!r) return JS_UNDEFINED;
  return number_array(ctx, {r->x, r->y, r->width, r->height});
}

}  // namespace

// rect(id[, true]): the element's box, or the rectangles of its fragments.
JSValue n_rect(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return rect_answer(
      ctx, realm, argc, argv, [](Host& h, dom::NodeId id) { return h.element_fragment_rects(id); },
      [](Host& h, dom::NodeId id) { return h.element_rect(id); });
}

// crect(id[, true]): as rect, as the page draws the element: through the
// transforms of the element and of the boxes around it.
JSValue n_client_rect(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return rect_answer(
      ctx, realm, argc, argv, [](Host& h, dom::NodeId id) { return h.element_client_rects(id); },
      [](Host& h, dom::NodeId id) { return h.element_client_rect(id); });
}

// textRects(id, start, end[, carets]): the rectangles of the characters
// [start, end) of a text node as the page draws them, flat as x, y, width,
// height; with `carets`, the caret before each offset of the text.
JSValue n_text_rects(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto start = arg_int(ctx, argc, argv, 1);
  if (!start) return JS_EXCEPTION;
  auto end = arg_int(ctx, argc, argv, 2);
  if (!end) return JS_EXCEPTION;
  bool carets = argc > 3 && JS_ToBool(ctx, argv[3]);
  std::vector<double> values;
  if (id_in_arena(realm, *id) && realm.host && *start >= 0 && *end >= 0) {
    flush_for_script(realm, true);
    for (const LayoutRect& r : realm.host->text_range_rects(*id, uint32_t(*start), uint32_t(*end), carets)) {
      values.insert(values.end(), {r.x, r.y, r.width, r.height});
    }
  }
  return number_array(ctx, values);
}

// shift(id): how far the element's box lies from where the flow put it, as
// [x, y, scroll x, scroll y]: x and y that of its translate property and the
// translation of its transform (zeros for an element without a box of its
// own, which they do not move), then that of the scroll offsets of the
// scroll containers around it.
JSValue n_translation(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!id_in_arena(realm, *id) || !realm.host) return number_array(ctx, {0, 0, 0, 0});
  flush_for_script(realm, true);
  auto [sx, sy] = realm.host->element_scrolled_by(*id);
  css::SharedStyle style = realm.host->computed_style(*id);
  if (!style || (style->transform_is_none() && style->translate[0].kind == css::kMarkerKind)) {
    return number_array(ctx, {0, 0, -sx, -sy});
  }
  auto r = realm.host->element_rect(*id);
  if (!r || !r->boxed) return number_array(ctx, {0, 0, -sx, -sy});
  css::Point2 t = css::translation_px(*style, r->width, r->height);
  return number_array(ctx, {t.x, t.y, -sx, -sy});
}

// holdsPositioned(id): whether the element's box is the containing block of
// its absolutely positioned descendants for a reason other than its own
// position: a transform, a filter or containment.
JSValue n_holds_positioned(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!is_element(realm, *id) || !realm.host) return JS_FALSE;
  flush_for_script(realm, false, true);
  css::SharedStyle style = realm.host->computed_style(*id);
  return JS_NewBool(ctx, style && style->contains_fixed());
}

JSValue n_viewport(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto [w, h] = realm.host ? realm.host->viewport_size() : std::pair<float, float>{0, 0};
  return number_array(ctx, {w, h});
}

JSValue n_scroll(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto [x, y] = realm.host ? realm.host->scroll_position() : std::pair<float, float>{0, 0};
  return number_array(ctx, {x, y});
}

JSValue n_scroll_to(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto x = arg_number(ctx, argc, argv, 0);
  if (!x) return JS_EXCEPTION;
  auto y = arg_number(ctx, argc, argv, 1);
  if (!y) return JS_EXCEPTION;
  if (!realm.host) return JS_UNDEFINED;
  // The page's scroll range is that of its current layout.
  flush_for_script(realm, true);
  realm.host->scroll_to(signed_scroll_coordinate(*x), scroll_coordinate(*y));
  return JS_UNDEFINED;
}

JSValue n_element_scroll(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!id_in_arena(realm, *id) || !realm.host) return number_array(ctx, {0, 0});
  auto [x, y] = realm.host->element_scroll(*id);
  return number_array(ctx, {x, y});
}

JSValue n_element_scroll_to(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto x = arg_number(ctx, argc, argv, 1);
  if (!x) return JS_EXCEPTION;
  auto y = arg_number(ctx, argc, argv, 2);
  if (!y) return JS_EXCEPTION;
  if (!id_in_arena(realm, *id) || !realm.host) return JS_UNDEFINED;
  flush_for_script(realm, true);
  realm.host->scroll_element(*id, signed_scroll_coordinate(*x), signed_scroll_coordinate(*y));
  return JS_UNDEFINED;
}

JSValue n_document_scroll_size(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  if (!realm.host) return JS_UNDEFINED;
  flush_for_script(realm, true);
  auto size = realm.host->document_scroll_size();
  if (!size) return JS_UNDEFINED;
  return number_array(ctx, {size->first, size->second});
}

// escrollSize(id): [scroll width, scroll height, 1 for a scroll container
// else 0, then the border widths the box was laid out with: top, right,
// bottom, left], or undefined without a box.
JSValue n_element_scroll_size(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!id_in_arena(realm, *id) || !realm.host) return JS_UNDEFINED;
  flush_for_script(realm, true);
  auto size = realm.host->element_scroll_size(*id);
  if (!size) return JS_UNDEFINED;
  const auto& b = size->border;
  return number_array(ctx, {size->width, size->height, size->scrolls ? 1.0 : 0.0, b[0], b[1], b[2], b[3]});
}

// Whether the element's parent lays it out as a flex or grid item, whose
// automatic minimum size reads auto (it is 0 for other boxes); an
// absolutely positioned box is none.
// Only the minimum sizes ask, so that other reads style no parent.
bool flex_or_grid_item(RealmState& realm, NodeId id, const css::ComputedStyle& own, std::string_view property) {
  if (!property.starts_with("min-")) return true;
  if (own.position == 2 || own.position == 3) return false;
  std::optional<NodeId> parent = realm.document->borrow()->node(id).parent;
  if (!parent) return false;
  // A parent inside a display: none subtree is styled on demand too.
  css::SharedStyle style = realm.host->computed_style(*parent);
  if (!style) style = realm.host->unrendered_style(*parent, realm.dirty_counter);
  return style && style->display >= 4 && style->display <= 7;
}

JSValue n_cstyle(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto property = arg_string(ctx, argc, argv, 1);
  if (!property) return JS_EXCEPTION;
  // The host may keep styles for text nodes too; only elements have one here.
  if (!is_element(realm, *id) || !realm.host) return JS_UNDEFINED;
  // The third argument names ::before (1), ::after (2) or ::marker (4),
  // whose values are its style's own, with no box.
  if (argc > 2) {
    auto pseudo = arg_int(ctx, argc, argv, 2);
    if (!pseudo) return JS_EXCEPTION;
    flush_for_script(realm, false, true);
    css::SharedStyle style = realm.host->pseudo_style(*id, uint8_t(*pseudo));
    if (!style) return JS_UNDEFINED;
    if (*property == "content") {
      if (style->content_image) return new_string(ctx, "url(" + css::quote_css_string(*style->content_image) + ")");
      if (style->content_text) return new_string(ctx, css::quote_css_string(*style->content_text));
      return new_string(ctx, *pseudo == 4 && !style->content_none ? "normal" : "none");
    }
    auto text = serialize_boxless_value(*style, *property);
    return text ? new_string(ctx, *text) : JS_UNDEFINED;
  }
  // Only the values read from the box need the layout; the others are the
  // styles' own.
  bool box = needs_box(*property);
  flush_for_script(realm, forces_layout(*property), !box);
  css::SharedStyle style = realm.host->computed_style(*id);
  // An element the rendering leaves unstyled (inside a display: none
  // subtree) is styled on demand; it has no box.
  if (!style) {
    style = realm.host->unrendered_style(*id, realm.dirty_counter);
    if (!style) return JS_UNDEFINED;
    auto text = serialize_boxless_value(*style, *property, flex_or_grid_item(realm, *id, *style, *property));
    return text ? new_string(ctx, *text) : JS_UNDEFINED;
  }
  // A margin, padding or inset that is not a length of its own resolves
  // against the box the layout made.
  std::optional<UsedBox> used;
  if (reads_used_box(*style, *property)) {
    if (!box) {
      flush_for_script(realm, true, false);
      style = realm.host->computed_style(*id);
      if (!style) return JS_UNDEFINED;
    }
    used = realm.host->element_used_box(*id);
  }
  std::optional<LayoutRect> rect = box ? realm.host->element_rect(*id) : std::nullopt;
  auto text = serialize_computed_value(*style, rect, *property, used, flex_or_grid_item(realm, *id, *style, *property));
  return text ? new_string(ctx, *text) : JS_UNDEFINED;
}

// styleDecl(proto, stateKey, state, names[, element, lower]): a new style
// declaration with `proto`, whose own `stateKey` holds `state` (neither
// writable nor enumerable; configurable, so that a declaration of an
// element moving between frames takes each realm's state in turn) and
// whose indexed properties
// `names` answers; with an element, the inline style of that element, which
// keeps its declarations natively and lowers names outside ASCII with
// `lower` (its own realm reads its indexes natively, another through
// `names`).
JSValue n_style_decl(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0]) || !JS_IsFunction(ctx, argv[3])) return JS_ThrowTypeError(ctx, "styleDecl: bad arguments");
  std::optional<NodeId> element;
  if (argc > 5 && !JS_IsUndefined(argv[4])) {
    element = arg_node(ctx, argc, argv, 4);
    if (!element) return JS_EXCEPTION;
    if (!JS_IsFunction(ctx, argv[5])) return JS_ThrowTypeError(ctx, "styleDecl: bad arguments");
  }
  JSRuntime* rt = JS_GetRuntime(ctx);
  if (!JS_IsRegisteredClass(rt, decl_class())) {
    static const JSClassDef def = {"CSSStyleDeclaration", free_decl, mark_decl, nullptr, &kDeclExotic};
    if (JS_NewClass(rt, decl_class(), &def) != 0) return JS_ThrowOutOfMemory(ctx);
  }
  Value obj(ctx, JS_NewObjectProtoClass(ctx, argv[0], decl_class()));
  if (obj.is_exception()) return JS_EXCEPTION;
  auto* slot = new DeclSlot;
  slot->names = JS_DupValue(ctx, argv[3]);
  if (element) {
    slot->inline_style = true;
    slot->home = realm.context;
    slot->element = *element;
    slot->lower = JS_DupValue(ctx, argv[5]);
  }
  JS_SetOpaque(obj.get(), slot);
  JSAtom key = JS_ValueToAtom(ctx, argv[1]);
  if (key == JS_ATOM_NULL) return JS_EXCEPTION;
  int r = JS_DefinePropertyValue(ctx, obj.get(), key, JS_DupValue(ctx, argv[2]),
                                 JS_PROP_CONFIGURABLE | JS_PROP_THROW | JS_PROP_NO_EXOTIC);
  JS_FreeAtom(ctx, key);
  if (r < 0) return JS_EXCEPTION;
  return obj.release();
}

// styleMoved(decl, proto, stateKey, state, names, element, lower): the inline
// style `decl` of an element that moved in from another frame's document
// becomes this realm's inline style of `element`, as styleDecl would have
// made it: the same object, with `proto`, this realm's state under
// `stateKey`, and its indexed names read here natively (elsewhere through
// `names`). The declarations are read again from the element's attribute.
JSValue n_style_moved(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 7)) return JS_EXCEPTION;
  DeclSlot* slot = slot_of(argv[0]);
  if (!slot || !slot->inline_style || !JS_IsObject(argv[1]) || !JS_IsFunction(ctx, argv[4]) ||
      !JS_IsFunction(ctx, argv[6])) {
    return JS_ThrowTypeError(ctx, "styleMoved: bad arguments");
  }
  auto element = arg_node(ctx, argc, argv, 5);
  if (!element) return JS_EXCEPTION;
  JSAtom key = JS_ValueToAtom(ctx, argv[2]);
  if (key == JS_ATOM_NULL) return JS_EXCEPTION;
  int r = JS_DefinePropertyValue(ctx, argv[0], key, JS_DupValue(ctx, argv[3]),
                                 JS_PROP_CONFIGURABLE | JS_PROP_THROW | JS_PROP_NO_EXOTIC);
  JS_FreeAtom(ctx, key);
  if (r < 0 || JS_SetPrototype(ctx, argv[0], argv[1]) < 0) return JS_EXCEPTION;
  JS_FreeValue(ctx, slot->names);
  JS_FreeValue(ctx, slot->lower);
  slot->names = JS_DupValue(ctx, argv[4]);
  slot->lower = JS_DupValue(ctx, argv[6]);
  slot->home = realm.context;
  slot->element = *element;
  slot->decls = style::InlineDecls();
  return JS_UNDEFINED;
}

namespace {

// A string argument's UTF-8 text, freed with the holder; none (and no
// exception) when the argument is no string.
class StringArg {
 public:
  StringArg(JSContext* ctx, int argc, JSValueConst* argv, int i) : ctx_(ctx) {
    if (i < argc && JS_IsString(argv[i])) text_ = JS_ToCStringLen(ctx, &size_, argv[i]);
  }
  ~StringArg() {
    if (text_) JS_FreeCString(ctx_, text_);
  }
  StringArg(const StringArg&) = delete;
  StringArg& operator=(const StringArg&) = delete;
  explicit operator bool() const { return text_ != nullptr; }
  std::string_view view() const { return {text_, size_}; }

 private:
  JSContext* ctx_;
  const char* text_ = nullptr;
  size_t size_ = 0;
};

bool arg_true(JSContext* ctx, int argc, JSValueConst* argv, int i) { return i < argc && JS_ToBool(ctx, argv[i]) > 0; }

// The text a change leaves: written into the attribute (answering true)
// when `write`, else answered for the script to write.
JSValue changed(JSContext* ctx, RealmState& realm, JSValueConst decl, style::InlineDecls& decls, bool write) {
  if (!write) return new_string(ctx, decls.text());
  write_style(realm, slot_of(decl)->element, decls);
  return JS_TRUE;
}

style::LowerName lower_for(JSContext* ctx, JSValueConst decl) {
  return [ctx, decl](std::string_view name) { return lowered(ctx, slot_of(decl)->lower, name); };
}

}  // namespace

// The natives of an inline style `decl` below answer undefined, and change
// nothing, when `decl` is no inline style of this realm. Names are in their
// compared form already.

// declSet(decl, name, value, important, write): sets one declaration (the
// value trimmed); false, with nothing written, when it is refused.
JSValue n_decl_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  StringArg name(ctx, argc, argv, 1), value(ctx, argc, argv, 2);
  if (!name || !value) return JS_ThrowTypeError(ctx, "declSet: bad arguments");
  style::InlineDecls* decls = inline_decls(ctx, realm, argv[0]);
  if (!decls) return JS_UNDEFINED;
  if (!decls->set(name.view(), value.view(), arg_true(ctx, argc, argv, 3))) return JS_FALSE;
  return changed(ctx, realm, argv[0], *decls, arg_true(ctx, argc, argv, 4));
}

// declRemove(decl, name, write): removes a declaration, answering its value
// when `write`, else [value, the text to write]; null when there is none
// (nothing is written then).
JSValue n_decl_remove(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  StringArg name(ctx, argc, argv, 1);
  if (!name) return JS_ThrowTypeError(ctx, "declRemove: bad arguments");
  style::InlineDecls* decls = inline_decls(ctx, realm, argv[0]);
  if (!decls) return JS_UNDEFINED;
  std::optional<std::string> value = decls->remove(name.view());
  if (!value) return JS_NULL;
  if (arg_true(ctx, argc, argv, 2)) {
    write_style(realm, slot_of(argv[0])->element, *decls);
    return new_string(ctx, *value);
  }
  JSValue pair = JS_NewArray(ctx);
  JS_SetPropertyUint32(ctx, pair, 0, new_string(ctx, *value));
  JS_SetPropertyUint32(ctx, pair, 1, new_string(ctx, decls->text()));
  return pair;
}

// declSetText(decl, text, write): replaces the declarations by those of a
// declaration text.
JSValue n_decl_set_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  StringArg text(ctx, argc, argv, 1);
  if (!text) return JS_ThrowTypeError(ctx, "declSetText: bad arguments");
  style::InlineDecls* decls = inline_decls(ctx, realm, argv[0]);
  if (!decls) return JS_UNDEFINED;
  decls->replace(text.view(), lower_for(ctx, argv[0]));
  return changed(ctx, realm, argv[0], *decls, arg_true(ctx, argc, argv, 2));
}

// declGet(decl, name, priority): the value of a declaration, or with
// `priority` "important" or ""; "" when there is none.
JSValue n_decl_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  StringArg name(ctx, argc, argv, 1);
  if (!name) return JS_ThrowTypeError(ctx, "declGet: bad arguments");
  style::InlineDecls* decls = inline_decls(ctx, realm, argv[0]);
  if (!decls) return JS_UNDEFINED;
  const std::optional<style::InlineDecl> d = decls->value(name.view());
  if (arg_true(ctx, argc, argv, 2)) return new_string(ctx, d && d->important ? "important"sv : ""sv);
  return new_string(ctx, d ? std::string_view(d->value) : ""sv);
}

// declCss(decl): the text the declarations serialize to.
JSValue n_decl_css(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  style::InlineDecls* decls = inline_decls(ctx, realm, argv[0]);
  return decls ? new_string(ctx, decls->text()) : JS_UNDEFINED;
}

// declName(decl, i): the name of the declaration at index `i`, undefined
// past the end; for a negative `i` how many there are.
JSValue n_decl_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  double i = 0;
  if (JS_ToFloat64(ctx, &i, argv[1]) < 0) return JS_EXCEPTION;
  style::InlineDecls* decls = inline_decls(ctx, realm, argv[0]);
  if (!decls) return JS_UNDEFINED;
  const auto& list = decls->list();
  if (i < 0) return JS_NewInt64(ctx, static_cast<int64_t>(list.size()));
  return i < static_cast<double>(list.size()) ? new_string(ctx, list[static_cast<size_t>(i)].name) : JS_UNDEFINED;
}

// styleAttrValue(element, name, lower): the value the element's style attribute
// gives the property, read afresh; undefined when it gives none.
JSValue n_style_attr_value(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  StringArg name(ctx, argc, argv, 1);
  if (!name || argc < 3 || !JS_IsFunction(ctx, argv[2])) return JS_ThrowTypeError(ctx, "styleAttrValue: bad arguments");
  std::string text;
  {
    auto doc = realm.document->borrow();
    const dom::ElementData* e = in_range(*doc, *id) ? doc->element(*id) : nullptr;
    auto attribute = e ? e->get_attribute(kStyle) : std::nullopt;
    if (!attribute) return JS_UNDEFINED;
    text = *attribute;
  }
  JSValueConst lower = argv[2];
  auto list = style::parse_inline_decls(text, [&](std::string_view n) { return lowered(ctx, lower, n); });
  for (const style::InlineDecl& d : list) {
    if (d.name == name.view()) return new_string(ctx, d.value);
  }
  return JS_UNDEFINED;
}

JSValue n_inner_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!id_in_arena(realm, *id)) return JS_UNDEFINED;
  if (realm.host) flush_for_script(realm, false, true);
  auto doc = realm.document->borrow();
  css::SharedStyle style = realm.host ? realm.host->computed_style(*id) : nullptr;
  if (!style || style->display == 0) return new_string(ctx, doc->text_content(*id, &realm.template_contents));
  // Content a closed details element hides shows no text.
  if (dom::hidden_by_closed_details(*doc, *id)) return new_string(ctx, "");
  return new_string(ctx, RenderedText(*doc, *realm.host).walk(*id));
}

JSValue n_styled(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (!id_in_arena(realm, *id) || !realm.host) return JS_FALSE;
  flush_for_script(realm, false, true);
  return JS_NewBool(ctx, realm.host->computed_style(*id) != nullptr);
}

JSValue n_mq(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  css::MediaEnv env;
  if (realm.host) {
    std::tie(env.width, env.height) = realm.host->viewport_size();
    env.color_scheme = realm.host->prefers_dark() ? 1 : 0;
    env.device_pixel_ratio = realm.host->device_pixel_ratio();
  }
  env.print = false;
  return JS_NewBool(ctx, css::parse_media_list(*text).matches(env));
}

JSValue n_layout_gen(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewFloat64(ctx, realm.host ? static_cast<double>(realm.host->layout_generation()) : 0);
}

JSValue n_dpr(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewFloat64(ctx, realm.host ? realm.host->device_pixel_ratio() : 1.0);
}

void flush_for_script(RealmState& realm, bool force, bool styles_only) {
  if (!realm.host) return;
  Clock::time_point start = Clock::now();
  if (styles_only) {
    realm.host->flush_style(realm.dirty_counter, force);
  } else {
    realm.host->flush_layout(realm.dirty_counter, force);
  }
  if (!realm.deadline) return;
  Clock::duration took = Clock::now() - start;
  if (Clock::time_point::max() - *realm.deadline < took) base::fatal("overflow when adding duration to instant");
  *realm.deadline += took;
}

// declValid(name, value): whether "name: value" is one declaration the
// cascade keeps: a known property with a value of its grammar (any value for
// a custom property), without a priority or a further declaration in it.
JSValue n_decl_valid(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  auto value = name ? arg_string(ctx, argc, argv, 1) : std::nullopt;
  if (!value) return JS_EXCEPTION;
  const css::ComponentValues values = css::parse_component_values(*name + ":" + *value);
  const std::vector<css::ValueSlice> pieces = css::split_semicolons(values);
  if (pieces.size() != 1) return JS_FALSE;
  const css::ValueSlice piece = css::trim_whitespace(pieces[0]);
  auto split = css::split_declaration(piece);
  if (!split || split->important || split->value.empty()) return JS_FALSE;
  css::DeclarationList out;
  css::parse_declaration(piece, [](std::string_view url) { return std::string(url); }, out);
  return JS_NewBool(ctx, !out.empty());
}

namespace {

// cssPropertyWords(vendor): the property names scripts know, spaced (the
// vendor-prefixed ones with `vendor`).
JSValue n_css_property_words(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  const bool vendor = argc > 0 && JS_ToBool(ctx, argv[0]) > 0;
  return new_string(ctx, vendor ? style::vendor_property_words() : style::script_property_words());
}

// The declarations of a flat list (name, value, whether important, ...).
std::optional<std::vector<style::InlineDecl>> decls_of(JSContext* ctx, JSValueConst flat) {
  int64_t n = 0;
  Value len(ctx, JS_GetPropertyStr(ctx, flat, "length"));
  if (len.is_exception() || JS_ToInt64(ctx, &n, len.get()) < 0) return std::nullopt;
  std::vector<style::InlineDecl> out;
  for (int64_t i = 0; i + 2 < n; i += 3) {
    const auto at = [&](int64_t k) { return Value(ctx, JS_GetPropertyUint32(ctx, flat, static_cast<uint32_t>(k))); };
    std::array<Value, 3> item = {at(i), at(i + 1), at(i + 2)};
    JSValue texts[2] = {item[0].get(), item[1].get()};
    auto name = arg_string(ctx, 2, texts, 0);
    auto value = name ? arg_string(ctx, 2, texts, 1) : std::nullopt;
    if (!value) return std::nullopt;
    out.push_back({std::move(*name), std::move(*value), JS_ToBool(ctx, item[2].get()) > 0});
  }
  return out;
}

JSValue flat_of(JSContext* ctx, const std::vector<style::InlineDecl>& list) {
  Value out(ctx, JS_NewArray(ctx));
  if (out.is_exception()) return JS_EXCEPTION;
  uint32_t at = 0;
  for (const style::InlineDecl& d : list) {
    if (JS_SetPropertyUint32(ctx, out.get(), at++, new_string(ctx, d.name)) < 0 ||
        JS_SetPropertyUint32(ctx, out.get(), at++, new_string(ctx, d.value)) < 0 ||
        JS_SetPropertyUint32(ctx, out.get(), at++, JS_NewBool(ctx, d.important)) < 0) {
      return JS_EXCEPTION;
    }
  }
  return out.release();
}

// ruleDecls(op, ...): a style rule's declarations, read and written as an
// inline style's, over a flat list (name, value, whether important, ...):
// 0 (text) the list a declaration text reads as; 1 (list) its text; 2
// (list, name) [value, important] of a name or shorthand, or null; 3
// (list, name, value, important) the list after setting it, or null when
// it is refused; 4 (list, name) [the value removed, the list after], or
// null when the name has none.
JSValue n_rule_decls(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  int32_t op = 0;
  if (JS_ToInt32(ctx, &op, argv[0]) < 0) return JS_EXCEPTION;
  const auto lower = [](std::string_view name) { return std::string(name); };
  style::InlineDecls decls;
  if (op == 0) {
    auto text = arg_string(ctx, argc, argv, 1);
    if (!text) return JS_EXCEPTION;
    decls.replace(*text, lower);
    return flat_of(ctx, decls.list());
  }
  auto list = decls_of(ctx, argv[1]);
  if (!list) return JS_EXCEPTION;
  decls.assign(std::move(*list));
  if (op == 1) return new_string(ctx, decls.text());
  auto name = arg_string(ctx, argc, argv, 2);
  if (!name) return JS_EXCEPTION;
  if (op == 2) {
    const std::optional<style::InlineDecl> d = decls.value(*name);
    if (!d) return JS_NULL;
    Value pair(ctx, JS_NewArray(ctx));
    JS_SetPropertyUint32(ctx, pair.get(), 0, new_string(ctx, d->value));
    JS_SetPropertyUint32(ctx, pair.get(), 1, JS_NewBool(ctx, d->important));
    return pair.release();
  }
  if (op == 3) {
    auto value = arg_string(ctx, argc, argv, 3);
    if (!value) return JS_EXCEPTION;
    if (!decls.set(*name, *value, arg_true(ctx, argc, argv, 4))) return JS_NULL;
    return flat_of(ctx, decls.list());
  }
  const std::optional<std::string> old = decls.remove(*name);
  if (!old) return JS_NULL;
  Value pair(ctx, JS_NewArray(ctx));
  JS_SetPropertyUint32(ctx, pair.get(), 0, new_string(ctx, *old));
  JS_SetPropertyUint32(ctx, pair.get(), 1, flat_of(ctx, decls.list()));
  return pair.release();
}

constexpr auto kInlineStyleNatives = std::to_array<NativeSpec>({
    JS_NATIVE("declSet", n_decl_set), JS_NATIVE("declRemove", n_decl_remove),
    JS_NATIVE("declSetText", n_decl_set_text), JS_NATIVE("declGet", n_decl_get), JS_NATIVE("declCss", n_decl_css),
    JS_NATIVE("declName", n_decl_name), JS_NATIVE("styleAttrValue", n_style_attr_value),
    JS_NATIVE("styleMoved", n_style_moved), JS_NATIVE("cssPropertyWords", n_css_property_words),
    JS_NATIVE("ruleDecls", n_rule_decls),
});

}  // namespace

std::span<const NativeSpec> inline_style_natives() { return kInlineStyleNatives; }

}  // namespace js

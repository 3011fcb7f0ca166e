// Presses, pointer moves and keys for the active tab's page: events for its
// scripts, the browser's own control activation, links and hover.
#include "browser/page_input.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/utf.h"
#include "browser/find.h"
#include "layout/scrollport.h"
#include "browser/list_box.h"
#include "browser/select.h"
#include "net/ascii.h"
#include "paint/field_text.h"
#include "page/activation.h"
#include "page/forms.h"
#include "page/frames/input.h"
#include "page/page.h"
#include "page/queries.h"
#include "page/render/svg_hit.h"
#include "page/sandbox.h"

namespace page {
namespace {

using browser::Browser;
using frames::UiEvent;
using frames::UiEventKind;

frames::Modifiers page_modifiers(platform::Modifiers m) { return {m.ctrl, m.shift, m.alt, m.meta}; }

Page* active_page(const Browser& b) {
  return b.active_tab < b.tabs.size() ? b.tabs[b.active_tab].page.get() : nullptr;
}

}  // namespace

PagePoint window_to_page(const Browser& b, float x, float y) {
  PagePoint p;
  if (b.active_tab >= b.tabs.size()) return p;
  const browser::Tab& tab = b.tabs[b.active_tab];
  Browser::Rect v = b.tab_viewport(b.active_tab);
  float f = b.device_scale * tab.zoom;
  p.view_x = (x - v.x) / f;
  p.view_y = (y - v.y) / f;
  float sx = tab.page ? tab.page->scroll_x : 0, sy = tab.page ? tab.page->scroll_y : 0;
  p.doc_x = sx + p.view_x;
  p.doc_y = sy + p.view_y;
  p.inside = v.contains(x, y) && tab.page;
  return p;
}

std::optional<layout::HitResult> hit_test_node(const Browser& b, float x, float y) {
  PagePoint p = window_to_page(b, x, y);
  Page* page = active_page(b);
  if (!p.inside || !page) return std::nullopt;
  auto state = page->render->borrow();
  if (!state->box_tree) return std::nullopt;
  layout::HitResult hit;
  layout::StickyShifts sticky = render::sticky_shifts(*state, page->scroll_x, page->scroll_y, page->element_scroll);
  render::SvgContentHit svg(*state, b.text.get());
  layout::hit_test(*state->box_tree, p.doc_x, p.doc_y, p.view_x, p.view_y, false, page->element_scroll, hit, &sticky,
                   &svg);
  return hit;
}

std::optional<net::Url> link_url(const Browser& b, uint32_t node) {
  Page* page = active_page(b);
  if (!page) return std::nullopt;
  auto doc = page->document->borrow();
  const dom::ElementData* e = doc->element(node);
  auto href = e ? attr_value(e->attrs, "href") : std::nullopt;
  if (!href) return std::nullopt;
  std::string trimmed = net::lower_ascii(std::string(net::trim_ascii(*href)));
  if (trimmed.starts_with("javascript:")) return std::nullopt;
  return page->base_url.join(*href);
}

std::pair<std::string, std::string> dom_key_and_code(uint32_t tag, char32_t character, bool shift) {
  static constexpr const char* kNames[] = {"Escape", "Enter", "Tab", "Backspace", "Delete", nullptr, "ArrowLeft",
                                           "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp",
                                           "PageDown"};
  if (tag < std::size(kNames) && kNames[tag]) return {kNames[tag], kNames[tag]};
  if (tag == platform::Key::Space) return {" ", "Space"};
  // A modifier key by itself: its name, and the side of the keyboard in its code.
  static constexpr const char* kModifiers[] = {"Shift", "Control", "Alt", "Meta"};
  if (tag >= platform::Key::Shift && tag <= platform::Key::Meta) {
    std::string name = kModifiers[tag - platform::Key::Shift];
    return {name, name + (character == 1 ? "Right" : "Left")};
  }
  if (tag != platform::Key::Char) return {"Unidentified", "Unidentified"};
  std::string key;
  if (shift) {
    icu::UnicodeString upper{static_cast<UChar32>(character)};
    upper.toUpper(icu::Locale::getRoot());
    upper.toUTF8String(key);
  } else {
    base::append_utf8(key, character);
  }
  std::string code;
  if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')) {
    code = std::string("Key") + char(character >= 'a' ? character - 32 : character);
  } else if (character >= '0' && character <= '9') {
    code = std::string("Digit") + char(character);
  }
  return {key, code};
}

namespace {

// The tabindex attribute as an integer; none without one or when it is no number.
std::optional<long> tab_index(const dom::ElementData& e) {
  auto v = e.get_attribute("tabindex");
  if (!v) return std::nullopt;
  std::string t(net::trim_ascii(*v));
  char* end = nullptr;
  long n = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || !end || *end != '\0') return std::nullopt;
  return n;
}

// Whether `child` is the first legend element child of `fieldset`.
bool first_legend(const dom::Document& doc, dom::NodeId fieldset, dom::NodeId child) {
  for (auto c = doc.node(fieldset).first_child; c; c = doc.node(*c).next_sibling) {
    const dom::ElementData* e = doc.element(*c);
    if (e && e->name == "legend") return *c == child;
  }
  return false;
}

bool focusable(const dom::Document& doc, dom::NodeId id, const dom::ElementData& e) {
  auto index = tab_index(e);
  if (index && *index < 0) return false;
  bool control = e.name == "button" || e.name == "input" || e.name == "select" || e.name == "textarea";
  if (control) {
    if (e.get_attribute("disabled")) return false;
    // A disabled fieldset disables what it holds, except its first legend
    // child and what that holds.
    dom::NodeId below = id;
    for (std::optional<dom::NodeId> p = doc.node(id).parent; p; below = *p, p = doc.node(*p).parent) {
      const dom::ElementData* up = doc.element(*p);
      if (up && up->name == "fieldset" && up->get_attribute("disabled") && !first_legend(doc, *p, below)) return false;
    }
    if (e.name == "input" && net::lower_ascii(e.get_attribute("type").value_or("")) == "hidden") return false;
    return true;
  }
  if (e.name == "a" && e.get_attribute("href")) return true;
  return e.name == "summary" || index.has_value();
}

// The topmost modal dialog of the document: while it shows, what lies
// outside it is inert. 0 for none.
dom::NodeId top_modal_dialog(const dom::Document& doc) {
  for (auto it = doc.top_layer.rbegin(); it != doc.top_layer.rend(); ++it) {
    if (it->modal && it->node < doc.nodes.size() && doc.node(it->node).parent) return it->node;
  }
  return 0;
}

}  // namespace

std::vector<dom::NodeId> tab_order(const dom::Document& doc) {
  std::vector<std::pair<long, dom::NodeId>> positive;
  std::vector<dom::NodeId> rest;
  const dom::NodeId modal = top_modal_dialog(doc);
  for (auto id = doc.next_outside_templates(modal, modal); id; id = doc.next_outside_templates(*id, modal)) {
    const dom::ElementData* e = doc.element(*id);
    if (!e || !focusable(doc, *id, *e)) continue;
    long index = tab_index(*e).value_or(0);
    if (index > 0) {
      positive.emplace_back(index, *id);
    } else {
      rest.push_back(*id);
    }
  }
  std::stable_sort(positive.begin(), positive.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<dom::NodeId> order;
  for (const auto& [index, id] : positive) order.push_back(id);
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

bool key_to_page(Browser& b, platform::Key key, platform::Modifiers mods, UiEventKind kind) {
  Page* page = active_page(b);
  if (!page || !frames::has_script_realm(*page)) return false;
  dom::NodeId target = page->focus.value_or(page->document->borrow()->body().value_or(0));
  UiEvent event;
  event.kind = kind;
  event.modifiers = page_modifiers(mods);
  std::tie(event.key, event.code) = dom_key_and_code(key.tag, char32_t(key.payload), mods.shift);
  // A key pressed in the page, but Escape, lets its scripts open a window.
  if (kind == UiEventKind::KeyDown && event.key != "Escape" && page->host_state) {
    note_user_activation(*page->host_state->borrow_mut(), std::chrono::steady_clock::now());
  }
  bool prevented = frames::dispatch_input_event(*page, target, event);
  b.pump_page_requests(b.active_tab);
  // Handlers may have changed the page or its title.
  b.needs_redraw = true;
  return prevented;
}

void point_at(browser::Browser& b, Page& page, std::optional<dom::NodeId> node, css::PointerState state) {
  if (set_pointer_state(page, state, node)) b.needs_redraw = true;
}

}  // namespace page

namespace browser {

void Browser::unhover_page() {
  if (active_tab >= tabs.size() || !tabs[active_tab].page) return;
  page::Page& p = *tabs[active_tab].page;
  page::point_at(*this, p, std::nullopt);
  page::frames::clear_hover(p);
}

void Browser::keep_hover_current() {
  const page::Page* shown = active_tab < tabs.size() ? tabs[active_tab].page.get() : nullptr;
  // A page the pointer hovered that is no longer shown (another tab came to
  // the front) hovers nothing; the page shown now hovers what is under the
  // pointer below.
  if (hover_spot.page && hover_spot.page != shown) {
    for (Tab& tab : tabs) {
      if (tab.page.get() != hover_spot.page) continue;
      page::point_at(*this, *tab.page, std::nullopt);
      page::frames::clear_hover(*tab.page);
    }
    hover_spot = {};
  }
  if (!pointer_inside || page_press || !shown) return;
  const page::Page& p = *shown;
  if (hover_spot == HoverSpot{&p, p.scroll_x, p.scroll_y, p.element_scroll} && !page::hover_lost(p)) return;
  if (hit_test(pointer[0], pointer[1]).code != 10) return;
  set_cursor(page_hover(pointer[0], pointer[1], false));
}

namespace {

using page::frames::UiEvent;
using page::frames::UiEventKind;

constexpr uint8_t kHandCursor = 2;

UiEvent mouse_event(UiEventKind kind, const page::PagePoint& p, uint8_t button, platform::Modifiers m) {
  UiEvent e;
  e.kind = kind;
  e.x = p.view_x;
  e.y = p.view_y;
  e.button = button;
  e.modifiers = {m.ctrl, m.shift, m.alt, m.meta};
  return e;
}

void start_editing(Browser& b, page::Page& p, dom::NodeId control) {
  std::string text = page::control_value(p, control);
  p.focus = control;
  // A text field shows that it has the focus, however it took it.
  p.focus_visible = true;
  b.page_field.set_text(text);
  b.store_page_selection();
  b.caret_on = true;
  b.caret_reset_at = Clock::now();
}

// The character boundary of the edited field's value nearest a point of
// its page, found on the text as the field's paint lays it out.
std::optional<size_t> field_index_at(Browser& b, page::Page& p, dom::NodeId control, const page::PagePoint& at) {
  auto facts = page::control_facts(*p.document->borrow(), control);
  bool password = facts && facts->name == "input" && facts->type == "password";
  auto state = p.render->borrow();
  if (!state->box_tree) return std::nullopt;
  auto found = layout::find_box_for_node(*state->box_tree, control, p.element_scroll);
  if (!found || !found->box || !found->box->style || !found->box->replaced) return std::nullopt;
  const auto& content = *found->box->replaced;
  if (!std::holds_alternative<layout::InputContent>(content) && !std::holds_alternative<layout::TextAreaContent>(content))
    return std::nullopt;
  // The box's own coordinates: where the page shows it, less the scrolling around it.
  float bx = (found->in_fixed ? at.view_x : at.doc_x) + found->scroll_offset.first;
  float by = (found->in_fixed ? at.view_y : at.doc_y) + found->scroll_offset.second;
  paint::FieldText field = paint::lay_out_field(*b.text, *found->box, b.page_field.text, password);
  return paint::field_index_at(*b.text, field, bx, by);
}

// The same for a window point on the tab's own page.
std::optional<size_t> field_index_at(Browser& b, page::Page& p, dom::NodeId control, float x, float y) {
  return field_index_at(b, p, control, page::window_to_page(b, x, y));
}

// A left press in the edited field at (x, y), released at (up_x, up_y):
// the caret goes to the boundary under the press, Shift extends the
// selection to it, a double press selects the word there; a press dragged
// elsewhere before its release selects from there to the boundary under
// the release. The page reads the selection as the field's, and hears
// "select" when the press selected other text than it had before
// (`before`, else what is selected now).
void press_in_field(Browser& b, page::Page& p, dom::NodeId control, const page::PagePoint& down,
                    const page::PagePoint& up, uint32_t clicks, bool shift,
                    const std::optional<std::optional<std::string>>& before) {
  auto index = field_index_at(b, p, control, down);
  if (!index) return;
  browser::TextField& field = b.page_field;
  std::optional<std::string> selected_before = before ? *before : field.selected_text();
  if (clicks % 3 == 2) {
    std::u32string chars;
    for (size_t at = 0; at < field.text.size();) chars += base::next_utf8(field.text, at);
    size_t start = std::min(*index, chars.size()), end = start;
    while (start > 0 && selection::word_char(chars[start - 1])) --start;
    while (end < chars.size() && selection::word_char(chars[end])) ++end;
    field.cursor = end;
    field.anchor = start == end ? std::nullopt : std::optional<size_t>(start);
  } else {
    field.set_cursor(*index, shift);
    if (up.view_x != down.view_x || up.view_y != down.view_y) {
      if (auto up_index = field_index_at(b, p, control, up)) {
        size_t from = field.anchor.value_or(field.cursor);
        field.cursor = *up_index;
        field.anchor = from;
      }
    }
    if (field.anchor == field.cursor) field.anchor.reset();
  }
  b.store_page_selection();
  b.caret_on = true;
  b.caret_reset_at = Clock::now();
  b.needs_redraw = true;
  std::optional<std::string> selected = field.selected_text();
  if (selected && selected != selected_before && page::frames::has_script_realm(p)) {
    page::frames::dispatch_input_event(p, control, UiEvent{.kind = UiEventKind::Select});
    b.pump_page_requests(b.active_tab);
  }
}

// A left press that the focused text field of a child frame took, at
// `point` of the tab's page: it places the caret or selects there as a
// press in the page's own field does, from the point in the frame.
void press_in_frame_field(Browser& b, page::Page& top, const page::PagePoint& point, uint32_t clicks, bool shift) {
  auto at = page::frames::innermost_frame_point(top, point.view_x, point.view_y);
  if (!at || !at->control) return;
  page::Page& p = *at->page;
  page::FrameHandle frame;
  if (p.focus != at->control || !page::takes_text(p, *at->control) || b.edited_page(frame) != &p) return;
  b.sync_page_field();
  page::PagePoint inside{true, at->x + p.scroll_x, at->y + p.scroll_y, at->x, at->y};
  press_in_field(b, p, *at->control, inside, inside, clicks, shift, std::nullopt);
  // Held, the press selects on as the pointer moves, as in the page's own
  // field: from the boundary it placed the caret at (or the anchor Shift kept).
  if (clicks % 3 == 2 || b.active_tab >= b.tabs.size() || b.tabs[b.active_tab].page.get() != &top) return;
  browser::TextField& field = b.page_field;
  b.field_drag = Browser::FieldDrag{b.tabs[b.active_tab].page, *at->control, field.anchor.value_or(field.cursor),
                                    field.selected_text(), &p, point.view_x - at->x, point.view_y - at->y};
}

// A single left press (or a Shift one) in the page's edited text field
// begins a drag that selects as the pointer moves: from the boundary under
// the press, or with Shift from the selection's anchor.
void begin_field_drag(Browser& b, const std::shared_ptr<page::Page>& page, dom::NodeId control, float x, float y,
                      uint32_t clicks, bool shift) {
  if (clicks % 3 == 2 || page->focus != control) return;
  browser::TextField& field = b.page_field;
  std::optional<size_t> anchor = shift ? field.anchor.value_or(field.cursor) : field_index_at(b, *page, control, x, y);
  if (!anchor) return;
  b.field_drag = Browser::FieldDrag{page, control, *anchor, field.selected_text()};
}

// The rectangles of the page's rendered elements, document CSS px.
render::ElementRects rendered_rects(const page::Page& p) {
  render::ElementRects rects;
  auto state = p.render->borrow();
  if (state->box_tree) render::collect_element_rects(*state->box_tree, *p.document->borrow(), render::styles_of(*state), rects);
  return rects;
}

// Whether the element's style lets it be seen ("visibility: visible").
bool visible(const page::Page& p, dom::NodeId id) {
  auto state = p.render->borrow();
  if (!state->styles || id >= state->styles->styles.size() || !state->styles->styles[id]) return false;
  return state->styles->styles[id]->visibility == 0;
}

// The scroll offset along one axis that shows [start, start + size) in a
// view starting at `view_start`, `view_size` long, moving as little as it
// can, held to `span`; a range longer than the view shows its start.
float nearest_offset(float offset, float start, float size, float view_start, float view_size,
                     std::pair<float, float> span) {
  float at_start = start - view_start, at_end = start + size - view_start - view_size;
  if (at_start < offset) {
    offset = at_start;
  } else if (at_end > offset) {
    offset = std::fmin(at_end, at_start);
  }
  return std::clamp(offset, span.first, std::fmax(span.second, span.first));
}

// Along one axis of the page: when the range is not all in view, the offset
// that shows it in the middle, held to `span`.
float centred_offset(float offset, float start, float size, float view, std::pair<float, float> span) {
  if (start >= offset && start + size <= offset + view) return offset;
  return std::clamp(start + size / 2 - view / 2, span.first, std::fmax(span.second, span.first));
}

}  // namespace

render::ElementRect scroll_boxes_to_show(page::Page& p, dom::NodeId node, render::ElementRect r) {
  {
    auto state = p.render->borrow();
    auto doc = p.document->borrow();
    for (auto at = doc->node(node).parent; state->box_tree && at; at = doc->node(*at).parent) {
      if (!doc->element(*at)) continue;
      auto found = layout::find_box_for_node(*state->box_tree, *at, {});
      if (!found || !found->box || !found->box->style) continue;
      const layout::LayoutBox& box = *found->box;
      // Any scroll container, overflow: hidden ones too, along each axis
      // that does not clip.
      auto [across, down] = layout::script_scroll_axes(*box.style);
      if (!across && !down) continue;
      // Where the content shows: inside the borders (and below a fieldset's legend).
      const layout::Rect port = layout::scrollport(box);
      float left = port.x, top = port.y, width = port.w, height = port.h;
      auto offset = p.element_scroll.contains(*at) ? p.element_scroll[*at] : std::pair{0.0f, 0.0f};
      auto next = offset;
      if (across) {
        next.first = nearest_offset(offset.first, r.x, r.width, left, width,
                                    layout::horizontal_scroll_span(*box.style, box.scroll_size.first - width));
      }
      if (down) {
        next.second = nearest_offset(offset.second, r.y, r.height, top, height,
                                     {0.0f, std::fmax(box.scroll_size.second - height, 0.0f)});
      }
      if (std::fabs(next.first - offset.first) > 0.01f || std::fabs(next.second - offset.second) > 0.01f) {
        p.element_scroll[*at] = next;
      }
      // Where the element shows in the box's own surroundings.
      r.x -= next.first;
      r.y -= next.second;
    }
  }
  return r;
}

namespace {

// Scrolls every scroll box around the element, innermost first, as little as
// shows the element in it, then the page, when the element is not all in
// view, to show it in the middle.
void scroll_into_view(Browser& b, page::Page& p, dom::NodeId element, render::ElementRect r) {
  r = scroll_boxes_to_show(p, element, r);
  auto [view_height, z] = b.active_page_css_height();
  float view_width = b.tab_viewport(b.active_tab).width / z;
  p.scroll_x = centred_offset(p.scroll_x, r.x, r.width, view_width, p.render->borrow()->horizontal_span(view_width));
  p.scroll_y = centred_offset(p.scroll_y, r.y, r.height, view_height,
                              {0.0f, std::fmax(document_height(p) - view_height, 0.0f)});
}

// The scripts hear of a choice the user made: "input", then "change".
void choice_made(Browser& b, page::Page& p, dom::NodeId control) {
  if (!page::frames::has_script_realm(p)) return;
  page::frames::choice_made(p, control);
  b.pump_page_requests(b.active_tab);
}

// The browser's own activation of a form control; false for a disabled one.
// A list box chooses only by presses on its options and its keys.
bool activate(Browser& b, page::Page& p, dom::NodeId control) {
  auto facts = page::control_facts(*p.document->borrow(), control);
  if (!facts || facts->disabled) return false;
  const std::string& name = facts->name;
  const std::string& type = facts->type;
  if (name == "input" && (type == "checkbox" || type == "radio")) {
    auto pressed = page::press_choice(p, control);
    if (pressed && pressed->changed) choice_made(b, p, control);
  } else if ((type == "submit" && (name == "button" || name == "input")) || (name == "input" && type == "image")) {
    b.submit_form(b.active_tab, p, control);
  } else if (type == "reset" && (name == "button" || name == "input")) {
    page::frames::reset_form(p, control);
    b.pump_page_requests(b.active_tab);
  } else if (name == "button" ||
             (name == "input" && (type == "file" || type == "button" || type == "hidden" || type == "range"))) {
  } else if (name == "select") {
    if (list_box_view(p, control)) return true;
    page::advance_select(p, control);
    choice_made(b, p, control);
  } else {
    start_editing(b, p, control);
  }
  return true;
}

// Whether a link's download attribute counts: for the page's own files and
// for data the page made (a data: URL). A link to another origin's
// file is followed as any link, so a page cannot have that origin's answer
// saved under a name of its choosing.
bool download_honoured(const page::Page& p, const net::Url& url) {
  if (url.scheme == "data") return true;
  auto origin = url.origin_string();
  return origin && !p.opaque_origin() && origin == p.url.origin_string();
}

// The file name a download link suggests: its "download" attribute, when it
// has a value.
std::optional<std::string> suggested_name(const page::Page& p, dom::NodeId link) {
  auto doc = p.document->borrow();
  const dom::ElementData* e = doc->element(link);
  auto name = e ? page::attr_value(e->attrs, "download") : std::nullopt;
  if (!name || name->empty()) return std::nullopt;
  return std::string(*name);
}

void follow_link(Browser& b, dom::NodeId link, platform::MouseButton button, platform::Modifiers mods) {
  auto url = page::link_url(b, link);
  if (!url) return;
  const std::string& s = url->scheme;
  if (s != "http" && s != "https" && s != "about" && s != "file" && s != "data") return;
  // Downloads go through the same check as navigations: a web page's
  // download link never reads a local file.
  if (!nav::target_allowed(b, b.active_tab, *url)) return nav::blocked_navigation_notice(b, b.active_tab, *url);
  page::Page& p = *b.tabs[b.active_tab].page;
  if (button == platform::MouseButton::Left && page::has_download_attribute(link, *p.document->borrow()) &&
      download_honoured(p, *url)) {
    // A page its policy sandboxes without allow-downloads saves nothing.
    if (p.page_state && !p.page_state->is_borrowed_mut()) {
      if (auto refused = page::download_refusal(p.page_state->borrow()->sandbox)) {
        b.tabs[b.active_tab].console.push_back({std::move(*refused), 1});
        return;
      }
    }
    return b.download_url(std::move(*url), suggested_name(p, link));
  }
  std::string target = page::target_attribute(*p.document->borrow(), link).value_or("");
  if (button == platform::MouseButton::Middle) {
    b.open_url_in_new_tab(std::move(*url), false);
    return;
  }
  if (!target.empty() && !target.starts_with('_')) {
    if (page::frames::navigate_named_frame(target, *url, *p.page_state->borrow_mut())) {
      b.needs_redraw = true;
      return;
    }
  }
  if (mods.command()) {
    b.open_url_in_new_tab(std::move(*url), false);
  } else if (target == "_blank") {
    b.open_url_in_new_tab(std::move(*url), true);
  } else {
    auto policy = page::link_referrer_policy(*p.document->borrow(), link);
    b.navigate(b.active_tab, std::move(*url), std::nullopt, NavMode::NewEntry, 0, policy, p.url);
  }
}

bool take_frames_repaint(const page::Page& p) {
  auto state = p.page_state->borrow();
  if (!state->tree) return false;
  return std::exchange(state->tree->frames_changed, false);
}

}  // namespace

void Browser::page_mouse_down(float x, float y, platform::MouseButton button, platform::Modifiers mods,
                              uint32_t clicks) {
  auto hit = page::hit_test_node(*this, x, y);
  if (!hit) return;
  page::PagePoint point = page::window_to_page(*this, x, y);
  Tab& tab = tabs[active_tab];
  page::Page& p = *tab.page;
  // A focus the pointer gives shows no ring, but in a text field.
  p.focus_visible = false;
  p.keys_last = false;
  uint8_t code = button == platform::MouseButton::Middle ? 1 : 0;
  uint64_t pointer = page::frames::encode_pointer({{mods.ctrl, mods.shift, mods.alt, mods.meta}, code});
  bool left = button == platform::MouseButton::Left;
  // The primary button holds what it pressed :active until its release.
  if (left) page::point_at(*this, p, hit->node, css::PointerState::Active);
  if (page::frames::activate_element(p, point.view_x, point.view_y, pointer)) {
    if (selection::has_range(*this)) selection::clear(*this);
    pump_page_requests(active_tab);
    if (left && active_tab < tabs.size() && tabs[active_tab].page.get() == &p) {
      press_in_frame_field(*this, p, point, clicks, mods.shift);
    }
    needs_redraw = true;
    return;
  }
  list_box_pressed = false;
  if (!hit->node || !page::frames::has_script_realm(p)) {
    if (left && hit->node) {
      begin_range_drag(x, *hit->node);
      auto control = page::control_for_press(*p.document->borrow(), *hit->node);
      if (control) press_list_box(p, *control, x, y, mods, false);
    }
    return page_press_action(x, y, x, y, button, mods, clicks);
  }
  // The page hears "mousedown" now; "mouseup", "click" and what the press
  // does wait for the release, so that a page can follow a drag between.
  // The press lets the page's scripts open a window.
  if (p.host_state) page::note_user_activation(*p.host_state->borrow_mut(), std::chrono::steady_clock::now());
  bool prevented =
      page::frames::dispatch_input_event(p, *hit->node, mouse_event(UiEventKind::MouseDown, point, code, mods));
  pump_page_requests(active_tab);
  if (active_tab >= tabs.size() || tabs[active_tab].page.get() != &p) return;
  page_press = PagePress{tabs[active_tab].page, x, y, button, mods, clicks};
  // A range's thumb goes where it was pressed unless the page took the
  // press; a list box chooses the option pressed.
  if (left && !prevented) begin_range_drag(x, *hit->node);
  auto control = left ? page::control_for_press(*p.document->borrow(), *hit->node) : std::nullopt;
  if (control) press_list_box(p, *control, x, y, mods, prevented);
  // A press in the edited text field selects as the pointer drags.
  if (left && !prevented && control && p.focus == *control && page::takes_text(p, *control)) {
    sync_page_field();
    begin_field_drag(*this, page_press->page, *control, x, y, clicks, mods.shift);
  }
  // A drag from here selects text, as the press's action would begin it.
  if (left && (!hit->link || clicks >= 2) && !control) selection::begin_at(*this, x, y, clicks, mods.shift);
  needs_redraw = true;
}

void Browser::page_mouse_up(float x, float y) {
  std::optional<PagePress> press = std::exchange(page_press, std::nullopt);
  if (!press || active_tab >= tabs.size() || tabs[active_tab].page != press->page) return;
  page_press_action(press->x, press->y, x, y, press->button, press->mods, press->clicks);
}

void Browser::page_press_action(float x, float y, float up_x, float up_y, platform::MouseButton button,
                                platform::Modifiers mods, uint32_t clicks) {
  auto hit = page::hit_test_node(*this, x, y);
  if (!hit) return;
  page::PagePoint point = page::window_to_page(*this, x, y);
  Tab& tab = tabs[active_tab];
  page::Page& p = *tab.page;
  uint8_t code = button == platform::MouseButton::Middle ? 1 : 0;
  bool left = button == platform::MouseButton::Left;
  // The drag the press began in a text field ends with its release.
  std::optional<FieldDrag> drag = std::exchange(field_drag, std::nullopt);
  std::optional<std::optional<std::string>> before_drag;
  if (drag) before_drag = drag->selected_before;
  std::optional<dom::NodeId> control;
  if (left && hit->node) control = page::control_for_press(*p.document->borrow(), *hit->node);
  // A checkbox or radio changes before the click handlers run, so they read
  // its new state; a cancelled click puts the old one back.
  std::optional<page::PressedChoice> pressed;
  // The focus as the press left it: a click handler may move it on.
  std::optional<dom::NodeId> pressed_focus = p.focus;
  // With scripts the press began with "mousedown" (and perhaps a selection).
  const bool scripted = hit->node && page::frames::has_script_realm(p);
  if (scripted) {
    // "mouseup" goes where the button was released, "click" where it was pressed.
    auto up_hit = page::hit_test_node(*this, up_x, up_y);
    dom::NodeId up_node = up_hit && up_hit->node ? *up_hit->node : *hit->node;
    page::frames::dispatch_input_event(p, up_node,
                                       mouse_event(UiEventKind::MouseUp, page::window_to_page(*this, up_x, up_y),
                                                   code, mods));
    // A list box's choice is heard after "mouseup", before "click".
    if (left) end_list_box_drag();
    pressed_focus = p.focus;
    if (control) pressed = page::press_choice(p, *control);
    bool handled = left && page::frames::dispatch_input_event(p, *hit->node,
                                                              mouse_event(UiEventKind::Click, point, 0, mods));
    if (handled && pressed) page::undo_choice(p, pressed->before);
    if (left && clicks == 2 && tabs[active_tab].page.get() == &p) {
      handled = page::frames::dispatch_input_event(p, *hit->node, mouse_event(UiEventKind::DblClick, point, 0, mods)) ||
                handled;
    }
    pump_page_requests(active_tab);
    if (handled) {
      needs_redraw = true;
      return;
    }
    if (active_tab >= tabs.size() || tabs[active_tab].page.get() != &p) return;
  }
  // A press on a control other than a text field gives it the focus, so
  // the keys that follow no longer edit the field that had it.
  if (control && !page::takes_text(p, *control)) {
    auto facts = page::control_facts(*p.document->borrow(), *control);
    if (facts && !facts->disabled) {
      p.focus = *control;
      page_field.set_text("");
    }
  }
  if (pressed) {
    if (pressed->changed) choice_made(*this, p, *control);
    needs_redraw = true;
    return;
  }
  if (control) {
    // A press in the field being edited moves its caret from the selection
    // it has; one that gives a field the focus starts from the end.
    bool text_press = left && page::takes_text(p, *control);
    if (text_press && p.focus == *control) {
      sync_page_field();
      press_in_field(*this, p, *control, point, page::window_to_page(*this, up_x, up_y), clicks, mods.shift,
                     before_drag);
    } else if (std::exchange(list_box_pressed, false)) {
      // The press chose in the list box already.
      needs_redraw = true;
    } else if (activate(*this, p, *control)) {
      if (text_press && p.focus == *control) {
        press_in_field(*this, p, *control, point, page::window_to_page(*this, up_x, up_y), clicks, mods.shift,
                       before_drag);
      }
      needs_redraw = true;
    }
    // Without scripts the press acts at once: the moves until its release
    // drag the selection.
    if (text_press && !scripted && tab.page) begin_field_drag(*this, tab.page, *control, x, y, clicks, mods.shift);
    return;
  }
  if (p.focus && p.focus == pressed_focus) {
    p.focus.reset();
    needs_redraw = true;
  }
  if (left && (!hit->link || clicks >= 2)) {
    // A scripted page's press began its selection already.
    if (!scripted) selection::begin_at(*this, x, y, clicks, mods.shift);
    return;
  }
  if (selection::has_range(*this)) {
    selection::clear(*this);
    needs_redraw = true;
  }
  if (hit->link) follow_link(*this, *hit->link, button, mods);
}

// The drag of a field in a child frame ends with the release: the frame
// hears "select" when the drag selected other text than it had at its start.
void Browser::end_frame_field_drag() {
  if (!field_drag || !field_drag->frame_page) return;
  FieldDrag drag = *std::exchange(field_drag, std::nullopt);
  page::FrameHandle frame;
  page::Page* p = edited_page(frame);
  if (p != drag.frame_page || p->focus != drag.control) return;
  std::optional<std::string> selected = page_field.selected_text();
  if (selected && selected != drag.selected_before && page::frames::has_script_realm(*p)) {
    page::frames::dispatch_input_event(*p, drag.control, UiEvent{.kind = UiEventKind::Select});
    pump_page_requests(active_tab);
  }
}

void Browser::field_drag_to(float x, float y) {
  Tab* tab = active();
  page::FrameHandle frame;
  page::Page* in_frame = field_drag->frame_page ? edited_page(frame) : nullptr;
  if (!tab || tab->page != field_drag->page || (field_drag->frame_page && in_frame != field_drag->frame_page) ||
      (in_frame ? in_frame : tab->page.get())->focus != field_drag->control) {
    field_drag.reset();
    return;
  }
  std::optional<size_t> index;
  if (in_frame) {
    // The window point in the frame's own coordinates, inside it or not.
    page::PagePoint top = page::window_to_page(*this, x, y);
    float fx = top.view_x - field_drag->frame_x, fy = top.view_y - field_drag->frame_y;
    index = field_index_at(*this, *in_frame, field_drag->control,
                           page::PagePoint{true, fx + in_frame->scroll_x, fy + in_frame->scroll_y, fx, fy});
  } else {
    index = field_index_at(*this, *tab->page, field_drag->control, x, y);
  }
  if (!index) return;
  size_t anchor = std::min(field_drag->anchor, char_count(page_field.text));
  std::optional<size_t> now_anchor = *index == anchor ? std::nullopt : std::optional<size_t>(anchor);
  if (page_field.cursor == *index && page_field.anchor == now_anchor) return;
  page_field.cursor = *index;
  page_field.anchor = now_anchor;
  store_page_selection();
  caret_on = true;
  caret_reset_at = Clock::now();
  needs_redraw = true;
}

void Browser::focus_step(bool forward) {
  Tab* tab = active();
  if (!tab || !tab->page) return;
  std::shared_ptr<page::Page> kept = tab->page;
  page::Page& p = *kept;
  // Only what is shown can take the focus: not an element without a box
  // (display: none), a closed details' content nor a hidden one.
  render::ElementRects rects = rendered_rects(p);
  std::vector<dom::NodeId> order = page::tab_order(*p.document->borrow());
  std::erase_if(order, [&](dom::NodeId id) {
    return !rects.contains(id) || !visible(p, id) || dom::hidden_by_closed_details(*p.document->borrow(), id);
  });
  if (order.empty()) return;
  size_t n = order.size(), next = forward ? 0 : n - 1;
  auto at = p.focus ? std::find(order.begin(), order.end(), *p.focus) : order.end();
  if (at != order.end()) {
    size_t i = size_t(at - order.begin());
    next = forward ? (i + 1) % n : (i + n - 1) % n;
  }
  dom::NodeId target = order[next];
  // The scripts move their focus too: "blur" for the element that had it, "focus" for the new one.
  if (page::frames::has_script_realm(p)) {
    UiEvent focus;
    focus.kind = UiEventKind::Focus;
    page::frames::dispatch_input_event(p, target, focus);
    pump_page_requests(active_tab);
    if (active() != tab || tab->page != kept) return;
  }
  if (page::takes_text(p, target)) {
    start_editing(*this, p, target);
  } else {
    p.focus = target;
    page_field.set_text("");
  }
  p.focus_visible = true;
  scroll_into_view(*this, p, target, rects.at(target));
  needs_redraw = true;
}

bool Browser::focused_control_key(platform::Key key) {
  if (key.tag != platform::Key::Enter && key.tag != platform::Key::Space) return false;
  Tab* tab = active();
  if (!tab || !tab->page || !tab->page->focus) return false;
  std::shared_ptr<page::Page> kept = tab->page;
  page::Page& p = *kept;
  dom::NodeId element = *p.focus;
  std::optional<std::string> name;
  {
    auto doc = p.document->borrow();
    if (const dom::ElementData* e = doc->element(element)) name = e->name;
  }
  if (!name) return false;
  // Enter follows a link; Space or Enter presses a button or control.
  bool link = *name == "a";
  if (link && key.tag != platform::Key::Enter) return false;
  std::optional<page::PressedChoice> pressed;
  if (page::frames::has_script_realm(p)) {
    if (!link) pressed = page::press_choice(p, element);
    UiEvent click;
    click.kind = UiEventKind::Click;
    bool prevented = page::frames::dispatch_input_event(p, element, click);
    if (prevented && pressed) page::undo_choice(p, pressed->before);
    pump_page_requests(active_tab);
    needs_redraw = true;
    if (prevented || active() != tab || tab->page != kept) return true;
  }
  if (link) {
    follow_link(*this, element, platform::MouseButton::Left, {});
  } else if (pressed) {
    if (pressed->changed) choice_made(*this, p, element);
  } else if (activate(*this, p, element)) {
    // A focused select or text control would take the keys that follow: the focus stays as it was.
    if (!page::takes_text(p, element)) p.focus = element;
  }
  needs_redraw = true;
  return true;
}

platform::CursorShape Browser::page_hover(float x, float y, bool moved) {
  std::optional<std::string> link_text;
  std::optional<uint32_t> link_node;
  platform::CursorShape shape = platform::CursorShape::Arrow;
  auto others = viewport_at(x, y);
  page::PagePoint point = page::window_to_page(*this, x, y);
  if (active_tab < tabs.size() && tabs[active_tab].page) {
    const page::Page& p = *tabs[active_tab].page;
    hover_spot = {&p, p.scroll_x, p.scroll_y, p.element_scroll};
  }
  if ((!others || *others == active_tab) && point.inside) {
    page::Page& p = *tabs[active_tab].page;
    page::frames::FrameHover over = page::frames::mouse_move(p, point.view_x, point.view_y, moved);
    if (!over.not_in_frame) {
      pump_page_requests(active_tab);
      if (over.link) link_text = over.link->serialize();
      shape = over.link || over.cursor == kHandCursor ? platform::CursorShape::Hand
              : over.over_text                        ? platform::CursorShape::Text
                                                      : platform::CursorShape::Arrow;
      if (active_tab < tabs.size() && tabs[active_tab].page && take_frames_repaint(*tabs[active_tab].page)) {
        needs_redraw = true;
      }
    } else if (auto hit = page::hit_test_node(*this, x, y)) {
      if (moved && hit->node && page::frames::has_script_realm(p)) {
        // A move's button field carries the buttons held, as "buttons" has them.
        uint8_t held = 0;
        if (page_press) held = page_press->button == platform::MouseButton::Left ? 1
                               : page_press->button == platform::MouseButton::Middle ? 4 : 2;
        page::frames::dispatch_input_event(p, *hit->node, mouse_event(UiEventKind::MouseMove, point, held, {}));
        pump_page_requests(active_tab);
      }
      auto again = page::hit_test_node(*this, x, y);
      if (active_tab < tabs.size() && tabs[active_tab].page.get() == &p) {
        page::point_at(*this, p, again ? again->node : std::nullopt);
      }
      if (again) {
        if (again->link) {
          link_node = *again->link;
          if (auto url = page::link_url(*this, *again->link)) link_text = url->serialize();
          shape = platform::CursorShape::Hand;
        } else {
          shape = again->cursor == kHandCursor ? platform::CursorShape::Hand
                  : again->over_text           ? platform::CursorShape::Text
                                               : platform::CursorShape::Arrow;
        }
      }
    }
  } else {
    unhover_page();
  }
  if (!link_text) {
    if (status_text || hovered_link_node != link_node) needs_redraw = true;
    status_text.reset();
    hovered_link_node = link_node;
    return shape;
  }
  if (status_text == link_text && hovered_link_node == link_node) return shape;
  status_text = link_text;
  hovered_link_node = link_node;
  needs_redraw = true;
  if (auto url = net::Url::parse(*link_text); url && pool && active_tab < tabs.size()) {
    pool->submit_preconnect(tabs[active_tab].client ? tabs[active_tab].client : net, std::move(*url));
  }
  return shape;
}

}  // namespace browser

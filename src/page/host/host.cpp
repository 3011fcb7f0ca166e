#include "page/host/host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <mutex>

#include "js/frames.h"
#include "layout/scrollport.h"
#include "layout/used_edges.h"
#include "page/jobs.h"
#include "page/render/svg_hit.h"
#include "page/loader.h"
#include "page/media_source.h"
#include "net/cors.h"
#include "net/site.h"
#include "page/activation.h"
#include "page/frames/frame.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string_view> split_names(std::string_view names) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t comma = names.find(',', start);
    pieces.push_back(names.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return pieces;
    start = comma + 1;
  }
}

// The nearest element at or above a node.
std::optional<dom::NodeId> nearest_element(const dom::Document& doc, std::optional<dom::NodeId> node) {
  for (auto at = node; at; at = doc.node(*at).parent) {
    if (doc.node(*at).data.is_element()) return at;
  }
  return std::nullopt;
}

}  // namespace

// Each local file is a site of its own: a decision for one file never lets
// every other file on the disk show notifications or read the clipboard.
std::optional<std::string> origin_key(const net::Url& url) {
  if (url.scheme == "file") return "file://" + url.host + url.path;
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  return url.origin_string();
}

std::shared_ptr<PageHost> PageHost::for_page(const page::Page& page, const page::PageServices& services,
                                             std::shared_ptr<const base::Cell<permissions::PermissionTable>> permissions,
                                             std::optional<std::string> top_level_site) {
  bool top_level = true;
  bool opaque_origin = false;
  bool cross_site_ancestor = false;
  bool third_party = false;
  if (page.page_state) {
    const auto state = page.page_state->borrow();
    if (!top_level_site && state->tree) top_level_site = state->tree->site;
    top_level = state->depth == 0;
    opaque_origin = state->origin.text == "null";
    cross_site_ancestor = page::crosses_sites(state->ancestors);
    std::vector<page::EmbedderOrigin> chain{state->origin};
    chain.insert(chain.end(), state->ancestors.begin(), state->ancestors.end());
    third_party = page::crosses_sites(chain);
  }
  // Only a top-level page reaches other tabs' windows; a frame's scripts
  // open tabs without an opener.
  std::shared_ptr<page::DocumentWindows> windows = top_level ? page.windows : nullptr;
  std::shared_ptr<page::TabOpener> opener = top_level ? services.opener : nullptr;
  return std::make_shared<PageHost>(Fields{
      page.url, top_level_site.value_or(net::registrable_domain(page.url.host)), services.referrer, services.client,
      services.pool, page.host_state, page.requests, services.net_log, page.render, services.text, services.shields,
      page.render->borrow()->animations, std::move(permissions), services.waker, page.page_state, page.form_state.shared(),
      page.form_state.edits(), page.form_state.shared_selections(), page.referrer_policy,
      std::move(windows), std::move(opener), opaque_origin, cross_site_ancestor, third_party});
}

// ---- form control states ----

std::optional<std::string> PageHost::control_state(dom::NodeId node) {
  if (!f_.form_values) return std::nullopt;
  auto at = f_.form_values->find(node);
  if (at == f_.form_values->end()) return std::nullopt;
  return at->second;
}

void PageHost::set_control_state(dom::NodeId node, std::optional<std::string> state) {
  if (!f_.form_values) return;
  if (state) {
    (*f_.form_values)[node] = std::move(*state);
  } else {
    f_.form_values->erase(node);
  }
}

std::optional<js::TextSelection> PageHost::control_selection(dom::NodeId node) {
  if (!f_.form_selections) return std::nullopt;
  auto at = f_.form_selections->find(node);
  if (at == f_.form_selections->end()) return std::nullopt;
  return at->second;
}

void PageHost::set_control_selection(dom::NodeId node, std::optional<js::TextSelection> selection) {
  if (!f_.form_selections) return;
  if (selection) {
    (*f_.form_selections)[node] = *selection;
  } else {
    f_.form_selections->erase(node);
  }
}

// ---- the request queue ----

void PageHost::queue(render::HostRequest request) { f_.requests->borrow_mut()->push_back(std::move(request)); }

void PageHost::navigate(const net::Url& url, bool replace, const net::Url& initiator, net::ReferrerPolicy policy) {
  queue({render::HostRequest::Navigate{url, replace, initiator, policy}});
}
bool PageHost::user_activated() {
  return f_.snapshot && page::has_user_activation(*f_.snapshot->borrow(), Clock::now());
}
void PageHost::alert(std::string_view text) { queue({render::HostRequest::Alert{std::string(text)}}); }
void PageHost::print() { queue({render::HostRequest::Print{}}); }
void PageHost::history_go(int32_t delta) { queue({render::HostRequest::HistoryGo{delta}}); }
void PageHost::url_changed(const net::Url& url) { queue({render::HostRequest::UrlChanged{url}}); }

void PageHost::submit(const net::Url& url, bool is_post, std::optional<std::vector<uint8_t>> body,
                      std::string_view enctype) {
  queue({render::HostRequest::Submit{url, std::string(enctype), std::move(body), is_post, f_.document_url}});
}

namespace {

// The box of an element, or null.
const layout::LayoutBox* element_box(const render::RenderState& state, dom::NodeId node) {
  if (!state.box_tree) return nullptr;
  const layout::LayoutBox* box = nullptr;
  if (const layout::BoxIndex* index = render::box_index(state)) {
    box = index->box(node);
  } else if (auto found = layout::find_box_for_node(*state.box_tree, node, {})) {
    box = found->box;
  }
  return box && box->style ? box : nullptr;
}

// The rows of a select shown as a list box, which scroll inside it; null
// for any other box.
const layout::SelectContent* list_box_of(const layout::LayoutBox& box) {
  if (box.kind != layout::BoxKind::Select || !box.replaced) return nullptr;
  const auto* select = std::get_if<layout::SelectContent>(&*box.replaced);
  return select && select->list_size ? select : nullptr;
}

// The height of a list box's rows with its padding: what its scrollHeight is.
float list_box_scroll_height(const layout::LayoutBox& box, const layout::SelectContent& select) {
  return float(select.rows.size()) * select.row_height + box.padding[0] + box.padding[2];
}

// The box of a scroll container (hidden ones too: a script scrolls them) or
// of a list box, or null.
const layout::LayoutBox* scroller_box(const render::RenderState& state, dom::NodeId node) {
  const layout::LayoutBox* box = element_box(state, node);
  return box && (layout::scroll_container(*box->style) || list_box_of(*box)) ? box : nullptr;
}

// How far a script can move a scroll container's content along x and y:
// not at all along an axis that clips.
std::pair<float, float> scroll_range(const layout::LayoutBox& box) {
  const layout::Rect port = layout::scrollport(box);
  float client_w = port.w, client_h = port.h;
  auto [across, down] = layout::script_scroll_axes(*box.style);
  // In whole pixels, as scripts read the sizes; fmax also turns a NaN
  // extent into 0.
  auto range = [](float size, float client) { return std::fmax(std::round(size) - std::round(client), 0.0f); };
  if (const layout::SelectContent* select = list_box_of(box)) {
    return {0.0f, range(list_box_scroll_height(box, *select), client_h)};
  }
  return {across ? range(box.scroll_size.first, client_w) : 0.0f, down ? range(box.scroll_size.second, client_h) : 0.0f};
}

float held(float v, float max) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, std::fmax(max, 0.0f)); }

}  // namespace

void PageHost::scroll_to(float x, float y) {
  // Held to the document's scroll range, once it is laid out.
  if (!f_.render->is_borrowed_mut()) {
    auto state = f_.render->borrow();
    if (state->box_tree) {
      auto [vw, vh] = viewport_size();
      auto [least, most] = state->horizontal_span(vw);
      x = std::isnan(x) ? 0.0f : std::clamp(x, least, most);
      y = held(y, state->content_size.first - vh);
    }
  }
  {
    auto snap = f_.snapshot->borrow_mut();
    snap->scroll_x = x;
    snap->scroll_y = y;
  }
  queue({render::HostRequest::ScrollTo{x, y}});
}

// A script opens a window only just after the user clicked or pressed a key in
// the page, one window per activation, so a loop cannot open tab after tab.
bool PageHost::open_window(const net::Url& url) {
  if (!f_.snapshot || !page::consume_user_activation(*f_.snapshot->borrow_mut(), Clock::now())) return false;
  queue({render::HostRequest::OpenWindow{url}});
  return true;
}

// A script saves one file of its own accord, as Chromium lets a page do
// before it asks the user about more; after that only just after the user
// clicked or pressed a key, so a loop cannot fill the downloads folder.
bool PageHost::download(const net::Url& url, std::optional<std::string> name) {
  if (!f_.snapshot) return false;
  if (!page::has_user_activation(*f_.snapshot->borrow(), Clock::now())) {
    if (downloaded_) return false;
    downloaded_ = true;
  }
  queue({render::HostRequest::Download{url, std::move(name)}});
  return true;
}

std::optional<uint32_t> PageHost::open_popup(const net::Url& url, std::string_view name, bool opener) {
  if (!f_.snapshot || !page::consume_user_activation(*f_.snapshot->borrow_mut(), Clock::now())) return std::nullopt;
  uint32_t handle = page::kOpenerHandle;
  if (opener && f_.windows) handle = f_.windows->next_handle++;
  queue({render::HostRequest::OpenWindow{url, handle, std::string(name)}});
  return handle;
}

js::WindowState PageHost::window_state(uint32_t handle) {
  if (handle == page::kOpenerHandle) {
    if (!f_.opener || !f_.opener->present) return js::WindowState::None;
    return f_.opener->closed ? js::WindowState::Closed : js::WindowState::Open;
  }
  if (!f_.windows || handle >= f_.windows->next_handle) return js::WindowState::None;
  return f_.windows->closed.contains(handle) ? js::WindowState::Closed : js::WindowState::Open;
}

std::string PageHost::opened_name() { return f_.opener ? f_.opener->name : std::string(); }

void PageHost::window_post(uint32_t handle, js::clone::CloneRecord data, std::string origin,
                           std::optional<std::string> target_origin) {
  if (!f_.windows || window_state(handle) != js::WindowState::Open) return;
  page::WindowAction action;
  action.handle = handle;
  action.data = std::make_shared<js::clone::CloneRecord>(std::move(data));
  action.origin = std::move(origin);
  action.target_origin = std::move(target_origin);
  f_.windows->outbox.push_back(std::move(action));
  wake();
}

void PageHost::window_act(uint32_t handle, js::WindowVerb verb, const net::Url* url, bool replace) {
  if (!f_.windows) return;
  using V = page::WindowAction::Verb;
  page::WindowAction action;
  action.handle = handle;
  switch (verb) {
    case js::WindowVerb::Close: action.verb = V::Close; break;
    case js::WindowVerb::CloseSelf: action.verb = V::CloseSelf; break;
    case js::WindowVerb::Focus: action.verb = V::Focus; break;
    case js::WindowVerb::Navigate: action.verb = V::Navigate; break;
    case js::WindowVerb::DropOpener: action.verb = V::DropOpener; break;
  }
  if (verb == js::WindowVerb::Navigate) {
    if (!url) return;
    action.url = *url;
    action.replace = replace;
  }
  if (verb != js::WindowVerb::CloseSelf && window_state(handle) != js::WindowState::Open) return;
  if (verb == js::WindowVerb::DropOpener) {
    if (f_.opener) f_.opener->present = false;
  }
  // The window a script closed reads as closed at once, as the tab goes
  // only when the browser next looks.
  if (verb == js::WindowVerb::Close && handle != page::kOpenerHandle) f_.windows->closed.insert(handle);
  f_.windows->outbox.push_back(std::move(action));
  wake();
}

// A read of the clipboard is asked for only just after the user clicked or
// pressed a key in the page: a script on its own never reads it, even where
// the site was once allowed to.
bool PageHost::request_permission(uint32_t request_id, std::string_view names) {
  for (std::string_view piece : split_names(names)) {
    auto kind = permissions::kind_from_name(piece);
    if (!kind) return false;
    if (*kind == permissions::PermissionKind::ClipboardRead && !user_activated()) return false;
  }
  queue({render::FeatureRequest{render::FeatureRequest::RequestPermission{std::string(names), request_id}}});
  return true;
}

bool PageHost::show_notification(js::NotificationRequest request) {
  render::NotificationSpec spec{std::move(request.title), std::move(request.body), std::move(request.icon),
                                std::move(request.tag), request.id, (request.flags & 1) != 0,
                                (request.flags & 2) != 0};
  queue({render::FeatureRequest{render::FeatureRequest::ShowNotification{std::move(spec)}}});
  return true;
}

void PageHost::close_notification(uint32_t id) {
  queue({render::FeatureRequest{render::FeatureRequest::CloseNotification{id}}});
}

// A script writes the clipboard only just after the user clicked or pressed
// a key in the page (a copy button), so a page cannot fill it on its own.
bool PageHost::write_clipboard(uint32_t request_id, std::string text) {
  if (!user_activated()) return false;
  queue({render::FeatureRequest{render::FeatureRequest::WriteClipboard{std::move(text), request_id}}});
  return true;
}

void PageHost::set_fullscreen(bool on) {
  queue({render::FeatureRequest{render::FeatureRequest::SetFullscreen{on}}});
  wake();
}

void PageHost::wake() { pool::wake(f_.waker); }

std::optional<js::Waker> PageHost::waker() {
  if (!f_.waker) return std::nullopt;
  return [w = f_.waker] { w->wake(); };
}

// ---- snapshot queries ----

// The page's scroll offsets when the element lies in a fixed-position
// subtree, else zeros: its boxes are laid out in viewport coordinates, and
// the element geometry answers document coordinates.
std::pair<float, float> PageHost::fixed_shift(dom::NodeId node) {
  auto [sx, sy] = scroll_position();
  if ((sx == 0 && sy == 0) || f_.render->is_borrowed_mut()) return {0, 0};
  if (!render::in_fixed_subtree(*f_.render->borrow(), node)) return {0, 0};
  return {sx, sy};
}

std::pair<float, float> PageHost::held_shift(dom::NodeId node) {
  auto [dx, dy] = fixed_shift(node);
  if (f_.render->is_borrowed_mut()) return {dx, dy};
  auto [sx, sy] = scroll_position();
  auto [kx, ky] = render::sticky_shift(*f_.render->borrow(), node, sx, sy);
  return {dx + kx, dy + ky};
}

std::pair<float, float> PageHost::element_scrolled_by(dom::NodeId node) {
  if (f_.render->is_borrowed_mut()) return {0, 0};
  auto state = f_.render->borrow();
  auto snap = f_.snapshot->borrow();
  if (snap->element_scroll.empty() || !state->box_tree) return {0, 0};
  const layout::BoxIndex* index = render::box_index(*state);
  auto find = [&](dom::NodeId at) {
    return index ? index->find(at, snap->element_scroll)
                 : layout::find_box_for_node(*state->box_tree, at, snap->element_scroll);
  };
  if (auto found = find(node)) return found->scroll_offset;
  // An element with no box of its own (one laid out on lines) moves with
  // the nearest element around it that has one, and with that element's
  // own offsets when it scrolls.
  if (state->document->is_borrowed_mut()) return {0, 0};
  auto doc = state->document->borrow();
  if (node >= doc->nodes.size()) return {0, 0};
  for (auto at = nearest_element(*doc, doc->node(node).parent); at; at = nearest_element(*doc, doc->node(*at).parent)) {
    auto found = find(*at);
    if (!found) continue;
    auto own = snap->element_scroll.find(*at);
    if (own == snap->element_scroll.end()) return found->scroll_offset;
    return {found->scroll_offset.first + own->second.first, found->scroll_offset.second + own->second.second};
  }
  return {0, 0};
}

std::pair<float, float> PageHost::placed_shift(dom::NodeId node) {
  auto [dx, dy] = held_shift(node);
  // The scroll containers around the element move it by their offsets.
  auto [sx, sy] = element_scrolled_by(node);
  return {dx - sx, dy - sy};
}

std::pair<float, float> PageHost::element_scroll(dom::NodeId node) {
  auto snap = f_.snapshot->borrow();
  auto it = snap->element_scroll.find(node);
  return it == snap->element_scroll.end() ? std::pair{0.0f, 0.0f} : it->second;
}

void PageHost::scroll_element(dom::NodeId node, float x, float y) {
  if (f_.render->is_borrowed_mut()) return;
  std::pair<float, float> range, across;
  bool rows = false;
  {
    auto state = f_.render->borrow();
    const layout::LayoutBox* box = scroller_box(*state, node);
    if (!box) return;
    range = scroll_range(*box);
    // A right-to-left box scrolls from 0 leftward, to negative offsets.
    across = layout::horizontal_scroll_span(*box->style, range.first);
    rows = list_box_of(*box) != nullptr;
  }
  float ax = std::isnan(x) ? 0.0f : std::clamp(x, across.first, across.second);
  std::pair<float, float> at{ax, held(y, range.second)};
  // A list box scrolls its rows by whole pixels.
  if (rows) at.second = std::round(at.second);
  {
    auto snap = f_.snapshot->borrow_mut();
    auto it = snap->element_scroll.find(node);
    std::pair<float, float> was = it == snap->element_scroll.end() ? std::pair{0.0f, 0.0f} : it->second;
    if (was == at) return;
    snap->element_scroll[node] = at;
    snap->element_scroll_set.push_back(node);
  }
  wake();
}

std::optional<std::pair<float, float>> PageHost::document_scroll_size() {
  if (f_.render->is_borrowed_mut()) return std::nullopt;
  auto state = f_.render->borrow();
  if (!state->box_tree) return std::nullopt;
  return std::pair{state->content_size.second, state->content_size.first};
}

std::optional<js::ScrollSize> PageHost::element_scroll_size(dom::NodeId node) {
  if (f_.render->is_borrowed_mut()) return std::nullopt;
  auto state = f_.render->borrow();
  const layout::LayoutBox* box = element_box(*state, node);
  if (!box) return std::nullopt;
  const std::array<float, 4> border{box->border[0], box->border[1], box->border[2], box->border[3]};
  if (layout::scroll_container(*box->style)) {
    return js::ScrollSize{box->scroll_size.first, box->scroll_size.second, true, border};
  }
  if (const layout::SelectContent* select = list_box_of(*box)) {
    float client_w = std::fmax(box->rect.w - box->border[1] - box->border[3], 0.0f);
    float client_h = std::fmax(box->rect.h - box->border[0] - box->border[2], 0.0f);
    return js::ScrollSize{client_w, std::fmax(list_box_scroll_height(*box, *select), client_h), true, border};
  }
  auto [w, h] = layout::scrollable_size(*box);
  return js::ScrollSize{w, h, false, border};
}

std::optional<js::LayoutRect> PageHost::laid_out_rect(dom::NodeId node) {
  if (f_.snapshot->borrow()->element_rects.due && !f_.render->is_borrowed_mut()) {
    auto state = f_.render->borrow();
    if (auto r = render::due_element_rect(*state, node)) return js::LayoutRect{r->x, r->y, r->width, r->height};
    render::collect_due_rects(*state);
  }
  auto snap = f_.snapshot->borrow();
  std::optional<render::ElementRect> r = snap->element_rects.find(node);
  if (!r) return std::nullopt;
  return js::LayoutRect{r->x, r->y, r->width, r->height, snap->element_rects.boxed(node)};
}

std::optional<js::LayoutRect> PageHost::element_rect(dom::NodeId node) {
  auto [dx, dy] = placed_shift(node);
  std::optional<js::LayoutRect> r = laid_out_rect(node);
  if (!r) return std::nullopt;
  r->x += dx;
  r->y += dy;
  return r;
}

std::optional<js::UsedBox> PageHost::element_used_box(dom::NodeId node) {
  if (f_.render->is_borrowed_mut()) return std::nullopt;
  auto state = f_.render->borrow();
  if (!state->box_tree) return std::nullopt;
  auto [vw, vh] = viewport_size();
  const layout::BoxIndex* index = render::box_index(*state);
  auto e = index ? layout::used_edges(*index, node, vw, vh) : layout::used_edges(*state->box_tree, node, vw, vh);
  if (!e) return std::nullopt;
  return js::UsedBox{e->margin, e->padding, e->inset, e->cb_width, e->cb_height};
}

std::vector<render::ElementRect> PageHost::drawn_rects(dom::NodeId node) {
  auto state = f_.render->borrow();
  std::vector<render::ElementRect> rects = render::element_client_rects(*state, node);
  if (rects.empty() && f_.text) rects = render::foreign_element_rects(*state, *f_.text, node);
  return rects;
}

std::vector<js::LayoutRect> PageHost::element_fragment_rects(dom::NodeId node) {
  if (f_.render->is_borrowed_mut()) return element_rect(node) ? std::vector{*element_rect(node)} : std::vector<js::LayoutRect>{};
  std::vector<js::LayoutRect> out;
  auto [dx, dy] = placed_shift(node);
  for (const render::ElementRect& r : drawn_rects(node)) {
    out.push_back(js::LayoutRect{r.x + dx, r.y + dy, r.width, r.height});
  }
  return out;
}

std::optional<layout::Affine> PageHost::client_map(dom::NodeId node) {
  if (f_.render->is_borrowed_mut()) return std::nullopt;
  std::vector<render::ClientStep> steps =
      render::client_steps(*f_.render->borrow(), node, f_.snapshot->borrow()->element_scroll);
  if (steps.empty()) return std::nullopt;
  layout::Affine map;
  for (const render::ClientStep& step : steps) {
    if (!step.transform) {
      map = layout::Affine{1, 0, 0, 1, -step.scroll.first, -step.scroll.second}.after(map);
      continue;
    }
    // Only an element with a box of its own is drawn through its transform.
    std::optional<js::LayoutRect> r = laid_out_rect(step.node);
    css::SharedStyle style = computed_style(step.node);
    if (!r || !r->boxed || !style) continue;
    layout::SeenFrom seen;
    if (step.parent) {
      css::SharedStyle parent_style = computed_style(*step.parent);
      std::optional<js::LayoutRect> p = laid_out_rect(*step.parent);
      if (parent_style && p && p->boxed) {
        seen = layout::seen_from(*parent_style, layout::Rect{p->x, p->y, p->width, p->height});
      }
    }
    map = layout::transform_map(*style, layout::Rect{r->x, r->y, r->width, r->height}, seen).after(map);
  }
  // The shifts of fixed and sticky boxes move what is inside them whole.
  auto [dx, dy] = held_shift(node);
  return layout::Affine{1, 0, 0, 1, dx, dy}.after(map);
}

namespace {

std::optional<js::LayoutRect> mapped(const layout::Affine& map, float x, float y, float width, float height) {
  std::optional<layout::Rect> r = layout::map_bounds(map, layout::Rect{x, y, width, height});
  if (!r) return std::nullopt;
  return js::LayoutRect{r->x, r->y, r->w, r->h};
}

}  // namespace

std::vector<js::LayoutRect> PageHost::element_client_rects(dom::NodeId node) {
  std::optional<layout::Affine> map = client_map(node);
  if (!map) return element_fragment_rects(node);
  std::vector<js::LayoutRect> out;
  for (const render::ElementRect& r : drawn_rects(node)) {
    if (auto m = mapped(*map, r.x, r.y, r.width, r.height)) out.push_back(*m);
  }
  return out;
}

std::vector<js::LayoutRect> PageHost::text_range_rects(dom::NodeId node, uint32_t start, uint32_t end, bool carets) {
  if (f_.render->is_borrowed_mut()) return {};
  std::optional<dom::NodeId> parent;
  {
    auto state = f_.render->borrow();
    if (state->document->is_borrowed_mut()) return {};
    auto doc = state->document->borrow();
    if (node >= doc->nodes.size()) return {};
    parent = nearest_element(*doc, doc->node(node).parent);
  }
  if (!parent) return {};
  std::vector<render::ElementRect> laid = render::text_range_rects(*f_.render->borrow(), node, start, end, carets);
  // The text moves with its element, and with the element's own scroll
  // offsets when the element is a scroll container.
  auto [ox, oy] = element_scroll(*parent);
  std::optional<layout::Affine> map = client_map(*parent);
  auto [dx, dy] = map ? std::pair{0.0f, 0.0f} : placed_shift(*parent);
  std::vector<js::LayoutRect> out;
  for (const render::ElementRect& r : laid) {
    js::LayoutRect shifted{r.x - ox + dx, r.y - oy + dy, r.width, r.height};
    if (map) {
      std::optional<js::LayoutRect> m = mapped(*map, shifted.x, shifted.y, shifted.width, shifted.height);
      if (!m) continue;
      // A caret keeps no width.
      if (r.width == 0) m->width = 0;
      shifted = *m;
    }
    out.push_back(shifted);
  }
  return out;
}

std::optional<js::LayoutRect> PageHost::element_client_rect(dom::NodeId node) {
  std::optional<layout::Affine> map = client_map(node);
  if (!map) {
    if (std::optional<js::LayoutRect> r = element_rect(node)) return r;
  } else if (std::optional<js::LayoutRect> r = laid_out_rect(node); r && r->boxed) {
    std::optional<js::LayoutRect> m = mapped(*map, r->x, r->y, r->width, r->height);
    return m ? m : element_rect(node);
  }
  // An element without a box of its own covers its fragments as drawn (as
  // does HTML inside a foreignObject, which has no box in the page's tree).
  std::optional<js::LayoutRect> whole;
  for (const js::LayoutRect& f : element_client_rects(node)) {
    if (!whole) {
      whole = f;
      continue;
    }
    float x0 = std::fmin(whole->x, f.x), y0 = std::fmin(whole->y, f.y);
    float x1 = std::fmax(whole->x + whole->width, f.x + f.width), y1 = std::fmax(whole->y + whole->height, f.y + f.height);
    whole = js::LayoutRect{x0, y0, x1 - x0, y1 - y0};
  }
  if (whole) whole->boxed = false;
  return whole ? whole : element_rect(node);
}

std::pair<float, float> PageHost::viewport_size() {
  auto snap = f_.snapshot->borrow();
  return {snap->viewport_width, snap->viewport_height};
}

std::pair<float, float> PageHost::scroll_position() {
  auto snap = f_.snapshot->borrow();
  return {snap->scroll_x, snap->scroll_y};
}

css::SharedStyle PageHost::computed_style(dom::NodeId node) {
  auto snap = f_.snapshot->borrow();
  return node < snap->styles.size() ? snap->styles[node] : nullptr;
}

// Styled on the render state as a style flush is, when nothing holds it.
css::SharedStyle PageHost::unrendered_style(dom::NodeId node, uint64_t mutations) {
  if (f_.render->is_borrowed()) return nullptr;
  auto state = f_.render->borrow_mut();
  return render::unrendered_style(*state, node, mutations);
}

// The kept style of a ::before or ::after with content; else (one without
// content, or a ::marker) one made on demand.
css::SharedStyle PageHost::pseudo_style(dom::NodeId node, uint8_t pseudo) {
  if (f_.render->is_borrowed_mut()) return nullptr;
  {
    auto state = f_.render->borrow();
    if (!state->styles) return nullptr;
    if (pseudo == 1 || pseudo == 2) {
      if (auto kept = render::style_map_get(*state->styles, node, pseudo)) return kept;
    }
  }
  if (f_.render->is_borrowed()) return nullptr;
  auto state = f_.render->borrow_mut();
  return render::script_pseudo_style(*state, node, pseudo);
}

float PageHost::device_pixel_ratio() { return f_.snapshot->borrow()->device_scale; }
bool PageHost::prefers_dark() { return render::prefers_dark(); }
std::optional<net::Url> PageHost::referrer() { return f_.referrer; }
uint64_t PageHost::layout_generation() { return f_.snapshot->borrow()->layout_generation; }

std::shared_ptr<const image::Image> PageHost::image_for_url(const net::Url& url) {
  auto snap = f_.snapshot->borrow();
  auto it = snap->images.find(url.serialize());
  return it == snap->images.end() ? nullptr : it->second;
}

bool PageHost::image_shared(const net::Url& url) {
  return f_.snapshot->borrow()->shared_images.contains(url.serialize());
}

bool PageHost::image_foreign(const net::Url& url) {
  return f_.snapshot->borrow()->foreign_images.contains(url.serialize());
}

std::optional<bool> PageHost::stylesheet_state(const net::Url& url, std::string_view integrity,
                                               const std::optional<std::string>& cross_origin) {
  auto snap = f_.snapshot->borrow();
  auto it = snap->loaded_sheets.find(render::link_sheet_name(url.serialize(), integrity, cross_origin));
  if (it == snap->loaded_sheets.end()) return std::nullopt;
  return it->second;
}

namespace {

// A face's descriptors as a FontFace gives them.
std::string weight_text(const css::FontFaceRule& rule) {
  if (rule.weight_unset) return "normal";
  if (rule.weight_min == rule.weight_max) return std::to_string(rule.weight_min);
  return std::to_string(rule.weight_min) + " " + std::to_string(rule.weight_max);
}

std::string unicode_range_text(const css::FontFaceRule& rule) {
  if (rule.unicode_ranges.empty()) return "U+0-10FFFF";
  std::string out;
  char buf[32];
  for (auto [low, high] : rule.unicode_ranges) {
    if (!out.empty()) out += ", ";
    if (low == high) std::snprintf(buf, sizeof buf, "U+%X", low);
    else std::snprintf(buf, sizeof buf, "U+%X-%X", low, high);
    out += buf;
  }
  return out;
}

const char* display_text(css::FontDisplay display) {
  static constexpr const char* kNames[] = {"auto", "block", "swap", "fallback", "optional"};
  return kNames[size_t(display)];
}

}  // namespace

std::vector<js::Host::CssFontFace> PageHost::css_font_faces() {
  std::vector<CssFontFace> out;
  if (f_.render->is_borrowed()) return out;
  auto state = f_.render->borrow_mut();
  // The sheets as the document has them now, before the next rendering
  // update collects them; when they changed, that update restyles.
  if (!state->document->is_borrowed_mut()) {
    const bool dirty = state->style_dirty;
    const auto before = state->sheet_signatures;
    render::collect_sheets(*state);
    state->style_dirty = dirty || state->sheet_signatures != before;
  }
  for (const css::FontFaceRule* rule : render::document_font_faces(*state)) {
    CssFontFace face{rule->family_text.empty() ? rule->family : rule->family_text,
                     rule->oblique ? "oblique" : rule->italic ? "italic" : "normal",
                     weight_text(*rule),
                     unicode_range_text(*rule),
                     display_text(rule->display),
                     render::font_face_source(*rule)};
    if (auto it = state->web_fonts.states.find(face.source); it != state->web_fonts.states.end()) {
      using S = CssFontFace::Status;
      face.status = it->second == render::FontLoad::Loading  ? S::Loading
                    : it->second == render::FontLoad::Loaded ? S::Loaded
                                                             : S::Error;
    } else if (face.source.empty()) {
      face.status = CssFontFace::Status::Error;
    }
    out.push_back(std::move(face));
  }
  return out;
}

void PageHost::load_css_font(const std::string& source) {
  if (f_.render->is_borrowed()) return;
  render::ask_for_font(*f_.render->borrow_mut(), source);
}

bool PageHost::stylesheet_unvouched(const net::Url& url, std::string_view integrity,
                                    const std::optional<std::string>& cross_origin) {
  return f_.snapshot->borrow()->unvouched_sheets.contains(
      render::link_sheet_name(url.serialize(), integrity, cross_origin));
}

std::optional<js::Host::LinkedSheetText> PageHost::linked_sheet_text(const net::Url& url, std::string_view integrity,
                                                                    const std::optional<std::string>& cross_origin) {
  auto snap = f_.snapshot->borrow();
  auto it = snap->linked_sheet_texts.find(render::link_sheet_name(url.serialize(), integrity, cross_origin));
  if (it == snap->linked_sheet_texts.end()) return std::nullopt;
  if (!it->second) return LinkedSheetText{};
  return LinkedSheetText{true, it->second->text, it->second->answered_at};
}

std::optional<js::Host::LinkedSheetText> PageHost::imported_sheet_text(const net::Url& url) {
  auto snap = f_.snapshot->borrow();
  auto it = snap->imported_sheet_texts.find(url.serialize());
  if (it == snap->imported_sheet_texts.end()) return std::nullopt;
  if (!it->second) return LinkedSheetText{};
  return LinkedSheetText{true, it->second->text, it->second->answered_at};
}

std::optional<bool> PageHost::image_state(const net::Url& url) {
  auto snap = f_.snapshot->borrow();
  std::string key = url.serialize();
  if (snap->images.contains(key)) return true;
  if (snap->failed_images.contains(key)) return false;
  return std::nullopt;
}

std::optional<bool> PageHost::image_fetching(const net::Url& url) {
  auto snap = f_.snapshot->borrow();
  if (snap->layout_generation == 0 || snap->layout_generation != snap->images_generation) return true;
  return snap->pending_images.contains(url.serialize());
}

std::optional<bool> PageHost::images_pending() {
  {
    auto snap = f_.snapshot->borrow();
    if (snap->layout_generation != 0 && snap->layout_generation == snap->images_generation) {
      return !snap->pending_images.empty();
    }
  }
  // Before the layout that starts the pictures' loads, only a document
  // holding an img with a source has some to wait for: one never laid out
  // (in a hidden frame, say) and holding none does not hold its load back.
  if (!f_.page_state || f_.page_state->is_borrowed_mut()) return true;
  const auto state = f_.page_state->borrow();
  if (!state->document || state->document->is_borrowed_mut()) return true;
  return loader::holds_img_to_load(*state->document->borrow());
}

// ---- layout ----

void PageHost::flush_layout(uint64_t document_generation, bool force) { flush(document_generation, force, false); }
void PageHost::flush_style(uint64_t document_generation, bool force) { flush(document_generation, force, true); }

// A style read needs no box tree or layout: with `styles_only` the restyle
// stops at the styles when they are all it changes (the boxes are built at
// the next rendering update). A flush brings up to date what its read
// needs however much the script turn has spent on flushes already, so that
// every read sees every change made before it; `force` asks for no more.
void PageHost::flush(uint64_t document_generation, bool, bool styles_only) {
  if (f_.render->is_borrowed()) return;
  auto state = f_.render->borrow_mut();
  render::note_script_mutations(*state, document_generation);
  auto [width, height] = state->last_layout_viewport.value_or(state->initial_viewport);
  if (width <= 0) return;
  bool style_current = state->last_style_viewport &&
                       std::fabs(state->last_style_viewport->first - width) <= 0.5f &&
                       std::fabs(state->last_style_viewport->second - height) <= 0.5f;
  // An animation a script changed (sought, cancelled, started) changes the
  // styles it reaches although no element is marked.
  if (!state->style_dirty && !state->layout_dirty && !state->restyle_pending && !state->box_work && style_current &&
      state->last_layout_viewport && !render::animations_changed(*state)) {
    return;
  }
  auto start = Clock::now();
  if (!styles_only || !render::update_styles(*state, width, height)) {
    render::update_rendering(*state, *f_.text, width, height, document_generation);
  }
  state->flush_layout_time += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
}

std::optional<layout::HitResult> PageHost::hit(float x, float y, bool all) {
  float sx = 0, sy = 0;
  {
    auto snap = f_.snapshot->borrow();
    if (!(x >= 0 && x < snap->viewport_width && y >= 0 && y < snap->viewport_height)) return std::nullopt;
    sx = snap->scroll_x;
    sy = snap->scroll_y;
  }
  if (f_.render->is_borrowed()) return std::nullopt;
  auto state = f_.render->borrow();
  if (!state->box_tree) return std::nullopt;
  layout::HitResult result;
  layout::ScrollOffsets offsets = f_.snapshot->borrow()->element_scroll;
  layout::StickyShifts sticky = render::sticky_shifts(*state, sx, sy, offsets);
  render::SvgContentHit svg(*state, f_.text.get(), all);
  layout::hit_test(*state->box_tree, x + sx, y + sy, x, y, false, offsets, result, &sticky, &svg);
  return result;
}

std::optional<dom::NodeId> PageHost::element_at(float x, float y) {
  auto result = hit(x, y);
  if (!result) return std::nullopt;
  auto state = f_.render->borrow();
  auto doc = state->document->borrow();
  if (result->node) return nearest_element(*doc, result->node);
  return doc->document_element();
}

std::vector<dom::NodeId> PageHost::elements_at(float x, float y) {
  std::vector<dom::NodeId> list;
  auto result = hit(x, y, true);
  if (!result) return list;
  auto state = f_.render->borrow();
  auto doc = state->document->borrow();
  if (auto first = nearest_element(*doc, result->node)) list.push_back(*first);
  for (auto it = result->path.rbegin(); it != result->path.rend(); ++it) {
    if (doc->node(*it).data.is_element() && std::find(list.begin(), list.end(), *it) == list.end()) {
      list.push_back(*it);
    }
  }
  if (auto root = doc->document_element()) {
    std::erase(list, *root);
    list.push_back(*root);
  }
  return list;
}

std::optional<render::SharedAnimationStore> PageHost::timing_record() {
  if (!f_.animations) return std::nullopt;
  return f_.animations;
}

void PageHost::set_media_frame(int32_t player_id, std::optional<std::pair<uint32_t, uint32_t>> size) {
  if (f_.render->is_borrowed()) return;
  auto state = f_.render->borrow_mut();
  std::string key = "larkspan-media:" + std::to_string(player_id);
  if (size && size->first != 0 && size->second != 0) {
    auto [it, fresh] = state->image_sizes.try_emplace(key, *size);
    if (fresh || it->second != *size) {
      it->second = *size;
      state->layout_dirty = true;
    }
  } else if (state->image_sizes.erase(key) > 0) {
    state->layout_dirty = true;
  }
}

// A script made a browsing context for an iframe: the page gives the
// element its child frame bound to that context, or keeps the frame the
// element already has. A page that is gone or busy, or whose frame limits are
// reached, refuses, and the context's handle is dropped.
bool PageHost::iframe_context(dom::NodeId iframe, std::shared_ptr<void> frame_table, uint32_t context_id) {
  if (!page_alive() || f_.page_state->is_borrowed()) return false;
  auto state = f_.page_state->borrow_mut();
  bool has_frame = std::any_of(state->frames.begin(), state->frames.end(),
                               [iframe](const page::FrameHandle& f) { return f->element == iframe; });
  if (has_frame) {
    // The element keeps the context it has; the new one is forgotten.
    if (auto* table = static_cast<js::RealmStack*>(frame_table.get()); table && js::frames::contains(*table, context_id)) {
      js::frames::remove(*table, context_id);
    }
    return true;
  }
  return page::frames::create_frame(*state, iframe, page::BrowsingContext{std::move(frame_table), context_id});
}

// True once, for an iframe that shows nothing and never started a load, whose
// load event is still owed: the script fires it itself.
bool PageHost::frame_load_now(dom::NodeId iframe) {
  if (!page_alive() || f_.page_state->is_borrowed()) return false;
  auto state = f_.page_state->borrow();
  auto it = std::find_if(state->frames.begin(), state->frames.end(),
                         [iframe](const page::FrameHandle& f) { return f->element == iframe; });
  if (it == state->frames.end() || (*it)->is_borrowed()) return false;
  auto frame = (*it)->borrow_mut();
  if (!page::shows_nothing(frame->source) || !frame->load_event_pending || frame->loading ||
      frame->load_generation != 0) {
    return false;
  }
  frame->load_event_pending = false;
  return true;
}

bool PageHost::frames_loading() {
  if (!page_alive()) return false;
  // Asked while the page's record is in use, the answer waits a tick.
  if (f_.page_state->is_borrowed_mut()) return true;
  return page::frames::loads_owed(*f_.page_state->borrow());
}

// The page shares its state with this host; when the host is the last
// holder, the page is gone.
bool PageHost::page_alive() const { return f_.page_state && f_.page_state.use_count() > 1; }

std::string PageHost::permission_state(std::string_view names) {
  auto pieces = split_names(names);
  auto key = origin_key(f_.document_url);
  if (!key) return permissions::kind_from_name(pieces[0]) ? "denied" : "prompt";
  std::string answer = "granted";
  for (std::string_view piece : pieces) {
    auto kind = permissions::kind_from_name(piece);
    if (!kind) return "prompt";
    if (*kind == permissions::PermissionKind::Camera || *kind == permissions::PermissionKind::Microphone) {
      return "denied";
    }
    std::optional<permissions::Decision> decision;
    if (f_.permissions) {
      auto table = f_.permissions->borrow();
      auto it = table->decisions.find({*key, *kind});
      if (it != table->decisions.end()) decision = it->second;
    }
    if (decision == permissions::Decision::Block) return "denied";
    if (!decision) answer = "prompt";
  }
  return answer;
}

// ---- network ----

std::string PageHost::own_site() const { return net::registrable_domain(f_.document_url.host); }

page::ScriptFetch PageHost::prepare(net::Request request, bool set_referrer) const {
  request.first_party_site = f_.top_level_site;
  request.third_party = f_.third_party;
  if (set_referrer && !request.referrer) request.referrer = f_.document_url;
  request.referrer_policy = net::referrer_policy_or(request.referrer_policy, f_.referrer_policy);
  if (!request.initiator_origin) request.initiator_origin = f_.document_url.origin_string();
  if (f_.opaque_origin) net::make_opaque_initiator(request);
  return page::ScriptFetch{std::move(request), f_.document_url, own_site(), f_.shields, f_.request_log, nullptr,
                           f_.client, f_.waker};
}

void PageHost::fetch(net::Request request, FetchDone done) {
  page::ScriptFetch job = prepare(std::move(request), true);
  job.done = std::move(done);
  f_.pool->submit(page::js_fetch_job(std::move(job)));
}

void PageHost::fetch_stream(net::Request request, std::shared_ptr<js::BodyStream> body, FetchDone head) {
  page::ScriptFetch job = prepare(std::move(request), true);
  job.done = std::move(head);
  job.stream = std::move(body);
  job.pool = f_.pool;
  f_.pool->submit(page::js_fetch_job(std::move(job)));
}

// A synchronous fetch runs on the worker pool while the calling thread waits,
// at most `timeout`: a server that never answers cannot hold the UI thread.
// A late answer lands in the shared slot and is dropped with it.
base::Result<net::Response> PageHost::fetch_sync(net::Request request, std::chrono::milliseconds timeout) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<base::Result<net::Response>> answer;
  };
  auto slot = std::make_shared<Slot>();
  page::ScriptFetch job = prepare(std::move(request), false);
  job.done = [slot](base::Result<net::Response> r) {
    std::lock_guard lock(slot->mutex);
    slot->answer = std::move(r);
    slot->ready.notify_all();
  };
  job.waker = nullptr;  // the caller waits for the answer itself
  if (!f_.pool) {
    page::js_fetch_job(std::move(job))();
  } else {
    f_.pool->submit(page::js_fetch_job(std::move(job)));
  }
  std::unique_lock lock(slot->mutex);
  if (!slot->ready.wait_for(lock, timeout, [&slot] { return slot->answer.has_value(); })) {
    return base::fail("timed out");
  }
  return std::move(*slot->answer);
}

// A media resource is read by range on the loader pool: the first response
// gives the total length, later reads reuse its stream or ask for a range.
// Shields and the file-access rule hold as for any page request.
void PageHost::open_media(const net::Url& url, uint8_t destination, net::CorsMode cors, std::shared_ptr<std::atomic<bool>> closed,
                          std::shared_ptr<std::atomic<bool>> foreign, js::MediaOpenDone done) {
  // A page of an opaque origin owns no answer, and is shared with as "null".
  std::optional<std::string> origin = f_.opaque_origin ? std::nullopt : f_.document_url.origin_string();
  page::MediaHttpSource::Target target{f_.client, url, f_.document_url, own_site(), std::move(origin),
                                       std::move(foreign), cors, f_.top_level_site, f_.third_party,
                                       destination};
  f_.pool->submit([target = std::move(target), closed = std::move(closed), done = std::move(done),
                   shields = f_.shields, page_url = f_.document_url, log = f_.request_log]() mutable {
    auto start = std::chrono::steady_clock::now();
    std::string url_text = target.url.serialize();
    if (shields && shields::blocks_url(*shields, target.url, target.site)) {
      if (log) log->call(pool::NetLogEntry::blocked(url_text, "media"));
      done(base::fail(std::string(page::kBlockedByShields)));
      return;
    }
    if (!loader::allows_request(page_url, target.url)) {
      done(base::fail(std::string(loader::kFileRefused)));
      return;
    }
    auto opened = page::MediaHttpSource::open(std::move(target), closed);
    if (log) {
      base::Result<net::Response> entry = opened ? base::Result<net::Response>(net::Response{})
                                                 : base::Result<net::Response>(base::fail(opened.error()));
      if (entry) entry->status = 200;
      log->call(pool::NetLogEntry::from_fetch(url_text, "media", start, entry));
    }
    if (!opened) {
      done(base::fail(opened.error()));
      return;
    }
    done(page::MediaHttpSource::player_source(std::move(*opened)));
  });
}

// A frame of another site than the top-level page, or one below such a
// frame, neither sets nor reads cookies, as another site's frame's
// requests neither send nor store them.
void PageHost::set_cookie(const net::Url& url, std::string_view text) {
  if (f_.cross_site_ancestor || !net::same_site(net::registrable_domain(url.host), f_.top_level_site)) return;
  f_.client->cookie_jar.set_cookie(url, text, true);
}

std::string PageHost::cookies(const net::Url& url) {
  if (f_.cross_site_ancestor || !net::same_site(net::registrable_domain(url.host), f_.top_level_site)) return {};
  return f_.client->cookie_jar.cookie_header(url, false).value_or(std::string());
}

}  // namespace host

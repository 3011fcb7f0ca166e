// The page's side of its script engine: starting the realm at commit, the
// script half of every tick, and copying what scripts changed into the page.
#include <algorithm>
#include <unordered_set>

#include "canvas/canvas.h"
#include "js/content_security.h"
#include "js/engine.h"
#include "js/natives_media.h"
#include "js/webgl_registry.h"
#include "page/forms.h"
#include "page/loader.h"
#include "page/page.h"
#include "paint/painter.h"

namespace page {
namespace {

using std::chrono::nanoseconds;

// Drives the page's script engine and carries state between it and the page. start_scripts hands
// the engine its scripts; each run_scripts_tick then delivers queued refusals, image and sheet
// events and scrolls before pumping it. sync_script_effects copies the results back: mutations,
// scrolls, canvas and media pictures, title, focus and log lines. Changes are found through dirty
// flags that are cleared as they are read, and through last-seen values such as heard_scroll and
// styled_focus. The document, render and host states are borrowed at run time, so borrows are kept
// short and some steps wait when a state is already borrowed.
bool has_attr(const dom::Document& doc, std::optional<dom::NodeId> id, std::string_view name) {
  if (!id || *id >= doc.nodes.size()) return false;
  const dom::ElementData* e = doc.element(*id);
  return e && e->get_attribute(name).has_value();
}

// Sorts the document's scripts into the three lists readiness runs them from.
js::ReadyScripts ready_scripts(const dom::Document& doc, std::vector<ScriptRecord> records) {
  js::ReadyScripts ready;
  for (ScriptRecord& r : records) {
    bool external = has_attr(doc, r.element, "src");
    // Only an external script keeps its URL and its muted and failed marks; an inline one keeps
    // its start position instead.
    js::ScriptSource s{std::move(r.source), external ? std::optional<net::Url>(r.url) : std::nullopt, r.element,
                       external, r.module, external && r.muted, external && r.failed, std::move(r.refused),
                       std::move(r.failure_text), external ? html::TextStart{} : r.start};
    // The order of the tests decides: a module is deferred even with async, and async wins over
    // defer. Both attributes count only with src, so an inline script marked async still lands in
    // the parser list.
    if (s.module) {
      ready.deferred.push_back(std::move(s));
    } else if (external && has_attr(doc, r.element, "async")) {
      ready.async.push_back(std::move(s));
    } else if (external && has_attr(doc, r.element, "defer")) {
      ready.deferred.push_back(std::move(s));
    } else {
      ready.parser.push_back(std::move(s));
    }
  }
  return ready;
}

}  // namespace

void Page::start_scripts(std::shared_ptr<js::ScriptEngine> started, ScriptStart start) {
  engine = std::move(started);
  // The policy, import maps and module sources are put in place before set_ready_state hands over
  // the scripts that may rely on them.
  engine->realm().content_security = content_security;
  for (const std::string& text : start.import_maps) engine->set_import_map(text);
  for (auto& [url, source] : start.module_sources) engine->add_module_source(url, std::move(source));
  js::ReadyScripts ready = ready_scripts(*document->borrow(), std::move(start.scripts));
  engine->set_ready_state(ready, url.serialize());
  // A realm made after the page's pictures have loaded finds them ended.
  js::Host* host = engine->realm().host.get();
  // Without a host, or with one that cannot tell yet, the images count as still pending.
  bool images = loader::holds_img_to_load(*document->borrow()) && (!host || host->images_pending().value_or(true));
  bool frames = host && host->frames_loading();
  if (images || frames || engine->realm().pending_script_fetches != 0) {
    // While this is set, load_settled answers false and load_going true.
    engine->load_pending_since = js::Clock::now();
  } else {
    engine->flush_images();
  }
  note_script_due(engine->next_timer_due());
  if (engine->wants_frame() || script_due_at) {
    if (auto& host = engine->realm().host) host->wake();
  }
  sync_script_effects();
}

// While the render state is borrowed, the refusals stay queued for a later call. Otherwise both
// queues are emptied into a local list first, so each refusal is told once and the borrow has
// ended before the realm is called.
void Page::tell_policy_refusals() {
  if (!engine || render->is_borrowed()) return;
  std::vector<net::csp::Refusal> refusals = std::exchange(render->borrow_mut()->sheet_policy.refusals, {});
  for (net::csp::Refusal& r : csp_later->take()) refusals.push_back(std::move(r));
  for (const net::csp::Refusal& r : refusals) js::csp::refuse(engine->realm(), r);
}

void Page::defer_realm(DeferredRealm later) {
  deferred_realm = std::move(later);
  // With no engine to track the load, this starts the wait that load_settled ends.
  if (loader::holds_img_to_load(*document->borrow())) images_wait_since = js::Clock::now();
}

bool Page::opaque_origin() const {
  return page_state && !page_state->is_borrowed_mut() && page_state->borrow()->origin.text == "null";
}

bool Page::third_party() const {
  if (!page_state || page_state->is_borrowed_mut()) return false;
  const auto state = page_state->borrow();
  std::vector<EmbedderOrigin> chain{state->origin};
  chain.insert(chain.end(), state->ancestors.begin(), state->ancestors.end());
  return crosses_sites(chain);
}

bool Page::load_going() const {
  if (!images_loading.empty()) return true;
  return engine && (engine->load_pending_since || engine->fetches_pending());
}

// With an engine, its pending mark alone decides. Without one, the wait begun by defer_realm ends
// when no image is pending or the script time limit has passed; the start time is then cleared, so
// later calls answer true at once.
bool Page::load_settled() {
  if (engine) return !engine->load_pending_since;
  if (!images_wait_since) return true;
  bool pending = true;
  {
    auto snap = host_state->borrow();
    // The image list counts only if it was gathered for the current layout. An empty list from an
    // older layout, or from before the first one (generation 0), must not end the wait.
    if (snap->layout_generation != 0 && snap->layout_generation == snap->images_generation) {
      pending = !snap->pending_images.empty();
    }
  }
  if (!pending || js::Clock::now() - *images_wait_since > js::ScriptLimits{}.script_time_limit) {
    images_wait_since.reset();
  }
  return !images_wait_since;
}

// Turns a delay from now into a point in time, which scripts_due compares with the clock; no delay
// clears it.
void Page::note_script_due(std::optional<nanoseconds> due) {
  script_due_at.reset();
  if (due) script_due_at = js::Clock::now() + *due;
}

std::optional<nanoseconds> Page::run_scripts_tick(bool run_frames) {
  if (!engine) return std::nullopt;
  tell_policy_refusals();
  // The queue is swapped out before the loop, so an event queued meanwhile goes to the next tick
  // and does not disturb the iteration.
  for (auto& [url, ok] : std::exchange(image_events, {})) engine->image_done(url, ok);
  for (const std::string& url : std::exchange(sheet_events, {})) engine->sheet_settled(url);
  if (run_frames) run_scroll_steps();
  // Asked after the scroll steps, so a frame that a scroll handler requests is served in this same
  // tick.
  bool frame = run_frames && engine->wants_frame();
  std::optional<nanoseconds> due = engine->pump(frame);
  note_script_due(due);
  sync_script_effects();
  return due;
}

bool Page::scroll_unheard() const {
  if (!engine) return false;
  if (std::pair{scroll_x, scroll_y} != heard_scroll) return true;
  for (const auto& [box, offset] : element_scroll) {
    auto heard = heard_element_scroll.find(box);
    // A box never heard of counts as resting at the origin: a first offset of (0, 0) is no move,
    // (0, 40) is one.
    if (heard == heard_element_scroll.end() ? offset != std::pair{0.0f, 0.0f} : heard->second != offset) return true;
  }
  return false;
}

void Page::run_scroll_steps() {
  if (!scroll_unheard()) return;
  std::vector<dom::NodeId> boxes;
  for (const auto& [box, offset] : element_scroll) {
    auto heard = heard_element_scroll.find(box);
    if (heard == heard_element_scroll.end() ? offset != std::pair{0.0f, 0.0f} : heard->second != offset) {
      boxes.push_back(box);
    }
  }
  // Gives the boxes' events a fixed order, by node id, whatever order the map yields.
  std::ranges::sort(boxes);
  bool page_moved = std::pair{scroll_x, scroll_y} != heard_scroll;
  // Recorded before the handlers run, so a scroll made by a handler still differs from what was
  // heard. If a box is heard at 100 and its handler moves it to 120, the next call tells of 120.
  heard_element_scroll = element_scroll;
  heard_scroll = {scroll_x, scroll_y};
  // The braces end the mutable borrow before any handler runs, as handlers need the host state
  // themselves.
  if (host_state) {
    // The handlers read where the page is now.
    auto host = host_state->borrow_mut();
    host->scroll_x = scroll_x;
    host->scroll_y = scroll_y;
    host->element_scroll = element_scroll;
  }
  // A handler may drop the page's realm: keep it for the events still owed.
  std::shared_ptr<js::ScriptEngine> kept = engine;
  js::UiEvent scroll;
  scroll.kind = js::UiEventKind::Scroll;
  for (dom::NodeId box : boxes) kept->ui_event(box, scroll);
  // Node 0 stands for the page itself, whose event follows those of the boxes.
  if (page_moved) kept->ui_event(0, scroll);
  sync_script_effects();
  note_script_due(kept->next_timer_due());
}

bool Page::scripts_due() const {
  if (!engine) return false;
  return (script_due_at && *script_due_at <= js::Clock::now()) || engine->has_messages() || engine->wants_frame();
}

void Page::sync_focus_state() {
  bool visible = focus && focus_visible;
  if (focus == styled_focus && visible == styled_focus_visible) return;
  // Returns before styled_focus is updated, so the change is still seen as new and is applied by a
  // later call.
  if (document->is_borrowed() || render->is_borrowed()) return;
  styled_focus = focus;
  styled_focus_visible = visible;
  {
    auto doc = document->borrow_mut();
    doc->focused_element = focus;
    doc->focus_visible = visible;
  }
  render->borrow_mut()->style_dirty = true;
}

void Page::sync_script_effects() {
  if (!engine) return;
  js::RealmState& realm = engine->realm();
  render->borrow_mut()->flush_layout_time = nanoseconds(0);
  if (std::exchange(realm.dirty, false)) {
    // Mutations the render state has already noted do not ask for another repaint, though the
    // document still counts as changed below.
    if (realm.dirty_counter != render->borrow()->script_mutations_seen) {
      auto state = render->borrow_mut();
      render::note_script_mutations(*state, realm.dirty_counter);
      state->repaint_needed = true;
      ++state->repaints_asked;
    }
    ++document_mutations;
    // Entering or leaving full screen marks the document changed.
    mark_fullscreen_media();
  }
  // Must come before take_script_scrolls: it removes released boxes from the host's offsets, so a
  // scroll set on such a box is not copied back into the page.
  forget_released_nodes();
  take_script_scrolls();
  if (std::exchange(realm.canvas_dirty, false)) present_canvases();
  present_webgl();
  if (realm.media.dirty->exchange(false)) present_media();
  if (realm.title_set) title = document->borrow()->title().value_or("");
  // A script's focus() or blur(): a focus it gives shows as after the page's last input.
  if (auto moved = std::exchange(realm.focus_moved, std::nullopt)) {
    // The outer optional says that focus moved, the inner one where to: an empty inner value is a
    // blur and clears the focus.
    focus = *moved;
    focus_visible = focus && (keys_last || takes_text(*this, *focus));
  }
  sync_focus_state();
  for (js::LogLine& line : realm.take_log()) {
    // Engine level 2 becomes console level 1, 3 becomes 2, and any other becomes 0.
    uint8_t level = line.level == 2 ? 1 : line.level == 3 ? 2 : 0;
    console.push_back({std::move(line.text), level});
  }
}

void Page::take_script_scrolls() {
  if (!host_state) return;
  auto host = host_state->borrow_mut();
  if (host->element_scroll_set.empty()) return;
  for (dom::NodeId box : std::exchange(host->element_scroll_set, {})) {
    auto it = host->element_scroll.find(box);
    // A box whose offset is gone from the host, such as a released one, is skipped.
    if (it != host->element_scroll.end()) element_scroll[box] = it->second;
  }
  needs_repaint = true;
  render::ask_repaint(*render->borrow_mut());
}

void Page::present_canvases() {
  js::RealmState& realm = engine->realm();
  std::unordered_set<dom::NodeId> live;
  for (const auto& [handle, entry] : realm.canvases) {
    if (!entry.element) continue;
    live.insert(*entry.element);
    canvas::Canvas& c = *entry.canvas;
    paint::CanvasSnapshot& shown = canvas_frames[*entry.element];
    // An unchanged version means nothing was drawn since the last call, so the picture shown
    // stays.
    if (shown.version == c.version()) continue;
    // The frame shown is the canvas's surface itself until the canvas
    // draws again (it copies the surface then), so a canvas at rest is
    // held once and one being drawn twice: its pixels and what is shown.
    shown = {c.version(), nullptr};
    // An empty canvas keeps a null image but has its version recorded, so it is not looked at
    // again until it changes.
    if (c.width() > 0 && c.height() > 0) shown.image = c.shared_snapshot();
  }
  // A canvas whose surface was freed shows nothing of it any more; WebGL
  // canvases keep the pictures their presentation made.
  if (realm.webgl) {
    for (const auto& [id, entry] : realm.webgl->contexts) {
      if (entry.canvas) live.insert(*entry.canvas);
    }
  }
  std::erase_if(canvas_frames, [&live](const auto& frame) { return !live.contains(frame.first); });
  needs_repaint = true;
  render::ask_repaint(*render->borrow_mut());
}

void Page::present_media() {
  std::unordered_set<dom::NodeId> live;
  for (js::MediaSnapshot& snap : js::media_snapshots(engine->realm())) {
    live.insert(snap.element);
    std::shared_ptr<paint::MediaEntry>& entry = media_frames[snap.element];
    if (!entry) entry = std::make_shared<paint::MediaEntry>();
    if (!snap.frame) {
      entry->frame.reset();
    } else if (snap.frame->picture != entry->frame) {
      entry->frame = snap.frame->picture;
      // The serial rises only when a different picture arrives, not when the frame is cleared or
      // only the position moves.
      ++entry->frame_serial;
    }
    entry->current_time = snap.position;
    entry->duration = snap.duration;
    entry->paused = snap.paused;
    entry->muted = snap.muted;
  }
  // Elements that gave no snapshot this time no longer have media, so their entries go.
  std::erase_if(media_frames, [&live](const auto& e) { return !live.contains(e.first); });
  mark_fullscreen_media();
  needs_repaint = true;
  render::ask_repaint(*render->borrow_mut());
}

void Page::mark_fullscreen_media() {
  if (media_frames.empty() || document->is_borrowed()) return;
  std::optional<dom::NodeId> full = render::fullscreen_element(*document->borrow());
  // With no full-screen element the optional is empty and equals no node, so every entry's mark is
  // cleared.
  for (auto& [node, entry] : media_frames) entry->fullscreen = full == node;
}

namespace {

// Erases the released ids from a map kept by node id; most such maps are
// empty on most pages, and an empty one is passed over.
template <typename Map>
void erase_ids(Map& map, const std::vector<dom::NodeId>& ids) {
  if (map.empty()) return;
  for (dom::NodeId id : ids) map.erase(id);
}

}  // namespace

// Drops what the page keeps under the ids of nodes the document has released. take_released hands
// the ids over, so all the tables must be cleared in this one call.
void Page::forget_released_nodes() {
  std::vector<dom::NodeId> gone = document->borrow_mut()->take_released();
  if (gone.empty()) return;
  // A flag per id up to the largest released: a sweep releases thousands.
  std::vector<bool> flags(*std::max_element(gone.begin(), gone.end()) + size_t{1});
  for (dom::NodeId id : gone) flags[id] = true;
  auto released = [&flags](dom::NodeId id) { return id < flags.size() && flags[id]; };
  erase_ids(form_state.edit(), gone);
  erase_ids(element_scroll, gone);
  if (host_state) erase_ids(host_state->borrow_mut()->element_scroll, gone);
  erase_ids(svg_trees, gone);
  erase_ids(svg_markup, gone);
  erase_ids(canvas_frames, gone);
  if (focus && released(*focus)) focus.reset();
  {
    auto state = page_state->borrow_mut();
    erase_ids(state->iframe_rects, gone);
    if (state->focused_frame && released(*state->focused_frame)) state->focused_frame.reset();
  }
  auto r = render->borrow_mut();
  if (r->styles) {
    // Styles are indexed by node id, so a slot is nulled rather than erased, which would shift the
    // later ones. An id beyond the end has no style yet.
    for (dom::NodeId id : gone)
      if (id < r->styles->styles.size()) r->styles->styles[id] = nullptr;
    // Work remembered by styles version, such as the look for used fonts, is done again after
    // this.
    ++r->styles_version;
    erase_ids(r->styles->before, gone);
    erase_ids(r->styles->after, gone);
    erase_ids(r->styles->flat_children, gone);
  }
  std::erase_if(r->animated_properties, [&released](const auto& entry) { return released(entry.first.node); });
  {
    auto store = r->animations->borrow_mut();
    // The index is refreshed first so that the emptiness test and target_ids see the current
    // animations.
    store->refresh_index();
    // With no animation indexed and no base kept, no released id has either.
    if (!store->index.empty() || !store->bases.empty()) {
      for (dom::NodeId id : gone) {
        // Animations are kept per node and pseudo number: 0 is the element itself, 1 and 2 its
        // generated content.
        for (uint8_t pseudo = 0; pseudo < 3; ++pseudo) {
          for (uint32_t anim : store->target_ids(id, pseudo)) store->remove_animation(anim);
          store->bases.erase(css::AnimationTarget{id, pseudo});
        }
      }
    }
    // Refreshed again so that the index reflects the removals above.
    store->refresh_index();
  }
  // Removed nodes can change both the styles and the layout of those that remain, so both are
  // redone.
  r->style_dirty = true;
  r->layout_dirty = true;
}

}  // namespace page

#include "headless/window.h"

#include <algorithm>
#include <limits>

#include "browser/browser.h"
#include "browser/chrome/paint.h"
#include "browser/features.h"
#include "js/engine.h"
#include "page/page.h"

namespace headless {

namespace {

uint64_t paint_total = 0;
bool unseen_since_paint = false;

void paint_frame(browser::Browser& b, bool seen) {
  b.frame_unseen = !seen;
  chrome::paint(b, !b.needs_redraw && b.pages_redraw);
  b.frame_unseen = false;
  b.needs_redraw = b.pages_redraw = false;
  unseen_since_paint = !seen;
  ++paint_total;
}

// A frame of the wait, seen or not as the wait says.
void paint(browser::Browser& b, const WaitState& state) { paint_frame(b, !state.unseen); }

}  // namespace

void paint(browser::Browser& b) { paint_frame(b, true); }

uint64_t paints() { return paint_total; }

bool framebuffer_current() { return !unseen_since_paint; }

namespace {

page::Page* active_page(browser::Browser& b) {
  browser::Tab* tab = b.active();
  return tab ? tab->page.get() : nullptr;
}

// A running animation that will come to an end keeps the page unsettled,
// unless that end lies past the wait's limit: waiting for it would only
// hold the wait to its limit (a delay of 1e30 s holds it for good).
bool animating(browser::Browser& b, const WaitState& wait) {
  page::Page* page = active_page(b);
  if (!page) return false;
  double within = std::numeric_limits<double>::infinity();
  if (wait.limit) within = std::chrono::duration<double, std::milli>(*wait.limit - Clock::now()).count();
  auto state = page->render->borrow();
  return state->animations->borrow()->any_unfinished(within);
}

bool wants_script_frames(page::Page* page) { return page && page->engine && page->engine->wants_frame(); }

// Work about to happen on the active page: a timer due soon, a message
// waiting, frames asked for, a worker at work or a medium playing. Frames
// only the document's animations ask for are left to animating(): an
// endless spinner holds the wait no more with a script than without. The regular tick of a page still waiting for its images is no
// timer: a picture that never arrives does not hold the wait to its limit.
bool scripts_active(browser::Browser& b) {
  page::Page* page = active_page(b);
  if (!page || !page->engine) return false;
  if (auto due = page->engine->script_timer_due(); due && *due <= kShortTimer) return true;
  if (page->engine->has_messages()) return true;
  // A worker still at its work will send something the page is waiting for.
  if (page->engine->workers_busy()) return true;
  // A playing medium is at work until it ends or pauses.
  if (page->engine->media_playing()) return true;
  return page->engine->wants_frame_besides_animations();
}

void lower(std::optional<Clock::time_point>& due, Clock::time_point at) {
  if (!due || at < *due) due = at;
}

// A frame of the wait. Nobody sees an unseen wait's frames, yet each brings
// the pages' style and layout up to date: a page that adds to itself on
// every short timer or fetch answer would pay for a whole layout each time.
// Such frames come a frame pace apart, as a window's would; the one held
// back wakes the pass when the pace allows it.
// Answers whether it painted.
bool paint_paced(browser::Browser& b, WaitState& state) {
  auto now = Clock::now();
  if (state.unseen && state.unseen_painted_at && now - *state.unseen_painted_at < kFramePace) {
    lower(state.due, *state.unseen_painted_at + kFramePace);
    return false;
  }
  paint(b, state);
  if (state.unseen) state.unseen_painted_at = now;
  return true;
}

// Whether a tab's page holds child frames: their scripts run as each pass
// begins, on timers the passes are not told of.
bool holds_frames(const browser::Browser& b) {
  for (const browser::Tab& tab : b.tabs) {
    const page::Page* page = tab.page.get();
    if (!page || !page->page_state) continue;
    if (page->page_state->is_borrowed() || !page->page_state->borrow()->frames.empty()) return true;
  }
  return false;
}

// Whether nothing but a message or a known timer can change what the window
// shows: no animation, no short timer, no frames asked for, no work of the
// active page pending and no child frames anywhere.
bool idle(browser::Browser& b, const WaitState& wait) {
  page::Page* page = active_page(b);
  if (page && page->has_pending_work()) return false;
  return !b.needs_redraw && !b.pages_redraw && !animating(b, wait) && !scripts_active(b) && !holds_frames(b);
}

}  // namespace

bool page_loading(browser::Browser& b) {
  page::Page* page = active_page(b);
  return page && page->load_going();
}

namespace {

// The quiet time counts as over once strictly longer than asked.
constexpr auto kQuietStep = std::chrono::milliseconds(1);

}  // namespace

std::chrono::milliseconds pass_timeout(const WaitState& state, std::chrono::milliseconds ceiling,
                                       Clock::time_point now) {
  using std::chrono::milliseconds;
  if (state.first) return ceiling;
  std::optional<Clock::time_point> wake = state.due;
  if (state.idle_until) {
    lower(wake, *state.idle_until);
    ceiling = std::max(ceiling, std::chrono::ceil<milliseconds>(*state.idle_until - now));
  }
  if (!wake) return ceiling;
  auto left = std::chrono::ceil<milliseconds>(*wake - now);
  return std::clamp(left, milliseconds(1), ceiling);
}

bool wait_once(browser::Browser& b, std::chrono::milliseconds ceiling, WaitState& state,
               std::chrono::milliseconds quiet) {
  b.service_frames();
  b.show_failed_pages();
  auto timeout = pass_timeout(state, ceiling, Clock::now());
  state.first = false;
  state.idle_until.reset();
  // A wake-up ends the wait; one not yet marked handled (made while others
  // drove the browser) would hold back the next.
  if (b.waker) b.waker->handled();
  auto message = b.results->recv_timeout(timeout);
  // The work a wake-up announced is taken below; later wake-ups end the next
  // pass's wait.
  if (b.waker) b.waker->handled();
  if (message) {
    b.apply_outcome(std::move(*message));
    state.last_outcome = Clock::now();
    // The outcome may have started scripts whose timers are not known yet:
    // the next pass comes soon and asks.
    state.due = state.last_outcome;
    // An outcome is painted whether or not it asked for a redraw: one held
    // back asks for it.
    if (!b.any_busy() && !paint_paced(b, state)) b.needs_redraw = true;
    return false;
  }
  // A frame still loading keeps the page unsettled.
  if (b.frames_busy()) state.last_outcome = Clock::now();
  bool busy = b.any_busy() || b.frames_busy();
  if (state.until_loaded && !busy && page_loading(b)) state.loading_at = Clock::now();
  auto quiet_since = std::max(state.last_outcome, state.loading_at);
  if (!busy && Clock::now() - quiet_since > quiet && !animating(b, state) && !scripts_active(b)) return true;
  // The page-feature service (script timers of every tab), then, when nothing
  // loads, the active page's due work, as the window's event loop runs them.
  auto next = features::tick(b);
  auto now = Clock::now();
  state.due.reset();
  if (next) lower(state.due, now + *next);
  if (busy) return false;
  features::tick_active_page(b);
  if (wants_script_frames(active_page(b))) lower(state.due, now + kFramePace);
  // An animation in its start delay asks for no frames: the pass wakes when it starts.
  if (page::Page* page = active_page(b)) {
    if (auto left = page->animation_delay_left()) lower(state.due, now + std::chrono::duration_cast<Clock::duration>(*left));
  }
  // Only a change is painted: an idle page costs no repaints while it settles.
  if (b.needs_redraw || b.pages_redraw) paint_paced(b, state);
  if (state.limit && idle(b, state)) state.idle_until = std::min(*state.limit, quiet_since + quiet + kQuietStep);
  return false;
}

DecodedImages decoded_images(browser::Browser& b) {
  DecodedImages total;
  for (const browser::Tab& tab : b.tabs) {
    if (!tab.page) continue;
    for (const auto& [url, image] : tab.page->decoded_images) {
      if (!image) continue;
      ++total.count;
      total.bytes += uint64_t(image->width) * image->height * 4;
    }
  }
  return total;
}

}  // namespace headless

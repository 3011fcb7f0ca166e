#include "headless/window.h"

#include <algorithm>

#include "browser/browser.h"
#include "browser/chrome/paint.h"
#include "browser/features.h"
#include "js/engine.h"
#include "page/page.h"

namespace headless {

namespace {
uint64_t paint_total = 0;
}

void paint(browser::Browser& b) {
  chrome::paint(b, !b.needs_redraw && b.pages_redraw);
  b.needs_redraw = b.pages_redraw = false;
  ++paint_total;
}

uint64_t paints() { return paint_total; }

namespace {

page::Page* active_page(browser::Browser& b) {
  browser::Tab* tab = b.active();
  return tab ? tab->page.get() : nullptr;
}

// A running animation that will come to an end keeps the page unsettled.
bool animating(browser::Browser& b) {
  page::Page* page = active_page(b);
  if (!page) return false;
  auto state = page->render->borrow();
  return state->animations->borrow()->any_unfinished();
}

bool wants_script_frames(page::Page* page) { return page && page->engine && page->engine->wants_frame(); }

// Work about to happen on the active page: a timer due soon, frames asked
// for, a worker at work or a medium playing. The regular tick of a page still waiting for its images is no
// timer: a picture that never arrives does not hold the wait to its limit.
bool scripts_active(browser::Browser& b) {
  page::Page* page = active_page(b);
  if (!page || !page->engine) return false;
  if (auto due = page->engine->script_timer_due(); due && *due <= kShortTimer) return true;
  // A worker still at its work will send something the page is waiting for.
  if (page->engine->workers_busy()) return true;
  // A playing medium is at work until it ends or pauses.
  if (page->engine->media_playing()) return true;
  return wants_script_frames(page);
}

void lower(std::optional<Clock::time_point>& due, Clock::time_point at) {
  if (!due || at < *due) due = at;
}

}  // namespace

std::chrono::milliseconds pass_timeout(const WaitState& state, std::chrono::milliseconds ceiling,
                                       Clock::time_point now) {
  using std::chrono::milliseconds;
  if (state.first || !state.due) return ceiling;
  auto left = std::chrono::ceil<milliseconds>(*state.due - now);
  return std::clamp(left, milliseconds(1), ceiling);
}

bool wait_once(browser::Browser& b, std::chrono::milliseconds ceiling, WaitState& state,
               std::chrono::milliseconds quiet) {
  b.service_frames();
  auto timeout = pass_timeout(state, ceiling, Clock::now());
  state.first = false;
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
    if (!b.any_busy()) paint(b);
    return false;
  }
  // A frame still loading keeps the page unsettled.
  if (b.frames_busy()) state.last_outcome = Clock::now();
  bool busy = b.any_busy() || b.frames_busy();
  if (!busy && Clock::now() - state.last_outcome > quiet && !animating(b) && !scripts_active(b)) return true;
  // The page-feature service (script timers of every tab), then, when nothing
  // loads, the active page's due work, as the window's event loop runs them.
  auto next = features::tick(b);
  auto now = Clock::now();
  state.due.reset();
  if (next) lower(state.due, now + *next);
  if (busy) return false;
  features::tick_active_page(b);
  if (wants_script_frames(active_page(b))) lower(state.due, now + kFramePace);
  // Only a change is painted: an idle page costs no repaints while it settles.
  if (b.needs_redraw || b.pages_redraw) paint(b);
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

// The windowed browser: the window, the start tabs and the event loop of the UI thread.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "browser/browser.h"
#include "browser/chrome/paint.h"
#include "browser/features.h"
#include "browser/nav.h"
#include "browser/session.h"
#include "main/ui.h"
#include "page/frames/frame.h"
#include "page/frames/input.h"
#include "page/page.h"
#include "platform/window.h"
#include "pool/pool.h"
#include "settings/profile.h"
#include "settings/profile_lock.h"

namespace entry {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using platform::EventKind;
using platform::InputEvent;

constexpr uint32_t kWidth = 1360, kHeight = 860;
constexpr milliseconds kLoadingPace{33}, kCaretBlink{530}, kPageWork{16};

bool loading(browser::Browser& b) { return b.any_busy() || b.frames_busy(); }

page::Page* active_page(browser::Browser& b) {
  browser::Tab* tab = b.active();
  return tab ? tab->page.get() : nullptr;
}

// Whether anything shows the blinking caret: a browser field in edit, the
// print dialog's page range, or a focused element of the page.
bool caret_shown(browser::Browser& b) {
  page::Page* p = active_page(b);
  return b.address_bar_editing || (b.find_bar_open && b.find_field_focused) || b.group_rename || b.tab_search ||
         (b.print_dialog && b.print_dialog->range_focused) || (p && p->focus);
}

// Whether a tab's document changed since its frames were matched to its
// iframes. A page that arrives with its frames in the last batch of results
// has nothing else to wake the loop: waiting would leave its frames empty,
// and the next input (a wheel notch over a frame) would only start them.
bool frames_attach_due(const browser::Browser& b) {
  for (const browser::Tab& t : b.tabs) {
    if (t.page && page::frames::attach_due(*t.page)) return true;
  }
  return false;
}

bool page_work_due(browser::Browser& b) {
  page::Page* p = active_page(b);
  return p && p->has_pending_work();
}

// How long the loop may sleep: none means until an event arrives. `service`
// is the page-feature service's next deadline.
std::optional<Clock::duration> wait_budget(browser::Browser& b, std::optional<Clock::duration> service) {
  std::optional<Clock::duration> budget = service;
  page::Page* p = active_page(b);
  if (loading(b) && (!budget || *budget > kLoadingPace)) {
    budget = kLoadingPace;
  } else if ((b.address_bar_editing || (p && p->focus)) && (!budget || *budget > kCaretBlink)) {
    budget = kCaretBlink;
  }
  if (page_work_due(b) && (!budget || *budget > kPageWork)) budget = kPageWork;
  // Rows under a pointer held past a list box's edge scroll at a pace.
  constexpr auto kListScroll = browser::Browser::ListBoxDrag::kScrollPace;
  if (b.list_box_drag && (!budget || *budget > kListScroll)) budget = kListScroll;
  // An animation in its start delay asks for no frames: the loop wakes when it starts.
  if (auto left = p ? p->animation_delay_left() : std::nullopt; left && (!budget || *budget > *left)) {
    budget = std::chrono::duration_cast<Clock::duration>(*left);
  }
  if (b.needs_redraw || b.pages_redraw || frames_attach_due(b)) budget = Clock::duration::zero();
  return budget;
}

// Opens a tab for each address, the first one shown, in the order given. A
// tab opens next to the shown one, so the others are opened last first.
void open_in_order(browser::Browser& b, const std::vector<std::string>& args) {
  if (args.empty()) return;
  b.open_tab(nav::text_to_url(args[0], browser::search_engine), true, false);
  for (size_t i = args.size() - 1; i > 0; --i) b.open_tab(nav::text_to_url(args[i], browser::search_engine), false, false);
}

void open_start_tabs(browser::Browser& b, const std::vector<std::string>& args) {
  if (args.empty()) {
    if (b.settings.startup == settings::Startup::Restore) {
      session::restore(b);
    } else {
      b.open_tab(std::nullopt, true, false);
    }
    return;
  }
  open_in_order(b, args);
}

// What a later start on this profile asked for: its addresses in new tabs,
// the first one shown, or a new tab when it named none; the window comes
// to the front, as the user started the browser to see it.
void open_handed_over(browser::Browser& b, const settings::Handoff& args) {
  if (args.empty()) {
    b.open_tab(std::nullopt, true, false);
  } else {
    open_in_order(b, args);
  }
  if (b.window) b.window->raise();
  b.needs_redraw = true;
}

void resize(browser::Browser& b, uint32_t width, uint32_t height) {
  if (width != b.surface.width || height != b.surface.height) {
    b.surface = raster::Surface(width, height);
    b.surface.populate();
  }
  b.needs_redraw = true;
}

void paint(browser::Browser& b) {
  bool pages_only = !b.needs_redraw && b.pages_redraw;
  b.needs_redraw = b.pages_redraw = false;
  chrome::paint(b, pages_only);
  // The page is laid out now: a scroll or a removal under a still pointer
  // changes what it hovers.
  b.keep_hover_current();
  const raster::Surface& s = b.surface;
  if (b.window && s.pixels.size() >= s.width * s.height) {
    b.window->present(s.pixels.data(), uint32_t(s.width), uint32_t(s.height));
  }
  if (b.window) {
    const browser::Tab* tab = b.active();
    b.window->set_title((tab ? tab->title() : std::string()) + " \u2014 Larkspan");
  }
  features::tick_active_page(b);
}

// Handles one event; false for the quit event, which ends the loop.
bool dispatch(browser::Browser& b, InputEvent& e) {
  switch (e.kind) {
    case EventKind::Quit: return false;
    case EventKind::Resize: resize(b, e.width, e.height); break;
    case EventKind::Paint:
    case EventKind::Focus: b.needs_redraw = true; break;
    case EventKind::MouseMove: b.mouse_move(e.x, e.y); break;
    case EventKind::MouseDown: b.mouse_down(e.x, e.y, e.button, e.modifiers, e.clicks); break;
    case EventKind::MouseUp: b.mouse_up(e.button, e.x, e.y); break;
    case EventKind::Wheel: b.wheel(e.dx, e.dy, e.modifiers); break;
    case EventKind::MouseLeave: b.mouse_leave(); break;
    case EventKind::KeyDown: b.key_down(e.key, e.modifiers); break;
    case EventKind::Text: b.text_input(e.text); break;
    case EventKind::ScaleChanged:
      b.device_scale = std::fmax(e.scale, 1.0f);
      b.needs_redraw = true;
      break;
    case EventKind::Wake: b.waker->handled(); break;
    case EventKind::KeyUp: b.key_up(e.key, e.modifiers); break;
    case EventKind::NotificationClick: break;
  }
  return true;
}

// Applies results and the page-feature service, then paints when due;
// answers the service's next deadline.
std::optional<Clock::duration> after_events(browser::Browser& b, Clock::time_point& last_paint) {
  b.service_frames();
  b.show_failed_pages();
  while (auto message = b.results->try_recv()) b.apply_outcome(std::move(*message));
  std::optional<Clock::duration> deadline = features::tick(b);
  auto now = Clock::now();
  if (!caret_shown(b)) {
    // Nothing blinks, so no frame is painted for the caret (a wheel step's
    // frame stays one that only moves the page), and the next field's caret
    // starts on.
    b.caret_on = true;
    b.caret_reset_at = now;
  } else if (now - b.caret_reset_at >= kCaretBlink) {
    b.caret_on = !b.caret_on;
    b.caret_reset_at = now;
    b.needs_redraw = true;
  }
  if (loading(b) && now - last_paint >= kLoadingPace) b.needs_redraw = true;
  b.list_box_drag_step();
  if (b.needs_redraw || b.pages_redraw) {
    paint(b);
    last_paint = Clock::now();
  } else if (page_work_due(b)) {
    features::tick_active_page(b);
  }
  return deadline;
}

}  // namespace

base::Result<void> run_windowed(const std::vector<std::string>& args) {
  // One browser per profile: a later start hands its addresses to the running
  // one and ends, or, when that browser does not answer, says the profile is in use.
  std::unique_ptr<settings::ProfileLock> profile_lock;
  if (auto dir = settings::data_dir()) {
    settings::ProfileClaim claim = settings::claim_profile(*dir, args);
    if (claim.kind == settings::ProfileClaim::Kind::HandedOver) return {};
    if (claim.kind == settings::ProfileClaim::Kind::InUse) return base::fail(claim.message);
    profile_lock = std::move(claim.lock);
  }
  auto window = platform::Window::create("Larkspan", kWidth, kHeight);
  if (!window) return base::fail(window.error());
  auto [width, height] = (*window)->client_size();
  auto made = browser::Browser::create(width, height, std::fmax((*window)->scale(), 1.0f));
  if (!made) return base::fail(made.error());
  browser::Browser& b = **made;
  b.waker = std::make_shared<pool::UiWaker>((*window)->waker());
  b.window = std::move(*window);
  open_start_tabs(b, args);
  if (profile_lock) profile_lock->set_wake([waker = b.waker] { waker->wake(); });

  auto last_paint = Clock::now();
  std::optional<Clock::duration> deadline;
  for (;;) {
    std::vector<InputEvent> batch = b.window->wait(wait_budget(b, deadline));
    for (InputEvent& e : batch) {
      if (!dispatch(b, e)) {
        session::save_browser(b);
        return {};
      }
    }
    if (profile_lock) {
      for (const settings::Handoff& handoff : profile_lock->take_handoffs()) open_handed_over(b, handoff);
    }
    deadline = after_events(b, last_paint);
  }
}

}  // namespace entry

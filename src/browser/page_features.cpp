// Permission requests and prompts, page events, notifications and page
// fullscreen on the UI thread.
#include "browser/page_features.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "base/thread.h"
#include "browser/permission_table.h"
#include "js/engine.h"
#include "page/host/host.h"
#include "page/page.h"
#include "platform/process.h"
#include "platform/window.h"
#include "pool/pool.h"

namespace features {
namespace {

using browser::Browser;
using browser::Tab;
using permissions::PermissionKind;
using Clock = std::chrono::steady_clock;

// Bounds the list in show_notification. It matters for desktop notifications whose notifier
// reports code 2, since nothing later reports a click or close that would remove them.
constexpr size_t kMaxNotifications = 64;
constexpr auto kToastLife = std::chrono::seconds(8);
constexpr auto kFullscreenHint = std::chrono::milliseconds(3500);
// Notifier threads alive at once; past this a notification shows inside the window.
constexpr int kMaxNotifiers = 16;
// Raised on the UI thread before a notifier thread is started, and lowered by that thread when it
// finishes or by the UI thread when it did not start. Both sides write it, so it is atomic.
std::atomic<int> live_notifiers{0};

// Turns a stable tab id into its current position in the tab list. Keep the id rather than the
// index across events, since positions shift when tabs close.
std::optional<size_t> tab_index(const Browser& b, uint64_t id) {
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    if (b.tabs[i].id == id) return i;
  }
  return std::nullopt;
}

// The generation sets one page load apart from the next in the same tab, so an answer meant for a
// page that has navigated away does not match its successor.
TabAddress address_of(const Tab& tab) { return {tab.id, tab.nav_generation}; }

bool is_camera_or_microphone(PermissionKind k) {
  return k == PermissionKind::Camera || k == PermissionKind::Microphone;
}

void answer(Browser& b, TabAddress to, int32_t id, const char* value) {
  queue_page_event(b, to, "permission", id, value);
}

// Requests of the same page for the same kinds share one prompt: the later id joins the waiting
// list and answer_prompt answers them together. The caller must have checked that the tab has a
// page URL, which is dereferenced here.
void open_prompt(Browser& b, const Tab& tab, const std::string& key, std::vector<PermissionKind> kinds, int32_t id) {
  TabAddress to = address_of(tab);
  for (PermissionPrompt& p : b.prompts) {
    // The kinds are compared as ordered lists, so camera then microphone and microphone then
    // camera make two prompts. Joining leaves the card as it was, hence no redraw.
    if (p.tab == to && p.kinds == kinds) {
      p.waiting.push_back(id);
      return;
    }
  }
  b.prompts.push_back({key, prompt_site_label(*tab.page_url()), std::move(kinds), {id}, to});
  b.needs_redraw = true;
}

// Ends in exactly one of three ways: an immediate "denied", an immediate grant from stored
// decisions, or a prompt that holds the id until answer_prompt runs.
void request_permission(Browser& b, size_t index, std::string_view names, int32_t id) {
  const Tab& tab = b.tabs[index];
  TabAddress to = address_of(tab);
  std::vector<PermissionKind> kinds;
  // Splits the comma-separated names. For "a,bc" the first pass takes one character from 0 and
  // moves start to 2; the second finds no comma, and substr cuts the huge length down to the rest.
  // Names that match no kind are skipped.
  for (size_t start = 0;;) {
    size_t comma = names.find(',', start);
    if (auto kind = permissions::kind_from_name(names.substr(start, comma - start))) kinds.push_back(*kind);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (kinds.empty()) return answer(b, to, id, "denied");
  bool notifications = std::ranges::find(kinds, PermissionKind::Notifications) != kinds.end();
  // Refused before the stored decisions are read, so a private tab gets no notifications even for
  // a site allowed earlier, and no prompt appears.
  if (tab.is_private && notifications) return answer(b, to, id, "denied");
  std::optional<net::Url> url = tab.page_url();
  std::optional<std::string> key = url ? host::origin_key(*url) : std::nullopt;
  // Decisions are stored per origin key, so a page without one has nowhere to keep an answer and
  // is refused.
  if (!key) return answer(b, to, id, "denied");
  std::vector<uint8_t> decisions;
  for (PermissionKind k : kinds) decisions.push_back(permissions::lookup(*key, k));
  // One blocked kind refuses the whole request, whatever the others say.
  if (std::ranges::find(decisions, 1) != decisions.end()) return answer(b, to, id, "denied");
  bool all_allowed = std::ranges::all_of(decisions, [](uint8_t d) { return d == 0; });
  bool all_open = std::ranges::all_of(decisions, [](uint8_t d) { return d == 2; });
  // The browser has no camera or microphone: a stored allow never grants them.
  if (std::ranges::any_of(kinds, is_camera_or_microphone)) {
    // Camera and microphone prompts open just when nothing is stored for the requested kinds. With
    // camera at 0 and microphone at 2, the request is denied without a prompt.
    if (!all_open) return answer(b, to, id, "denied");
    return open_prompt(b, tab, *key, std::move(kinds), id);
  }
  // A mix of allowed (0) and undecided (2) kinds falls through to a prompt that names them
  // together, and its answer is stored for each of them.
  if (all_allowed) return permissions::grant(b, to, id, kinds);
  open_prompt(b, tab, *key, std::move(kinds), id);
}

bool toast_mode() {
  const char* v = std::getenv("LARKSPAN_NOTIFY");
  return v && std::string_view(v) == "toast";
}

// Adds the notification to the list and picks who shows it: a toast inside the window, or a thread
// that talks to the desktop. The thread's outcome comes back through the inbox, which
// overlays_tick empties.
void show_notification(Browser& b, size_t index, const render::NotificationSpec& spec) {
  const Tab& tab = b.tabs[index];
  TabAddress to = address_of(tab);
  std::optional<net::Url> url = tab.page_url();
  std::optional<std::string> key = url ? host::origin_key(*url) : std::nullopt;
  // The stored decision is checked again at show time, so a permission blocked after the page
  // obtained it takes effect here. The page hears "error" instead of "show".
  if (!key || permissions::lookup(*key, PermissionKind::Notifications) != 0) {
    return queue_page_event(b, to, "notification", int32_t(spec.id), "error");
  }
  std::string site = url ? url->host : std::string();
  if (!spec.tag.empty()) {
    // A new notification replaces the tab's earlier one with the same tag. Untagged ones are left
    // to pile up, since an empty tag skips this.
    std::erase_if(b.notifications, [&](const Notification& n) { return n.tab.tab_id == tab.id && n.tag == spec.tag; });
  }
  Notification n{site, spec.title, spec.body, spec.tag, Clock::now(), b.next_notification_key++, to, spec.id,
                 false, spec.require_interaction};
  // Without a window, or when asked to, the notification shows inside the
  // window; otherwise the desktop's notification service shows it.
  if (!b.window || toast_mode()) {
    n.toast = true;
  } else {
    // The job carries its own strings and shared pointers to the inbox and the waker, so the
    // thread needs no access to the Browser, which belongs to the UI thread.
    notifications::DesktopNotification job{b.notifier, spec.title, spec.body, site, n.key, b.waker};
    // fetch_add returns the count before the increment: at 15 the thread may start as the
    // sixteenth, at 16 the slot is handed back and a toast is used. Counting first and undoing
    // keeps the test and the increment a single step.
    if (live_notifiers.fetch_add(1) >= kMaxNotifiers) {
      --live_notifiers;
      n.toast = true;
    } else if (auto thread = base::spawn_thread("notify", 256 << 10, [job = std::move(job)]() mutable {
                 notifications::run_desktop_notification(std::move(job));
                 --live_notifiers;
               })) {
      // Nobody joins the thread, as it may wait as long as the notification stays on screen. Its
      // result is matched by key later.
      thread->detach();
    } else {
      // The thread that would have lowered the count did not start, so the slot is returned here;
      // otherwise it would be lost for the rest of the run.
      --live_notifiers;
      n.toast = true;
    }
  }
  // New entries go to the back, so the front is the oldest and is the one to make room.
  if (b.notifications.size() >= kMaxNotifications) b.notifications.erase(b.notifications.begin());
  b.notifications.push_back(std::move(n));
  queue_page_event(b, to, "notification", int32_t(spec.id), "show");
  b.needs_redraw = true;
}

// The page asked for this itself, so no "close" event is queued here, unlike in dispatch_close.
void close_notification(Browser& b, const Tab& tab, uint32_t id) {
  std::erase_if(b.notifications, [&](const Notification& n) { return n.tab.tab_id == tab.id && n.id == id; });
  b.needs_redraw = true;
}

// A page enters fullscreen just when its tab is the active one; a background tab is told
// "fullscreen-exit" at once. Leaving counts only from the tab that owns fullscreen, so another tab
// cannot end it.
void set_fullscreen(Browser& b, size_t index, bool on) {
  Tab& tab = b.tabs[index];
  if (on && index == b.active_tab) {
    // 0 stands for no particular element, when the tab has no page or its document names no
    // fullscreen element.
    uint32_t element = 0;
    if (tab.page) {
      if (auto e = tab.page->document->borrow()->fullscreen_element) element = *e;
    }
    b.page_fullscreen = browser::PageFullscreen{tab.id, element};
    b.fullscreen_hint = true;
    b.fullscreen_hint_until = Clock::now() + kFullscreenHint;
  } else if (on) {
    queue_page_event(b, address_of(tab), "fullscreen-exit", 0, "");
  } else if (b.page_fullscreen && b.page_fullscreen->tab_id == tab.id) {
    b.page_fullscreen.reset();
    b.fullscreen_hint = false;
    b.fullscreen_hint_until.reset();
  }
  fullscreen::apply_window_state(b);
}

// Only the shown tab of a browser with a window writes to the clipboard, as
// a script of a document without focus is refused elsewhere.
void write_clipboard(Browser& b, size_t index, const std::string& text, int32_t id) {
  bool shown = b.window && index == b.active_tab;
  if (shown) b.set_clipboard_text(text);
  answer(b, address_of(b.tabs[index]), id, shown ? "granted" : "denied");
}

// Codes come from run_desktop_notification: 0 is a click, 1 a close without one, 3 means no
// desktop route worked. Code 2, shown without waiting for an outcome, takes the default branch and
// leaves the entry in the list.
void apply_notifier_result(Browser& b, const NotifierResult& r) {
  switch (r.code) {
    case 0: return notifications::dispatch_click(b, r.key);
    case 1: return notifications::dispatch_close(b, r.key);
    case 3:
      for (Notification& n : b.notifications) {
        if (n.key == r.key) {
          n.toast = true;
          // The toast's eight seconds count from now, not from the page's request, because the
          // failed desktop attempts may have used up part of them.
          n.created = Clock::now();
          b.needs_redraw = true;
        }
      }
      return;
    default: return;
  }
}

// A prompt whose tab closed or navigated can never be shown again: it
// leaves the queue (its page is gone, so nobody waits for the answer).
void drop_stale_prompts(Browser& b) {
  // The index moves on just when a prompt is kept. After an erase the next prompt has slid into
  // the same position and must be looked at too.
  for (size_t i = 0; i < b.prompts.size();) {
    std::optional<size_t> t = tab_index(b, b.prompts[i].tab.tab_id);
    if (t && b.tabs[*t].nav_generation == b.prompts[i].tab.generation) {
      ++i;
      continue;
    }
    b.prompts.erase(b.prompts.begin() + ptrdiff_t(i));
    b.needs_redraw = true;
  }
}

}  // namespace

void queue_page_event(Browser& b, TabAddress to, const char* kind, int32_t id, std::string value) {
  // The address is stored instead of a page pointer, so the event can wait in the queue while the
  // tab navigates or closes.
  b.pending_host_events.push_back({kind, to.tab_id, to.generation, id, std::move(value)});
  pool::wake(b.waker);
}

void handle_request(Browser& b, size_t index, const render::FeatureRequest& request) {
  // The helpers index the tab list without a check of their own and depend on this one.
  if (index >= b.tabs.size()) return;
  using R = render::FeatureRequest;
  if (auto* p = std::get_if<R::RequestPermission>(&request.value)) {
    request_permission(b, index, p->names, int32_t(p->request_id));
  } else if (auto* s = std::get_if<R::ShowNotification>(&request.value)) {
    show_notification(b, index, s->spec);
  } else if (auto* c = std::get_if<R::CloseNotification>(&request.value)) {
    close_notification(b, b.tabs[index], c->id);
  } else if (auto* f = std::get_if<R::SetFullscreen>(&request.value)) {
    set_fullscreen(b, index, f->on);
  } else if (auto* w = std::get_if<R::WriteClipboard>(&request.value)) {
    write_clipboard(b, index, w->text, int32_t(w->request_id));
  }
}

// The order matters: notifier results come first, since a code 3 creates a toast with a fresh
// start time, then expiry, and last the wait computed from the toasts that remain.
std::optional<Clock::duration> overlays_tick(Browser& b) {
  std::vector<NotifierResult> results;
  {
    // Swapping under the lock keeps it short: notifier threads can post again while the results
    // are applied, and a result that arrives later waits for the next pass.
    std::lock_guard lock(b.notifier->mutex);
    results.swap(b.notifier->results);
  }
  for (const NotifierResult& r : results) apply_notifier_result(b, r);
  auto now = Clock::now();
  // Keys are gathered first because dispatch_close erases from the very list being walked.
  std::vector<uint64_t> expired;
  for (const Notification& n : b.notifications) {
    if (n.toast && !n.require_interaction && now - n.created >= kToastLife) expired.push_back(n.key);
  }
  for (uint64_t key : expired) notifications::dispatch_close(b, key);
  drop_stale_prompts(b);
  std::optional<Clock::duration> next;
  for (const Notification& n : b.notifications) {
    if (!n.toast || n.require_interaction) continue;
    // Toasts 3 s and 7.5 s old have 5 s and 0.5 s left, so the tick returns 0.5 s. Toasts that
    // require interaction do not count, and the wait is held at zero or above.
    Clock::duration left = std::max(Clock::duration::zero(), n.created + kToastLife - now);
    if (!next || left < *next) next = left;
  }
  return next;
}

std::string prompt_site_label(const net::Url& url) {
  if (url.host.empty()) return "This file";
  return url.port ? url.host + ":" + std::to_string(*url.port) : url.host;
}

std::optional<size_t> shown_prompt(const Browser& b) {
  if (b.active_tab >= b.tabs.size()) return std::nullopt;
  // Matching the whole address, not just the tab id, keeps a prompt from the tab's previous page
  // off the new page before drop_stale_prompts removes it.
  TabAddress active = address_of(b.tabs[b.active_tab]);
  for (size_t i = 0; i < b.prompts.size(); ++i) {
    if (b.prompts[i].tab == active) return i;
  }
  return std::nullopt;
}

const char* kind_display_name(PermissionKind kind) {
  // Indexed by the enumerator's value without a bounds check, so the order must follow
  // PermissionKind and a new kind needs a name here.
  static constexpr const char* kNames[] = {"Notifications", "Location", "Camera", "Microphone", "Clipboard"};
  return kNames[size_t(kind)];
}

// Block and Allow are stored for each kind and announced to the origin's pages; Dismiss stores
// nothing and answers "prompt", so the site may ask again. The prompt leaves the queue before
// anyone is answered, and the index is not valid after this call.
void answer_prompt(Browser& b, size_t index, PromptChoice choice) {
  if (index >= b.prompts.size()) return;
  PermissionPrompt p = std::move(b.prompts[index]);
  b.prompts.erase(b.prompts.begin() + ptrdiff_t(index));
  std::optional<permissions::Decision> decision;
  if (choice == PromptChoice::Block) decision = permissions::Decision::Block;
  if (choice == PromptChoice::Allow) {
    // Allowing a prompt that includes a camera or microphone is stored as a block, in keeping with
    // request_permission, which does not grant them either.
    decision = std::ranges::any_of(p.kinds, is_camera_or_microphone) ? permissions::Decision::Block
                                                                       : permissions::Decision::Allow;
  }
  if (decision) {
    for (PermissionKind k : p.kinds) {
      // The mutable borrow lasts for one pass of the loop, so the table is free again before the
      // answers and notify_change below.
      auto table = browser::permission_table().borrow_mut();
      table->decisions[{p.origin_key, k}] = *decision;
      table->save();
    }
  }
  for (int32_t id : p.waiting) {
    if (decision == permissions::Decision::Allow) permissions::grant(b, p.tab, id, p.kinds);
    else answer(b, p.tab, id, decision ? "denied" : "prompt");
  }
  if (decision) {
    permissions::notify_change(b, p.origin_key);
    std::string names;
    // Two kinds read "Camera and Microphone", giving a status such as "Camera and Microphone
    // blocked for example.com".
    for (size_t i = 0; i < p.kinds.size(); ++i) names += (i ? " and " : "") + std::string(kind_display_name(p.kinds[i]));
    b.status_text = names + (decision == permissions::Decision::Allow ? " allowed for " : " blocked for ") + p.site_label;
  }
  b.needs_redraw = true;
}

// Computes the geometry from the current state on each call, and overlay_hit uses the same result,
// so presses follow the layout. At scale 1 in a 1000 px window the card's left edge is 330 in
// fullscreen, otherwise 158, or 414 with the side panel open.
std::optional<PromptLayout> prompt_layout(const Browser& b) {
  std::optional<size_t> shown = shown_prompt(b);
  if (!shown) return std::nullopt;
  const PermissionPrompt& p = b.prompts[*shown];
  float s = b.device_scale, W = float(b.surface.width);
  bool full = b.page_fullscreen || b.window_fullscreen;
  float top = full ? 12 * s : std::round(52 * s);
  float left = full ? (W - 340 * s) * 0.5f : 158 * s + (b.side_panel_open ? std::round(256 * s) : 0.0f);
  bool media = std::ranges::any_of(p.kinds, is_camera_or_microphone);
  bool tall = media || std::ranges::find(p.kinds, PermissionKind::Geolocation) != p.kinds.end();
  float w = 340 * s, h = (tall ? 168 : 136) * s, right = left + w;
  PromptLayout l{{left, top, w, h}, {{{right - 34 * s, top + 10 * s, 24 * s, 24 * s}, OverlayKind::Close}}};
  // For a card at top 52 and height 136, the row starts at 144 and its 32 px buttons end at 176,
  // 12 above the card's bottom. Allow and Block sit 6 px apart.
  float row = top + h - 44 * s;
  if (media) {
    l.buttons.push_back({{right - 92 * s, row, 78 * s, 32 * s}, OverlayKind::BlockOrOk});
  } else {
    l.buttons.push_back({{right - 176 * s, row, 78 * s, 32 * s}, OverlayKind::Allow});
    l.buttons.push_back({{right - 92 * s, row, 78 * s, 32 * s}, OverlayKind::BlockOrOk});
  }
  return l;
}

std::string prompt_description(const PermissionPrompt& p) {
  const auto& k = p.kinds;
  if (k.size() == 2) {
    bool cam = std::ranges::find(k, PermissionKind::Camera) != k.end();
    bool mic = std::ranges::find(k, PermissionKind::Microphone) != k.end();
    if (cam && mic) return "Use your camera and microphone";
    if (k[0] == PermissionKind::Microphone) return "Use your microphone";
    if (k[0] == PermissionKind::Camera) return "Use your camera";
  }
  // The first kind can be read without a check because request_permission answers an empty list
  // before a prompt is opened.
  switch (k[0]) {
    case PermissionKind::Notifications: return "Show notifications";
    case PermissionKind::Geolocation: return "Know your location";
    case PermissionKind::Camera: return "Use your camera";
    case PermissionKind::Microphone: return "Use your microphone";
    case PermissionKind::ClipboardRead: return "See text and images copied to the clipboard";
  }
  return "";
}

// The kinds that get a note are the ones for which prompt_layout makes the taller card. Keep the
// two tests in step, or the note has no room.
std::optional<std::string> prompt_note(const PermissionPrompt& p) {
  if (std::ranges::any_of(p.kinds, is_camera_or_microphone)) {
    return "Larkspan can't use cameras or microphones yet, so the site won't get access.";
  }
  if (std::ranges::find(p.kinds, PermissionKind::Geolocation) != p.kinds.end()) {
    return "Larkspan has no location source: allowed sites are told the position is unavailable.";
  }
  return std::nullopt;
}

std::optional<OverlayHit> overlay_hit(const Browser& b, float x, float y) {
  if (auto l = prompt_layout(b)) {
    // Buttons lie inside the card, so they are tested before it.
    for (const PromptButton& button : l->buttons) {
      if (button.rect.contains(x, y)) return OverlayHit{button.kind, 0};
    }
    if (l->box.contains(x, y)) return OverlayHit{OverlayKind::Prompt, 0};
    // While a prompt is shown toasts take no presses, even where the point is outside the card.
    return std::nullopt;
  }
  float s = b.device_scale;
  for (const notifications::ToastRect& t : notifications::toast_rects(b)) {
    const Browser::Rect& r = t.rect;
    Browser::Rect close{r.x + r.width - 30 * s, r.y + 6 * s, 24 * s, 24 * s};
    if (close.contains(x, y)) return OverlayHit{OverlayKind::ToastClose, t.key};
    if (r.contains(x, y)) return OverlayHit{OverlayKind::Toast, t.key};
  }
  return std::nullopt;
}

// Called per drawn frame, but the start time is set just when a different prompt appears. Requests
// joining a prompt go behind the first id, so they do not restart its delay.
void note_prompt_drawn(Browser& b, std::chrono::steady_clock::time_point now) {
  std::optional<size_t> shown = shown_prompt(b);
  if (!shown) {
    b.prompt_seen.reset();
    return;
  }
  const PermissionPrompt& p = b.prompts[*shown];
  int32_t first = p.waiting.empty() ? 0 : p.waiting.front();
  if (b.prompt_seen && b.prompt_seen->tab == p.tab && b.prompt_seen->first_request == first) return;
  b.prompt_seen = PromptSighting{p.tab, first, now};
}

bool prompt_takes_input(const Browser& b, std::chrono::steady_clock::time_point now) {
  std::optional<size_t> shown = shown_prompt(b);
  if (!shown || !b.prompt_seen) return false;
  const PermissionPrompt& p = b.prompts[*shown];
  int32_t first = p.waiting.empty() ? 0 : p.waiting.front();
  // The identity is compared again because the shown prompt may have changed since the last frame,
  // for instance after the one before it was answered. The old start time must not let a press
  // reach a prompt nobody has seen yet.
  return b.prompt_seen->tab == p.tab && b.prompt_seen->first_request == first &&
         now - b.prompt_seen->since >= kPromptInputDelay;
}

bool overlay_press(Browser& b, float x, float y) {
  std::optional<OverlayHit> hit = overlay_hit(b, x, y);
  if (!hit) return false;
  // Dereferenced below for the prompt's buttons alone, and overlay_hit reports those just when a
  // prompt is shown.
  std::optional<size_t> shown = shown_prompt(b);
  bool button = hit->kind == OverlayKind::Allow || hit->kind == OverlayKind::BlockOrOk || hit->kind == OverlayKind::Close;
  if (button && !prompt_takes_input(b, std::chrono::steady_clock::now())) return true;
  switch (hit->kind) {
    case OverlayKind::Allow: answer_prompt(b, *shown, PromptChoice::Allow); break;
    case OverlayKind::BlockOrOk: answer_prompt(b, *shown, PromptChoice::Block); break;
    case OverlayKind::Close: answer_prompt(b, *shown, PromptChoice::Dismiss); break;
    case OverlayKind::Prompt: break;
    case OverlayKind::Toast: notifications::dispatch_click(b, hit->key); break;
    case OverlayKind::ToastClose: notifications::dispatch_close(b, hit->key); break;
  }
  return true;
}

}  // namespace features

namespace permissions {

uint8_t lookup(std::string_view origin_key, PermissionKind kind) {
  std::pair<std::string, PermissionKind> key{std::string(origin_key), kind};
  auto table = browser::permission_table().borrow();
  auto it = table->decisions.find(key);
  // The stored enumerator is passed through as a number, so the callers' tests against 0 and 1
  // depend on the values of Decision.
  return it == table->decisions.end() ? 2 : uint8_t(it->second);
}

void grant(browser::Browser& b, features::TabAddress to, int32_t request_id, const std::vector<PermissionKind>& kinds) {
  if (std::ranges::find(kinds, PermissionKind::ClipboardRead) != kinds.end()) {
    // Without a window or clipboard text the page still gets a "clipboard" event, with empty text,
    // followed by the "permission" one.
    std::string text = b.window ? b.clipboard_text().value_or("") : std::string();
    features::queue_page_event(b, to, "clipboard", request_id, std::move(text));
  }
  features::queue_page_event(b, to, "permission", request_id, "granted");
}

void notify_change(browser::Browser& b, std::string_view origin_key) {
  for (const browser::Tab& tab : b.tabs) {
    std::optional<net::Url> url = tab.page_url();
    // An address without an origin key compares unequal to the key and is skipped. Background tabs
    // are included.
    if (!url || host::origin_key(*url) != origin_key) continue;
    features::queue_page_event(b, {tab.id, tab.nav_generation}, "permission-change", 0, "");
  }
}

}  // namespace permissions

namespace notifications {
namespace {

// In a 1000 by 800 window at scale 1 with no panels the area is 984 by 740 at (8, 52). A 300 px
// dev panel lowers the bottom from 792 to 484; the panel counts for at most 70% of the height. A
// value is returned on both paths, which toast_rects relies on.
std::optional<browser::Browser::Rect> page_area(const browser::Browser& b) {
  float s = b.device_scale;
  float W = float(b.surface.width), H = float(b.surface.height);
  auto r = [](float v) { return std::round(v); };
  if (b.page_fullscreen || b.window_fullscreen) return browser::Browser::Rect{0, 0, W, H};
  float left = b.side_panel_open ? r(256 * s) : r(8 * s);
  float right = W - r(8 * s);
  float top = r(52 * s);
  float bottom = H - r(8 * s);
  if (b.dev_panel_open) bottom -= r(8 * s) + r(std::fmin(b.dev_panel_height * s, 0.7f * H));
  return browser::Browser::Rect{left, top, std::fmax(right - left, 1.0f), std::fmax(bottom - top, 1.0f)};
}

// Takes the notification with that key out of the list.
bool take(browser::Browser& b, uint64_t key, features::Notification& out) {
  auto it = std::ranges::find_if(b.notifications, [&](const features::Notification& n) { return n.key == key; });
  // The entry may be gone already, closed by its page or pushed out by newer ones while its
  // notifier thread still waited. Removing it on first use also means a key is acted on once.
  if (it == b.notifications.end()) return false;
  out = std::move(*it);
  b.notifications.erase(it);
  return true;
}

}  // namespace

// gdbus parses its arguments as GVariant text, so a quote in a page's title would otherwise end
// the string early.
std::string gvariant_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

std::string escape_markup(std::string_view text) {
  std::string out;
  // A single pass over the input, so the ampersands of entities just written are not escaped
  // again.
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string message_text(std::string_view body, std::string_view host) {
  if (body.empty()) return std::string(host);
  if (host.empty()) return std::string(body);
  return std::string(body) + "\n" + std::string(host);
}

// Runs on the notifier thread and tries three routes in turn: notify-send waiting for an action,
// plain notify-send, then a direct D-Bus call. The code starts at 3 and keeps that value when none
// succeeds, which turns the notification into a toast.
void run_desktop_notification(DesktopNotification job) {
  std::string text = escape_markup(message_text(job.body, job.host));
  uint8_t code = 3;
  // With --wait the command lasts until the notification goes away and prints the chosen action's
  // name. The "--" keeps a title that starts with a dash from being read as an option.
  if (auto out = platform::run_capture({"notify-send", "--app-name=Larkspan", "--action=default=Open", "--wait", "--",
                                        job.title, text})) {
    size_t a = out->find_first_not_of(" \t\r\n"), z = out->find_last_not_of(" \t\r\n");
    // The trimmed output must be exactly "default" to count as a click. Blank output, as when the
    // notification is dismissed, gives 1.
    code = a != std::string::npos && out->substr(a, z - a + 1) == "default" ? 0 : 1;
  } else if (platform::run_capture({"notify-send", "--app-name=Larkspan", "--", job.title, text})) {
    code = 2;
  } else if (platform::run_capture({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                                    "--object-path", "/org/freedesktop/Notifications", "--method",
                                    "org.freedesktop.Notifications.Notify", "Larkspan", "0", "",
                                    gvariant_string(job.title), gvariant_string(text), "[]", "{}", "-1"})) {
    code = 2;
  }
  {
    // The result is posted before the wake, so the pass it triggers finds it, and the lock is
    // released first so that pass does not wait on this thread.
    std::lock_guard lock(job.inbox->mutex);
    job.inbox->results.push_back({job.id, code});
  }
  pool::wake(job.waker);
}

void dispatch_close(browser::Browser& b, uint64_t key) {
  features::Notification n;
  if (!take(b, key, n)) return;
  features::queue_page_event(b, n.tab, "notification", int32_t(n.id), "close");
  b.needs_redraw = true;
}

void dispatch_click(browser::Browser& b, uint64_t key) {
  features::Notification n;
  if (!take(b, key, n)) return;
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    // Matched by tab id alone: a click brings the tab forward even if it has navigated since,
    // while the events below still carry the old page's address.
    if (b.tabs[i].id == n.tab.tab_id) b.activate_tab(i);
  }
  features::queue_page_event(b, n.tab, "notification", int32_t(n.id), "click");
  features::queue_page_event(b, n.tab, "notification", int32_t(n.id), "close");
  b.needs_redraw = true;
}

std::vector<ToastRect> toast_rects(const browser::Browser& b) {
  std::vector<ToastRect> out;
  auto area = page_area(b);
  float s = b.device_scale;
  // Counts toasts placed, not entries visited, so desktop notifications leave no gap in the stack.
  // With the area's right edge at 992 and bottom at 792, scale 1, the newest toast is at (642,
  // 706) and the next at (642, 620).
  for (auto it = b.notifications.rbegin(); it != b.notifications.rend() && out.size() < 4; ++it) {
    if (!it->toast) continue;
    float i = float(out.size());
    out.push_back({it->key, {area->x + area->width - 350 * s, area->y + area->height - 86 * s - i * 86 * s, 340 * s,
                             76 * s}});
  }
  return out;
}

}  // namespace notifications

namespace fullscreen {

void apply_window_state(browser::Browser& b) {
  bool wanted = b.window_fullscreen || b.page_fullscreen.has_value();
  // Acts on a change alone. If the user had already chosen fullscreen, a page entering or leaving
  // it does not touch the window.
  if (wanted != b.window_shows_fullscreen) {
    b.window_shows_fullscreen = wanted;
    if (b.window) b.window->toggle_fullscreen(wanted);
  }
  b.needs_redraw = true;
}

void exit(browser::Browser& b) {
  if (!b.page_fullscreen) return;
  // Ownership is cleared before apply_window_state runs, which would otherwise still find a page
  // owner and keep the window fullscreen.
  uint64_t owner = std::exchange(b.page_fullscreen, std::nullopt)->tab_id;
  for (const browser::Tab& tab : b.tabs) {
    // An owner tab that has closed matches nothing and gets no event; the window state is still
    // restored.
    if (tab.id == owner) features::queue_page_event(b, {tab.id, tab.nav_generation}, "fullscreen-exit", 0, "");
  }
  b.fullscreen_hint = false;
  b.fullscreen_hint_until.reset();
  apply_window_state(b);
}

}  // namespace fullscreen

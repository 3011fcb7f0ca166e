// Site permissions, permission prompts, desktop notifications and page
// fullscreen on the browser side: what the browser does with the permission,
// notification and fullscreen requests of pages, and how the answers go back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser.h"
#include "page/render/snapshot.h"

namespace features {

// Appends an event for the page at `to` and wakes the UI thread; the
// page-feature service hands it to that page's scripts, or drops it when the
// page is gone.
void queue_page_event(browser::Browser& b, TabAddress to, const char* kind, int32_t id, std::string value);
// Carries out one permission, notification or fullscreen request of tab `tab`'s page.
void handle_request(browser::Browser& b, size_t tab, const render::FeatureRequest& request);
// Part of each pass of the page-feature service: notifier results, toast
// expiry and prompts of tabs that closed or navigated; the time until the
// next toast expires, or none.
std::optional<std::chrono::steady_clock::duration> overlays_tick(browser::Browser& b);

// The site a prompt names: host, with ":" and the port when the URL has one;
// "This file" without a host.
std::string prompt_site_label(const net::Url& url);
// The index of the prompt shown: the first one of the active tab's page.
std::optional<size_t> shown_prompt(const browser::Browser& b);
void answer_prompt(browser::Browser& b, size_t index, PromptChoice choice);
// "Notifications", "Location", "Camera", "Microphone", "Clipboard".
const char* kind_display_name(permissions::PermissionKind kind);

// The shown prompt's card and its buttons (close, then Allow and Block, or a
// single OK), in window pixels.
struct PromptButton {
  browser::Browser::Rect rect;
  OverlayKind kind = OverlayKind::Close;
};
struct PromptLayout {
  browser::Browser::Rect box;
  std::vector<PromptButton> buttons;
};
std::optional<PromptLayout> prompt_layout(const browser::Browser& b);
// What the prompt asks for ("Use your camera", …) and the note under it, if any.
std::string prompt_description(const PermissionPrompt& p);
std::optional<std::string> prompt_note(const PermissionPrompt& p);
// The prompt's button, the prompt itself or a toast under a window point.
std::optional<OverlayHit> overlay_hit(const browser::Browser& b, float x, float y);
// Notes that a frame drew the shown prompt (or none) at `now`; a prompt newly
// drawn starts its input delay.
void note_prompt_drawn(browser::Browser& b, std::chrono::steady_clock::time_point now);
// Whether the shown prompt's buttons take presses at `now`: it was drawn at
// least kPromptInputDelay ago.
bool prompt_takes_input(const browser::Browser& b, std::chrono::steady_clock::time_point now);
// A left press on the overlays: true when they took it. A press on the
// buttons of a prompt still in its input delay is taken and does nothing.
bool overlay_press(browser::Browser& b, float x, float y);

}  // namespace features

namespace permissions {

// 0 allow, 1 block, 2 nothing stored.
uint8_t lookup(std::string_view origin_key, PermissionKind kind);
// Answers a request as granted; a clipboard read gets the clipboard text first.
void grant(browser::Browser& b, features::TabAddress to, int32_t request_id, const std::vector<PermissionKind>& kinds);
// Tells every page of that origin that its permission states may have changed.
void notify_change(browser::Browser& b, std::string_view origin_key);

}  // namespace permissions

namespace notifications {

// The notification thread's job.
struct DesktopNotification {
  std::shared_ptr<features::NotifierInbox> inbox;
  std::string title, body, host;
  uint64_t id = 0;
  std::shared_ptr<pool::UiWaker> waker;
};
// Shows the notification through the desktop's notification service and
// reports one result code to the inbox.
void run_desktop_notification(DesktopNotification job);
// The text as a GVariant string literal: backslashes doubled, double quotes
// escaped, wrapped in double quotes.
std::string gvariant_string(std::string_view text);
// The text with "&", "<" and ">" written as entities: notification services
// read the body as markup, and a page's text must show as written.
std::string escape_markup(std::string_view text);
// The text the service shows under the title: body and host on two lines.
std::string message_text(std::string_view body, std::string_view host);

void dispatch_click(browser::Browser& b, uint64_t key);
void dispatch_close(browser::Browser& b, uint64_t key);
// The toasts drawn inside the window, newest first, at most four: key and rectangle.
struct ToastRect {
  uint64_t key = 0;
  browser::Browser::Rect rect;
};
std::vector<ToastRect> toast_rects(const browser::Browser& b);

}  // namespace notifications

namespace fullscreen {

// Ends page fullscreen: its page hears "fullscreen-exit" and the window
// returns to what the user chose.
void exit(browser::Browser& b);
// Makes the window fullscreen exactly when the user chose it or a page owns it.
void apply_window_state(browser::Browser& b);

}  // namespace fullscreen

// What the browser keeps for the permission, notification and fullscreen
// requests of pages: the open prompts, the events on their way back to pages,
// the notifications being shown and the results of notifier threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "settings/permissions.h"

namespace features {

// A tab and the navigation its page belongs to: events for a page that has
// gone are dropped.
struct TabAddress {
  uint64_t tab_id = 0;
  uint64_t generation = 0;
  bool operator==(const TabAddress&) const = default;
};

struct PermissionPrompt {
  std::string origin_key;
  std::string site_label;
  std::vector<permissions::PermissionKind> kinds;  // at least one, in request order
  std::vector<int32_t> waiting;                    // every request this prompt answers
  TabAddress tab;
};

// Which prompt the window last drew, and since when: its buttons ignore
// presses for a short while after it appears, so a click meant for the page
// (the second click of a double-click) cannot answer it.
struct PromptSighting {
  TabAddress tab;
  int32_t first_request = 0;
  std::chrono::steady_clock::time_point since;
};
inline constexpr std::chrono::milliseconds kPromptInputDelay{500};

// The user's answer to a prompt.
enum class PromptChoice : uint8_t { Block = 0, Allow = 1, Dismiss = 2 };

struct Notification {
  std::string site, title, body, tag;
  std::chrono::steady_clock::time_point created;
  uint64_t key = 0;  // the browser's own number for it
  TabAddress tab;
  uint32_t id = 0;   // the page's number for it
  bool toast = false;
  bool require_interaction = false;
};

// What a notifier thread learned: 0 activated, 1 closed, 2 shown without
// feedback, 3 could not be shown.
struct NotifierResult {
  uint64_t key = 0;
  uint8_t code = 0;
};
struct NotifierInbox {
  std::mutex mutex;
  std::vector<NotifierResult> results;
};

// What lies under a window point among the page overlays.
enum class OverlayKind : uint8_t { Allow = 0, BlockOrOk = 1, Close = 2, Prompt = 3, Toast = 4, ToastClose = 5 };
struct OverlayHit {
  OverlayKind kind = OverlayKind::Prompt;
  uint64_t key = 0;  // the toast's key
  bool operator==(const OverlayHit&) const = default;
};

}  // namespace features

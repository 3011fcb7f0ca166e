// The windows a tab's scripts reach in other tabs: those a document opened
// with window.open, known to its scripts by handle, and the tab's opener.
// Scripts ask through the page's host; the browser carries out what they ask
// on the UI thread, which is also the only thread that reads these records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "js/clone.h"
#include "net/url.h"

namespace page {

// The handle by which a tab's scripts reach the tab that opened it; the
// windows a document opens get the numbers after it.
inline constexpr uint32_t kOpenerHandle = 0;

// What a script asks of another tab's window (or, for CloseSelf, its own).
struct WindowAction {
  enum class Verb : uint8_t { Post, Close, CloseSelf, Focus, Navigate, DropOpener };
  Verb verb = Verb::Post;
  uint32_t handle = kOpenerHandle;
  net::Url url;  // Navigate
  bool replace = false;
  // Post: the message, the sender's origin as scripts see it, and the origin
  // the recipient must have (none for "*").
  std::shared_ptr<js::clone::CloneRecord> data;
  std::string origin;
  std::optional<std::string> target_origin;
};

// One document's popups: the handles given out so far, those whose tab has
// closed, and what its scripts asked since the browser last looked.
struct DocumentWindows {
  uint32_t next_handle = kOpenerHandle + 1;
  std::unordered_set<uint32_t> closed;
  std::vector<WindowAction> outbox;
};

// A tab's link to the tab whose script opened it; it outlives the tab's
// documents, as the opener belongs to the tab, not to one page.
struct TabOpener {
  bool present = false;        // window.opener reaches a tab
  bool closed = false;         // that tab has closed since
  bool script_opened = false;  // opened by window.open: its scripts may close it
  std::string name;            // the name it was opened under
};

}  // namespace page

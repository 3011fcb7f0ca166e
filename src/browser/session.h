// The session file "session.txt": the open tabs and tab groups kept from one run to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url.h"

namespace browser {
struct Browser;
}

namespace session {

struct Group {
  std::string title;
  uint64_t id = 0;
  uint64_t color = 0;
  bool collapsed = false;
};

struct TabEntry {
  net::Url url;
  bool pinned = false;
  std::optional<uint64_t> group;
};

struct Session {
  uint64_t active = 0;
  std::vector<Group> groups;
  std::vector<TabEntry> tabs;
};

// The file text: the active line, the group lines, the tab lines.
std::string to_text(const Session& s);
// Reads a file text; bad lines are skipped, groups named after their tabs leave those tabs ungrouped.
// Absent when the text is not valid UTF-8.
std::optional<Session> parse(std::string_view text);

// Writes "session.txt" in `dir` through a temporary sibling, so a crash mid-write
// never leaves a truncated session; failures are silent.
void save(const std::string& dir, const Session& s);
// Reads "session.txt" in `dir`; absent when missing, unreadable or not UTF-8.
std::optional<Session> load(const std::string& dir);

// The browser's normal tabs and groups as a session: written when the window closes.
Session of_browser(const browser::Browser& b);
void save_browser(const browser::Browser& b);
// Opens the saved tabs (loading at once) with their groups and pins; one
// new-tab page when nothing usable was saved.
void restore(browser::Browser& b);

}  // namespace session

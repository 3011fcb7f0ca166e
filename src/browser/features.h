// The UI thread's page-feature service: host events delivered to pages, every
// tab's queued page requests carried out, page script ticks and the memory saver.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace browser {
struct Browser;
}

namespace features {

// One pass of the service; the time until its earliest deadline, or none.
std::optional<std::chrono::steady_clock::duration> tick(browser::Browser& b);

// Carries out everything the page of tab `index` queued: console lines,
// requests and style sheets. Nothing for an index out of range or a tab without a page.
void handle_page_requests(browser::Browser& b, size_t index);

// For passes that do not redraw: the active page's due work, then its requests.
void tick_active_page(browser::Browser& b);

// Tells the open pages that the permissions of `site` (empty: every site) changed.
void permissions_changed(browser::Browser& b, std::string_view site);

// The memory saver's check: discards idle background tabs at most every 30 s;
// the time until the next check, or none when it is off.
std::optional<std::chrono::steady_clock::duration> memory_saver(browser::Browser& b);

}  // namespace features

// The memory saver: background tabs nobody looked at for a while lose their
// page and keep their history, title and scroll position; activating such a
// tab loads its current entry again.
#include "browser/browser.h"
#include "browser/features.h"
#include "page/page.h"

namespace features {
namespace {

using browser::Browser;
using browser::Clock;

constexpr auto kCheckEvery = std::chrono::seconds(30);

// The two tabs of the split view, while both show and one of them is active.
bool in_visible_pair(const Browser& b, const browser::Tab& tab) {
  if (!b.split || b.window_fullscreen || b.page_fullscreen) return false;
  const browser::SplitView& s = *b.split;
  if (s.left == s.right || !b.tabs.size()) return false;
  bool left = false, right = false;
  for (const browser::Tab& t : b.tabs) {
    left = left || t.id == s.left;
    right = right || t.id == s.right;
  }
  uint64_t active = b.active_tab < b.tabs.size() ? b.tabs[b.active_tab].id : 0;
  bool shown = left && right && (active == s.left || active == s.right);
  return shown && (tab.id == s.left || tab.id == s.right);
}

void discard(Browser& b, browser::Tab& tab) {
  std::shared_ptr<page::Page> page = std::move(tab.page);
  if (tab.history_index < tab.history.size()) tab.history[tab.history_index].scroll_y = page->scroll_y;
  tab.discarded_title = page->title;
  tab.net_log.clear();
  tab.console.clear();
  page.reset();
  b.needs_redraw = true;
}

}  // namespace

std::optional<Clock::duration> memory_saver(Browser& b) {
  settings::MemorySaver level = b.settings.memory_saver;
  if (level == settings::MemorySaver::Off) return std::nullopt;
  auto now = Clock::now();
  if (now - b.memory_saver_swept >= kCheckEvery) {
    b.memory_saver_swept = now;
    auto threshold = level == settings::MemorySaver::Balanced ? std::chrono::seconds(1800) : std::chrono::seconds(300);
    for (size_t i = 0; i < b.tabs.size(); ++i) {
      browser::Tab& tab = b.tabs[i];
      if (now - tab.last_active < threshold || i == b.active_tab || in_visible_pair(b, tab)) continue;
      if (!tab.page || tab.busy || tab.form_edited) continue;
      discard(b, tab);
    }
  }
  return std::max(Clock::duration::zero(), kCheckEvery - (now - b.memory_saver_swept));
}

}  // namespace features

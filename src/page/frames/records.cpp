// The frame records' own operations: an element's source and sandbox, a
// frame's navigation history, finding a frame by name, the result queue.
#include <algorithm>

#include "net/ascii.h"
#include "page/frames/frame.h"
#include "page/sandbox.h"
#include "page/pdfview.h"

namespace page {

// Load jobs push here from worker threads while another thread takes, so items_ is touched only
// under the mutex.
void FrameResultQueue::push(FrameResult result) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(result));
}

// Swapping in an empty vector under the lock hands out the results in push order and makes sure no
// result is taken twice.
std::vector<FrameResult> FrameResultQueue::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(items_, {});
}

// The answer may be out of date once the lock is released; a push can follow at once.
bool FrameResultQueue::empty() {
  std::lock_guard lock(mutex_);
  return items_.empty();
}

FrameCount::FrameCount(const std::shared_ptr<FrameTree>& tree) : tree_(tree) {
  if (tree) ++tree->frames_created;
}

// The count already held is given back before the other's is taken over. Without the self check,
// release() would drop the very count being kept.
FrameCount& FrameCount::operator=(FrameCount&& other) noexcept {
  if (this != &other) {
    release();
    tree_ = std::exchange(other.tree_, {});
  }
  return *this;
}

// Emptying tree_ first makes a second release do nothing. The tree is held weakly, so one that is
// already gone is skipped.
void FrameCount::release() {
  auto tree = std::exchange(tree_, {}).lock();
  if (tree && tree->frames_created > 0) --tree->frames_created;
}

}  // namespace page

namespace page::frames {
namespace {

bool ascii_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && ascii_white(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_white(s.back())) s.remove_suffix(1);
  return s;
}

// Only scheme and path are compared, so about:blank#top counts too.
bool is_about_blank(const net::Url& url) { return url.scheme == "about" && url.path == "blank"; }

}  // namespace

FrameSource frame_source(const dom::Document& doc, dom::NodeId element, const net::Url& base_url) {
  const dom::ElementData* e = doc.element(element);
  if (!e) return std::monostate{};
  bool iframe = e->name == "iframe";
  // On an iframe srcdoc wins over src, even when its value is empty; on other elements it is
  // ignored.
  if (auto srcdoc = e->get_attribute("srcdoc"); srcdoc && iframe) return Srcdoc{std::string(*srcdoc)};
  auto src = e->get_attribute(iframe ? std::string_view("src") : pdfview::embedded_address_attribute(*e));
  if (!src) return std::monostate{};
  std::string_view text = trim(*src);
  if (text.empty()) return std::monostate{};
  auto url = base_url.join(text);
  if (!url) return std::monostate{};
  const std::string& s = url->scheme;
  if (s == "http" || s == "https" || s == "data" || s == "file" || s == "blob") return *url;
  // about:blank falls through to the same empty result as a missing, blank or unparsable address.
  if (s == "about" && !is_about_blank(*url)) return *url;
  if (s == "javascript") return JavascriptSource{url->serialize()};
  return std::monostate{};
}

SandboxFlags sandbox_flags(const dom::Document& doc, dom::NodeId element, const SandboxFlags& parent) {
  const dom::ElementData* e = doc.element(element);
  auto value = e ? e->get_attribute("sandbox") : std::nullopt;
  // Without the attribute, a sandboxed parent's flags pass down unchanged.
  if (!value) return parent.sandboxed ? parent : SandboxFlags{};
  return within(parse_sandbox(*value), parent);
}

void record_history(ChildFrame& frame, const net::Url& url, bool replace) {
  auto& h = frame.history;
  // The first entry is stored whatever `replace` says, as there is nothing to replace yet.
  if (h.empty()) {
    h.push_back(url);
    frame.history_index = 0;
    return;
  }
  if (replace) {
    if (frame.history_index < h.size()) h[frame.history_index] = url;
    return;
  }
  // A lone about:blank gives way to the first real address, so going back does not land on it.
  if (h.size() == 1 && is_about_blank(h[0])) {
    h[0] = url;
    frame.history_index = 0;
    return;
  }
  // A new navigation drops the forward entries: with A, B, C and index 1, adding D leaves A, B, D
  // and index 2.
  if (frame.history_index + 1 < h.size()) h.resize(frame.history_index + 1);
  h.push_back(url);
  // Past the limit the oldest entry goes, which is why the index is worked out from the size
  // afterwards.
  if (h.size() > kMaxHistory) h.erase(h.begin());
  frame.history_index = h.size() - 1;
}

FrameHandle find_by_name(FrameTree& tree, std::string_view name) {
  std::erase_if(tree.frames, [](const WeakFrameHandle& w) { return w.expired(); });
  for (const WeakFrameHandle& weak : tree.frames) {
    FrameHandle frame = weak.lock();
    // A frame borrowed at this moment is passed over, so its name is not found during that time.
    if (!frame || frame->is_borrowed()) continue;
    // A script-given window name joins with the script engine's frame table;
    // until then a frame is known by its element's name.
    if (frame->borrow()->name == name) return frame;
  }
  return nullptr;
}

}  // namespace page::frames

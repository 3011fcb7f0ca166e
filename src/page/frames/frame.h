// Child frames: the records a page keeps for its iframe elements, and the
// operations that load, commit, attach and service them on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "page/jobs.h"
#include "page/page.h"

namespace page {

// The srcdoc markup of an iframe, or of a load asked for with it.
struct Srcdoc {
  std::string text;
  bool operator==(const Srcdoc&) const = default;
};

// An iframe whose src is a javascript: URL (its text). Its code runs in the
// frame's document when that is of the parent's origin (the initial
// about:blank one is); a frame showing another origin's document keeps it:
// no page may blank another origin's frame, or run code in it, that way.
struct JavascriptSource {
  std::string url;
  bool operator==(const JavascriptSource&) const = default;
};

// What an iframe element asks to show: nothing (about:blank), a URL, its
// srcdoc markup, or a javascript: URL.
using FrameSource = std::variant<std::monostate, net::Url, Srcdoc, JavascriptSource>;

// Whether the source loads nothing of its own: none, or a javascript: URL.
inline bool shows_nothing(const FrameSource& source) {
  return std::holds_alternative<std::monostate>(source) || std::holds_alternative<JavascriptSource>(source);
}

// What a frame load is asked to do.
struct BlankLoad {};
struct UrlLoad {
  net::Url url;
  std::optional<std::vector<uint8_t>> body;  // sent as a form POST when present
  bool post = false;
  std::string body_type;  // the body's encoding; empty for urlencoded
  // The document that asked for the load (a script or a link inside the
  // frame): its URL is the referrer. Absent when the parent's element asked.
  std::optional<net::Url> initiator;
};
using FrameNavigation = std::variant<BlankLoad, Srcdoc, UrlLoad>;

struct FrameBox {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const FrameBox&) const = default;
};

// Counts a frame among its tree's live frames for as long as the frame
// exists, however it goes: its element removed, its parent page replaced or
// dropped.
class FrameCount {
 public:
  FrameCount() = default;
  explicit FrameCount(const std::shared_ptr<FrameTree>& tree);
  FrameCount(FrameCount&& other) noexcept : tree_(std::exchange(other.tree_, {})) {}
  FrameCount& operator=(FrameCount&& other) noexcept;
  ~FrameCount() { release(); }

 private:
  void release();
  std::weak_ptr<FrameTree> tree_;
};

// One iframe element's browsing context. The parent's PageState owns it; the
// FrameTree lists it weakly.
struct ChildFrame {
  dom::NodeId element = 0;
  uint64_t frame_id = 0;
  std::string name;
  std::optional<BrowsingContext> context;
  Page page;
  FrameSource source;
  std::optional<FrameNavigation> deferred;  // a lazy frame's first load
  // A javascript: source given and not run yet: it runs at the frame's next
  // service, after the parent's script that gave it.
  std::optional<std::string> javascript_due;
  std::vector<net::Url> history;
  uint64_t history_index = 0;
  float viewport_width = 300, viewport_height = 150;
  std::optional<FrameBox> layout_box;   // parent page CSS px
  std::optional<FrameBox> painted_box;  // parent viewport coordinates
  SandboxFlags sandbox;
  bool loading = false;
  bool load_event_pending = true;
  // Since when a frame page without a realm has been waiting for its own
  // frames before its load event.
  std::optional<std::chrono::steady_clock::time_point> inner_wait_since;
  uint64_t load_generation = 0;
  std::optional<dom::NodeId> hovered_link;
  render::RequestQueue requests;
  FrameCount counted;
};

// A frame's cell, with its element readable while the frame is in use.
struct FrameCell : base::Cell<ChildFrame> {
  FrameCell() = default;
  explicit FrameCell(dom::NodeId element_) : element(element_) {}
  const dom::NodeId element = 0;
};

// A style sheet a frame's page asked for late, with its imports.
struct FrameSheet {
  net::Url url;
  std::string name;  // the link's sheet name
  std::optional<SheetEntry> sheet;  // absent when the fetch or its integrity check failed
  SheetFailure failure = SheetFailure::Status;  // why there is no sheet
};

// A web font fetched for a frame (bytes only for a 2xx answer).
struct FrameFont {
  FontRequest font;
  pool::NetLogEntry entry;
  std::optional<net::Bytes> bytes;
};

// An image fetched for a frame's page (no picture when it did not load or decode).
struct FrameImage {
  std::string request_key;
  std::shared_ptr<const image::Image> image;
  std::optional<std::pair<uint32_t, uint32_t>> natural_size;
  std::shared_ptr<const svg::Document> svg;  // the document of an SVG picture
  bool shared = false;                        // the page may read it (see DecodedImage)
  bool foreign = false;                       // of or through another origin (see DecodedImage)
};

// One result for a frame: a whole document, or one of its subresources.
struct FrameResult {
  using Payload = std::variant<std::unique_ptr<LoadOutcome>, FrameSheet, FrameFont, FrameImage>;
  uint64_t frame_id = 0;
  uint64_t load_generation = 0;
  Payload payload;
};

// The results pool jobs leave for the frames of one tree.
struct FrameResultQueue {
  void push(FrameResult result);
  std::vector<FrameResult> take();
  bool empty();

 private:
  std::mutex mutex_;
  std::vector<FrameResult> items_;
};

}  // namespace page

namespace page::frames {

inline constexpr size_t kMaxHistory = 50;
inline constexpr uint32_t kMaxFrames = 32;
inline constexpr uint32_t kMaxDepth = 4;
inline constexpr float kLazyMargin = 1250;
inline constexpr const char* kSubdocument = "subdocument";
// Console levels of the lines frames raise (ConsoleLine::level).
inline constexpr uint8_t kInfo = 0, kWarning = 1;

// ---- records ----

// What the element asks to show, resolved against `base_url`.
FrameSource frame_source(const dom::Document& doc, dom::NodeId element, const net::Url& base_url);
// The effective sandbox of an iframe element inside a page with `parent` flags.
SandboxFlags sandbox_flags(const dom::Document& doc, dom::NodeId element, const SandboxFlags& parent);
// Records a navigation in the frame's history (at most 50 entries).
void record_history(ChildFrame& frame, const net::Url& url, bool replace);
// The first live frame of the tree with that name, byte for byte.
FrameHandle find_by_name(FrameTree& tree, std::string_view name);

// ---- loading and committing ----

// Hands a request-log entry to the tree's log.
void log_request(const FrameTree& tree, pool::NetLogEntry entry);
// Whether a document with this embedding policy ("xfo ..." and "fa ..."
// pieces joined by ";") may be shown under every one of its ancestors.
bool embedding_allowed(std::string_view policy, const EmbedderOrigin& frame,
                       const std::vector<EmbedderOrigin>& ancestors, const std::string& tree_site);

void load_frame(const PageState& parent, ChildFrame& frame, FrameNavigation navigation, bool replace);
LoadOutcome blank_document(const net::Url& base_url);
// The empty error document a frame shows in place of one it may not load or
// show: of an opaque origin, as another site's page would be.
LoadOutcome refused_document(const net::Url& base_url);
std::optional<net::Url> frame_referrer(const PageState& state);
// The policy of a frame's document request: its element's referrerpolicy
// attribute, else the embedding document's.
net::ReferrerPolicy frame_referrer_policy(const PageState& state, dom::NodeId element);
Page commit_frame_document(const PageState& parent, LoadOutcome outcome, const std::optional<BrowsingContext>& context,
                           const SandboxFlags& sandbox, float viewport_width, float viewport_height);
void commit_frame_load(Page& parent, ChildFrame& frame, LoadOutcome outcome);

// ---- attaching ----

void attach_frames(Page& page);
bool create_frame(PageState& state, dom::NodeId element, std::optional<BrowsingContext> context);
// Writes each frame's box from the parent's layout and starts lazy loads
// that came near the visible area.
void place_frames(Page& page);

// ---- servicing ----

// Drains the tree's results into the page's frames at every depth, services
// their requests and attaches new frames; true when something changed.
bool tick_frames(Page& page);
void process_frame_requests(Page& page, ChildFrame& frame);
void navigate_frame(const PageState& state, ChildFrame& frame, const net::Url& url, bool post,
                    std::optional<std::vector<uint8_t>> body, std::string body_type = {},
                    std::optional<net::Url> initiator = std::nullopt);
bool any_frame_busy(const Page& page);
// Whether the page, or a page in one of its frames, changed its document
// since its frames were last matched to its iframes: only servicing the
// tree attaches the frames a new document (or a script) brought.
bool attach_due(const Page& page);
// Whether a frame of the page still owes its load event: one loading or
// settling, or an iframe not attached yet that the tree's limits let in. A
// lazy frame that has not started owes none.
bool loads_owed(const PageState& state);

}  // namespace page::frames

// The live document of a tab or child frame: its document, rendering state,
// script-host records and the per-frame update, tick and paint.
#pragma once

#include <chrono>
#include <limits>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "adblock/shields.h"
#include "js/text_selection.h"
#include "page/forms.h"
#include "page/jobs.h"
#include "page/outcome.h"
#include "page/render/render.h"
#include "page/windows.h"
#include "paint/painter.h"

namespace paint {
struct SvgEntry;
}  // namespace paint

namespace raster {
struct Surface;
class ScaledImageCache;
}  // namespace raster
namespace js {
class Host;
class ScriptEngine;
struct SessionAreas;
}  // namespace js

namespace page {

// What the shell (or, for a frame, the parent page) lends a committed page.
struct PageServices {
  std::optional<std::filesystem::path> storage_folder;  // absent for private tabs
  // The tab's sessionStorage areas, which its pages share; none in frames,
  // which share their page's.
  std::shared_ptr<js::SessionAreas> session_storage;
  std::optional<net::Url> referrer;                     // http and https only
  std::shared_ptr<net::NetClient> client;
  std::shared_ptr<pool::WorkerPool> pool;
  std::shared_ptr<NetLogSink> net_log;
  std::shared_ptr<text::TextContext> text;
  std::shared_ptr<shields::ShieldsState> shields;
  std::shared_ptr<pool::UiWaker> waker;
  std::pair<float, float> viewport{0, 0};  // CSS px
  float device_scale = 1;
  // Makes the script host of a committed page; without one the page runs no
  // scripts. The shell supplies it (the host belongs to a library above this one).
  std::function<std::shared_ptr<js::Host>(const class Page&)> script_host;
  // A top-level page's link to the tab that opened its tab; none in frames.
  std::shared_ptr<TabOpener> opener;
};

// A child frame's shared cell (page/frames/frame.h): a non-template class, so
// that the handles below can be held while it is still incomplete.
struct FrameCell;
struct FrameResultQueue;
using FrameHandle = std::shared_ptr<FrameCell>;
using WeakFrameHandle = std::weak_ptr<FrameCell>;

// Whether a document is sandboxed and what its sandbox allows. A top-level
// page has all false.
struct SandboxFlags {
  bool sandboxed = false;
  bool allow_scripts = false;
  bool allow_same_origin = false;
  bool allow_forms = false;
  bool allow_popups = false;
  bool allow_top_navigation = false;
  // Granted by "allow-top-navigation-by-user-activation" alone: a script
  // navigates the top only just after the user clicked or pressed a key.
  bool top_navigation_needs_activation = false;
  // The windows the document opens leave its sandbox behind.
  bool allow_popups_to_escape_sandbox = false;
  // The document may show dialogs: alert() and print().
  bool allow_modals = false;
  // The document, and navigations of its frame, may save files.
  bool allow_downloads = false;
  bool operator==(const SandboxFlags&) const = default;
};

// The browsing context scripts see for a frame: the parent realm's frame
// table (owned by the script engine) and the frame's id in it.
struct BrowsingContext {
  std::shared_ptr<void> table;
  uint32_t id = 0;
};

// A document's origin as embedding rules compare it: "scheme://host[:port]",
// or "null" for an opaque origin, and its host.
struct EmbedderOrigin {
  std::string text;
  std::string host;
  static EmbedderOrigin of_url(const net::Url& url);
  bool operator==(const EmbedderOrigin&) const = default;
};

// Whether a document of `chain` (parent first, the top-level page last)
// other than the top-level page is of another site, scheme included, than
// it (an opaque top-level page is a site no other shares): below such a
// frame a document is a third party's.
bool crosses_sites(const std::vector<EmbedderOrigin>& chain);

// What a top-level page shares with every frame below it, at every depth:
// the page's services, the frame result queue, and the tree-wide counters.
// Lives on the UI thread; jobs only ever hold `results`.
struct FrameTree {
  std::string site;  // registrable domain of the top-level page
  // For a top-level page of an opaque origin: the site its frames' storage
  // is partitioned by, made when the first needs it.
  std::string opaque_site;
  std::optional<std::filesystem::path> storage_dir;
  std::shared_ptr<net::NetClient> client;
  std::shared_ptr<pool::WorkerPool> pool;
  std::shared_ptr<NetLogSink> request_log;
  std::shared_ptr<text::TextContext> text;
  std::shared_ptr<shields::ShieldsState> shields;
  std::shared_ptr<pool::UiWaker> waker;
  float device_scale = 1;
  std::shared_ptr<FrameResultQueue> results;
  render::RequestQueue top_requests;  // the top-level page's own queue
  std::set<std::string> requested_fonts;
  std::unordered_map<std::string, bool> font_outcomes;  // by URL: whether the font arrived and was taken
  uint32_t frames_created = 0;  // live child frames of the whole tree
  uint64_t next_frame_id = 1;
  std::vector<WeakFrameHandle> frames;
  bool frames_changed = false;
  bool limit_reported = false;
  std::shared_ptr<ImageBudget> images = std::make_shared<ImageBudget>();  // the whole tree's pictures
  // The whole tree's canvases, those of its frames' workers too.
  std::shared_ptr<image::SurfaceBudget> canvases = std::make_shared<image::SurfaceBudget>();
  // Makes the script host of a frame page (the top-level page's maker).
  std::function<std::shared_ptr<js::Host>(const class Page&)> script_host;
};

// What the frame code passes when it commits a document into a child frame.
struct FrameContext {
  std::optional<std::string> origin;  // replaces the document's own origin
  bool scripts_disabled = false;
  std::shared_ptr<FrameTree> tree;
  std::optional<BrowsingContext> context;
  // No context yet: the parent's realm, which gives it, waits until first
  // needed, and the frame's realm waits for it.
  bool context_later = false;
  uint32_t depth = 0;
  SandboxFlags sandbox{};
  std::vector<EmbedderOrigin> ancestors;  // the embedding documents, parent first
};

// A page's shared mutable record: its addresses, document and child frames.
struct PageState {
  net::Url url;
  net::Url base_url;
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;  // the document's
  std::shared_ptr<const net::csp::Policies> content_security;       // the document's, if any
  std::shared_ptr<net::csp::RefusalQueue> csp_later;                // the page's: told at its script turn
  std::optional<uint32_t> frame_id;  // the realm's own browsing-context id
  render::SharedDocument document;
  uint64_t iframe_rect_generation = 0;
  std::unordered_map<dom::NodeId, render::ElementRect> iframe_rects;
  std::shared_ptr<FrameTree> tree;  // none: the page gets no frames
  uint32_t depth = 0;               // 0 for a top-level page
  SandboxFlags sandbox{};
  std::vector<FrameHandle> frames;
  std::vector<ConsoleLine> notices;  // moved to the page's console by the attach pass
  std::optional<uint64_t> attach_marker;
  std::optional<dom::NodeId> focused_frame;
  EmbedderOrigin origin;  // an about: frame document has its parent's
  std::vector<EmbedderOrigin> ancestors;
  // The page's realm waits until first needed; its frames get their
  // browsing contexts when it is made.
  bool contexts_later = false;
};

// Everything a page paints with that belongs to the browser window.
// A page's form control states, shared with its script host. A page moved
// from is left with empty states of its own, never with none. Each change
// the page makes itself (not through its script host) counts an edit, which
// tells the script's kept answers about the states to be made again.
class SharedFormState {
 public:
  SharedFormState() = default;
  SharedFormState(SharedFormState&& other)
      : states_(std::exchange(other.states_, std::make_shared<FormState>())),
        edits_(std::exchange(other.edits_, std::make_shared<uint64_t>(0))),
        selections_(std::exchange(other.selections_, std::make_shared<js::TextSelections>())) {}
  SharedFormState& operator=(SharedFormState&& other) {
    states_ = std::exchange(other.states_, std::make_shared<FormState>());
    edits_ = std::exchange(other.edits_, std::make_shared<uint64_t>(0));
    selections_ = std::exchange(other.selections_, std::make_shared<js::TextSelections>());
    return *this;
  }
  FormState& operator*() const { return *states_; }
  FormState* operator->() const { return states_.get(); }
  const std::shared_ptr<FormState>& shared() const { return states_; }
  // The states, counting a change to them.
  FormState& edit() const {
    ++*edits_;
    return *states_;
  }
  std::shared_ptr<const uint64_t> edits() const { return edits_; }
  // The text controls' selections, which the window's editing and the
  // scripts both move.
  js::TextSelections& selections() const { return *selections_; }
  const std::shared_ptr<js::TextSelections>& shared_selections() const { return selections_; }

 private:
  std::shared_ptr<FormState> states_ = std::make_shared<FormState>();
  std::shared_ptr<uint64_t> edits_ = std::make_shared<uint64_t>(0);
  std::shared_ptr<js::TextSelections> selections_ = std::make_shared<js::TextSelections>();
};

struct PaintInputs {
  PaintInputs(raster::Surface& surface_, text::TextContext& text_, raster::ScaledImageCache& scaled_images_)
      : surface(surface_), text(text_), scaled_images(scaled_images_) {}
  raster::Surface& surface;
  text::TextContext& text;
  raster::ScaledImageCache& scaled_images;
  float device_scale = 1;
  float tab_zoom = 1;
  bool dark_theme = false;
  bool active = true;               // the active tab (hover, caret and wide scrollbar)
  bool scrollbar_hot = false;       // pointer over the page scrollbar strip, or dragging it
  std::optional<dom::NodeId> hovered_link;
  bool caret_on = false;            // the caret blink phase
  // Nobody sees this frame (a headless run paints its screenshot later): a
  // page whose paint changes nothing but pixels is brought up to date and
  // left unpainted (see paint_window).
  bool unseen = false;
  // Image loads: the tab's jobs target, its network log and Shields.
  pool::WorkerPool* pool = nullptr;
  const TabTarget* target = nullptr;
  shields::ShieldsState* shields = nullptr;
  std::vector<pool::NetLogEntry>* net_log = nullptr;
};

// What a committed document hands its script realm.
struct ScriptStart {
  std::vector<ScriptRecord> scripts;
  std::vector<std::string> import_maps;
  std::unordered_map<std::string, std::string> module_sources;
};

struct PageRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// How the console line begins that tells of a page replaced by an error
// page after its boxes were dropped (Page::failure).
inline constexpr std::string_view kPageDropped = "Page dropped:";

class Page {
 public:
  static uint64_t next_paint_id();
  // For a process about to exit: the page's document and rendering state
  // (its tree of nodes, styles and boxes) are kept to the end instead of
  // being freed piece by piece when the page goes, since the exit hands all
  // the memory back at once. Everything else the page does as it ends (its
  // realm saving storage, its workers stopping) happens as on any close.
  // Builds that check memory (sanitizers) free them as usual.
  static void keep_trees_until_exit(const Page& page);
  // Turns a loaded document into a live page. Never fails.
  static Page commit_document(LoadOutcome outcome, shields::ShieldsState& shields,
                              std::optional<PageServices> services, std::optional<FrameContext> frame);

  // Restyles and lays out as needed for a viewport in CSS px; returns the
  // image URLs the page needs loaded now.
  std::vector<std::string> update(text::TextContext& text, float width, float height);
  // Advances animations and re-renders at the last viewport; true when the
  // window should be repainted.
  bool tick(text::TextContext& text);
  bool has_pending_work() const;
  // How long until an animation now in its start delay needs frames.
  std::optional<std::chrono::nanoseconds> animation_delay_left() const;
  // Why the page's boxes were dropped (they could not be built, laid out
  // or painted in the memory there is); none while it renders.
  std::optional<std::string> failure() const;
  // Keeps a decoded page image and publishes its size to layout, which runs
  // again when the size is new or changed. Files a decoded image; `natural_size` is its layout size in CSS px when
  // that is not its pixel size (SVG pictures), (0, ratio × 65536) for one
  // with only an aspect ratio. `svg` is the document an SVG picture was drawn
  // from, which painting draws again at the size the picture is shown.
  // `shared`: the server lets the page read the picture's pixels; `foreign`:
  // the answer came from or through another origin than the page's.
  void store_decoded_image(const std::string& url, std::shared_ptr<const image::Image> image,
                           std::optional<std::pair<uint32_t, uint32_t>> natural_size = std::nullopt,
                           std::shared_ptr<const svg::Document> svg = nullptr, bool shared = false,
                           bool foreign = false);
  // Records the end of an image load; true when the page was waiting for it.
  bool mark_url_state(const std::string& url, bool ok);
  void queue_image_events(const std::vector<ImageSettled>& results);
  // Takes the image URLs the document's policy refuses (img-src) out of
  // `urls`, which are never requested; each is told and settles as failed.
  std::vector<ImageSettled> refuse_images(std::vector<std::string>& urls);
  // Reads the blob: pictures among `urls` from the page's blob store into
  // `blob_images`; one of another origin, or that the store no longer holds
  // (revoked), is taken out of `urls` and settles as failed.
  std::vector<ImageSettled> read_blob_images(std::vector<std::string>& urls);
  // Takes the web fonts the document's policy refuses (font-src) out of
  // `fonts`, which are never requested, telling each; the rest ask the
  // policy at each redirect.
  void refuse_fonts(std::vector<FontRequest>& fonts) const;
  // The web fonts the document's text or scripts asked for since the last
  // call, as requests; those its policy refuses fail at once.
  std::vector<FontRequest> take_due_fonts();
  // Notes that the fetch of the face source `url` ended, when the document
  // is waiting for it.
  void font_settled(const std::string& url, bool loaded);
  // Whether the document's policy refuses a submission to `action` that no
  // script made (form-action); a refusal is told.
  bool refuses_form_action(const net::Url& action);
  // Tells the page's scripts and console what the document's policy refused
  // as its sheets and style attributes were read, and at the redirects and
  // frames of its requests.
  void tell_policy_refusals();
  // What a request of the page's for `requested` (a use of `effective`)
  // asks of each URL a redirect leads it to; none without a policy.
  net::csp::RedirectCheck hop_check(std::string effective, std::string what, const net::Url& requested) const;
  // Whether the page's load is still going: a picture it asked for still
  // loading, its load event not yet fired, or a fetch of its scripts still
  // without an answer.
  bool load_going() const;
  // Whether the document's origin is opaque (sandboxed without
  // allow-same-origin, a data: document): its requests go as "null"'s.
  bool opaque_origin() const;
  // The page's document, or a frame above it, is of another site than the
  // top-level page: its requests are a third party's.
  bool third_party() const;

  // Paints the page (or, without one, the empty tab) into `rect`, device px,
  // then starts the image loads the update asked for.
  static void paint(PaintInputs& in, Page* page, const PageRect& rect);
  // Scrolls to the element a URL fragment names, when it has a box.
  void find_fragment_target(std::string_view fragment);

  // Scripts. The realm's queued work, timers and frames; answers how long the
  // page may wait before its next script tick.
  std::optional<std::chrono::nanoseconds> run_scripts_tick(bool run_frames);
  // Copies what scripts changed (document, title, console) into the page.
  void sync_script_effects();
  // Takes the ids of the nodes the script engine freed and forgets whatever
  // the page keeps for them, so the ids can name new nodes.
  void forget_released_nodes();
  // Whether a timer or an animation frame of the realm is due now.
  bool scripts_due() const;
  // Remembers when the realm's next timer falls due (none: no timer).
  void note_script_due(std::optional<std::chrono::nanoseconds> due);
  // A page whose document needed no realm when it committed (no scripts, no
  // event-handler attributes, no javascript: URLs, no frames) gets one here
  // when something first needs it: an event for its scripts, a script to
  // evaluate, and for a frame another realm reaching into its window. True
  // when the page has a realm afterwards.
  bool ensure_realm();
  // Gives a frame page committed before its parent had a realm the browsing
  // context its own realm will be made in.
  void adopt_context(const BrowsingContext& context);
  // Whether the document's own load is done: as its realm says, or without
  // one, once the pictures it waited for at commit settled (or the script
  // time limit passed).
  bool load_settled();

  net::Url url;
  net::Url base_url;
  // What the document's requests tell as their referrer, unless an element
  // or a script asks for its own.
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;
  // The document's Content-Security-Policy, if it has one.
  std::shared_ptr<const net::csp::Policies> content_security;
  // Refusals its requests met at redirects, on the loader's threads: told
  // at the page's next script turn.
  std::shared_ptr<net::csp::RefusalQueue> csp_later = std::make_shared<net::csp::RefusalQueue>();
  std::optional<std::string> origin;  // a frame's origin when not its URL's ("null" for opaque)
  std::optional<std::string> title;
  std::optional<net::Url> favicon;
  // The error page of a load whose server certificate was refused: its
  // connection is not private, whatever the URL's scheme says.
  bool certificate_refused = false;
  std::string timing;
  std::vector<ConsoleLine> console;

  render::SharedDocument document;
  base::RcCell<PageState> page_state;
  render::SharedRenderState render;
  bool scripting = false;  // the page would run scripts; they run when `engine` started
  std::shared_ptr<js::ScriptEngine> engine;
  std::optional<std::chrono::steady_clock::time_point> script_due_at;
  render::SharedSnapshot host_state;
  render::RequestQueue requests;
  // The windows this document's scripts opened in other tabs.
  std::shared_ptr<DocumentWindows> windows = std::make_shared<DocumentWindows>();

  std::vector<std::string> pending_image_urls;
  // The blob: pictures' answers read for the loads about to start.
  BlobAnswers blob_images;
  // The pictures asked for whose loads have not ended.
  std::unordered_set<std::string> images_loading;
  std::vector<ImageSettled> image_events;
  // The URLs of late linked sheets that loaded or failed since the realm
  // last heard: each link waiting for one takes the outcome its own
  // integrity metadata and crossorigin attribute gave, for its load or
  // error event.
  std::vector<std::string> sheet_events;
  std::optional<std::string> pending_fragment;

  // The state the user (or a script) gave each form control, shared with
  // the page's script host: scripts read and set what the page shows.
  // Held apart from the page so that the host keeps it through a move.
  SharedFormState form_state;
  std::unordered_map<std::string, std::shared_ptr<const image::Image>> decoded_images;
  // PDF viewer page images, oldest first, with the bytes they hold: the
  // oldest are dropped beyond a bound, as the viewer's script asks again
  // for the pages that come back into view.
  std::deque<std::pair<std::string, uint64_t>> pdf_page_images;
  uint64_t pdf_page_bytes = 0;
  // The documents of the decoded images that are SVG pictures.
  std::unordered_map<std::string, std::shared_ptr<const svg::Document>> svg_images;
  // What decoded_images may hold; a page with frames shares its tree's.
  std::shared_ptr<ImageBudget> image_budget = std::make_shared<ImageBudget>();
  // What the canvases of its realm, frames and workers may hold; a page with
  // frames shares its tree's.
  std::shared_ptr<image::SurfaceBudget> canvas_budget = std::make_shared<image::SurfaceBudget>();
  std::unordered_map<dom::NodeId, std::pair<float, float>> element_scroll;
  std::shared_ptr<const net::Bytes> body;

  // Inline SVG: every outermost svg element's markup and, when it parsed,
  // its document, kept up to date with the layout by update_inline_svgs.
  std::unordered_map<dom::NodeId, std::shared_ptr<const paint::SvgEntry>> svg_trees;
  std::unordered_map<dom::NodeId, std::shared_ptr<const std::string>> svg_markup;
  // The latest picture of every canvas element that scripts drew on, with the
  // canvas version it shows: painting draws it into the element's box.
  std::unordered_map<dom::NodeId, paint::CanvasSnapshot> canvas_frames;
  // Copies the pictures of canvases that changed since the last copy.
  // Takes over the element scroll offsets the page's scripts set.
  void take_script_scrolls();
  void present_canvases();
  // Reads back the WebGL drawing buffers drawn since their last presentation
  // into `canvas_frames` and tells the page of contexts lost meanwhile.
  void present_webgl();
  // The media elements' frames and player states as painting reads them.
  paint::MediaFrames media_frames;
  // Takes the players' latest frames and states after any of them changed.
  void present_media();
  // Marks the media element that is the document's fullscreen element as in
  // full screen and every other as not.
  void mark_fullscreen_media();
  uint64_t seen_svg_generation = 0;
  // Marks the picture of `url`, which failed to load, failed in the
  // drawings whose image elements name it: they show the broken-image sign.
  void note_failed_svg_image(const std::string& url);
  // Serialises the outermost svg elements again after a layout and parses
  // those whose markup changed; true when a document was replaced.
  bool update_inline_svgs();
  // The layout and restyle the foreignObject content was last taken at,
  // and a count of the times it was.
  std::pair<uint64_t, uint64_t> foreign_laid_at{0, 0};
  uint64_t foreign_generation = 0;
  // Takes the HTML content of the inline drawings' foreignObject elements
  // again after a layout or restyle.
  void lay_out_foreign_objects(text::TextContext& text);

  std::optional<dom::NodeId> focus;
  // The option of a multiple list box that Shift and a press choose the
  // options from: the last one pressed alone or with Ctrl.
  std::optional<dom::NodeId> list_box_anchor;
  // The option of a multiple list box the keys move from, and whether
  // Ctrl moved it away from the choice, so that Space toggles it.
  std::optional<dom::NodeId> list_box_active;
  bool list_box_toggling = false;
  // The focus shows where it is (:focus-visible): the keyboard moved it, or
  // it is in a text field.
  bool focus_visible = false;
  // The last input the page had was a key: a focus its scripts move then shows.
  bool keys_last = false;
  // Tells the document's style of the focus when it moved (:focus,
  // :focus-visible, :focus-within), which restyles the page.
  void sync_focus_state();
  std::optional<dom::NodeId> styled_focus;
  bool styled_focus_visible = false;
  float scroll_x = 0, scroll_y = 0;
  // The offsets of the page and its boxes that scripts last heard "scroll"
  // for. Whatever moves them (the wheel, keys, find, the focus, a script),
  // the next frame fires "scroll" once at each that moved since.
  std::pair<float, float> heard_scroll{0, 0};
  std::unordered_map<dom::NodeId, std::pair<float, float>> heard_element_scroll;
  // Whether the page or one of its boxes moved since scripts last heard.
  bool scroll_unheard() const;
  // Fires "scroll" at each box that moved, then at the document when the
  // page did; without a realm no script listens and nothing is made.
  void run_scroll_steps();
  // Names this page among all pages of the process, so that kept pixels of
  // a page gone are never taken for those of a new one at the same address.
  uint64_t paint_id = next_paint_id();
  std::pair<float, float> published_scroll{0, 0};
  uint64_t seen_layout_generation = 0;
  double last_animation_tick = -std::numeric_limits<double>::infinity();
  bool needs_repaint = false;
  // Moves whenever script work changes the document; frames are attached
  // again when it moved.
  uint64_t document_mutations = 0;

 private:
  void start_scripts(std::shared_ptr<js::ScriptEngine> started, ScriptStart start);
  // Starts the realm with `services`; on failure the page says why and shows
  // its noscript content.
  void start_realm(const PageServices& services, const std::optional<FrameContext>& frame, ScriptStart start,
                   bool hides_noscript, const std::shared_ptr<FrameTree>& tree);
  // What a realm not started at commit is started with: the services, the
  // frame the document is in, whether noscript content is hidden, and for a
  // top-level page the tree whose frames it may reach into.
  struct DeferredRealm {
    PageServices services;
    std::optional<FrameContext> frame;
    bool hides_noscript = true;
    std::shared_ptr<FrameTree> tree;
  };
  std::optional<DeferredRealm> deferred_realm;
  // Set while a page without a realm waits for the pictures its document had
  // at commit (its frame's load event waits too), from when it began.
  std::optional<std::chrono::steady_clock::time_point> images_wait_since;
  void defer_realm(DeferredRealm later);
  double animation_clock() const;
  // Gives the frames attached before the realm was made their contexts (a
  // frame borrowed meanwhile, being committed, takes its own).
  void adopt_frame_contexts();
  void place_iframes(const render::RenderState& state);
};

struct ChildFrame;
// The browsing context in the page realm's table for its iframe `element`,
// made on the first ask; none while the page has no realm.
std::optional<BrowsingContext> child_context(Page& page, dom::NodeId element);
// Gives a frame committed before its parent had a realm its browsing context
// from the parent's realm, once that is made.
void give_frame_context(Page& parent, ChildFrame& frame);

inline constexpr std::string_view kEngineFailed = "JavaScript engine failed to start: ";

// Whether a committed document needs its realm at commit rather than when
// first used; `in_frame` for a frame's document.
bool needs_realm_at_commit(const LoadOutcome& outcome, bool in_frame);

// "<piece> { display: none !important }" for every selector of the lists.
std::string cosmetic_css(const std::vector<std::string>& selectors);

// The page's favicon: its first usable icon link, else /favicon.ico; http(s) only.
std::optional<net::Url> choose_favicon(const dom::Document& document, const net::Url& base_url);

}  // namespace page

// A script realm's state and the per-runtime record of entered realms: what
// every native of a realm shares, its clocks, deadline, console and inboxes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/rc.h"
#include "base/rng.h"
#include "js/heap_share.h"
#include "js/clone.h"
#include "dom/dom.h"
#include "js/host.h"
#include "js/ports.h"
#include "image/budget.h"
#include "image/image.h"
#include "js/imports/import_map.h"
#include "js/media_state.h"
#include "js/parsed_later.h"
#include "js/response/response.h"
#include "js/storage/storage.h"
#include "net/cors.h"
#include "net/csp.h"
#include "net/url.h"
#include "webgl/memory_budget.h"

#include "quickjs.h"

namespace canvas {
class Canvas;
class FontSet;
}
namespace font {
struct Face;
}
namespace wasm {
class MemoryBudget;
}

namespace js {

using Clock = std::chrono::steady_clock;
class RealmState;
namespace worker {
class WorkerTable;
struct WorkerShared;
}  // namespace worker
namespace locks {
class Client;
}
namespace broadcast {
class Mailbox;
}
namespace idb {
struct IdbState;
}
namespace crypto {
class CryptoKeyStore;
}
struct SelectorState;
struct WasmRealm;
struct LiveListState;
struct ElementIndex;
struct SlotCache;
struct ValidityCache;
struct DispatchState;
struct WrapState;
struct MethodState;
struct CanvasKeys;
struct FragmentCache;
struct WebGlRegistry;

// One console line: level 0 log, 1 info, 2 warn, 3 error, 4 debug.
struct LogLine {
  uint8_t level = 0;
  std::string text;
};
inline constexpr size_t kLogMax = 10'000, kLogDrop = 5'000;

// An external script of a script element, fetched off the UI thread.
struct ScriptFetched {
  std::string url;
  dom::NodeId element = 0;
  bool module = false;
  bool ordered = false;
  base::Result<net::Response> result;
  // The element's integrity metadata when its fetch began.
  std::string integrity;
  // The mode the fetch went in (a module, or a classic script with a
  // crossorigin attribute, is a CORS one); without CORS another origin's
  // answer is opaque.
  net::CorsMode cors = net::CorsMode::Anonymous;
};
// `credentialed`: the request went with cookies to other origins too, so
// another origin's answer is shared only with the page's origin named.
struct FetchDoneRecord {
  int32_t request_id = 0;
  net::Response response;
  bool credentialed = false;
};
struct FetchFailedRecord {
  int32_t request_id = 0;
  std::string message;
};
// The head of a fetch's response (its body empty); the body follows in `body`.
struct FetchHeadRecord {
  int32_t request_id = 0;
  net::Response response;
  std::shared_ptr<BodyStream> body;
  bool credentialed = false;
  bool no_cors = false;          // another origin's answer is opaque, not refused
  bool manual_redirect = false;  // a redirect answered is an opaque redirect
};
// The answer to an image a script made outside the document, asked for in `cors`.
struct ImageFetched {
  int32_t request_id = 0;
  std::string url;
  net::CorsMode cors = net::CorsMode::None;
  base::Result<net::Response> result;
};
using NetCompletion = std::variant<FetchDoneRecord, FetchFailedRecord, FetchHeadRecord, ScriptFetched, ImageFetched>;

// Completions pushed by any thread, taken whole by the pump.
struct NetInbox {
  std::mutex mutex;
  std::vector<NetCompletion> items;
  void push(NetCompletion c) {
    std::lock_guard lock(mutex);
    items.push_back(std::move(c));
  }
};

// Called when the process is about to end: engine runtimes that go from
// then on leave their heaps to the process's exit instead of freeing every
// object one by one. Everything a realm writes is written before its runtime
// goes, so nothing is lost.
void keep_runtime_heaps_at_exit();

// The engine runtime, shared by the page's realm and its frames' realms; the
// last of them to go frees it.
class Runtime {
 public:
  explicit Runtime(JSRuntime* rt) : rt_(rt) {}
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  JSRuntime* get() const { return rt_; }
  // The per-runtime record whose engine values must go before the runtime.
  std::weak_ptr<class RealmStack> stack;
  // The shares of the runtime's heap its allocations are charged to; they go
  // after the runtime.
  std::unique_ptr<HeapShares> shares;

 private:
  JSRuntime* rt_;
};

// Template elements whose contents scripts moved into a fragment of their own.
using TemplateContents = std::unordered_map<dom::NodeId, dom::NodeId>;

// The text a sheet last wrote whole, as a style element's one child
// (sheetWrite: the Text node) or as a constructed sheet's text (sheetPut),
// with what changed it piece by piece since (sheetSplice): its size, the
// size of its head (the text before the rules) and of each rule's piece,
// in order.
struct SheetText {
  dom::NodeId text = 0;
  size_t size = 0;
  size_t head = 0;
  std::vector<uint32_t> pieces;
};

// A browsing context's link to its realm: the realm, and its global object
// kept alive as an engine value of `runtime`.
struct RealmLink {
  std::weak_ptr<RealmState> realm;
  JSValue global = JS_UNDEFINED;
  JSContext* context = nullptr;
  JSRuntime* runtime = nullptr;
};

// One browsing context (a window): the page's own is 0, each iframe's a
// number of its own that no other context of the runtime ever gets.
struct FrameRecord {
  uint32_t id = 0;
  std::string name;
  std::optional<uint32_t> parent;
  std::optional<dom::NodeId> element;  // the hosting iframe in the parent's document
  std::optional<RealmLink> link;
};

// A message posted to a window, waiting for the recipient's pump.
struct WindowMessage {
  std::string origin;  // the sender's, as scripts see it
  std::optional<std::string> target_origin;
  clone::CloneRecord data;
  ports::Transferred ports;  // closed should the message be dropped
  uint32_t target = 0, source = 0;
};
inline constexpr size_t kMaxWindowMessages = 10'000;

// The last ordered child list of a context and what it was computed from.
struct ChildListCache {
  std::vector<std::pair<dom::NodeId, uint32_t>> pairs;  // (element, child), sorted
  uint64_t generation = 0;
  std::vector<uint32_t> children;
};

// Per runtime: the stack of entered realm ids, the in-script flag, the call
// depth, the live realms by browsing-context id, and the browsing-context
// table with the window message queue that all realms of the runtime share.
class RealmStack {
 public:
  RealmStack();
  base::Cell<std::vector<uint32_t>> entered;
  uint32_t in_script = 0;
  uint32_t call_depth = 0;
  // Nonzero while a built-in module is set up on first use: script
  // deadlines wait for it, termination does not.
  uint32_t setting_up = 0;
  std::unordered_map<uint32_t, std::weak_ptr<RealmState>> realms;

  base::Cell<std::unordered_map<uint32_t, FrameRecord>> contexts;
  base::Cell<std::deque<WindowMessage>> messages;
  base::Cell<std::unordered_map<uint32_t, ChildListCache>> child_lists;
  uint32_t next_id = 1;
  uint32_t opaque_counter = 0;
  // Nodes moved from one realm's document to another's so far: what keeps
  // a wrapper's id (a live list's root) looks again once this moves on.
  uint64_t node_moves = 0;
  std::weak_ptr<Runtime> runtime;
  // The runtime's heap shares (none for a runtime without them) and the share
  // all frame realms of the runtime hold together.
  HeapShares* heap = nullptr;
  HeapShare* frames_share = nullptr;
  // What the WebAssembly memories and stacks of all realms of the runtime may
  // hold together; made when the first of them sets WebAssembly up.
  std::shared_ptr<wasm::MemoryBudget> wasm_budget;
  // The bytes the WebGL contexts of all realms of the runtime hold together
  // (drawing buffers, renderbuffers, textures, buffers), and those of the
  // workers they start; made with the first realm's WebGL registry or worker.
  ::webgl::MemoryBudget webgl_budget;
  // Makes the realm of a context whose document was left without one until
  // something reached into it (another realm's script, a message posted to
  // it); none when every context gets its realm at once.
  std::function<void(uint32_t)> realize;
  // Keys of internal slots every realm of the runtime uses alike (a message
  // port's id, known to the realm it is posted to), by description; the
  // runtime they belong to frees them with the other values.
  std::unordered_map<std::string, JSValue> shared_slot_keys;
  JSRuntime* slot_keys_runtime = nullptr;
  // The Web Storage areas the stack's realms of one origin share, so that a
  // page and its frames see one another's writes at once: the local ones
  // while a realm holds them, the session ones those of the tab's session
  // when the page was given it, else the stack's own.
  std::unordered_map<std::string, std::weak_ptr<LocalStorage>> local_areas;
  std::shared_ptr<SessionAreas> session_areas = std::make_shared<SessionAreas>();

  void leave(bool clear_in_script);
  std::vector<std::shared_ptr<RealmState>> live_realms() const;
  std::shared_ptr<RealmState> lookup(uint32_t id) const;
  // Frees the engine values the table and the queue hold (runtime teardown).
  void release_values();
};

// What a realm is made from.
struct RealmInit {
  JSRuntime* runtime = nullptr;
  JSContext* context = nullptr;
  std::shared_ptr<RealmStack> stack;
  uint32_t id = 0;
  base::RcCell<dom::Document> document;
  net::Url url;
  std::shared_ptr<Host> host;
  std::optional<std::filesystem::path> storage;
  std::string origin;
  // A frame's partition of storage (see storage_key); none at top level.
  std::optional<StoragePartition> storage_partition;
  bool scripting = true;
  // The share of the runtime's heap the realm's allocations are charged to;
  // none for a page's realm.
  HeapShare* heap_share = nullptr;
};

// One 2D canvas of a realm: its surface, the canvas element it belongs to
// (none for an OffscreenCanvas, which the page never paints), and whether the
// page may still read its pixels (not once a picture of another origin was
// drawn on it).
struct CanvasEntry {
  std::optional<dom::NodeId> element;
  std::shared_ptr<canvas::Canvas> canvas;
  // The surface's pixel bytes in the realm's canvas budget, given back when
  // the entry goes.
  image::SurfaceLease memory;
  bool origin_clean = true;
};

class RealmState : public std::enable_shared_from_this<RealmState> {
 public:
  explicit RealmState(RealmInit init);
  ~RealmState();
  RealmState(const RealmState&) = delete;
  RealmState& operator=(const RealmState&) = delete;

  // Makes and installs the realm; a failed installation takes it down again
  // and answers the installation's message.
  static base::Result<std::shared_ptr<RealmState>> create(RealmInit init);
  void teardown();

  void log(uint8_t level, std::string text);
  std::vector<LogLine> take_log();
  // The runaway deadline: armed before each unit of work, disarmed after.
  void arm();
  void disarm() { deadline.reset(); }
  // Asked during long work in a native (many PBKDF2 iterations, an RSA prime
  // search, a canvas fill, a WebAssembly loop): false once the realm is ending
  // or past its deadline, which marks it timed out as a runaway script is.
  bool within_time_limit();
  // Milliseconds since the realm was made (the value of performance.now()).
  double now_ms() const;

  // Identity and links.
  uint32_t id = 0;
  std::string origin;
  // What the realm's storage areas, IndexedDB databases, broadcast channels
  // and locks are kept under: the origin, and for a frame below another
  // site, the top-level site too (see storage_key).
  std::string storage_key;
  base::RcCell<dom::Document> document;
  net::Url url;
  // The base URL of a document without a base element when it is not the
  // document's URL: an about:srcdoc or about:blank frame's is its parent's.
  std::optional<net::Url> fallback_base;
  // An about:srcdoc or about:blank frame document of its creator's origin:
  // the creator's URL, which stands for that origin in its requests.
  std::optional<net::Url> creator_url;
  const net::Url& origin_url() const { return creator_url ? *creator_url : url; }
  // The document's base URL, which relative URLs of its scripts and elements
  // resolve against: its first base element's href (unless the document's
  // policy refuses it as base-uri), else the fallback base (natives_url.cpp).
  net::Url document_base() const;
  // A worker's referrer policy, which its requests follow: the one its
  // script's answer named, else strict-origin-when-cross-origin. Empty in
  // a page's realm, whose host applies the document's.
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;
  std::shared_ptr<Host> host;
  std::shared_ptr<RealmStack> stack;
  JSRuntime* runtime = nullptr;
  JSContext* context = nullptr;
  std::optional<Waker> waker;
  std::optional<std::filesystem::path> storage;
  bool scripting = true;
  // Form control states of a realm without a host (see Host::control_state).
  std::unordered_map<dom::NodeId, std::string> control_states;
  // And their text controls' selections (see Host::control_selection).
  TextSelections control_selections;
  // A sandboxed frame navigates only itself and the windows below it, and
  // the top window only when its sandbox allows top navigation.
  bool sandboxed = false;
  // Whether the members of the node interfaces are guarded for calls on
  // other same-origin realms' nodes (natives_foreign.cpp).
  bool members_guarded = false;
  // The node members as they were before guarding, by key ("Element.closest",
  // "Node.textContent get"): the members other realms' guards call.
  std::unordered_map<std::string, JSValue> node_members;
  bool top_navigation_allowed = false;
  bool top_navigation_needs_activation = false;  // only just after a click or key press
  // The document's Content-Security-Policy (none: nothing is restricted),
  // and whether the prelude's own compile of a handler attribute or a
  // javascript: URL, which the policy already allowed, is under way.
  std::shared_ptr<const net::csp::Policies> content_security;
  bool compile_trusted = false;
  // Refusals the policy gave the hops of the realm's requests on the
  // loader's threads, told at the realm's next turn.
  std::shared_ptr<net::csp::RefusalQueue> csp_later = std::make_shared<net::csp::RefusalQueue>();
  // The module graph being loaded from a script element: its root's name,
  // which the element's own check allowed, and the element, whose nonce its
  // imports carry. None for a dynamic import().
  struct ModuleRoot {
    std::string name;
    std::optional<dom::NodeId> element;
  };
  std::optional<ModuleRoot> module_root;
  // A data: module worker's: its creator's URL, whose origin the worker's
  // static module graph is fetched for (its dynamic imports are its own
  // opaque origin's).
  std::optional<net::Url> module_graph_creator;
  // A secure context: its document, and every document above it, came from
  // a potentially trustworthy URL; a worker's is its owner's.
  bool secure_context = false;

  // Clocks and script execution.
  Clock::time_point created;
  double time_origin = 0;  // ms since the Unix epoch
  Clock::duration script_time_limit = std::chrono::seconds(10);
  std::optional<Clock::time_point> deadline;
  bool timed_out = false;
  // When runaway protection last stopped this realm's work; after
  // kRunawayStopsToEnd stops close together the page's scripts are ended.
  std::vector<Clock::time_point> runaway_stops;
  bool scripts_ended = false;
  std::shared_ptr<std::atomic<bool>> terminate;
  uint32_t inline_module_counter = 0;
  // Module URL -> source; an entry without a source was prefetched and failed.
  std::unordered_map<std::string, std::optional<std::string>> module_sources;
  // Module URLs imported with the attribute type "json".
  std::unordered_set<std::string> json_modules;
  // Inline module URL (the page's, made unique) -> the page's own URL,
  // which its import.meta.url and its stacks name, and where its text
  // starts in the page (zero based line, column in characters).
  struct ModuleOrigin {
    std::string url;
    uint32_t line = 0;
    uint32_t column = 0;
  };
  std::unordered_map<std::string, ModuleOrigin> module_origins;
  modules::ImportMap import_map;
  // Time spent waiting on synchronous module fetches in this unit of work.
  Clock::duration sync_fetch_time{};

  // Document bookkeeping.
  std::set<dom::NodeId> started_scripts;
  // While the parser's scripts run as the page loads: the nodes of the
  // markup after the one running, not yet in the document.
  ParsedLater parsed_later;
  // While an inline script the parser met runs: where the parser stands,
  // just past its end tag, which is where the event handler attributes of
  // the markup it writes count their lines from.
  std::optional<dom::Document::TextPosition> parser_position;
  // Template element -> its content fragment, once scripts made one.
  TemplateContents template_contents;
  // Style element -> the text its sheet wrote, while no other write changed
  // that text (a change of its data forgets it).
  std::unordered_map<dom::NodeId, SheetText> sheet_texts;
  // Constructed sheet id -> the text it wrote, while no whole write of
  // sheetSet replaced it.
  std::unordered_map<uint32_t, SheetText> constructed_texts;
  // Link element -> the text its sheet wrote (linkSheetPut), while no
  // whole write replaced it.
  std::unordered_map<dom::NodeId, SheetText> link_texts;
  // Script elements whose external script is being fetched, once per fetch:
  // their nodes stay until the fetch ends.
  std::multiset<dom::NodeId> script_fetches;
  // The node creation count and live node count at the last sweep of dropped
  // nodes; the next sweep waits for enough creations since then.
  uint64_t sweep_created_mark = 0;
  size_t sweep_live_mark = 0;
  // Set while the microtask checkpoint runs, so a nested one does not sweep.
  bool flushing_jobs = false;
  uint64_t tree_generation = 0;
  uint64_t dirty_counter = 0;
  bool dirty = false;
  // What watches the tree, as the built-in script tells it (bits: mutation
  // observers, custom element definitions, Attr nodes); the native element
  // methods write attributes and make elements only while nothing does.
  uint8_t dom_watch = 0;
  bool title_set = false;
  // Where a script moved the focus (focus(), blur()) since the page last
  // looked: an element, or none.
  std::optional<std::optional<dom::NodeId>> focus_moved;
  // The document's animation store, when the host has one; the animation
  // natives answer as for an empty page without it.
  std::optional<base::RcCell<css::AnimationStore>> animations;
  // The selector natives' parsed selector texts and sibling tables, made on
  // first use; dropped at teardown, as they hold script strings.
  std::shared_ptr<SelectorState> selectors;
  // The live collections' element lists, made on first use, and the counts of
  // changes to the attributes they select by: "id", "class" and "name"; and
  // "id", "form" and "type", which decide the controls of a form.
  std::shared_ptr<LiveListState> live_lists;
  uint64_t lookup_attr_generation = 0;
  uint64_t form_attr_generation = 0;
  // The controls' answers to their own constraint checks, kept while nothing
  // they read can have changed (natives_lists.cpp); made on first use.
  std::shared_ptr<ValidityCache> validity;
  // The document's elements by tag, class and id for the whole-document
  // lookups (element_index.h), made on first use.
  std::shared_ptr<ElementIndex> element_index;
  // The slot assignment of the document's shadow trees as the slot natives
  // last read it, kept while nothing changes (natives_shadow.cpp).
  std::shared_ptr<SlotCache> slot_cache;
  // Event dispatch's keys and helpers from the prelude, and the events being
  // dispatched; made by the prelude's setup, dropped before the context goes.
  std::shared_ptr<DispatchState> dispatch;
  // The wrapper array and the classes the natives make node wrappers with;
  // made by the prelude's setup, dropped before the context goes.
  std::shared_ptr<WrapState> wrappers;
  // What the native element methods keep between calls (natives_methods.cpp),
  // made on first use, dropped before the context goes.
  std::shared_ptr<MethodState> methods;
  // Markup fragments parsed by innerHTML and the fragment parsers, by context
  // and text, so that setting the same markup again copies nodes instead of
  // parsing; made on first use.
  std::shared_ptr<FragmentCache> fragments;

  // Web Storage: the local area (with its file when the realm has a storage
  // location and a real origin) and the session area (never a file), each
  // shared with the stack's other realms of the storage key (see RealmStack).
  // The session area is found on first use.
  std::shared_ptr<LocalStorage> local_storage;
  std::shared_ptr<LocalStorage> session_storage;
  // Writes the local area when it changed; a failure is logged and the area
  // stays dirty, so the next save tries again. A failure is logged once, until
  // a save succeeds or fails for another reason.
  void save_storage();

  // The realm's share of the runtime's heap (frames only), and whether the
  // console has been told that the share ran out.
  HeapShare* heap_share = nullptr;
  bool heap_share_told = false;
  // Tells the console, once, that a frame's share refused an allocation.
  void tell_heap_share_refused();
  // The message of the last failed save, cleared by a successful one.
  std::optional<std::string> storage_failure;

  // IndexedDB: the origin's storage and this realm's connections and
  // transactions; made with the realm, dropped at its teardown.
  std::unique_ptr<idb::IdbState> idb;

  // The last dedicated worker id handed out; ids are never reused.
  uint32_t next_worker_id = 0;
  // The realm's dedicated workers (made by the first start), how deeply the
  // realm is nested (0 for a page, its creator's depth plus one for a
  // worker), and the heap it hands the workers it starts.
  std::unique_ptr<worker::WorkerTable> workers;
  uint32_t worker_depth = 0;
  uint64_t worker_memory_limit = uint64_t(256) << 20;
  // The count of work going on in the page's tree of workers (shared by the
  // page's realm and every worker of the tree; see worker_messages.h).
  std::shared_ptr<std::atomic<int32_t>> worker_activity;
  // In a worker's own realm: what it shares with its thread.
  std::shared_ptr<worker::WorkerShared> worker_scope;
  // The message-port ends this realm owns (closed at its teardown), and the
  // most bytes of messages that may wait for one worker, for this realm from
  // one of its workers, or at one port end; workers inherit the bound.
  std::unordered_set<uint64_t> ports;
  uint64_t message_queue_limit = uint64_t(256) << 20;
  // Where the messages of this realm's broadcast channels arrive; made with
  // its first channel, emptied at its teardown.
  std::shared_ptr<broadcast::Mailbox> broadcasts;
  // Its place among the browser's web locks: made with its first request or
  // query; at its teardown its locks are let go and its requests dropped.
  std::shared_ptr<locks::Client> lock_client;

  // Web cryptography's keys, made when the crypto natives are installed.
  std::shared_ptr<crypto::CryptoKeyStore> crypto_keys;
  // The WebAssembly store of the realm and the handles its scripts hold.
  std::shared_ptr<WasmRealm> wasm;

  // The source of crypto.getRandomValues, randomUUID and blob URL names.
  rng::ChaChaRng random = rng::ChaChaRng::from_os();

  // Network and scripts.
  std::shared_ptr<NetInbox> net_inbox = std::make_shared<NetInbox>();
  uint32_t pending_fetches = 0;
  // Response bodies waiting for script code, by handle.
  BodyStore bodies;
  // Response bodies arriving for script code, by handle; a fetch whose body
  // streams counts in pending_fetches until its body settles.
  BodyStreams body_streams;
  // The streaming fetches whose head has not come, by request id: cancelling
  // one's set cuts the connection it waits on (the script aborted it).
  std::unordered_map<int32_t, std::shared_ptr<net::SocketSet>> fetch_aborts;
  uint32_t pending_script_fetches = 0;
  // Ordered scripts in start order: a placeholder (element id only) until fetched.
  std::vector<std::pair<dom::NodeId, std::optional<ScriptFetched>>> ordered_scripts;

  // Decoded and snapshotted images by id, and the ids of URLs already made
  // into images. Canvas handles, image ids and WebGL contexts share one
  // counter, so a number names at most one object of the realm.
  uint32_t next_object_id = 0;
  uint32_t new_object_id() { return ++next_object_id; }
  std::unordered_map<uint32_t, std::shared_ptr<const image::Image>> images;
  std::unordered_map<std::string, uint32_t> image_urls;
  // The pictures the realm decodes from bytes its scripts hold (blobs, data:
  // URLs, fetched images) take their bytes from this budget while they live,
  // as the document's images take theirs from the page's. A page's frames
  // and workers hold the page realm's budget.
  std::shared_ptr<image::ImageBudget> image_budget = std::make_shared<image::ImageBudget>();
  // Images whose pixels came from another origin: drawing one taints a canvas.
  std::unordered_set<uint32_t> tainted_images;
  // The 2D canvases by handle, and whether one was made or drawn on since the
  // page last copied their pictures.
  std::unordered_map<uint32_t, CanvasEntry> canvases;
  // The entry of the canvas last looked up by handle (most calls draw on
  // the one canvas the calls before did), kept until that entry is erased;
  // its place in the map stays as the map grows.
  uint32_t last_canvas_handle = 0;
  CanvasEntry* last_canvas = nullptr;
  bool canvas_dirty = false;
  // The hidden keys of a 2D context object, for the context methods called
  // natively; made by the prelude's setup, dropped before the context goes.
  std::shared_ptr<CanvasKeys> canvas_keys;
  // The faces FontFace objects were made from, by the FontFace's id, and
  // those of the document's font set, which its canvases draw text with.
  std::unordered_map<uint32_t, std::shared_ptr<const font::Face>> font_faces;
  std::shared_ptr<canvas::FontSet> canvas_fonts;
  // What the realm's canvases hold in pixel bytes, in a budget a page's
  // frames and workers share with it: two surfaces of the largest size. A
  // surface that would pass it is made empty instead.
  std::shared_ptr<image::SurfaceBudget> canvas_budget = std::make_shared<image::SurfaceBudget>();
  // The realm's WebGL contexts, made with the first one.
  std::unique_ptr<WebGlRegistry> webgl;
  // Media elements' players and their events.
  MediaState media;

  // The hooks object the prelude made, kept here and never on the global
  // object, so page code can neither call nor replace a hook.
  JSValue hooks = JS_NULL;
  // The prelude internals handed to the later built-in modules.
  JSValue internals = JS_NULL;
  // The native table N the modules were given, never on the global object.
  JSValue natives = JS_NULL;

 private:
  base::Cell<std::vector<LogLine>> log_;
};

// A frame as messages name it: "frame", its name in quotes when it has one,
// and its document's URL in parentheses.
std::string frame_label(RealmStack& stack, uint32_t id, const net::Url& url);

// Entering a realm for one entry point: pushes its id and, as the outermost
// entry of the runtime, holds the runtime (the in-script flag) until the end.
class Entered {
 public:
  explicit Entered(RealmState& realm);
  ~Entered();
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;

 private:
  RealmState& realm_;
  bool outermost_ = false;
  HeapShare* previous_share_ = nullptr;
};

// The engine collects garbage whenever its heap has grown by half since the
// last collection. Work that mostly allocates what stays alive (a realm's
// set-up) or holds everything it is about to free (the sweep of dropped
// nodes) would only make such passes find the same objects alive: for its
// scope collection is put off by up to 32 MiB, and never by more than a
// quarter of the room the memory limit leaves. At its end the usual schedule
// resumes from the heap's size then; with `keep`, what is alive then (a
// realm's built-in layer) is kept: the collections the engine starts itself,
// full ones too, pass over it, and only an explicit whole collection looks at
// it again. The first of them then waits for at least 4 MiB more (within the
// same quarter of the room), not half the kept layer: a page's first scripts
// mostly build what stays alive (its libraries, their wrappers), which a
// collection after 1.4 MiB would only find alive. A put-off never brings the
// next collection forward: during it and after it, it is due no sooner than
// it was at its start.
// Nothing for a realm sharing its page's runtime, whose schedule is the
// page's.
class CollectionPutOff {
 public:
  CollectionPutOff(RealmState& realm, bool keep);
  ~CollectionPutOff();
  CollectionPutOff(const CollectionPutOff&) = delete;
  CollectionPutOff& operator=(const CollectionPutOff&) = delete;

 private:
  static constexpr size_t kMost = size_t(32) << 20;
  static constexpr size_t kFirstGrowth = size_t(4) << 20;
  JSMallocState* state_ = nullptr;
  JSRuntime* rt_ = nullptr;
  size_t due_before_ = 0;
  bool keep_ = false;
};

}  // namespace js

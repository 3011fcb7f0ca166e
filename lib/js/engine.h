// The script engine: one QuickJS runtime, its top realm, and the entry points
// through which the browser hands work to the realm's scripts.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/rc.h"
#include "base/result.h"
#include "dom/dom.h"
#include "html/html.h"
#include "js/host.h"
#include "js/realm.h"
#include "js/ui_event.h"
#include "net/url.h"

namespace js {

struct ScriptLimits {
  uint64_t memory_limit = 512ull << 20;
  // Recursion budget; the engine checks at most kMaxCheckedStack, so a larger
  // value is lowered to it rather than turning the check off.
  uint64_t max_stack_size = 512ull << 10;
  Clock::duration script_time_limit = std::chrono::seconds(10);
};
inline constexpr uint64_t kMaxCheckedStack = 16ull << 20;

// A script that arrived with the committed document.
struct ScriptSource {
  std::string source;
  std::optional<net::Url> url;
  std::optional<dom::NodeId> element;
  bool external = false;
  bool module = false;
  bool muted = false;  // another origin's script the page may not read: its errors are muted
  bool failed = false;  // an external script that did not load: its element gets an error event
  std::optional<net::csp::Refusal> refused;  // the document's policy refused it: told, then skipped
  std::optional<std::string> failure_text;   // why a failed one failed: told in its turn
  html::TextStart start;  // where an inline script's text starts in the document
};
struct ReadyScripts {
  std::vector<ScriptSource> parser, async, deferred;
};

class ScriptEngine {
 public:
  // With `opaque_origin` (a page its own policy sandboxes without
  // allow-same-origin, a worker of an opaque origin) the realm's origin is a
  // fresh opaque one.
  static base::Result<std::unique_ptr<ScriptEngine>> create(base::RcCell<dom::Document> document, net::Url url,
                                                            std::shared_ptr<Host> host,
                                                            std::optional<std::filesystem::path> storage,
                                                            ScriptLimits limits, bool opaque_origin = false);
  // A realm for a frame document in the runtime of the page that owns
  // `table`, as an engine of its own that shares that runtime: the frame's
  // context id, document, URL, host and storage; an explicit origin ("null"
  // makes an opaque one; none takes the URL's); scripts off for a frame
  // sandboxed without scripts; the partition its storage is kept in below
  // a page of another site.
  static base::Result<std::unique_ptr<ScriptEngine>> new_frame_realm(
      const std::shared_ptr<RealmStack>& table, uint32_t context_id, base::RcCell<dom::Document> document,
      net::Url url, std::shared_ptr<Host> host, std::optional<std::filesystem::path> storage,
      std::optional<std::string> origin, bool scripts_off, std::optional<StoragePartition> partition = std::nullopt);
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  RealmState& realm() { return *realm_; }

  // One turn of the realm's event loop; answers how long the caller may wait.
  std::optional<std::chrono::nanoseconds> pump(bool frame_due);
  // Runs the document's scripts from "loading" to DOMContentLoaded.
  void set_ready_state(const ReadyScripts& scripts, std::string_view document_url);
  // The window's load: images flushed, then readiness "complete".
  void flush_images();
  std::optional<std::chrono::nanoseconds> next_timer_due();
  // How long until the realm's next script timer, without the regular tick a
  // loading page gets; none without timers.
  std::optional<std::chrono::nanoseconds> script_timer_due();
  bool wants_frame();
  // wants_frame() leaving out what only the document's animations ask for.
  bool wants_frame_besides_animations();
  // Whether an image of the document waits for the pictures the browser
  // loads: the browser runs the scripts after its next layout, which
  // settles the images that layout did not ask for.
  bool images_waiting();
  // Whether a worker of the realm has work in hand or has sent something the
  // next pump delivers.
  bool workers_busy();
  // Whether a fetch the realm's scripts started (fetch, scripts, images of
  // its own) has not yet delivered its answer.
  bool fetches_pending() const;
  // Whether a media element of the realm is still opening, loading, seeking
  // or playing, or has events the next pump delivers.
  bool media_busy();
  // Whether a media element of the realm is opening, seeking or playing, or
  // has events the next pump delivers; a paused one still loading is not.
  bool media_playing();
  // Whether a message waits for this realm: a window message, or one at a
  // started port of its or for one of its broadcast channels.
  bool has_messages() const;
  void set_import_map(std::string_view json);
  void add_module_source(std::string url, std::optional<std::string> source);
  // Evaluates source as a global script named "eval": the completion value as
  // text, or the exception text. Never writes to the console.
  base::Result<std::string> eval(std::string_view source);
  void image_done(std::string_view url, bool ok);
  // A sheet of `url` loaded or failed: each link waiting for that URL takes
  // the outcome the host knows for it (its integrity metadata may make it
  // another sheet), and goes on waiting while the host knows none.
  void sheet_settled(std::string_view url);
  // An answer or event of the browser's permission, clipboard, notification
  // or fullscreen services ("permission", "permission-change", "clipboard",
  // "notification", "fullscreen-exit").
  void host_event(std::string_view kind, int32_t id, std::string_view value);
  // A message from a window in another tab, sent from `origin`; `source` is
  // the handle this page's scripts know that window by (-1: none). False,
  // and nothing fired, when the page's origin is not `target_origin`.
  bool window_message(clone::CloneRecord data, std::string_view origin,
                      const std::optional<std::string>& target_origin, int32_t source);
  // A user action on node `node` (0: the document); true when the page
  // cancelled its default action.
  bool ui_event(uint32_t node, const UiEvent& event);
  // The text a cancelled "copy" or "cut" put on its clipboardData as
  // "text/plain", which goes to the clipboard in place of the selection;
  // none when the last such event set none.
  std::optional<std::string> take_clipboard_write() { return std::exchange(clipboard_write_, std::nullopt); }
  // Runs a frame's javascript: source `url` in the realm's document, which is
  // of the origin of the frame's parent; a string result becomes the
  // document. Nothing runs where the realm may run no scripts.
  void run_javascript_source(std::string_view url);
  // Calls a hook with one integer ("frameLoad", "glLost") the way every entry
  // point does: entered, deadline armed, jobs flushed, deadline cleared.
  void call_hook_int(const char* name, int32_t value);
  void collect_garbage();
  // Opens the realm's local storage area again from its file, dropping what
  // the area held in memory (after the user cleared site data).
  void reopen_local_storage();
  // Makes the page's session storage the areas of the tab's session, which
  // outlive the page; called before its scripts run.
  void share_session_storage(std::shared_ptr<SessionAreas> areas);

  std::optional<Clock::time_point> load_pending_since;

 private:
  ScriptEngine() = default;
  bool dispatch_queued(std::vector<NetCompletion> completions, bool frame_due);
  void run_timers();
  void deliver_media();
  // After a notification: local storage saved, the UI thread woken when the
  // script asked for a frame or a timer.
  void after_notification();
  std::optional<std::chrono::nanoseconds> due_delay();
  void deliver_messages();

  std::shared_ptr<Runtime> runtime_;
  JSContext* context_ = nullptr;
  std::shared_ptr<RealmStack> stack_;
  std::shared_ptr<RealmState> realm_;
  std::optional<std::string> clipboard_write_;
};

}  // namespace js

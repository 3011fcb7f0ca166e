// Collecting and fetching a document's style sheets and scripts, in parallel
// on a bounded number of threads.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adblock/shields.h"
#include "net/cors.h"
#include "net/mixed_content.h"
#include "net/script_types.h"
#include "page/outcome.h"
#include "page/render/sheet_key.h"

namespace loader {

// At most this many fetch threads run at once for one document.
inline constexpr size_t kMaxFetchThreads = 6;
// The module graph is fetched ahead at most this many modules at once, and at
// most kMaxPrefetchedModules modules in all; the script realm fetches any
// others itself when it needs them.
inline constexpr size_t kModuleFetchThreads = 8;
inline constexpr size_t kMaxPrefetchedModules = 256;

// Everything a document's subresource loads share.
struct LoadContext {
  std::shared_ptr<net::NetClient> client;
  std::shared_ptr<shields::ShieldsState> shields;
  net::Url document_url;  // decides whether file: URLs may be read
  net::Url base_url;
  std::string site;  // every request's first-party site
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;  // the document's
  // The document is in quirks mode: a sheet of its own origin's is read
  // whatever its Content-Type says.
  bool quirks = false;
  std::shared_ptr<const net::csp::Policies> content_security;       // the document's, if any
  // Where refusals of the hops of its requests go, to be told by the page.
  std::shared_ptr<net::csp::RefusalQueue> csp_later;
  // The document's origin is opaque (sandboxed, data:): see net::make_opaque_initiator.
  bool opaque_origin = false;
  // Another site's frame is above the document: see net::Request.
  bool third_party = false;
};

// Whether the document holds an img element with a source, or an SVG
// image element with an href, that is not blank: one whose picture its
// load waits for.
bool holds_img_to_load(const dom::Document& doc);

// Only a page that is itself a local file may read file: URLs.
bool allows_request(const net::Url& page_url, const net::Url& target);
inline constexpr std::string_view kFileRefused = "file: URLs can only be loaded by local pages";

// A request of the page at `page_url` that the mixed-content rules block:
// its log entry, failed with the console line as its reason, so that it is
// never sent. None when the request may go (perhaps upgraded: see
// mixed_content_url).
std::optional<pool::NetLogEntry> mixed_block(const net::Url& page_url, const net::Url& target,
                                             net::mixed::Kind kind, const char* log_kind);
// The URL to request for `target` under the same rules (the https form of an
// upgraded image or media file), or the console line of a blocked request.
// Any line (a blocked, upgraded or warned-of request) goes to `console`.
base::Result<net::Url> mixed_content_url(const net::Url& page_url, const net::Url& target, net::mixed::Kind kind,
                                         std::vector<page::ConsoleLine>* console);
// The warning of each form of a page delivered over https whose action
// submits in the clear (the form still submits).
void form_warnings(const dom::Document& doc, const net::Url& page_url, const net::Url& base_url,
                   std::vector<page::ConsoleLine>& console);
// The console lines of the requests in `log` that mixed_block refused.
void mixed_content_notes(const std::vector<pool::NetLogEntry>& log, std::vector<page::ConsoleLine>& console);

// Runs `task(i)` for i in [0, count) on at most `threads` threads; returns
// when all have finished.
void run_bounded(size_t count, size_t threads, const std::function<void(size_t)>& task);

struct FetchedText {
  std::optional<std::pair<net::Url, std::string>> text;  // final URL and decoded text
  pool::NetLogEntry entry;
  // The referrer's page may read the response: same origin, or allowed
  // through Access-Control-Allow-Origin.
  bool shared = false;
  // The URLs that answered on the way to the text: those that redirected,
  // then the final one.
  std::vector<net::Url> answered_from;
  // Asked for in CORS mode, and the server shares the answer with the page.
  bool cors_shared = false;
  // Why there is no text.
  page::SheetFailure failure = page::SheetFailure::Status;
  net::DeclaredType type;  // what the answer says it is
  // The console text when the type the answer declares keeps it from use.
  std::optional<std::string> refused_type;
};

// One style sheet request; text only for 200-299. Decoded by byte-order mark,
// then the transport charset, then @charset, else UTF-8. In a CORS mode (a
// link's crossorigin attribute) an answer of another origin that its server
// does not share with the page is no sheet at all. Nor is one that is not
// what the link's `integrity` metadata vouches for: without CORS the page
// may read, and so check, only its own origin's answers.
FetchedText fetch_stylesheet(net::NetClient& client, const net::Url& url, const net::Url& referrer,
                             const std::string& site, net::CorsMode cors = net::CorsMode::None,
                             net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty,
                             std::string_view integrity = {}, net::csp::RedirectCheck before_redirect = nullptr,
                             bool opaque_origin = false, bool third_party = false);
std::string decode_stylesheet(std::string_view bytes, std::optional<std::string_view> transport);

// What every script request of one document shares: the page's URL (the
// referrer, which also decides whether file: URLs may be read), its site and
// the network client.
struct ScriptFetchContext {
  net::Url referrer;
  std::string site;
  std::shared_ptr<net::NetClient> client;
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;  // the document's
  net::csp::RedirectCheck before_redirect;  // the page's policy, asked at each hop
  bool opaque_origin = false;  // the document's origin is opaque: see net::make_opaque_initiator
  bool third_party = false;  // another site's frame is above the document: see net::Request
};

struct ScriptText {
  std::optional<std::string> text;  // none on any failure or a status outside 200-299
  pool::NetLogEntry entry;
  // Another origin's script the page may not read: its errors reach the page muted.
  bool muted = false;
  // Where redirects led the request, when they did.
  std::optional<net::Url> redirected_to;
  // The console text when the type the answer declares keeps it from running.
  std::optional<std::string> refused_type;
};

// One script request, logged with `kind`; the text is decoded by byte-order
// mark, then the Content-Type charset, else UTF-8. A response that is not
// what the element's `integrity` metadata vouches for fails. In a CORS mode
// the request carries the page's origin (and cookies as the mode says) and
// an answer its server does not share with the page fails; without CORS
// (a classic script without crossorigin) another origin's answer is opaque
// and fails any integrity metadata. An answer whose declared type may not
// run as a script of `use` gives no text, and the console text saying why.
ScriptText script_fetch(const ScriptFetchContext& ctx, const net::Url& url, const char* kind, net::ScriptUse use,
                        std::string_view integrity = {}, net::CorsMode cors = net::CorsMode::Anonymous);
// The body of a script element's fetch thread: Shields was asked before it started.
ScriptText classic_script_thread(const ScriptFetchContext& ctx, const net::Url& url, net::ScriptUse use,
                                 std::string_view integrity = {}, net::CorsMode cors = net::CorsMode::Anonymous);
std::string decode_script(std::string_view bytes, std::optional<std::string_view> transport);

// The log entries of one document's module fetches, appended from their threads.
class ModuleLog {
 public:
  void append(pool::NetLogEntry entry);
  std::vector<pool::NetLogEntry> take();

 private:
  std::mutex mutex_;
  std::vector<pool::NetLogEntry> entries_;
};

struct ModuleContext {
  std::shared_ptr<shields::ShieldsState> shields;
  std::string site;  // the page's site, for Shields
  ScriptFetchContext fetch;
  std::shared_ptr<ModuleLog> log;
};

// One module of a module graph: checked against Shields (a blocked module is
// logged as "module" and never requested), then fetched as a script module,
// or with `json` as a JSON module; its entry goes to the shared log.
std::optional<std::string> script_module_job(const ModuleContext& ctx, const net::Url& url, bool json = false);

// Appends the sheets @imported by `sheet` (depth first, at most four levels,
// skipping an import that leads back to a sheet on its own chain) and then
// `sheet` itself to `out.sheets`, and the texts imported to `out.imported`.
void load_imports(const LoadContext& ctx, const std::string& site, css::Stylesheet sheet,
                  const net::Url& base, std::vector<std::string>& chain, page::SheetEntry& out,
                  std::vector<pool::NetLogEntry>& log, int depth);

// One linked style sheet of a page with everything it @imports, the page's
// URL as referrer (a file: URL only for a local page); every request is
// appended to `log`. Absent when the sheet itself did not load or is not
// what the link's integrity metadata vouches for (its imports carry none);
// `failure` then says why.
std::optional<page::SheetEntry> fetch_sheet_with_imports(const LoadContext& ctx, const render::LinkSheet& link,
                                                         std::vector<pool::NetLogEntry>& log,
                                                         page::SheetFailure* failure = nullptr);

std::vector<page::SheetEntry> collect_stylesheets(const LoadContext& ctx, const dom::Document& doc,
                                                  std::vector<pool::NetLogEntry>& log);

// Sheet keys and url() resolution are shared with the rendering update.
using render::inline_sheet_key;
inline css::UrlResolver resolver_for(const net::Url& base) { return render::url_resolver(base); }

struct ScriptSet {
  std::vector<page::ScriptRecord> scripts;
  std::unordered_map<std::string, std::string> module_sources;
  std::vector<std::string> import_map_texts;
};

// `starts`: where the parser found the text of inline scripts, if known.
ScriptSet collect_scripts(const LoadContext& ctx, const dom::Document& doc,
                          std::vector<pool::NetLogEntry>& log, const html::ScriptStarts* starts = nullptr);

}  // namespace loader

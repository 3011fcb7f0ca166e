// What a document load hands back to the UI thread, and the messages that
// carry load results from the worker pool.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "css/parser.h"
#include "dom/dom.h"
#include "downloads/downloads.h"
#include "html/html.h"
#include "image/image.h"
#include "net/client.h"
#include "net/csp.h"
#include "pool/pool.h"

namespace svg {
class Document;
}  // namespace svg

namespace page {

// Why a linked sheet did not load: its server answered with a status other
// than 2xx, no answer the page may use came (the request failed, was refused,
// or a CORS request's answer is not shared), or the answer is not what the
// link's integrity metadata vouches for.
enum class SheetFailure : uint8_t { Status, NoAnswer, Unvouched };

// One loaded sheet: its key ("url:..." or "inline:...") and every sheet it
// brings, imports first, its own last.
struct SheetEntry {
  std::string key;
  std::vector<std::shared_ptr<const css::Stylesheet>> sheets;
  // Of a linked sheet: its own text, the URLs that answered on the way to
  // it (redirects, then the final one), and whether it was asked for in
  // CORS mode and shared with the page. They decide whether the page's
  // scripts may read its rules (linked_sheet_readable).
  std::string text;
  std::vector<net::Url> answered_from;
  bool cors_shared = false;
  // A linked sheet the load asked for that did not load (no sheets), and
  // why: the page does not ask for it again.
  std::optional<SheetFailure> failure;
  // One of the sheet's own @import rules (not an import's) did not load: the
  // sheet applies, but its link fires "error" rather than "load".
  bool import_failed = false;
  // The sheets its @import rules brought in, at any depth: the absolute URL
  // asked for, the text, and the URLs that answered (which decide whether
  // the page's scripts may read its rules).
  struct Imported {
    std::string url;
    std::string text;
    std::vector<net::Url> answered_from;
  };
  std::vector<Imported> imported;
};

struct ScriptRecord {
  std::string source;
  net::Url url;  // the requested URL, or the document URL for inline scripts
  std::optional<dom::NodeId> element;
  bool module = false;
  bool muted = false;  // another origin's classic script the page may not read
  // An external script whose fetch failed (no answer, or not what its
  // integrity metadata vouches for): its element gets an error event in turn.
  bool failed = false;
  // Refused by the document's Content-Security-Policy: never fetched or run,
  // and told to the page when its turn comes.
  std::optional<net::csp::Refusal> refused;
  // Why a failed one failed, for the console when its turn comes.
  std::optional<std::string> failure_text;
  html::TextStart start;  // where an inline script's text starts in the document
};

// A response to be saved rather than shown: its expected length, final URL,
// safe file name and the body still to be read.
using PendingDownload = downloads::DownloadRequest;

struct ConsoleLine {
  std::string text;
  uint8_t level = 0;  // 1 warning, 2 error
};

struct LoadOutcome {
  std::optional<PendingDownload> download;
  net::Url url;
  dom::Document document;
  std::vector<SheetEntry> stylesheets;
  net::Url base_url;
  std::vector<ScriptRecord> scripts;
  std::vector<std::string> import_map_texts;
  std::string timing;
  std::vector<pool::NetLogEntry> net_log;
  std::vector<ConsoleLine> console;
  std::optional<std::string> frame_policy;
  // The Content-Security-Policy the document enforces (headers, then its
  // meta elements); none when it has none.
  std::shared_ptr<const net::csp::Policies> content_security;
  // What it refused while the document was read (style attributes), to be
  // told to the page's scripts and console.
  std::vector<net::csp::Refusal> csp_refusals;
  // Where the refusals of its requests' redirects wait for the page.
  std::shared_ptr<net::csp::RefusalQueue> csp_later;
  // What the document's own requests tell as their referrer.
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;
  std::unordered_map<std::string, std::string> module_sources;
  std::shared_ptr<const net::Bytes> body;
  // How the body was read, kept with a history entry so that showing the
  // entry again takes the same road.
  std::string mime_essence;
  std::optional<std::string> charset;
  // The load failed on the server's certificate: the page is its error page.
  bool certificate_refused = false;
  // The document was parsed as one that runs scripts (noscript content is
  // text): its noscript elements stay hidden whatever the commit decides.
  bool scripting = false;
  // An error document that stands in for one a frame may not show: its
  // origin is opaque, so its embedder cannot reach into it.
  bool opaque_origin = false;

  static LoadOutcome from_html(net::Url url, std::string_view html,
                               std::vector<pool::NetLogEntry> net_log);
};

// The bytes a history entry kept, with the type and charset they were shown with.
// A form's encoded entries and the type they are encoded as.
struct FormBody {
  std::string bytes;
  std::string type = "application/x-www-form-urlencoded";
};

struct Preloaded {
  std::shared_ptr<const net::Bytes> body;
  std::string mime_essence;
  std::optional<std::string> charset;
};

struct NavigationMessage {
  std::unique_ptr<LoadOutcome> outcome;
  uint64_t tab_id = 0;
  uint64_t generation = 0;
};
struct ImageMessage {
  std::string request_key;
  pool::NetLogEntry entry;
  uint64_t tab_id = 0;
  uint64_t generation = 0;
  std::shared_ptr<const image::Image> image;
  std::optional<std::pair<uint32_t, uint32_t>> natural_size;
  std::shared_ptr<const svg::Document> svg;  // the document of an SVG picture
  bool shared = false;                        // the page may read it (see DecodedImage)
  bool foreign = false;                       // of or through another origin (see DecodedImage)
  std::vector<ConsoleLine> console;           // lines for the tab's console (see DecodedImage)
};
struct FaviconMessage {
  pool::NetLogEntry entry;
  uint64_t tab_id = 0;
  uint64_t generation = 0;
  std::shared_ptr<const image::Image> image;
};
struct NetLogMessage {
  pool::NetLogEntry entry;
  uint64_t tab_id = 0;
  uint64_t generation = 0;
};
// The face a font-face rule makes of its font file: the family and the
// rule's descriptors.
struct WebFontFace {
  std::string family;
  uint16_t weight_low = 0, weight_high = 0;
  uint8_t style = 0;
  float stretch_low = 100, stretch_high = 100;  // percent
  std::vector<std::pair<uint32_t, uint32_t>> unicode_ranges;  // none: every character
  uint32_t rule_order = 0;  // the rule's place among the document's font faces
};
struct FontMessage {
  pool::NetLogEntry entry;
  std::vector<WebFontFace> faces;  // of every rule of the document naming the file
  uint64_t tab_id = 0;
  uint64_t generation = 0;
  std::optional<net::Bytes> bytes;
};

// A download the user asked for: the download to start, or why it cannot.
struct DownloadStartedMessage {
  base::Result<PendingDownload> download;
};

// A style sheet a tab's page asked for after its load (a script inserted
// it), with its imports; no sheet when the fetch or its integrity check
// failed. `name` is the link's sheet name.
struct SheetMessage {
  net::Url url;
  std::string name;
  std::optional<SheetEntry> sheet;
  uint64_t tab_id = 0;
  uint64_t generation = 0;
  SheetFailure failure = SheetFailure::Status;  // why there is no sheet
};

// A job the system's print command has ended: how many sheets it carried,
// and why it was refused, when it was.
struct PrintFinished {
  uint32_t sheets = 0;
  base::Result<void> outcome;
};

// Results on their way to the UI thread.
using BrowserMessage = std::variant<NavigationMessage, ImageMessage, FaviconMessage, NetLogMessage, FontMessage,
                                    DownloadStartedMessage, downloads::DownloadProgress, downloads::DownloadFinished,
                                    SheetMessage, PrintFinished>;
using ResultChannel = base::Channel<BrowserMessage>;

// What every job reporting to a tab carries besides its own inputs.
struct TabTarget {
  std::shared_ptr<ResultChannel> sender;
  std::shared_ptr<pool::UiWaker> waker;
  uint64_t tab_id = 0;
  uint64_t generation = 0;
  std::shared_ptr<net::NetClient> client;

  // Sends one message (dropped when the channel is closed), then wakes the UI.
  void deliver(BrowserMessage message) const;
};

}  // namespace page

// The document load pipeline: one request in, one LoadOutcome out, run on a
// worker thread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "adblock/shields.h"
#include "page/outcome.h"

namespace page {

// Never fails: a failed load comes back as an error page. A data: or blob:
// document takes the `initiator`'s policies (a frame's parent's, 'self' still
// naming the parent) before its own meta elements', so that it is no way
// around them. A document of an opaque origin (one for a frame sandboxed
// without allow-same-origin, `sandboxed_origin`; a data: document; one its
// own policy sandboxes so) makes its requests as "null"'s. The `kept`
// policies come before the document's own whatever its URL: a window that
// keeps its opener's sandbox has it so. `scripting` says whether the
// browsing context runs the scripts of the document (for a top-level page
// runs_scripts_top_level tells); a document the policies of its response
// sandbox without allow-scripts runs none. The HTML is parsed accordingly.
LoadOutcome load_document(std::shared_ptr<net::NetClient> client,
                          std::shared_ptr<shields::ShieldsState> shields, net::Request request,
                          std::optional<Preloaded> preloaded,
                          std::shared_ptr<const net::csp::Policies> initiator = nullptr,
                          bool sandboxed_origin = false, std::shared_ptr<const net::csp::Policies> kept = nullptr,
                          bool scripting = false);

// Whether a top-level page of `url` runs scripts: http, https and file
// pages do (the browser gives every page a script host).
bool runs_scripts_top_level(const net::Url& url);

// HTML text into a document and its base URL (the first <base href> that resolves).
// With `starts`, also where the text of each script the parser inserted starts.
// `scripting` as for html::parse_document.
std::pair<dom::Document, net::Url> parse_document(std::string_view text, const net::Url& url,
                                                  html::ScriptStarts* starts = nullptr, bool scripting = false);

enum class View { Pdf, Image, Text, Html };
// Which road a shown response takes, from its MIME essence and its bytes.
View dispatch_mime(std::string_view essence, std::string_view body);

// Whether bytes look like HTML: "<html", "<!doctype html", "<head" or "<body"
// within the first 512 bytes, ASCII case ignored.
bool sniff_html(std::string_view body);

// The referrer policy of a document: the last valid Referrer-Policy token of
// its response, then each <meta name="referrer"> with a valid content in
// tree order, the last one winning; Empty when none says.
net::ReferrerPolicy document_referrer_policy(const net::Headers& headers, const dom::Document& document);

// The framing restrictions of a response's header fields ("xfo ...;fa ...").
std::optional<std::string> frame_policy(const net::Headers& headers);
// The document's Content-Security-Policy: every header's policies, then those
// of the meta elements in its head; none when it has none.
std::shared_ptr<const net::csp::Policies> content_security(const net::Headers& headers,
                                                          const dom::Document& document);
// The first language a response's Content-Language field names, or "".
std::string header_content_language(const net::Headers& headers);
// Marks the style attributes the policies refuse, which the cascade then
// ignores; the refusals are told to the page once it runs.
std::vector<net::csp::Refusal> refuse_style_attributes(dom::Document& document, const net::csp::Policies& policies);
// A base element's URL the policies refuse (base-uri) is not used: `base`
// goes back to the document's URL and the refusal is added.
void refuse_base(const net::csp::Policies& policies, const net::Url& url, net::Url& base,
                 std::vector<net::csp::Refusal>& refusals);

// Whether a successful response is saved rather than shown, from its header
// fields: attachments, office documents, and every type that is not text, an
// image, or named as HTML, XML, JSON or JavaScript (PDFs and
// "application/octet-stream" included).
bool is_saved_response(const net::Headers& headers);
// The body length a saved response announces: its Content-Length, unknown
// when absent, malformed or when a content encoding changes the length.
std::optional<uint64_t> expected_length(const net::Headers& headers);

// What a fetched document request turns into.
struct ShowResponse {
  net::Response response;  // with its whole body
};
struct SaveResponse {
  net::Response head;  // without its body, which the download reads
  PendingDownload download;
};
struct FetchFailed {
  std::string message;
};
using DownloadDecision = std::variant<ShowResponse, SaveResponse, FetchFailed>;

// Fetches the request with a streaming body and decides from its head and
// first bytes whether it is shown or saved. Forced (a download the user asked
// for), every 2xx answer is saved and any other is shown. A shown body over
// 64 MB fails. A saved body is named as the response says, else `suggested`.
DownloadDecision should_download(net::NetClient& client, net::Request request, bool forced,
                                 std::optional<std::string_view> suggested = std::nullopt);

// A download the user asked for: fetches the URL and delivers one
// DownloadStarted message with the download, or why there is none;
// `suggested` is the name the link gave it (its "download" attribute).
pool::Job download_job(std::shared_ptr<ResultChannel> sender, std::shared_ptr<pool::UiWaker> waker,
                       std::shared_ptr<net::NetClient> client, net::Url url, std::optional<net::Url> referrer,
                       std::optional<std::string> suggested = std::nullopt);

}  // namespace page

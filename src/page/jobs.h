// The jobs a tab's page queues on the worker pool: its navigation, images,
// favicon and web fonts, and the scheduling of image loads.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "adblock/shields.h"
#include "js/response/body_stream.h"
#include "net/cors.h"
#include "net/mixed_content.h"
#include "page/image_budget.h"
#include "page/outcome.h"
#include "page/render/sheet_key.h"

namespace render {
struct HostSnapshot;
}  // namespace render

namespace text {
class TextContext;
}  // namespace text

namespace page {

// Turns log entries into NetLog messages for one committed page of a tab;
// shared by every loader that does not send its own message.
class NetLogSink {
 public:
  NetLogSink(std::shared_ptr<ResultChannel> sender, uint64_t tab_id, uint64_t generation)
      : sender_(std::move(sender)), tab_id_(tab_id), generation_(generation) {}
  // Sends without waking the UI thread; a closed channel drops the entry.
  void call(pool::NetLogEntry entry) const { sender_->send(NetLogMessage{std::move(entry), tab_id_, generation_}); }

 private:
  std::shared_ptr<ResultChannel> sender_;
  uint64_t tab_id_;
  uint64_t generation_;
};

// A fetch made by a page's scripts: checked against Shields (and the file:
// rule), logged through the sink, then handed to `done` on the worker.
struct ScriptFetch {
  net::Request request;
  net::Url page_url;
  std::string site;  // the page's registrable domain
  std::shared_ptr<shields::ShieldsState> shields;
  std::shared_ptr<NetLogSink> sink;
  std::move_only_function<void(base::Result<net::Response>)> done;
  std::shared_ptr<net::NetClient> client;
  std::shared_ptr<pool::UiWaker> waker;
  const char* kind = "fetch";  // the requester named in the log ("fetch", "media")
  // Where the body goes as it arrives: `done` then gets the response without
  // its body once the head is in. Without it `done` gets the whole response.
  std::shared_ptr<js::BodyStream> stream;
  // The pool the job runs on: a body that streams steps out of its count.
  std::weak_ptr<pool::WorkerPool> pool;
};
inline constexpr std::string_view kBlockedByShields = "blocked by Shields";
inline constexpr std::string_view kCorsRefused =
    "the image's server does not share it with this page's origin (Access-Control-Allow-Origin)";
inline constexpr std::string_view kFontNotShared =
    "the font's server does not share it with this page's origin (Access-Control-Allow-Origin)";
pool::Job js_fetch_job(ScriptFetch fetch);

struct NavigationRequest {
  net::Url url;
  std::optional<FormBody> form_body;
  std::optional<net::Url> referrer;
  bool is_post = false;
  std::optional<Preloaded> preloaded;
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;  // the link's, else its document's
  // The origin of the document that asked ("null" for an opaque one); none
  // when the user did. See net::Request::initiator_origin.
  std::optional<std::string> initiator_origin = std::nullopt;
  // Policies the document takes whatever its answer says: the sandbox of a
  // window that keeps its opener's (see load_document).
  std::shared_ptr<const net::csp::Policies> kept_policies = nullptr;
};

// The document request a navigation sends.
net::Request document_request(const NavigationRequest& nav);

// Loads the document and delivers exactly one Navigation message, an error
// page when the load itself broke, so the tab never stays busy.
pool::Job navigation_job(TabTarget target, std::shared_ptr<shields::ShieldsState> shields,
                         NavigationRequest nav);

// A fetched image resource: decoded image, or the reason in the entry.
struct DecodedImage {
  std::shared_ptr<const image::Image> image;
  std::optional<std::pair<uint32_t, uint32_t>> natural_size;
  pool::NetLogEntry entry;
  // For an SVG picture, the document `image` was drawn from, so that painting
  // can draw it again at the size it is shown.
  std::shared_ptr<const svg::Document> svg;
  // The server lets the requesting page read the picture (same origin, or
  // allowed through Access-Control-Allow-Origin), so a canvas a page draws
  // it on with CORS asked for stays readable.
  bool shared = false;
  // The answer came from another origin than the page's, or through one on
  // its redirects: without CORS the page may not read the picture, whatever
  // origin the URL asked for is of.
  bool foreign = false;
  // What the page's console should say about it (a PDF page's images that
  // could not be shown).
  std::vector<ConsoleLine> console;
};
// With `budget` (a page's), the picture is decoded within what is left of it.
DecodedImage decode_image_resource(const std::string& url_text, const char* kind,
                                   std::chrono::steady_clock::time_point start,
                                   const base::Result<net::Response>& result, ImageBudget* budget);
// The same for an image `page_url` asked for, with whether it may read it
// (a page of an opaque origin reads only what is shared with every page).
DecodedImage decode_page_image(const std::string& url_text, const net::Url& page_url,
                               std::chrono::steady_clock::time_point start,
                               const base::Result<net::Response>& result, ImageBudget* budget,
                               bool opaque_origin = false);

struct SubresourceRequest {
  net::Url url;
  std::string request_key;  // the URL text as the page wrote it
  net::Url page_url;
  std::string site;
  net::CorsMode cors = net::CorsMode::None;  // an image asked for with CORS
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;  // the element's, else the document's
  net::csp::RedirectCheck before_redirect;  // the page's policy, asked at each hop
  bool opaque_origin = false;  // the page's origin is opaque: see net::make_opaque_initiator
  bool third_party = false;  // another site's frame is above the page: see net::Request
  // A blob: picture's answer, read from the store of the origin that made
  // it: the load decodes it without a fetch.
  std::shared_ptr<const net::Response> preloaded;
};

// The answers of the blob: pictures a page asked for, by URL text.
using BlobAnswers = std::unordered_map<std::string, std::shared_ptr<const net::Response>>;
// The answer to an image request: its preloaded one, else the fetch's.
base::Result<net::Response> image_answer(net::NetClient& client, const SubresourceRequest& r, net::Request request,
                                         std::vector<ConsoleLine>* console = nullptr);

// The request for a subresource, in the CORS mode `r` asks for; the page
// URL is its referrer when asked.
net::Request subresource_request(const SubresourceRequest& r, uint8_t destination, bool with_referrer);
// Whether the answer to a CORS request `r` is not shared with its page (of
// origin "null" when opaque), which may then not use it at all.
bool cors_refuses(const SubresourceRequest& r, const net::Response& response);
// The fetch of a subresource, refused without a request when the page may
// not read it or the mixed-content rules for `kind` block it (an image or a
// media file may go to https instead); their console line goes to `console`.
base::Result<net::Response> fetch_subresource(net::NetClient& client, const SubresourceRequest& r,
                                              net::Request request, net::mixed::Kind kind,
                                              std::vector<ConsoleLine>* console = nullptr);

pool::Job image_job(TabTarget target, SubresourceRequest request, std::shared_ptr<ImageBudget> budget);
// A "pdf-page:" picture: the page of a PDF open in the requesting viewer
// page (a tab's or a frame's), rendered instead of fetched.
DecodedImage pdf_page_image(const SubresourceRequest& r, std::chrono::steady_clock::time_point start);
// The favicon is resampled to a square of this side: 16 device pixels per
// CSS pixel scale, rounded half up; 0 for a negative scale, saturating at the top.
uint32_t favicon_size(float device_scale);
pool::Job favicon_job(TabTarget target, SubresourceRequest request, uint32_t icon_size);
// A decoded favicon as an icon_size square (at least 1 pixel); none for an empty picture.
std::shared_ptr<const image::Image> fit_favicon(std::shared_ptr<const image::Image> icon, uint32_t icon_size);

struct FontRequest {
  SubresourceRequest request;
  // The face of the rule asked for, then those of the document's other rules
  // that name the same file (a variable font's weights, say): one fetch
  // serves them all.
  std::vector<WebFontFace> faces;
};
pool::Job font_job(TabTarget target, FontRequest font);
// Adds a fetched font file to the context as each of the faces; whether any
// was added.
bool add_web_font_faces(text::TextContext& text, std::vector<uint8_t> bytes, const std::vector<WebFontFace>& faces);
// Fetches the sheet of a link a page's script inserted (or whose sheet the
// load did not bring), with its imports; its requests go to the tab's
// network log. The page's `policies` are asked of every import and every
// redirect hop before it is requested; refusals wait in `refusals`.
pool::Job stylesheet_job(TabTarget target, std::shared_ptr<shields::ShieldsState> shields, render::LinkSheet link,
                         net::Url page_url, std::string site, net::ReferrerPolicy policy = net::ReferrerPolicy::Empty,
                         bool quirks = false, std::shared_ptr<const net::csp::Policies> policies = nullptr,
                         std::shared_ptr<net::csp::RefusalQueue> refusals = nullptr, bool opaque_origin = false);

// Whether the scripts of a page of origin `origin` (at `page_url`) may read
// the rules of linked sheet `entry`: asked for in CORS mode and shared with
// the page, or answered by that origin all the way, redirects included (a
// data: URL, or a local file the page may read, is the page's own).
bool linked_sheet_readable(const SheetEntry& entry, std::string_view origin, const net::Url& page_url);
// Notes the texts of the sheets the entry's @import rules brought in (see
// render::HostSnapshot::imported_sheet_texts); note_linked_sheet does so too.
void note_imported_sheets(render::HostSnapshot& host, SheetEntry& entry, std::string_view origin,
                          const net::Url& page_url);
// Notes in the page's answers to scripts that the linked sheet `name`
// (render::link_sheet_name) loaded, with its text when the page may read it
// (taken from `entry`); one whose own import failed counts as failed for
// its link's event, though its rules apply.
void note_linked_sheet(render::HostSnapshot& host, const std::string& name, SheetEntry& entry,
                       std::string_view origin, const net::Url& page_url);
// Notes that the linked sheet `name` failed, for `failure`: a sheet that no
// answer came for is not readable by the page's scripts either, and one its
// integrity metadata refused leaves its link no sheet.
void note_failed_sheet(render::HostSnapshot& host, const std::string& name, SheetFailure failure);

// The face of an @font-face rule; `rule_order` is its place among the
// document's font faces (a later rule's face is tried first for the
// characters both faces' ranges hold).
WebFontFace web_font_face(const css::FontFaceRule& rule, uint32_t rule_order);
// The request of an @font-face rule's face: its first source that is an
// absolute URL; none when it has no such source. A page of an opaque origin
// asks as "null".
std::optional<FontRequest> font_request(const css::FontFaceRule& rule, const net::Url& page_url,
                                       net::ReferrerPolicy policy, uint32_t rule_order = 0,
                                       bool opaque_origin = false);

// Settles an image request without loading it: (URL text, loaded).
using ImageSettled = std::pair<std::string, bool>;

struct ScheduledImages {
  std::vector<ImageSettled> settled;  // unparsable, blocked or refused: failed
  std::vector<std::string> deferred;  // past the 400th: to be asked for again
};

// The referrer policies of a page's images: those its elements name, by URL,
// and the document's for the rest.
struct ImageReferrers {
  net::ReferrerPolicy document = net::ReferrerPolicy::Empty;
  const std::unordered_map<std::string, net::ReferrerPolicy>* by_url = nullptr;
  bool opaque_origin = false;  // the page's: its requests tell no referrer at all
  net::ReferrerPolicy of(const std::string& url) const;
};

// Queues the image loads a paint asked for, at most 400 per call, those in
// `cors` in the CORS mode it gives them. Blocked
// requests add a log entry to `net_log`. Requests past the 400th are neither
// fetched nor settled: the page keeps them for its next paint. `hops` gives
// each request the page's policy check of its redirects. A URL in `blobs`
// takes its answer from there (and out of it) instead of the network.
ScheduledImages schedule_images(pool::WorkerPool& workers, const TabTarget& target,
                                          shields::ShieldsState& shields, const net::Url& page_url,
                                          const std::vector<std::string>& urls,
                                          const std::unordered_map<std::string, net::CorsMode>& cors,
                                          std::vector<pool::NetLogEntry>& net_log,
                                          const std::shared_ptr<ImageBudget>& budget,
                                          const ImageReferrers& referrers = {},
                                          const std::function<net::csp::RedirectCheck(const net::Url&)>& hops = {},
                                          BlobAnswers* blobs = nullptr);
inline constexpr size_t kImagesPerPaint = 400;

}  // namespace page

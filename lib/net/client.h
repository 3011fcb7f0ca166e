// Fetching: requests and responses, the shared network client with its response
// cache, and the entries that answer local schemes, follow redirects and stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/result.h"
#include "net/body.h"
#include "net/cookies.h"
#include "net/headers.h"
#include "net/referrer.h"
#include "net/url.h"

namespace net {

class IdlePool;
class SocketSet;
struct H2Map;
struct AltSvcState;

// What a request is for: it picks the default Accept and Sec-Fetch values.
enum Destination : uint8_t {
  kDocument = 0,
  kStyle = 1,
  kImage = 2,
  kOther = 3,
  kScript = 4,
  kFont = 5,
  kJson = 6,
  kAudio = 7,
  kVideo = 8,
  kTrack = 9,
};

// How a request uses the response cache, as a script's fetch() asks:
// Default serves fresh entries only; NoStore neither reads nor writes it;
// Reload and NoCache go to the network and store the answer; ForceCache and
// OnlyIfCached take any entry, stale too, and OnlyIfCached fails without one.
enum class CacheMode : uint8_t { Default, NoStore, Reload, NoCache, ForceCache, OnlyIfCached };

// What a request does with a redirect: follows it, fails, or answers with
// the redirect itself (fetch()'s redirect member).
enum class RedirectMode : uint8_t { Follow, Error, Manual };

struct Request {
  Url url;
  Headers headers;                    // the caller's own fields
  std::optional<std::string> body;    // bytes; absent without a body
  std::optional<Url> referrer;
  // How much of `referrer` the Referer field tells: the page that makes the
  // request decides (its document's policy, or an element's or a script's
  // own); Empty sends what strict-origin-when-cross-origin does. A
  // redirect's Referrer-Policy field sets it for the hops after it.
  ReferrerPolicy referrer_policy = ReferrerPolicy::Empty;
  // The URLs whose redirects led here, the first request's first; empty on
  // the first hop. Sec-Fetch-Site and the SameSite cookie rule take the
  // worst of them: a hop through another site keeps the request that
  // site's even when it comes back.
  std::vector<Url> earlier_hops;
  // Upper-cased as a script's fetch() gives it, or any other token the
  // script wrote; GET and HEAD carry no body.
  std::string method = "GET";
  uint8_t destination = kOther;
  // The site of the page the request is made for; absent for top-level loads.
  std::optional<std::string> first_party_site;
  // The request is a third party's: the document it is made for (a
  // navigated frame's parent) or a frame above that is of another site than
  // the top-level page. It sends and keeps no cookies, whatever its host.
  bool third_party = false;
  CacheMode cache_mode = CacheMode::Default;
  // A CORS request to another origin: the page's origin, sent as Origin.
  std::optional<std::string> origin;
  // The origin of the page that makes the request, "null" for one with an
  // opaque origin (a sandboxed document without allow-same-origin, a data:
  // document). Any request beyond GET and HEAD tells it as Origin (a form's
  // POST too, as servers checking for forged requests expect); an opaque
  // one also sends no Referer and counts as another site's. A page's no-cors
  // load is refused an answer whose Cross-Origin-Resource-Policy keeps it
  // from this origin.
  std::optional<std::string> initiator_origin;
  // Cookies go with the request, and those of its answer are kept.
  bool credentials = true;
  // A CORS request to the page's own origin: the Origin and the cookie rule
  // it takes on once a redirect leads it to another origin.
  struct CorsOnRedirect {
    std::string origin;
    bool credentials = false;
  };
  std::optional<CorsOnRedirect> cors_on_redirect;
  // An element's CORS request (a crossorigin attribute, a module script) to
  // the page's own origin tells that origin even on GET, as Chromium does;
  // a script's fetch() tells it beyond GET and HEAD only.
  bool origin_on_every_method = false;
  // A script's CORS request: to another origin, header fields of its own
  // beyond the safelisted ones go only after a preflight allowed them.
  bool needs_preflight_for_unsafe_fields = false;
  // Such a request whose body the page watches go out (listeners on an
  // XMLHttpRequest's upload): to another origin it goes only after a
  // preflight, whatever its method and fields.
  bool preflight_always = false;
  // The OPTIONS request that asks a server for that.
  bool is_preflight = false;
  RedirectMode redirect = RedirectMode::Follow;
  // A script's request in mode "same-origin": the page's origin, which the
  // URL and every URL a redirect leads to must have ("null" for a page
  // without one, which no URL has).
  std::optional<std::string> same_origin_only;
  // A script's request in mode "no-cors": no preflight, redirects followed
  // whoever sent them, Origin only beyond GET and HEAD; the page may not
  // read another origin's answer.
  bool no_cors = false;
  // Cancelled by the caller that gives the request up: the connection it
  // waits on is shut down (an HTTP/2 stream reset) until the head is in, so
  // a server that never answers holds nothing.
  std::shared_ptr<SocketSet> abort;
  // Asked of each URL a redirect leads to, before that URL is requested: a
  // failure it gives ends the request there (the page's policy refusing the
  // URL).
  std::function<std::optional<std::string>(const Url&)> before_redirect;
};

// The failures of a request in mode "same-origin" sent to another origin,
// and of one in redirect mode "error" that met a redirect.
inline constexpr std::string_view kNotSameOriginText = "a request in mode \"same-origin\" to another origin";
inline constexpr std::string_view kRedirectRefusedText = "a redirect, which the request's redirect mode \"error\" refuses";

// The method a request goes out with.
inline std::string_view method_of(const Request& request) {
  return request.is_preflight ? std::string_view("OPTIONS") : std::string_view(request.method);
}

// Whether a request only reads (GET, HEAD): its answer may be cached.
inline bool is_safe_method(const Request& request) {
  return !request.is_preflight && (request.method == "GET" || request.method == "HEAD");
}

// Whether `request` may be sent again without changing what it does on the
// server: a safe method, PUT, DELETE or OPTIONS (a preflight too).
inline bool is_idempotent_method(const Request& request) {
  return request.is_preflight || is_safe_method(request) || request.method == "PUT" ||
         request.method == "DELETE" || request.method == "OPTIONS";
}

// Whether the answer to `request` with `status` has no content whatever
// length its head declares: one to HEAD, and every 204 and 304.
inline bool answer_has_no_content(const Request& request, uint16_t status) {
  return status == 204 || status == 304 || (!request.is_preflight && request.method == "HEAD");
}

using Bytes = std::vector<uint8_t>;

struct Response {
  Url url;  // the final URL, after redirects
  // The URLs that answered with the redirects followed on the way, in order:
  // the request URL first; empty when the first answer was the final one.
  std::vector<Url> redirects;
  Headers headers;
  std::shared_ptr<const Bytes> body = std::make_shared<const Bytes>();
  uint16_t status = 0;
  bool from_cache = false;
};

// A response whose body is still to be read.
struct Fetched {
  Response response;
  Body body;
};

// The in-memory response cache: at most 64 MiB of bodies in all.
class HttpCache {
 public:
  // The entry under `key` while fresh, or, with `allow_stale`, at any age.
  std::optional<Response> lookup(const std::string& key, bool allow_stale = false);
  void store(const std::string& key, const Response& response, std::optional<std::chrono::seconds> max_age);
  uint64_t total_bytes();
  void clear();

 private:
  struct Entry {
    Response response;
    std::chrono::steady_clock::time_point stored_at;
    std::optional<std::chrono::seconds> max_age;
  };
  std::mutex entries_mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::mutex total_mutex_;  // taken before entries_mutex_ when both are held
  uint64_t total_ = 0;
};

// The state behind every fetch: one for all ordinary tabs, one per private tab.
class NetClient {
 public:
  NetClient();
  ~NetClient();

  std::string user_agent;
  CookieJar cookie_jar;
  std::shared_ptr<IdlePool> idle_pool;
  std::shared_ptr<H2Map> connections;
  std::shared_ptr<AltSvcState> altsvc;
  HttpCache cache;
  bool gpc = true;    // send Sec-GPC
  bool http2 = true;  // try HTTP/2 for https
  bool http3 = false;  // try HTTP/3 for https and learn Alt-Svc
  // How long one HTTP/2 attempt may take to get a stream and send the request.
  std::chrono::milliseconds h2_attempt_time = std::chrono::seconds(30);

  // Shuts down every connection of this client, idle or in use, and refuses
  // new ones, so that loads blocked reading from a server end at once: for a
  // client whose browser is being dropped.
  void cancel_connections();
};

// The key a request's answer is kept under in the cache: the URL (without
// its fragment) under the site of the top-level page and that of the
// document asking, so that what one site's pages loaded neither answers
// another site's nor shows in its timing.
std::string cache_key(const Request& request);

// The whole response in memory, through the response cache.
base::Result<Response> fetch(NetClient& client, Request request);

// A response whose body streams. A body with a Content-Encoding is decoded
// into memory first; with `decode_as_it_arrives` a gzip or deflate body is
// decoded while it streams instead (for a page's own reading, not pictures),
// within the same output limit. Either way the coding fields go.
base::Result<Fetched> fetch_stream(NetClient& client, Request request, bool decode_as_it_arrives = false);

// Where a streamed response goes in the cache once its whole body has been
// read, under the rules fetch stores by; none when it may not be kept.
struct CacheSlot {
  std::string key;
  std::chrono::seconds lifetime;
  uint64_t max_bytes = 0;  // a longer body is not kept
};
std::optional<CacheSlot> cache_slot(const Request& request, const Response& response);

// data:, file: and about: answered here; nullopt for http and https.
std::optional<base::Result<Response>> fetch_local(const Request& request);

// The local path a file: URL names, percent escapes decoded ("/C:/v/a.mp4"
// gives "C:/v/a.mp4").
std::string file_url_path(const Url& url);

// Whether a page at `page` may read what `target` holds as its own (fetch,
// a frame's document, a canvas's pixels): always for URLs that are not
// file:; for a file, only a local page may, and only for a file in its own
// folder or below it, so that a page saved to disk cannot read the disk.
bool local_read_allowed(const Url& page, const Url& target);

// Sends the request and follows up to ten redirects; with `whole_body` the
// final body arrives decoded in the response.
base::Result<Fetched> fetch_following_redirects(NetClient& client, Request request, bool whole_body);

// The fields sent with a request: the browser's defaults, the caller's own, and
// Content-Length.
Headers build_request_headers(NetClient& client, const Request& request);
// Stores the response's Set-Cookie fields in the client's jar.
void store_response_cookies(NetClient& client, const Request& request, const Headers& response_headers);
// The field list of HTTP/2 and HTTP/3, pseudo-fields first.
Headers multiplexed_header_list(NetClient& client, const Request& request);

// Warms up a connection to the URL's origin; the outcome is dropped.
void preconnect(NetClient& client, const Url& url);

// "scheme://host" and ":port" when the URL carries one; an address host in
// its canonical text, as in Url::origin_string.
std::string origin_text(const Url& url);

}  // namespace net

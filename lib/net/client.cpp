#include "net/client.h"

#include <charconv>

#include "net/altsvc.h"
#include "net/ascii.h"
#include "net/cookies.h"
#include "net/cors.h"
#include "net/decoding_body.h"
#include "net/pool.h"
#include "net/replay.h"
#include "net/site.h"

namespace net {
namespace {

constexpr uint64_t kMaxCachedBody = 8'388'608;
constexpr uint64_t kMaxCacheBytes = 67'108'864;
constexpr auto kMinMaxAge = std::chrono::seconds(60);
constexpr auto kMaxHeuristicLifetime = std::chrono::seconds(86'400);
constexpr int kMaxRedirects = 10;
constexpr size_t kDrainPiece = 8192;
constexpr size_t kMaxDrain = 262'144;


// The site of the document a request is made for, from its origin's text:
// "null" for an opaque one, empty when the request does not say.
std::string initiator_site(const Request& request) {
  if (!request.initiator_origin) return {};
  return origin_site(*request.initiator_origin).value_or("null");
}

}  // namespace

std::string cache_key(const Request& request) {
  Url copy = request.url;
  copy.fragment.reset();
  return request.first_party_site.value_or(std::string()) + ' ' + initiator_site(request) + ' ' + copy.serialize();
}

namespace {

// Pictures and style sheets are read whole by the page, whatever type they claim.
bool read_whole_by_page(uint8_t destination) { return destination == kImage || destination == kStyle; }

bool is_cacheable(const Request& request) {
  return request.method == "GET" && !request.is_preflight && request.destination != kDocument;
}

// An HTTP date header of the response in Unix seconds, or none.
std::optional<uint64_t> header_date(const Response& response, std::string_view name) {
  auto text = find_header(response.headers, name);
  return text ? cookies::parse_cookie_date(*text) : std::nullopt;
}

uint64_t unix_now() {
  using namespace std::chrono;
  return static_cast<uint64_t>(std::max<int64_t>(0, duration_cast<seconds>(system_clock::now().time_since_epoch()).count()));
}

// Freshness without max-age: Expires against the response's Date (or now),
// else a tenth of the time since Last-Modified (at most a day), as HTTP
// caching allows for a 200 response; none when neither is given or the
// response is already stale. Such a response is fetched again on next use.
std::optional<std::chrono::seconds> lifetime_from_dates(const Response& response) {
  const uint64_t date = header_date(response, "date").value_or(unix_now());
  if (find_header(response.headers, "expires")) {
    auto expires = header_date(response, "expires");
    if (!expires || *expires <= date) return std::nullopt;  // an invalid Expires means already stale
    return std::chrono::seconds(std::min<uint64_t>(*expires - date, std::chrono::seconds::max().count()));
  }
  auto modified = header_date(response, "last-modified");
  if (!modified || *modified >= date) return std::nullopt;
  const uint64_t heuristic = std::min<uint64_t>((date - *modified) / 10, kMaxHeuristicLifetime.count());
  if (heuristic == 0) return std::nullopt;
  return std::chrono::seconds(heuristic);
}

// How long a 200 response may be served from the cache; none when it may not
// be kept. Responses that must be revalidated before each use (no-cache,
// max-age=0) are not kept, since the cache cannot revalidate.
// Whether the server chose the answer by request fields the cache does not
// key on: a Vary naming anything but Accept-Encoding (which the browser
// always sends alike), "*" included.
bool varies_by_request_fields(const Response& response) {
  for (const auto& [name, value] : response.headers) {
    if (!equals_ignoring_ascii_case(name, "vary")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view item = trim_white_space(rest.substr(0, comma));
      if (!item.empty() && !equals_ignoring_ascii_case(item, "accept-encoding")) return true;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return false;
}

std::optional<std::chrono::seconds> cache_lifetime(const Response& response) {
  // Keyed by URL alone, the entry would answer requests the server would
  // have answered otherwise (another Authorization, Origin or language).
  if (varies_by_request_fields(response)) return std::nullopt;
  const std::string control = lower_ascii(find_header(response.headers, "cache-control").value_or(""));
  if (control.find("no-store") != std::string::npos || control.find("no-cache") != std::string::npos) {
    return std::nullopt;
  }
  size_t start = 0;
  while (start <= control.size()) {
    size_t comma = control.find(',', start);
    if (comma == std::string::npos) comma = control.size();
    std::string_view piece = trim_white_space(std::string_view(control).substr(start, comma - start));
    start = comma + 1;
    if (!piece.starts_with("max-age=")) continue;
    std::string_view digits = piece.substr(8);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    uint64_t seconds = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // A malformed max-age leaves the response stale.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (seconds == 0) return std::nullopt;
    const auto capped = std::min<uint64_t>(seconds, std::chrono::seconds::max().count());
    return std::max(std::chrono::seconds(capped), kMinMaxAge);
  }
  return lifetime_from_dates(response);
}

bool reads_cache(CacheMode mode) {
  return mode == CacheMode::Default || mode == CacheMode::ForceCache || mode == CacheMode::OnlyIfCached;
}

constexpr std::string_view kNotCachedText = "only-if-cached: the response is not in the cache";

// Whether a cached answer reached through redirects may stand for one the
// request's redirect mode and same-origin rule would have let through; it
// is asked of the network again otherwise.
bool hit_fits(const Request& request, const Response& hit) {
  return hit.redirects.empty() || (request.redirect == RedirectMode::Follow && !request.same_origin_only);
}

// Reads and drops up to 256 KiB of a redirect's body so its connection can be reused.
void drain(Body& body) {
  uint8_t piece[kDrainPiece];
  size_t drained = 0;
  for (;;) {
    auto n = body.read(piece, sizeof piece);
    if (!n || *n == 0) return;
    drained += *n;
    if (drained > kMaxDrain) return;
  }
}

bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

NetClient::NetClient()
    : user_agent("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Larkspan/0.1 Safari/537.36"),
      idle_pool(std::make_shared<IdlePool>()),
      connections(std::make_shared<H2Map>()),
      altsvc(std::make_shared<AltSvcState>()) {}

NetClient::~NetClient() = default;

void NetClient::cancel_connections() { idle_pool->sockets->cancel(); }

std::optional<Response> HttpCache::lookup(const std::string& key, bool allow_stale) {
  std::lock_guard lock(entries_mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  const Entry& entry = it->second;
  if (entry.max_age && !allow_stale) {
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = now > entry.stored_at ? now - entry.stored_at : std::chrono::steady_clock::duration::zero();
    if (elapsed >= *entry.max_age) return std::nullopt;
  }
  Response hit = entry.response;
  hit.from_cache = true;
  return hit;
}

void HttpCache::store(const std::string& key, const Response& response, std::optional<std::chrono::seconds> max_age) {
  std::lock_guard total_lock(total_mutex_);
  std::lock_guard lock(entries_mutex_);
  const uint64_t size = response.body->size();
  if (total_ + size > kMaxCacheBytes) {
    entries_.clear();
    total_ = 0;
  }
  total_ += size;
  Entry entry{response, std::chrono::steady_clock::now(), max_age};
  entry.response.from_cache = false;
  auto [it, inserted] = entries_.try_emplace(key, std::move(entry));
  if (!inserted) {
    total_ -= it->second.response.body->size();
    it->second = std::move(entry);
  }
}

uint64_t HttpCache::total_bytes() {
  std::lock_guard lock(total_mutex_);
  return total_;
}

void HttpCache::clear() {
  {
    std::lock_guard lock(entries_mutex_);
    entries_.clear();
  }
  std::lock_guard lock(total_mutex_);
  total_ = 0;
}

namespace {

// Readies `request` for the hop after its redirect `answer`: it passes on
// what this hop told of its referrer (all of it, its origin or nothing),
// never more, under the policy the redirect's Referrer-Policy names.
void pass_referrer_on(Request& request, const Response& answer) {
  std::optional<Url> told;
  if (request.referrer) {
    if (auto sent = referer_for(request.referrer_policy, *request.referrer, request.url)) told = Url::parse(*sent);
  }
  request.referrer = std::move(told);
  request.referrer_policy = referrer_policy_or(referrer_policy_from_headers(answer.headers), request.referrer_policy);
  request.earlier_hops.push_back(request.url);
}

}  // namespace

base::Result<Fetched> fetch_following_redirects(NetClient& client, Request request, bool whole_body) {
  std::vector<Url> passed;
  // A redirect's Cross-Origin-Resource-Policy keeps its Location from the
  // page as the final answer's keeps its body.
  const std::optional<std::string> initiator = resource_policy_initiator(request);
  for (int redirects = 0;; ++redirects) {
    if (request.same_origin_only && request.url.origin_string() != request.same_origin_only) {
      return base::fail(std::string(kNotSameOriginText));
    }
    if (needs_preflight(request)) {
      auto asked = send_with_replay(client, preflight_of(request), true);
      if (!asked) return base::fail(asked.error());
      if (!preflight_allows(request, asked->response)) return base::fail(std::string(kPreflightRefusedText));
    }
    auto hop = send_with_replay(client, request, whole_body);
    if (hop) hop->response.redirects = passed;
    if (!hop || !is_redirect(hop->response.status)) return hop;
    auto location = find_header(hop->response.headers, "location");
    if (!location) return hop;
    if (initiator && resource_policy_refuses(*initiator, hop->response)) {
      return base::fail(std::string(kResourcePolicyText));
    }
    if (request.redirect == RedirectMode::Error) return base::fail(std::string(kRedirectRefusedText));
    if (!may_follow_redirect(request, hop->response)) return base::fail(std::string(kRedirectNotSharedText));
    if (request.redirect == RedirectMode::Manual) return hop;
    if (redirects == kMaxRedirects) return base::fail("too many redirects");
    auto next = request.url.join(*location);
    if (!next) return base::fail("bad redirect location");
    // A server may only send the browser on to another web address, never to a
    // local file or an internal page.
    if (next->scheme != "http" && next->scheme != "https") {
      return base::fail("redirect to " + next->scheme + ": refused");
    }
    if (request.before_redirect) {
      if (auto refused = request.before_redirect(*next)) return base::fail(std::move(*refused));
    }
    drain(hop->body);
    hop->body = Body();
    const uint16_t status = hop->response.status;
    // A 303 turns any method but HEAD into GET; 301 and 302 do so only for
    // POST, as every browser does; 307 and 308 keep the method and body.
    const bool to_get = status == 303 ? request.method != "HEAD" : (status == 301 || status == 302) && request.method == "POST";
    if (to_get && request.method != "GET") {
      request.method = "GET";
      request.body.reset();
      std::erase_if(request.headers, [](const auto& f) { return equals_ignoring_ascii_case(f.first, "content-type"); });
    }
    // Credentials the caller set for one origin are not handed to another.
    if (origin_text(*next) != origin_text(request.url)) {
      std::erase_if(request.headers, [](const auto& f) {
        return equals_ignoring_ascii_case(f.first, "authorization") || equals_ignoring_ascii_case(f.first, "cookie");
      });
    }
    // A page's request that tells its origin (a form's POST) tells "null"
    // once a redirect sent it to another origin, as in Chromium: a site the
    // page posted to cannot bounce the POST back to the page's own origin as
    // the page's. Every later hop that keeps the method tells "null" too.
    if (!request.origin && !request.cors_on_redirect && request.initiator_origin) {
      const bool tainted = origin_text(*next) != origin_text(request.url) || find_header(request.headers, "origin");
      std::erase_if(request.headers, [](const auto& f) { return equals_ignoring_ascii_case(f.first, "origin"); });
      if (tainted && !is_safe_method(request)) request.headers.emplace_back("Origin", "null");
    }
    // A CORS request of the page's own origin sent elsewhere is a CORS
    // request to another origin from then on.
    if (request.cors_on_redirect && next->origin_string() != request.cors_on_redirect->origin) {
      request.origin = request.cors_on_redirect->origin;
      request.credentials = request.cors_on_redirect->credentials;
      request.cors_on_redirect.reset();
    }
    // Sent on by an origin that is not the page's to yet another one, the
    // request no longer speaks for the page: its Origin becomes "null".
    if (request.origin && request.url.origin_string() != request.origin &&
        next->origin_string() != request.url.origin_string()) {
      request.origin = "null";
    }
    // A no-cors request another origin gets through a redirect no longer
    // speaks for the page either.
    if (request.no_cors && (request.origin || request.cors_on_redirect) &&
        next->origin_string() != request.url.origin_string()) {
      request.origin = "null";
      request.cors_on_redirect.reset();
    }
    passed.push_back(request.url);
    pass_referrer_on(request, hop->response);
    request.url = std::move(*next);
  }
}

namespace {

// Whether the answer's Cross-Origin-Resource-Policy keeps it from the page
// of `initiator` (a cached answer too: the cache serves every page).
bool kept_from(const std::optional<std::string>& initiator, const Response& response) {
  return initiator && resource_policy_refuses(*initiator, response);
}

}  // namespace

base::Result<Response> fetch(NetClient& client, Request request) {
  if (auto local = fetch_local(request)) return std::move(*local);
  const std::string key = cache_key(request);
  const bool cacheable = is_cacheable(request);
  const CacheMode mode = request.cache_mode;
  const std::optional<std::string> initiator = resource_policy_initiator(request);
  if (cacheable && reads_cache(mode)) {
    auto hit = client.cache.lookup(key, mode != CacheMode::Default);
    if (hit && hit_fits(request, *hit)) {
      if (kept_from(initiator, *hit)) return base::fail(std::string(kResourcePolicyText));
      return std::move(*hit);
    }
  }
  if (mode == CacheMode::OnlyIfCached) return base::fail(std::string(kNotCachedText));
  auto fetched = fetch_following_redirects(client, std::move(request), true);
  if (!fetched) return base::fail(fetched.error());
  Response& response = fetched->response;
  if (cacheable && mode != CacheMode::NoStore && response.status == 200 && response.body->size() <= kMaxCachedBody) {
    if (auto lifetime = cache_lifetime(response)) client.cache.store(key, response, *lifetime);
  }
  if (kept_from(initiator, response)) return base::fail(std::string(kResourcePolicyText));
  return std::move(response);
}

base::Result<Fetched> fetch_stream(NetClient& client, Request request, bool decode_as_it_arrives) {
  if (auto local = fetch_local(request)) {
    if (!*local) return base::fail(local->error());
    Body body = Body::memory((*local)->body);
    return Fetched{std::move(**local), std::move(body)};
  }
  const CacheMode mode = request.cache_mode;
  const std::optional<std::string> initiator = resource_policy_initiator(request);
  if (is_cacheable(request) && reads_cache(mode)) {
    if (auto hit = client.cache.lookup(cache_key(request), mode != CacheMode::Default); hit && hit_fits(request, *hit)) {
      if (kept_from(initiator, *hit)) return base::fail(std::string(kResourcePolicyText));
      Body body = Body::memory(hit->body);
      return Fetched{std::move(*hit), std::move(body)};
    }
  }
  if (mode == CacheMode::OnlyIfCached) return base::fail(std::string(kNotCachedText));
  const std::string host = request.url.host;
  const bool read_whole = read_whole_by_page(request.destination);
  auto fetched = fetch_following_redirects(client, std::move(request), false);
  if (fetched && kept_from(initiator, fetched->response)) return base::fail(std::string(kResourcePolicyText));
  if (!fetched || !has_content_encoding(fetched->response.headers)) return fetched;
  const uint64_t limit = decoded_size_limit(fetched->response.headers, read_whole);
  auto coding = streamed_coding(fetched->response.headers);
  if (decode_as_it_arrives && !read_whole && coding) {
    std::erase_if(fetched->response.headers, [](const auto& field) {
      return equals_ignoring_ascii_case(field.first, "content-encoding") ||
             equals_ignoring_ascii_case(field.first, "content-length");
    });
    fetched->body = Body(std::make_shared<DecodingBody>(std::move(fetched->body), *coding, limit));
    return fetched;
  }
  auto raw = read_body_to_vec(fetched->body);
  if (!raw) return base::fail(host + (raw.error() == "too large" ? ": body too large" : ": " + raw.error()));
  Response& response = fetched->response;
  auto decoded = decode_response_body(response.headers, std::move(*raw), limit);
  if (!decoded) return base::fail(host + ": " + decoded.error());
  fetched->body = Body::memory(std::move(*decoded));
  return fetched;
}

std::optional<CacheSlot> cache_slot(const Request& request, const Response& response) {
  if (!is_cacheable(request) || request.cache_mode == CacheMode::NoStore || response.status != 200) return std::nullopt;
  if (response.from_cache || (request.url.scheme != "http" && request.url.scheme != "https")) return std::nullopt;
  auto lifetime = cache_lifetime(response);
  if (!lifetime) return std::nullopt;
  return CacheSlot{cache_key(request), *lifetime, kMaxCachedBody};
}

void preconnect(NetClient& client, const Url& url) {
  if (url.scheme != "http" && url.scheme != "https") return;
  if (url.scheme == "https" && client.http3) {
    spawn_h3_connect(client.altsvc, PoolKey{"https", url.host, url.port.value_or(443)}, url.host);
  }
  (void)get_or_connect(*client.idle_pool, *client.connections, client.http2, url);
}

}  // namespace net

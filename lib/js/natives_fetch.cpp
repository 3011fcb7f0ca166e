// The fetch natives: asynchronous and synchronous requests, and the response
// bodies that stay on the native side under handles until script code reads them.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "base/utf.h"
#include "js/content_security.h"
#include "js/exec.h"
#include "js/fetch_request.h"
#include "js/natives_dom.h"
#include "js/secure_context.h"
#include "net/cors.h"
#include "net/integrity.h"
#include "net/pool.h"

namespace js {
namespace {

constexpr std::string_view kAboutNotFetched = "an about: URL is not fetched";

// A flat text list (name, value, ...) from a script array; none after a throw.
std::optional<std::vector<std::string>> arg_texts(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!need_args(ctx, argc, i + 1)) return std::nullopt;
  if (!JS_IsArray(ctx, argv[i])) {
    JS_ThrowTypeError(ctx, "argument %d is not an array", i + 1);
    return std::nullopt;
  }
  Value length(ctx, JS_GetPropertyStr(ctx, argv[i], "length"));
  uint32_t n = 0;
  if (JS_ToUint32(ctx, &n, length.get()) != 0) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(n);
  for (uint32_t k = 0; k < n; ++k) {
    Value item(ctx, JS_GetPropertyUint32(ctx, argv[i], k));
    if (item.is_exception()) return std::nullopt;
    out.push_back(to_string(ctx, item.get()));
  }
  return out;
}

// The body argument: a text as its UTF-8 bytes, a byte array as a copy of the
// bytes it views; anything else is no body. Never throws.
std::optional<std::string> arg_body(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (i >= argc) return std::nullopt;
  JSValueConst v = argv[i];
  if (JS_IsString(v)) return to_string(ctx, v);
  if (!JS_IsObject(v)) return std::nullopt;
  size_t offset = 0, length = 0, per_element = 0;
  JSValue buffer = JS_GetTypedArrayBuffer(ctx, v, &offset, &length, &per_element);
  if (JS_IsException(buffer)) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return std::nullopt;
  }
  Value owned(ctx, buffer);
  if (per_element != 1) return std::nullopt;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, buffer);
  if (!data || offset > size || length > size - offset) return std::string();
  return std::string(reinterpret_cast<const char*>(data) + offset, length);
}

JSValue new_bytes(JSContext* ctx, const uint8_t* data, size_t size) {
  Value buffer(ctx, JS_NewArrayBufferCopy(ctx, data, size));
  if (buffer.is_exception()) return JS_EXCEPTION;
  // The engine reads the offset and length arguments whether given or not.
  JSValueConst args[] = {buffer.get(), JS_UNDEFINED, JS_UNDEFINED};
  return JS_NewTypedArray(ctx, 3, args, JS_TYPED_ARRAY_UINT8);
}

// The request of a fetch native's arguments starting at `first`: method, URL,
// headers, body. Throws the builder's text as a TypeError.
std::optional<net::Request> request_of(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv, int first) {
  auto method = arg_string(ctx, argc, argv, first);
  if (!method) return std::nullopt;
  auto url = arg_string(ctx, argc, argv, first + 1);
  if (!url) return std::nullopt;
  auto headers = arg_texts(ctx, argc, argv, first + 2);
  if (!headers) return std::nullopt;
  auto request = build_fetch_request(realm, *method, *url, *headers, arg_body(ctx, argc, argv, first + 3));
  if (!request) {
    JS_ThrowTypeError(ctx, "%s", request.error().c_str());
    return std::nullopt;
  }
  request->before_redirect = csp::redirect_check(realm, "connect-src", request->url, std::nullopt, "connect");
  return std::move(*request);
}

// The request's cache mode from fetch()'s `cache` member; any other value,
// or none, is the default.
net::CacheMode cache_mode_of(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (i >= argc || !JS_IsString(argv[i])) return net::CacheMode::Default;
  const std::string mode = to_string(ctx, argv[i]);
  if (mode == "no-store") return net::CacheMode::NoStore;
  if (mode == "reload") return net::CacheMode::Reload;
  if (mode == "no-cache") return net::CacheMode::NoCache;
  if (mode == "force-cache") return net::CacheMode::ForceCache;
  if (mode == "only-if-cached") return net::CacheMode::OnlyIfCached;
  return net::CacheMode::Default;
}

// The credentials member a fetch native got in argument `i`: a request
// without one (a beacon) is sent as it always was, cookies to its own site.
std::optional<Credentials> credentials_of(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (i >= argc || !JS_IsString(argv[i])) return std::nullopt;
  const std::string mode = to_string(ctx, argv[i]);
  if (mode == "omit") return Credentials::Omit;
  if (mode == "include") return Credentials::Include;
  return Credentials::SameOrigin;
}

// Applies the credentials member in argument `i` to `request`; answers
// whether it sends cookies to other origins too.
bool apply_credentials_arg(JSContext* ctx, const RealmState& realm, int argc, JSValueConst* argv, int i,
                           net::Request& request) {
  auto credentials = credentials_of(ctx, argc, argv, i);
  if (!credentials) return false;
  apply_credentials(request, realm.origin_url(), *credentials);
  return *credentials == Credentials::Include;
}

// fetch()'s referrer (argument `i`) and referrerPolicy (`i + 1`) members:
// "" sends no Referer, an http(s) URL of the page's own origin is told in
// place of the page's, and any other value leaves the page's URL; a policy
// of its own replaces the realm's.
void apply_referrer_args(JSContext* ctx, const RealmState& realm, int argc, JSValueConst* argv, int i,
                         net::Request& request) {
  if (i + 1 < argc && JS_IsString(argv[i + 1])) {
    request.referrer_policy = net::referrer_policy_or(
        net::parse_referrer_policy(to_string(ctx, argv[i + 1])).value_or(net::ReferrerPolicy::Empty),
        request.referrer_policy);
  }
  if (i >= argc || !JS_IsString(argv[i])) return;
  const std::string referrer = to_string(ctx, argv[i]);
  if (referrer.empty()) {
    request.referrer_policy = net::ReferrerPolicy::NoReferrer;
  } else if (auto url = net::Url::parse(referrer);
             url && (url->scheme == "http" || url->scheme == "https") &&
             url->origin_string() == realm.origin_url().origin_string()) {
    request.referrer = std::move(*url);
  }
}

BodyBytes body_bytes(const net::Response& response) {
  return response.body ? response.body : std::make_shared<const net::Bytes>();
}

// fetch()'s mode member in argument `i`; none (XMLHttpRequest) is CORS.
FetchMode fetch_mode_of(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (i >= argc || !JS_IsString(argv[i])) return FetchMode::Cors;
  const std::string mode = to_string(ctx, argv[i]);
  if (mode == "same-origin") return FetchMode::SameOrigin;
  if (mode == "no-cors") return FetchMode::NoCors;
  return FetchMode::Cors;
}

// fetch()'s redirect member in argument `i`; none is "follow".
net::RedirectMode redirect_mode_of(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (i >= argc || !JS_IsString(argv[i])) return net::RedirectMode::Follow;
  const std::string mode = to_string(ctx, argv[i]);
  if (mode == "error") return net::RedirectMode::Error;
  if (mode == "manual") return net::RedirectMode::Manual;
  return net::RedirectMode::Follow;
}

// The directive of the page's policy that governs a request, and the word
// its refusal names the request by: a script's own requests answer to
// connect-src; the browser's own fetches of a text track's file to
// media-src, of a FontFace's file to font-src.
struct Governing {
  std::string_view effective = "connect-src";
  std::string_view what = "connect";
  uint8_t destination = net::kOther;
};

// What argument `i` names the request's destination: "track", "font", or none.
Governing governing_of(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (i >= argc || !JS_IsString(argv[i])) return {};
  const std::string destination = to_string(ctx, argv[i]);
  if (destination == "track") return {"media-src", "media", net::kTrack};
  if (destination == "font") return {"font-src", "font", net::kFont};
  return {};
}

// A request a fetch native's arguments give (id, method, URL, headers,
// body, cache mode, credentials, mode, redirect mode, referrer, referrer
// policy, whether the page watches the body's upload, destination), and
// whether it is credentialed for other origins.
struct PendingRequest {
  int32_t id = 0;
  net::Request request;
  bool credentialed = false;
  Governing governing;
};

// The request of a fetch native's arguments, counted among the realm's
// pending fetches; none with the exception thrown.
std::optional<PendingRequest> pending_request(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return std::nullopt;
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return std::nullopt;
  auto request = request_of(ctx, realm, argc, argv, 1);
  if (!request) return std::nullopt;
  request->cache_mode = cache_mode_of(ctx, argc, argv, 5);
  bool credentialed = apply_credentials_arg(ctx, realm, argc, argv, 6, *request);
  apply_fetch_mode(*request, realm.origin_url(), fetch_mode_of(ctx, argc, argv, 7));
  request->redirect = redirect_mode_of(ctx, argc, argv, 8);
  apply_referrer_args(ctx, realm, argc, argv, 9, *request);
  request->preflight_always = argc > 11 && JS_ToBool(ctx, argv[11]) > 0;
  const Governing governing = governing_of(ctx, argc, argv, 12);
  request->destination = governing.destination;
  if (governing.effective != "connect-src") {
    request->before_redirect = csp::redirect_check(realm, governing.effective, request->url, std::nullopt, governing.what);
  }
  ++realm.pending_fetches;
  return PendingRequest{*id, std::move(*request), credentialed, governing};
}

// Why the realm cannot send `request` (a file it may not read, mixed
// content, a page that is gone); none when it can.
std::optional<std::string> refusal(RealmState& realm, const net::Request& request, net::mixed::Kind kind,
                                   Governing governing) {
  if (auto refused = read_refusal(realm, request.url)) return std::string(*refused);
  if (!csp::allows_url(realm, governing.effective, request.url, std::nullopt, true, governing.what)) {
    return std::string(csp::kCspRefused);
  }
  if (auto mixed = mixed_refusal(realm, request.url, kind)) return mixed;
  if (!realm.host) return "the page is gone";
  // A data: URL is of no origin, yet every mode reads it, as in Chromium.
  if (request.same_origin_only && request.url.scheme != "data" &&
      request.url.origin_string() != request.same_origin_only) {
    return std::string(net::kNotSameOriginText);
  }
  return std::nullopt;
}

}  // namespace

JSValue n_fetch(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto pending = pending_request(ctx, realm, argc, argv);
  if (!pending) return JS_EXCEPTION;
  auto& [request_id, request, credentialed, governing] = *pending;
  std::shared_ptr<NetInbox> inbox = realm.net_inbox;
  std::optional<Waker> waker = realm.waker;
  auto done = [inbox, waker, request_id, credentialed](base::Result<net::Response> result) {
    if (result) {
      inbox->push(FetchDoneRecord{request_id, std::move(*result), credentialed});
    } else {
      inbox->push(FetchFailedRecord{request_id, result.error()});
    }
    if (waker && *waker) (*waker)();
  };
  if (auto refused = refusal(realm, request, net::mixed::Kind::XmlHttpRequest, governing)) {
    done(base::fail(std::move(*refused)));
  } else {
    realm.host->fetch(std::move(request), std::move(done));
  }
  return JS_UNDEFINED;
}

// fetch() with a body that streams: the answer's head comes to the
// "netHead" hook as soon as it is in, with the handle of its body stream.
JSValue n_fetch_stream(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto pending = pending_request(ctx, realm, argc, argv);
  if (!pending) return JS_EXCEPTION;
  auto& [request_id, request, credentialed, governing] = *pending;
  std::shared_ptr<NetInbox> inbox = realm.net_inbox;
  std::optional<Waker> waker = realm.waker;
  const bool no_cors = request.no_cors, manual = request.redirect == net::RedirectMode::Manual;
  auto body = std::make_shared<BodyStream>(
      [waker] {
        if (waker && *waker) (*waker)();
      },
      realm.body_streams.held());
  auto head = [inbox, waker, request_id, body, credentialed, no_cors, manual](base::Result<net::Response> result) {
    if (result) {
      inbox->push(FetchHeadRecord{request_id, std::move(*result), body, credentialed, no_cors, manual});
    } else {
      inbox->push(FetchFailedRecord{request_id, result.error()});
    }
    if (waker && *waker) (*waker)();
  };
  // about:blank is a document the browser makes, never a resource: fetch()
  // gets a network error for it.
  if (request.url.scheme == "about") {
    head(base::fail(std::string(kAboutNotFetched)));
  } else if (auto refused = refusal(realm, request, net::mixed::Kind::Resource, governing)) {
    head(base::fail(std::move(*refused)));
  } else {
    request.abort = std::make_shared<net::SocketSet>();
    realm.fetch_aborts[request_id] = request.abort;
    realm.host->fetch_stream(std::move(request), std::move(body), std::move(head));
  }
  return JS_UNDEFINED;
}

// The script aborted a streaming fetch whose head has not come: its
// connection is cut at once.
JSValue n_fetch_abort(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (auto it = realm.fetch_aborts.find(*id); it != realm.fetch_aborts.end()) {
    it->second->cancel();
    realm.fetch_aborts.erase(it);
  }
  return JS_UNDEFINED;
}

// Whether the bytes of a Uint8Array (argument 1) have one of the digests of
// the integrity metadata in argument 0 (true without digests).
JSValue n_integrity_matches(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto metadata = arg_string(ctx, argc, argv, 0);
  if (!metadata) return JS_EXCEPTION;
  auto bytes = arg_bytes_view(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  return JS_NewBool(ctx, net::integrity_matches(*metadata, *bytes));
}

// A synchronous request blocks the realm's thread, so it may take no longer
// than what is left of the realm's runaway budget, and its time counts against it.
JSValue n_fetch_sync(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto request = request_of(ctx, realm, argc, argv, 0);
  if (!request) return JS_EXCEPTION;
  const bool credentialed = apply_credentials_arg(ctx, realm, argc, argv, 4, *request);
  base::Result<net::Response> result = base::fail("the page is gone");
  if (auto refused = read_refusal(realm, request->url)) {
    result = base::fail(std::string(*refused));
  } else if (!csp::allows_url(realm, "connect-src", request->url, std::nullopt, true, "connect")) {
    result = base::fail(std::string(csp::kCspRefused));
  } else if (auto mixed = mixed_refusal(realm, request->url, net::mixed::Kind::XmlHttpRequest)) {
    result = base::fail(std::move(*mixed));
  } else if (realm.host) {
    Clock::time_point start = Clock::now();
    Clock::duration left = realm.deadline ? *realm.deadline - start : realm.script_time_limit;
    if (left <= Clock::duration::zero()) {
      result = base::fail("timed out");
    } else {
      result = realm.host->fetch_sync(std::move(*request), std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    realm.sync_fetch_time += Clock::now() - start;
  }
  if (result && !may_read_response(realm, *result, credentialed)) result = base::fail(std::string(kCrossOriginText));
  if (result && !realm.bodies.has_room(body_bytes(*result)->size())) result = base::fail(std::string(kBodyLimitText));
  if (!result) {
    return throw_dom(ctx, "NetworkError", result.error());
  }
  int32_t handle = realm.bodies.add(body_bytes(*result));
  std::vector<std::string> texts{std::to_string(result->status), std::string(http_reason_phrase(result->status)),
                                 result->url.serialize(), std::to_string(handle)};
  std::vector<std::string> headers = script_headers(answer_origin(realm), *result, credentialed);
  texts.insert(texts.end(), headers.begin(), headers.end());
  return new_text_array(ctx, texts);
}

JSValue n_body_free(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  realm.bodies.release(*id);
  return JS_UNDEFINED;
}

JSValue n_body_clone(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  BodyBytes body = realm.bodies.get(*id);
  if (!body || !realm.bodies.has_room(body->size())) return JS_NewInt32(ctx, 0);
  return JS_NewInt32(ctx, realm.bodies.add(std::move(body)));
}

namespace {

// The body under the first argument: kept when the second is true, else taken.
std::optional<BodyBytes> body_arg(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return std::nullopt;
  bool keep = false;
  if (argc > 1 && !JS_IsUndefined(argv[1])) {
    auto k = arg_bool(ctx, argc, argv, 1);
    if (!k) return std::nullopt;
    keep = *k;
  }
  return keep ? realm.bodies.get(*id) : realm.bodies.take(*id);
}

}  // namespace

JSValue n_body_bytes(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto body = body_arg(ctx, realm, argc, argv);
  if (!body) return JS_EXCEPTION;
  if (!*body) return new_bytes(ctx, nullptr, 0);
  return new_bytes(ctx, (*body)->data(), (*body)->size());
}

JSValue n_body_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto body = body_arg(ctx, realm, argc, argv);
  if (!body) return JS_EXCEPTION;
  if (!*body) return new_string(ctx, "");
  return new_string(ctx, base::sanitize_utf8({reinterpret_cast<const char*>((*body)->data()), (*body)->size()}));
}

namespace {

// A byte array over `bytes`, which the engine frees with it: no copy.
JSValue adopted_bytes(JSContext* ctx, std::vector<uint8_t> bytes) {
  if (bytes.empty()) return new_bytes(ctx, nullptr, 0);
  auto* held = new std::vector<uint8_t>(std::move(bytes));
  // The engine calls this once more, without the bytes, for a buffer that
  // was detached (transferred) before it was collected.
  auto free_held = [](JSRuntime*, void* opaque, void* bytes) {
    if (bytes) delete static_cast<std::vector<uint8_t>*>(opaque);
  };
  Value buffer(ctx, JS_NewArrayBuffer(ctx, held->data(), held->size(), free_held, held, false));
  if (buffer.is_exception()) return JS_EXCEPTION;
  JSValueConst args[] = {buffer.get(), JS_UNDEFINED, JS_UNDEFINED};
  return JS_NewTypedArray(ctx, 3, args, JS_TYPED_ARRAY_UINT8);
}

// A stream that settles leaves the count of fetches going.
void stream_done(RealmState& realm, bool counted) {
  if (counted && realm.pending_fetches > 0) --realm.pending_fetches;
}

}  // namespace

// The next piece of a body stream: bytes, null at its end, undefined while
// nothing has arrived (the "netBody" hook tells when something has); a body
// broken on the way throws a TypeError.
JSValue n_body_read(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_int(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  std::shared_ptr<BodyStream> stream = realm.body_streams.get(*handle);
  if (!stream) return JS_NULL;
  std::optional<BodyStream::Piece> piece = stream->read();
  if (!piece) {
    realm.body_streams.wait(*handle);
    return JS_UNDEFINED;
  }
  if (auto* bytes = std::get_if<std::vector<uint8_t>>(&*piece)) return adopted_bytes(ctx, std::move(*bytes));
  stream_done(realm, realm.body_streams.release(*handle));
  if (auto* error = std::get_if<std::string>(&*piece)) {
    return JS_ThrowTypeError(ctx, "network error while reading the body (%s)", error->c_str());
  }
  return JS_NULL;
}

// From now on the body is gathered whole (its expected size in the second
// argument, 0 when unknown): the next read gives it in one piece.
JSValue n_body_gather(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_int(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  double expected = 0;
  if (argc > 1 && JS_ToFloat64(ctx, &expected, argv[1]) != 0) return JS_EXCEPTION;
  if (auto stream = realm.body_streams.get(*handle)) {
    stream->gather(std::isfinite(expected) && expected > 0 ? static_cast<uint64_t>(expected) : 0);
  }
  return JS_UNDEFINED;
}

// The reader does not want the rest: the network reading stops.
JSValue n_body_cancel(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto handle = arg_int(ctx, argc, argv, 0);
  if (!handle) return JS_EXCEPTION;
  stream_done(realm, realm.body_streams.cancel(*handle));
  return JS_UNDEFINED;
}

void deliver_body_streams(RealmState& realm) {
  BodyStreams::Settled polled = realm.body_streams.poll();
  for (uint32_t i = 0; i < polled.settled; ++i) stream_done(realm, true);
  for (int32_t handle : polled.ready) hooks::call_with_int(realm, "netBody", handle);
}

JSValue new_text_array(JSContext* ctx, const std::vector<std::string>& texts) {
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return array;
  for (uint32_t i = 0; i < texts.size(); ++i) {
    if (JS_SetPropertyUint32(ctx, array, i, new_string(ctx, texts[i])) < 0) {
      JS_FreeValue(ctx, array);
      return JS_EXCEPTION;
    }
  }
  return array;
}

void deliver_fetch(RealmState& realm, FetchDoneRecord& done) {
  JSContext* ctx = realm.context;
  net::Response& response = done.response;
  BodyBytes body = body_bytes(response);
  // Another origin's answer reaches the page only when the server allows the
  // page's origin: otherwise the page learns that the request ended, nothing more.
  if (!may_read_response(realm, response, done.credentialed)) {
    Value id(ctx, JS_NewInt32(ctx, done.request_id));
    Value message(ctx, new_string(ctx, kCrossOriginText));
    hooks::call(realm, "netFail", {id.get(), message.get()});
    return;
  }
  if (!realm.bodies.has_room(body->size())) {
    Value id(ctx, JS_NewInt32(ctx, done.request_id));
    Value message(ctx, new_string(ctx, kBodyLimitText));
    hooks::call(realm, "netFail", {id.get(), message.get()});
    return;
  }
  int32_t handle = realm.bodies.add(std::move(body));
  std::vector<std::string> headers = script_headers(answer_origin(realm), response, done.credentialed);
  Value id(ctx, JS_NewInt32(ctx, done.request_id));
  Value status(ctx, JS_NewInt32(ctx, response.status));
  Value status_text(ctx, new_string(ctx, http_reason_phrase(response.status)));
  Value url(ctx, new_string(ctx, response.url.serialize()));
  Value header_list(ctx, new_text_array(ctx, headers));
  Value body_id(ctx, JS_NewInt32(ctx, handle));
  hooks::call(realm, "netDone", {id.get(), status.get(), status_text.get(), url.get(), header_list.get(), body_id.get()});
}

void deliver_fetch_head(RealmState& realm, FetchHeadRecord& head) {
  JSContext* ctx = realm.context;
  net::Response& response = head.response;
  realm.fetch_aborts.erase(head.request_id);
  int32_t handle = realm.body_streams.add(std::move(head.body));
  Value id(ctx, JS_NewInt32(ctx, head.request_id));
  const bool withheld = head.manual_redirect && is_withheld_redirect(response);
  // A no-cors answer is the page's only when it and every redirect on the
  // way are of the page's origin, whatever another origin's server allows.
  const bool readable = !withheld && (head.no_cors ? net::same_origin_answer(answer_origin(realm), response)
                                                   : may_read_response(realm, response, head.credentialed));
  if (!readable && !withheld && !head.no_cors) {
    stream_done(realm, realm.body_streams.cancel(handle));
    Value message(ctx, new_string(ctx, kCrossOriginText));
    hooks::call(realm, "netFail", {id.get(), message.get()});
    return;
  }
  if (!readable) {
    // An opaque answer tells the page nothing but that it came: an opaque
    // redirect keeps only the URL asked for.
    stream_done(realm, realm.body_streams.cancel(handle));
    Value status(ctx, JS_NewInt32(ctx, 0));
    Value empty(ctx, new_string(ctx, ""));
    Value url(ctx, new_string(ctx, withheld ? response.url.serialize() : std::string()));
    Value header_list(ctx, JS_NewArray(ctx));
    Value body_id(ctx, JS_NewInt32(ctx, 0));
    Value kind(ctx, new_string(ctx, withheld ? "opaqueredirect" : "opaque"));
    hooks::call(realm, "netHead",
                {id.get(), status.get(), empty.get(), url.get(), header_list.get(), body_id.get(), kind.get()});
    return;
  }
  std::vector<std::string> headers = script_headers(answer_origin(realm), response, head.credentialed);
  Value status(ctx, JS_NewInt32(ctx, response.status));
  Value status_text(ctx, new_string(ctx, http_reason_phrase(response.status)));
  Value url(ctx, new_string(ctx, response.url.serialize()));
  Value header_list(ctx, new_text_array(ctx, headers));
  Value body_id(ctx, JS_NewInt32(ctx, handle));
  // An answer another origin shared through CORS (or one a redirect led
  // through another origin) is a "cors" one: its headers are filtered.
  const bool own = net::same_origin_answer(answer_origin(realm), response);
  Value kind(ctx, new_string(ctx, own ? "basic" : "cors"));
  hooks::call(realm, "netHead",
              {id.get(), status.get(), status_text.get(), url.get(), header_list.get(), body_id.get(), kind.get()});
}

}  // namespace js

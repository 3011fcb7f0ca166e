// Script fetches (fetch(), XMLHttpRequest): turning one into a network request
// (the methods sent, the headers a script may set, the body, the referrer),
// what a page may request and read, and the delivery of an answer to script code.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "js/realm.h"
#include "net/client.h"

namespace js {

// The failure texts of requests a page may not make or answers it may not read.
inline constexpr std::string_view kFileRefusedText = "file: URLs can only be loaded by local pages";
inline constexpr std::string_view kOutsideFolderText = "a local page can only read files in its own folder";
inline constexpr std::string_view kCrossOriginText =
    "the response of another origin does not allow this page's origin (Access-Control-Allow-Origin)";
inline constexpr std::string_view kBodyLimitText = "the page holds too many unread response bodies";
inline constexpr std::string_view kIntegrityFailedText =
    "the response does not have the digest its integrity metadata names";

// True for the request header names a script may never set (compared after
// ASCII lower-casing, the proxy- and sec- prefixes included).
bool forbidden_request_header(std::string_view name);

// The request for `method` and `url_text` (resolved against the realm's
// document URL) with the acceptable pairs of `flat_headers` (name, value, ...;
// the values script byte strings in UTF-8, sent as their bytes; a forbidden
// name, or a method-override field naming CONNECT, TRACE or TRACK, is
// dropped), sent with the method upper-cased. Fails with the script's error text for a
// URL that does not resolve, a method that is not a token, and CONNECT, TRACE
// and TRACK, which are never sent.
base::Result<net::Request> build_fetch_request(const RealmState& realm, std::string_view method,
                                               std::string_view url_text, std::span<const std::string> flat_headers,
                                               std::optional<std::string> body);

// True when a page of `realm` may read `target` at all: file: URLs only from
// pages that are themselves local.
bool may_request(const RealmState& realm, const net::Url& target);
// Why a script of `realm` may not read what `target` holds (fetch, XHR): a
// file: URL from a page that is not local, or outside a local page's own
// folder; none when it may.
std::optional<std::string_view> read_refusal(const RealmState& realm, const net::Url& target);

// What a script request's credentials member asks for: cookies nowhere,
// only to the page's own origin (a redirect elsewhere drops them), or to
// other origins too.
enum class Credentials : uint8_t { Omit, SameOrigin, Include };

// Makes `request` (made by the page at `page`) a CORS request: to another
// origin it carries the page's origin as Origin, cookies only when
// `credentials` includes other origins, and fields of its own beyond the
// safelisted ones only after a preflight.
void apply_credentials(net::Request& request, const net::Url& page, Credentials credentials);

// fetch()'s mode member: CORS, only the page's own origin, or no CORS.
enum class FetchMode : uint8_t { Cors, SameOrigin, NoCors };

// Applies fetch()'s mode to `request` (made by the page at `page`, its
// credentials applied): in "same-origin" every URL on the way must be of the
// page's origin; in "no-cors" no preflight is asked for and only the fields
// a plain subresource request may carry (Accept, Accept-Language,
// Content-Language and a safelisted Content-Type) go.
void apply_fetch_mode(net::Request& request, const net::Url& page, FetchMode mode);

// How the page gets the answer to a fetch: readable ("basic" from its own
// origin, "cors" from another that shares it), opaque (a
// no-cors answer of another origin: no status, headers, URL or body), or an
// opaque redirect (a redirect answered in redirect mode "manual").
enum class AnswerKind : uint8_t { Basic, Cors, Opaque, OpaqueRedirect };

// True when a page at `page` may read the response `response`: same origin,
// a data: answer, or a server that allows the page's origin (or every origin)
// through Access-Control-Allow-Origin. An answer to a request `credentialed`
// for other origins must name the page's origin and allow credentials.
bool response_shared_with(const net::Url& page, const net::Response& response, bool credentialed = false);
// Whether `response`, fetched for the page at `page`, is what the integrity
// metadata `metadata` vouches for: always without digests of a known hash;
// otherwise only a response the page may read, whose bytes have one of the
// digests. The answer to a `cors` request is readable when it is the page's
// own origin's or another origin shares it; any other (a classic script
// without crossorigin) only when it and every redirect on its way are of
// the page's origin, however the server shares it.
bool integrity_holds(std::string_view metadata, const net::Url& page, const net::Response& response,
                     bool cors = true);
// The same for the page of `realm`, whose requests a redirect of another
// origin sent on to yet another one (with Origin "null") read only an
// answer shared with "null" or every origin, as a page of an opaque origin
// (sandboxed, data:) reads every answer.
bool may_read_response(const RealmState& realm, const net::Response& response, bool credentialed = false);
// The origin text answers are told against for the page of `realm`: none
// for an opaque one, which no answer is of.
std::optional<std::string> answer_origin(const RealmState& realm);

// Whether `response` is a redirect a request in redirect mode "manual" got
// instead of following it: a redirect status with a Location field.
bool is_withheld_redirect(const net::Response& response);

// The response header fields a page of origin `page` reads, flattened (name
// lower-cased, value): never Set-Cookie, and of another origin's answer (or
// one led through another origin) only the safelisted fields and those the
// server names in Access-Control-Expose-Headers ("*" names all, unless the
// request was `credentialed`).
std::vector<std::string> script_headers(const std::optional<std::string>& page, const net::Response& response,
                                        bool credentialed);

// Hands a finished request to script code: its body joins the realm's body
// store and the "netDone" hook gets the status, the status text, the final URL,
// the headers (lower-cased names) and the body handle; an answer the page may
// not read, or one past the store's bounds, goes to "netFail" instead.
void deliver_fetch(RealmState& realm, FetchDoneRecord& done);

// Hands the head of a streaming fetch to script code: the "netHead" hook gets
// what "netDone" gets, with the handle of the body stream instead of a body;
// an answer the page may not read is cancelled and goes to "netFail", or
// as an opaque answer without status, headers, URL or body in no-cors
// mode; a redirect in manual mode goes as an opaque redirect (status 0, no
// headers or body, the request URL). The hook's last argument names the kind.
void deliver_fetch_head(RealmState& realm, FetchHeadRecord& head);
// Settles the count of fetches whose bodies ended and tells the "netBody"
// hook of each stream whose waiting reader has something to read.
void deliver_body_streams(RealmState& realm);

// Fetches through `client` with the body streaming into `body`: `head` gets
// the response without its body once its head is in (or the failure), then
// the body is read on the calling thread until it ends, breaks, is cancelled
// or the client's connections are cancelled. A body the cache may keep is
// stored once whole.
void fetch_streaming(net::NetClient& client, net::Request request, BodyStream& body, FetchDone head);

// A script array of the texts.
JSValue new_text_array(JSContext* ctx, const std::vector<std::string>& texts);

}  // namespace js

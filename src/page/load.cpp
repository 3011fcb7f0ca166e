/*
 * Turns a request into a LoadOutcome: the parsed document with its scripts, style sheets,
 * policies, log and timing, or a download to save. load_document answers view-source and about
 * URLs itself; otherwise it takes the body from `preloaded` or from should_download, picks a view
 * with dispatch_mime and parses the text. The response's policies are then joined with the
 * inherited ones and put in the loader's context, so they must be settled before scripts and style
 * sheets are collected. download_job goes through the same should_download with saving forced, and
 * sends the result over a channel.
 */
#include "page/load.h"

#include <algorithm>

#include "base/duration.h"
#include "base/num.h"
#include "base/utf.h"
#include "html/charset.h"
#include "html/html.h"
#include "media/backend.h"
#include "net/headers.h"
#include "net/site.h"
#include "net/tls.h"
#include "page/loader.h"
#include "page/pages.h"
#include "page/pdfview.h"
#include "page/sandbox.h"

namespace page {
namespace {

using Clock = std::chrono::steady_clock;
// The largest body held in memory to be shown, 67,108,864 bytes. A body of exactly this size still
// passes, as the checks refuse only what is greater.
constexpr size_t kMaxShownBytes = 64u << 20;
// How much of a body to be saved is read before the decision is handed back; the rest stays in the
// stream for the download's reader.
constexpr size_t kDecisionBytes = 512;
constexpr const char* kTooLarge = "the page is too large to display (over 64 MB)";

// The view borrows the bytes, so whoever owns them must outlive it.
std::string_view as_text(const net::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The marker may follow other bytes, but all five of its characters must lie within the first
// 1024, so it can start at offset 1019 at the latest. A body of the bare marker, 5 bytes, is too
// short to count.
bool pdf_signature(std::string_view body) {
  return body.size() >= 6 && body.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

// Reads until `limit` bytes are in or the body ends.
base::Result<net::Bytes> read_up_to(net::Body& body, size_t limit) {
  net::Bytes out;
  uint8_t chunk[16384];
  while (out.size() < limit) {
    // Asking for no more than what is left keeps the result from passing `limit`: with a limit of
    // 20000 the first read asks for 16384 bytes and, if that is filled, the second for 3616. A
    // short read just goes round again.
    auto n = body.read(chunk, std::min(sizeof chunk, limit - out.size()));
    // An error drops the bytes read so far, so a caller gets either a usable start of the body or
    // the failure.
    if (!n) return base::fail(n.error());
    if (*n == 0) break;
    out.insert(out.end(), chunk, chunk + *n);
  }
  return out;
}

std::string trimmed_lower(std::string_view text) { return net::ascii_lowered(net::trim_white_space(text)); }

size_t count_elements(const dom::Document& doc, std::string_view name) {
  size_t n = 0;
  for (auto id = doc.next_in_tree_order(0, 0); id; id = doc.next_in_tree_order(*id, 0)) {
    if (doc.node(*id).data.is_element_named(name)) ++n;
  }
  return n;
}

// An internal page: parsed with its style sheets, nothing else.
LoadOutcome internal_page(const std::shared_ptr<net::NetClient>& client,
                          const std::shared_ptr<shields::ShieldsState>& shields, const net::Url& url,
                          std::string_view text) {
  // The page is parsed first because the context below needs the base URL found in it. The log
  // starts empty and receives the entries of the style sheet loads.
  LoadOutcome out = LoadOutcome::from_html(url, text, {});
  loader::LoadContext ctx{client, shields, url, out.base_url, ""};
  out.stylesheets = loader::collect_stylesheets(ctx, out.document, out.net_log);
  return out;
}

LoadOutcome view_source(net::NetClient& client, const net::Url& url, Clock::time_point start) {
  std::string inner = url.path;
  // This failure stands when the path does not parse as a URL, so a bad address takes the same way
  // as a failed fetch: a log entry and an error page.
  base::Result<net::Response> result = base::fail("bad URL");
  if (auto target = net::Url::parse(inner)) {
    net::Request request;
    request.url = *target;
    request.destination = net::kDocument;
    result = net::fetch(client, std::move(request));
  }
  std::vector<pool::NetLogEntry> log{pool::NetLogEntry::from_fetch(inner, "document", start, result)};
  std::string page =
      result ? pages::view_source_page(
                   inner, html::decode_bytes(as_text(*result->body), net::content_type(result->headers).charset))
             : pages::error_page(inner, result.error());
  // The outcome keeps the view-source URL, not the address of the response that was fetched.
  return LoadOutcome::from_html(url, page, std::move(log));
}

}  // namespace

LoadOutcome LoadOutcome::from_html(net::Url url, std::string_view html,
                                   std::vector<pool::NetLogEntry> net_log) {
  LoadOutcome out;
  // Parsing reads `url` and copies it for the base, so it has to come before `url` is moved into
  // the outcome.
  auto [document, base_url] = parse_document(html, url);
  out.url = std::move(url);
  out.document = std::move(document);
  out.base_url = std::move(base_url);
  out.net_log = std::move(net_log);
  out.mime_essence = "text/html";
  return out;
}

// Returns the document with the URL its relative links resolve against. With `starts` the parser
// also fills in the script positions that load_document later hands to collect_scripts.
std::pair<dom::Document, net::Url> parse_document(std::string_view text, const net::Url& url,
                                                  html::ScriptStarts* starts, bool scripting) {
  dom::Document document =
      starts ? html::parse_document(text, *starts, scripting) : html::parse_document(text, scripting);
  net::Url base = url;
  // Most pages never had a base element, which the document's count tells
  // before a walk of the tree looks for the first.
  const bool any_base = document.elements_created_named("base") > 0;
  // Just the first base element is asked. If it has no href, or one that does not join with the
  // document's URL, the base stays the document's URL, and later base elements are not tried.
  if (auto node = any_base ? document.first_element_named("base") : std::nullopt) {
    if (auto href = document.element(*node)->get_attribute("href")) {
      if (auto joined = url.join(*href)) base = std::move(*joined);
    }
  }
  return {std::move(document), std::move(base)};
}

// A mark counts anywhere in the first 512 bytes, so a comment or white space before it does no
// harm. Lowering the text first lets "<!DOCTYPE HTML" match.
bool sniff_html(std::string_view body) {
  std::string head = net::ascii_lowered(body.substr(0, 512));
  for (std::string_view mark : {"<html", "<!doctype html", "<head", "<body"}) {
    if (head.find(mark) != std::string::npos) return true;
  }
  return false;
}

// The order of the tests decides: a declared PDF type comes first, then the PDF signature for
// vague types, then images and text. What remains is sniffed if its type is missing or generic,
// and is HTML otherwise, so "application/xml" goes to the HTML view.
View dispatch_mime(std::string_view essence, std::string_view body) {
  if (net::equals_ignoring_ascii_case(essence, "application/pdf") ||
      net::equals_ignoring_ascii_case(essence, "application/x-pdf")) {
    return View::Pdf;
  }
  bool loose = essence.empty() || essence == "application/octet-stream";
  // The signature overrules only types that say little about the content. A "text/html" body that
  // holds the marker is still shown as HTML, while a "text/plain" one becomes a PDF.
  if (pdf_signature(body) && (loose || essence == "text/plain" || essence == "binary/octet-stream")) {
    return View::Pdf;
  }
  // This takes in "image/svg+xml" too; load_document treats that type specially after parsing.
  if (essence.starts_with("image/")) return View::Image;
  if (essence == "text/css" || essence == "text/plain" || essence == "application/json" ||
      essence.ends_with("javascript")) {
    return View::Text;
  }
  if (loose) return sniff_html(body) ? View::Html : View::Text;
  return View::Html;
}

namespace {

// A meta element's content also takes the old keywords.
std::optional<net::ReferrerPolicy> meta_referrer_policy(std::string_view content) {
  // Trimming and lowering come first, so " Never " is found among the old keywords. What is not
  // one of them goes to the ordinary parser, which may answer nothing.
  std::string token = trimmed_lower(content);
  if (token == "never") return net::ReferrerPolicy::NoReferrer;
  if (token == "default") return net::ReferrerPolicy::StrictOriginWhenCrossOrigin;
  if (token == "always") return net::ReferrerPolicy::UnsafeUrl;
  if (token == "origin-when-crossorigin") return net::ReferrerPolicy::OriginWhenCrossOrigin;
  return net::parse_referrer_policy(token);
}

}  // namespace

net::ReferrerPolicy document_referrer_policy(const net::Headers& headers, const dom::Document& document) {
  // Starts from Empty and feeds each policy found into referrer_policy_or along with the one held
  // so far: headers in their order, then meta elements in tree order. Swapping the two loops would
  // change which one has the last word.
  net::ReferrerPolicy out = net::ReferrerPolicy::Empty;
  for (const auto& [name, value] : headers) {
    if (!net::equals_ignoring_ascii_case(name, "referrer-policy")) continue;
    out = net::referrer_policy_or(net::referrer_policy_from_header(value), out);
  }
  for (auto id = document.next_in_tree_order(0, 0); id; id = document.next_in_tree_order(*id, 0)) {
    const dom::NodeData& data = document.node(*id).data;
    if (!data.is_element_named("meta")) continue;
    auto name = data.element()->get_attribute("name");
    auto content = data.element()->get_attribute("content");
    // Unlike content_security, this takes a meta element wherever it stands in the document, not
    // just inside the head.
    if (!name || !content || trimmed_lower(*name) != "referrer") continue;
    if (auto policy = meta_referrer_policy(*content)) out = net::referrer_policy_or(*policy, out);
  }
  return out;
}

// Packs the framing rules of the headers into one string, entries parted by ';', for a later
// check. "X-Frame-Options: DENY" followed by a policy holding "frame-ancestors 'self'" gives "xfo
// deny;fa 'self'". Without either kind of rule the answer is nullopt rather than an empty string.
std::optional<std::string> frame_policy(const net::Headers& headers) {
  std::string policy;
  auto add = [&](std::string entry) {
    if (!policy.empty()) policy += ';';
    policy += entry;
  };
  for (const auto& [name, value] : headers) {
    if (net::equals_ignoring_ascii_case(name, "x-frame-options")) {
      add("xfo " + trimmed_lower(value));
    } else if (net::equals_ignoring_ascii_case(name, "content-security-policy")) {
      std::string_view rest = value;
      for (;;) {
        size_t semi = rest.find(';');
        std::string_view directive = net::trim_white_space(rest.substr(0, semi));
        if (directive.size() > 15 && net::equals_ignoring_ascii_case(directive.substr(0, 15), "frame-ancestors")) {
          add("fa " + trimmed_lower(directive.substr(15)));
        }
        // The last directive has no semicolon after it. Leaving here also matters for the next
        // line: npos + 1 wraps to 0, so nothing would be removed and the loop would not end.
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
      }
    }
  }
  if (policy.empty()) return std::nullopt;
  return policy;
}

namespace {

// The initiator's policies followed by the document's own: each must allow.
std::shared_ptr<const net::csp::Policies> with_initiator(std::shared_ptr<const net::csp::Policies> initiator,
                                                         std::shared_ptr<const net::csp::Policies> own) {
  // When one side has nothing to add, the other's pointer is returned without a copy, and null if
  // both are null. Otherwise a new list is built, because the given ones are const and may be
  // shared with other documents.
  if (!initiator || initiator->empty()) return own;
  if (!own) return initiator;
  net::csp::Policies both = *initiator;
  both.insert(both.end(), own->begin(), own->end());
  return std::make_shared<const net::csp::Policies>(std::move(both));
}

// Whether the policies a response comes with (its headers', those it
// inherits and those it keeps) sandbox its document without allow-scripts:
// known before the document is parsed, as a meta element's policy cannot
// sandbox.
bool scripts_sandboxed(const net::Headers& headers, const net::csp::Policies* inherited,
                       const net::csp::Policies* kept) {
  net::csp::Policies policies;
  // Either pointer may be null. load_document passes null for `inherited` when the URL is not one
  // that takes over its initiator's policies.
  for (const net::csp::Policies* given : {inherited, kept}) {
    if (given) policies.insert(policies.end(), given->begin(), given->end());
  }
  for (const auto& [name, value] : headers) {
    if (!net::equals_ignoring_ascii_case(name, "content-security-policy")) continue;
    for (net::csp::Policy& p : net::csp::parse(value)) policies.push_back(std::move(p));
  }
  const SandboxFlags flags = document_sandbox({}, &policies);
  return flags.sandboxed && !flags.allow_scripts;
}

}  // namespace

bool runs_scripts_top_level(const net::Url& url) {
  return url.scheme == "http" || url.scheme == "https" || url.scheme == "file";
}

// Header policies come first, then those of meta elements in tree order, each marked with the node
// it came from. The result is null, not an empty list, when there are none, and load_document
// relies on that when it tests `csp`.
std::shared_ptr<const net::csp::Policies> content_security(const net::Headers& headers,
                                                          const dom::Document& document) {
  net::csp::Policies policies;
  for (const auto& [name, value] : headers) {
    if (!net::equals_ignoring_ascii_case(name, "content-security-policy")) continue;
    for (net::csp::Policy& p : net::csp::parse(value)) policies.push_back(std::move(p));
  }
  // A meta element counts only inside the head.
  for (auto id = document.next_in_tree_order(0, 0); id; id = document.next_in_tree_order(*id, 0)) {
    const dom::NodeData& data = document.node(*id).data;
    if (!data.is_element_named("meta")) continue;
    auto equiv = data.element()->get_attribute("http-equiv");
    auto content = data.element()->get_attribute("content");
    if (!equiv || !content || trimmed_lower(*equiv) != "content-security-policy") continue;
    std::optional<dom::NodeId> parent = document.node(*id).parent;
    // The head must be the direct parent; a meta element nested deeper inside the head is passed
    // over.
    if (!parent || !document.node(*parent).data.is_element_named("head")) continue;
    for (net::csp::Policy& p : net::csp::parse(*content, true)) {
      // Parsed nodes are numbered in document order: what comes before the
      // meta element was read, and ran, before its policy existed.
      p.from_place = *id;
      policies.push_back(std::move(p));
    }
  }
  if (policies.empty()) return nullptr;
  return std::make_shared<const net::csp::Policies>(std::move(policies));
}

// Answers the first entry that is not blank in the first Content-Language header: ", de, en" gives
// "de". If that header has nothing but commas and blanks the answer is empty, and a second such
// header is not looked at.
std::string header_content_language(const net::Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (!net::equals_ignoring_ascii_case(name, "content-language")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      std::string_view v = rest.substr(0, comma);
      // The rest is cut before the entry is examined, so a blank entry simply moves on to the
      // next, and the last one leaves `rest` empty and ends the loop.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      if (!v.empty()) return std::string(v);
    }
    return {};
  }
  return {};
}

std::vector<net::csp::Refusal> refuse_style_attributes(dom::Document& document, const net::csp::Policies& policies) {
  std::vector<net::csp::Refusal> out;
  bool governed = false;
  // Finding out first whether any policy governs style attributes spares the walk over the whole
  // tree when none does.
  for (const net::csp::Policy& p : policies) governed = governed || net::csp::governing(p, "style-src-attr");
  if (!governed) return out;
  for (auto id = document.next_in_tree_order(0, 0); id; id = document.next_in_tree_order(*id, 0)) {
    const dom::ElementData* e = document.element(*id);
    auto style = e ? e->get_attribute("style") : std::nullopt;
    if (!style) continue;
    auto refused = net::csp::refused_style_attribute(policies, *style, *id);
    if (!refused) continue;
    // The attribute itself stays on the element; the refusal is recorded by node id in the
    // document, and the returned entry carries the report.
    document.refused_styles.insert(*id);
    out.push_back(std::move(*refused));
  }
  return out;
}

// Puts `base` back to the document's URL when a policy forbids it, and appends the report to
// `refusals`. It has to run before the loader's context takes the base URL, or links would be
// resolved against the refused one.
void refuse_base(const net::csp::Policies& policies, const net::Url& url, net::Url& base,
                 std::vector<net::csp::Refusal>& refusals) {
  std::string text = base.serialize();
  // A base equal to the document's own URL needs no permission, which also covers a page without a
  // base element.
  if (text == url.serialize()) return;
  auto v = net::csp::check_url(policies, "base-uri", base, url);
  if (!v) return;
  refusals.push_back(net::csp::refusal(*v,
                                       "Setting the document's base URI to '" + text +
                                           "' violates the following Content Security Policy directive: \"" +
                                           v->directive->text + "\". The action has been blocked.",
                                       text));
  base = url;
}

// Decides by headers alone whether a response is a file to keep. An attachment disposition wins
// over every type, so even "text/html" is saved with it.
bool is_saved_response(const net::Headers& headers) {
  auto disposition = net::find_header(headers, "content-disposition");
  if (disposition && trimmed_lower(*disposition).starts_with("attachment")) return true;
  std::string essence = net::content_type(headers).essence;
  // A response without a type is not saved; dispatch_mime then looks at its bytes to choose a
  // view.
  if (essence.empty()) return false;
  // Office documents name "xml" in their types but are files to keep, not pages.
  if (essence.find("officedocument") != std::string::npos || essence.find("openxml") != std::string::npos) return true;
  if (essence.starts_with("text/") || essence.starts_with("image/")) return false;
  if (essence == "application/pdf" || essence == "application/x-pdf") return false;  // shown by the viewer
  // Searching for a word inside the type covers compound names such as "application/xhtml+xml" and
  // "application/ld+json".
  for (std::string_view word : {"html", "xml", "json", "javascript"}) {
    if (essence.find(word) != std::string::npos) return false;
  }
  // Everything else is saved, "application/octet-stream" too whatever its
  // first bytes look like.
  return true;
}

// The size a download will have, or nullopt when it cannot be told. With an encoding such as gzip
// the header counts the encoded bytes, not those that come out after decoding, so it is ignored.
std::optional<uint64_t> expected_length(const net::Headers& headers) {
  if (auto encoding = net::find_header(headers, "content-encoding")) {
    if (!net::equals_ignoring_ascii_case(net::trim_white_space(*encoding), "identity")) return std::nullopt;
  }
  auto length = net::find_header(headers, "content-length");
  if (!length) return std::nullopt;
  std::string_view digits = net::trim_white_space(*length);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Anything besides digits makes the length unknown: after an optional leading plus, "+120" gives
  // 120, while "12, 12" and "-5" give nullopt.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return base::parse_u64(digits);
}

// Fetches and answers one of three things: a failure, a whole body to show, or the head of a
// response with a reader for the body to save. `forced` saves a successful response whatever its
// type.
DownloadDecision should_download(net::NetClient& client, net::Request request, bool forced,
                                 std::optional<std::string_view> suggested) {
  // Taken now because the request is moved into the fetch on the next line; it is compared below
  // with the origin that finally answered.
  const std::optional<std::string> asked = request.url.origin_string();
  auto fetched = net::fetch_stream(client, std::move(request));
  if (!fetched) return FetchFailed{fetched.error()};
  net::Response& response = fetched->response;
  net::Body& stream = fetched->body;
  // A status outside 200 to 299 is never saved, not even when forced: a 404 with an attachment
  // header comes back as a response to show.
  bool success = response.status >= 200 && response.status < 300;
  bool save = success && (forced || is_saved_response(response.headers));
  // Bytes already in memory (a file, a cached response) are shown as they are held.
  if (auto held = stream.unread_memory(); held && !save) {
    // Bytes held in memory skip the bounded read below, so the size limit has to be checked here
    // as well.
    if (held->size() > kMaxShownBytes) return FetchFailed{kTooLarge};
    response.body = std::move(held);
    return ShowResponse{std::move(response)};
  }
  // A saved body is never held whole: only its first bytes are read here.
  auto first = read_up_to(stream, save ? kDecisionBytes : kMaxShownBytes + 1);
  if (!first) return FetchFailed{save ? first.error() : response.url.host + ": " + first.error()};
  if (save) {
    std::optional<uint64_t> total = expected_length(response.headers);
    // The name a page suggested holds only for an answer of the origin it
    // asked: one a redirect brought from another origin keeps its own name.
    if (response.url.scheme != "data" && response.url.origin_string() != asked) suggested.reset();
    std::string name = downloads::response_file_name(net::find_header(response.headers, "content-disposition"),
                                                     response.url, net::content_type(response.headers).essence,
                                                     suggested);
    // The bytes already taken from the stream go along with it, since the reader could not get
    // them from the stream again.
    PendingDownload download{total, response.url, std::move(name),
                             downloads::Reader(std::move(stream), std::move(*first))};
    // The head travels without its content; an empty body in place of null lets code that reads
    // the head dereference it.
    response.body = std::make_shared<const net::Bytes>();
    return SaveResponse{std::move(response), std::move(download)};
  }
  // The read above was allowed one byte more than the limit, which is how a body of 67,108,864
  // bytes is told from a longer one without reading on to its end.
  if (first->size() > kMaxShownBytes) return FetchFailed{kTooLarge};
  response.body = std::make_shared<const net::Bytes>(std::move(*first));
  return ShowResponse{std::move(response)};
}

LoadOutcome load_document(std::shared_ptr<net::NetClient> client,
                          std::shared_ptr<shields::ShieldsState> shields, net::Request request,
                          std::optional<Preloaded> preloaded,
                          std::shared_ptr<const net::csp::Policies> initiator, bool sandboxed_origin,
                          std::shared_ptr<const net::csp::Policies> kept, bool scripting) {
  auto start = Clock::now();
  // Copied out here because should_download takes the request by move, while these are still
  // needed for error pages and the loader's context.
  net::Url url = request.url;
  std::optional<std::string> site = request.first_party_site;
  const bool third_party = request.third_party;  // the navigated frame's parent's standing
  if (url.scheme == "view-source") return view_source(*client, url, start);
  if (url.scheme == "about") {
    std::string text = preloaded && preloaded->body ? base::sanitize_utf8(as_text(*preloaded->body))
                       : url.path == "blank"
                           ? "<html><head><title>about:blank</title></head><body></body></html>"
                           : pages::new_tab_page(*shields);
    LoadOutcome out = internal_page(client, shields, url, text);
    // A window a sandboxed page opened on about:blank is in its sandbox
    // from its first document on.
    if (url.path == "blank") out.content_security = std::move(kept);
    return out;
  }

  std::vector<pool::NetLogEntry> net_log;
  std::vector<ConsoleLine> console;
  net::Url final_url = url;
  std::string essence;
  std::optional<std::string> charset;
  std::optional<std::string> policy;
  // Stays empty when a preloaded body is shown. Policies can then come only from meta elements,
  // from `kept` and, for data: and blob: URLs, from `initiator`.
  net::Headers response_headers;
  std::shared_ptr<const net::Bytes> body;
  if (preloaded && preloaded->body) {
    // Shown again the way it was shown first.
    body = preloaded->body;
    essence = preloaded->mime_essence;
    charset = preloaded->charset;
    // A kept body without a type gets a definite one here, so it skips the sniffing in
    // dispatch_mime: without a PDF marker it is shown as HTML even if it has no HTML marks.
    if (essence.empty()) essence = pdf_signature(as_text(*body)) ? "application/pdf" : "text/html";
  } else {
    std::string url_text = url.serialize();
    DownloadDecision decision = should_download(*client, std::move(request), false);
    if (auto* failed = std::get_if<FetchFailed>(&decision)) {
      net_log.push_back(pool::NetLogEntry::from_fetch(url_text, "document", start, base::fail(failed->message)));
      LoadOutcome out = LoadOutcome::from_html(url, pages::error_page(url_text, failed->message), std::move(net_log));
      // The browser's error page is no document of the URL's origin: a
      // frame's parent of that origin may not read what it tells.
      out.opaque_origin = true;
      out.certificate_refused = net::is_certificate_failure(failed->message);
      out.console.push_back({"Failed to load " + url_text + ": " + failed->message, 2});
      return out;
    }
    if (auto* saved = std::get_if<SaveResponse>(&decision)) {
      net_log.push_back(pool::NetLogEntry::from_fetch(url_text, "document", start, saved->head));
      // A download carries an empty document along with it; the caller tells this case by
      // `download` being set.
      LoadOutcome out = LoadOutcome::from_html(saved->head.url, "", std::move(net_log));
      out.download = std::move(saved->download);
      return out;
    }
    net::Response& response = std::get<ShowResponse>(decision).response;
    net_log.push_back(pool::NetLogEntry::from_fetch(url_text, "document", start, response));
    auto type = net::content_type(response.headers);
    essence = std::move(type.essence);
    charset = std::move(type.charset);
    // Read here, while the headers of the response are at hand; `response` refers into `decision`,
    // which ends with this block, so what is needed later is copied or moved out.
    policy = frame_policy(response.headers);
    response_headers = response.headers;
    final_url = response.url;
    body = response.body;
  }
  auto fetch_time = Clock::now() - start;

  // A view into `body`, which therefore has to stay owned until parsing and the SVG step are done;
  // it moves into the outcome only at the end.
  std::string_view bytes = as_text(*body);
  std::string text;
  // Valid UTF-8 is parsed from the body itself, not from a copy of it.
  std::optional<std::string_view> source;
  bool svg_view = false;
  const View view = dispatch_mime(essence, bytes);
  switch (view) {
    case View::Pdf: text = pdfview::viewer_page(body, final_url); break;
    case View::Image:
      text = pages::image_view_page(final_url);
      // Only valid UTF-8 is shown as a drawing in the document; any other SVG keeps the ordinary
      // image page.
      svg_view = essence == "image/svg+xml" && base::is_valid_utf8(bytes);
      break;
    case View::Text:
      text = pages::text_view_page(final_url.serialize(), html::decode_bytes(bytes, charset));
      break;
    case View::Html:
      // Exactly one of `source` and `text` ends up holding the page: the views made by the browser
      // fill `text`, and HTML does so only when its bytes cannot be parsed as they stand.
      source = html::text_as_it_stands(bytes, charset);
      if (!source) text = html::decode_bytes(bytes, charset);
      break;
  }

  // Such a document has no server of its own to send policies, so it takes over those of whoever
  // opened it.
  const bool inherits = final_url.scheme == "data" || final_url.scheme == "blob";
  // Scripting can only be turned off here, never on. The generated pages for PDFs, images and
  // plain text are parsed without it, and so is HTML whose policies sandbox scripts.
  scripting = scripting && view == View::Html &&
              !scripts_sandboxed(response_headers, inherits ? initiator.get() : nullptr, kept.get());
  auto t = Clock::now();
  html::ScriptStarts script_starts;
  auto [document, base_url] = parse_document(source.value_or(text), final_url, &script_starts, scripting);
  // An SVG document shows its drawing itself, not a picture of it.
  if (svg_view) pages::show_svg_drawing(document, bytes);
  auto parse_time = Clock::now() - t;
  document.content_language = header_content_language(response_headers);
  const net::ReferrerPolicy referrer_policy = document_referrer_policy(response_headers, document);
  auto csp = content_security(response_headers, document);
  // Each call puts its first argument in front, so the final order is kept, initiator, headers,
  // meta elements. Both steps must precede the refusals below, which check against the whole list.
  if (inherits) csp = with_initiator(std::move(initiator), std::move(csp));
  csp = with_initiator(std::move(kept), std::move(csp));
  auto csp_refusals = csp ? refuse_style_attributes(document, *csp) : std::vector<net::csp::Refusal>();
  if (csp) refuse_base(*csp, final_url, base_url, csp_refusals);
  loader::LoadContext ctx{client, shields, final_url, base_url,
                          site ? *site : net::registrable_domain(final_url.host), referrer_policy};
  ctx.content_security = csp;
  ctx.csp_later = std::make_shared<net::csp::RefusalQueue>();
  // Worked out anew from the joined list, not taken from the earlier script check, because the
  // origin is in question here: a sandbox without allow-same-origin makes it opaque even if
  // scripts are allowed.
  const SandboxFlags own_sandbox = document_sandbox({}, csp.get());
  ctx.opaque_origin = sandboxed_origin || final_url.scheme == "data" ||
                      (own_sandbox.sandboxed && !own_sandbox.allow_same_origin);
  // The document's own requests are a third party's below another site's
  // frame, and when it is of another site itself.
  ctx.third_party = third_party || (site && !net::same_site(net::registrable_domain(final_url.host), *site));
  // The script positions recorded by the parser are handed on here, so this has to get the same
  // document that was parsed with them.
  loader::ScriptSet scripts = loader::collect_scripts(ctx, document, net_log, &script_starts);
  // The media libraries are opened only for a document that has a video to play.
  // The document counts the media elements it made: with none, no walk of the tree looks for videos.
  if (size_t videos = document.media_elements_created() ? count_elements(document, "video") : 0) {
    if (const auto& failure = media::backend_failure()) {
      console.push_back(
          {std::to_string(videos) + " × <video>: no media backend, so video cannot play (" + *failure + ")", 1});
    }
  }
  t = Clock::now();
  auto sheets = loader::collect_stylesheets(ctx, document, net_log);
  auto css_time = Clock::now() - t;
  // Reads the log, so it comes after both the scripts and the style sheets have added their
  // entries.
  loader::mixed_content_notes(net_log, console);
  loader::form_warnings(document, final_url, base_url, console);

  LoadOutcome out;
  // Built before the moves below, as it reads the sizes of the document and the sheets. Sheets
  // that failed are left out: five asked for and two failed gives "(3 sheets)".
  out.timing = "fetch " + base::format_duration(fetch_time) + ", parse " + base::format_duration(parse_time) +
               " (" + std::to_string(document.nodes.size()) + " nodes), css " + base::format_duration(css_time) +
               " (" + std::to_string(std::ranges::count_if(sheets, [](const SheetEntry& e) { return !e.failure; })) +
               " sheets)";
  out.url = final_url;
  out.document = std::move(document);
  out.scripting = scripting;
  out.stylesheets = std::move(sheets);
  out.base_url = std::move(base_url);
  out.scripts = std::move(scripts.scripts);
  out.import_map_texts = std::move(scripts.import_map_texts);
  out.module_sources = std::move(scripts.module_sources);
  out.net_log = std::move(net_log);
  out.console = std::move(console);
  out.frame_policy = std::move(policy);
  out.content_security = std::move(csp);
  // Copied rather than moved, so the outcome and the context share one queue, and refusals put
  // there through the context reach the outcome's holder.
  out.csp_later = ctx.csp_later;
  out.csp_refusals = std::move(csp_refusals);
  out.referrer_policy = referrer_policy;
  out.body = std::move(body);
  out.mime_essence = std::move(essence);
  out.charset = std::move(charset);
  return out;
}

pool::Job download_job(std::shared_ptr<ResultChannel> sender, std::shared_ptr<pool::UiWaker> waker,
                       std::shared_ptr<net::NetClient> client, net::Url url, std::optional<net::Url> referrer,
                       std::optional<std::string> suggested) {
  // The job owns all it needs, so it can outlive the caller. Running it moves the URL and the
  // referrer out of the captures, so it is good for one run.
  return [sender = std::move(sender), waker = std::move(waker), client = std::move(client), url = std::move(url),
          referrer = std::move(referrer), suggested = std::move(suggested)]() mutable {
    net::Request request;
    request.url = std::move(url);
    request.destination = net::kDocument;
    // Asks for the plain bytes, so that the Content-Length can serve as the download's total;
    // expected_length gives none for an encoded body.
    request.headers.emplace_back("Accept-Encoding", "identity");
    request.referrer = std::move(referrer);
    DownloadDecision decision = should_download(*client, std::move(request), true, suggested);
    // A placeholder, as the message needs some result to be built; each branch below replaces it.
    DownloadStartedMessage message{base::fail("")};
    if (auto* saved = std::get_if<SaveResponse>(&decision)) {
      message.download = std::move(saved->download);
    } else if (auto* shown = std::get_if<ShowResponse>(&decision)) {
      // With saving forced, a response to show means the status was not a success, so the status
      // is the reason given, for example "server answered 404".
      message.download = base::fail("server answered " + std::to_string(shown->response.status));
    } else {
      message.download = base::fail(std::get<FetchFailed>(decision).message);
    }
    // The message is sent before the wake, so that the woken thread finds it when it looks.
    sender->send(std::move(message));
    pool::wake(waker);
  };
}

}  // namespace page

/*
 * Gathers the style sheets and scripts a parsed document names, together with what those import,
 * and hands them back in tree order with a network log. The two collecting functions work in the
 * same three steps: a walk of the tree fills a list of pending items, run_bounded fetches the
 * linked ones on several threads into slots matched by index, and a pass on the calling thread
 * turns the slots into results. Fetches go through file-access and mixed-content checks to
 * fetch_text, which does the CORS and integrity checks and the decoding. Threads share the context
 * and write to their own slot, while the module fetches log through a locked ModuleLog. Imports of
 * sheets are followed one at a time in that last pass, and module imports are prefetched once the
 * page's own scripts are in.
 */
#include "page/loader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "html/charset.h"
#include "js/content_security.h"
#include "js/fetch_request.h"
#include "js/imports/scan.h"
#include "net/cors.h"
#include "net/headers.h"
#include "net/integrity.h"
#include "net/script_types.h"
#include "net/site.h"
#include "page/forms.h"

namespace loader {
namespace {

using Clock = std::chrono::steady_clock;

// Calls `f` on every element named `a` or `b`, in pre-order of the tree
// (shadow trees not entered). The document's counts of the elements it made
// by those names bound how many there are, so the walk ends at the last one
// when the tree holds them all: the link and style elements of most pages
// are all in the head.
template <typename F>
void for_each_element_named(const dom::Document& doc, std::string_view a, std::string_view b, F&& f) {
  // With the same name given twice, as form_warnings does, the second count is zero. Three forms
  // then give a bound of 3 and not 6, and the walk can end at the third.
  const uint64_t of_a = doc.elements_created_named(a);
  const uint64_t of_b = b == a ? 0 : doc.elements_created_named(b);
  // A count of UINT64_MAX stands for no usable bound: it is kept as it is, since adding to it
  // would wrap round to a small number and end the walk too early. The walk then runs to the end
  // of the tree.
  uint64_t left = of_a == UINT64_MAX || of_b == UINT64_MAX ? UINT64_MAX : of_a + of_b;
  for (auto id = doc.next_in_tree_order(0, 0); id && left; id = doc.next_in_tree_order(*id, 0)) {
    const dom::ElementData* e = doc.element(*id);
    if (!e || (e->name != a && e->name != b)) continue;
    --left;
    f(*id, *e);
  }
}

std::string attribute_or(const dom::ElementData& e, std::string_view name, std::string_view fallback) {
  // The fallback stands in for an absent attribute only. One that is present but empty comes back
  // as "", so media="" does not turn into "all".
  auto value = e.get_attribute(name);
  return std::string(value ? *value : fallback);
}

bool has_bom(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFE\xFF") ||
         bytes.starts_with("\xFF\xFE");
}

// The byte-order mark, then `label` when it names an encoding, else UTF-8;
// never a meta prescan, which belongs to HTML alone.
std::string decode_without_prescan(std::string_view bytes, std::optional<std::string_view> label) {
  if (has_bom(bytes)) return html::decode_bytes(bytes, "utf-8");
  // A label that names no known encoding is treated like a missing one, and both end as UTF-8.
  auto encoding = label ? html::encoding_for_label(*label) : std::nullopt;
  return html::decode_as(bytes, encoding.value_or(html::Encoding::Utf8));
}

// The label of a leading `@charset "...";` rule.
std::optional<std::string_view> charset_rule(std::string_view bytes) {
  constexpr std::string_view kStart = "@charset \"";
  // The rule has to start at the very first byte, with one space and double quotes; a leading
  // blank or single quotes give no label. For `@charset "koi8-r";` the start is 10 bytes long, the
  // closing quote is found at 16, and the 6 bytes between are the label. The result is a view into
  // `bytes`.
  if (!bytes.starts_with(kStart)) return std::nullopt;
  size_t end = bytes.find("\";", kStart.size());
  if (end == std::string_view::npos) return std::nullopt;
  return bytes.substr(kStart.size(), end - kStart.size());
}

constexpr std::string_view kSheetNotShared =
    "the style sheet's server does not share it with this page's origin (Access-Control-Allow-Origin)";
constexpr std::string_view kScriptNotShared =
    "the script's server does not share it with this page's origin (Access-Control-Allow-Origin)";

// Common path of sheets and scripts. The log entry is made whatever happens, while `text` is set
// for a 2xx answer that passed the checks and for nothing else, so callers test `text` for
// success. `decode` gets the body and the charset of the Content-Type field, if there is one.
FetchedText fetch_text(net::NetClient& client, const net::Url& url, const net::Url& referrer,
                       const std::string& site, const char* kind, uint8_t destination,
                       std::string (*decode)(std::string_view, std::optional<std::string_view>),
                       net::CorsMode cors = net::CorsMode::None, std::string_view integrity = {},
                       net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty,
                       net::csp::RedirectCheck before_redirect = nullptr, bool opaque_origin = false,
                       bool third_party = false) {
  auto start = Clock::now();
  net::Request request;
  request.url = url;
  request.before_redirect = std::move(before_redirect);
  request.referrer = referrer;
  request.referrer_policy = referrer_policy;
  request.first_party_site = site;
  request.third_party = third_party;
  request.destination = destination;
  request.initiator_origin = referrer.origin_string();
  if (cors != net::CorsMode::None) net::apply_cors_mode(request, referrer, cors);
  // Comes after the lines that derive an origin from the referrer, so that they cannot overwrite
  // what it sets for an opaque document.
  if (opaque_origin) net::make_opaque_initiator(request);
  base::Result<net::Response> result = net::fetch(client, request);
  page::SheetFailure failure = page::SheetFailure::NoAnswer;
  // A refused answer is replaced by a failure before its status or body is looked at, so the log
  // shows the reason and none of the text gets out. `failure` stays NoAnswer here; the integrity
  // check below is what sets Unvouched.
  if (cors != net::CorsMode::None && result && !net::cors_allows(referrer, *result, cors)) {
    result = base::fail(std::string(destination == net::kStyle ? kSheetNotShared : kScriptNotShared));
  }
  // An answer is checked against `integrity` only where the page may read
  // it: shared by CORS when it was asked for in CORS mode, else the page's
  // own origin's at every hop.
  if (result && result->status >= 200 && result->status <= 299 &&
      !js::integrity_holds(integrity, referrer, *result, cors != net::CorsMode::None)) {
    result = base::fail(std::string(js::kIntegrityFailedText));
    failure = page::SheetFailure::Unvouched;
  }
  // Built after both checks, so that an answer they turned down is logged as failed although the
  // server did reply.
  FetchedText out{std::nullopt, pool::NetLogEntry::from_fetch(url.serialize(), kind, start, result)};
  // Status is also what a successful fetch carries, so `failure` means something only when `text`
  // is empty. A 404 gives Status, a failed integrity check Unvouched, and no connection or a CORS
  // refusal NoAnswer.
  out.failure = result ? page::SheetFailure::Status : failure;
  if (!result || result->status < 200 || result->status > 299) return out;
  std::string_view bytes(reinterpret_cast<const char*>(result->body->data()), result->body->size());
  auto charset = net::content_type(result->headers).charset;
  // The text is paired with the URL that finally answered, not the one asked for: relative URLs in
  // a redirected sheet resolve against the former.
  out.text.emplace(result->url, decode(bytes, charset));
  out.type = net::DeclaredType::of(result->headers);
  out.shared = js::response_shared_with(referrer, *result);
  // The hops come first and the final URL last, so a fetch with text has at least one entry here,
  // and script_fetch reads more than one as a redirect.
  out.answered_from = result->redirects;
  out.answered_from.push_back(result->url);
  out.cors_shared = cors != net::CorsMode::None;
  return out;
}

// A request the page may not make: logged as failed, never sent.
FetchedText refused(const net::Url& url, const char* kind) {
  FetchedText out{std::nullopt, pool::NetLogEntry::from_fetch(url.serialize(), kind, Clock::now(),
                                                              base::fail(std::string(kFileRefused)))};
  out.failure = page::SheetFailure::NoAnswer;
  return out;
}

// A request the page's policy refuses: logged as failed, never sent.
FetchedText refused_by_policy(const net::Url& url) {
  FetchedText out{std::nullopt, pool::NetLogEntry::from_fetch(url.serialize(), "stylesheet", Clock::now(),
                                                              base::fail(std::string(js::csp::kCspRefused)))};
  out.failure = page::SheetFailure::NoAnswer;
  return out;
}

// Whether an answer's text may be read as a style sheet: one without a
// Content-Type, of text/css, or of a type its server did not know; in a
// quirks-mode document also one of any type from the document's own origin,
// all the way. The text of any other answer loads as an empty sheet.
bool usable_sheet_type(const LoadContext& ctx, const FetchedText& fetched) {
  const std::string& type = fetched.type.essence;
  if (type.empty() || type == "text/css" || type == "application/x-unknown-content-type") return true;
  // An origin that reads "null" is never taken as the document's own, because two unrelated opaque
  // origins would otherwise compare equal as text.
  const std::string origin = net::origin_text(ctx.document_url);
  return ctx.quirks && std::ranges::all_of(fetched.answered_from, [&](const net::Url& u) {
           return u.scheme != "data" && origin != "null" && net::origin_text(u) == origin;
         });
}

FetchedText guarded_stylesheet(const LoadContext& ctx, const net::Url& url, const net::Url& referrer,
                               net::CorsMode cors = net::CorsMode::None,
                               net::ReferrerPolicy own_policy = net::ReferrerPolicy::Empty,
                               std::string_view integrity = {}) {
  // Both checks come before the request is built, so a URL they turn down is logged as failed and
  // nothing is sent. This runs on the fetching threads for links and on the calling thread for
  // imports.
  if (!allows_request(ctx.document_url, url)) return refused(url, "stylesheet");
  if (auto blocked = mixed_block(ctx.document_url, url, net::mixed::Kind::Stylesheet, "stylesheet")) return {std::nullopt, std::move(*blocked)};
  FetchedText out = fetch_stylesheet(*ctx.client, url, referrer, ctx.site, cors,
                                     net::referrer_policy_or(own_policy, ctx.referrer_policy), integrity,
                                     net::csp::redirect_check(ctx.content_security, "style-src-elem",
                                                              ctx.document_url, "stylesheet", url, ctx.csp_later),
                                     ctx.opaque_origin, ctx.third_party);
  // The text is emptied, not reset: the sheet still counts as loaded, with no rules, and no
  // failure is reported. A type that fetch_stylesheet refuses has already lost its text by now and
  // does count as failed.
  if (out.text && !usable_sheet_type(ctx, out)) out.text->second.clear();
  return out;
}

// The linked sheet's own text and what decides whether the page reads it.
void keep_answer(page::SheetEntry& entry, FetchedText& fetched) {
  // Needs `fetched.text` to be set, and moves out of it. Callers therefore run it after the sheet
  // is parsed and its imports are loaded, as that work still refers to this string.
  entry.text = std::move(fetched.text->second);
  entry.answered_from = std::move(fetched.answered_from);
  entry.cors_shared = fetched.cors_shared;
}

bool media_skips_style(std::string media) {
  media = net::ascii_lowered(media);
  // A plain substring test, not a parse of the media query: "print" is skipped, while "print,
  // screen" and an empty value are kept.
  return media.find("print") != std::string::npos && media.find("screen") == std::string::npos &&
         media.find("all") == std::string::npos;
}

// True when "stylesheet" is among the blank-separated words and "alternate" is not. The latter
// ends the search at once, so its place does not matter: "stylesheet alternate" and "alternate
// stylesheet" are both false.
bool rel_is_stylesheet(std::string_view rel) {
  bool sheet = false;
  std::string lowered = net::ascii_lowered(rel);
  std::string_view rest = lowered;
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(" \t\n\f\r");
    if (start == std::string_view::npos) break;
    size_t end = rest.find_first_of(" \t\n\f\r", start);
    // For the last word `end` is npos, and substr cuts the excessive length down to what is left.
    // With " stylesheet " the word runs from 1 to 11; the blank that remains has no further word
    // and ends the loop.
    std::string_view token = rest.substr(start, end - start);
    if (token == "alternate") return false;
    sheet = sheet || token == "stylesheet";
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  return sheet;
}

// One sheet waiting for its turn. `inline_text` tells the two kinds apart: it is set for a style
// element, whose `link` then holds little but the base URL, and empty for a link that has to be
// fetched.
struct PendingSheet {
  std::optional<std::string> inline_text;
  render::LinkSheet link;
};

// An element's referrerpolicy attribute; Empty without a valid one.
net::ReferrerPolicy element_referrer_policy(const dom::ElementData& e) {
  auto value = e.get_attribute("referrerpolicy");
  return value ? net::parse_referrer_policy(*value).value_or(net::ReferrerPolicy::Empty) : net::ReferrerPolicy::Empty;
}

std::shared_ptr<const css::Stylesheet> parse_with_imports_into(
    const LoadContext& ctx, const std::string& site, std::string_view text, const net::Url& base,
    std::vector<std::string>& chain, page::SheetEntry& out, std::vector<pool::NetLogEntry>& log, int depth) {
  load_imports(ctx, site, css::parse_stylesheet(text, resolver_for(base)), base, chain, out, log, depth);
  // load_imports appends the sheet it was given after everything that sheet imports, so the last
  // one is the sheet parsed here. The two functions call each other, one level of imports at a
  // time.
  return out.sheets.back();
}

}  // namespace

bool allows_request(const net::Url& page_url, const net::Url& target) {
  // Only a file page may reach file URLs: an https page asking for one is refused, while a file
  // page may ask for both file and https.
  return target.scheme != "file" || page_url.scheme == "file";
}

std::optional<pool::NetLogEntry> mixed_block(const net::Url& page_url, const net::Url& target,
                                             net::mixed::Kind kind, const char* log_kind) {
  net::mixed::Decision d = net::mixed::check(page_url, target, kind);
  // No value means the request may go ahead. An entry means it must not be sent, and its message
  // is what mixed_content_notes later recognises in the log.
  if (d.action != net::mixed::Decision::Block) return std::nullopt;
  return pool::NetLogEntry::from_fetch(target.serialize(), log_kind, Clock::now(), base::fail(std::move(d.message)));
}

base::Result<net::Url> mixed_content_url(const net::Url& page_url, const net::Url& target, net::mixed::Kind kind,
                                         std::vector<page::ConsoleLine>* console) {
  net::mixed::Decision d = net::mixed::check(page_url, target, kind);
  const bool blocked = d.action == net::mixed::Decision::Block;
  // The message is copied here because the next line may move it away. The console gets level 2
  // for a blocked request and 1 for one that goes on with a remark.
  if (console && !d.message.empty()) console->push_back({d.message, uint8_t(blocked ? 2 : 1)});
  if (blocked) return base::fail(std::move(d.message));
  // Callers must go on with the returned URL and not with `target`, since the decision carries a
  // URL of its own.
  return std::move(d.url);
}

void form_warnings(const dom::Document& doc, const net::Url& page_url, const net::Url& base_url,
                   std::vector<page::ConsoleLine>& console) {
  if (!net::mixed::restricts(page_url)) return;
  for_each_element_named(doc, "form", "form", [&](dom::NodeId, const dom::ElementData& e) {
    auto action = e.get_attribute("action");
    // A form without an action, or with an empty one, submits to the page's own URL, so there is
    // no other target to warn about.
    if (!action || action->empty()) return;
    auto target = base_url.join(*action);
    if (!target) return;
    if (std::string warning = net::mixed::form_warning(page_url, *target); !warning.empty()) {
      console.push_back({std::move(warning), 1});
    }
  });
}

void mixed_content_notes(const std::vector<pool::NetLogEntry>& log, std::vector<page::ConsoleLine>& console) {
  for (const pool::NetLogEntry& e : log) {
    const auto* failed = std::get_if<pool::NetFailed>(&e.outcome);
    // Blocked requests are told from other failures by how their message begins, so that text has
    // to reach the log unchanged. Level 2 is the one mixed_content_url gives a blocked request.
    if (failed && failed->message.starts_with(net::mixed::kMessageStart)) console.push_back({failed->message, 2});
  }
}

// Runs `task` once for each index below `count` and returns when all are done. The calling thread
// works too: 10 tasks with a limit of 6 start 5 threads, and a count of zero starts none. Tasks
// run at the same time in no fixed order, so each may write only to what belongs to its own index.
void run_bounded(size_t count, size_t threads, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic counter hands out each index once. With 3 tasks and 2 workers, 0, 1 and 2 are
    // claimed by whoever is free, and the values 3 and 4 end the two loops.
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      // An exception that left a thread's function would end the whole process, and one thrown on
      // the calling thread would skip the joins below. It is caught per task, so the worker goes
      // on with the next index.
      try {
        task(i);
      } catch (const std::exception& e) {
        // A fetch that fails this way leaves its slot without a result.
        std::fprintf(stderr, "larkspan: a fetch failed: %s\n", e.what());
      }
    }
  };
  std::vector<std::thread> pool;
  try {
    for (size_t t = 1; t < std::min(count, threads); ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than wished for: those running share the remaining work.
  }
  work();
  // The threads hold references to `next`, `work` and `task`, so none may outlive this call.
  for (auto& t : pool) t.join();
}

std::string decode_stylesheet(std::string_view bytes, std::optional<std::string_view> transport) {
  // The @charset rule counts only when neither a byte-order mark nor a known transport label
  // decides. A header of charset=utf-8 wins over the rule, while a header with an unknown label
  // lets the rule speak.
  if (!has_bom(bytes) && !(transport && html::encoding_for_label(*transport))) {
    if (auto label = charset_rule(bytes)) {
      auto encoding = html::encoding_for_label(*label);
      // A sheet that names UTF-16 in ASCII bytes is really UTF-8.
      if (encoding == html::Encoding::Utf16Le || encoding == html::Encoding::Utf16Be) encoding.reset();
      return html::decode_as(bytes, encoding.value_or(html::Encoding::Utf8));
    }
  }
  return decode_without_prescan(bytes, transport);
}

std::string decode_script(std::string_view bytes, std::optional<std::string_view> transport) {
  return decode_without_prescan(bytes, transport);
}

// A script answer its declared type keeps from running: no text, and the
// network log tells why.
ScriptText refused_answer(ScriptText out) {
  // Needs `refused_type` to be set. The entry still records the fetch as it went, which succeeded
  // on the network, so its outcome is replaced.
  out.entry.outcome = pool::NetFailed{*out.refused_type};
  return out;
}

FetchedText fetch_stylesheet(net::NetClient& client, const net::Url& url, const net::Url& referrer,
                             const std::string& site, net::CorsMode cors, net::ReferrerPolicy referrer_policy,
                             std::string_view integrity, net::csp::RedirectCheck before_redirect,
                             bool opaque_origin, bool third_party) {
  FetchedText out = fetch_text(client, url, referrer, site, "stylesheet", net::kStyle, decode_stylesheet, cors,
                               integrity, referrer_policy, std::move(before_redirect), opaque_origin,
                               third_party);
  // The declared type is judged once the answer is in. Until here a refused sheet looks like a
  // success, with a good log entry and a failure of Status, so the text, the failure and the log
  // outcome all have to change together.
  if (out.text) out.refused_type = net::sheet_type_refusal(out.type, out.text->first.serialize());
  if (out.refused_type) {
    out.text.reset();
    out.failure = page::SheetFailure::NoAnswer;
    out.entry.outcome = pool::NetFailed{*out.refused_type};
  }
  return out;
}

ScriptText script_fetch(const ScriptFetchContext& ctx, const net::Url& url, const char* kind, net::ScriptUse use,
                        std::string_view integrity, net::CorsMode cors) {
  if (!allows_request(ctx.referrer, url)) return {std::nullopt, refused(url, kind).entry};
  if (auto blocked = mixed_block(ctx.referrer, url, net::mixed::Kind::Script, kind)) return {std::nullopt, std::move(*blocked)};
  // JSON modules are asked for under a destination of their own; classic scripts and other modules
  // share one.
  const uint8_t destination = use == net::ScriptUse::JsonModule ? net::kJson : net::kScript;
  FetchedText fetched =
      fetch_text(*ctx.client, url, ctx.referrer, ctx.site, kind, destination, decode_script, cors, integrity,
                 ctx.referrer_policy, ctx.before_redirect, ctx.opaque_origin, ctx.third_party);
  ScriptText out{std::nullopt, std::move(fetched.entry)};
  if (fetched.text) {
    out.refused_type = net::script_type_refusal(fetched.type, use, fetched.text->first.serialize());
    if (out.refused_type) return refused_answer(std::move(out));
  }
  // Kept so that collect_scripts can put the final URL to the policy again. The URL is copied
  // before the next line moves the text out of the same pair.
  if (fetched.text && fetched.answered_from.size() > 1) out.redirected_to = fetched.text->first;
  if (fetched.text) out.text = std::move(fetched.text->second);
  // Without CORS another origin's script (or one a redirect led through
  // another origin) is opaque: its errors reach the page muted, however
  // its server shares it.
  const auto own = [&ctx](const net::Url& u) {
    return u.scheme == "data" || u.origin_string() == ctx.referrer.origin_string();
  };
  // In CORS mode the sharing check decides. Otherwise each hop has to be of the page's origin or a
  // data: URL: a script that leaves for another host and comes back is muted. A fetch without an
  // answer has no hops and is not muted in that mode.
  out.muted = cors != net::CorsMode::None ? !fetched.shared : !std::ranges::all_of(fetched.answered_from, own);
  return out;
}

ScriptText classic_script_thread(const ScriptFetchContext& ctx, const net::Url& url, net::ScriptUse use,
                                 std::string_view integrity, net::CorsMode cors) {
  // Module scripts named by a script element come through here as well, and `use` tells them
  // apart; "script" is only the kind shown in the log.
  return script_fetch(ctx, url, "script", use, integrity, cors);
}

void ModuleLog::append(pool::NetLogEntry entry) {
  // Module fetches append from several threads, so entries stand in the order the fetches ended,
  // not the order of the imports.
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<pool::NetLogEntry> ModuleLog::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(entries_, {});
}

std::optional<std::string> script_module_job(const ModuleContext& ctx, const net::Url& url, bool json) {
  // A blocked module is logged here and never requested. The caller sees no value for a blocked,
  // refused or failed module alike; the log entry holds the difference.
  if (shields::blocks_url(*ctx.shields, url, ctx.site)) {
    ctx.log->append(pool::NetLogEntry::blocked(url.serialize(), "module"));
    return std::nullopt;
  }
  const net::ScriptUse use = json ? net::ScriptUse::JsonModule : net::ScriptUse::Module;
  ScriptText fetched = script_fetch(ctx.fetch, url, "module", use);
  ctx.log->append(std::move(fetched.entry));
  return std::move(fetched.text);
}

// Whether the document's policy refuses an imported sheet's URL, as it
// would a link's (style-src-elem; an import has no nonce). A refused import
// is never requested; the refusal waits for the page.
bool import_refused(const LoadContext& ctx, const net::Url& url) {
  if (!ctx.content_security) return false;
  auto v = net::csp::check_url(*ctx.content_security, "style-src-elem", url, ctx.document_url);
  if (!v) return false;
  std::string text = url.serialize();
  // Calling this has an effect beyond its answer: the refusal is queued for the page, so it should
  // be asked once per import. Without a queue the import is refused all the same.
  if (ctx.csp_later) ctx.csp_later->push(net::csp::refusal(*v, net::csp::refused_load_message(*v, "stylesheet", text), text));
  return true;
}

// Appends to `out.sheets` first all that the sheet imports, then the sheet itself, so that its own
// rules come later in the cascade. A sheet A that imports B and then C gives B, C, A. `chain`
// holds the URLs of the sheets being loaded above this one and is left as it was found.
void load_imports(const LoadContext& ctx, const std::string& site, css::Stylesheet sheet,
                  const net::Url& base, std::vector<std::string>& chain, page::SheetEntry& out,
                  std::vector<pool::NetLogEntry>& log, int depth) {
  // The page's own sheet has depth 0. Sheets down to depth 4 are loaded, but the imports of one at
  // depth 4 are not followed, which bounds a run of ever new URLs that the chain cannot catch.
  if (depth < 4) {
    for (const css::ImportRule& rule : sheet.imports) {
      auto url = net::Url::parse(rule.url);
      // A relative URL does not parse by itself and is resolved against the sheet that holds the
      // rule, not against the document.
      if (!url) url = base.join(rule.url);
      if (!url) continue;
      std::string key = url->serialize();
      // An import back to a sheet on its own chain would repeat for ever.
      if (std::find(chain.begin(), chain.end(), key) != chain.end()) continue;
      if (shields::blocks_url(*ctx.shields, *url, site)) {
        log.push_back(pool::NetLogEntry::blocked(key, "stylesheet"));
        // Only a failure among the direct imports of the page's own sheet marks the entry; deeper
        // ones show in the log alone.
        out.import_failed = out.import_failed || depth == 0;
        continue;
      }
      // The policy is asked first, so a refused import gets a log entry without a request. The
      // importing sheet is the referrer of those that are sent.
      FetchedText fetched = import_refused(ctx, *url) ? refused_by_policy(*url) : guarded_stylesheet(ctx, *url, base);
      log.push_back(fetched.entry);
      if (!fetched.text) {
        out.import_failed = out.import_failed || depth == 0;
        // A sheet that did not load is there, empty, as far as its URL lets
        // the page know.
        out.imported.push_back({key, "", fetched.answered_from.empty() ? std::vector<net::Url>{*url}
                                                                          : fetched.answered_from});
        continue;
      }
      // Both the URL asked for and the one that answered go on the chain, so a loop that passes
      // through a redirect is caught too. They come off again after the recursion, which lets a
      // sibling import the same sheet.
      chain.push_back(key);
      chain.push_back(fetched.text->first.serialize());
      // Marks where this import's sheets begin: all that the recursion appends from here on was
      // brought in by this rule.
      const size_t first = out.sheets.size();
      // Its text as the page's scripts may read it (the parsed sheets keep none).
      out.imported.push_back({key, fetched.text->second, fetched.answered_from});
      parse_with_imports_into(ctx, site, fetched.text->second, fetched.text->first, chain, out, log,
                              depth + 1);
      chain.resize(chain.size() - 2);
      // The import's media list and layer hold for everything it brought in.
      if (rule.layered || !rule.media.queries.empty()) {
        // Parsed sheets are shared and constant, so each is replaced by a new one. Nested rules
        // add up from the inside out: if A imports B for print and B imports C for screen, C first
        // gets the screen condition within the recursion, then C and B both get the print one.
        for (size_t k = first; k < out.sheets.size(); ++k) {
          out.sheets[k] = std::make_shared<const css::Stylesheet>(css::place_imported_sheet(*out.sheets[k], rule));
        }
      }
    }
  }
  // Comes last for the cascade order, and also because the loop above reads the imports of the
  // sheet that is moved away here.
  out.sheets.push_back(std::make_shared<const css::Stylesheet>(std::move(sheet)));
}

// Loads a single link's sheet, imports included, on the calling thread. A sheet that fails gives
// no value, with the reason in `failure` when the caller passed one; a failed import does not fail
// the sheet and is only marked in the entry.
std::optional<page::SheetEntry> fetch_sheet_with_imports(const LoadContext& ctx, const render::LinkSheet& link,
                                                         std::vector<pool::NetLogEntry>& log,
                                                         page::SheetFailure* failure) {
  FetchedText fetched = guarded_stylesheet(ctx, link.url, ctx.document_url, render::link_cors_mode(link),
                                           link.referrer_policy, link.integrity);
  log.push_back(fetched.entry);
  if (!fetched.text) {
    if (failure) *failure = fetched.failure;
    return std::nullopt;
  }
  const auto& [final_url, text] = *fetched.text;
  page::SheetEntry entry;
  // Formed just as in collect_stylesheets, so the same link gets the same key by either road.
  entry.key = "url:" + render::link_sheet_name(link);
  std::vector<std::string> chain{link.url.serialize(), final_url.serialize()};
  load_imports(ctx, ctx.site, css::parse_stylesheet(text, resolver_for(final_url)), final_url, chain, entry, log, 0);
  keep_answer(entry, fetched);
  return entry;
}

namespace {

// Whether the document's policy refuses a style element's text or a link's
// URL: such a sheet is neither fetched nor read (the page tells the
// refusal when it applies its sheets).
bool sheet_refused(const LoadContext& ctx, dom::NodeId id, const dom::ElementData& e,
                   const std::optional<net::Url>& url, std::string_view text) {
  if (!ctx.content_security) return false;
  // A style element is judged by its text and passes no URL; a link is judged by its URL and
  // passes no text.
  return net::csp::refused_sheet(*ctx.content_security, ctx.document_url, attribute_or(e, "nonce", ""), url, text, id)
      .has_value();
}

}  // namespace

std::vector<page::SheetEntry> collect_stylesheets(const LoadContext& document_ctx, const dom::Document& doc,
                                                  std::vector<pool::NetLogEntry>& log) {
  // A copy, because the quirks flag has to come from the document just parsed. The fetching
  // threads read this copy through usable_sheet_type.
  LoadContext ctx = document_ctx;
  ctx.quirks = doc.quirks;
  std::string base_site = net::registrable_domain(ctx.base_url.host);
  std::vector<PendingSheet> pending;
  for_each_element_named(doc, "link", "style", [&](dom::NodeId id, const dom::ElementData& e) {
    if (doc.in_template(id)) return;
    if (e.name == "style") {
      std::string text = doc.text_content(id);
      if (!media_skips_style(attribute_or(e, "media", "all")) && !sheet_refused(ctx, id, e, std::nullopt, text)) {
        pending.push_back({std::move(text), {ctx.base_url, {}, std::nullopt}});
      }
      return;
    }
    auto rel = e.get_attribute("rel");
    if (!rel || rel->empty() || !rel_is_stylesheet(*rel)) return;
    if (e.get_attribute("disabled")) return;  // requested once a script enables it
    std::string media = net::ascii_lowered(net::trim_white_space(attribute_or(e, "media", "all")));
    // Only a link for exactly "print" is left out, after trimming and lowering. This differs from
    // the substring test for style elements: a link for "print and (color)" is still fetched.
    if (media == "print") return;
    auto href = e.get_attribute("href");
    if (!href) return;
    auto url = ctx.base_url.join(*href);
    if (!url || sheet_refused(ctx, id, e, url, {})) return;
    // Asked after the policy, so a link the policy refuses leaves no entry in the log, while a
    // blocked one leaves a log entry but no sheet.
    if (shields::blocks_url(*ctx.shields, *url, base_site)) {
      log.push_back(pool::NetLogEntry::blocked(url->serialize(), "stylesheet"));
      return;
    }
    pending.push_back({std::nullopt, render::link_sheet_of(e, std::move(*url))});
  });

  // Sized before the threads start, so the vector never moves while they write, and each writes
  // only its own slot without a lock. A slot still empty afterwards means its task threw.
  std::vector<std::optional<FetchedText>> fetched(pending.size());
  std::vector<size_t> linked;
  for (size_t i = 0; i < pending.size(); ++i) {
    // Maps task numbers to places in `pending`. For a style, a link, a style and a link it holds 1
    // and 3, so task 1 fetches the fourth sheet and fills slot 3.
    if (!pending[i].inline_text) linked.push_back(i);
  }
  run_bounded(linked.size(), kMaxFetchThreads, [&](size_t k) {
    const PendingSheet& p = pending[linked[k]];
    const net::CorsMode cors = render::link_cors_mode(p.link);
    // A CORS request carries the document's origin, whatever the base URL,
    // and the document's origin decides what integrity metadata may check.
    const bool by_origin = cors != net::CorsMode::None || net::has_integrity_digests(p.link.integrity);
    fetched[linked[k]] = guarded_stylesheet(ctx, p.link.url, by_origin ? ctx.document_url : ctx.base_url, cors,
                                            p.link.referrer_policy, p.link.integrity);
  });

  std::vector<page::SheetEntry> entries;
  // Goes by tree order and not by which fetch ended first, so the cascade and the log come out the
  // same on each load.
  for (size_t i = 0; i < pending.size(); ++i) {
    const PendingSheet& p = pending[i];
    page::SheetEntry entry;
    std::vector<std::string> chain;
    if (p.inline_text) {
      entry.key = inline_sheet_key(*p.inline_text);
      parse_with_imports_into(ctx, ctx.site, *p.inline_text, ctx.base_url, chain, entry, log, 0);
    } else {
      if (!fetched[i]) continue;
      log.push_back(fetched[i]->entry);
      entry.key = "url:" + render::link_sheet_name(p.link);
      if (!fetched[i]->text) {
        // A link that failed keeps its place with an entry that has a key and a failure but no
        // sheets, so the page can tell it from a link that was never tried.
        entry.failure = fetched[i]->failure;
        entries.push_back(std::move(entry));
        continue;
      }
      const auto& [final_url, text] = *fetched[i]->text;
      chain = {p.link.url.serialize(), final_url.serialize()};
      parse_with_imports_into(ctx, ctx.site, text, final_url, chain, entry, log, 0);
      keep_answer(entry, *fetched[i]);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

namespace {

enum class ScriptKind { Classic, Module, ImportMap, Ignored };

// A missing or blank type means classic, and case and outer blanks do not count. Parameters do:
// "text/javascript; charset=utf-8" matches none of the names and is ignored, as is a data block
// such as "text/template".
ScriptKind classify_script(const dom::ElementData& e) {
  auto type = e.get_attribute("type");
  if (!type) return ScriptKind::Classic;
  std::string t = net::ascii_lowered(net::trim_white_space(*type));
  for (std::string_view classic : {"", "text/javascript", "text/ecmascript", "application/javascript",
                                   "application/ecmascript", "application/x-javascript", "text/jscript"}) {
    if (t == classic) return ScriptKind::Classic;
  }
  if (t == "module") return ScriptKind::Module;
  if (t == "importmap") return ScriptKind::ImportMap;
  return ScriptKind::Ignored;
}

// One script in tree order, in one of three states: `inline_text` set means the source is already
// here, `refused` set means the policy turned it down, and neither means it is to be fetched from
// `url`.
struct PendingScript {
  dom::NodeId node;
  bool module;
  std::optional<std::string> inline_text;
  net::Url url;
  std::string integrity;
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;  // the element's
  std::optional<net::csp::Refusal> refused;
  // A module, or a classic script with a crossorigin attribute, goes in CORS mode.
  net::CorsMode cors = net::CorsMode::Anonymous;
};

std::optional<net::csp::Refusal> refused_inline_script(const LoadContext& ctx, dom::NodeId id,
                                                      const dom::ElementData& e, std::string_view text) {
  if (!ctx.content_security) return std::nullopt;
  std::string nonce = attribute_or(e, "nonce", "");
  auto v = net::csp::check_inline(*ctx.content_security, "script-src-elem", text, {nonce, true, id});
  if (!v) return std::nullopt;
  return net::csp::refusal(*v, net::csp::refused_inline_message(*v, "inline script", text), "inline");
}

std::optional<net::csp::Refusal> refused_script_url(const LoadContext& ctx, dom::NodeId id,
                                                   const dom::ElementData& e, const net::Url& url,
                                                   bool redirected = false) {
  if (!ctx.content_security) return std::nullopt;
  std::string nonce = attribute_or(e, "nonce", "");
  // The element's nonce goes along with the URL, so a nonce the policy names can allow a script
  // from a host it does not list. `redirected` is set for the second look at a URL reached by
  // redirect.
  auto v = net::csp::check_url(*ctx.content_security, "script-src-elem", url, ctx.document_url,
                               {nonce, true, id}, redirected);
  if (!v) return std::nullopt;
  std::string text = url.serialize();
  return net::csp::refusal(*v, net::csp::refused_load_message(*v, "script", text), text);
}

// Finds the modules a module source imports, and which of them it imports
// with type "json", as the realm reads the source when it compiles it.
void scan_module(const modules::ImportMap* map, const std::string& url, std::string_view source,
                 std::unordered_set<std::string>& seen, std::vector<std::string>& worklist,
                 std::unordered_set<std::string>& json_urls) {
  modules::scan_imports(map, url, source, seen, worklist);
  // (A source that never says "json" imports no JSON module.)
  if (source.find("json") != std::string_view::npos) {
    modules::strip_import_attributes(source, url, map ? *map : modules::ImportMap{}, json_urls);
  }
}

// Fetches the modules the page's module scripts import, wave after wave, at
// most kModuleFetchThreads at a time and each URL once, a JSON module as
// JSON (as the realm would ask for it, so that it need not ask again);
// their sources go to `set.module_sources` and their entries to `log`.
void prefetch_modules(const LoadContext& ctx, const std::string& page_site, const modules::ImportMap* map,
                      ScriptSet& set, std::vector<pool::NetLogEntry>& log) {
  std::unordered_set<std::string> seen, json_urls;
  std::vector<std::string> worklist;
  for (const page::ScriptRecord& record : set.scripts) {
    if (!record.module) continue;
    std::string url = record.url.serialize();
    // Noted before its own source is scanned, so a module that imports itself is not queued for
    // another fetch.
    seen.insert(url);
    scan_module(map, url, record.source, seen, worklist, json_urls);
  }
  ModuleContext module_ctx{ctx.shields, page_site,
                           {ctx.document_url, ctx.site, ctx.client, ctx.referrer_policy, nullptr, ctx.opaque_origin,
                            ctx.third_party},
                           std::make_shared<ModuleLog>()};
  // Counts the URLs taken up, including those that fail. With 10 left and 14 waiting, the first 10
  // are fetched, the other 4 are not prefetched, and the loop ends.
  size_t budget = kMaxPrefetchedModules;
  while (!worklist.empty() && budget > 0) {
    // Empties the worklist, so that what the scan below adds to it forms the next wave.
    std::vector<std::string> pending = std::exchange(worklist, {});
    if (pending.size() > budget) pending.resize(budget);
    budget -= pending.size();
    std::vector<std::optional<std::string>> texts(pending.size());
    run_bounded(pending.size(), kModuleFetchThreads, [&](size_t i) {
      auto url = net::Url::parse(pending[i]);
      // A module the page's policy refuses, at its URL or at a hop, is left
      // to the realm's own load, which tells the refusal.
      if (!url || (ctx.content_security && net::csp::check_url(*ctx.content_security, "script-src-elem", *url,
                                                               ctx.document_url, {{}, false}))) {
        return;
      }
      // Each task needs a redirect check for its own URL, hence the copy. The log is held by a
      // shared pointer, so all copies append to the same one.
      ModuleContext own = module_ctx;
      own.fetch.before_redirect = net::csp::redirect_check(ctx.content_security, "script-src-elem", ctx.document_url,
                                                           "script", *url, nullptr);
      texts[i] = script_module_job(own, *url, json_urls.contains(pending[i]));
    });
    // Scanning waits until the whole wave has ended. The tasks read `json_urls` without a lock,
    // which holds only because nothing is added to it while they run.
    for (size_t i = 0; i < pending.size(); ++i) {
      if (!texts[i]) continue;
      if (!json_urls.contains(pending[i])) scan_module(map, pending[i], *texts[i], seen, worklist, json_urls);
      // Moves both the URL and the source away, so it has to follow the scan that reads them.
      set.module_sources.emplace(std::move(pending[i]), std::move(*texts[i]));
    }
  }
  for (pool::NetLogEntry& entry : module_ctx.log->take()) log.push_back(std::move(entry));
}

}  // namespace

ScriptSet collect_scripts(const LoadContext& ctx, const dom::Document& doc,
                          std::vector<pool::NetLogEntry>& log, const html::ScriptStarts* starts) {
  ScriptSet set;
  std::string page_site = net::registrable_domain(ctx.document_url.host);
  std::vector<PendingScript> pending;
  for_each_element_named(doc, "script", "script", [&](dom::NodeId id, const dom::ElementData& e) {
    if (doc.in_template(id)) return;
    ScriptKind kind = classify_script(e);
    if (kind == ScriptKind::Ignored) return;
    if (kind == ScriptKind::ImportMap) {
      set.import_map_texts.push_back(doc.text_content(id));
      return;
    }
    bool module = kind == ScriptKind::Module;
    // Modules run here, so a classic script marked as a fallback for browsers without them is left
    // out. On a module script the attribute has no effect.
    if (!module && dom::has_attribute(e.attrs, "nomodule")) return;
    auto src = e.get_attribute("src");
    std::string_view trimmed = src ? net::trim_white_space(*src) : std::string_view();
    if (trimmed.empty()) {
      pending.push_back({id, module, doc.text_content(id), ctx.document_url});
      pending.back().refused = refused_inline_script(ctx, id, e, *pending.back().inline_text);
      return;
    }
    auto url = ctx.base_url.join(trimmed);
    if (!url) return;
    // A refused script stays in the list, so the refusal can be told at its place among the
    // others. One that the shields block is only logged and leaves no record.
    if (auto refused = refused_script_url(ctx, id, e, *url)) {
      pending.push_back({id, module, std::nullopt, *url, {}, {}, std::move(refused)});
      return;
    }
    if (shields::blocks_url(*ctx.shields, *url, page_site)) {
      log.push_back(pool::NetLogEntry::blocked(url->serialize(), "script"));
      return;
    }
    pending.push_back({id, module, std::nullopt, *url, attribute_or(e, "integrity", ""), element_referrer_policy(e),
                       std::nullopt, net::script_cors_mode(e.get_attribute("crossorigin"), module)});
  });

  std::vector<std::optional<ScriptText>> fetched(pending.size());
  std::vector<size_t> linked;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (!pending[i].inline_text && !pending[i].refused) linked.push_back(i);
  }
  ScriptFetchContext fetch_ctx{ctx.document_url, ctx.site, ctx.client, ctx.referrer_policy, nullptr, ctx.opaque_origin,
                            ctx.third_party};
  // Each script's hops refused by the policy, to be told in its place.
  std::vector<std::shared_ptr<net::csp::RefusalQueue>> hops(pending.size());
  std::vector<std::string> nonces(pending.size());
  // Queues and nonces are made here, before any thread starts, so the tasks only read them by
  // index. Scripts that are not fetched keep a null queue, which the last pass checks for.
  for (size_t i : linked) {
    hops[i] = std::make_shared<net::csp::RefusalQueue>();
    if (const dom::ElementData* e = doc.element(pending[i].node)) nonces[i] = attribute_or(*e, "nonce", "");
  }
  run_bounded(linked.size(), kMaxFetchThreads, [&](size_t k) {
    const PendingScript& script = pending[linked[k]];
    ScriptFetchContext own = fetch_ctx;
    own.referrer_policy = net::referrer_policy_or(script.referrer_policy, ctx.referrer_policy);
    own.before_redirect = net::csp::redirect_check(ctx.content_security, "script-src-elem", ctx.document_url,
                                                   "script", script.url, hops[linked[k]], nonces[linked[k]]);
    const net::ScriptUse use = script.module ? net::ScriptUse::Module : net::ScriptUse::Classic;
    fetched[linked[k]] = classic_script_thread(own, script.url, use, script.integrity, script.cors);
  });

  for (size_t i = 0; i < pending.size(); ++i) {
    PendingScript& p = pending[i];
    if (p.refused) {
      // The source is left empty so that nothing can run. A refused script with a URL carries the
      // same flag as a failed fetch further down; a refused inline one does not.
      set.scripts.push_back({std::string(), p.url, p.node, p.module, false, !p.inline_text, std::move(p.refused)});
      continue;
    }
    if (p.inline_text) {
      set.scripts.push_back({std::move(*p.inline_text), ctx.document_url, p.node, p.module});
      if (starts) {
        if (auto at = starts->find(p.node); at != starts->end()) set.scripts.back().start = at->second;
      }
      continue;
    }
    if (!fetched[i]) continue;
    log.push_back(fetched[i]->entry);
    // Several hops may have been refused, but a script record holds one refusal, so the first is
    // kept.
    if (auto told = hops[i] ? hops[i]->take() : std::vector<net::csp::Refusal>(); !told.empty()) {
      p.refused = std::move(told.front());
    }
    // A redirect's target answers to the policy too (its path aside).
    if (const dom::ElementData* e = doc.element(p.node); e && fetched[i]->redirected_to) {
      p.refused = refused_script_url(ctx, p.node, *e, *fetched[i]->redirected_to, true);
    }
    if (p.refused) {
      set.scripts.push_back({std::string(), p.url, p.node, p.module, false, true, std::move(p.refused)});
      continue;
    }
    if (fetched[i]->text) {
      set.scripts.push_back({std::move(*fetched[i]->text), p.url, p.node, p.module, fetched[i]->muted});
    } else {
      set.scripts.push_back({std::string(), p.url, p.node, p.module, false, true});
      // Holds a text only when the declared type was the reason; for other failures it stays
      // empty.
      set.scripts.back().failure_text = std::move(fetched[i]->refused_type);
    }
  }

  std::optional<modules::ImportMap> import_map;
  for (const std::string& text : set.import_map_texts) {
    modules::ImportMap parsed = modules::ImportMap::parse(text, ctx.base_url);
    // Maps are merged in tree order, the first serving as the base for later ones. This comes
    // before the prefetch, which needs the complete map to turn import names into URLs.
    if (import_map) {
      import_map->merge(std::move(parsed));
    } else {
      import_map = std::move(parsed);
    }
  }
  // Without a module script nothing is prefetched. The scripts must all be in the set by now, as
  // the prefetch starts from their sources.
  bool has_module = std::any_of(set.scripts.begin(), set.scripts.end(), [](const auto& s) { return s.module; });
  if (has_module) prefetch_modules(ctx, page_site, import_map ? &*import_map : nullptr, set, log);
  return set;
}

bool holds_img_to_load(const dom::Document& doc) {
  for (auto n = doc.node(0).first_child; n; n = doc.next_in_tree_order(*n, 0)) {
    const dom::ElementData* e = doc.element(*n);
    if (!e) continue;
    // An image button's picture holds the load back as an img's does.
    const bool button = e->name == "input" &&
                        net::ascii_lowered(net::trim_white_space(e->get_attribute("type").value_or(""))) == "image";
    if (e->name != "img" && e->name != "image" && !button) continue;
    // An element named image is an SVG one: the parser makes img of HTML's.
    auto src = e->name == "image" ? e->get_attribute("href") : e->get_attribute("src");
    // The older attribute counts only when href is absent; an href that is present but blank is
    // not replaced by it.
    if (!src && e->name == "image") src = e->get_attribute("xlink:href");
    // A blank source asks for no picture and so holds nothing back. The first element with a real
    // one settles the answer and ends the walk.
    if (src && !net::trim_white_space(*src).empty()) return true;
  }
  return false;
}

}  // namespace loader

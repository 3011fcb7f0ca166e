// Content-Security-Policy: parsing a page's policies and deciding whether a
// script, sheet, image or connection they govern may load or run.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url.h"

namespace net::csp {

// The words of a source list: `text` split at ASCII white space.
std::vector<std::string_view> split_white(std::string_view text);

struct Directive {
  std::string name;                  // ASCII lower case
  std::vector<std::string> sources;  // the source expressions as written
  std::string text;                  // "name value", as messages quote it
};

struct Policy {
  std::vector<Directive> directives;  // the first of each name only
  std::string text;                   // the serialized policy as received
  // The URL 'self' stands for when it is not the document's own: a policy a
  // srcdoc or about:blank frame took from its parent keeps the parent's.
  std::optional<Url> self;
  // A meta element's policy covers only what the parser met after it: the
  // element's place in the document (0 for a header's policy).
  uint64_t from_place = 0;

  const Directive* find(std::string_view name) const;
};

using Policies = std::vector<Policy>;

// The policies of one header value (several may be joined by ","); a meta
// element's policy ignores frame-ancestors, report-uri and sandbox.
Policies parse(std::string_view value, bool from_meta = false);

// Where a refused use was found: the policy, the directive that governs it
// (maybe a fallback) and the directive the use asked for.
struct Violation {
  const Policy* policy = nullptr;
  const Directive* directive = nullptr;
  std::string effective;  // "script-src-elem", "img-src", ...
};

// The directive that governs `effective` in `policy`: itself, else its
// fallbacks in order (script-src-elem: script-src, default-src; frame-src:
// child-src, default-src; ...); none when nothing governs it.
const Directive* governing(const Policy& policy, std::string_view effective);

// What is known of the element that asks, for nonces and 'strict-dynamic'.
struct Element {
  std::string_view nonce;
  bool parser_inserted = true;
  // Its place in the document, for policies of meta elements; the largest
  // for uses that every policy covers.
  uint64_t place = UINT64_MAX;
};

// A request for `url` by a document at `self`. After a redirect the paths of
// host sources are not compared.
std::optional<Violation> check_url(const Policies& policies, std::string_view effective, const Url& url,
                                   const Url& self, Element element = {}, bool redirected = false);
// Inline code: a script or style element's text ("script-src-elem",
// "style-src-elem"), an event-handler or style attribute, or a javascript:
// URL ("script-src-attr", "style-src-attr").
std::optional<Violation> check_inline(const Policies& policies, std::string_view effective, std::string_view text,
                                      Element element = {});
// A string compiled as script: eval(), Function(), setTimeout(string).
std::optional<Violation> check_eval(const Policies& policies);

// Whether a source list matches `url` (exposed for tests and frame-src-like
// checks of callers).
bool list_matches_url(const std::vector<std::string>& sources, const Url& url, const Url& self, bool redirected);

// The policies a srcdoc or about:blank frame takes from the document at
// `parent` that embeds it ('self' still naming the parent's origin).
std::shared_ptr<const Policies> inherited(const std::shared_ptr<const Policies>& policies, const Url& parent);

// The console messages of a refusal, as Chromium words them. `what` is
// "script", "stylesheet", "image", "font" ("Loading the image 'URL'
// violates ..."), or "connect", "frame", "worker", "media", "plugin".
// A frame is named by its origin only.
std::string refused_load_message(const Violation& v, std::string_view what, std::string_view url);
// `what`: "inline script", "inline event handler", "the JavaScript URL",
// "inline style"; an element's `text` is hashed for the message's example.
std::string refused_inline_message(const Violation& v, std::string_view what, std::string_view text);
// The console's message of a refused string compile (setTimeout), and the
// message of the EvalError that eval() and Function() throw.
std::string refused_eval_message(const Violation& v);
std::string eval_error_message(const Violation& v);

// A refusal as it is told to the page later, apart from its policy: the
// console message and the violation event's fields.
struct Refusal {
  std::string message;
  std::string effective;
  std::string blocked;  // "inline", "eval" or the refused URL
  std::string policy;   // the policy's text
};
Refusal refusal(const Violation& v, std::string message, std::string blocked);

// A style or link element's sheet, by its text (`url` none) or the URL it
// loads, with the element's nonce: the refusal to tell when the policies
// refuse it. Sheets that scripts make through the CSSOM are not asked.
std::optional<Refusal> refused_sheet(const Policies& policies, const Url& self, std::string_view nonce,
                                     const std::optional<Url>& url, std::string_view text,
                                     uint64_t place = UINT64_MAX);
// An element's style attribute as the parser or a script's setAttribute
// wrote it.
std::optional<Refusal> refused_style_attribute(const Policies& policies, std::string_view text,
                                               uint64_t place = UINT64_MAX);

// What a violation event names as the refused URL: a frame's or a
// plugin's origin only, any other URL whole.
std::string blocked_name(std::string_view what, const Url& url);

// Refusals found away from the page's thread (the URL a redirect leads to,
// asked on a pool thread), kept until the page tells them.
class RefusalQueue {
 public:
  void push(Refusal refusal);
  std::vector<Refusal> take();

 private:
  std::mutex mutex_;
  std::vector<Refusal> refusals_;
};

// What a request asks of each URL a redirect leads it to before that URL is
// requested: none to go on, else the failure that ends the request.
using RedirectCheck = std::function<std::optional<std::string>(const Url&)>;
// Why a request a redirect led to a refused URL failed.
inline constexpr std::string_view kRedirectRefusedText = "redirected to a URL the page's Content-Security-Policy refuses";
// The check of a request for `effective` made by a document at `self`
// (none without policies): a refused hop is told to `queue` (the console
// naming the hop's URL, the event the URL first requested) and fails.
RedirectCheck redirect_check(std::shared_ptr<const Policies> policies, std::string effective, Url self,
                             std::string what, Url requested, std::shared_ptr<RefusalQueue> queue,
                             std::string nonce = {});

}  // namespace net::csp

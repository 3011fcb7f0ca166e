// Content-Security-Policy: parsing a page's policies and deciding whether a
// script, sheet, image or connection they govern may load or run.
#pragma once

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

// The console messages of a refusal, as Chromium words them. `what` is
// "script", "stylesheet", "image", "font" ("Loading the image 'URL'
// violates ..."), or "connect", "frame", "worker".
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
                                     const std::optional<Url>& url, std::string_view text);
// An element's style attribute as the parser or a script's setAttribute
// wrote it.
std::optional<Refusal> refused_style_attribute(const Policies& policies, std::string_view text);

}  // namespace net::csp

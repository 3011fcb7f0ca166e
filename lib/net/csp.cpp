/*
 * Parses Content Security Policy text and decides whether a load, an inline script or style, or
 * the evaluation of a string may go ahead. Parsing splits a value into policies and their
 * directives; a check then picks the governing directive of each policy that applies, tests its
 * source list, and stops at the first policy that refuses. That refusal is a Violation pointing
 * into the checked Policies, so they must stay alive until its message has been built. The
 * refused_ helpers and the redirect check join both steps, turning a violation into a Refusal with
 * its text. Apart from the mutex-guarded RefusalQueue, nothing here keeps state between calls.
 */
#include "net/csp.h"

#include <nettle/sha2.h>

#include <array>
#include <unordered_set>

#include "net/ascii.h"
#include "net/base64.h"
#include "net/headers.h"
#include "net/integrity.h"
#include "net/ip_host.h"

namespace net::csp {
namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool directive_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The result is a view into the caller's text, so it lives no longer than that text does.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
  return text;
}

// Splits one policy at its semicolons. "img-src a.test; ; IMG-SRC b.test" gives one directive,
// img-src with a.test: the empty piece is skipped and the repeat is dropped, so the first of a
// name wins.
Policy parse_one(std::string_view text, bool from_meta) {
  Policy policy;
  policy.text = std::string(trim(text));
  // The names seen so far, so that a policy of many directives parses in
  // linear time rather than searching its list for each.
  std::unordered_set<std::string> seen;
  size_t start = 0;
  // The bound is inclusive so that the piece after the last semicolon is read, even an empty one;
  // setting start to size + 1 is what ends the loop.
  while (start <= text.size()) {
    size_t semi = text.find(';', start);
    std::string_view token = trim(text.substr(start, semi == std::string_view::npos ? semi : semi - start));
    start = semi == std::string_view::npos ? text.size() + 1 : semi + 1;
    if (token.empty()) continue;
    size_t name_end = 0;
    while (name_end < token.size() && !is_white(token[name_end])) ++name_end;
    std::string_view raw_name = token.substr(0, name_end);
    bool valid = true;
    for (char c : raw_name) valid = valid && directive_name_char(c);
    // A name with any other character drops this directive alone; the rest of the policy still
    // counts.
    if (!valid) continue;
    std::string name = ascii_lowered(raw_name);
    if (!seen.insert(name).second) continue;  // a repeated directive is ignored
    // CSP gives these three no effect when the policy comes from a meta element, so they are left
    // out of the list here and no later lookup can find them.
    if (from_meta && (name == "frame-ancestors" || name == "report-uri" || name == "sandbox")) continue;
    // The name is lower-cased for lookup, while the token keeps the spelling of the policy, since
    // the messages quote it.
    Directive directive{name, {}, std::string(token)};
    for (std::string_view source : split_white(token.substr(name_end))) directive.sources.emplace_back(source);
    policy.directives.push_back(std::move(directive));
  }
  return policy;
}

// The directives a use falls back to, most specific first.
std::vector<std::string_view> fallbacks(std::string_view effective) {
  if (effective == "script-src-elem" || effective == "script-src-attr") return {effective, "script-src", "default-src"};
  if (effective == "style-src-elem" || effective == "style-src-attr") return {effective, "style-src", "default-src"};
  if (effective == "worker-src") return {effective, "child-src", "script-src", "default-src"};
  if (effective == "frame-src") return {effective, "child-src", "default-src"};
  // These never fall back to default-src: a policy of just "default-src 'none'" leaves base URLs,
  // form targets and framing unrestricted.
  if (effective == "base-uri" || effective == "form-action" || effective == "frame-ancestors") return {effective};
  return {effective, "default-src"};
}

bool is_keyword(std::string_view source, std::string_view keyword) {
  return equals_ignoring_ascii_case(source, keyword);
}

bool has_keyword(const std::vector<std::string>& sources, std::string_view keyword) {
  for (const std::string& s : sources) {
    if (is_keyword(s, keyword)) return true;
  }
  return false;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// 'nonce-VALUE' -> VALUE.
std::optional<std::string_view> nonce_of(std::string_view source) {
  // Nine is the shortest possible source: seven characters of prefix, one of value and the closing
  // quote. For 'nonce-abc' (11 characters) the view returned starts at 7 and is 3 long, "abc". The
  // prefix matches in any case; callers compare the value exactly.
  if (source.size() < 9 || !starts_with_ignoring_case(source, "'nonce-") || !source.ends_with('\'')) return std::nullopt;
  return source.substr(7, source.size() - 8);
}

// 'sha256-VALUE' -> "sha256-VALUE".
std::optional<std::string_view> hash_of(std::string_view source) {
  if (source.size() < 3 || source.front() != '\'' || source.back() != '\'') return std::nullopt;
  std::string_view inner = source.substr(1, source.size() - 2);
  for (std::string_view alg : {"sha256-", "sha384-", "sha512-"}) {
    // The size test refuses an algorithm with no digest after it. The view keeps the "sha256-"
    // prefix because integrity_matches is given algorithm and digest together.
    if (inner.size() > alg.size() && starts_with_ignoring_case(inner, alg)) return inner;
  }
  return std::nullopt;
}

bool has_nonce_or_hash(const std::vector<std::string>& sources) {
  for (const std::string& s : sources) {
    if (nonce_of(s) || hash_of(s)) return true;
  }
  return false;
}

// A source's scheme against the URL's, allowing the secure upgrade of each.
bool scheme_part_matches(std::string_view a, std::string_view b) {
  if (equals_ignoring_ascii_case(a, b)) return true;
  if (a == "http") return b == "https";
  if (a == "ws") return b == "wss" || b == "http" || b == "https";
  if (a == "wss") return b == "https";
  return false;
}

uint32_t port_of(const Url& url) {
  if (url.port) return *url.port;
  // Zero stands for a scheme with no default port.
  return url::default_port(url.scheme).value_or(0);
}

bool host_part_matches(std::string_view pattern, std::string_view host) {
  std::string p = ascii_lowered(pattern);
  if (p.starts_with("*.")) {
    std::string_view rest = std::string_view(p).substr(1);  // ".example.com"
    // The dot stays in the suffix and the host must be longer than it: "*.example.com" matches
    // "a.example.com", but neither "example.com" nor "badexample.com".
    return host.size() > rest.size() && host.ends_with(rest);
  }
  return p == host;
}

// Each "/"-separated piece compared after percent-decoding; a pattern that
// ends in "/" is a prefix, any other must equal the path.
bool path_part_matches(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return true;
  // An empty path splits into one piece and "/" into two, so the size test below would refuse this
  // pair.
  if (pattern == "/" && path.empty()) return true;
  bool exact = !pattern.ends_with('/');
  auto pieces = [](std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      size_t slash = text.find('/', start);
      // Decoding comes after the split, so an encoded slash (%2F) stays inside its piece and does
      // not start a new one.
      out.push_back(url::percent_decode(text.substr(start, slash == std::string_view::npos ? slash : slash - start), false));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    return out;
  };
  std::vector<std::string> a = pieces(pattern), b = pieces(path);
  if (a.size() > b.size()) return false;
  if (exact && a.size() != b.size()) return false;
  if (!exact) a.pop_back();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool self_matches(const Url& url, const Url& self) {
  // A page URL without an authority matches nothing as 'self', and neither does a URL without a
  // host, such as a data: one.
  if (!self.has_authority || url.host.empty() || ip_host::comparable(url.host) != ip_host::comparable(self.host)) return false;
  uint32_t up = port_of(url), sp = port_of(self);
  if (url.scheme == self.scheme && up == sp) return true;
  // http: -> https: (and ws: -> wss:) of the same host, on the same port or
  // from the default port to the default port.
  bool upgrade = (self.scheme == "http" && (url.scheme == "https" || url.scheme == "wss")) ||
                 (self.scheme == "https" && url.scheme == "wss") ||
                 (self.scheme == "http" && url.scheme == "ws");
  if (!upgrade) return false;
  bool default_ports = !self.port && !url.port;
  return up == sp || default_ports;
}

bool host_source_matches(std::string_view source, const Url& url, const Url& self, bool redirected) {
  std::string_view rest = source;
  std::string scheme;
  if (size_t sep = rest.find("://"); sep != std::string_view::npos) {
    scheme = ascii_lowered(rest.substr(0, sep));
    rest.remove_prefix(sep + 3);
  }
  size_t host_end = 0;
  // The colons inside a bracketed IPv6 address belong to the host, so the search for a port or
  // path starts after the closing bracket. A bracket left open matches nothing.
  if (!rest.empty() && rest.front() == '[') {
    host_end = rest.find(']');
    if (host_end == std::string_view::npos) return false;
    ++host_end;
  }
  host_end = rest.find_first_of(":/", host_end);
  std::string_view host = rest.substr(0, host_end);
  rest = host_end == std::string_view::npos ? std::string_view() : rest.substr(host_end);
  std::optional<std::string_view> port;
  if (rest.starts_with(':')) {
    size_t port_end = rest.find('/');
    // The view starts after the colon, at index 1, so the length up to the slash is port_end - 1.
    port = rest.substr(1, port_end == std::string_view::npos ? port_end : port_end - 1);
    rest = port_end == std::string_view::npos ? std::string_view() : rest.substr(port_end);
  }
  std::string_view path = rest;
  if (host.empty() || url.host.empty()) return false;

  if (!scheme.empty()) {
    if (!scheme_part_matches(scheme, url.scheme)) return false;
  } else {
    const std::string& s = self.scheme;
    bool ok = s == url.scheme || (s == "http" && (url.scheme == "https" || url.scheme == "ws" || url.scheme == "wss")) ||
              (s == "https" && url.scheme == "wss");
    if (!ok) return false;
  }
  if (host == "*") {
    // "*" alone names any host.
  } else if (!host_part_matches(host, url.host)) {
    return false;
  }
  uint32_t url_port = port_of(url);
  if (!port || port->empty()) {
    if (url.port) {
      // An explicit port of the URL that is not its scheme's default: only
      // the http -> https upgrade of a source naming no port lets it by.
      return false;
    }
  } else if (*port != "*") {
    uint32_t want = 0;
    for (char c : *port) {
      if (c < '0' || c > '9') return false;
      want = want * 10 + static_cast<uint32_t>(c - '0');
      // Checking after each digit keeps the number small enough that a long run of digits cannot
      // wrap round to a valid port.
      if (want > 65535) return false;
    }
    bool upgraded = want == 80 && url_port == 443 && (url.scheme == "https" || url.scheme == "wss");
    if (want != url_port && !upgraded) return false;
  }
  // After a redirect the path is not compared, as CSP requires; otherwise a page could list paths
  // and learn from the refusals where another origin redirects to.
  if (!redirected && !path.empty() && url.has_authority) {
    if (!path_part_matches(path, url.path)) return false;
  }
  return true;
}

// The order of the tests matters: "*", then quoted keywords, then bare schemes, and what remains
// is read as a host source.
bool source_matches_url(std::string_view source, const Url& url, const Url& self, bool redirected) {
  if (source == "*") {
    if (url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" || url.scheme == "wss" ||
        url.scheme == "ftp") {
      return true;
    }
    // The star stands for network schemes, so data: or blob: URLs need a source of their own
    // unless the page itself has that scheme.
    return url.scheme == self.scheme;
  }
  if (source.starts_with('\'')) {
    // Of the quoted sources 'self' alone can match a URL. 'none', nonces, hashes and the other
    // keywords yield false here, so a list of just 'none' refuses every URL.
    return is_keyword(source, "'self'") && self_matches(url, self);
  }
  // A scheme source: "https:", "data:".
  if (source.ends_with(':') && source.find('/') == std::string_view::npos) {
    return scheme_part_matches(ascii_lowered(source.substr(0, source.size() - 1)), url.scheme);
  }
  return host_source_matches(source, url, self, redirected);
}

// Used for the example hash in a refusal's message; the check itself goes through
// integrity_matches.
std::string sha256_base64(std::string_view text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&ctx, digest.size(), digest.data());
  return base64_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

bool is_attribute(std::string_view effective) { return effective.ends_with("-attr"); }

// Tries a nonce, then a hash, then 'unsafe-inline'. The first two return at once, so the
// conditions that switch 'unsafe-inline' off count only when neither matched.
bool inline_allowed(const std::vector<std::string>& sources, std::string_view effective, std::string_view text,
                    const Element& element) {
  bool scripts = effective.starts_with("script");
  bool attribute = is_attribute(effective);
  // An attribute has no nonce of its own, so it cannot pass this way. An empty nonce on the
  // element is skipped as well.
  if (!attribute && !element.nonce.empty()) {
    for (const std::string& s : sources) {
      if (auto nonce = nonce_of(s); nonce && *nonce == element.nonce) return true;
    }
  }
  // Hashes cover elements as they are, but event handlers and style attributes only when the list
  // also has 'unsafe-hashes'.
  if (!attribute || has_keyword(sources, "'unsafe-hashes'")) {
    for (const std::string& s : sources) {
      if (auto hash = hash_of(s); hash && integrity_matches(*hash, text)) return true;
    }
  }
  if (!has_keyword(sources, "'unsafe-inline'")) return false;
  // A single nonce or hash in the list turns 'unsafe-inline' off, even if it belongs to some other
  // element. A policy can thus name both, and browsers that know no nonces use the keyword.
  if (has_nonce_or_hash(sources)) return false;
  return !(scripts && has_keyword(sources, "'strict-dynamic'"));
}

std::string fallback_note(const Violation& v, bool also) {
  if (v.directive->name == v.effective) return {};
  std::string named = v.effective;
  // Inline checks speak only of default-src standing in, and name the family
  // ('script-src') it stands in for.
  if (also) {
    if (v.directive->name != "default-src") return {};
    if (named.ends_with("-elem") || named.ends_with("-attr")) named = named.substr(0, named.size() - 5);
  }
  return std::string(also ? " Note also that '" : " Note that '") + named + "' was not explicitly set, so '" +
         v.directive->name + "' is used as a fallback.";
}

}  // namespace

// The views point into the text given, which must outlive them. Runs of white space yield no empty
// entries.
std::vector<std::string_view> split_white(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_white(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_white(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

const Directive* Policy::find(std::string_view name) const {
  for (const Directive& d : directives) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// Commas separate whole policies: "img-src a.test, img-src b.test" gives two, and an image must
// then pass both, so a further policy can only narrow what is allowed. A policy left with no
// directives is dropped.
Policies parse(std::string_view value, bool from_meta) {
  Policies out;
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    std::string_view one = value.substr(start, comma == std::string_view::npos ? comma : comma - start);
    start = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
    Policy policy = parse_one(one, from_meta);
    if (!policy.directives.empty()) out.push_back(std::move(policy));
  }
  return out;
}

// The first directive found decides alone; lists are not merged. With "default-src a.test; img-src
// b.test" an image from a.test is refused. A directive with an empty list still governs, and
// matches no URL.
const Directive* governing(const Policy& policy, std::string_view effective) {
  for (std::string_view name : fallbacks(effective)) {
    if (const Directive* d = policy.find(name)) return d;
  }
  return nullptr;
}

bool list_matches_url(const std::vector<std::string>& sources, const Url& url, const Url& self, bool redirected) {
  for (const std::string& s : sources) {
    if (source_matches_url(s, url, self, redirected)) return true;
  }
  return false;
}

// Each policy that applies must let the URL through, so a match moves on to the next policy with
// `continue` and never returns early. The result is the first refusal, or none.
std::optional<Violation> check_url(const Policies& policies, std::string_view effective, const Url& url,
                                   const Url& document_self, Element element, bool redirected) {
  for (const Policy& policy : policies) {
    // A policy that starts at a later place than the element does not apply to it.
    if (policy.from_place > element.place) continue;
    // A policy taken over from a parent carries that parent's URL, and 'self' in it keeps meaning
    // the parent and not this document.
    const Url& self = policy.self ? *policy.self : document_self;
    const Directive* d = governing(policy, effective);
    if (!d) continue;
    bool scripts = effective.starts_with("script") || effective == "worker-src";
    if (!element.nonce.empty() && (scripts || effective.starts_with("style"))) {
      bool nonce_ok = false;
      for (const std::string& s : d->sources) {
        if (auto nonce = nonce_of(s); nonce && *nonce == element.nonce) nonce_ok = true;
      }
      // A matching nonce settles this policy without a look at its URLs, but the remaining
      // policies are still asked.
      if (nonce_ok) continue;
    }
    // With 'strict-dynamic' the URL sources of the list, 'self' included, are never consulted for
    // scripts and workers: the outcome depends on whether the parser inserted the element.
    if (scripts && has_keyword(d->sources, "'strict-dynamic'")) {
      // Only nonces and hashes vouch for a script the parser inserted; one a
      // trusted script inserted is trusted in turn.
      if (!element.parser_inserted) continue;
      return Violation{&policy, d, std::string(effective)};
    }
    if (!list_matches_url(d->sources, url, self, redirected)) return Violation{&policy, d, std::string(effective)};
  }
  return std::nullopt;
}

std::optional<Violation> check_inline(const Policies& policies, std::string_view effective, std::string_view text,
                                      Element element) {
  for (const Policy& policy : policies) {
    if (policy.from_place > element.place) continue;
    const Directive* d = governing(policy, effective);
    if (!d) continue;
    if (!inline_allowed(d->sources, effective, text, element)) return Violation{&policy, d, std::string(effective)};
  }
  return std::nullopt;
}

// Falls back to default-src when script-src is missing; where neither is set, the policy has no
// say. One policy without 'unsafe-eval' is enough to refuse.
std::optional<Violation> check_eval(const Policies& policies) {
  for (const Policy& policy : policies) {
    const Directive* d = governing(policy, "script-src");
    if (!d) continue;
    if (!has_keyword(d->sources, "'unsafe-eval'")) return Violation{&policy, d, "script-src"};
  }
  return std::nullopt;
}

// Works on a copy, since the shared original still serves the parent, where 'self' is that
// document's own URL.
std::shared_ptr<const Policies> inherited(const std::shared_ptr<const Policies>& policies, const Url& parent) {
  if (!policies) return nullptr;
  Policies copy = *policies;
  for (Policy& p : copy) {
    // A URL already set stays: a policy handed down twice keeps the URL of the first parent, not
    // the one in between.
    if (!p.self) p.self = parent;
  }
  return std::make_shared<const Policies>(std::move(copy));
}

std::string refused_load_message(const Violation& v, std::string_view what, std::string_view url) {
  std::string head = "Loading the " + std::string(what) + " '";
  std::string named(url);
  if (what == "connect") head = "Connecting to '";
  if (what == "worker") head = "Creating a worker from '";
  if (what == "form") head = "Sending form data to '";
  if (what == "media") head = "Loading media from  '";  // Chromium's two spaces
  if (what == "plugin") head = "Loading plugin data from '";
  if (what == "frame") {
    head = "Framing '";
    if (auto parsed = Url::parse(url); parsed && parsed->has_authority) {
      if (auto origin = parsed->origin_string()) named = *origin + "/";
    }
  }
  std::string body = head + named + "' violates the following Content Security Policy directive: \"" +
                     v.directive->text + "\".";
  // A frame's and a form's refusal end on the request, the note after it.
  if (what == "form" || what == "frame") return body + " The request has been blocked." + fallback_note(v, false);
  return body + fallback_note(v, false) + " The action has been blocked.";
}

std::string refused_inline_message(const Violation& v, std::string_view what, std::string_view text) {
  std::string verb = what == "the JavaScript URL" ? "Running " : what == "inline style" ? "Applying " : "Executing ";
  std::string out = verb + std::string(what) + " violates the following Content Security Policy directive '" +
                    v.directive->text + "'.";
  // Here the keyword is present but was switched off by a nonce or hash, so advising to add it
  // would mislead; the message says why it had no effect.
  if (has_keyword(v.directive->sources, "'unsafe-inline'") && has_nonce_or_hash(v.directive->sources)) {
    out += " Note that 'unsafe-inline' is ignored if either a hash or nonce value is present in the source list.";
  } else {
    // The text of an element or a style attribute is hashed for the example;
    // an event handler's or a javascript: URL's is not.
    bool hashed = v.effective.starts_with("style") || (!is_attribute(v.effective) && what != "the JavaScript URL");
    std::string example = hashed ? sha256_base64(text) : "...";
    out += " Either the 'unsafe-inline' keyword, a hash ('sha256-" + example +
           "'), or a nonce ('nonce-...') is required to enable inline execution.";
    if (is_attribute(v.effective) || what == "the JavaScript URL") {
      out += " Note that hashes do not apply to event handlers, style attributes and javascript: navigations unless "
             "the 'unsafe-hashes' keyword is present.";
    }
  }
  return out + fallback_note(v, true) + " The action has been blocked.";
}

Refusal refusal(const Violation& v, std::string message, std::string blocked) {
  return Refusal{std::move(message), v.effective, std::move(blocked), v.policy->text};
}

// With a URL the sheet is judged as a load, without one by its text. An inline sheet has no
// address, so its blocked name is the word "inline".
std::optional<Refusal> refused_sheet(const Policies& policies, const Url& self, std::string_view nonce,
                                     const std::optional<Url>& url, std::string_view text, uint64_t place) {
  if (url) {
    auto v = check_url(policies, "style-src-elem", *url, self, {nonce, true, place});
    if (!v) return std::nullopt;
    std::string name = url->serialize();
    return refusal(*v, refused_load_message(*v, "stylesheet", name), name);
  }
  auto v = check_inline(policies, "style-src-elem", text, {nonce, true, place});
  if (!v) return std::nullopt;
  return refusal(*v, refused_inline_message(*v, "inline style", text), "inline");
}

// For frames and plugins just the origin is reported, and the whole URL when there is no origin to
// give.
std::string blocked_name(std::string_view what, const Url& url) {
  if ((what == "frame" || what == "plugin") && url.has_authority) {
    if (auto origin = url.origin_string()) return *origin;
  }
  return url.serialize();
}

void RefusalQueue::push(Refusal refusal) {
  std::lock_guard lock(mutex_);
  refusals_.push_back(std::move(refusal));
}

std::vector<Refusal> RefusalQueue::take() {
  std::lock_guard lock(mutex_);
  // Emptying the list under the same lock as the read hands each refusal out once, in the order
  // pushed; one pushed meanwhile waits for the next call.
  return std::exchange(refusals_, {});
}

RedirectCheck redirect_check(std::shared_ptr<const Policies> policies, std::string effective, Url self,
                             std::string what, Url requested, std::shared_ptr<RefusalQueue> queue,
                             std::string nonce) {
  // With no policies there is nothing to check, and the empty result tells the caller so.
  if (!policies || policies->empty()) return nullptr;
  // Everything is captured by value, so the check can run after this call has returned; its share
  // of the policies keeps the violation's pointers valid while the message is built.
  return [=](const Url& next) -> std::optional<std::string> {
    auto v = check_url(*policies, effective, next, self, {nonce}, true);
    if (!v) return std::nullopt;
    // The message names the redirect's target, the blocked name the URL first requested. The queue
    // may be null; the redirect is refused all the same.
    if (queue) queue->push(refusal(*v, refused_load_message(*v, what, next.serialize()), blocked_name(what, requested)));
    return std::string(kRedirectRefusedText);
  };
}

// Passes no nonce, so a style attribute gets through by 'unsafe-inline', or by its hash together
// with 'unsafe-hashes'.
std::optional<Refusal> refused_style_attribute(const Policies& policies, std::string_view text, uint64_t place) {
  auto v = check_inline(policies, "style-src-attr", text, {{}, true, place});
  if (!v) return std::nullopt;
  return refusal(*v, refused_inline_message(*v, "inline style", text), "inline");
}

std::string refused_eval_message(const Violation& v) {
  return "Evaluating a string as JavaScript violates the following Content Security Policy directive because "
         "'unsafe-eval' is not an allowed source of script: \"" +
         v.directive->text + "\".\n";
}

std::string eval_error_message(const Violation& v) {
  // Chromium's EvalError opens no quote before the directive.
  return "Evaluating a string as JavaScript violates the following Content Security Policy directive because "
         "'unsafe-eval' is not an allowed source of script: " +
         v.directive->text + "\".\n";
}

}  // namespace net::csp

// Content-Security-Policy header values from servers and meta elements, then
// the URL, inline and eval checks against them.
// Input lines: two policy values, a URL to check, a nonce, then inline text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nettle/sha2.h>

#include "net/base64.h"
#include "net/csp.h"
#include "net/url.h"

namespace {

// Parses the input's first line both as a header value and as a meta element's value, and checks
// the shape of each result. Then it joins the second line on with a comma: whatever URL or inline
// text the first list refuses, the longer list must refuse too. Refusal messages are built, but
// their text is not compared with anything. Last, a policy made from the hash of the inline text
// must let that text through. A broken rule aborts the run.
std::string_view next_line(std::string_view& rest) {
  size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  // At npos, end + 1 would wrap to 0 and hand the same text out again; an empty rest makes later
  // calls give empty lines.
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

bool name_ok(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

void check_shape(const net::csp::Policies& policies, bool from_meta) {
  for (const net::csp::Policy& p : policies) {
    // Commas part policies and semicolons part directives, so neither may remain inside a parsed
    // piece.
    if (p.directives.empty() || p.text.find(',') != std::string::npos) std::abort();
    std::set<std::string> names;
    for (const net::csp::Directive& d : p.directives) {
      if (!name_ok(d.name) || d.text.find(';') != std::string::npos) std::abort();
      if (from_meta && (d.name == "frame-ancestors" || d.name == "report-uri" || d.name == "sandbox")) std::abort();
      if (!names.insert(d.name).second) std::abort();  // only the first of a name counts
      for (const std::string& s : d.sources) {
        if (s.empty() || s.find_first_of(" \t\n\f\r;,") != std::string::npos) std::abort();
      }
    }
    // A policy's own text parses to the same directives.
    net::csp::Policies again = net::csp::parse(p.text, from_meta);
    if (again.size() != 1 || again[0].directives.size() != p.directives.size()) std::abort();
    // Compared position by position, so the order of directives and of their sources counts too.
    // The size check above keeps the index in range for both lists.
    for (size_t i = 0; i < p.directives.size(); ++i) {
      if (again[0].directives[i].name != p.directives[i].name ||
          again[0].directives[i].sources != p.directives[i].sources) {
        std::abort();
      }
    }
  }
}

std::string sha256_source(std::string_view text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  return "'sha256-" + net::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

const char* const kEffective[] = {"script-src-elem", "script-src-attr", "style-src-elem", "style-src-attr",
                                  "img-src",         "font-src",        "connect-src",    "frame-src",
                                  "worker-src",      "base-uri",        "form-action",    "frame-ancestors"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // Each initializer finishes before the next starts, so the order of these names is the order of
  // the input's lines. What is left after the fourth line is the inline text, which may hold line
  // breaks itself.
  const std::string_view first = next_line(rest), second = next_line(rest), url_text = next_line(rest);
  const std::string_view nonce = next_line(rest), text = rest;

  const net::csp::Policies header = net::csp::parse(first);
  const net::csp::Policies meta = net::csp::parse(first, true);
  check_shape(header, false);
  check_shape(meta, true);
  const net::csp::Policies other = net::csp::parse(second);
  const net::csp::Policies both = net::csp::parse(std::string(first) + "," + std::string(second));
  // An empty value adds no policy, so the counts add up even when the comma has nothing on one
  // side.
  if (both.size() != header.size() + other.size()) std::abort();

  static const net::Url self = *net::Url::parse("https://site.test/dir/page.html");
  static const net::Url fixed = *net::Url::parse("http://x.test:8080/lib/a%20b.js?q#f");
  std::vector<net::Url> urls{self, fixed};
  if (auto u = net::Url::parse(url_text)) urls.push_back(*u);
  // A relative line such as x.js fails to parse alone but joins to /dir/x.js on the page's host,
  // so two to four URLs get checked.
  if (auto u = self.join(url_text)) urls.push_back(*u);

  for (const char* effective : kEffective) {
    for (const net::Url& url : urls) {
      for (bool redirected : {false, true}) {
        // Only two of the four pairings run: parser-inserted without a redirect, and redirected
        // without parser insertion.
        const net::csp::Element element{nonce, /*parser_inserted=*/!redirected};
        auto v = net::csp::check_url(header, effective, url, self, element, redirected);
        // Enforcing one more policy can only refuse more.
        if (v && !net::csp::check_url(both, effective, url, self, element, redirected)) std::abort();
        if (v) (void)net::csp::refused_load_message(*v, "script", url.serialize());
      }
    }
    auto v = net::csp::check_inline(header, effective, text, {nonce, true});
    if (v && !net::csp::check_inline(both, effective, text, {nonce, true})) std::abort();
    if (v) {
      (void)net::csp::refused_inline_message(*v, "inline script", text);
      (void)net::csp::refusal(*v, "", "inline");
    }
  }
  if (auto v = net::csp::check_eval(header)) {
    (void)net::csp::refused_eval_message(*v);
    (void)net::csp::eval_error_message(*v);
  }

  // The hash of an element's text vouches for it.
  const net::csp::Policies hashed = net::csp::parse("script-src " + sha256_source(text));
  // No nonce is given, so the hash alone must allow the text, and script-src-elem must fall back
  // to script-src, the one directive present.
  if (net::csp::check_inline(hashed, "script-src-elem", text)) std::abort();
  return 0;
}

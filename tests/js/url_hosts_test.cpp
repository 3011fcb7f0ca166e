// Script-side URLs whose host is an IP address: the WPT URL data's cases of
// IPv4 number forms and IPv6 literals through the URL class, the host
// canonicaliser's own table, and what follows for the page (isSecureContext).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "js/fake_host.h"
#include "net/ip_host.h"
#include "support/testdata.h"
#include "support/wpt_json.h"

namespace {

using nlohmann::json;
using testsupport::read_json;

bool special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool ip_host(const std::string& host) {
  if (host.starts_with('[')) return true;
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

TEST(UrlHosts, TheWptCasesOfAddressHosts) {
  LARKSPAN_SUITE_DIR(dir, "wpt/url/resources");
  js_test::Page p;
  size_t checked = 0;
  for (const json& t : read_json(dir / "urltestdata.json")) {
    if (!t.is_object() || !t["input"].is_string()) continue;
    const std::string input = t["input"].get<std::string>();
    // Hosts that need IDNA mapping (full-width digits and the like) are the
    // network parser's own difference, not this one.
    if (std::any_of(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      continue;
    }
    const bool has_base = !t["base"].is_null();
    const std::string base = has_base ? t["base"].get<std::string>() : "";
    // The cases whose host the network parser keeps and this canonicaliser
    // changes or refuses, and those expected to end with an address host.
    std::optional<net::Url> kept = has_base ? net::Url::parse(base).and_then([&](const net::Url& b) {
      return b.join(input);
    })
                                            : net::Url::parse(input);
    const bool failure = t.value("failure", false);
    const bool touched = kept && (special(kept->scheme) || kept->host.starts_with('[')) &&
                         net::ip_host::canonical(kept->host) != kept->host;
    if (!touched && (failure || !ip_host(t.value("hostname", "")))) continue;
    ++checked;
    const std::string code = "(() => { try { const u = new URL(" + json(input).dump() +
                             (has_base ? ", " + json(base).dump() : std::string()) +
                             "); return [u.href, u.host, u.hostname, " + (t.contains("origin") ? "u.origin" : "'-'") +
                             "].join(' ') }"
                             " catch (e) { return e.constructor.name } })()";
    // The fields the case gives (some leave out the origin).
    auto field = [&](const char* name) { return t.contains(name) ? t[name].get<std::string>() : "-"; };
    const std::string want = failure ? "TypeError"
                                     : field("href") + " " + field("host") + " " + field("hostname") + " " +
                                           field("origin");
    EXPECT_EQ(p.eval(code), want) << input << " @ " << base;
  }
  EXPECT_GT(checked, 40u);
  std::printf("address-host cases checked: %zu\n", checked);
}

TEST(UrlHosts, Canonicaliser) {
  struct Case {
    const char* host;
    std::optional<std::string> want;
  } cases[] = {
      {"127.1", "127.0.0.1"},
      {"0x7f.0.0.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"127.0.0.1.", "127.0.0.1"},
      {"0x", "0.0.0.0"},
      {"4294967295", "255.255.255.255"},
      {"4294967296", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"09.1", std::nullopt},
      {"1..2", std::nullopt},
      {"example.com", "example.com"},
      {"1.example", "1.example"},
      {"example.0x1g", "example.0x1g"},
      {"", ""},
      {"[0:0:0:0:0:0:0:1]", "[::1]"},
      {"[::]", "[::]"},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
      {"[1:0::]", "[1::]"},
      {"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
      {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
      {"[ABCD::0001]", "[abcd::1]"},
      {"[1:2:3:4:5:6:7:8:9]", std::nullopt},
      {"[1::2::3]", std::nullopt},
      {"[::1.2.3]", std::nullopt},
      {"[::01.2.3.4]", std::nullopt},
      {"[12345::]", std::nullopt},
      {"[1:]", std::nullopt},
      {"[:1]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(net::ip_host::canonical(c.host), c.want) << c.host;
}

// A page at a loopback address written in shorthand is a secure context, and
// its location and origin read the canonical address.
TEST(UrlHosts, ShorthandLoopbackPagesAreSecureContexts) {
  for (const char* url : {"http://127.1/", "http://0x7f.0.0.1/", "http://2130706433/", "http://[0:0::1]/"}) {
    js_test::Page p("<p>", url);
    EXPECT_EQ(p.eval("isSecureContext"), "true") << url;
    EXPECT_EQ(p.eval("location.hostname === '127.0.0.1' || location.hostname === '[::1]'"), "true") << url;
  }
  js_test::Page far("<p>", "http://10.1/");
  EXPECT_EQ(far.eval("isSecureContext + ' ' + location.origin"), "false http://10.0.0.1");
}

}  // namespace

/*
 * Checks net::Url and its helpers against literal expected strings, from raw text to parsed parts
 * and back to serialized text. Most tests go through must_parse and compare single fields or
 * serialize(), while refusals call Url::parse directly and expect an empty result. The join tests
 * resolve references against a parsed base, and the later ones cover origins, request targets,
 * equality, percent-encoding and dot segments. The Punycode tests compare the encoder with
 * published samples and also read its output back through a small decoder kept here. Apart from
 * the constants, the tests share no state and can run in any order.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include "base/utf.h"

namespace {

using net::Url;

// Fails the test without ending it, since the fatal ASSERT macros cannot be used in a function
// that returns a value. Refused text gives a default Url, so the caller's checks run on empty
// parts rather than on an empty optional.
Url must_parse(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

TEST(UrlParse, TrimsAndRemovesTabsAndNewlines) {
  // The outer blanks are trimmed and scheme and host lower-cased. In the path "." is dropped and
  // ".." takes "b" with it, so "/a/./b/../c" becomes "/a/c".
  Url u = must_parse(" \tHTTP://H.X/a/./b/../c \n");
  EXPECT_EQ(u.scheme, "http");
  EXPECT_EQ(u.host, "h.x");
  EXPECT_EQ(u.path, "/a/c");
  EXPECT_FALSE(u.port);
  EXPECT_FALSE(u.query);
  EXPECT_FALSE(u.fragment);
  EXPECT_TRUE(u.has_authority);
  // Tabs and line breaks go from the middle of the text too, before the scheme is recognised;
  // otherwise "ht\ntp" would not be a valid scheme.
  EXPECT_EQ(must_parse("ht\ntp://h.\tx/p\r").serialize(), "http://h.x/p");
}

TEST(UrlParse, Ports) {
  struct Case {
    const char* text;
    // Empty when the URL names no port or names its scheme's default. Port 80 therefore vanishes
    // for http and ws but stays for https, and for foo, which has no default.
    std::optional<uint16_t> port;
  } cases[] = {
      {"HTTP://H.X:80/", std::nullopt}, {"http://h.x:8080/", 8080}, {"http://h.x:+81/", 81},
      {"http://h.x:/", std::nullopt},   {"https://h.x:443/", std::nullopt}, {"https://h.x:80/", 80},
      {"ws://h.x:80/", std::nullopt},   {"ftp://h.x:21/", std::nullopt},     {"foo://h.x:80/", 80},
      {"http://h.x:65535/", 65535},     {"http://h.x:0/", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(must_parse(c.text).port, c.port) << c.text;
  // A single "+" is accepted before digits but not alone, and 65535 is the largest port. The
  // twenty-digit number does not fit in 64 bits, so it checks that a long run of digits cannot
  // wrap round into the valid range.
  for (const char* bad : {"http://h.x:65536/", "http://h.x:8a/", "http://h.x:+/", "http://h.x:-/",
                          "http://h.x:-1/", "http://h.x: 1/", "http://h.x:99999999999999999999/"}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
}

TEST(UrlParse, SpecialSchemesSkipAnySlashesAndBackslashes) {
  // After a special scheme, any number of slashes and backslashes, even none, leads to the host.
  // In C++ escapes the third text is three backslashes before the host and one after it.
  for (const char* text : {"http:h.x/y", "http:///h.x/y", "http:\\\\\\h.x\\y", "http:/\\h.x/y"}) {
    Url u = must_parse(text);
    EXPECT_EQ(u.host, "h.x") << text;
    EXPECT_EQ(u.path, "/y") << text;
  }
}

TEST(UrlParse, OpaqueUrls) {
  // With no slash after an unknown scheme the rest is one opaque path: "?" stays inside it and
  // only "#" splits it, so query is absent rather than empty.
  Url m = must_parse("mailto:someone?x#y");
  EXPECT_FALSE(m.has_authority);
  EXPECT_EQ(m.path, "someone?x");
  EXPECT_FALSE(m.query);
  EXPECT_EQ(m.fragment, "y");
  EXPECT_EQ(m.serialize(), "mailto:someone?x#y");
  Url d = must_parse("data:text/html,<b>");
  EXPECT_EQ(d.path, "text/html,<b>");
  EXPECT_EQ(d.serialize(), "data:text/html,<b>");
  EXPECT_EQ(must_parse("about:blank").serialize(), "about:blank");
  EXPECT_EQ(must_parse("about:blank#a b").fragment, "a%20b");
  // Control bytes, DEL and non-ASCII of an opaque path are escaped, so that
  // no Referer or address text carries them raw; spaces and "%XX" stay.
  const struct {
    // The blob text is built with its length, 5 + 1 + 15 = 21 bytes, because a plain literal would
    // end at the NUL. The mailto literal is cut after \x01 since the "b" that follows would be
    // read as another hex digit.
    std::string text, href;
  } escaped[] = {
      {std::string("blob:\0http://a.test/x", 21), "blob:%00http://a.test/x"},
      {"mailto:a\x01" "b\x1F\x7F", "mailto:a%01b%1F%7F"},
      {"data:text/html,<p>\xC3\xA9 %41", "data:text/html,<p>%C3%A9 %41"},
      {"javascript:a\rb\n c", "javascript:ab c"},
  };
  for (const auto& c : escaped) EXPECT_EQ(must_parse(c.text).serialize(), c.href);
}

TEST(UrlParse, NonSpecialWithAuthority) {
  Url u = must_parse("foo://host");
  EXPECT_EQ(u.host, "host");
  EXPECT_EQ(u.path, "");
  EXPECT_TRUE(u.has_authority);
  EXPECT_EQ(u.serialize(), "foo://host");
  EXPECT_EQ(must_parse("foo://host/a b").path, "/a%20b");
  Url empty_host = must_parse("foo:///x");
  EXPECT_EQ(empty_host.host, "");
  EXPECT_EQ(empty_host.serialize(), "foo:///x");
}

TEST(UrlParse, UserInformationKeptRaw) {
  // The first ":" splits name from password, so later colons belong to the password.
  Url a = must_parse("http://u:p:q@h/");
  EXPECT_EQ(a.username, "u");
  EXPECT_EQ(a.password, "p:q");
  // The last "@" ends the user information, which leaves earlier ones in the username.
  Url b = must_parse("http://a@b@c/");
  EXPECT_EQ(b.username, "a@b");
  EXPECT_EQ(b.password, "");
  EXPECT_EQ(b.host, "c");
  Url c = must_parse("http://%41 b:@h/");
  EXPECT_EQ(c.username, "%41 b");
  // Escapes and spaces in the username come back as written. The empty password loses its ":" in
  // the serialized text.
  EXPECT_EQ(c.serialize(), "http://%41 b@h/");
}

TEST(UrlParse, BracketedHosts) {
  Url u = must_parse("http://[::1]:8080/");
  EXPECT_EQ(u.host, "[::1]");
  EXPECT_EQ(u.port, 8080);
  // Text between the closing bracket and the path that is not a port is dropped, leaving the host
  // and no port.
  Url v = must_parse("http://[::1]abc/");
  EXPECT_EQ(v.host, "[::1]");
  EXPECT_FALSE(v.port);
  EXPECT_EQ(must_parse("http://[::FFFF]/").host, "[::ffff]");
  EXPECT_FALSE(Url::parse("http://[::1/"));
  EXPECT_FALSE(Url::parse("http://[::\xC3\xA9]/"));  // not an address, and not a name either
  EXPECT_FALSE(Url::parse("http://[::%B0]/"));
  EXPECT_FALSE(Url::parse("http://[::1@x]/"));
  // Numeric hosts stay as names: this one is not rewritten as a dotted IPv4 address.
  EXPECT_EQ(must_parse("http://0x7f.1/").host, "0x7f.1");
}

TEST(UrlParse, HostDecodingAndRefusals) {
  // The host is decoded before it is lower-cased: %41 becomes "A" and then "a".
  EXPECT_EQ(must_parse("http://h%41.x/").host, "ha.x");
  EXPECT_EQ(must_parse("file:///x").host, "");
  EXPECT_EQ(must_parse("file:///x").path, "/x");
  // Forbidden characters are judged after decoding, so writing "/" as %2F or "%" as %25 does not
  // bring them into a host. Special schemes other than file also need a host, and a port alone
  // does not stand in for one.
  for (const char* bad : {"http://a%20b/", "http://", "http://:81/", "http://a<b/", "http://a^b/",
                          "http://a|b/", "http://a%25b/", "http://a%2Fb/", "ws://", "ws:///"}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
}

TEST(UrlParse, HostsNeverHoldControlCharacters) {
  // Decoded controls would end up in Host headers and request lines.
  for (const char* bad : {"http://a%00b/", "http://a%0Db/", "http://a%0Ab/", "http://a%0d%0aSet-Cookie:x/",
                          "http://a%01b/", "http://a%1Fb/", "http://a%7Fb/", "http://a%09b/",
                          "foo://a%0Ab/", "file://a%00b/x", "http://[::1%0A]/"}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
  // A raw DEL or control byte inside the text is refused too (TAB, LF and CR
  // are removed before parsing).
  EXPECT_FALSE(Url::parse(std::string("http://a\x7f" "b/")));
  EXPECT_FALSE(Url::parse(std::string("http://a\x01" "b/")));
  EXPECT_FALSE(Url::parse(std::string("http://a\0b/", 11)));
}

TEST(UrlParse, UnicodeHosts) {
  EXPECT_EQ(must_parse("http://Bücher.x/").host, "xn--bcher-kva.x");
  EXPECT_EQ(must_parse("http://x/").host, "x");
  // Host names fold case as IDNA does, capital sigma always to σ; a written
  // final ς keeps its own name.
  EXPECT_EQ(must_parse("http://ΣΑΣ/").host, net::url::domain_to_ascii("σασ"));
  EXPECT_EQ(must_parse("http://σας/").host, net::url::domain_to_ascii("σας"));
  // Percent-encoded UTF-8 is decoded; invalid bytes name no host.
  EXPECT_EQ(must_parse("http://B%C3%BCcher.x/").host, "xn--bcher-kva.x");
  // The byte FF occurs nowhere in valid UTF-8.
  EXPECT_FALSE(Url::parse("http://a%FF.x/"));
}

// Spellings that read as one host name that host: invisible code points
// drop out, full-width letters and ideographic stops are ASCII; other
// spaces and line separators name none.
TEST(UrlParse, HostCodePointsMapAsNamesCompare) {
  const std::pair<const char*, const char*> same[] = {
      {"http://a\u00adb.com/", "ab.com"},   {"http://a%C2%ADb.com/", "ab.com"}, {"http://a\u200bb.com/", "ab.com"},
      {"http://\ufeffab.com/", "ab.com"},   {"http://a\ufe0fb.com/", "ab.com"}, {"http://a\u2060b.com/", "ab.com"},
      {"http://\uff21\uff42.com/", "ab.com"}, {"http://a\u3002b.com/", "a.b.com"}, {"http://a\uff0eb.com/", "a.b.com"},
      {"http://\uff11\uff12\uff17.0.0.1/", "127.0.0.1"}, {"http://b\u00fc\u00adcher.x/", "xn--bcher-kva.x"},
  };
  for (const auto& [in, host] : same) EXPECT_EQ(must_parse(in).host, host) << in;
  // The full-width "/" and "@" near the end would map to delimiters, so they are refused instead.
  // The last host consists only of a soft hyphen, and nothing is left once that drops out.
  for (const char* bad : {"http://a\u00a0b.com/", "http://a%C2%A0b.com/", "http://a\u3000b.com/",
                          "http://a\u2002b.com/", "http://a\u2028b.com/", "http://a\u0085b.com/", "http://a\uff0fb.com/",
                          "http://a\uff20b.com/", "http://a\ufffdb.com/", "http://\u00ad/"}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
}

// IDNA of special schemes' hosts: compatibility mapping and NFC, "xn--"
// labels decoded and checked in any case, nontransitional ß and ς, the
// joiner and bidirectional rules; hyphens and lengths are not checked.
TEST(UrlParse, HostsMapAsIdnaDoes) {
  // The first two rows spell one name in two ways: "a" with a combining accent composes to the
  // single code point U+00E1, so both give "xn--1ca". In the Hindi row the joiner follows a
  // virama, a context that permits it, unlike the joiner between Latin letters in the refused
  // list.
  const std::pair<const char*, const char*> mapped[] = {
      {"http://a\u0301.com/", "xn--1ca.com"},         {"http://\u00e1.com/", "xn--1ca.com"},
      {"http://\u2116.com/", "no.com"},                {"http://\u2460.com/", "1.com"},
      {"http://a\u00dfb.de/", "xn--ab-gia.de"},        {"http://xn--zca.de/", "xn--zca.de"},
      {"http://XN--BCHER-KVA.x/", "xn--bcher-kva.x"},  {"http://\u05d0.\u05d1/", "xn--4db.xn--5db"},
      {"http://a.\u05d0/", "a.xn--4db"},               {"http://\u0915\u094d\u200d.in/", "xn--11b6iy14e.in"},
      {"http://a-.com/", "a-.com"},                    {"http://-a.com/", "-a.com"},
      {"http://ab--c.com/", "ab--c.com"},              {"http://a_b.com/", "a_b.com"},
      {"http://a..b.com/", "a..b.com"},                {"http://a.b.com./", "a.b.com."},
  };
  for (const auto& [in, host] : mapped) EXPECT_EQ(must_parse(in).host, host) << in;
  const char* refused[] = {
      "http://a\u2024b.com/",    // one dot leader: disallowed, not a stop
      "http://a\u2488b.com/",    // "1." as one code point maps to a stop inside a label
      "http://xn--a.com/",        // Punycode that decodes to nothing valid
      "http://xn--ab-pia-.de/",   // not the Punycode of a name
      "http://\u0301a.com/",     // a label may not begin with a combining mark
      "http://a\u200cb.com/",    // a joiner outside the contexts that need it
      "http://\u05d0a.com/",     // right-to-left then left-to-right in one label
      "http://\u0661.com/",      // an Arabic-Indic digit alone is right-to-left without a letter
      "http://1.\u05d0/",        // a right-to-left name whose label begins with a digit
      "http://a\ufffdb.com/",    // undecodable or unassigned
  };
  for (const char* bad : refused) EXPECT_FALSE(Url::parse(bad)) << bad;
  // Other schemes keep the old reading: lower-cased and Punycode-encoded.
  EXPECT_EQ(must_parse("foo://xn--a.com/").host, "xn--a.com");
  // The dot leader that a special scheme refuses is simply encoded here.
  EXPECT_EQ(must_parse("foo://a\u2024b.com/").host, net::url::domain_to_ascii("a\u2024b.com"));
}

TEST(UrlParse, Paths) {
  // Each row pairs a whole URL with its expected path. An escaped "%2e%2e" segment climbs like
  // "..", but a single "%2e" is kept as text. A final ".." leaves a trailing slash, "/a/", whereas
  // a final "%2e%2e" gives "/a". Empty segments collapse, and a missing path becomes "/".
  struct Case {
    const char* in;
    const char* path;
  } cases[] = {
      {"http://h/a/%2e%2e/b", "/b"}, {"http://h/a/%2e/b", "/a/%2e/b"}, {"http://h/a/..", "/"},
      {"http://h/a/b/.", "/a/b/"},   {"http://h/../x", "/x"},          {"http://h/a/b/..", "/a/"},
      {"http://h/a/b/%2e%2e", "/a"}, {"http://h/a//b", "/a/b"},        {"http://h", "/"},
      {"http://h/a\"<>`{}?", "/a%22%3C%3E%60%7B%7D"},                  {"http://h/é", "/%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(must_parse(c.in).path, c.path) << c.in;
  EXPECT_EQ(must_parse("file:/C:/x").path, "/C:/x");
  // Without a slash after "file:" the drive letter is still read as path, not as host, and a
  // leading "/" is added.
  EXPECT_EQ(must_parse("file:C:/x").path, "/C:/x");
  EXPECT_EQ(must_parse("file:C:/x").host, "");
}

TEST(UrlParse, QueryAndFragment) {
  // An empty query and an absent one are different values. A bare "?" must survive serialization,
  // and the same goes for "#" below.
  Url a = must_parse("http://h/?");
  EXPECT_EQ(a.query, "");
  EXPECT_EQ(a.serialize(), "http://h/?");
  Url b = must_parse("http://h/#");
  EXPECT_EQ(b.fragment, "");
  EXPECT_FALSE(b.query);
  EXPECT_EQ(b.serialize(), "http://h/#");
  Url c = must_parse("http://h/p?a b#c d");
  EXPECT_EQ(c.query, "a%20b");
  EXPECT_EQ(c.fragment, "c%20d");
  // The quote is escaped in the query and the apostrophe is not. The "#" ends the query, and the
  // backtick after it is escaped because the fragment set includes it.
  Url d = must_parse("http://h/?'\"#<>`");
  EXPECT_EQ(d.query, "'%22");
  EXPECT_EQ(d.fragment, "%3C%3E%60");
  // Only the first "#" splits; the second is ordinary fragment text.
  EXPECT_EQ(must_parse("http://h/?a#b#c").fragment, "b#c");
}

TEST(UrlParse, Failures) {
  // A scheme must be present, begin with a letter and be written plainly: an escape in it is not
  // decoded, and an inner space is not removed as a tab would be.
  for (const char* bad : {"1http://x", ":x", "x", "", "  ", "h ttp://x", "ht%74p://x"}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
}

TEST(UrlJoin, AgainstHierarchicalBase) {
  // The base has a query and a fragment so that the table shows which parts a reference inherits.
  // An empty reference keeps path and query but drops the fragment, "?z" replaces the query, and a
  // path reference replaces both. Climbing past the root stops at the root. "http:d" repeats the
  // base's scheme and stays relative, while "https:d" differs and names the host d. In "a/b:c" the
  // colon comes after a slash and so starts no scheme.
  Url base = must_parse("http://h.x/a/b/c?q#f");
  struct Case {
    const char* ref;
    const char* href;
  } cases[] = {
      {"d", "http://h.x/a/b/d"},
      {"../d", "http://h.x/a/d"},
      {"../../../d", "http://h.x/d"},
      {"./", "http://h.x/a/b/"},
      {"/d", "http://h.x/d"},
      {"?z", "http://h.x/a/b/c?z"},
      {"#g", "http://h.x/a/b/c?q#g"},
      {"", "http://h.x/a/b/c?q"},
      {"//o.x/p", "http://o.x/p"},
      {"\\\\o.x\\p", "http://o.x/p"},
      {"http:d", "http://h.x/a/b/d"},
      {"http:/d", "http://d/"},
      {"https:d", "https://d/"},
      {"d e?f g#h i", "http://h.x/a/b/d%20e?f%20g#h%20i"},
      {"d//e", "http://h.x/a/b/d/e"},
      {"a/b:c", "http://h.x/a/b/a/b:c"},
      {"mailto:x", "mailto:x"},
  };
  for (const auto& c : cases) {
    auto joined = base.join(c.ref);
    ASSERT_TRUE(joined) << c.ref;
    EXPECT_EQ(joined->serialize(), c.href) << c.ref;
  }
  // A repeated scheme is stripped again and again, in any case and with blanks between.
  EXPECT_EQ(base.join("HTTP: http:d")->serialize(), "http://h.x/a/b/d");
  std::string repeated;
  // Makes a reference of 1,000,000 characters before the "d". Stripping one prefix per recursive
  // call would need 200000 nested frames, so this guards the depth as well as the result.
  for (int i = 0; i < 200000; ++i) repeated += "http:";
  EXPECT_EQ(base.join(repeated + "d")->serialize(), "http://h.x/a/b/d");
  EXPECT_EQ(base.serialize(), "http://h.x/a/b/c?q#f");  // the base is never modified
  EXPECT_FALSE(base.join("http://"));
}

TEST(UrlJoin, AgainstOpaqueBase) {
  // An opaque path has no segments to merge with, so only a fragment reference resolves; even the
  // empty reference is refused.
  Url base = must_parse("mailto:someone");
  auto frag = base.join("#x y");
  ASSERT_TRUE(frag);
  // The space stays raw here, although parsing "about:blank#a b" as a whole escapes it.
  EXPECT_EQ(frag->fragment, "x y");
  EXPECT_EQ(frag->path, "someone");
  EXPECT_FALSE(base.join("z"));
  EXPECT_FALSE(base.join(""));
}

TEST(UrlJoin, EmptyBasePathMergesUnderRoot) {
  Url base = must_parse("foo://h");
  // The base path is empty, so a slash has to be put before the merged name; otherwise host and
  // path would run together as "hx".
  EXPECT_EQ(base.join("x")->serialize(), "foo://h/x");
}

// The text is scheme, host and any port that is not the default; user information, path, query and
// fragment are left out. A blob URL takes the origin of the URL held in its path.
TEST(UrlOrigin, TupleOrigins) {
  EXPECT_EQ(must_parse("http://h.x:80/p").origin_string(), "http://h.x");
  EXPECT_EQ(must_parse("http://h.x:8080/p").origin_string(), "http://h.x:8080");
  EXPECT_EQ(must_parse("https://u:p@h.x/p?q#f").origin_string(), "https://h.x");
  EXPECT_EQ(must_parse("wss://h.x:1/").origin_string(), "wss://h.x:1");
  EXPECT_EQ(must_parse("file:///tmp/x").origin_string(), "file://");
  EXPECT_EQ(must_parse("blob:https://h.x:8443/uuid").origin_string(), "https://h.x:8443");
}

TEST(UrlOrigin, OpaqueOriginsHaveNoText) {
  // One text per scheme ("data://", "about://") would make every such document
  // share the permissions, saved passwords and prompts granted to any other.
  for (const char* text : {"data:text/html,<p>a", "data:text/html,<p>b", "about:blank", "about:srcdoc",
                           "javascript:1", "foo://h.x/", "mailto:a@b", "blob:data:x", "blob:foo"}) {
    EXPECT_FALSE(must_parse(text).origin_string()) << text;
  }
}

// An empty path is sent as "/", a bare "?" is kept and the fragment is left out.
TEST(UrlRequestTarget, PathAndQuery) {
  EXPECT_EQ(must_parse("http://h.x").request_target(), "/");
  EXPECT_EQ(must_parse("http://h.x/p?").request_target(), "/p?");
  EXPECT_EQ(must_parse("http://h.x/p?a#f").request_target(), "/p?a");
  EXPECT_EQ(must_parse("foo://h.x").request_target(), "/");
}

// Equality works on the parsed parts, so letter case in scheme and host does not count, but an
// empty query or fragment differs from an absent one.
TEST(UrlEquality, EveryPartCounts) {
  EXPECT_EQ(must_parse("http://h/p"), must_parse("HTTP://H/p"));
  EXPECT_NE(must_parse("http://h/p"), must_parse("http://h/p?"));
  EXPECT_NE(must_parse("http://h/p"), must_parse("http://h/p#"));
}

TEST(UrlHelpers, SchemeTable) {
  for (const char* s : {"http", "https", "ws", "wss", "ftp", "file"}) EXPECT_TRUE(net::url::is_special(s));
  // The lookup does not fold case; callers pass the lower-cased scheme that parsing yields.
  EXPECT_FALSE(net::url::is_special("HTTP"));
  EXPECT_FALSE(net::url::is_special("data"));
  EXPECT_EQ(net::url::default_port("ws"), 80);
  EXPECT_EQ(net::url::default_port("wss"), 443);
  EXPECT_EQ(net::url::default_port("ftp"), 21);
  // Being special does not imply a port: file is in the table of special schemes without one.
  EXPECT_FALSE(net::url::default_port("file"));
  EXPECT_FALSE(net::url::default_port("gopher"));
}

TEST(UrlHelpers, PercentEncodeSets) {
  using net::url::EncodeSet;
  std::string all;
  // The counter is an int because a char could not reach 256 to end the loop. Bytes in ascending
  // order let each check below look at a run of neighbours.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  auto encode = [&](EncodeSet set) {
    std::string out;
    net::url::percent_encode(all, set, out);
    return out;
  };
  // Bytes 0x00 to 0x20 are 33 bytes, each escaped to three characters, so skipping 99 characters
  // lands on "!".
  std::string printable_fragment = encode(EncodeSet::Fragment).substr(33 * 3);
  EXPECT_TRUE(printable_fragment.starts_with("!%22#$%&'()*+,-./0123456789:;%3C=%3E?@"));
  // The sets differ in a few characters, and these searches pin the borders: the backtick is kept
  // in a query but escaped in a fragment, "#" is escaped in a query but not in a fragment, and "?"
  // and the braces are escaped in a path while "|" and "~" stay.
  EXPECT_NE(encode(EncodeSet::Query).find("[\\]^_`a"), std::string::npos);
  EXPECT_NE(encode(EncodeSet::Fragment).find("[\\]^_%60a"), std::string::npos);
  EXPECT_NE(encode(EncodeSet::Query).find("%22%23$%&'"), std::string::npos);
  EXPECT_NE(encode(EncodeSet::Path).find("%3E%3F@"), std::string::npos);
  EXPECT_NE(encode(EncodeSet::Path).find("z%7B|%7D~%7F%80"), std::string::npos);
  EXPECT_TRUE(encode(EncodeSet::Path).starts_with("%00%01"));
  EXPECT_TRUE(encode(EncodeSet::Path).ends_with("%FE%FF"));
}

TEST(UrlHelpers, PercentDecode) {
  // Hex digits of either case decode. A "%" without two hex digits after it is copied as it
  // stands, also at the very end of the text.
  EXPECT_EQ(net::url::percent_decode("%41%4a%zz%4", false), "AJ%zz%4");
  EXPECT_EQ(net::url::percent_decode("a+b", true), "a b");
  EXPECT_EQ(net::url::percent_decode("a+b", false), "a+b");
  EXPECT_EQ(net::url::percent_decode("%", false), "%");
  EXPECT_EQ(net::url::percent_decode("%4", false), "%4");
  // The length 2 is needed because the expected bytes begin with a NUL.
  EXPECT_EQ(net::url::percent_decode("%00%ff", false), std::string("\0\xff", 2));
}

TEST(UrlHelpers, FormUrlencode) {
  // Only letters, digits and "*-._" pass unchanged, and a space becomes "+". The "~" is escaped
  // here, though the path set above leaves it.
  EXPECT_EQ(net::url::form_urlencode("aZ09*-._ ~+/é"), "aZ09*-._+%7E%2B%2F%C3%A9");
}

// The result begins with "/" even for empty input, and surplus ".." stops at the root. Escaped
// dots count as ".." only when both escapes have the same letter case: "%2E%2E" climbs, while
// "%2e%2E" and ".%2e" stay as text.
TEST(UrlHelpers, RemoveDotSegments) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b", "/a/b"}, {".", "/"},          {"..", "/"},           {"", "/"},
      {"/a/./b/", "/a/b/"}, {"/a/.%2e/b", "/a/.%2e/b"}, {"/a/%2e%2E/b", "/a/%2e%2E/b"},
      {"/a/%2E%2E", "/"}, {"//", "/"},      {"/a/b/../../..", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::url::remove_dot_segments(c.in), c.out) << c.in;
}

// The sample strings of RFC 3492 section 7.1, as UTF-8, with their encodings.
TEST(Punycode, Rfc3492Samples) {
  struct Case {
    const char* name;
    const char* unicode;
    const char* encoded;
  } cases[] = {
      {"A Arabic", "\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {"B Chinese simplified", "\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {"C Chinese traditional", "\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587", "ihqwctvzc91f659drss3x8bo0yb"},
      {"D Czech", "Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a"},
      {"E Hebrew", "\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9\u05DD\u05E2\u05D1\u05E8\u05D9\u05EA",
       "4dbcagdahymbxekheh6e0a7fei0b"},
      {"F Hindi", "\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902\u0928\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
       "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
      {"G Japanese", "\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044\u306E\u304B",
       "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
      {"H Korean", "\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C\uB2E4\uBA74\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
       "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
      {"I Russian", "\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432\u043E\u0440\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
       "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
      {"J Spanish", "Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol", "PorqunopuedensimplementehablarenEspaol-fmd56a"},
      {"K Vietnamese", "T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
       "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
      {"L", "3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {"M", "\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS", "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
      {"N", "Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240", "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
      {"O", "\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v"},
      {"P", "Maji\u3067Koi\u3059\u308B5\u79D2\u524D", "MajiKoi5-783gue6qz075azm5e"},
      {"Q", "\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
      {"R", "\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
      {"S ASCII only", "-> $1.00 <-", "-> $1.00 <-"},
  };
  for (const auto& c : cases) {
    std::string expected = c.encoded;
    // Only a label with non-ASCII characters gets the prefix; the last sample comes back
    // unchanged. The name is wrapped in a string_view so that its text is compared, not its
    // address.
    if (std::string_view(c.name) != "S ASCII only") expected = "xn--" + expected;
    EXPECT_EQ(net::url::punycode_label(c.unicode), expected) << c.name;
  }
}

// Decodes a Punycode label (without "xn--") to code points; the check that the
// encoder's output reads back as the input it was given.
std::u32string punycode_decode(std::string_view s) {
  std::u32string out;
  // The last "-" divides the ASCII characters, copied literally, from the digits. A label without
  // one has no ASCII characters.
  size_t dash = s.rfind('-');
  if (dash != std::string_view::npos) {
    for (char c : s.substr(0, dash)) out += static_cast<char32_t>(c);
    s.remove_prefix(dash + 1);
  }
  // Starting values from RFC 3492. n is the code point being inserted, and i combines the insert
  // position with the steps n still has to rise.
  uint64_t n = 128, i = 0, bias = 72;
  // Letters of either case are 0 to 25 and the digits 26 to 35. Testing from "a" downwards works
  // because ASCII orders digits, capitals and small letters in that way.
  auto digit = [](char c) -> uint64_t { return c >= 'a' ? uint64_t(c - 'a') : c >= 'A' ? uint64_t(c - 'A') : uint64_t(c - '0' + 26); };
  for (size_t pos = 0; pos < s.size();) {
    uint64_t old_i = i, w = 1;
    // Reads one number of variable length, lowest digit first; a digit below its threshold t is
    // the last.
    for (uint64_t k = 36;; k += 36) {
      uint64_t d = digit(s[pos++]);
      i += d * w;
      // The threshold stays between 1 and 26. With the first bias of 72 it is 1, 1, 26 for k = 36,
      // 72, 108.
      uint64_t t = k <= bias ? 1 : (k >= bias + 26 ? 26 : k - bias);
      if (d < t) break;
      w *= 36 - t;
    }
    // Adapts the bias to the size of the last step. The first step is damped by 700 rather than 2,
    // as it is usually much larger than the later ones.
    uint64_t len = out.size() + 1, delta = old_i == 0 ? (i - old_i) / 700 : (i - old_i) / 2;
    delta += delta / len;
    uint64_t k = 0;
    while (delta > 455) delta /= 35, k += 36;
    // The loop above divides while delta exceeds 455, which is 35 * 26 / 2, and k counts 36 for
    // each division.
    bias = k + 36 * delta / (delta + 38);
    // Every full pass over the len insert positions raises n by one. For "bcher-kva" the digits
    // 10, 21, 0 give i = 10 + 21 * 35 = 745 and len is 6: 745 / 6 = 124 makes n 252, which is "ü",
    // and the remainder 1 puts it after "b".
    n += i / len;
    i %= len;
    out.insert(out.begin() + static_cast<long>(i), static_cast<char32_t>(n));
    // The next number counts from the place after the inserted character.
    ++i;
  }
  return out;
}

TEST(Punycode, EncodingReadsBack) {
  // Holds repeated, unordered and very high code points with ASCII between them. It begins with é,
  // so every prefix tried below is non-ASCII and must carry "xn--", which the substr(4) relies on.
  std::u32string points = U"\u00E9a\u00E9\u4E2D\U0001F600b\u00E9\u00FF\u0100\U0010FFFDz";
  for (size_t len = 1; len <= points.size(); ++len) {
    std::string utf8;
    std::u32string sample = points.substr(0, len);
    for (char32_t c : sample) {
      base::append_utf8(utf8, c);
    }
    std::string encoded = net::url::punycode_label(utf8);
    ASSERT_TRUE(encoded.starts_with("xn--")) << encoded;
    EXPECT_EQ(punycode_decode(encoded.substr(4)), sample) << encoded;
  }
}

TEST(Punycode, DomainToAsciiConvertsEachLabel) {
  EXPECT_EQ(net::url::domain_to_ascii("bücher.x.bücher"), "xn--bcher-kva.x.xn--bcher-kva");
  // Empty labels and the trailing dot are kept, so the label count never changes.
  EXPECT_EQ(net::url::domain_to_ascii("a..b."), "a..b.");
  EXPECT_EQ(net::url::domain_to_ascii(""), "");
}

}  // namespace

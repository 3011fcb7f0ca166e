// The WPT URL data: parsing and resolution (urltestdata.json) and host
// conversion (toascii.json), with the intended differences listed beside.
#include <cctype>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/url.h"
#include "support/testdata.h"
#include "support/wpt_json.h"

namespace {

using nlohmann::json;
using net::Url;
using testsupport::read_json;

// Case ids are one line of the differences file: controls, "\\" and a leading
// "#" (a comment there) are written as \xNN.
std::string printable(const std::string& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    // Plain char may be signed. Bytes from 0x80 up would then be negative, pass the test for
    // controls and index kHex out of range.
    auto c = static_cast<unsigned char>(ch);
    // Only a "#" at the very start is escaped: "#a#" becomes "\x23a#". Non-ASCII bytes are copied
    // unchanged.
    if (c < 0x20 || c == 0x7F || c == '\\' || (c == '#' && out.empty())) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// A base that does not parse gives an empty result, just as a refused input does, so the caller
// counts either as a failure.
std::optional<Url> resolve(const json& test) {
  if (test["base"].is_null()) return Url::parse(test["input"].get<std::string>());
  auto base = Url::parse(test["base"].get<std::string>());
  if (!base) return std::nullopt;
  return base->join(test["input"].get<std::string>());
}

// The mismatching parts of a parsed URL, empty when all agree.
std::string compare(const Url& u, const json& t) {
  std::string port = u.port ? std::to_string(*u.port) : "";
  // "host" carries the port and "hostname" does not. A default port has already been dropped by
  // the parser.
  std::string host = u.host + (u.port ? ":" + port : "");
  // An empty query reads as no search text here, although href still shows its "?". The hash below
  // follows the same rule.
  std::string search = u.query && !u.query->empty() ? "?" + *u.query : "";
  std::string hash = u.fragment && !u.fragment->empty() ? "#" + *u.fragment : "";
  std::pair<const char*, std::string> parts[] = {
      {"href", u.serialize()}, {"protocol", u.scheme + ":"}, {"username", u.username},
      {"password", u.password}, {"host", host}, {"hostname", u.host}, {"port", port},
      {"pathname", u.path}, {"search", search}, {"hash", hash},
      {"origin", u.origin_string().value_or("null")},
  };
  std::string diff;
  for (const auto& [name, got] : parts) {
    // Cases may leave out keys, for example the origin, and only the keys present are compared. A
    // URL without an origin is compared as "null".
    if (t.contains(name) && t[name].get<std::string>() != got) {
      diff += std::string(name) + " «" + got + "» expected «" + t[name].get<std::string>() + "»; ";
    }
  }
  return diff;
}

TEST(UrlWpt, UrlTestData) {
  LARKSPAN_SUITE_DIR(dir, "wpt/url/resources");
  testsupport::Tally tally(
      "wpt urltestdata",
      testsupport::load_expected_differences(testsupport::source_path("tests/net/urltestdata-differences.txt")));
  for (const json& t : read_json(dir / "urltestdata.json")) {
    // Entries that are not objects carry no test.
    if (!t.is_object()) continue;
    // The id joins input and base, because one input can occur with several bases; "-" stands for
    // none.
    std::string id = printable(t["input"].get<std::string>()) + " @ " +
                     (t["base"].is_null() ? "-" : printable(t["base"].get<std::string>()));
    auto url = resolve(t);
    // A missing "failure" key means that the input must parse. The detail text is built only when
    // there is a URL to show.
    if (t.value("failure", false)) {
      tally.record(id, !url, url ? "parsed as «" + url->serialize() + "»" : "");
    } else if (!url) {
      tally.record(id, false, "refused");
    } else {
      std::string diff = compare(*url, t);
      tally.record(id, diff.empty(), diff);
    }
  }
}

TEST(UrlWpt, ToAscii) {
  LARKSPAN_SUITE_DIR(dir, "wpt/url/resources");
  testsupport::Tally tally(
      "wpt toascii",
      testsupport::load_expected_differences(testsupport::source_path("tests/net/toascii-differences.txt")));
  for (const json& t : read_json(dir / "toascii.json")) {
    if (!t.is_object()) continue;
    std::string input = t["input"].get<std::string>();
    // The fixed scheme and path leave the host as the only part that varies.
    auto url = Url::parse("https://" + input + "/x");
    if (t["output"].is_null()) {
      tally.record(printable(input), !url, url ? "host «" + url->host + "»" : "");
    } else {
      std::string expected = t["output"].get<std::string>();
      // The null output handled above means refusal. Here a refused input is a mismatch, and
      // testing url first keeps the host from being read.
      bool ok = url && url->host == expected;
      tally.record(printable(input), ok, url ? "host «" + url->host + "» expected «" + expected + "»" : "refused");
    }
  }
}

}  // namespace

// The http-state cookie suite: parser cases (Set-Cookie lines, then the Cookie
// text of a later request) and cookie date examples.
#include <time.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/cookies.h"
#include "net/url.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, with no error raised.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Strips one carriage return per line, so files with either line ending compare alike: "a\r\nb\n"
// gives "a" and "b", with no empty line at the end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The value of a "Name: value" line when its name is `name`.
std::optional<std::string> field(const std::string& line, std::string_view name) {
  // The colon must follow the name directly, so "Cookie2: x" is no match for "Cookie". The size
  // check comes first to keep the index inside the line.
  if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  size_t start = line.find_first_not_of(' ', name.size() + 1);
  // A field with nothing after the colon gives an empty string, which callers can tell apart from
  // a line with another name.
  return start == std::string::npos ? std::string() : line.substr(start);
}

TEST(CookieSuite, HttpStateParser) {
  LARKSPAN_SUITE_DIR(dir, "http-state/tests/data/parser");
  testsupport::Tally tally(
      "http-state parser",
      testsupport::load_expected_differences(testsupport::source_path("tests/net/http-state-differences.txt")));
  for (const fs::path& test : testsupport::suite_files(dir, "-test")) {
    std::string name = test.filename().string();
    // Cuts the five characters of "-test", so "0001-test" becomes "0001", the stem shared with the
    // "-expected" file.
    name.resize(name.size() - 5);
    if (name.starts_with("disabled-")) continue;  // cases the suite itself no longer runs
    auto setter = net::Url::parse("http://home.example.org:8888/cookie-parser?" + name);
    auto reader = net::Url::parse("http://home.example.org:8888/cookie-parser-result?" + name);
    net::CookieJar jar;
    for (const std::string& line : lines_of(read_text(test))) {
      if (auto value = field(line, "Set-Cookie")) jar.set_cookie(*setter, *value, false);
      // A Location line moves the later request to another URL, resolved against the one that set
      // the cookies; the last such line wins.
      if (auto location = field(line, "Location")) reader = setter->join(*location);
    }
    // Stays empty when the file has no Cookie line, meaning that no header at all may be sent,
    // which differs from an empty one.
    std::optional<std::string> expected;
    for (const std::string& line : lines_of(read_text(dir / (name + "-expected")))) {
      if (auto value = field(line, "Cookie")) expected = value;
    }
    auto got = jar.cookie_header(*reader, true);
    tally.record(name, got == expected,
                 "got «" + got.value_or("(none)") + "» expected «" + expected.value_or("(none)") + "»");
  }
}

// Unix seconds of an HTTP date such as "Mon, 10 Dec 2007 17:02:24 GMT".
std::optional<uint64_t> http_date(const std::string& text) {
  struct tm tm = {};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // Text left over after "GMT" makes the date invalid.
  if (!end || *end) return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift the result by the machine's time zone.
  int64_t t = timegm(&tm);
  // Dates before 1970 become 0, because the result is unsigned: one second before the epoch is -1
  // and gives 0.
  return t < 0 ? 0 : static_cast<uint64_t>(t);
}

// The date files may start with "//" comment lines.
nlohmann::json read_json_with_comments(const fs::path& file) {
  std::string text;
  for (const std::string& line : lines_of(read_text(file))) {
    // Only lines that begin with "//" are dropped, so a "//" further along, as in a URL, is kept.
    if (!line.starts_with("//")) text += line + "\n";
  }
  return nlohmann::json::parse(text);
}

TEST(CookieSuite, HttpStateDates) {
  LARKSPAN_SUITE_DIR(dir, "http-state/tests/data/dates");
  testsupport::Tally tally(
      "http-state dates",
      testsupport::load_expected_differences(testsupport::source_path("tests/net/cookie-dates-differences.txt")));
  for (const char* file : {"examples.json", "bsd-examples.json"}) {
    for (const auto& t : read_json_with_comments(dir / file)) {
      std::string text = t["test"].get<std::string>();
      std::optional<uint64_t> expected;
      // A null in the suite means that the text must not parse as a date, so the expected result
      // stays empty.
      if (!t["expected"].is_null()) expected = http_date(t["expected"].get<std::string>());
      auto got = net::cookies::parse_cookie_date(text);
      tally.record(text, got == expected,
                   "got " + (got ? std::to_string(*got) : "(none)") + " expected " +
                       (expected ? std::to_string(*expected) : "(none)"));
    }
  }
}

}  // namespace

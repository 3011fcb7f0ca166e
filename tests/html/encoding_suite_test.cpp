// The html5lib encoding suite: the encoding chosen for each document's bytes
// (byte-order mark, then the meta prescan, else UTF-8) against the expected one.
#include <gtest/gtest.h>

#include <sstream>

#include "base/file.h"
#include "html/charset.h"
#include "support/testdata.h"

namespace {

// Names are lower case because the expected ones are lowered before the comparison. With no
// default case, compilers can warn when an enumerator is missing.
std::string encoding_name(html::Encoding e) {
  switch (e) {
    case html::Encoding::Utf8: return "utf-8";
    case html::Encoding::Utf16Le: return "utf-16le";
    case html::Encoding::Utf16Be: return "utf-16be";
    case html::Encoding::Windows1252: return "windows-1252";
    case html::Encoding::Iso8859_15: return "iso-8859-15";
  }
  return "";
}

// Byte-order marks come first because they override any meta declaration.
html::Encoding sniff(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return html::Encoding::Utf8;
  if (bytes.starts_with("\xFF\xFE")) return html::Encoding::Utf16Le;
  if (bytes.starts_with("\xFE\xFF")) return html::Encoding::Utf16Be;
  return html::prescan(bytes).value_or(html::Encoding::Utf8);
}

TEST(Html5libEncoding, EveryCase) {
  LARKSPAN_SUITE_DIR(dir, "html5lib/encoding");
  testsupport::Tally tally(
      "html5lib encoding",
      testsupport::load_expected_differences(testsupport::source_path("tests/html/encoding_expected.txt")));
  for (const auto& file : testsupport::suite_files(dir, ".dat")) {
    std::string name = std::filesystem::relative(file, dir).generic_string();
    std::istringstream in(base::read_file(file.string()).value_or(""));
    std::string line, data;
    bool in_data = false;
    // Restarts for each file, so a case is known as "file:1", "file:2" and so on, in file order.
    size_t index = 0;
    while (std::getline(in, line)) {
      if (line == "#data") {
        in_data = true;
        data.clear();
      } else if (line == "#encoding") {
        in_data = false;
        std::string expected;
        // Takes the line after "#encoding" here, so the outer loop never sees it.
        std::getline(in, expected);
        // The cast to unsigned char matters: std::tolower is undefined for negative values other
        // than EOF.
        for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The check guards against pop_back on an empty string, which is undefined.
        if (!data.empty()) data.pop_back();  // the line break before "#encoding"
        std::string got = encoding_name(sniff(data));
        tally.record(name + ":" + std::to_string(++index), got == expected, "expected " + expected + ", got " + got);
      } else if (in_data) {
        // getline strips the line break, so it is put back to keep the bytes of multi-line data.
        data += line + "\n";
      }
    }
  }
  EXPECT_EQ(tally.failed(), 0u);
}

}  // namespace

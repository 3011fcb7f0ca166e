// test262's internationalization tests (test/intl402) in a page realm, through
// the wpt-js runner and its report hook: one test per folder, each printing
// "<suite>: P passed, F failed, X expected". Known differences go to
// test262_expected.txt with their reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/testdata.h"
#include "wpt_js/wpt_runner.h"

namespace {

namespace fs = std::filesystem;

const char* const kFolders[] = {
    "Array", "BigInt", "Collator", "Date", "DateTimeFormat", "DisplayNames", "FallbackSymbol", "Intl", "ListFormat",
    "Locale", "Number", "NumberFormat", "PluralRules", "RelativeTimeFormat", "Segmenter", "String", "TypedArray",
};

class Test262Intl : public testing::TestWithParam<const char*> {};

TEST_P(Test262Intl, Folder) {
  LARKSPAN_SUITE_DIR(root, "test262-intl402");
  fs::path dir = root / "test" / "intl402" / GetParam();
  ASSERT_TRUE(fs::exists(dir)) << dir;
  auto expected = testsupport::load_expected_differences(testsupport::source_path("tests/wpt_js/test262_expected.txt"));
  testsupport::Tally tally(std::string("test262 intl402/") + GetParam(), expected);
  for (const fs::path& file : testsupport::suite_files(dir, ".js")) {
    std::string rel = fs::relative(file, root).generic_string();
    if (file.filename().string().ends_with("_FIXTURE.js")) continue;
    auto budget = expected.contains(rel) ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(8000);
    wpt::FileOutcome outcome = wpt::run_test262(root, file, budget);
    auto record = [&tally](const std::string& id, bool ok, const std::string& detail) {
      // LARKSPAN_WPT_LIST=1 lists each failing case as "id<TAB>detail".
      if (!ok && std::getenv("LARKSPAN_WPT_LIST")) std::printf("wpt-case\t%s\t%s\n", id.c_str(), detail.c_str());
      tally.record(id, ok, detail);
    };
    if (outcome.subtests.empty()) {
      std::string error = outcome.first_error.substr(0, outcome.first_error.find('\n'));
      record(rel, false, "no result " + outcome.harness_message + " " + error);
    }
    for (const wpt::Subtest& t : outcome.subtests) record(rel, t.status == 0, t.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Suites, Test262Intl, testing::ValuesIn(kFolders), [](const auto& info) {
  return std::string(info.param);
});

}  // namespace

// test262's internationalization tests (test/intl402) in a page realm, through
// the wpt-js runner and its report hook: one test per folder, each printing
// "<suite>: P passed, F failed, X expected". Known differences go to
// test262_expected.txt with their reason.
#include "wpt_js/test262_folder.h"

namespace {

const char* const kFolders[] = {
    "Array", "BigInt", "Collator", "Date", "DateTimeFormat", "DisplayNames", "FallbackSymbol", "Intl", "ListFormat",
    "Locale", "Number", "NumberFormat", "PluralRules", "RelativeTimeFormat", "Segmenter", "String", "TypedArray",
};

class Test262Intl : public testing::TestWithParam<const char*> {};

TEST_P(Test262Intl, Folder) {
  LARKSPAN_SUITE_DIR(root, "test262-intl402");
  wpt::run_test262_folder(root, root / "test" / "intl402" / GetParam(), std::string("test262 intl402/") + GetParam(),
                          "tests/wpt_js/test262_expected.txt");
}

INSTANTIATE_TEST_SUITE_P(Suites, Test262Intl, testing::ValuesIn(kFolders), [](const auto& info) {
  return std::string(info.param);
});

}  // namespace

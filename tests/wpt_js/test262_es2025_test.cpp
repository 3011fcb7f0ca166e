// test262's files for the engine's newer built-ins (test262-es2025, which
// borrows test262-intl402's harness) in a page realm: one test per built-in
// folder. Known differences go to test262_es2025_expected.txt with their
// reason.
#include "wpt_js/test262_folder.h"

#include <algorithm>

namespace {

const char* const kFolders[] = {
    "Error/isError",
    "Promise/try",
    "RegExp/escape",
    "Set/prototype/difference",
    "Set/prototype/intersection",
    "Set/prototype/isDisjointFrom",
    "Set/prototype/isSubsetOf",
    "Set/prototype/isSupersetOf",
    "Set/prototype/symmetricDifference",
    "Set/prototype/union",
};

class Test262Es2025 : public testing::TestWithParam<const char*> {};

TEST_P(Test262Es2025, Folder) {
  LARKSPAN_SUITE_DIR(root, "test262-es2025");
  LARKSPAN_SUITE_DIR(intl, "test262-intl402");
  wpt::run_test262_folder(root, root / "test" / "built-ins" / GetParam(),
                          std::string("test262 built-ins/") + GetParam(), "tests/wpt_js/test262_es2025_expected.txt",
                          intl / "harness");
}

INSTANTIATE_TEST_SUITE_P(Suites, Test262Es2025, testing::ValuesIn(kFolders), [](const auto& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
});

}  // namespace

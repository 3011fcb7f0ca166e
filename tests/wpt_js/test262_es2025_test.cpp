// test262's files for the engine's newer built-ins (test262-es2025, which
// borrows test262-intl402's harness) in a page realm: one test per built-in
// folder ("X/*": the files right in X, without its subfolders). Known differences go to test262_es2025_expected.txt with their
// reason.
#include "wpt_js/test262_folder.h"

#include <algorithm>

namespace {

const char* const kFolders[] = {
    "Array/fromAsync",
    "ArrayBuffer/prototype/detached",
    "ArrayBuffer/prototype/transfer",
    "ArrayBuffer/prototype/transferToFixedLength",
    "DataView/prototype/getFloat16",
    "DataView/prototype/setFloat16",
    "Error/isError",
    "Iterator/*",
    "Iterator/concat",
    "Iterator/from",
    "Iterator/prototype/*",
    "Iterator/prototype/Symbol.iterator",
    "Iterator/prototype/Symbol.toStringTag",
    "Iterator/prototype/constructor",
    "Iterator/prototype/drop",
    "Iterator/prototype/every",
    "Iterator/prototype/filter",
    "Iterator/prototype/find",
    "Iterator/prototype/flatMap",
    "Iterator/prototype/forEach",
    "Iterator/prototype/map",
    "Iterator/prototype/reduce",
    "Iterator/prototype/some",
    "Iterator/prototype/take",
    "Iterator/prototype/toArray",
    "Math/f16round",
    "Math/sumPrecise",
    "Promise/try",
    "RegExp/escape",
    "Set/prototype/difference",
    "Set/prototype/intersection",
    "Set/prototype/isDisjointFrom",
    "Set/prototype/isSubsetOf",
    "Set/prototype/isSupersetOf",
    "Set/prototype/symmetricDifference",
    "Set/prototype/union",
    "TypedArray/prototype/set",
    "Uint8Array/fromBase64",
    "Uint8Array/fromHex",
    "Uint8Array/prototype/setFromBase64",
    "Uint8Array/prototype/setFromHex",
    "Uint8Array/prototype/toBase64",
    "Uint8Array/prototype/toHex",
};

class Test262Es2025 : public testing::TestWithParam<const char*> {};

TEST_P(Test262Es2025, Folder) {
  LARKSPAN_SUITE_DIR(root, "test262-es2025");
  LARKSPAN_SUITE_DIR(intl, "test262-intl402");
  std::string folder = GetParam();
  bool nested = !folder.ends_with("/*");
  // Drops the slash along with the star: the runner compares each file's parent path with this
  // folder, and a trailing slash would make them differ and skip every file.
  if (!nested) folder.resize(folder.size() - 2);
  // The label keeps the unstripped parameter, while expected differences are keyed by the file's
  // path from root, such as "test/built-ins/Math/f16round/...".
  wpt::run_test262_folder(root, root / "test" / "built-ins" / folder, std::string("test262 built-ins/") + GetParam(),
                          "tests/wpt_js/test262_es2025_expected.txt", intl / "harness", nested);
}

INSTANTIATE_TEST_SUITE_P(Suites, Test262Es2025, testing::ValuesIn(kFolders), [](const auto& info) {
  std::string name = info.param;
  if (name.ends_with("/*")) name.replace(name.size() - 1, 1, "files");
  std::replace(name.begin(), name.end(), '/', '_');
  // Needed for the symbol folders: "Iterator/prototype/Symbol.iterator" ends as
  // "Iterator_prototype_Symbol_iterator".
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
});

}  // namespace

// The Khronos WebGL conformance pages in a page realm over the OpenGL
// backend: one test per top folder of conformance/ (WebGL 1) and
// conformance2/ (WebGL 2), each printing "<suite>: P passed, F failed, X
// expected". A page is one case: it passes when it finishes with every
// result passing. Known differences go to webgl_cts_expected.txt with
// their reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/file.h"
#include "support/testdata.h"
#include "webgl/sys.h"
#include "wpt_js/wpt_runner.h"

namespace {

namespace fs = std::filesystem;

// "1.0.4" as {1, 0, 4}, compared part by part.
std::vector<int> version_of(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, '.')) out.push_back(std::atoi(part.c_str()));
  return out;
}

// The pages a 00_test_list.txt names, its nested lists followed, leaving
// out entries for versions after `version`.
void listed_pages(const fs::path& list, const std::vector<int>& version, std::vector<fs::path>& out) {
  std::istringstream in(base::read_file(list.string()).value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with("//") || line.starts_with("#")) continue;
    std::istringstream words(line);
    std::string word, name;
    bool wanted = true;
    while (words >> word) {
      if (word == "--min-version" && words >> word) {
        wanted = wanted && version_of(word) <= version;
      } else if (word == "--max-version" && words >> word) {
        wanted = wanted && version <= version_of(word);
      } else if (!word.starts_with("--")) {
        name = word;
      }
    }
    if (!wanted || name.empty()) continue;
    fs::path entry = list.parent_path() / name;
    if (name.ends_with(".txt")) {
      listed_pages(entry, version, out);
    } else if (fs::is_regular_file(entry)) {
      out.push_back(entry);
    }
  }
}

struct Folder {
  std::string suite;  // conformance or conformance2
  std::string folder;
};

std::vector<Folder> folders() {
  std::vector<Folder> out;
  for (const char* suite : {"conformance", "conformance2"}) {
    auto root = testsupport::suite_dir("webgl-cts");
    if (!root) break;
    std::istringstream in(base::read_file((*root / suite / "00_test_list.txt").string()).value_or(""));
    std::string line;
    while (std::getline(in, line)) {
      auto slash = line.rfind(' ');
      std::string entry = slash == std::string::npos ? line : line.substr(slash + 1);
      if (!entry.ends_with("/00_test_list.txt")) continue;
      out.push_back({suite, entry.substr(0, entry.size() - std::string_view("/00_test_list.txt").size())});
    }
  }
  return out;
}

void PrintTo(const Folder& f, std::ostream* os) { *os << f.suite << "/" << f.folder; }

class WebGLCts : public testing::TestWithParam<Folder> {};

TEST_P(WebGLCts, Folder) {
  LARKSPAN_SUITE_DIR(root, "webgl-cts");
  if (!webgl::sys::gl_available()) {
    if (std::getenv("CI")) FAIL() << "no OpenGL: " << webgl::sys::init_error();
    GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error();
  }
  const Folder& f = GetParam();
  // Some shader pages keep the software driver compiling or drawing for
  // minutes (a GL call the script time limit cannot stop), so the shader
  // folder runs only when asked for.
  if (f.suite == "conformance" && f.folder == "glsl" && !std::getenv("LARKSPAN_WEBGL_CTS_GLSL")) {
    GTEST_SKIP() << "set LARKSPAN_WEBGL_CTS_GLSL=1 to run conformance/glsl (its pages can hold the driver for minutes)";
  }
  const bool two = f.suite == "conformance2";
  std::vector<fs::path> pages;
  fs::path list = root / f.suite / f.folder / "00_test_list.txt";
  listed_pages(list, version_of(two ? "2.0.1" : "1.0.4"), pages);
  auto expected = testsupport::load_expected_differences(testsupport::source_path("tests/wpt_js/webgl_cts_expected.txt"));
  testsupport::Tally tally(std::string("webgl-cts ") + f.suite + "/" + f.folder, expected);
  // LARKSPAN_WEBGL_CTS_PAGE runs only the pages whose path holds it.
  const char* only = std::getenv("LARKSPAN_WEBGL_CTS_PAGE");
  for (const fs::path& page : pages) {
    const std::string rel = fs::relative(page, root).generic_string();
    if (only && *only && rel.find(only) == std::string::npos) continue;
    // A page that passes finishes in a few seconds alone; the wide budget
    // keeps it passing on a machine busy with other suites.
    auto budget = expected.contains(rel) ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(30000);
    wpt::FileOutcome outcome = wpt::run_webgl_cts(root, page, budget);
    size_t failures = 0;
    std::string first;
    for (const wpt::Subtest& t : outcome.subtests) {
      if (t.status == 1 && failures++ == 0) first = t.name.substr(0, 200);
    }
    bool ok = outcome.completed && failures == 0;
    std::string detail = !outcome.completed ? "did not finish " + outcome.first_error.substr(0, 200)
                                            : std::to_string(failures) + " failed, first: " + first;
    if (!ok && std::getenv("LARKSPAN_WPT_LIST")) std::printf("wpt-case\t%s\t%s\n", rel.c_str(), detail.c_str());
    tally.record(rel, ok, detail);
  }
}

INSTANTIATE_TEST_SUITE_P(Suites, WebGLCts, testing::ValuesIn(folders()), [](const auto& info) {
  std::string name = info.param.suite + "_" + info.param.folder;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

}  // namespace

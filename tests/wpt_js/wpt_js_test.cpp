// web-platform-tests script suites in a page realm: one test per folder (or file), each
// printing "<suite>: P passed, F failed, X expected". A folder joins by a line
// in kFolders; known differences go to expected.txt with their reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/file.h"
#include "support/testdata.h"
#include "wpt_js/wpt_runner.h"

namespace {

namespace fs = std::filesystem;

const char* const kFolders[] = {
    "html/webappapis/timers",
    "html/webappapis/microtask-queuing",
    "html/webappapis/scripting",
    "console",
    "hr-time",
    "user-timing",
    "html/webappapis/structured-clone",
    "webidl/ecmascript-binding",
    "dom/nodes",
    "dom/collections",
    "dom/lists",
    "dom/events",
    "dom/abort",
    "dom/traversal",
    "html/webappapis/dynamic-markup-insertion",
    "html/semantics/forms",
    "css/cssom",
    "fetch/api/headers",
    "fetch/api/request",
    "fetch/api/response",
    "FileAPI",
    "streams",
    "url",
    "encoding",
    "webstorage",
    "IndexedDB",
    "WebCryptoAPI",
    "shadow-dom",
    "custom-elements",
    "uievents",
    "html/canvas/element/canvas-context",
    "html/canvas/element/canvas-host",
    "html/canvas/element/color-type",
    "html/canvas/element/compositing",
    "html/canvas/element/conformance-requirements",
    "html/canvas/element/drawing-images-to-the-canvas",
    "html/canvas/element/drawing-rectangles-to-the-canvas",
    "html/canvas/element/fill-and-stroke-styles",
    "html/canvas/element/filters",
    "html/canvas/element/layers",
    "html/canvas/element/line-styles",
    "html/canvas/element/path-objects",
    "html/canvas/element/pixel-manipulation",
    "html/canvas/element/reset",
    "html/canvas/element/shadows",
    "html/canvas/element/text",
    "html/canvas/element/the-canvas-state",
    "html/canvas/element/transformations",
    "html/semantics/embedded-content/media-elements",
    "media-source",
    "workers",
    "webmessaging",
    "wasm/jsapi",
};

// Folders whose script tests also run in a dedicated worker, as their META
// global lines ask, and whose older .htm pages run too.
bool runs_worker_variants(std::string_view folder) { return folder == "workers" || folder == "webmessaging"; }

// Files this runner cannot run at all: servers, other windows, manual steps.
// The pages are https: pages, so the Web cryptography files, which ask for a
// secure context and nothing of a server, run too.
bool runnable(const fs::path& file) {
  std::string name = file.filename().string();
  const bool secure_only = name.find(".https.") != std::string::npos &&
                           file.generic_string().find("/WebCryptoAPI/") == std::string::npos;
  return name.find(".sub.") == std::string::npos && name.find("-manual") == std::string::npos && !secure_only &&
         name.find(".tentative.") == std::string::npos;
}

// Files a window realm runs: script tests for any global (.any.js) or for a
// window (.window.js), and pages that load testharness.js (one that does not
// is a reference or crash test: it reports nothing and would only wait out
// its budget). With `variants`, a script test runs in a window only when its
// META global lines ask for one, and .htm pages count as pages.
bool runs_in_window(const fs::path& file, bool variants) {
  if (!runnable(file)) return false;
  std::string name = file.filename().string();
  if (name.ends_with(".any.js")) {
    return !variants || wpt::script_globals(base::read_file(file.string()).value_or("")).window;
  }
  if (name.ends_with(".window.js")) return true;
  if (!name.ends_with(".html") && !(variants && name.ends_with(".htm"))) return false;
  return base::read_file(file.string()).value_or("").find("testharness.js") != std::string::npos;
}

// Files a dedicated worker runs: .any.js files whose globals include one, and .worker.js files.
bool runs_in_worker(const fs::path& file) {
  if (!runnable(file)) return false;
  std::string name = file.filename().string();
  if (name.ends_with(".worker.js")) return true;
  return name.ends_with(".any.js") && wpt::script_globals(base::read_file(file.string()).value_or("")).dedicated_worker;
}

// A case name as one line of expected.txt: line feeds written as "\n".
std::string one_line(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

class WptJs : public testing::TestWithParam<const char*> {};

TEST_P(WptJs, Folder) {
  LARKSPAN_SUITE_DIR(root, "wpt-js");
  // Media pages play their sound into SDL's silent driver: the machine's
  // sound devices (or their absence) play no part in the results.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::path dir = root / GetParam();
  ASSERT_TRUE(fs::exists(dir)) << dir;
  auto expected = testsupport::load_expected_differences(testsupport::source_path("tests/wpt_js/expected.txt"));
  testsupport::Tally tally(std::string("wpt-js ") + GetParam(), expected);
  // An entry is a folder, or a single file of a folder whose other files
  // belong to later work.
  std::vector<fs::path> files;
  if (fs::is_regular_file(dir)) {
    files.push_back(dir);
  } else {
    files = testsupport::suite_files(dir, ".js");
    for (const fs::path& f : testsupport::suite_files(dir, ".html")) files.push_back(f);
    if (runs_worker_variants(GetParam())) {
      for (const fs::path& f : testsupport::suite_files(dir, ".htm")) files.push_back(f);
    }
  }
  const bool variants = runs_worker_variants(GetParam());
  // Each file once in a window, and, in folders with worker variants, once
  // in a dedicated worker when it asks for one.
  std::vector<std::pair<fs::path, bool>> runs;
  for (const fs::path& file : files) {
    if (runs_in_window(file, variants)) runs.emplace_back(file, false);
    if (variants && runs_in_worker(file)) runs.emplace_back(file, true);
  }
  for (const auto& [file, in_worker] : runs) {
    // Helpers in resources/ folders are loaded by tests, not tests themselves.
    std::string path = fs::relative(file, root).generic_string();
    if (path.find("/resources/") != std::string::npos || path.find("/support/") != std::string::npos) continue;
    if (!path.ends_with(".js") && !path.ends_with(".html") && !path.ends_with(".htm")) continue;
    const std::string rel = in_worker ? wpt::worker_variant_id(path) : path;
    // Files known not to complete get a short wait; the others a long one, so
    // a busy machine does not turn a slow file into a failure.
    auto budget = expected.contains(rel) ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(8000);
    auto started = std::chrono::steady_clock::now();
    wpt::FileOutcome outcome = in_worker ? wpt::run_in_worker(root, file, budget) : wpt::run_file(root, file, budget);
    // With the list, files that take long show too: the place to look when a
    // folder grows slow.
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (std::getenv("LARKSPAN_WPT_LIST") && took.count() >= 300) {
      std::printf("wpt-slow\t%s\t%lld ms\n", rel.c_str(), static_cast<long long>(took.count()));
    }
    auto record = [&tally, &expected, &rel](std::string id, bool ok, const std::string& detail) {
      // Control characters left in case names (one_line wrote line feeds) are
      // written as \xNN, so every case id fits on one line of expected.txt.
      std::string escaped;
      for (char c : id) {
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
          escaped += hex;
        } else {
          escaped += c;
        }
      }
      id = std::move(escaped);
      // LARKSPAN_WPT_LIST=1 lists each failing case as "id<TAB>detail", the
      // first step of adding a folder and its expected differences.
      if (!ok && std::getenv("LARKSPAN_WPT_LIST")) std::printf("wpt-case\t%s\t%s\n", id.c_str(), detail.c_str());
      // "file | *" lists every failing case of one file with one reason (a
      // file that walks through encodings this realm does not offer).
      std::string all = rel + " | *";
      bool whole_file = !ok && !expected.contains(id) && expected.contains(all);
      // A file listed as not completing gets a short wait, so whether it
      // completes in time depends on the machine's speed: when it does, its
      // unlisted failing cases count under the file's own reason, as they do
      // when it stops early.
      bool listed_file = !ok && !expected.contains(id) && expected.contains(rel);
      tally.record(whole_file ? all : listed_file ? rel : id, ok, detail);
    };
    if (outcome.completed && outcome.harness == 0 && expected.contains(rel)) {
      std::printf("wpt-js: listed as not completing but completes: %s\n", rel.c_str());
    }
    if (!outcome.completed || outcome.harness != 0) {
      std::string error = outcome.first_error.substr(0, outcome.first_error.find('\n'));
      record(rel, false, "harness " + std::to_string(outcome.harness) + " " + outcome.harness_message + " " + error);
    }
    for (const wpt::Subtest& t : outcome.subtests) record(rel + " | " + one_line(t.name), t.status == 0, t.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Suites, WptJs, testing::ValuesIn(kFolders), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

}  // namespace

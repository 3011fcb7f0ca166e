// Runs web-platform-tests script tests (.any.js files and .html pages that
// load testharness.js), test262 files and WebGL conformance pages in a page
// realm and answers each subtest's outcome.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace wpt {

struct Subtest {
  std::string name;
  int status = 0;  // testharness.js: 0 pass, 1 fail, 2 timeout, 3 not run, 4 precondition failed
  std::string message;
};

struct FileOutcome {
  std::vector<Subtest> subtests;
  // The harness status (0 ok, 1 error, 2 timeout) and its message; an
  // outcome that never completed is a harness timeout.
  int harness = 2;
  std::string harness_message;
  bool completed = false;
  std::string first_error;  // the first error line of the realm's console
};

// `root` is the wpt-js folder, `file` a test file below it; a file that has
// not completed after `budget` of wall time counts as a harness timeout.
FileOutcome run_file(const std::filesystem::path& root, const std::filesystem::path& file,
                     std::chrono::milliseconds budget);

// The globals a script test (.any.js) asks for with "// META: global=" lines
// (a window and a dedicated worker when it names none).
struct Globals {
  bool window = true;
  bool dedicated_worker = true;
};
Globals script_globals(const std::string& source);

// A script test run in a dedicated worker: a page whose testharness fetches
// the results of the worker's own (an .any.js file wrapped as the test server
// wraps it, or a .worker.js file as it is). The page's name is the variant's
// id: "x.any.worker.html" or "x.worker.html".
std::string worker_variant_id(const std::string& rel);
FileOutcome run_in_worker(const std::filesystem::path& root, const std::filesystem::path& file,
                          std::chrono::milliseconds budget);

// A test262 file (`root` holds test/, and harness/ unless `harness` names
// another folder): its front matter names the harness files it includes, its
// flags (onlyStrict, async, raw) and a negative outcome (an error type the
// file must throw). One subtest, named by the file.
FileOutcome run_test262(const std::filesystem::path& root, const std::filesystem::path& file,
                        std::chrono::milliseconds budget, const std::filesystem::path& harness = {});

// A page of the Khronos WebGL conformance tests (`root` holds conformance/,
// conformance2/, js/ and resources/): every testPassed and testFailed of
// its harness is a subtest, in order; finishTest completes it.
FileOutcome run_webgl_cts(const std::filesystem::path& root, const std::filesystem::path& file,
                          std::chrono::milliseconds budget);

}  // namespace wpt

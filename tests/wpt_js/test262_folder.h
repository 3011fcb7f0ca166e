// Runs every file of one test262 folder in a page realm and tallies the
// outcomes against a list of expected differences (see Tally).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/testdata.h"
#include "wpt_js/wpt_runner.h"

namespace wpt {

// `root` holds test/ (and harness/ unless `harness` names another folder);
// `expected_list` is a source path; unless `nested`, only the files right in
// `dir` run, not those of its subfolders. LARKSPAN_WPT_LIST=1 lists each failing
// case as "wpt-case<TAB>id<TAB>detail".
inline void run_test262_folder(const std::filesystem::path& root, const std::filesystem::path& dir,
                               const std::string& label, const char* expected_list,
                               const std::filesystem::path& harness = {}, bool nested = true) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::exists(dir)) << dir;
  auto expected = testsupport::load_expected_differences(testsupport::source_path(expected_list));
  testsupport::Tally tally(label, expected);
  for (const fs::path& file : testsupport::suite_files(dir, ".js")) {
    std::string rel = fs::relative(file, root).generic_string();
    if (file.filename().string().ends_with("_FIXTURE.js")) continue;
    if (!nested && file.parent_path() != dir) continue;
    auto budget = expected.contains(rel) ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(8000);
    FileOutcome outcome = run_test262(root, file, budget, harness);
    auto record = [&tally](const std::string& id, bool ok, const std::string& detail) {
      if (!ok && std::getenv("LARKSPAN_WPT_LIST")) std::printf("wpt-case\t%s\t%s\n", id.c_str(), detail.c_str());
      tally.record(id, ok, detail);
    };
    if (outcome.subtests.empty()) {
      std::string error = outcome.first_error.substr(0, outcome.first_error.find('\n'));
      record(rel, false, "no result " + outcome.harness_message + " " + error);
    }
    for (const Subtest& t : outcome.subtests) record(rel, t.status == 0, t.message);
  }
}

}  // namespace wpt

// Test helpers: finding the shared conformance data and tallying suite results.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// The conformance data folder: $LARKSPAN_TESTDATA when set, else
// ../shared/testdata beside the source tree; nullopt when it does not exist.
std::optional<std::filesystem::path> testdata_dir();

// The folder of one suite inside the conformance data, or nullopt.
std::optional<std::filesystem::path> suite_dir(const std::string& relative);

// Every regular file below `dir` whose name ends with `suffix`, sorted, so that
// adding a file to a suite adds its cases.
std::vector<std::filesystem::path> suite_files(const std::filesystem::path& dir,
                                               const std::string& suffix);

// A fixture file kept in the source tree (tests/...), by path from the root.
std::filesystem::path source_path(const std::string& relative);

// Cases a suite is known to answer differently on purpose: one case id a line,
// a tab, then the reason. Blank lines and lines starting with '#' are skipped.
std::map<std::string, std::string> load_expected_differences(const std::filesystem::path& file);

// Counts a conformance suite's cases and prints "<suite>: P passed, F failed, X expected".
class Tally {
 public:
  explicit Tally(std::string suite, std::map<std::string, std::string> expected = {})
      : suite_(std::move(suite)), expected_(std::move(expected)) {}
  ~Tally();

  // Records one case. A failure listed as an expected difference counts as
  // expected; a listed case that passes is reported so the list stays honest.
  void record(const std::string& case_id, bool ok, const std::string& detail = {});

  size_t passed() const { return passed_; }
  size_t failed() const { return failed_; }
  size_t expected() const { return expected_count_; }

 private:
  std::string suite_;
  std::map<std::string, std::string> expected_;
  size_t passed_ = 0, failed_ = 0, expected_count_ = 0;
};

}  // namespace testsupport

// Gives the suite folder or ends the test: a failure when CI is set (the data
// must be there), a skip with a clear message elsewhere.
#define LARKSPAN_SUITE_DIR(var, relative)                                              \
  auto var##_opt = ::testsupport::suite_dir(relative);                                 \
  if (!var##_opt) {                                                                    \
    if (std::getenv("CI")) FAIL() << "conformance data missing: " << (relative);       \
    GTEST_SKIP() << "conformance data missing: " << (relative)                         \
                 << " (set LARKSPAN_TESTDATA to the testdata folder)";                 \
  }                                                                                    \
  const std::filesystem::path var = *var##_opt

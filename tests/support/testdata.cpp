/*
 * Finds the conformance data on disk, loads the list of accepted differences and scores cases
 * against it. testdata_dir picks the root, suite_dir resolves one suite below it and suite_files
 * lists that suite's inputs. The map from load_expected_differences has the shape a Tally takes,
 * which looks up each case id in it. A missing folder comes back as nullopt, which leaves the
 * choice between failing and skipping to the caller.
 */
#include "support/testdata.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace testsupport {

std::optional<fs::path> testdata_dir() {
  fs::path dir;
  // A variable set to nothing counts as unset and takes the fallback.
  if (const char* env = std::getenv("LARKSPAN_TESTDATA"); env && *env) {
    dir = env;
  } else {
    dir = fs::path(LARKSPAN_SOURCE_DIR).parent_path() / "shared" / "testdata";
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

std::optional<fs::path> suite_dir(const std::string& relative) {
  auto root = testdata_dir();
  if (!root) return std::nullopt;
  std::error_code ec;
  fs::path dir = *root / relative;
  if (!fs::exists(dir, ec)) return std::nullopt;
  return dir;
}

std::vector<fs::path> suite_files(const fs::path& dir, const std::string& suffix) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The length test must come first: for a name shorter than the suffix the subtraction would
    // wrap around.
    if (entry.is_regular_file() && name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

fs::path source_path(const std::string& relative) { return fs::path(LARKSPAN_SOURCE_DIR) / relative; }

std::map<std::string, std::string> load_expected_differences(const fs::path& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto tab = line.find('\t');
    // A line without a tab is all id, with an empty reason; a repeated id keeps its last reason.
    out[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
  }
  return out;
}

void Tally::record(const std::string& case_id, bool ok, const std::string& detail) {
  bool listed = expected_.count(case_id) != 0;
  if (ok) {
    ++passed_;
    if (listed) std::printf("%s: listed as a difference but passes: %s\n", suite_.c_str(), case_id.c_str());
  } else if (listed) {
    ++expected_count_;
  } else {
    ++failed_;
    ADD_FAILURE() << suite_ << ": " << case_id << (detail.empty() ? "" : ": ") << detail;
  }
}

Tally::~Tally() {
  std::printf("%s: %zu passed, %zu failed, %zu expected\n", suite_.c_str(), passed_, failed_,
              expected_count_);
  std::fflush(stdout);
}

}  // namespace testsupport

// Runs WebAssembly core test scripts: converts them with wabt's wast2json and executes the commands.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace wasmtest {

// A top-level form of a test script: its byte range, first line and head word.
struct Form {
  size_t begin = 0, end = 0;
  int line = 1;
  std::string head;
};
std::vector<Form> split_forms(const std::string& text);

// Converts `wast` into JSON commands and binaries in `out_dir`. Forms wast2json
// cannot read (syntax of proposals it does not know) are blanked out, a module
// together with the commands that follow it; their lines are returned in
// `dropped`. A module that lost only some fields keeps the rest: its line goes
// into `altered`.
bool convert(const std::filesystem::path& wast, const std::filesystem::path& out_dir,
             std::filesystem::path& json, std::vector<int>& dropped, std::set<int>& altered, std::string& error);

}  // namespace wasmtest

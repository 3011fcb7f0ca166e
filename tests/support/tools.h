// Running an outside tool (a test oracle such as qpdf or pdftotext) through
// the shell and reading what it prints.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

struct ToolRun {
  int status = -1;   // as pclose answers it; 0 for a clean exit
  std::string out;   // standard output and error together
};

// `command` is the test's own text, never outside input.
inline ToolRun run_tool(const std::string& command) {
  ToolRun r;
  FILE* f = ::popen((command + " 2>&1").c_str(), "r");
  if (!f) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  r.status = ::pclose(f);
  return r;
}

}  // namespace testsupport

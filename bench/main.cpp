// The benchmark programs' entry: Google Benchmark's own main, except that a
// benchmark that reports an error (a missing input, a failed setup) makes the
// program exit non-zero instead of printing a line and going on.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

namespace {

// Console output (coloured on a terminal) that counts the runs with errors.
class ErrorCountingReporter : public benchmark::ConsoleReporter {
 public:
  ErrorCountingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  int errors = 0;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) errors += run.error_occurred;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ErrorCountingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.errors == 0) return 0;
  std::fprintf(stderr, "%d benchmark(s) reported an error\n", reporter.errors);
  return 1;
}

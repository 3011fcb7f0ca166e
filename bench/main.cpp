// The benchmark programs' entry: Google Benchmark's own main, except that a
// benchmark that reports an error (a missing input, a failed setup) makes the
// program exit non-zero instead of printing a line and going on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The reporter --benchmark_format asks for (console, JSON or CSV), counting
// the runs that ended with an error.
class ErrorCountingReporter : public benchmark::BenchmarkReporter {
 public:
  int errors = 0;

  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) errors += run.error_occurred;
    shown_->ReportRuns(runs);
  }
  void Finalize() override { shown_->Finalize(); }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> shown_{benchmark::CreateDefaultDisplayReporter()};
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

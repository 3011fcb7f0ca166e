// HTTP/2 figures. HPACK: decoding every block of the hpack-test-case stories
// (table carried through each story) in process, against python3-hpack doing
// the same in one process (its time measured inside Python, start-up left
// out). Transfers: 100 small and 4 x 16 MiB responses from a loopback nginx
// over HTTP/2, our client as a whole process against `curl --http2` making
// the same requests over one connection, wall and CPU (user and system) of the
// child per run; the same transfers over HTTP/1.1 (nginx without http2) for
// comparison. Bodies are checked before any time is taken.
//   LARKSPAN_TESTDATA names the conformance data (default ../shared/testdata).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "net/client.h"
#include "net/hpack.h"
#include "support/servers.h"

#include "check.h"

namespace {

namespace fs = std::filesystem;

// Times HPACK decoding and whole HTTP transfers, each beside a reference implementation. The
// decoding pair works from the same story files, once in this process and once in a Python script
// written to a temporary directory. The transfer benchmarks share one Site, built on first use,
// and one measuring loop, time_process, which starts a command and waits for it. For our client
// that command is this same program: main sees the child flag and hands over to fetch_child, whose
// exit status tells the parent whether every body matched.
constexpr int kSmallCount = 100;
constexpr int kLargeCount = 4;
constexpr size_t kLargeSize = 16u << 20;

fs::path testdata() {
  const char* env = std::getenv("LARKSPAN_TESTDATA");
  return env ? fs::path(env) : fs::path(LARKSPAN_SOURCE_DIR) / ".." / "shared" / "testdata";
}

// Every story of every encoder: its blocks in order.
const std::vector<std::vector<std::vector<uint8_t>>>& stories() {
  // Loaded on the first call and kept, so later calls return the same vectors. The nesting is
  // story, block, byte.
  static const auto all = [] {
    std::vector<std::vector<std::vector<uint8_t>>> out;
    for (const auto& dir : fs::directory_iterator(testdata() / "hpack")) {
      // The Python script also leaves out raw-data and takes .json files one directory down, so
      // both sides decode the same blocks. A change to one selection has to be made in the other.
      if (!dir.is_directory() || dir.path().filename() == "raw-data") continue;
      for (const auto& file : fs::directory_iterator(dir.path())) {
        if (file.path().extension() != ".json") continue;
        std::ifstream in(file.path());
        auto story = nlohmann::json::parse(in);
        auto& blocks = out.emplace_back();
        for (const auto& c : story["cases"]) {
          const std::string hex = c["wire"];
          std::vector<uint8_t> bytes;
          // Two hex digits make one byte: "8286" gives 0x82 at i = 0 and 0x86 at i = 2, and at i =
          // 4 the loop ends. Testing i + 1 rather than i keeps substr on whole pairs.
          for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
          blocks.push_back(std::move(bytes));
        }
      }
    }
    // A nearly empty set would otherwise be timed as if it were the whole suite.
    bench::check(out.size() > 100, "hpack stories not found under " + testdata().string());
    return out;
  }();
  return all;
}

// Counts the encoded bytes, not the decoded fields. Both HPACK benchmarks divide by this figure,
// which makes their rates comparable.
size_t story_bytes() {
  size_t n = 0;
  for (const auto& story : stories())
    for (const auto& block : story) n += block.size();
  return n;
}

void BM_HpackDecode_Ours(benchmark::State& state) {
  size_t fields = 0;
  for (auto _ : state) {
    for (const auto& story : stories()) {
      // Each story starts with an empty dynamic table, which then has to live through all its
      // blocks: a later block may refer to entries that an earlier one added.
      net::hpack::Decoder decoder;
      for (const auto& block : story) {
        auto decoded = decoder.decode_block(block);
        bench::check(decoded.has_value(), "a story block did not decode");
        fields += decoded->fields.size();
      }
    }
  }
  // Gives the decoded fields a use, so the compiler cannot drop the work as dead.
  benchmark::DoNotOptimize(fields);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story_bytes()));
}

void BM_HpackDecode_PythonHpack(benchmark::State& state) {
  nettest::TempDir dir;
  nettest::write_text(dir / "run.py",
                      "import glob, json, os, sys, time, hpack\n"
                      "stories = []\n"
                      "for f in glob.glob(os.path.join(sys.argv[1], 'hpack', '*', '*.json')):\n"
                      "    if 'raw-data' in f: continue\n"
                      "    stories.append([bytes.fromhex(c['wire']) for c in json.load(open(f))['cases']])\n"
                      "start = time.process_time()\n"
                      "for story in stories:\n"
                      "    d = hpack.Decoder()\n"
                      "    for b in story: d.decode(b)\n"
                      "print(time.process_time() - start)\n");
  for (auto _ : state) {
    bench::check(nettest::run({"/usr/bin/python3", (dir / "run.py").string(), testdata().string()}, dir / "out"),
                 "python3-hpack did not run");
    // The script starts its clock after loading every story and prints CPU seconds for the
    // decoding alone; that number stands in for the time this loop takes.
    state.SetIterationTime(std::stod(nettest::read_text(dir / "out")));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * story_bytes()));
}

// The files are written before the servers start. Members are destroyed in reverse order, so root,
// declared first, outlives both servers that serve from it.
struct Site {
  nettest::TempDir root;
  std::unique_ptr<nettest::Nginx> h2, h1;
  Site() {
    nettest::write_text(root / "small.txt", std::string(1024, 's'));
    std::string large(kLargeSize, '\0');
    // A cheap repeatable pattern that varies from byte to byte, so misplaced data shows up in the
    // comparison. The cast keeps the low eight bits: i = 0 gives 0, i = 1 gives 0xBB and i = 2
    // gives 0x77.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
    nettest::write_text(root / "large.bin", large);
    h2 = std::make_unique<nettest::Nginx>(root.path(), "", true);
    h1 = std::make_unique<nettest::Nginx>(root.path());
  }
  // Both servers are reached over https, so the HTTP/1.1 figures include TLS just as the HTTP/2
  // ones do.
  std::string url(bool http2, const std::string& path) const {
    return "https://localhost:" + std::to_string((http2 ? h2 : h1)->https_port) + path;
  }
};

Site& site() {
  // Built on first use: a fetch child, or a run of the HPACK benchmarks alone, starts no server.
  static Site s;
  return s;
}

// `--fetch-child URL COUNT CA FILE` fetches URL COUNT times with one client
// trusting CA, reading each body in 256 KiB pieces and checking it against FILE.
int fetch_child(char** argv) {
  auto url = net::Url::parse(argv[2]);
  const int count = std::atoi(argv[3]);
  // Set before the client exists and over any inherited value. Exit status 2 stands for failed
  // preparation, 1 for a failed fetch or a wrong body.
  if (!url || setenv("LARKSPAN_CA_FILE", argv[4], 1) != 0) return 2;
  // The file is mapped rather than read: checking the bodies should cost this
  // process no more than it must, since curl's runs check nothing.
  const int fd = open(argv[5], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return 2;
  // mmap refuses a length of zero, so an empty file gets a null pointer and, below, an empty view.
  void* mapped = st.st_size > 0 ? mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (mapped == MAP_FAILED) return 2;
  const std::string_view expected(static_cast<const char*>(mapped), size_t(st.st_size));
  // One client serves all rounds, so a connection can be reused from one fetch to the next.
  net::NetClient client;
  net::Request request;
  request.url = *url;
  request.destination = net::kDocument;
  std::vector<uint8_t> piece(262144);
  for (int i = 0; i < count; ++i) {
    auto r = net::fetch_stream(client, request);
    if (!r || r->response.status != 200) return 1;
    size_t size = 0;
    for (;;) {
      auto n = r->body.read(piece.data(), piece.size());
      if (!n) return 1;
      if (*n == 0) break;
      // The length test comes first to keep memcmp inside the mapping: with 1024 bytes expected
      // and 1000 matched, a piece of 30 fails at 1030 before anything is compared.
      if (size + *n > expected.size() || std::memcmp(piece.data(), expected.data() + size, *n) != 0) return 1;
      size += *n;
    }
    // The loop catches wrong or surplus bytes; this catches a body that ended early.
    if (size != expected.size()) return 1;
  }
  return 0;
}

std::string self_path() {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  bench::check(n > 0, "cannot find this program's own path");
  return std::string(buffer, size_t(n));
}

void time_process(benchmark::State& state, const std::vector<std::string>& argv, size_t bytes) {
  double cpu = 0;
  for (auto _ : state) {
    const pid_t pid = nettest::spawn(argv, "/dev/null");
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and returns its own resource usage, which keeps earlier children
    // out of the sum. A signal or a nonzero exit ends the benchmark with an error instead of a
    // time.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the fetching process failed");
      return;
    }
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  // The sum is in seconds over all runs; kAvgIterations divides it, so 0.5 s over 10 runs shows as
  // 50 ms.
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

void ours(benchmark::State& state, bool http2, const std::string& path, int count, size_t size) {
  bench::check(site().h2->ok() && site().h1->ok(), "nginx did not start");
  // Dropping the leading slash turns the URL path into a file name relative to root.
  const std::string file = (site().root / path.substr(1)).string();
  time_process(state, {self_path(), "--fetch-child", site().url(http2, path), std::to_string(count),
                       nettest::test_ca_file().string(), file},
               size * count);
}

void curl(benchmark::State& state, bool http2, const std::string& path, int count, size_t size) {
  bench::check(site().h2->ok() && site().h1->ok() && nettest::have_program("curl"), "nginx or curl missing");
  nettest::TempDir out;
  // One fetch is compared in full before timing, because the timed command discards its bodies.
  bench::check(nettest::run({"curl", "-s", "--fail", http2 ? "--http2" : "--http1.1", "--cacert",
                             nettest::test_ca().ca_cert.string(), "-o", (out / "body").string(),
                             site().url(http2, path)}) &&
                   nettest::read_text(out / "body") == nettest::read_text(site().root / path.substr(1)),
               "curl did not fetch " + path + " whole");
  std::vector<std::string> argv = {"curl", "-s", "--fail", http2 ? "--http2" : "--http1.1", "--cacert",
                                   nettest::test_ca().ca_cert.string()};
  // All requests go into one command so that curl can reuse its connection. Each URL needs its own
  // -o: 100 requests add 300 arguments to the first six.
  for (int i = 0; i < count; ++i) {
    argv.insert(argv.end(), {"-o", "/dev/null", site().url(http2, path)});
  }
  time_process(state, argv, size * count);
}

void BM_Curl_Small_H2(benchmark::State& s) { curl(s, true, "/small.txt", kSmallCount, 1024); }
void BM_Larkspan_Small_H2(benchmark::State& s) { ours(s, true, "/small.txt", kSmallCount, 1024); }
void BM_Curl_Large_H2(benchmark::State& s) { curl(s, true, "/large.bin", kLargeCount, kLargeSize); }
void BM_Larkspan_Large_H2(benchmark::State& s) { ours(s, true, "/large.bin", kLargeCount, kLargeSize); }
void BM_Curl_Small_H1(benchmark::State& s) { curl(s, false, "/small.txt", kSmallCount, 1024); }
void BM_Larkspan_Small_H1(benchmark::State& s) { ours(s, false, "/small.txt", kSmallCount, 1024); }
void BM_Curl_Large_H1(benchmark::State& s) { curl(s, false, "/large.bin", kLargeCount, kLargeSize); }
void BM_Larkspan_Large_H1(benchmark::State& s) { ours(s, false, "/large.bin", kLargeCount, kLargeSize); }

BENCHMARK(BM_HpackDecode_Ours);
// Manual time takes the seconds the script printed. The count is fixed because every iteration
// also pays for start-up and loading, which the library would not see when choosing one.
BENCHMARK(BM_HpackDecode_PythonHpack)->UseManualTime()->Iterations(3);
// The transfers run in a child, so this process's CPU time would say almost nothing; wall time is
// used instead.
BENCHMARK(BM_Curl_Small_H2)->UseRealTime();
BENCHMARK(BM_Larkspan_Small_H2)->UseRealTime();
BENCHMARK(BM_Curl_Large_H2)->UseRealTime();
BENCHMARK(BM_Larkspan_Large_H2)->UseRealTime();
BENCHMARK(BM_Curl_Small_H1)->UseRealTime();
BENCHMARK(BM_Larkspan_Small_H1)->UseRealTime();
BENCHMARK(BM_Curl_Large_H1)->UseRealTime();
BENCHMARK(BM_Larkspan_Large_H1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must come before the benchmark library sees the arguments, since it would report the flag as
  // unrecognised. The program name, the flag and its four values make argc 6.
  if (argc > 5 && std::strcmp(argv[1], "--fetch-child") == 0) return fetch_child(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

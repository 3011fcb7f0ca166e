// Requests per second and MB/s from a loopback nginx over HTTP/1.1 and HTTPS:
// this client in process, and as a whole process against curl, each process
// fetching the same file the same number of times over one kept connection.
// Bodies are compared with the served files before any time is taken.
//
// The whole-process rows report wall time and, as "cpu_ms", the CPU time (user
// and system) the child process spent per run. What each side does per run:
// - curl: starts, trusts the test authority's file (--cacert) and the system
//   folder of anchors (looked up by name when a chain needs one), fetches the
//   URL COUNT times over one connection and writes each body to /dev/null.
// - ours: starts, trusts the system bundle and the test authority's file (the
//   anchors a chain names are parsed when it is verified), fetches the URL COUNT
//   times over one connection with a fresh client and holds each whole body in
//   memory (its API's result), as a page load does; curl never holds a body.
//   The "Stream" rows read each body in 256 KiB pieces into one reused buffer
//   and drop them, which is what curl does with /dev/null.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "net/client.h"
#include "support/servers.h"

#include "check.h"

namespace {

constexpr int kCurlBatch = 200;
constexpr size_t kLargeSize = 16u << 20;
constexpr size_t kStreamPiece = 262'144;

struct Site {
  nettest::TempDir root;
  std::unique_ptr<nettest::Nginx> nginx;
  Site() {
    nettest::write_text(root / "small.txt", std::string(1024, 's'));
    std::string large(kLargeSize, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
    nettest::write_text(root / "large.bin", large);
    nginx = std::make_unique<nettest::Nginx>(root.path());
  }
  std::string url(bool tls, const std::string& path) const {
    return tls ? "https://localhost:" + std::to_string(nginx->https_port) + path
               : "http://127.0.0.1:" + std::to_string(nginx->http_port) + path;
  }
};

Site& site() {
  static Site s;
  return s;
}

// The whole-process client: `--fetch-child URL COUNT CA [FILE]` fetches URL
// COUNT times with one client trusting the authority in file CA, and exits 0
// when every answer is a 200 of the first answer's size (with FILE: of
// exactly FILE's bytes). `--stream-child` does the same but reads each body in
// pieces into one reused buffer and drops them, as curl writing to /dev/null
// does, instead of holding the whole body in memory.
int fetch_child(int argc, char** argv, bool stream) {
  if (argc < 5) return 2;
  auto url = net::Url::parse(argv[2]);
  if (!url) return 2;
  const int count = std::atoi(argv[3]);
  // The test support names a fresh empty anchor file of its own at start-up.
  if (setenv("LARKSPAN_CA_FILE", argv[4], 1) != 0) return 2;
  std::string expected;
  const bool whole = argc > 5;
  if (whole) expected = nettest::read_text(argv[5]);
  net::NetClient client;
  net::Request request;
  request.url = *url;
  request.destination = net::kDocument;
  std::vector<uint8_t> piece(stream ? kStreamPiece : 0);
  size_t first_size = 0;
  for (int i = 0; i < count; ++i) {
    size_t size = 0;
    if (stream) {
      auto r = net::fetch_stream(client, request);
      if (!r || r->response.status != 200) return 1;
      for (;;) {
        auto n = r->body.read(piece.data(), piece.size());
        if (!n) return 1;
        if (*n == 0) break;
        if (whole && (size + *n > expected.size() || std::memcmp(piece.data(), expected.data() + size, *n) != 0))
          return 1;
        size += *n;
      }
    } else {
      auto r = net::fetch(client, request);
      if (!r || r->status != 200) return 1;
      const net::Bytes& body = *r->body;
      size = body.size();
      if (whole && (size != expected.size() || std::memcmp(body.data(), expected.data(), size) != 0)) return 1;
    }
    if (i == 0) first_size = size;
    if (size != first_size || (whole && size != expected.size())) return 1;
  }
  return 0;
}

std::string self_path() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  bench::check(n > 0, "cannot find this program's own path");
  return std::string(buffer, size_t(n));
}

// Runs argv to its end, its output dropped: the child's CPU time (user and
// system) in seconds, or nullopt when it could not start or did not exit 0.
std::optional<double> run_measured(const std::vector<std::string>& argv) {
  const pid_t pid = nettest::spawn(argv, "/dev/null");
  if (pid < 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs one whole process per iteration; the counters give its CPU time.
void time_processes(benchmark::State& state, const std::vector<std::string>& argv, int batch, size_t size,
                    const char* failure) {
  double cpu = 0;
  for (auto _ : state) {
    auto used = run_measured(argv);
    if (!used) {
      state.SkipWithError(failure);
      return;
    }
    cpu += *used;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch * size));
  state.counters["req/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

// Before timing: the served file comes back whole from our client in process,
// from our client as a process and from curl.
void check_bodies(bool tls, const std::string& path) {
  static bool checked[2][2] = {};
  bool& done = checked[tls][path == "/small.txt"];
  if (done) return;
  const std::string file = (site().root / path.substr(1)).string();
  const std::string expected = nettest::read_text(file);
  net::NetClient client;
  net::Request request;
  request.url = *net::Url::parse(site().url(tls, path));
  request.destination = net::kDocument;
  auto r = net::fetch(client, request);
  bench::check(r && r->status == 200 && r->body->size() == expected.size() &&
                   std::memcmp(r->body->data(), expected.data(), expected.size()) == 0,
               "our client did not fetch " + path + " whole");
  for (const char* mode : {"--fetch-child", "--stream-child"}) {
    bench::check(nettest::run({self_path(), mode, site().url(tls, path), "2", nettest::test_ca_file().string(), file}),
                 "our client as a process (" + std::string(mode) + ") did not fetch " + path + " whole");
  }
  nettest::TempDir out;
  bench::check(nettest::run({"curl", "-s", "--fail", "--cacert", nettest::test_ca().ca_cert.string(), "-o",
                             (out / "body").string(), site().url(tls, path)}) &&
                   nettest::read_text(out / "body") == expected,
               "curl did not fetch " + path + " whole");
  done = true;
}

void client_fetch(benchmark::State& state, bool tls, const std::string& path) {
  if (!site().nginx->ok()) {
    state.SkipWithError("nginx did not start");
    return;
  }
  check_bodies(tls, path);
  net::NetClient client;
  net::Request request;
  request.url = *net::Url::parse(site().url(tls, path));
  request.destination = net::kDocument;  // never served from the cache
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = net::fetch(client, request);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    bytes += r->body->size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["req/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One curl process fetching the file `batch` times over one kept connection.
void curl_fetch(benchmark::State& state, bool tls, const std::string& path, int batch) {
  if (!site().nginx->ok() || !nettest::have_program("curl")) {
    state.SkipWithError("nginx or curl missing");
    return;
  }
  check_bodies(tls, path);
  std::vector<std::string> argv = {"curl", "-s", "--fail", "--cacert", nettest::test_ca().ca_cert.string()};
  for (int i = 0; i < batch; ++i) {
    argv.push_back("-o");
    argv.push_back("/dev/null");
    argv.push_back(site().url(tls, path));
  }
  time_processes(state, argv, batch, path == "/small.txt" ? 1024 : kLargeSize, "curl failed");
}

// Our client as a whole process fetching the file `batch` times, like
// curl_fetch: process start, set-up and every request are in the time.
void process_fetch(benchmark::State& state, bool tls, const std::string& path, int batch,
                   const char* mode = "--fetch-child") {
  if (!site().nginx->ok()) {
    state.SkipWithError("nginx did not start");
    return;
  }
  check_bodies(tls, path);
  const std::vector<std::string> argv = {self_path(), mode, site().url(tls, path), std::to_string(batch),
                                         nettest::test_ca_file().string()};
  time_processes(state, argv, batch, path == "/small.txt" ? 1024 : kLargeSize, "our fetching process failed");
}

void BM_Larkspan_Small_Http(benchmark::State& s) { client_fetch(s, false, "/small.txt"); }
void BM_Curl_Small_Http(benchmark::State& s) { curl_fetch(s, false, "/small.txt", kCurlBatch); }
void BM_Larkspan_Small_Https(benchmark::State& s) { client_fetch(s, true, "/small.txt"); }
void BM_Curl_Small_Https(benchmark::State& s) { curl_fetch(s, true, "/small.txt", kCurlBatch); }
void BM_Larkspan_Large_Http(benchmark::State& s) { client_fetch(s, false, "/large.bin"); }
void BM_Curl_Large_Http(benchmark::State& s) { curl_fetch(s, false, "/large.bin", 4); }
void BM_Larkspan_Large_Https(benchmark::State& s) { client_fetch(s, true, "/large.bin"); }
void BM_Curl_Large_Https(benchmark::State& s) { curl_fetch(s, true, "/large.bin", 4); }
void BM_LarkspanProcess_Small_Http(benchmark::State& s) { process_fetch(s, false, "/small.txt", kCurlBatch); }
void BM_LarkspanProcess_Small_Https(benchmark::State& s) { process_fetch(s, true, "/small.txt", kCurlBatch); }
void BM_LarkspanProcess_Large_Http(benchmark::State& s) { process_fetch(s, false, "/large.bin", 4); }
void BM_LarkspanProcess_Large_Https(benchmark::State& s) { process_fetch(s, true, "/large.bin", 4); }
void BM_LarkspanStream_Large_Http(benchmark::State& s) { process_fetch(s, false, "/large.bin", 4, "--stream-child"); }
void BM_LarkspanStream_Large_Https(benchmark::State& s) { process_fetch(s, true, "/large.bin", 4, "--stream-child"); }

// Each curl row is followed by our client doing the same as a whole process,
// so that the two are timed close together on a shared machine.
BENCHMARK(BM_Larkspan_Small_Http)->UseRealTime();
BENCHMARK(BM_Curl_Small_Http)->UseRealTime();
BENCHMARK(BM_LarkspanProcess_Small_Http)->UseRealTime();
BENCHMARK(BM_Larkspan_Small_Https)->UseRealTime();
BENCHMARK(BM_Curl_Small_Https)->UseRealTime();
BENCHMARK(BM_LarkspanProcess_Small_Https)->UseRealTime();
BENCHMARK(BM_Larkspan_Large_Http)->UseRealTime();
BENCHMARK(BM_Curl_Large_Http)->UseRealTime();
BENCHMARK(BM_LarkspanProcess_Large_Http)->UseRealTime();
BENCHMARK(BM_LarkspanStream_Large_Http)->UseRealTime();
BENCHMARK(BM_Larkspan_Large_Https)->UseRealTime();
BENCHMARK(BM_Curl_Large_Https)->UseRealTime();
BENCHMARK(BM_LarkspanProcess_Large_Https)->UseRealTime();
BENCHMARK(BM_LarkspanStream_Large_Https)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--fetch-child") == 0) return fetch_child(argc, argv, false);
  if (argc > 1 && std::strcmp(argv[1], "--stream-child") == 0) return fetch_child(argc, argv, true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

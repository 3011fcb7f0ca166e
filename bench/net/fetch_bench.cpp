// Requests per second and MB/s from a loopback nginx over HTTP/1.1 and HTTPS,
// for this client and for curl fetching the same files in one keep-alive run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "net/client.h"
#include "support/servers.h"

namespace {

constexpr int kCurlBatch = 200;
constexpr size_t kLargeSize = 16u << 20;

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

void client_fetch(benchmark::State& state, bool tls, const std::string& path) {
  if (!site().nginx->ok()) {
    state.SkipWithError("nginx did not start");
    return;
  }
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
  std::vector<std::string> argv = {"curl", "-s", "--cacert", nettest::test_ca().ca_cert.string()};
  for (int i = 0; i < batch; ++i) {
    argv.push_back("-o");
    argv.push_back("/dev/null");
    argv.push_back(site().url(tls, path));
  }
  const size_t size = path == "/small.txt" ? 1024 : kLargeSize;
  for (auto _ : state) {
    if (!nettest::run(argv)) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch * size));
  state.counters["req/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}

void BM_Larkspan_Small_Http(benchmark::State& s) { client_fetch(s, false, "/small.txt"); }
void BM_Curl_Small_Http(benchmark::State& s) { curl_fetch(s, false, "/small.txt", kCurlBatch); }
void BM_Larkspan_Small_Https(benchmark::State& s) { client_fetch(s, true, "/small.txt"); }
void BM_Curl_Small_Https(benchmark::State& s) { curl_fetch(s, true, "/small.txt", kCurlBatch); }
void BM_Larkspan_Large_Http(benchmark::State& s) { client_fetch(s, false, "/large.bin"); }
void BM_Curl_Large_Http(benchmark::State& s) { curl_fetch(s, false, "/large.bin", 4); }
void BM_Larkspan_Large_Https(benchmark::State& s) { client_fetch(s, true, "/large.bin"); }
void BM_Curl_Large_Https(benchmark::State& s) { curl_fetch(s, true, "/large.bin", 4); }

BENCHMARK(BM_Larkspan_Small_Http)->UseRealTime();
BENCHMARK(BM_Curl_Small_Http)->UseRealTime();
BENCHMARK(BM_Larkspan_Small_Https)->UseRealTime();
BENCHMARK(BM_Curl_Small_Https)->UseRealTime();
BENCHMARK(BM_Larkspan_Large_Http)->UseRealTime();
BENCHMARK(BM_Curl_Large_Http)->UseRealTime();
BENCHMARK(BM_Larkspan_Large_Https)->UseRealTime();
BENCHMARK(BM_Curl_Large_Https)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

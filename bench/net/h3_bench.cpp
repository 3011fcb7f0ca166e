// HTTP/3 against HTTP/2 and HTTP/1.1: 4 x 16 MiB from one loopback caddy
// site, our client as a whole process (wall and CPU, user and system, of the
// child per run). The HTTP/3 child knows the site's Alt-Svc advertisement
// and waits for its QUIC connection before the first request, so every body
// comes over HTTP/3; it fails unless they all did. Bodies are checked before
// any time is taken.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "net/altsvc.h"
#include "net/client.h"
#include "net/h3_request.h"
#include "net/pool.h"
#include "net/stats.h"
#include "support/servers.h"

#include "check.h"

namespace {

constexpr int kCount = 4;
constexpr size_t kSize = 16u << 20;

struct Site {
  nettest::TempDir root;
  std::unique_ptr<nettest::Caddy> caddy;
  Site() {
    std::string large(kSize, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
    nettest::write_text(root / "large.bin", large);
    caddy = std::make_unique<nettest::Caddy>(root.path());
  }
  std::string url() const { return "https://localhost:" + std::to_string(caddy->https_port) + "/large.bin"; }
};

Site& site() {
  static Site s;
  return s;
}

// Waits up to 10 s for the client's HTTP/3 connection to the URL's origin.
bool wait_for_quic(net::NetClient& client, const net::Url& url) {
  const net::PoolKey key = net::PoolKey::from_url(url);
  {
    std::lock_guard lock(client.altsvc->mutex);
    net::altsvc::store(*client.altsvc, key, "h3=\":" + std::to_string(key.port) + "\"", net::altsvc::Clock::now());
  }
  net::spawn_h3_connect(client.altsvc, key, url.host);
  std::unique_lock lock(client.altsvc->mutex);
  return client.altsvc->changed.wait_for(lock, std::chrono::seconds(10), [&] {
    auto& entry = client.altsvc->connections[key];
    return entry.connection && net::h3::is_usable(*entry.connection);
  });
}

// `--fetch-child PROTOCOL URL CA FILE` fetches URL kCount times with one
// client trusting CA over PROTOCOL (h1, h2 or h3), reading each body in
// 256 KiB pieces and checking it against FILE.
int fetch_child(char** argv) {
  const std::string protocol = argv[2];
  auto url = net::Url::parse(argv[3]);
  if (!url || setenv("LARKSPAN_CA_FILE", argv[4], 1) != 0) return 2;
  const std::string expected = nettest::read_text(argv[5]);
  net::NetClient client;
  client.http2 = protocol != "h1";
  client.http3 = protocol == "h3";
  if (client.http3 && !wait_for_quic(client, *url)) return 3;
  net::Request request;
  request.url = *url;
  request.destination = net::kDocument;
  request.cache_mode = net::CacheMode::NoStore;
  std::vector<uint8_t> piece(262144);
  for (int i = 0; i < kCount; ++i) {
    auto r = net::fetch_stream(client, request);
    if (!r || r->response.status != 200) return 1;
    size_t size = 0;
    for (;;) {
      auto n = r->body.read(piece.data(), piece.size());
      if (!n) return 1;
      if (*n == 0) break;
      if (size + *n > expected.size() || std::memcmp(piece.data(), expected.data() + size, *n) != 0) return 1;
      size += *n;
    }
    if (size != expected.size()) return 1;
  }
  if (client.http3 && net::stats::h3_streams.load() < kCount) return 4;
  return 0;
}

std::string self_path() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  bench::check(n > 0, "cannot find this program's own path");
  return std::string(buffer, size_t(n));
}

void ours(benchmark::State& state, const std::string& protocol) {
  bench::check(site().caddy->ok(), "caddy did not start: " + site().caddy->log());
  double cpu = 0;
  for (auto _ : state) {
    const pid_t pid = nettest::spawn({self_path(), "--fetch-child", protocol, site().url(),
                                      nettest::test_ca_file().string(), (site().root / "large.bin").string()},
                                     "/dev/null");
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(("the fetching process failed: " + std::to_string(WEXITSTATUS(status))).c_str());
      return;
    }
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize * kCount));
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_Larkspan_Large_H3(benchmark::State& s) { ours(s, "h3"); }
void BM_Larkspan_Large_H2(benchmark::State& s) { ours(s, "h2"); }
void BM_Larkspan_Large_H1(benchmark::State& s) { ours(s, "h1"); }

BENCHMARK(BM_Larkspan_Large_H3)->UseRealTime();
BENCHMARK(BM_Larkspan_Large_H2)->UseRealTime();
BENCHMARK(BM_Larkspan_Large_H1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 5 && std::strcmp(argv[1], "--fetch-child") == 0) return fetch_child(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

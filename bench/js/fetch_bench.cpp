// A 16 MB body from a loopback nginx: read by a page script through fetch()
// into an ArrayBuffer, against the network client fetching it alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "check.h"
#include "html/html.h"
#include "js/engine.h"
#include "js/exec.h"
#include "js/fake_host.h"
#include "net/client.h"
#include "support/servers.h"

namespace {

using namespace std::chrono_literals;
// 16 shifted left by 20 bits is 16,777,216 bytes, the length both benchmarks check for.
constexpr size_t kSize = 16u << 20;

// The file is written before nginx starts on the directory. Members are destroyed in reverse
// order, so the server goes before the directory it serves.
struct Site {
  nettest::TempDir root;
  std::unique_ptr<nettest::Nginx> nginx;
  Site() {
    std::string large(kSize, '\0');
    // The cast keeps the low eight bits of the shifted product: i = 1 gives 2654435761 >> 13 =
    // 324027, stored as byte 187.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
    nettest::write_text(root / "large.bin", large);
    nginx = std::make_unique<nettest::Nginx>(root.path());
    bench::check(nginx->ok(), "nginx starts");
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(nginx->http_port); }
};

// Built on the first call and then shared, so both benchmarks read from one server.
Site& site() {
  static Site s;
  return s;
}

// A host whose fetches go through the network client on threads of their own.
class NetHost : public js_test::FakeHost {
 public:
  net::NetClient client;
  std::vector<std::thread> threads;
  // The threads use client through this, so they are joined before any member is destroyed.
  ~NetHost() override {
    for (auto& t : threads) t.join();
  }
  void fetch(net::Request request, js::FetchDone done) override {
    // mutable lets the body move the captured request out; done runs on this new thread, not on
    // the one that called fetch.
    threads.emplace_back([this, request = std::move(request), done = std::move(done)]() mutable {
      done(net::fetch(client, std::move(request)));
    });
  }
};

void BM_NetClientAlone(benchmark::State& state) {
  auto url = *net::Url::parse(site().origin() + "/large.bin");
  for (auto _ : state) {
    net::NetClient client;
    net::Request request;
    request.url = url;
    auto r = net::fetch(client, std::move(request));
    bench::check(r && r->body->size() == kSize, "the client reads the whole body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_NetClientAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScriptFetchIntoArrayBuffer(benchmark::State& state) {
  // Only large.bin is written to the root; this URL just gives the script's '/large.bin' an origin
  // to resolve against.
  auto page_url = *net::Url::parse(site().origin() + "/page.html");
  for (auto _ : state) {
    auto host = std::make_shared<NetHost>();
    auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<p>"));
    auto engine = js::ScriptEngine::create(document, page_url, host, std::nullopt, {});
    bench::check(static_cast<bool>(engine), "the realm starts");
    {
      // Both guards end with this block, before the pumping starts.
      js::Entered entered((*engine)->realm());
      js::Armed armed((*engine)->realm());
      js::exec::run_classic((*engine)->realm(),
                            "var size = -1; fetch('/large.bin').then(r => r.arrayBuffer()).then(b => size = b.byteLength)",
                            page_url.serialize(), std::nullopt, true);
    }
    std::string size;
    // size stays "-1" until the body arrives, so a rejected fetch waits out the 30 seconds and
    // then fails the check. A failed eval gives "" and ends the loop at once.
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      (*engine)->pump(false);
      auto v = (*engine)->eval("size");
      size = v ? *v : "";
      if (size != "-1") break;
      std::this_thread::sleep_for(100us);
    }
    bench::check(size == std::to_string(kSize), "the script reads the whole body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
// Wall time counts the waits on nginx and the fetch thread, which this thread's CPU time would
// miss.
BENCHMARK(BM_ScriptFetchIntoArrayBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

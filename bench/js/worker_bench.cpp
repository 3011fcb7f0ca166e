// Dedicated workers: the time from new Worker() to the worker's first
// message, 10,000 messages of 1 KiB objects sent to a worker and echoed back,
// and a 64 MiB ArrayBuffer sent there and back, transferred against copied.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "check.h"
#include "js/fake_host.h"

namespace {

// A data: URL of a worker that answers every message with the message itself,
// and says "up" once it runs.
const std::string kEcho =
    "data:text/javascript,postMessage('up');onmessage=e=>postMessage(e.data,e.data instanceof ArrayBuffer?[e.data]:[])";

// Pumps the page until `done` (a script expression) is true.
void pump_until(js_test::Page& page, const std::string& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (page.eval(done) != "true") {
    bench::check(std::chrono::steady_clock::now() < limit, "the worker answered in time");
    page.engine->pump(false);
    std::this_thread::yield();
  }
}

void BM_WorkerStart(benchmark::State& state) {
  js_test::Page page;
  for (auto _ : state) {
    page.run("var up = false; var w = new Worker(\"" + kEcho + "\"); w.onmessage = () => { up = true };");
    pump_until(page, "up");
    page.run("w.terminate()");
  }
}
BENCHMARK(BM_WorkerStart)->Unit(benchmark::kMillisecond);

void BM_EchoMessages(benchmark::State& state) {
  js_test::Page page;
  page.run("var up = false, got = 0; var w = new Worker(\"" + kEcho + "\");"
           "w.onmessage = e => { if (e.data === 'up') up = true; else got++ };"
           "var message = {name: 'row', values: Array.from({length: 120}, (_, i) => i * 1.5), text: 'x'.repeat(64)};");
  pump_until(page, "up");
  for (auto _ : state) {
    page.run("got = 0; for (let i = 0; i < 10000; i++) w.postMessage(message)");
    pump_until(page, "got === 10000");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EchoMessages)->Unit(benchmark::kMillisecond);

// 64 MiB there and back; Arg(1) transfers the buffer, Arg(0) copies it.
void BM_LargeBuffer(benchmark::State& state) {
  const bool transfer = state.range(0) == 1;
  js_test::Page page;
  page.run("var up = false, back = null; var w = new Worker('data:text/javascript,postMessage(\"up\");"
           "onmessage=e=>postMessage(e.data,[e.data])'); w.onmessage = e => { if (e.data === 'up') up = true;"
           " else back = e.data };");
  pump_until(page, "up");
  const std::string send = transfer ? "w.postMessage(b, [b])" : "w.postMessage(b)";
  for (auto _ : state) {
    page.run("back = null; var b = new ArrayBuffer(64 << 20);" + send);
    pump_until(page, "back !== null && back.byteLength === (64 << 20)");
  }
  state.SetBytesProcessed(state.iterations() * (int64_t(64) << 20));
}
BENCHMARK(BM_LargeBuffer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

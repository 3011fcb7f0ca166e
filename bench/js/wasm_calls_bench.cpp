// Calls between page scripts and WebAssembly: 100,000 calls of an exported
// function from a script loop, and 100,000 calls of an imported script
// function from a wasm loop, against the same loop calling a script function.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "check.h"
#include "html/html.h"
#include "js/engine.h"
#include "js/fake_host.h"

namespace {

// `add` exported by a module, `loop(n)` a module function calling the
// imported `f` n times, and the same as plain script functions.
struct Realm {
  std::unique_ptr<js::ScriptEngine> engine;
  Realm() {
    auto url = *net::Url::parse("http://bench.test/");
    auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<p>"));
    auto made = js::ScriptEngine::create(document, url, std::make_shared<js_test::FakeHost>(), std::nullopt, {});
    bench::check(static_cast<bool>(made), "the realm starts");
    engine = std::move(*made);
    auto setup = engine->eval(
        "var sec = (id, b) => [id, b.length, ...b];"
        "var mod = (...s) => new WebAssembly.Module(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, ...s.flat()]));"
        "var add = new WebAssembly.Instance(mod(sec(1, [1, 0x60, 2, 0x7f, 0x7f, 1, 0x7f]), sec(3, [1, 0]),"
        "  sec(7, [1, 3, 0x61, 0x64, 0x64, 0, 0]), sec(10, [1, 7, 0, 0x20, 0, 0x20, 1, 0x6a, 0x0b]))).exports.add;"
        // (import \"m\" \"f\" (func (param i32))) (func (export \"loop\") (param i32)
        //   (loop (call 0 (local.get 0)) (br_if 0 (local.tee 0 (i32.sub (local.get 0) (i32.const 1))))))
        "var loop = new WebAssembly.Instance(mod(sec(1, [2, 0x60, 1, 0x7f, 0, 0x60, 1, 0x7f, 0]),"
        "  sec(2, [1, 1, 0x6d, 1, 0x66, 0, 0]), sec(3, [1, 1]), sec(7, [1, 4, 0x6c, 0x6f, 0x6f, 0x70, 0, 1]),"
        "  sec(10, [1, 18, 0, 0x03, 0x40, 0x20, 0, 0x10, 0, 0x20, 0, 0x41, 1, 0x6b, 0x22, 0, 0x0d, 0, 0x0b, 0x0b])),"
        "  {m: {f: x => { sink += x; }}}).exports.loop;"
        "var sink = 0; var jsAdd = (a, b) => (a + b) | 0;"
        "String(add(2, 3))");
    bench::check(setup && *setup == "5", "the modules instantiate");
  }
  void run(const std::string& code, const std::string& want) {
    auto r = engine->eval(code);
    bench::check(r && *r == want, code);
  }
};

void BM_ScriptCallsWasm(benchmark::State& state) {
  Realm realm;
  for (auto _ : state) realm.run("var s = 0; for (let i = 0; i < 100000; i++) s = add(s, 1); String(s)", "100000");
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_WasmCallsScript(benchmark::State& state) {
  Realm realm;
  for (auto _ : state) realm.run("sink = 0; loop(100000); String(sink)", "5000050000");
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_ScriptCallsScript(benchmark::State& state) {
  Realm realm;
  for (auto _ : state) realm.run("var s = 0; for (let i = 0; i < 100000; i++) s = jsAdd(s, 1); String(s)", "100000");
  state.SetItemsProcessed(state.iterations() * 100000);
}

BENCHMARK(BM_ScriptCallsWasm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WasmCallsScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCallsScript)->Unit(benchmark::kMillisecond);

}  // namespace

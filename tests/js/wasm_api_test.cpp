// The WebAssembly namespace of a page realm over the engine: compiling,
// instantiating with script imports, calls both ways, memories, tables, globals.
#include <gtest/gtest.h>

#include "js/fake_host.h"

namespace {

// A page with helpers: `mod(...sections)` builds a module's bytes from section
// byte lists, `fails(f)` names the error f throws.
struct WasmPage : js_test::Page {
  explicit WasmPage(js::ScriptLimits limits = {}) : Page("<p>", "https://example.test/", limits) {
    run("var sec = (id, bytes) => [id, bytes.length, ...bytes];"
        "var mod = (...s) => new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, ...s.flat()]);"
        "var fails = f => { try { f(); return 'no error'; } catch (e) {"
        "  return e.constructor.name + ': ' + e.message; } };"
        // (func (export \"add\") (param i32 i32) (result i32) local.get 0 local.get 1 i32.add)
        "var addBytes = mod(sec(1, [1, 0x60, 2, 0x7f, 0x7f, 1, 0x7f]), sec(3, [1, 0]),"
        "  sec(7, [1, 3, 0x61, 0x64, 0x64, 0, 0]), sec(10, [1, 7, 0, 0x20, 0, 0x20, 1, 0x6a, 0x0b]));"
        // (import \"m\" \"f\" (func (param i32) (result i32))) (func (export \"g\") (param i32) (result i32)
        //   local.get 0 call 0 i32.const 1 i32.add)
        "var importBytes = mod(sec(1, [1, 0x60, 1, 0x7f, 1, 0x7f]), sec(2, [1, 1, 0x6d, 1, 0x66, 0, 0]),"
        "  sec(3, [1, 0]), sec(7, [1, 1, 0x67, 0, 1]),"
        "  sec(10, [1, 9, 0, 0x20, 0, 0x10, 0, 0x41, 1, 0x6a, 0x0b]));"
        // (memory (export \"mem\") 1 4) (func (export \"grow\") (result i32) i32.const 1 memory.grow)
        // (func (export \"put\") (param i32 i32) local.get 0 local.get 1 i32.store8)
        "var memBytes = mod(sec(1, [2, 0x60, 0, 1, 0x7f, 0x60, 2, 0x7f, 0x7f, 0]), sec(3, [2, 0, 1]),"
        "  sec(5, [1, 1, 1, 4]), sec(7, [3, 3, 0x6d, 0x65, 0x6d, 2, 0, 4, 0x67, 0x72, 0x6f, 0x77, 0, 0,"
        "    3, 0x70, 0x75, 0x74, 0, 1]),"
        "  sec(10, [2, 6, 0, 0x41, 1, 0x40, 0, 0x0b, 9, 0, 0x20, 0, 0x20, 1, 0x3a, 0, 0, 0x0b]));"
        // (func (export \"spin\") (loop br 0))
        "var spinBytes = mod(sec(1, [1, 0x60, 0, 0]), sec(3, [1, 0]), sec(7, [1, 4, 0x73, 0x70, 0x69, 0x6e, 0, 0]),"
        "  sec(10, [1, 7, 0, 0x03, 0x40, 0x0c, 0, 0x0b, 0x0b]));");
  }
};

TEST(WasmApi, CompileInstantiateAndCall) {
  WasmPage p;
  const std::pair<std::string_view, std::string_view> table[] = {
      {"WebAssembly.validate(addBytes)", "true"},
      {"WebAssembly.validate(new Uint8Array([0, 0x61, 0x73]))", "false"},
      {"fails(() => new WebAssembly.Module(new Uint8Array([0, 0x61, 0x73, 0x6d, 2, 0, 0, 0])))",
       "CompileError: WebAssembly.Module(): unknown binary version @+4"},
      {"new WebAssembly.Instance(new WebAssembly.Module(addBytes)).exports.add(2, 40)", "42"},
      {"new WebAssembly.Instance(new WebAssembly.Module(addBytes)).exports.add(0x7fffffff, 1)", "-2147483648"},
      {"WebAssembly.Module.exports(new WebAssembly.Module(addBytes)).map(e => e.name + ':' + e.kind).join()",
       "add:function"},
      {"new WebAssembly.Instance(new WebAssembly.Module(importBytes), {m: {f: x => x * 10}}).exports.g(4)", "41"},
      {"fails(() => new WebAssembly.Instance(new WebAssembly.Module(importBytes), {m: {f: 1}}))",
       "LinkError: WebAssembly.Instance(): Import #0 \"m\" \"f\": function import requires a callable"},
      {"fails(() => new WebAssembly.Instance(new WebAssembly.Module(importBytes), {m: {f: () => { throw new "
       "TypeError('inner'); }}}).exports.g(1))",
       "TypeError: inner"},
      // An export imported by another instance is called without leaving the engine.
      {"var a = new WebAssembly.Instance(new WebAssembly.Module(importBytes), {m: {f: x => x}}).exports.g;"
       "new WebAssembly.Instance(new WebAssembly.Module(importBytes), {m: {f: a}}).exports.g(5)",
       "7"},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

TEST(WasmApi, GrowingMemoryDetachesTheOldBuffer) {
  WasmPage p;
  const std::pair<std::string_view, std::string_view> table[] = {
      {"var e = new WebAssembly.Instance(new WebAssembly.Module(memBytes)).exports;"
       "var b = e.mem.buffer; e.put(3, 7); [b.byteLength, new Uint8Array(b)[3]].join()",
       "65536,7"},
      // Growth inside the module detaches the buffer a script holds.
      {"[e.grow(), b.byteLength, e.mem.buffer.byteLength, new Uint8Array(e.mem.buffer)[3]].join()", "1,0,131072,7"},
      // So does growth from script, and a growth by 0.
      {"var c = e.mem.buffer; [e.mem.grow(1), c.byteLength, e.mem.buffer.byteLength].join()", "2,0,196608"},
      {"var d = e.mem.buffer; [e.mem.grow(0), d.byteLength, e.mem.buffer.byteLength].join()", "3,0,196608"},
      {"fails(() => e.mem.grow(2))", "RangeError: WebAssembly.Memory.grow(): Maximum memory size exceeded"},
      // A script cannot detach a memory's buffer; the memory's growth still does.
      {"var f = e.mem.buffer; [fails(() => f.transfer()), fails(() => f.transferToFixedLength(8)), f.detached,"
       " f.byteLength, e.mem.grow(0), f.detached].join()",
       "TypeError: ArrayBuffer is not detachable,TypeError: ArrayBuffer is not detachable,false,196608,3,true"},
      {"new WebAssembly.Memory({initial: 1}).buffer.byteLength", "65536"},
      {"fails(() => new WebAssembly.Memory({initial: 16385}))",
       "RangeError: WebAssembly.Memory(): could not allocate memory (over the page's wasm memory budget)"},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

// Four thousand growths of a page each, from script: every growth detaches the
// buffer a script holds and hands out one of exactly the new length.
TEST(WasmApi, GrowingAPageAtATime) {
  WasmPage p;
  EXPECT_EQ(p.eval("var m = new WebAssembly.Memory({initial: 1}), wrong = [];"
                   "for (let i = 1; i <= 4000; i++) {"
                   "  const b = m.buffer;"
                   "  if (m.grow(1) !== i || b.byteLength !== 0 || m.buffer.byteLength !== (i + 1) * 65536) wrong.push(i);"
                   "}"
                   "wrong.length + ' ' + m.buffer.byteLength"),
            "0 262209536");
}

TEST(WasmApi, TablesAndGlobals) {
  WasmPage p;
  const std::pair<std::string_view, std::string_view> table[] = {
      {"var t = new WebAssembly.Table({element: 'externref', initial: 2}, 'x'); [t.length, t.get(1)].join()", "2,x"},
      {"var o = {}; t.set(0, o); t.get(0) === o", "true"},
      {"[t.grow(3, null), t.length, t.get(4)].join()", "2,5,"},
      {"fails(() => t.get(5))", "RangeError: WebAssembly.Table.get(): invalid address"},
      {"var g = new WebAssembly.Global({value: 'i64', mutable: true}, 5n); g.value = 2n ** 64n + 3n; String(g.value)", "3"},
      {"fails(() => { new WebAssembly.Global({value: 'i32'}, 1).value = 2; })",
       "TypeError: WebAssembly.Global.value: Can't set the value of an immutable global."},
      {"new WebAssembly.Global({value: 'f32'}, 0.1).value", "0.10000000149011612"},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

TEST(WasmApi, EndlessLoopStopsAtTheScriptDeadline) {
  js::ScriptLimits limits;
  limits.script_time_limit = std::chrono::milliseconds(200);
  WasmPage p(limits);
  // The stop cannot be caught by the script around the call.
  p.run("var spin = new WebAssembly.Instance(new WebAssembly.Module(spinBytes)).exports.spin;"
        "try { spin(); } catch (e) { console.log('caught'); }");
  auto log = p.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 70), "3 Script stopped: it ran longer than 0.2 s (runaway script protection)");
  EXPECT_EQ(p.eval("1 + 1"), "2");
}

// What the page no longer reaches gives its memory back to the page's budget:
// 16 MiB instances made and dropped a hundred times stay under the 1 GiB
// budget, while what a live table, buffer or function still reaches keeps working.
TEST(WasmApi, DroppedInstancesGiveTheirMemoryBack) {
  WasmPage p;
  p.run(
      // (import "m" "f" (func $f (param i32) (result i32))) (memory (export "mem") 256)
      // (table 1 funcref) (elem (i32.const 0) $g) (data (i32.const 0) "\\2a")
      // (func $g (export "g") (param i32) (result i32) (call $f (local.get 0)) (i32.load8_u (i32.const 0)) i32.add)
      "var big = new WebAssembly.Module(new Uint8Array([0x0, 0x61, 0x73, 0x6d, 0x1, 0x0, 0x0, 0x0, 0x1, 0x6, 0x1, 0x60, 0x1, 0x7f, 0x1, 0x7f, 0x2, 0x7, 0x1, 0x1, 0x6d, 0x1, 0x66, 0x0, 0x0, 0x3, 0x2, 0x1, 0x0, 0x4, 0x4, 0x1, 0x70, 0x0, 0x1, 0x5, 0x4, 0x1, 0x0, 0x80, 0x2, 0x7, 0xb, 0x2, 0x3, 0x6d, 0x65, 0x6d, 0x2, 0x0, 0x1, 0x67, 0x0, 0x1, 0x9, 0x7, 0x1, 0x0, 0x41, 0x0, 0xb, 0x1, 0x1, 0xa, 0xe, 0x1, 0xc, 0x0, 0x20, 0x0, 0x10, 0x0, 0x41, 0x0, 0x2d, 0x0, 0x0, 0x6a, 0xb, 0xb, 0x7, 0x1, 0x0, 0x41, 0x0, 0xb, 0x1, 0x2a]));"
      // (import "m" "t" (table 1 funcref)) (memory 256) (data (i32.const 0) "\\07")
      // (elem (i32.const 0) $h) (func $h (result i32) (i32.load8_u (i32.const 0)))
      "var keep = new WebAssembly.Module(new Uint8Array([0x0, 0x61, 0x73, 0x6d, 0x1, 0x0, 0x0, 0x0, 0x1, 0x5, 0x1, 0x60, 0x0, 0x1, 0x7f, 0x2, 0x9, 0x1, 0x1, 0x6d, 0x1, 0x74, 0x1, 0x70, 0x0, 0x1, 0x3, 0x2, 0x1, 0x0, 0x5, 0x4, 0x1, 0x0, 0x80, 0x2, 0x9, 0x7, 0x1, 0x0, 0x41, 0x0, 0xb, 0x1, 0x0, 0xa, 0x9, 0x1, 0x7, 0x0, 0x41, 0x0, 0x2d, 0x0, 0x0, 0xb, 0xb, 0x7, 0x1, 0x0, 0x41, 0x0, 0xb, 0x1, 0x7]));"
      "var churn = n => { let sum = 0; for (let i = 0; i < n; i++) {"
      "  const e = new WebAssembly.Instance(big, {m: {f: x => x + i}}).exports;"
      "  sum += e.g(1) + e.mem.buffer.byteLength / 16777216; }"
      "  return sum; };");
  const std::pair<std::string_view, std::string_view> table[] = {
      {"churn(100)", "9350"},
      // A function that only a live table holds keeps its instance and memory.
      {"var t = new WebAssembly.Table({element: 'anyfunc', initial: 1});"
       "new WebAssembly.Instance(keep, {m: {t}}); churn(100); t.get(0)()",
       "7"},
      // A memory that only its buffer reaches keeps its bytes.
      {"var buf = new WebAssembly.Instance(big, {m: {f: x => x}}).exports.mem.buffer;"
       "new Uint8Array(buf)[5] = 9; churn(100); [buf.byteLength, new Uint8Array(buf)[0], new Uint8Array(buf)[5]].join()",
       "16777216,42,9"},
      // An export kept by the script keeps working after its instance object is gone.
      {"var g = new WebAssembly.Instance(big, {m: {f: x => 2 * x}}).exports.g; churn(100); g(4)", "50"},
      {"churn(100)", "9350"},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

// The namespace is set up the first time a script reaches for it: listing the
// global's names, asking for it with `in`, walking the global with for...in or
// deleting it does not set it up (Object.keys reads its descriptor, and does),
// and once set up it is where and as it was listed.
TEST(WasmApi, TheNamespaceIsSetUpWhenAScriptFirstReachesForIt) {
  js_test::Page p;
  p.run("var before = Object.getOwnPropertyNames(globalThis).join();");
  const std::pair<std::string_view, std::string_view> unused[] = {
      {"'WebAssembly' in globalThis && Object.hasOwn(globalThis, 'WebAssembly')", "true"},
      {"let k = false; for (const n in globalThis) if (n === 'WebAssembly') k = true; k", "false"},
  };
  for (const auto& [script, result] : unused) EXPECT_EQ(p.eval(std::string(script)), result) << script;
  EXPECT_EQ(p.engine->realm().wasm, nullptr);
  const std::pair<std::string_view, std::string_view> used[] = {
      {"typeof WebAssembly.validate", "function"},
      {"Object.keys(window).includes('WebAssembly')", "false"},
      {"Object.getOwnPropertyNames(globalThis).join() === before", "true"},
      {"const d = Object.getOwnPropertyDescriptor(globalThis, 'WebAssembly');"
       "[d.writable, d.enumerable, d.configurable, d.value === WebAssembly].join()", "true,false,true,true"},
      {"String(WebAssembly)", "[object WebAssembly]"},
  };
  for (const auto& [script, result] : used) EXPECT_EQ(p.eval(std::string(script)), result) << script;
  EXPECT_NE(p.engine->realm().wasm, nullptr);

  js_test::Page q;
  EXPECT_EQ(q.eval("delete globalThis.WebAssembly; typeof WebAssembly"), "undefined");
  EXPECT_EQ(q.engine->realm().wasm, nullptr);
}

}  // namespace

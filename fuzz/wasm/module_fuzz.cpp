// Arbitrary bytes through the module reader, validator and translator; a
// module that decodes and imports nothing but functions is instantiated and
// each exported function run with zero arguments, its loops cut short by the
// interrupt check. Every imported function calls the first export again, a
// few calls deep, as a script would that calls back into the module.
#include <cstddef>
#include <cstdint>

#include "wasm/module.h"
#include "wasm/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto module = wasm::Module::decode(data, size);
  if (!module) return 0;
  wasm::Store store;
  store.budget->limit = 16 * wasm::kPageSize;
  int polls = 0;
  store.interrupt_check = [&polls] { return ++polls > 2; };
  std::vector<wasm::Extern> imports;
  for (const wasm::Import& im : (*module)->imports) {
    if (im.kind != wasm::Import::Func) return 0;
    wasm::Extern e;
    e.func = store.register_host((*module)->types[im.type_index], 0);
    imports.push_back(e);
  }
  auto inst = wasm::instantiate(store, *module, imports, nullptr);
  if (!inst) return 0;
  std::vector<uint32_t> funcs;
  for (const wasm::ExportValue& e : store.exports(*inst))
    if (e.value.kind == 0) funcs.push_back(e.value.func);
  int depth = 0;
  store.host_call = [&](void*, uint32_t, const wasm::FuncType& type, uint64_t* slots) {
    for (size_t i = 0; i < type.results.size(); ++i) slots[i] = 0;
    if (funcs.empty() || depth >= 8) return wasm::Trap::None;
    const wasm::FuncType* callee = store.func_type(funcs[0]);
    ++depth;
    auto r = store.invoke(funcs[0], std::vector<uint64_t>(callee ? callee->params.size() : 0, 0), nullptr);
    --depth;
    return r ? wasm::Trap::None : r.error();
  };
  for (uint32_t f : funcs) {
    const wasm::FuncType* type = store.func_type(f);
    std::vector<uint64_t> args(type ? type->params.size() : 0, 0);
    polls = 0;
    (void)store.invoke(f, args, nullptr);
  }
  return 0;
}

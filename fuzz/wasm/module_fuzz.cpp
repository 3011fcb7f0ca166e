// Arbitrary bytes through the module reader, validator and translator; a
// module that decodes and needs no imports is instantiated and each exported
// function run with zero arguments, its loops cut short by the interrupt check.
#include <cstddef>
#include <cstdint>

#include "wasm/module.h"
#include "wasm/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto module = wasm::Module::decode(data, size);
  if (!module || !(*module)->imports.empty()) return 0;
  wasm::Store store;
  store.budget->limit = 16 * wasm::kPageSize;
  int polls = 0;
  store.interrupt_check = [&polls] { return ++polls > 2; };
  auto inst = wasm::instantiate(store, *module, {}, nullptr);
  if (!inst) return 0;
  for (const wasm::ExportValue& e : store.exports(*inst)) {
    if (e.value.kind != 0) continue;
    const wasm::FuncType* type = store.func_type(e.value.func);
    std::vector<uint64_t> args(type ? type->params.size() : 0, 0);
    polls = 0;
    (void)store.invoke(e.value.func, args, nullptr);
  }
  return 0;
}

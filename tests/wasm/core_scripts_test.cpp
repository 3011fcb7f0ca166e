// The WebAssembly core test scripts, converted by wast2json at test time and run
// against the module reader, the translator, the store and the interpreter.
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/testdata.h"
#include "wasm/module.h"
#include "wasm/store.h"
#include "wasm/wast.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Files of proposals the engine refuses (SIMD, threads, memory64, multiple
// memories, exceptions, tail calls, GC and typed function references, relaxed
// SIMD, custom page sizes): their modules are expected to be refused.
bool refused_file(const std::string& stem) {
  static const char* kPrefixes[] = {"simd_", "relaxed_", "i8x16_relaxed", "i16x8_relaxed", "i32x4_relaxed", "array",
                                    "struct", "i31", "br_on_", "ref_cast", "ref_test", "ref_eq", "ref_as_non_null",
                                    "call_ref", "return_call", "tag", "throw", "try_table", "type-canon",
                                    "type-equivalence", "type-rec", "type-subtyping", "binary-gc", "memory-multi",
                                    "memory64", "table-sub", "extern"};
  // rfind(p, 0) looks at position 0 alone, so a prefix in the middle of a stem does not count.
  // "array" carries no underscore and therefore takes both "array" and "array_copy".
  for (const char* p : kPrefixes)
    if (stem.rfind(p, 0) == 0) return true;
  return stem.size() > 2 && stem.substr(stem.size() - 2) == "64";
}

// The reader's messages for features of refused proposals.
bool refused_feature(const std::string& message) {
  static const char* kTexts[] = {"multiple memories are not supported", "too many memories", "SIMD",
                                 "shared memories (threads) are not supported", "memory64 is not supported",
                                 "exception tags are not supported", "tail calls are not supported",
                                 "unsupported opcode", "unsupported type form"};
  // Searched for anywhere in the message, so the words around a feature do not matter: "SIMD" is
  // found in "SIMD is not supported" and in "SIMD (v128) is not supported".
  for (const char* t : kTexts)
    if (message.find(t) != std::string::npos) return true;
  return false;
}

// Trap texts of the test scripts, by the engine's trap they stand for.
bool trap_matches(wasm::Trap t, const std::string& text) {
  using wasm::Trap;
  static const std::vector<std::pair<const char*, std::set<Trap>>> kTexts = {
      {"unreachable", {Trap::Unreachable}},
      {"out of bounds memory access", {Trap::MemoryOutOfBounds}},
      {"out of bounds table access", {Trap::TableOutOfBounds}},
      {"undefined element", {Trap::TableOutOfBounds}},
      {"uninitialized element", {Trap::NullFunction}},
      {"indirect call type mismatch", {Trap::SignatureMismatch}},
      {"integer divide by zero", {Trap::DivideByZero}},
      {"integer overflow", {Trap::IntegerOverflow}},
      {"invalid conversion to integer", {Trap::InvalidConversion}},
      {"call stack exhausted", {Trap::StackOverflow}},
      {"data segment dropped", {Trap::MemoryOutOfBounds}},
      {"elements segment dropped", {Trap::TableOutOfBounds}},
  };
  // The first entry that begins the script's text decides, so a script may add detail:
  // "uninitialized element 2" still asks for NullFunction. A text outside the table matches no
  // trap, which makes the assertion fail rather than pass.
  for (const auto& [prefix, traps] : kTexts)
    if (text.rfind(prefix, 0) == 0) return traps.count(t) != 0;
  return false;
}

// The state that one script's commands build up and later commands read. The store is declared
// first and so destroyed last, after the instances and externs made from it.
struct Harness {
  wasm::Store store;
  // Module name, then export name, to the value an import of that pair resolves to. The
  // constructor fills in "spectest", the register commands add the rest.
  std::map<std::string, std::map<std::string, wasm::Extern>> registered;
  std::map<std::string, std::shared_ptr<wasm::Instance>> named;
  // The module that actions without a module name run against; null after a module command that
  // failed.
  std::shared_ptr<wasm::Instance> last;
  fs::path dir;

  Harness() {
    // The spectest functions have no results, so one handler that leaves the slots alone and
    // reports no trap can serve them all.
    store.host_call = [](void*, uint32_t, const wasm::FuncType&, uint64_t*) { return wasm::Trap::None; };
    auto& st = registered["spectest"];  // the host module the scripts import from
    auto host = [&](std::vector<wasm::ValType> params) {
      wasm::Extern e;
      e.kind = 0;
      e.func = store.register_host(wasm::FuncType{std::move(params), {}}, 0);
      return e;
    };
    using namespace wasm;
    st["print"] = host({});
    st["print_i32"] = host({kI32});
    st["print_i64"] = host({kI64});
    st["print_f32"] = host({kF32});
    st["print_f64"] = host({kF64});
    st["print_i32_f32"] = host({kI32, kF32});
    st["print_f64_f64"] = host({kF64, kF64});
    auto global = [](ValType t, uint64_t v) {
      Extern e;
      e.kind = 3;
      e.global = std::make_shared<Global>(Global{v, 0, t});
      return e;
    };
    st["global_i32"] = global(kI32, 666);
    st["global_i64"] = global(kI64, 666);
    // Globals hold raw bits, an f32 in the low 32 bits of the slot, because value_matches compares
    // bit patterns and not numbers.
    st["global_f32"] = global(kF32, std::bit_cast<uint32_t>(666.6f));
    st["global_f64"] = global(kF64, std::bit_cast<uint64_t>(666.6));
    Extern table;
    table.kind = 1;
    // Ten elements, growable to 20; the memory below has one page, growable to two.
    table.table = *Table::create(TableType{Limits{10, 1, 20}, kFuncRef}, 0);
    st["table"] = table;
    Extern mem;
    mem.kind = 2;
    mem.memory = *Memory::create(store.budget, Limits{1, 1, 2});
    st["memory"] = mem;
  }

  std::string read_file(const std::string& name) {
    // Binary mode keeps the module's bytes as they are. A file that cannot be opened gives an
    // empty string, not an error of its own.
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  wasm::Decoded<std::shared_ptr<const wasm::Module>> decode(const std::string& file) {
    std::string bytes = read_file(file);
    return wasm::Module::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  // Instantiates with imports resolved by name; the error text on failure.
  std::expected<std::shared_ptr<wasm::Instance>, std::string> instantiate(const std::shared_ptr<const wasm::Module>& m,
                                                                          bool& linking_failed) {
    std::vector<wasm::Extern> imports;
    // Cleared first because callers pass an uninitialised bool. With an error returned, true means
    // the imports did not fit and false means a later step failed; the unlinkable and
    // uninstantiable assertions are told apart by this.
    linking_failed = false;
    for (const wasm::Import& im : m->imports) {
      auto mod = registered.find(im.module);
      // Looked up with find and count first, since the [] further down would insert an empty
      // extern for an unknown field.
      if (mod == registered.end() || !mod->second.count(im.field)) {
        linking_failed = true;
        return std::unexpected("unknown import");
      }
      const wasm::Extern& e = mod->second[im.field];
      // Compares the kind alone. Link errors that wasm::instantiate itself reports set the flag as
      // well.
      if (e.kind != uint8_t(im.kind)) {
        linking_failed = true;
        return std::unexpected("incompatible import type");
      }
      imports.push_back(e);
    }
    auto inst = wasm::instantiate(store, m, imports, nullptr);
    if (!inst) {
      linking_failed = inst.error().kind == wasm::InstantiateError::Link;
      return std::unexpected(inst.error().message);
    }
    return *inst;
  }

  // Null when the named module is unknown or the current module failed; perform() then reports the
  // action as not found.
  std::shared_ptr<wasm::Instance> target(const json& action) {
    if (action.contains("module")) {
      auto it = named.find(action["module"].get<std::string>());
      return it == named.end() ? nullptr : it->second;
    }
    return last;
  }
};

// The scripts give numbers, floats included, as the decimal text of their bits. References are
// shifted by one so that 0 stays free for null: externref 0 becomes 1. A value that is absent also
// becomes 0.
uint64_t parse_value(const json& v) {
  std::string type = v["type"];
  if (!v.contains("value")) return 0;
  std::string s = v["value"].is_string() ? v["value"].get<std::string>() : std::string();
  if (s == "null") return 0;
  if (type == "externref" || type == "funcref") return std::stoull(s) + 1;
  return std::stoull(s);
}

bool value_matches(const json& expected, uint64_t got) {
  std::string type = expected["type"];
  if (type == "v128") return false;
  std::string s = expected.contains("value") && expected["value"].is_string() ? expected["value"].get<std::string>() : "";
  // A NaN has all exponent bits set and a fraction other than zero; infinity, 0x7F800000, fails
  // the second half of the test.
  if (type == "f32" && s.rfind("nan:", 0) == 0) {
    uint32_t b = uint32_t(got);
    if ((b & 0x7F800000u) != 0x7F800000u || !(b & 0x007FFFFFu)) return false;
    // Arithmetic asks just for the top fraction bit, whatever the sign and payload. Canonical
    // ignores the sign and wants the rest exact: 0xFFC00000 passes both, 0x7FC00001 is arithmetic
    // only.
    return s == "nan:arithmetic" ? (b & 0x00400000u) != 0 : (b & 0x7FFFFFFFu) == 0x7FC00000u;
  }
  if (type == "f64" && s.rfind("nan:", 0) == 0) {
    uint64_t b = got;
    if ((b & 0x7FF0000000000000ull) != 0x7FF0000000000000ull || !(b & 0x000FFFFFFFFFFFFFull)) return false;
    return s == "nan:arithmetic" ? (b & 0x0008000000000000ull) != 0 : (b & 0x7FFFFFFFFFFFFFFFull) == 0x7FF8000000000000ull;
  }
  // A reference type without a value stands for any reference that is not null.
  if ((type == "funcref" || type == "externref") && !expected.contains("value")) return got != 0;
  // A funcref's number is not compared, only that it is not null; an externref goes on to the
  // exact comparison.
  if (type == "funcref" && s != "null") return got != 0;
  return parse_value(expected) == got;
}

// Runs one action: the results, or the trap that ended it (Trap::None with an
// empty text when the action itself could not be found).
std::expected<std::vector<uint64_t>, wasm::Trap> perform(Harness& h, const json& action, bool& found) {
  found = false;
  auto inst = h.target(action);
  if (!inst) return std::unexpected(wasm::Trap::None);
  std::string field = action["field"];
  for (const wasm::ExportValue& e : h.store.exports(inst)) {
    if (e.name != field) continue;
    // Set before the run, so the caller can tell a trap inside the function from an export that
    // does not exist.
    found = true;
    if (action["type"] == "get") {
      if (e.value.kind != 3) return std::unexpected(wasm::Trap::None);
      return std::vector<uint64_t>{e.value.global->value};
    }
    std::vector<uint64_t> args;
    for (const json& a : action["args"]) args.push_back(parse_value(a));
    return h.store.invoke(e.value.func, args, nullptr);
  }
  return std::unexpected(wasm::Trap::None);
}

class WasmCoreScripts : public testing::TestWithParam<std::string> {};

TEST_P(WasmCoreScripts, Script) {
  LARKSPAN_SUITE_DIR(suite, "wasm-spec");
  const std::string stem = GetParam();
  fs::path wast = suite / (stem + ".wast");
  // Skipped, not failed, so a suite that lacks this script does not break the run.
  if (!fs::exists(wast)) GTEST_SKIP() << "no " << wast;
  fs::path out = fs::path(LARKSPAN_WASM_SCRIPTS_OUT) / stem;
  fs::path json_path;
  std::vector<int> dropped;
  // Source lines of module commands that lost fields in the conversion; matched against the line
  // of each module command below.
  std::set<int> altered;
  std::string error;
  ASSERT_TRUE(wasmtest::convert(wast, out, json_path, dropped, altered, error)) << error;
  std::ifstream in(json_path);
  json script = json::parse(in);
  bool refused = refused_file(stem);
  testsupport::Tally tally("wasm core " + stem,
                           testsupport::load_expected_differences(testsupport::source_path("tests/wasm/expected.txt")));
  Harness h;
  h.dir = out;
  size_t refused_modules = 0, lost = 0, messages_same = 0, messages_differ = 0;
  bool module_ok = false;
  // The current module lost fields to the converter, or depends on one that did:
  // its later failures are not the engine's.
  bool diverged = false;
  // Only failures are excused while diverged; a success is recorded either way.
  auto record = [&](const std::string& id, bool ok, const std::string& detail) {
    if (!ok && diverged)
      ++lost;
    else
      tally.record(id, ok, detail);
  };
  for (const json& cmd : script["commands"]) {
    std::string type = cmd["type"];
    int line = cmd["line"].get<int>();
    std::string id = stem + ".wast:" + std::to_string(line);
    if (type == "module") {
      // Reset before decoding, so that after a failed module the unnamed actions are skipped
      // instead of running against the module before it.
      module_ok = false;
      diverged = altered.count(line) != 0;
      h.last = nullptr;
      auto m = h.decode(cmd["filename"]);
      if (!m) {
        // Counted but not recorded, since refusing these modules is the expected outcome.
        if (refused || refused_feature(m.error().message)) {
          ++refused_modules;
          continue;
        }
        record(id, false, "module refused: " + m.error().text());
        continue;
      }
      bool link_failed;
      auto inst = h.instantiate(*m, link_failed);
      if (!inst) {
        // The form the converter dropped may have been the module that exports this name. The flag
        // is set before record() so that this failure already counts as lost.
        if (!dropped.empty() && inst.error() == "unknown import") diverged = true;
        record(id, false, "instantiation failed: " + inst.error());
        continue;
      }
      module_ok = true;
      h.last = *inst;
      if (cmd.contains("name")) h.named[cmd["name"]] = *inst;
      if (!refused) tally.record(id, true, "");
    } else if (type == "register") {
      // An unknown name leaves a null entry in the map, which target() answers just like a name
      // that is not there.
      auto inst = cmd.contains("name") ? h.named[cmd["name"]] : h.last;
      if (!inst) continue;
      // Exports are merged into what the name already holds; an equal field name is overwritten.
      auto& reg = h.registered[cmd["as"]];
      for (auto& e : h.store.exports(inst)) reg[e.name] = e.value;
    } else if (type == "assert_return" || type == "action") {
      // The module's own failure is already accounted for, so the actions that depend on it are
      // passed over. An action that names another module still runs.
      if (!module_ok && !cmd["action"].contains("module")) continue;
      bool found;
      auto r = perform(h, cmd["action"], found);
      if (!found && !dropped.empty()) diverged = true;
      if (!r) {
        record(id, false, found ? std::string("trapped: ") + wasm::trap_text(r.error()) : "no such export");
        continue;
      }
      bool ok = true;
      if (type == "assert_return") {
        const json& exp = cmd["expected"];
        // The count is compared first, which also keeps (*r)[i] in range.
        ok = exp.size() == r->size();
        for (size_t i = 0; ok && i < exp.size(); ++i) {
          if (exp[i].contains("either")) {
            bool any = false;
            for (const json& alt : exp[i]["either"]) any = any || value_matches(alt, (*r)[i]);
            ok = any;
          } else {
            ok = value_matches(exp[i], (*r)[i]);
          }
        }
      }
      record(id, ok, ok ? "" : "wrong result");
    } else if (type == "assert_trap" || type == "assert_exhaustion") {
      if (!module_ok && !cmd["action"].contains("module")) continue;
      bool found;
      auto r = perform(h, cmd["action"], found);
      if (!found && !dropped.empty()) diverged = true;
      // An export that was not found is no trap, so it cannot satisfy the assertion.
      bool ok = !r && found && trap_matches(r.error(), cmd["text"]);
      record(id, ok, r ? "no trap" : std::string("trap: ") + wasm::trap_text(r.error()) + ", expected " + cmd["text"].get<std::string>());
    } else if (type == "assert_invalid" || type == "assert_malformed") {
      if (cmd["module_type"] != "binary") continue;  // text-only cases
      auto m = h.decode(cmd["filename"]);
      if (!m) {
        std::string want = cmd["text"], got = m.error().message;
        // Either text may be the longer one: "unknown memory" and "unknown memory 0" count as the
        // same. A different text is only counted; the assertion needs no more than the refusal.
        bool same = got.rfind(want, 0) == 0 || want.rfind(got, 0) == 0;
        (same ? messages_same : messages_differ)++;
        if (std::getenv("LARKSPAN_WASM_MESSAGES") && !same) std::printf("%s: %s | %s\n", id.c_str(), want.c_str(), got.c_str());
      }
      // Goes past record(): this module stands alone, so trouble with the current module does not
      // excuse it.
      tally.record(id, !m, m ? "accepted" : "");
    } else if (type == "assert_unlinkable" || type == "assert_uninstantiable") {
      // Leaves last and module_ok untouched, so the actions that follow still address the module
      // before this one.
      auto m = h.decode(cmd["filename"]);
      if (!m) {
        if (!refused && !refused_feature(m.error().message)) record(id, false, "module refused: " + m.error().text());
        continue;
      }
      bool link_failed;
      auto inst = h.instantiate(*m, link_failed);
      // Failing is not enough, it has to fail at the right step: at linking for assert_unlinkable,
      // after it for assert_uninstantiable.
      bool ok = !inst && (type == "assert_unlinkable" ? link_failed : !link_failed);
      record(id, ok, inst ? "instantiated" : inst.error());
    }
  }
  std::printf("wasm core %s: %zu forms unreadable to wast2json (%zu later failures laid to them), %zu modules of refused "
              "proposals, rejection texts %zu same, %zu differ\n",
              stem.c_str(), dropped.size(), lost, refused_modules, messages_same, messages_differ);
}

std::vector<std::string> script_names() {
  std::vector<std::string> names;
  auto dir = testsupport::suite_dir("wasm-spec");
  // Without the suite one name is still returned, so that the test exists and can be listed.
  if (!dir) return {"address"};
  for (const auto& p : testsupport::suite_files(*dir, ".wast")) names.push_back(p.stem().string());
  return names;
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  // GoogleTest takes only letters, digits and underscores in a parameter name: "type-canon"
  // becomes "type_canon". Stems that differ in punctuation alone would collide. The cast keeps
  // negative chars away from isalnum.
  for (char& c : s)
    if (!std::isalnum(uint8_t(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Core, WasmCoreScripts, testing::ValuesIn(script_names()), test_name);

}  // namespace

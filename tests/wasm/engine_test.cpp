// The module reader, the translator's register code and the interpreter on small hand-assembled modules.
#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "wasm/module.h"
#include "wasm/reader.h"
#include "wasm/store.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins byte strings in order; the modules below are nested calls of this and section().
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes the id, the payload's length as an unsigned LEB128 number, then the payload. The length
// is computed here, so a case can change its payload without touching a size byte.
Bytes section(uint8_t id, const Bytes& payload) {
  Bytes out{id};
  uint32_t n = uint32_t(payload.size());
  // Seven bits at a time, lowest first, with the top bit set while more follow: 200 gives 0xC8
  // 0x01. The do loop writes one zero byte for an empty payload, where a while loop would write
  // none.
  do {
    uint8_t b = n & 0x7F;
    n >>= 7;
    out.push_back(n ? b | 0x80 : b);
  } while (n);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The magic bytes and binary version 1. These eight bytes put the first section's id at offset 8,
// its length at 9 and, for payloads under 128 bytes, its payload at 10; the offsets expected below
// count from there.
const Bytes kHeader = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};

// A module of one function of type `type` (a type-section entry) with `body`
// (local declarations and code, up to its end), exported as "f", with one page of memory.
Bytes one_function(const Bytes& type, const Bytes& body) {
  // The body's length is written as a single byte, so a body has to stay under 128 bytes.
  Bytes code = cat({{0x01, uint8_t(body.size())}, body});
  // Sections follow in ascending id order, as the reader demands. The memory has a minimum of one
  // page and no maximum, and the export refers to function 0.
  return cat({kHeader, section(1, cat({{0x01}, type})), section(3, {0x01, 0x00}), section(5, {0x01, 0x00, 0x01}),
              section(7, {0x01, 0x01, 'f', 0x00, 0x00}), section(10, code)});
}

wasm::Decoded<std::shared_ptr<const wasm::Module>> decode(const Bytes& b) { return wasm::Module::decode(b.data(), b.size()); }

// LEB128 limits of the three integer readers: the largest and smallest values, bits beyond the
// type's width, numbers that are too long and input that ends early.
TEST(WasmReader, Integers) {
  struct Case {
    Bytes bytes;
    char kind;  // 'u' u32, 'i' i32, 'l' i64
    int64_t value;
    const char* error;
    uint64_t offset;
  };
  // The fifth byte of a 32-bit number supplies bits 28 to 31. 0x0F gives 0xF0000000, while 0x10
  // would set bit 32 and is too large. For signed numbers the spare bits must repeat the sign:
  // 0x78 sets bit 31 and agrees, 0x70 leaves it clear and does not. The tenth byte of an i64 holds
  // bit 63 alone, so 0x7F fits and 0x01 fails.
  const Case cases[] = {
      {{0x80, 0x80, 0x80, 0x80, 0x0F}, 'u', 0xF0000000, nullptr, 0},
      {{0x80, 0x80, 0x80, 0x80, 0x10}, 'u', 0, "integer too large", 5},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x8F}, 'u', 0, "integer representation too long", 5},
      {{0x80}, 'u', 0, "unexpected end of section or function", 1},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, 'i', 2147483647, nullptr, 0},
      {{0x80, 0x80, 0x80, 0x80, 0x78}, 'i', -2147483648LL, nullptr, 0},
      {{0x80, 0x80, 0x80, 0x80, 0x70}, 'i', 0, "integer too large", 5},
      {{0x7F}, 'i', -1, nullptr, 0},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 'l', -1, nullptr, 0},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 'l', 0, "integer too large", 10},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, 'l', INT64_MIN, nullptr, 0},
  };
  for (const Case& c : cases) {
    wasm::Reader r(c.bytes.data(), c.bytes.size());
    int64_t v = 0;
    std::optional<wasm::DecodeError> err;
    if (c.kind == 'u') {
      auto x = r.read_u32();
      // Both arms are cast to void because value and error differ in type and a conditional
      // expression needs a common one.
      x ? void(v = *x) : void(err = x.error());
    } else if (c.kind == 'i') {
      auto x = r.read_i32();
      x ? void(v = *x) : void(err = x.error());
    } else {
      auto x = r.read_i64();
      x ? void(v = *x) : void(err = x.error());
    }
    // These cases have no names, so the bytes themselves identify the one that failed.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    if (c.error) {
      // A fatal check, since err is dereferenced next.
      ASSERT_TRUE(err);
      EXPECT_EQ(err->message, c.error);
      EXPECT_EQ(err->offset, c.offset);
    } else {
      ASSERT_FALSE(err) << err->text();
      EXPECT_EQ(v, c.value);
    }
  }
}

// Decodes whole modules with one fault each, and a few that are correct, and checks the message
// together with the byte offset where the reader gave up.
TEST(WasmReader, ModuleFaults) {
  const Bytes empty_type = {0x60, 0x00, 0x00};
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;  // nullptr: decodes
    uint64_t offset;
  };
  // Most offsets point just past the item at fault. In "memory too large" the minimum 0x81 0x80
  // 0x04 is 65537, one page over, in bytes 12 to 14, so the error is at 15. The table's minimum,
  // 0x81 0xAD 0xE2 0x04, is 10000001. Faults between sections, such as functions without code,
  // appear at the module's end: 8 header bytes, 6 of types and 4 of functions make 18.
  const Case cases[] = {
      {"empty module", kHeader, nullptr, 0},
      {"magic only", {0x00, 0x61, 0x73, 0x6D}, "unknown binary version", 4},
      {"version 2", {0x00, 0x61, 0x73, 0x6D, 0x02, 0x00, 0x00, 0x00}, "unknown binary version", 4},
      {"three bytes", {0x00, 0x61, 0x73}, "magic header not detected", 0},
      {"section id 13", cat({kHeader, section(13, {})}), "malformed section id 13", 10},
      {"type after import", cat({kHeader, section(2, {0x00}), section(1, {0x00})}), "unexpected content after last section", 13},
      {"data count after code", cat({kHeader, section(10, {0x00}), section(12, {0x00})}), "unexpected content after last section", 13},
      {"functions without code", cat({kHeader, section(1, cat({{0x01}, empty_type})), section(3, {0x01, 0x00})}),
       "function and code section have inconsistent lengths", 18},
      {"data count without data", cat({kHeader, section(12, {0x02})}), "data count and data section have inconsistent lengths", 11},
      {"memories count 2", cat({kHeader, section(5, {0x02, 0x00, 0x00, 0x00, 0x00})}), "too many memories", 11},
      {"shared memory", cat({kHeader, section(5, {0x01, 0x03, 0x01, 0x01})}), "shared memories (threads) are not supported", 12},
      {"memory64", cat({kHeader, section(5, {0x01, 0x04, 0x01})}), "memory64 is not supported", 12},
      {"limits flag 8", cat({kHeader, section(5, {0x01, 0x08, 0x01})}), "integer too large", 12},
      {"memory too large", cat({kHeader, section(5, {0x01, 0x00, 0x81, 0x80, 0x04})}), "memory size must be at most 65536", 15},
      {"max below min", cat({kHeader, section(5, {0x01, 0x01, 0x02, 0x01})}), "size minimum must not be greater than maximum", 14},
      {"table over the limit", cat({kHeader, section(4, {0x01, 0x70, 0x00, 0x81, 0xAD, 0xE2, 0x04})}),
       "table size exceeds the implementation limit", 17},
      {"v128 global", cat({kHeader, section(6, {0x01, 0x7B, 0x00, 0x0B})}), "SIMD (v128) is not supported", 11},
      {"exception tag import", cat({kHeader, section(2, {0x01, 0x00, 0x00, 0x04, 0x00})}), "exception tags are not supported", 14},
      {"global reads a defined global",
       cat({kHeader, section(6, {0x02, 0x7F, 0x00, 0x41, 0x01, 0x0B, 0x7F, 0x00, 0x23, 0x00, 0x0B})}), "unknown global", 20},
      {"const expr of two values", cat({kHeader, section(6, {0x01, 0x7F, 0x00, 0x41, 0x01, 0x41, 0x02, 0x0B})}),
       "type mismatch in constant expression", 18},
      {"extended const", cat({kHeader, section(6, {0x01, 0x7F, 0x00, 0x41, 0x01, 0x41, 0x02, 0x6A, 0x0B})}), nullptr, 0},
      {"duplicate export", cat({kHeader, section(5, {0x01, 0x00, 0x00}), section(7, {0x02, 0x01, 'a', 0x02, 0x00, 0x01, 'a', 0x02, 0x00})}),
       "duplicate export name", 24},
      {"active data without memory", cat({kHeader, section(11, {0x01, 0x00, 0x41, 0x00, 0x0B, 0x00})}), "unknown memory 0", 12},
      {"data flags 3", cat({kHeader, section(11, {0x01, 0x03})}), "malformed data segment kind", 12},
      {"start with a parameter",
       cat({kHeader, section(1, {0x01, 0x60, 0x01, 0x7F, 0x00}), section(3, {0x01, 0x00}), section(8, {0x00}),
            section(10, {0x01, 0x02, 0x00, 0x0B})}),
       "start function must have type [] -> []", 22},
  };
  for (const Case& c : cases) {
    auto m = decode(c.bytes);
    // Correct modules leave the loop here, because m.error() may only be read on a failure. In the
    // check below the streamed text is evaluated only when the check fails.
    if (!c.error) {
      EXPECT_TRUE(m) << c.name << ": " << m.error().text();
      continue;
    }
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error().message, c.error) << c.name;
    EXPECT_EQ(m.error().offset, c.offset) << c.name;
  }
}

// A type entry: 0x60 for a function, two parameters of type i32 (0x7F), one i32 result.
const Bytes kI32I32ToI32 = {0x60, 0x02, 0x7F, 0x7F, 0x01, 0x7F};

TEST(WasmTranslate, RegisterCode) {
  // Bodies of a function (i32, i32) -> i32 with one extra i32 local (slot 2),
  // and the operation codes they translate into.
  struct Case {
    const char* name;
    Bytes code;  // after the local declarations, up to the end
    std::vector<uint8_t> ops;
  };
  using namespace wasm;
  // Local reads emit no code of their own; their slots become operands. So "add into a local" is
  // one add that writes slot 2 and a return that reads it. Signed division by 0 or -1 keeps the
  // checked form because it can trap, while unsigned division by 0xFFFFFFFF cannot. The shift
  // fuses only directly before the add. "swap" needs a third copy, as slot 0 is overwritten while
  // its old value is still on the operand stack.
  const Case cases[] = {
      {"add into a local", {0x20, 0x00, 0x20, 0x01, 0x6A, 0x21, 0x02, 0x20, 0x02, 0x0B}, {kI32Add, kReturnOne}},
      {"add of a constant", {0x20, 0x00, 0x41, 0x05, 0x6A, 0x0B}, {kI32AddImm, kReturnOne}},
      {"constant minus a local", {0x41, 0x05, 0x20, 0x00, 0x6B, 0x0B}, {kConst32, kI32Sub, kReturnOne}},
      {"division by zero stays checked", {0x20, 0x00, 0x41, 0x00, 0x6D, 0x0B}, {kConst32, kI32DivS, kReturnOne}},
      {"division by -1 stays checked", {0x20, 0x00, 0x41, 0x7F, 0x6D, 0x0B}, {kConst32, kI32DivS, kReturnOne}},
      {"unsigned division by -1", {0x20, 0x00, 0x41, 0x7F, 0x6E, 0x0B}, {kI32DivUImm, kReturnOne}},
      {"scaled index", {0x20, 0x00, 0x20, 0x01, 0x41, 0x02, 0x74, 0x6A, 0x0B}, {kI32AddShl, kReturnOne}},
      {"shift not just before the add", {0x20, 0x01, 0x41, 0x02, 0x74, 0x20, 0x00, 0x6A, 0x0B}, {kI32ShlImm, kI32Add, kReturnOne}},
      {"scaled load", {0x20, 0x00, 0x20, 0x01, 0x41, 0x02, 0x74, 0x6A, 0x28, 0x02, 0x08, 0x0B}, {kI32LoadAddShl, kReturnOne}},
      {"add of a constant before a load", {0x20, 0x00, 0x41, 0x04, 0x6A, 0x28, 0x02, 0x00, 0x0B}, {kI32AddImm, kI32Load, kReturnOne}},
      {"8-byte loads do not fuse", {0x20, 0x00, 0x20, 0x01, 0x6A, 0x29, 0x03, 0x00, 0xA7, 0x0B}, {kI32Add, kI64Load, kI32WrapI64, kReturnOne}},
      {"compare and branch",
       {0x02, 0x40, 0x20, 0x00, 0x20, 0x01, 0x48, 0x0D, 0x00, 0x0B, 0x41, 0x00, 0x0B},
       {kBrIfI32LtS, kConst32, kReturnOne}},
      {"if on eqz", {0x20, 0x00, 0x45, 0x04, 0x40, 0x0B, 0x41, 0x00, 0x0B}, {kBrIf, kConst32, kReturnOne}},
      {"set a local to itself", {0x20, 0x00, 0x21, 0x00, 0x41, 0x00, 0x0B}, {kConst32, kReturnOne}},
      {"swap", {0x20, 0x00, 0x20, 0x01, 0x21, 0x00, 0x21, 0x01, 0x41, 0x00, 0x0B}, {kCopy, kCopy, kCopy, kConst32, kReturnOne}},
      {"constant true if", {0x41, 0x01, 0x04, 0x40, 0x05, 0x0B, 0x41, 0x00, 0x0B}, {kBr, kConst32, kReturnOne}},
      {"constant false br_if", {0x02, 0x40, 0x41, 0x00, 0x0D, 0x00, 0x0B, 0x41, 0x00, 0x0B}, {kConst32, kReturnOne}},
      {"unreachable then anything", {0x00, 0x6A, 0x1A, 0x0B}, {kUnreachable}},
  };
  for (const Case& c : cases) {
    // One group of one i32 local, which becomes slot 2 behind the two parameters.
    Bytes body = cat({{0x01, 0x01, 0x7F}, c.code});
    auto m = decode(one_function(kI32I32ToI32, body));
    ASSERT_TRUE(m) << c.name << ": " << m.error().text();
    std::vector<uint8_t> ops;
    // Only the operation codes are compared; wrong slots or immediates would not show here but in
    // the execution tests.
    for (const Instr& i : (*m)->bodies[0].code) ops.push_back(i.op);
    EXPECT_EQ(ops, c.ops) << c.name;
  }
}

// Bodies the translator has to refuse, in a function (i32) -> i32 with one extra i32 local. The
// messages are checked, the offsets are not.
TEST(WasmTranslate, BodyFaults) {
  struct Case {
    Bytes code;
    const char* error;
  };
  // The locals are 0 and 1, so index 9 is unknown. Alignment is a power of two: 3 means 8 bytes,
  // more than the 4 an i32 load reads. After unreachable the operand stack accepts missing values
  // but not surplus ones, so a block with one result and two constants is still refused. The last
  // case has one end too many.
  const Case cases[] = {
      {{0x06, 0x0B}, "unsupported opcode 0x06 (exceptions or tail calls)"},
      {{0x27, 0x0B}, "illegal opcode 0x27"},
      {{0x12, 0x00, 0x0B}, "tail calls are not supported"},
      {{0xFD, 0x00, 0x0B}, "SIMD is not supported"},
      {{0xFC, 0x14, 0x0B}, "illegal opcode 0xfc 20"},
      {{0xFC, 0x12, 0x0B}, "unsupported 0xfc instruction"},
      {{0x02, 0x7F, 0x00, 0x41, 0x01, 0x41, 0x02, 0x0B, 0x0B}, "type mismatch: values remaining on stack at end of block"},
      {{0x41, 0x00, 0xD1, 0x0B}, "type mismatch: expected a reference"},
      {{0x20, 0x00, 0x28, 0x03, 0x00, 0x0B}, "alignment must not be larger than natural"},
      {{0x3F, 0x01, 0x0B}, "multiple memories are not supported"},
      {{0x42, 0x00, 0x0B}, "type mismatch: expected i32, found i64"},
      {{0x20, 0x09, 0x0B}, "unknown local"},
      {{0x0C, 0x05, 0x0B}, "unknown label"},
      {{0x41, 0x00, 0x0B, 0x0B}, "operators remaining after end of function"},
  };
  for (const Case& c : cases) {
    Bytes body = cat({{0x01, 0x01, 0x7F}, c.code});
    auto m = decode(one_function({0x60, 0x01, 0x7F, 0x01, 0x7F}, body));
    // The expected message doubles as the case's name in the output.
    ASSERT_FALSE(m) << c.error;
    EXPECT_EQ(m.error().message, c.error);
  }
}

// A module decoded and instantiated in a store of its own, ready to call its first export. The
// store is declared before the instance and so outlives it.
struct Loaded {
  wasm::Store store;
  std::shared_ptr<wasm::Instance> inst;
  uint32_t f = 0;

  // Uses ADD_FAILURE and return, because the fatal ASSERT macros cannot be used in a constructor.
  // After a failure inst stays null and f stays 0, and the test body goes on.
  explicit Loaded(const Bytes& module) {
    auto m = decode(module);
    if (!m) {
      ADD_FAILURE() << m.error().text();
      return;
    }
    auto i = wasm::instantiate(store, *m, {}, nullptr);
    if (!i) {
      ADD_FAILURE() << i.error().message;
      return;
    }
    inst = *i;
    // Takes the first export, which in modules from one_function() is "f", the only one. The
    // handle is the one store.invoke() expects.
    f = store.exports(inst)[0].value.func;
  }
  std::expected<std::vector<uint64_t>, wasm::Trap> call(std::vector<uint64_t> args) { return store.invoke(f, args, nullptr); }
};

TEST(WasmExec, Arithmetic) {
  // Puts a float into an argument slot as its bits, with the upper 32 bits zero.
  auto f32 = [](float x) { return uint64_t(std::bit_cast<uint32_t>(x)); };
  struct Case {
    const char* name;
    Bytes type, code;
    std::vector<uint64_t> args;
    // Decides which check applies: with a result the trap field is ignored, without one the trap
    // must match.
    std::optional<uint64_t> result;  // none: traps with `trap`
    wasm::Trap trap;
  };
  const Bytes ii_i = kI32I32ToI32, ff_f = {0x60, 0x02, 0x7D, 0x7D, 0x01, 0x7D}, f_i = {0x60, 0x01, 0x7D, 0x01, 0x7F};
  // Each body starts with 0x00, no local declarations, and ends with 0x0B.
  const Bytes div = {0x00, 0x20, 0x00, 0x20, 0x01, 0x6D, 0x0B}, rem = {0x00, 0x20, 0x00, 0x20, 0x01, 0x6F, 0x0B};
  const Bytes fmin = {0x00, 0x20, 0x00, 0x20, 0x01, 0x96, 0x0B}, trunc = {0x00, 0x20, 0x00, 0xA8, 0x0B};
  const Bytes load = {0x00, 0x20, 0x00, 0x28, 0x02, 0x00, 0x0B};
  const Bytes load_off = {0x00, 0x20, 0x00, 0x28, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x0B};
  // -2^31 / -1 would be 2^31, which an i32 cannot hold, so it traps, while the remainder is simply
  // 0. Likewise 2^31 cannot be truncated to i32 but -2^31 can. A 4-byte load at 65532 ends exactly
  // at the page's end, 65536; at 65533 it would need one byte more. The two zeros are compared as
  // bits, as == on floats would not tell them apart.
  const Case cases[] = {
      {"div_s overflow", ii_i, div, {0x80000000, 0xFFFFFFFF}, std::nullopt, wasm::Trap::IntegerOverflow},
      {"rem_s by -1", ii_i, rem, {0x80000000, 0xFFFFFFFF}, 0, {}},
      {"div by zero", ii_i, div, {7, 0}, std::nullopt, wasm::Trap::DivideByZero},
      {"min of +0 and -0", ff_f, fmin, {f32(0.0f), f32(-0.0f)}, f32(-0.0f), {}},
      {"trunc of NaN", f_i, trunc, {0x7FC00000}, std::nullopt, wasm::Trap::InvalidConversion},
      {"trunc of 2^31", f_i, trunc, {f32(2147483648.0f)}, std::nullopt, wasm::Trap::IntegerOverflow},
      {"trunc of -2^31", f_i, trunc, {f32(-2147483648.0f)}, 0x80000000, {}},
      {"load at the end", {0x60, 0x01, 0x7F, 0x01, 0x7F}, load, {65532}, 0, {}},
      {"load past the end", {0x60, 0x01, 0x7F, 0x01, 0x7F}, load, {65533}, std::nullopt, wasm::Trap::MemoryOutOfBounds},
      {"address and offset do not wrap", {0x60, 0x01, 0x7F, 0x01, 0x7F}, load_off, {0xFFFFFFFF}, std::nullopt, wasm::Trap::MemoryOutOfBounds},
  };
  for (const Case& c : cases) {
    // A fresh store and memory for each case, so no case sees what another left behind.
    Loaded run(one_function(c.type, c.code));
    auto r = run.call(c.args);
    if (c.result) {
      ASSERT_TRUE(r) << c.name << ": " << wasm::trap_text(r.error());
      EXPECT_EQ((*r)[0], *c.result) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.trap) << c.name;
    }
  }
}

TEST(WasmExec, EndlessLoopStopsAtTheDeadline) {
  // A loop whose body is a branch to its own start: it makes no calls, so the interpreter has to
  // ask for the interrupt on the branch back.
  Loaded run(one_function({0x60, 0x00, 0x00}, {0x00, 0x03, 0x40, 0x0C, 0x00, 0x0B, 0x0B}));
  int asked = 0;
  // Says stop at the third question. The count checked at the end shows that the interpreter goes
  // on after a "no" and does not ask again after the "yes".
  run.store.interrupt_check = [&] { return ++asked >= 3; };
  auto r = run.call({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), wasm::Trap::Interrupted);
  EXPECT_EQ(asked, 3);
}

TEST(WasmExec, EndlessRecursionExhaustsTheStack) {
  // The function calls itself as its first act and has no way out, so only the stack limit can end
  // it.
  Loaded run(one_function({0x60, 0x00, 0x00}, {0x00, 0x10, 0x00, 0x0B}));
  auto r = run.call({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), wasm::Trap::StackOverflow);
}

// A host function that calls back into the module, call after call: every
// nested call's stack is charged to the budget, at what its frames need, so a
// budget too small for a hundred of them stops the calls with the stack
// overflow, and the budget gets everything back once the store goes.
TEST(WasmExec, NestedCallsChargeTheirStacks) {
  // (import "m" "f" (func $f (param i32) (result i32)))
  // (func (export "g") (param i32) (result i32) local.get 0 call $f)
  const Bytes reenter = cat({kHeader, section(1, {0x01, 0x60, 0x01, 0x7F, 0x01, 0x7F}),
                             section(2, {0x01, 0x01, 'm', 0x01, 'f', 0x00, 0x00}), section(3, {0x01, 0x00}),
                             section(7, {0x01, 0x01, 'g', 0x00, 0x01}),
                             section(10, {0x01, 0x06, 0x00, 0x20, 0x00, 0x10, 0x00, 0x0B})});
  struct Case {
    uint64_t limit;
    std::optional<uint64_t> result;  // none: the calls end in the stack overflow
  };
  // g(1) calls the host, which calls g(2), and so on to g(100): a hundred nested calls. 200 << 10
  // is 204800 bytes, or 2048 for each of them.
  for (const Case c : {Case{wasm::kDefaultBudget, 100}, Case{200 << 10, std::nullopt}}) {
    auto budget = std::make_shared<wasm::MemoryBudget>(c.limit);
    uint64_t deepest = 0;
    {
      // The store lives in an inner block while the budget is held outside, so what the budget got
      // back can be read after the store is gone.
      wasm::Store store(budget);
      wasm::Extern f;
      f.func = store.register_host(wasm::FuncType{{wasm::kI32}, {wasm::kI32}}, 0);
      auto inst = wasm::instantiate(store, *decode(reenter), {f}, nullptr);
      ASSERT_TRUE(inst);
      uint32_t g = store.exports(*inst)[0].value.func;
      // Set only after instantiation, since the handler needs g. slots[0] holds the argument on
      // entry and has to hold the result on return.
      store.host_call = [&](void*, uint32_t, const wasm::FuncType&, uint64_t* slots) {
        // The deepest call leaves its slot unchanged, so 100 is the result, and each outer level
        // hands it on. The budget is read here, while all the stacks still exist.
        if (slots[0] == 100) {
          deepest = budget->used();
          return wasm::Trap::None;
        }
        auto r = store.invoke(g, {slots[0] + 1}, nullptr);
        // The inner trap is passed on as the host call's own, which carries the stack overflow out
        // through every level to the first invoke.
        if (!r) return r.error();
        slots[0] = (*r)[0];
        return wasm::Trap::None;
      };
      auto r = store.invoke(g, {1}, nullptr);
      if (c.result) {
        ASSERT_TRUE(r) << wasm::trap_text(r.error());
        EXPECT_EQ((*r)[0], *c.result);
        // Wide bounds, from 6400 to 1638400 bytes in all, so the frame layout may change without
        // breaking the test.
        EXPECT_GE(deepest, 100 * 64u) << "each of the hundred stacks is charged";
        EXPECT_LE(deepest, 100 * 16384u) << "no stack is larger than its calls need";
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), wasm::Trap::StackOverflow);
      }
    }
    // Holds in the overflow case too: stacks given up because of a trap must also be returned to
    // the budget.
    EXPECT_EQ(budget->used(), 0u);
  }
}

// A memory grown a page at a time four thousand times: each growth answers the
// old length and adds a page that reads 0, and what was written stays.
TEST(WasmStore, GrowingAPageAtATime) {
  // The zeros in the limits mean no maximum, so growth is bounded by the budget and the address
  // space.
  wasm::Store store;
  auto m = *wasm::Memory::create(store.budget, wasm::Limits{1, 0, 0});
  for (uint32_t i = 1; i <= 4000; ++i) {
    ASSERT_EQ(m->grow(1), std::optional<uint32_t>(i));
    ASSERT_EQ(m->size(), uint64_t(i + 1) * wasm::kPageSize);
    // The last byte of the page just added. data() is asked anew in each round rather than kept
    // across a growth.
    ASSERT_EQ(m->data()[m->size() - 1], 0);
    // Marks the first byte of the new page. The mark is i modulo 256, so page 256 gets 0 and page
    // 257 gets 1.
    m->data()[i * wasm::kPageSize] = uint8_t(i);
  }
  // Read back only after the last growth, so the early marks have been through thousands of them.
  for (uint32_t i = 1; i <= 4000; ++i) ASSERT_EQ(m->data()[i * wasm::kPageSize], uint8_t(i));
  // The first page and the 4000 added, with nothing charged beyond the memory's actual length.
  EXPECT_EQ(store.budget->used(), 4001 * wasm::kPageSize);
}

TEST(WasmStore, MemoryBudget) {
  wasm::Store store;
  // Lowered before any memory exists, leaving room for four pages in total across the store.
  store.budget->limit = 4 * wasm::kPageSize;
  auto a = wasm::Memory::create(store.budget, wasm::Limits{3, 0, 0});
  ASSERT_TRUE(a);
  // Three pages and two would make five. The refusal must leave nothing charged, or the growth to
  // four on the next line would fail.
  EXPECT_FALSE(wasm::Memory::create(store.budget, wasm::Limits{2, 0, 0}));
  EXPECT_EQ((*a)->grow(1), std::optional<uint32_t>(3));
  // A fifth page is over the limit: the growth answers with no value, and the memory stays at four
  // pages.
  EXPECT_EQ((*a)->grow(1), std::nullopt);
  // Resets the shared pointer inside the result. It is the sole owner, so the memory goes at once
  // and its four pages return to the budget.
  a->reset();
  EXPECT_EQ(store.budget->used(), 0u);
  // The whole limit can be used again, in one piece.
  EXPECT_TRUE(wasm::Memory::create(store.budget, wasm::Limits{4, 0, 0}));
}

}  // namespace

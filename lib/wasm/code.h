// The register code that function bodies are translated into and the interpreter runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace wasm {

// Operation codes; each reads its operand slots before it writes d.
enum Op : uint8_t {
  kCopy, kConst32, kConst64, kGlobalGet, kRefFunc, kMemorySize, kMemoryGrow, kTableGet, kTableSize,
  kI32Load, kI32LoadAdd, kI32LoadAddShl, kI32AddShl, kSelect,
  kI32DivUImm, kI32RemUImm, kI32DivSImm, kI32RemSImm,
  kI64Load,
  kI32Load8S, kI32Load8U, kI32Load16S, kI32Load16U, kI64Load8S, kI64Load16S, kI64Load32S,
  kI32Eqz, kI32Clz, kI32Ctz, kI32Popcnt,
  kI64Eqz, kI64Clz, kI64Ctz, kI64Popcnt,
  kF32Abs, kF32Neg, kF32Ceil, kF32Floor, kF32Trunc, kF32Nearest, kF32Sqrt,
  kF64Abs, kF64Neg, kF64Ceil, kF64Floor, kF64Trunc, kF64Nearest, kF64Sqrt,
  kI32WrapI64, kI32TruncF32S, kI32TruncF32U, kI32TruncF64S, kI32TruncF64U,
  kI64ExtendI32S,
  kI64TruncF32S, kI64TruncF32U, kI64TruncF64S, kI64TruncF64U,
  kF32ConvertI32S, kF32ConvertI32U, kF32ConvertI64S, kF32ConvertI64U, kF32DemoteF64,
  kF64ConvertI32S, kF64ConvertI32U, kF64ConvertI64S, kF64ConvertI64U, kF64PromoteF32,
  kI32Extend8S, kI32Extend16S, kI64Extend8S, kI64Extend16S, kI64Extend32S,
  kI32TruncSatF32S, kI32TruncSatF32U, kI32TruncSatF64S, kI32TruncSatF64U,
  kI64TruncSatF32S, kI64TruncSatF32U, kI64TruncSatF64S, kI64TruncSatF64U,
  kI32Add, kI32Sub, kI32Mul, kI32DivS, kI32DivU, kI32RemS, kI32RemU, kI32And, kI32Or, kI32Xor,
  kI32Shl, kI32ShrS, kI32ShrU, kI32Rotl, kI32Rotr,
  kI32Eq, kI32Ne, kI32LtS, kI32LtU, kI32GtS, kI32GtU, kI32LeS, kI32LeU, kI32GeS, kI32GeU,
  kI64Add, kI64Sub, kI64Mul, kI64DivS, kI64DivU, kI64RemS, kI64RemU, kI64And, kI64Or, kI64Xor,
  kI64Shl, kI64ShrS, kI64ShrU, kI64Rotl, kI64Rotr,
  kI64Eq, kI64Ne, kI64LtS, kI64LtU, kI64GtS, kI64GtU, kI64LeS, kI64LeU, kI64GeS, kI64GeU,
  kF32Add, kF32Sub, kF32Mul, kF32Div, kF32Min, kF32Max, kF32Copysign,
  kF32Eq, kF32Ne, kF32Lt, kF32Gt, kF32Le, kF32Ge,
  kF64Add, kF64Sub, kF64Mul, kF64Div, kF64Min, kF64Max, kF64Copysign,
  kF64Eq, kF64Ne, kF64Lt, kF64Gt, kF64Le, kF64Ge,
  kI32AddImm, kI32MulImm, kI32AndImm, kI32OrImm, kI32XorImm, kI32ShlImm, kI32ShrSImm, kI32ShrUImm,
  kI32EqImm, kI32NeImm, kI32LtSImm, kI32LtUImm, kI32GtSImm, kI32GtUImm, kI32LeSImm, kI32LeUImm, kI32GeSImm, kI32GeUImm,
  kI64AddImm, kI64MulImm, kI64AndImm, kI64OrImm, kI64XorImm, kI64ShlImm, kI64ShrSImm, kI64ShrUImm,
  kI64EqImm, kI64NeImm, kI64LtSImm, kI64LtUImm, kI64GtSImm, kI64GtUImm,
  kBr, kBrIf, kBrUnless,
  kBrIfI32Eq, kBrIfI32Ne, kBrIfI32LtS, kBrIfI32LtU, kBrIfI32GtS, kBrIfI32GtU, kBrIfI32LeS, kBrIfI32LeU, kBrIfI32GeS, kBrIfI32GeU,
  kBrIfI32EqImm, kBrIfI32NeImm, kBrIfI32LtSImm, kBrIfI32LtUImm, kBrIfI32GtSImm, kBrIfI32GtUImm, kBrIfI32LeSImm, kBrIfI32LeUImm, kBrIfI32GeSImm, kBrIfI32GeUImm,
  kUnreachable, kBrTable, kCall, kCallImport, kCallIndirect, kReturnVoid, kReturnOne, kReturnMany,
  kGlobalSet, kI32Store, kUnused222, kI64Store, kI32Store8, kI32Store16,
  kMemoryInit, kDataDrop, kMemoryCopy, kMemoryFill, kTableInit, kElemDrop, kTableCopy, kTableGrow, kTableFill, kTableSet,
  kOpCount
};
static_assert(kBr == 189 && kUnreachable == 212 && kTableSet == 235);

// One 12-byte register instruction: op, shift k, destination d, sources a and b
// (or the 32-bit immediate imm in their place) and the second immediate c.
struct Instr {
  uint8_t op = 0;
  uint8_t k = 0;
  uint16_t d = 0;
  uint16_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0;

  uint32_t imm() const { return uint32_t(a) | (uint32_t(b) << 16); }
  void set_imm(uint32_t v) { a = uint16_t(v); b = uint16_t(v >> 16); }
};
static_assert(sizeof(Instr) == 12);

// The translated body of one defined function.
struct FuncBody {
  std::vector<Instr> code;
  std::vector<uint32_t> targets;  // br_table entries
  uint32_t param_count = 0;
  uint32_t local_count = 0;  // parameters included
  uint32_t frame_slots = 0;  // locals and the highest operand stack: the slots a call takes
};

inline Instr make_instr(uint8_t op, uint16_t d = 0, uint16_t a = 0, uint16_t b = 0, uint32_t c = 0) {
  Instr i;
  i.op = op;
  i.d = d;
  i.a = a;
  i.b = b;
  i.c = c;
  return i;
}

}  // namespace wasm

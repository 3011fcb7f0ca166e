// The byte cursor of the WebAssembly binary reader: LEB128 numbers, names, types, limits and constant expressions.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace wasm {

struct Module;

// A decoding failure: an English message and the module offset where it was found.
struct DecodeError {
  std::string message;
  uint64_t offset = 0;
  // "message @+offset"
  std::string text() const;
};

template <class T>
using Decoded = std::expected<T, DecodeError>;

// Value type codes used throughout the engine.
using ValType = uint8_t;
inline constexpr ValType kI32 = 0, kI64 = 1, kF32 = 2, kF64 = 3, kFuncRef = 4, kExternRef = 5;
// A type popped from the empty stack of unreachable code.
inline constexpr ValType kUnknown = 0xFF;

inline bool is_ref(ValType t) { return t == kFuncRef || t == kExternRef; }
const char* value_type_name(ValType t);

struct Limits {
  uint32_t min = 0;
  uint32_t has_max = 0;
  uint32_t max = 0;
};

struct TableType {
  Limits limits;
  ValType elem = kFuncRef;
};

struct GlobalType {
  uint8_t mut = 0;
  ValType type = kI32;
};

// One operation of a constant expression.
struct ConstOp {
  enum : uint32_t {
    I32Const, I64Const, F32Const, F64Const, RefNull, RefFunc, GlobalGet,
    I32Add, I32Sub, I32Mul, I64Add, I64Sub, I64Mul
  };
  uint32_t op = 0;
  uint32_t a = 0;
  uint64_t b = 0;
};

using ConstExpr = std::vector<ConstOp>;

std::unexpected<DecodeError> decode_fail(std::string message, uint64_t offset);
// Two lower-case hexadecimal digits, as opcodes and type bytes are written in messages.
std::string hex2(uint32_t byte);

class Reader {
 public:
  Reader(const uint8_t* bytes, uint64_t length, uint64_t base = 0) : bytes_(bytes), length_(length), base_(base) {}

  uint64_t offset() const { return base_ + pos_; }
  uint64_t end_offset() const { return base_ + length_; }
  uint64_t remaining() const { return length_ - pos_; }
  bool at_end() const { return pos_ >= length_; }
  const uint8_t* cursor() const { return bytes_ + pos_; }

  Decoded<uint8_t> read_byte();
  Decoded<uint32_t> read_u32();
  Decoded<int32_t> read_i32();
  Decoded<int64_t> read_i64();
  // Signed 33-bit number of a block type.
  Decoded<int64_t> read_s33();
  Decoded<uint32_t> read_fixed32();
  Decoded<uint64_t> read_fixed64();
  Decoded<Reader> sub_reader(uint64_t n);
  Decoded<std::string> read_bytes(uint64_t n);
  Decoded<uint32_t> read_count(uint64_t min_item, uint64_t limit, std::string_view name);
  Decoded<std::string> read_name();
  Decoded<ValType> read_value_type();
  Decoded<ValType> read_ref_type();
  Decoded<Limits> read_limits(uint32_t bound, std::string_view name);
  Decoded<TableType> read_table_type();
  Decoded<Limits> read_memory_type();
  Decoded<GlobalType> read_global_type();
  Decoded<ConstExpr> read_const_expr(Module& module, ValType expected, uint64_t global_limit);

 private:
  std::unexpected<DecodeError> out_of_bytes() const { return decode_fail("unexpected end of section or function", end_offset()); }

  const uint8_t* bytes_;
  uint64_t length_;
  uint64_t pos_ = 0;
  uint64_t base_;
};

}  // namespace wasm

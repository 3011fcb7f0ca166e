/*
 * Reads the primitive encodings of the WebAssembly binary format from a bounded byte range: LEB128
 * integers, fixed-width words, names, types, limits and constant expressions. Each read advances
 * one shared position and returns either a value or a DecodeError with an offset, so calls must
 * follow the order of the format. Larger readers are built from the smaller ones and pass their
 * errors on unchanged. Sub-readers confine a section or body to its own bytes, and constant
 * expressions are type-checked against the Module as built so far.
 */
#include "wasm/reader.h"


#include "base/utf.h"
#include "wasm/module.h"

namespace wasm {

std::string DecodeError::text() const { return message + " @+" + std::to_string(offset); }

// The result converts to a Decoded of whatever type the caller returns, so the same call works in
// every reader.
std::unexpected<DecodeError> decode_fail(std::string message, uint64_t offset) {
  return std::unexpected(DecodeError{std::move(message), offset});
}

// Only the low eight bits are shown, always as two digits: 7 gives "07".
std::string hex2(uint32_t byte) {
  static const char kDigits[] = "0123456789abcdef";
  return {kDigits[(byte >> 4) & 15], kDigits[byte & 15]};
}

const char* value_type_name(ValType t) {
  switch (t) {
    case kI32: return "i32";
    case kI64: return "i64";
    case kF32: return "f32";
    case kF64: return "f64";
    case kFuncRef: return "anyfunc";
    case kExternRef: return "externref";
    default: return "unknown";
  }
}

Decoded<uint8_t> Reader::read_byte() {
  if (pos_ >= length_) return out_of_bytes();
  return bytes_[pos_++];
}

// Unsigned LEB128 carries seven bits per byte, lowest group first: E5 8E 26 is 0x65 + (0x0E << 7)
// + (0x26 << 14) = 624485. Padded forms such as 80 00 for zero are accepted within five bytes.
Decoded<uint32_t> Reader::read_u32() {
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    if (pos_ >= length_) return out_of_bytes();
    uint8_t b = bytes_[pos_++];
    if (i == 4) {
      if (b & 0x80) return decode_fail("integer representation too long", offset());
      // Four bytes already supply 28 bits, so the fifth may add only the top four; a larger value
      // would lose bits in the shift.
      if (b > 15) return decode_fail("integer too large", offset());
    }
    value |= uint32_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  return value;
}

Decoded<int32_t> Reader::read_i32() {
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    if (pos_ >= length_) return out_of_bytes();
    uint8_t b = bytes_[pos_++];
    if (i == 4) {
      if (b & 0x80) return decode_fail("integer representation too long", offset());
      // In the fifth byte bit 3 is the sign of the 32-bit result, and bits 4 to 6 must repeat it.
      // 0x78 covers all four, so a valid byte has them all clear or all set.
      uint8_t high = b & 0x78;
      if (high != 0 && high != 0x78) return decode_fail("integer too large", offset());
      value |= uint32_t(b & 0x0F) << 28;
      return int32_t(value);
    }
    value |= uint32_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      int shift = 7 * (i + 1);
      // Bit 6 of the last byte is the sign and is copied into all higher bits: the single byte 7F
      // gives 0x7F | 0xFFFFFF80, which is -1. The shift is at most 28 here, as the fifth byte
      // returns above.
      if (b & 0x40) value |= ~uint32_t(0) << shift;
      return int32_t(value);
    }
  }
  return int32_t(value);
}

Decoded<int64_t> Reader::read_i64() {
  uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos_ >= length_) return out_of_bytes();
    uint8_t b = bytes_[pos_++];
    if (i == 9) {
      if (b & 0x80) return decode_fail("integer representation too long", offset());
      // Nine bytes supply 63 bits, so the tenth holds only bit 63 plus copies of it, which leaves
      // 00 and 7F as the valid values.
      if (b != 0x00 && b != 0x7F) return decode_fail("integer too large", offset());
      if (b == 0x7F) value |= uint64_t(1) << 63;
      return int64_t(value);
    }
    value |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      int shift = 7 * (i + 1);
      if (b & 0x40) value |= ~uint64_t(0) << shift;
      return int64_t(value);
    }
  }
  return int64_t(value);
}

// Reads a signed 33-bit number, wide enough for every unsigned 32-bit index as well as negative
// codes: 40 gives -64, while 80 01 gives 128.
Decoded<int64_t> Reader::read_s33() {
  uint64_t value = 0;
  for (int i = 0; i < 5; ++i) {
    if (pos_ >= length_) return out_of_bytes();
    uint8_t b = bytes_[pos_++];
    if (i == 4) {
      if (b & 0x80) return decode_fail("integer representation too long", offset());
      // Bit 4 of the fifth byte is bit 32 of the result, its sign, so bits 5 and 6 must equal it.
      uint8_t high = b & 0x70;
      if (high != 0 && high != 0x70) return decode_fail("integer too large", offset());
      value |= uint64_t(b & 0x7F) << 28;
      if (b & 0x40) value |= ~uint64_t(0) << 35;
      return int64_t(value);
    }
    value |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      if (b & 0x40) value |= ~uint64_t(0) << (7 * (i + 1));
      return int64_t(value);
    }
  }
  return int64_t(value);
}

Decoded<uint32_t> Reader::read_fixed32() {
  if (remaining() < 4) return decode_fail("unexpected end of section or function", offset());
  uint32_t v;
  std::memcpy(&v, bytes_ + pos_, 4);
  pos_ += 4;
  return v;
}

Decoded<uint64_t> Reader::read_fixed64() {
  if (remaining() < 8) return decode_fail("unexpected end of section or function", offset());
  uint64_t v;
  std::memcpy(&v, bytes_ + pos_, 8);
  pos_ += 8;
  return v;
}

// The child starts with the parent's offset, so its errors still report positions in the whole
// input. The parent skips the range at once, however much of it the child reads.
Decoded<Reader> Reader::sub_reader(uint64_t n) {
  if (remaining() < n) return decode_fail("unexpected end of section or function", offset());
  Reader r(bytes_ + pos_, n, offset());
  pos_ += n;
  return r;
}

Decoded<std::string> Reader::read_bytes(uint64_t n) {
  if (remaining() < n) return decode_fail("unexpected end of section or function", offset());
  std::string s(reinterpret_cast<const char*>(bytes_ + pos_), n);
  pos_ += n;
  return s;
}

// Checks a count before anything is allocated for it. With min_item 3 and 10 bytes left, 10 / 3 =
// 3, so a count of 4 fails. Dividing avoids the overflow that multiplying the count could cause,
// and a min_item of 0 is treated as 1.
Decoded<uint32_t> Reader::read_count(uint64_t min_item, uint64_t limit, std::string_view name) {
  auto c = read_u32();
  if (!c) return c;
  if (*c > limit) return decode_fail((std::string("too many ") + std::string(name)), offset());
  if (remaining() / (min_item ? min_item : 1) < *c) return decode_fail("unexpected end of section or function", offset());
  return c;
}

Decoded<std::string> Reader::read_name() {
  auto n = read_u32();
  if (!n) return std::unexpected(n.error());
  // Checked before the string is built, so a huge declared length costs no allocation.
  if (remaining() < *n) return decode_fail("unexpected end of section or function", offset());
  std::string s(reinterpret_cast<const char*>(bytes_ + pos_), *n);
  pos_ += *n;
  if (!base::is_valid_utf8(s)) return decode_fail("malformed UTF-8 encoding", offset());
  return s;
}

Decoded<ValType> Reader::read_value_type() {
  // Remembered before the read so that the error points at the offending byte, not the one after
  // it.
  uint64_t at = offset();
  auto b = read_byte();
  if (!b) return b;
  switch (*b) {
    case 0x7F: return kI32;
    case 0x7E: return kI64;
    case 0x7D: return kF32;
    case 0x7C: return kF64;
    case 0x70: return kFuncRef;
    case 0x6F: return kExternRef;
    case 0x7B: return decode_fail("SIMD (v128) is not supported", at);
    default: return decode_fail((std::string("invalid value type 0x") + hex2(*b)), at);
  }
}

Decoded<ValType> Reader::read_ref_type() {
  uint64_t at = offset();
  auto b = read_byte();
  if (!b) return b;
  if (*b == 0x70) return kFuncRef;
  if (*b == 0x6F) return kExternRef;
  return decode_fail((std::string("malformed reference type 0x") + hex2(*b)), at);
}

// Flag 0 means a minimum only, and 1 means a maximum follows. Flags 2 to 7 belong to the threads
// and memory64 proposals and get their own messages; anything higher is malformed. The bound
// applies to both numbers and is inclusive.
Decoded<Limits> Reader::read_limits(uint32_t bound, std::string_view name) {
  auto flag = read_byte();
  if (!flag) return std::unexpected(flag.error());
  if (*flag == 2 || *flag == 3) return decode_fail("shared memories (threads) are not supported", offset());
  if (*flag >= 4 && *flag <= 7) return decode_fail("memory64 is not supported", offset());
  if (*flag > 1) return decode_fail("integer too large", offset());
  Limits l;
  auto min = read_u32();
  if (!min) return std::unexpected(min.error());
  l.min = *min;
  if (*flag == 1) {
    auto max = read_u32();
    if (!max) return std::unexpected(max.error());
    l.has_max = 1;
    l.max = *max;
  }
  if (l.min > bound || (l.has_max && l.max > bound))
    return decode_fail((std::string(name) + std::string(" size must be at most ") + std::to_string(bound)), offset());
  if (l.has_max && l.max < l.min) return decode_fail("size minimum must not be greater than maximum", offset());
  return l;
}

Decoded<TableType> Reader::read_table_type() {
  TableType t;
  auto elem = read_ref_type();
  if (!elem) return std::unexpected(elem.error());
  t.elem = *elem;
  // This bound is the largest 32-bit value, so it rejects nothing. The real cap is the one below,
  // and it covers only the minimum; a declared maximum may be far larger.
  auto l = read_limits(4294967295u, "table");
  if (!l) return std::unexpected(l.error());
  if (l->min > 10000000) return decode_fail("table size exceeds the implementation limit", offset());
  t.limits = *l;
  return t;
}

// The unit is the 64 KiB page, so 65536 pages make the full 4 GiB of a 32-bit address space.
Decoded<Limits> Reader::read_memory_type() { return read_limits(65536, "memory"); }

Decoded<GlobalType> Reader::read_global_type() {
  GlobalType g;
  auto t = read_value_type();
  if (!t) return std::unexpected(t.error());
  g.type = *t;
  auto m = read_byte();
  if (!m) return std::unexpected(m.error());
  if (*m > 1) return decode_fail("malformed mutability", offset());
  g.mut = *m;
  return g;
}

// Checks a constant expression without computing it: stack tracks only operand types, while the
// operations are collected for the store to evaluate at instantiation. For 41 02 41 03 6A 0B the
// stack grows to two i32, the add leaves one, and the end byte accepts it if i32 was expected.
Decoded<ConstExpr> Reader::read_const_expr(Module& module, ValType expected, uint64_t global_limit) {
  ConstExpr ops;
  std::vector<ValType> stack;
  for (;;) {
    uint64_t at = offset();
    auto opcode = read_byte();
    if (!opcode) return std::unexpected(opcode.error());
    if (*opcode == 0x0B) {
      // Exactly one value must remain, so an empty expression and one with spare operands both
      // fail. The end byte itself is not stored.
      if (stack.size() == 1 && stack[0] == expected) return ops;
      return decode_fail("type mismatch in constant expression", offset());
    }
    if (ops.size() > 100000) return decode_fail("constant expression too long", at);
    ConstOp op;
    switch (*opcode) {
      case 0x41: {
        auto v = read_i32();
        if (!v) return std::unexpected(v.error());
        op = {ConstOp::I32Const, uint32_t(*v), 0};
        stack.push_back(kI32);
        break;
      }
      case 0x42: {
        auto v = read_i64();
        if (!v) return std::unexpected(v.error());
        op = {ConstOp::I64Const, 0, uint64_t(*v)};
        stack.push_back(kI64);
        break;
      }
      case 0x43: {
        auto v = read_fixed32();
        if (!v) return std::unexpected(v.error());
        op = {ConstOp::F32Const, *v, 0};
        stack.push_back(kF32);
        break;
      }
      case 0x44: {
        auto v = read_fixed64();
        if (!v) return std::unexpected(v.error());
        op = {ConstOp::F64Const, 0, *v};
        stack.push_back(kF64);
        break;
      }
      case 0x23: {
        auto x = read_u32();
        if (!x) return std::unexpected(x.error());
        // Both bounds are needed: global_limit is the caller's rule on which globals are visible,
        // and the size test keeps the lookup in range.
        if (*x < global_limit && *x < module.globals.size()) {
          if (module.globals[*x].mut) return decode_fail("constant expression required", offset());
          op = {ConstOp::GlobalGet, *x, 0};
          stack.push_back(module.globals[*x].type);
        } else {
          return decode_fail("unknown global", offset());
        }
        break;
      }
      case 0xD0: {
        auto t = read_ref_type();
        if (!t) return std::unexpected(t.error());
        op = {ConstOp::RefNull, *t, 0};
        stack.push_back(*t);
        break;
      }
      case 0xD2: {
        auto x = read_u32();
        if (!x) return std::unexpected(x.error());
        if (*x >= module.func_types.size()) return decode_fail("unknown function", offset());
        // Naming a function here also declares it, so bodies compiled later may use ref.func on
        // it.
        module.declare(*x);
        op = {ConstOp::RefFunc, *x, 0};
        stack.push_back(kFuncRef);
        break;
      }
      case 0x6A: case 0x6B: case 0x6C: case 0x7C: case 0x7D: case 0x7E: {
        bool i32 = *opcode <= 0x6C;
        ValType t = i32 ? kI32 : kI64;
        if (stack.size() < 2 || stack.back() != t || stack[stack.size() - 2] != t)
          return decode_fail("type mismatch in constant expression", at);
        // Two operands go and one result of the same type comes back, so a single pop is enough.
        stack.pop_back();
        uint32_t base = i32 ? ConstOp::I32Add : ConstOp::I64Add;
        // The opcodes for add, subtract and multiply are consecutive, and the enum must keep the
        // same order: 0x7E - 0x7C = 2 selects the entry two after I64Add.
        op = {base + uint32_t(*opcode - (i32 ? 0x6A : 0x7C)), 0, 0};
        break;
      }
      default:
        return decode_fail("constant expression required", at);
    }
    ops.push_back(op);
  }
}

}  // namespace wasm

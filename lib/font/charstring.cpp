// The Type 2 charstring interpreter for CFF and CFF2 glyphs.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/num.h"
#include "font/bytes.h"
#include "font/cff.h"
#include "font/var.h"

namespace font::cff {

using namespace bytes;

namespace {

// Executes a glyph's charstring as a small stack machine and sends the outline to a sink, or
// records which subroutines it calls. run_glyph sets up one Interpreter per glyph from the table
// and the glyph's font dict, then starts run at level 0. run pushes numbers and, at each operator,
// uses up the stack to move the current point and emit segments; call re-enters run for
// subroutines, and escape handles the two-byte operators. Stack, point, stem count and budget are
// shared by all nested runs, so a subroutine may leave operands for its caller. draw_glyph and
// mark_subrs are the two entry points.
enum class RunResult { ended, endchar, error };

// State for a single glyph: nothing resets it, so each glyph needs a new one. d, sink and the
// subroutine INDEXes are borrowed and must outlive the run.
struct Interpreter {
  std::span<const uint8_t> d;
  OutlineSink* sink = nullptr;
  const Index* global_subrs = nullptr;
  const Index* local_subrs = nullptr;
  std::array<float, 513> stack{};
  // run_glyph raises this to 513 for CFF2, the full length of the array; it may not go higher
  // without enlarging stack.
  size_t capacity = 48;
  size_t sp = 0;
  float x = 0, y = 0;
  uint32_t stems = 0;
  bool width_parsed = false, open = false, drawn = false;
  std::array<float, 32> transient{};
  // Counts down once per number or operator over all nested runs. The level limit alone would not
  // bound the work, since subroutines that each call the next several times multiply.
  uint32_t budget = 200000;
  bool is_cff2 = false;
  std::optional<uint64_t> var_store;
  std::span<const float> coords;
  std::vector<float> scalars;
  std::optional<uint32_t> scalars_for;
  // When set, the subroutines called are marked here by number.
  std::vector<uint8_t>* global_marks = nullptr;
  std::vector<uint8_t>* local_marks = nullptr;

  // A full stack is an error, not a silent drop, because later operators take their operands by
  // position.
  bool push(float v) {
    if (sp >= capacity) return false;
    stack[sp++] = v;
    return true;
  }

  // Starting a new contour implicitly closes the previous one. drawn stays as it is, so a
  // charstring made of moves alone counts as having drawn nothing.
  void move_by(float dx, float dy) {
    if (open) sink->close();
    x += dx, y += dy;
    sink->move_to(x, y);
    open = true;
  }
  void ensure_open() {
    if (!open) {
      sink->move_to(x, y);
      open = true;
    }
  }
  void line_by(float dx, float dy) {
    ensure_open();
    x += dx, y += dy;
    sink->line_to(x, y);
    drawn = true;
  }
  void curve_by(float dxa, float dya, float dxb, float dyb, float dxc, float dyc) {
    ensure_open();
    float x1 = x + dxa, y1 = y + dya, x2 = x1 + dxb, y2 = y1 + dyb;
    x = x2 + dxc, y = y2 + dyc;
    sink->curve_to(x1, y1, x2, y2, x, y);
    drawn = true;
  }

  void set_vsindex(uint32_t vs) {
    // An empty scalars_for equals no number, so the first call always computes the scalars; later
    // calls with the same index keep them.
    if (scalars_for == vs) return;
    scalars_for = vs;
    scalars = var::region_scalars(d, var_store, vs, coords);
  }

  // Drops the width operand when this is the first width-bearing operator.
  size_t take_width(bool has_extra) {
    // The width is an optional extra operand below the others, so its presence shows only in the
    // operand count. Returns the index of the first real operand: a first vertical stem hint with
    // 5 operands gives 1, leaving two pairs. CFF2 starts with width_parsed set and so never skips
    // one.
    size_t first = 0;
    if (!width_parsed && has_extra) first = 1;
    width_parsed = true;
    return first;
  }

  RunResult run(uint64_t pos, uint64_t end, uint32_t level);
  bool escape(uint8_t op);
  // False means that no subroutine was run and out is unset; the caller must test the result
  // before reading out.
  bool call(const Index* index, uint32_t level, RunResult& out);
};

int32_t trunc_i32(float v) { return base::saturating_cast<int32_t>(v); }

// Subroutine numbers are stored less this bias, so that small INDEXes are reached with short
// operands. With 100 subroutines the bias is 107, and the operand -100 calls number 7.
uint32_t bias_of(const Index& idx) { return idx.count < 1240 ? 107 : idx.count < 33900 ? 1131 : 32768; }

bool Interpreter::call(const Index* index, uint32_t level, RunResult& out) {
  if (!index || sp == 0) return false;
  int64_t i = int64_t(trunc_i32(stack[--sp])) + bias_of(*index);
  if (i < 0) return false;
  auto r = index_get(d, *index, uint32_t(std::min<int64_t>(i, UINT32_MAX)));
  if (!r) return false;
  // Comparing the INDEX pointer tells global from local calls. The mark is set before the
  // subroutine runs, so it stays even if the run then fails.
  std::vector<uint8_t>* marks = index == global_subrs ? global_marks : local_marks;
  if (marks && uint64_t(i) < marks->size()) (*marks)[size_t(i)] = 1;
  out = run(r->start, r->end, level + 1);
  return true;
}

bool Interpreter::escape(uint8_t op) {
  auto need = [&](size_t n) { return sp >= n; };
  switch (op) {
    case 3: case 4: case 10: case 11: case 24: case 12: case 15: {
      if (!need(2)) return false;
      // The top of the stack is the second operand, so b is popped before a; the order matters for
      // subtraction and division.
      float b = stack[--sp], a = stack[--sp], r = 0;
      if (op == 3) r = (a != 0 && b != 0);
      else if (op == 4) r = (a != 0 || b != 0);
      else if (op == 10) r = a + b;
      else if (op == 11) r = a - b;
      else if (op == 24) r = a * b;
      else if (op == 12) r = b == 0 ? 0 : a / b;
      else r = a == b;
      stack[sp++] = r;
      return true;
    }
    case 5: case 9: case 14: case 26: {
      if (!need(1)) return false;
      float& a = stack[sp - 1];
      if (op == 5) a = a == 0;
      else if (op == 9) a = std::fabs(a);
      else if (op == 14) a = -a;
      else a = std::sqrt(std::fmax(a, 0.0f));
      return true;
    }
    case 18:
      if (!need(1)) return false;
      --sp;
      return true;
    case 20: {
      if (!need(2)) return false;
      float i = stack[--sp], v = stack[--sp];
      int32_t k = std::max(trunc_i32(i), 0);
      if (k <= 31) transient[size_t(k)] = v;
      return true;
    }
    case 21: {
      if (!need(1)) return false;
      int32_t k = std::max(trunc_i32(stack[sp - 1]), 0);
      stack[sp - 1] = k <= 31 ? transient[size_t(k)] : 0;
      return true;
    }
    case 22: {
      if (!need(4)) return false;
      float v2 = stack[--sp], v1 = stack[--sp], s2 = stack[--sp], s1 = stack[--sp];
      stack[sp++] = v1 <= v2 ? s1 : s2;
      return true;
    }
    case 23:
      return push(0.5f);
    case 27:
      return need(1) && push(stack[sp - 1]);
    case 28:
      if (!need(2)) return false;
      std::swap(stack[sp - 1], stack[sp - 2]);
      return true;
    case 29: {
      if (!need(1)) return false;
      int32_t i = trunc_i32(stack[--sp]);
      if (i < 0) i = 0;
      // The index was popped already, so sp counts only the values that can be copied; index 0
      // duplicates the top one.
      if (size_t(i) >= sp) return false;
      stack[sp] = stack[sp - 1 - size_t(i)];
      ++sp;
      return true;
    }
    case 30: {
      if (!need(2)) return false;
      int32_t j = trunc_i32(stack[--sp]), n = trunc_i32(stack[--sp]);
      if (n <= 0 || size_t(n) > sp) return false;
      // Brings j into 0 to n - 1, also when negative: with n = 3, j = -1 becomes 2. A shift of 1
      // turns a b c into c a b.
      int32_t shift = ((j % n) + n) % n;
      std::rotate(stack.begin() + (sp - n), stack.begin() + (sp - shift), stack.begin() + sp);
      return true;
    }
    case 35:
      // The flex operators always draw their two curves. Too few operands draw nothing but still
      // clear the stack and let the glyph go on.
      if (sp >= 12) {
        float* a = stack.data();
        curve_by(a[0], a[1], a[2], a[3], a[4], a[5]);
        curve_by(a[6], a[7], a[8], a[9], a[10], a[11]);
      }
      sp = 0;
      return true;
    case 34:
      if (sp >= 7) {
        float* a = stack.data();
        curve_by(a[0], 0, a[1], a[2], a[3], 0);
        curve_by(a[4], 0, a[5], -a[2], a[6], 0);
      }
      sp = 0;
      return true;
    case 36:
      if (sp >= 9) {
        float* a = stack.data();
        curve_by(a[0], a[1], a[2], a[3], a[4], 0);
        // The last dy undoes the earlier ones, so the pair of curves ends at the height where it
        // began.
        curve_by(a[5], 0, a[6], a[7], a[8], -(a[1] + a[3] + a[7]));
      }
      sp = 0;
      return true;
    case 37:
      if (sp >= 11) {
        float* a = stack.data();
        float dx = a[0] + a[2] + a[4] + a[6] + a[8], dy = a[1] + a[3] + a[5] + a[7] + a[9];
        float dx6 = a[10], dy6 = a[10];
        // The single last operand goes along the axis with the larger total movement; on the other
        // axis the end point returns to its starting coordinate.
        if (std::fabs(dx) > std::fabs(dy)) dy6 = -dy;
        else dx6 = -dx;
        curve_by(a[0], a[1], a[2], a[3], a[4], a[5]);
        curve_by(a[6], a[7], a[8], a[9], dx6, dy6);
      }
      sp = 0;
      return true;
    default:
      sp = 0;
      return true;
  }
}

RunResult Interpreter::run(uint64_t pos, uint64_t end, uint32_t level) {
  if (level > 10) return RunResult::error;
  end = std::min<uint64_t>(end, d.size());
  while (pos < end) {
    if (budget == 0) return RunResult::error;
    --budget;
    uint8_t b0 = d[pos++];
    if (b0 >= 32 || b0 == 28) {
      float v;
      // One byte holds -107 to 107; two bytes reach 108 to 1131 and their negatives, the 108
      // avoiding overlap with the short form.
      if (b0 <= 246 && b0 >= 32) {
        v = float(int(b0) - 139);
      } else if (b0 <= 250 && b0 >= 247) {
        if (pos >= end) return RunResult::error;
        v = float((b0 - 247) * 256 + d[pos++] + 108);
      } else if (b0 >= 251 && b0 <= 254) {
        if (pos >= end) return RunResult::error;
        v = float(-(b0 - 251) * 256 - d[pos++] - 108);
      } else if (b0 == 28) {
        if (!fits(d, pos, 2)) return RunResult::error;
        v = float(int16_t(be16(d.data() + pos))), pos += 2;
      } else {
        if (!fits(d, pos, 4)) return RunResult::error;
        // A 16.16 fixed-point number: the bytes 00 01 80 00 give 1.5.
        v = float(int32_t(be32(d.data() + pos))) / 65536.0f, pos += 4;
      }
      if (!push(v)) return RunResult::error;
      continue;
    }
    float* a = stack.data();
    switch (b0) {
      case 1: case 3: case 18: case 23: {
        size_t first = take_width(sp % 2 == 1);
        stems += uint32_t((sp - first) / 2);
        sp = 0;
        break;
      }
      case 19: case 20: {
        size_t first = take_width(sp % 2 == 1);
        // Operands still on the stack before a mask are vertical stems without their own operator.
        // They must be counted before the mask's length is computed, one bit a stem: 10 stems take
        // 2 bytes. A wrong count would make mask bytes run as operators.
        stems += uint32_t((sp - first) / 2);
        sp = 0;
        uint64_t skip = (uint64_t(stems) + 7) / 8;
        if (skip >= end - pos) return RunResult::ended;
        pos += skip;
        break;
      }
      case 21: {
        size_t first = take_width(sp > 2);
        if (sp - first < 2) return RunResult::error;
        move_by(a[first], a[first + 1]);
        sp = 0;
        break;
      }
      case 22: case 4: {
        size_t first = take_width(sp > 1);
        if (sp - first < 1) return RunResult::error;
        if (b0 == 22) move_by(a[first], 0);
        else move_by(0, a[first]);
        sp = 0;
        break;
      }
      case 5:
        for (size_t i = 0; i + 2 <= sp; i += 2) line_by(a[i], a[i + 1]);
        sp = 0;
        break;
      case 6: case 7: {
        bool horizontal = b0 == 6;
        for (size_t i = 0; i < sp; ++i, horizontal = !horizontal) {
          if (horizontal) line_by(a[i], 0);
          else line_by(0, a[i]);
        }
        sp = 0;
        break;
      }
      case 8:
        for (size_t i = 0; i + 6 <= sp; i += 6) curve_by(a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
        sp = 0;
        break;
      case 24: {
        size_t i = 0;
        // Asking for 8 operands keeps 2 back for the closing line: 14 operands make two curves and
        // one line.
        for (; i + 8 <= sp; i += 6) curve_by(a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
        if (i + 2 <= sp) line_by(a[i], a[i + 1]);
        sp = 0;
        break;
      }
      case 25: {
        size_t i = 0;
        for (; i + 8 <= sp; i += 2) line_by(a[i], a[i + 1]);
        if (i + 6 <= sp) curve_by(a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
        sp = 0;
        break;
      }
      case 26: case 27: {
        size_t i = 0;
        float extra = 0;
        // An odd operand in front is the cross-axis start of the first curve only, hence the reset
        // after each round.
        if (sp % 4 == 1) extra = a[0], i = 1;
        for (; i + 4 <= sp; i += 4) {
          if (b0 == 26) curve_by(extra, a[i], a[i + 1], a[i + 2], 0, a[i + 3]);
          else curve_by(a[i], extra, a[i + 1], a[i + 2], a[i + 3], 0);
          extra = 0;
        }
        sp = 0;
        break;
      }
      case 30: case 31: {
        bool vertical = b0 == 30;
        for (size_t i = 0; i + 4 <= sp; i += 4, vertical = !vertical) {
          // The final curve may carry a fifth operand, which frees its otherwise axis-aligned end.
          float last = (sp - i == 5) ? a[i + 4] : 0;
          if (vertical) curve_by(0, a[i], a[i + 1], a[i + 2], a[i + 3], last);
          else curve_by(a[i], 0, a[i + 1], a[i + 2], last, a[i + 3]);
        }
        sp = 0;
        break;
      }
      case 10: case 29: {
        RunResult r;
        if (!call(b0 == 10 ? local_subrs : global_subrs, level, r)) return RunResult::error;
        // A subroutine that returned or ran out of bytes lets the caller continue; endchar and
        // errors unwind through every level.
        if (r != RunResult::ended) return r;
        break;
      }
      case 11:
        return RunResult::ended;
      case 14:
        width_parsed = true;
        if (open) sink->close();
        open = false;
        return RunResult::endchar;
      case 15:
        if (!is_cff2) {
          sp = 0;
          break;
        }
        if (sp == 0) return RunResult::error;
        set_vsindex(uint32_t(std::clamp(trunc_i32(stack[--sp]), 0, 65535)));
        break;
      case 16: {
        if (!is_cff2) {
          sp = 0;
          break;
        }
        if (sp == 0) return RunResult::error;
        int64_t n = trunc_i32(stack[--sp]);
        size_t k = scalars.size();
        if (n < 0 || uint64_t(n) * (k + 1) > sp) return RunResult::error;
        // Below the count lie n default values, then k deltas for each. With n = 2, one scalar of
        // 0.5 and 100 200 10 20 on the stack, 105 and 210 remain as operands for the next
        // operator.
        size_t base = sp - size_t(n) * (k + 1);
        for (size_t i = 0; i < size_t(n); ++i) {
          float v = stack[base + i];
          for (size_t r = 0; r < k; ++r) v += stack[base + size_t(n) + i * k + r] * scalars[r];
          stack[base + i] = v;
        }
        sp = base + size_t(n);
        break;
      }
      case 12:
        if (pos >= end || !escape(d[pos++])) return RunResult::error;
        break;
      default:
        sp = 0;
        break;
    }
  }
  return RunResult::ended;
}

}  // namespace

namespace {

// Lets mark_subrs run a charstring for its calls alone, discarding the outline.
struct NullSink : OutlineSink {
  void move_to(float, float) override {}
  void line_to(float, float) override {}
  void quad_to(float, float, float, float) override {}
  void curve_to(float, float, float, float, float, float) override {}
  void close() override {}
};

// Runs the glyph's charstring into `sink`, marking the subroutines it calls
// when the marks are given: true when it ran to its end and drew something.
bool run_glyph(const Table& t, std::span<const uint8_t> d, uint16_t glyph, std::span<const float> coords,
               OutlineSink& sink, std::vector<uint8_t>* global_marks, std::vector<uint8_t>* local_marks,
               bool* ran = nullptr) {
  if (glyph >= t.char_strings.count) return false;
  auto cs = index_get(d, t.char_strings, glyph);
  if (!cs) return false;
  Interpreter in;
  in.d = d;
  in.sink = &sink;
  in.global_subrs = &t.global_subrs;
  in.global_marks = global_marks, in.local_marks = local_marks;
  in.is_cff2 = t.is_cff2;
  in.capacity = t.is_cff2 ? 513 : 48;
  in.width_parsed = t.is_cff2;
  bool all_zero = std::all_of(coords.begin(), coords.end(), [](float c) { return c == 0; });
  if (!all_zero) in.coords = coords;
  uint32_t vsindex = 0;
  if (t.fd_select || t.is_cff2) {
    // Without a valid font dict local_subrs stays null, and a local call then fails the glyph.
    auto fd = fd_select(t, d, glyph);
    if (fd && *fd < t.font_dicts.size()) {
      const PrivateInfo& p = t.font_dicts[*fd];
      if (p.subrs) in.local_subrs = &*p.subrs;
      vsindex = p.vsindex;
    }
  } else if (t.private_info && t.private_info->subrs) {
    in.local_subrs = &*t.private_info->subrs;
  }
  if (t.is_cff2) {
    in.var_store = t.var_store;
    in.set_vsindex(vsindex);
  }
  RunResult r = in.run(cs->start, cs->end, 0);
  // A charstring may end without endchar, so a contour can still be open here; it is closed after
  // an error too.
  if (in.open) sink.close();
  // Kept apart from the return value because a blank glyph such as a space runs through without
  // drawing.
  if (ran) *ran = r != RunResult::error;
  return r != RunResult::error && in.drawn;
}

}  // namespace

bool draw_glyph(const Table& t, std::span<const uint8_t> d, uint16_t glyph, std::span<const float> coords,
                OutlineSink& sink) {
  return run_glyph(t, d, glyph, coords, sink, nullptr, nullptr);
}

bool mark_subrs(const Table& t, std::span<const uint8_t> d, uint16_t glyph, std::vector<uint8_t>& global,
                std::vector<uint8_t>& local) {
  NullSink sink;
  bool ran = false;
  // The return value is ignored, as blank glyphs count too. If the glyph can't be found, ran keeps
  // its false.
  run_glyph(t, d, glyph, {}, sink, &global, &local, &ran);
  return ran;
}

}  // namespace font::cff

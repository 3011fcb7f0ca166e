/*
 * Loads PDF function objects and evaluates them, mapping a list of input numbers to a list of
 * outputs. The loader picks one of the evaluators by FunctionType, or wraps an array of functions
 * as one function per channel. It checks sizes and fills in defaults up front, and the evaluators
 * index their tables relying on that, so a check dropped there becomes an out-of-range read here.
 * Loaded functions are not changed by evaluation; working state is local and results go to the
 * caller's vector.
 */
#include "pdf/function.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/num.h"
#include "pdf/document.h"
#include "pdf/filter.h"
#include "pdf/parser.h"

namespace pdf {
namespace {

// A missing key and a value that is not an array both give an empty vector, which callers take as
// "use the default". The elements are dereferenced first, as each may be an indirect object.
std::vector<float> floats(const Document& doc, const Dict& d, std::string_view key) {
  Object o = d.get_resolved(doc, key);
  const Array* a = o.as_array();
  if (!a) return {};
  Array items;
  for (const Object& e : *a) items.push_back(doc.deref(e));
  return numbers(items);
}

// Range holds a low and a high value per output. Outputs without a pair stay as they are, so an
// empty range clips nothing.
void clip_range(const std::vector<float>& range, std::vector<float>& out) {
  for (size_t i = 0; i < out.size() && 2 * i + 1 < range.size(); ++i)
    out[i] = std::clamp(out[i], range[2 * i], range[2 * i + 1]);
}

struct Sampled final : Function {
  // The loader guarantees two domain and encode entries per input and two decode entries per
  // output. Samples are already scaled to 0 to 1.
  std::vector<float> domain, range, encode, decode, samples;
  std::vector<int> size;
  int outputs = 0;
  void eval(std::span<const float> in, std::vector<float>& out) const override {
    out.assign(size_t(outputs), 0);
    // Multilinear interpolation would be exact; the nearest-below sample
    // with linear blending along the first input serves shadings well.
    size_t index = 0, stride = 1;
    float frac = 0;
    size_t stride0 = 0;
    for (size_t i = 0; i < size.size(); ++i) {
      float x = i < in.size() ? in[i] : 0;
      float d0 = domain[2 * i], d1 = domain[2 * i + 1];
      // The bounds are ordered first because std::clamp requires low <= high.
      x = std::clamp(x, std::min(d0, d1), std::max(d0, d1));
      float e0 = encode[2 * i], e1 = encode[2 * i + 1];
      // Maps the input to a position in the sample grid. With domain 0 to 1, five samples and
      // encode 0 to 4, x = 0.3 gives e = 1.2: sample 1, blended 0.2 of the way to sample 2. A
      // domain of zero width takes e0 and avoids the division.
      float e = d1 == d0 ? e0 : e0 + (x - d0) * (e1 - e0) / (d1 - d0);
      e = std::clamp(e, 0.0f, float(size[i] - 1));
      int k = std::min(base::saturating_cast<int>(e), size[i] - 1);
      if (i == 0) {
        frac = e - float(k);
        stride0 = stride;
        // The last sample has no neighbour along this input; the next index would belong to
        // another row.
        if (k == size[i] - 1) frac = 0;
      }
      // The first input varies fastest. For sizes {4, 3} and positions {1, 2} the index is 1 + 2·4
      // = 9.
      index += size_t(k) * stride;
      stride *= size_t(size[i]);
    }
    for (int j = 0; j < outputs; ++j) {
      // The outputs of one grid point lie side by side: with three outputs, output 1 of point 9 is
      // sample 28.
      size_t a = index * size_t(outputs) + size_t(j);
      float v = a < samples.size() ? samples[a] : 0;
      size_t b = (index + stride0) * size_t(outputs) + size_t(j);
      if (frac > 0 && b < samples.size()) v = v + (samples[b] - v) * frac;
      float d0 = decode[2 * size_t(j)], d1 = decode[2 * size_t(j) + 1];
      // Stretches 0 to 1 over the decode pair: 0.5 with decode 0 to 100 gives 50.
      out[size_t(j)] = d0 + v * (d1 - d0);
    }
    clip_range(range, out);
  }
};

// Computes C0 + x^N · (C1 - C0) for each output; with the defaults and N = 2, x = 0.5 gives 0.25.
struct Exponential final : Function {
  std::vector<float> c0{0}, c1{1}, domain, range;
  float n = 1;
  void eval(std::span<const float> in, std::vector<float>& out) const override {
    float x = in.empty() ? 0 : in[0];
    if (domain.size() >= 2) x = std::clamp(x, domain[0], domain[1]);
    // A negative base with a fractional exponent would give NaN, so it is raised as 0. The next
    // line restores the true power when the exponent is whole: -2 to the power 3 is -8.
    float p = std::pow(std::max(x, 0.0f), n);
    if (x < 0 && n == std::floor(n)) p = std::pow(x, n);
    out.resize(c0.size());
    // C0 sets the number of outputs; entries that C1 lacks count as 0.
    for (size_t i = 0; i < c0.size(); ++i) out[i] = c0[i] + p * ((i < c1.size() ? c1[i] : 0) - c0[i]);
    clip_range(range, out);
  }
};

// Picks the part whose interval holds the input and passes it the input rescaled by that part's
// encode pair.
struct Stitching final : Function {
  std::vector<std::shared_ptr<const Function>> parts;
  std::vector<float> bounds, encode, domain;
  void eval(std::span<const float> in, std::vector<float>& out) const override {
    float x = in.empty() ? 0 : in[0];
    x = std::clamp(x, domain[0], domain[1]);
    // Counts the bounds at or below x, so a value on a bound belongs to the part after it: with
    // bounds {0.5}, x = 0.5 selects part 1.
    size_t k = 0;
    while (k < bounds.size() && x >= bounds[k]) ++k;
    float lo = k == 0 ? domain[0] : bounds[k - 1];
    float hi = k == bounds.size() ? domain[1] : bounds[k];
    float e0 = encode[2 * k], e1 = encode[2 * k + 1];
    // With domain 0 to 1, bounds {0.5} and encode 0 to 1 for part 1, x = 0.75 becomes 0.5. A pair
    // of 1 and 0 runs the part backwards, and an empty interval yields e0 instead of dividing by
    // zero.
    float t = hi == lo ? e0 : e0 + (x - lo) * (e1 - e0) / (hi - lo);
    parts[k]->eval(std::span<const float>(&t, 1), out);
  }
};

// A one-output function per channel.
struct PerChannel final : Function {
  std::vector<std::shared_ptr<const Function>> parts;
  void eval(std::span<const float> in, std::vector<float>& out) const override {
    out.assign(parts.size(), 0);
    std::vector<float> one;
    for (size_t i = 0; i < parts.size(); ++i) {
      // Each part sees the same inputs; only its first output is used, and a part without outputs
      // counts as 0.
      parts[i]->eval(in, one);
      out[i] = one.empty() ? 0 : one[0];
    }
  }
};

// PostScript calculator functions, compiled into a flat program.
struct Calculator final : Function {
  enum Op : uint8_t {
    Push, Abs, Add, Atan, Ceiling, Cos, Cvi, Cvr, Div, Exp, Floor, Idiv, Ln, Log, Mod, Mul, Neg, Round, Sin,
    Sqrt, Sub, Truncate, And, Bitshift, Eq, False, Ge, Gt, Le, Lt, Ne, Not, Or, True, Xor, Copy, Dup, Exch,
    Index, Pop, Roll, If, IfElse, Jump
  };
  struct Ins {
    Op op;
    float value = 0;
    uint32_t target = 0;  // If / IfElse: where the false branch starts; Jump: destination
  };
  // Targets are indexes into this vector, which is why code that is moved into another program
  // must have them shifted.
  std::vector<Ins> code;
  std::vector<float> domain, range;

  void eval(std::span<const float> in, std::vector<float>& out) const override {
    // Every value is a float, booleans being 1 and 0. A push onto a full stack is dropped and a
    // pop from an empty one gives 0, so a faulty program yields odd numbers but stays inside the
    // array.
    float st[100];
    int sp = 0;
    for (size_t i = 0; i < in.size() && sp < 100; ++i) {
      float x = in[i];
      if (2 * i + 1 < domain.size()) x = std::clamp(x, domain[2 * i], domain[2 * i + 1]);
      st[sp++] = x;
    }
    auto pop = [&]() { return sp > 0 ? st[--sp] : 0.0f; };
    // Integer operands: reals clamped into an int, so that no operator overflows.
    auto ipop = [&]() { return int64_t(base::saturating_cast<int32_t>(pop())); };
    auto push = [&](float v) {
      if (sp < 100) st[sp++] = v;
    };
    size_t steps = 0;
    // Compiled jumps lead forward only, so programs end by themselves; the step count limits the
    // time that a very long one takes for each evaluation.
    for (size_t pc = 0; pc < code.size() && ++steps < 100000;) {
      const Ins& ins = code[pc++];
      switch (ins.op) {
        case Push: push(ins.value); break;
        case Abs: push(std::fabs(pop())); break;
        // The second operand is on top of the stack and is popped first. The order matters for
        // subtraction, division and comparisons.
        case Add: { float b = pop(), a = pop(); push(a + b); break; }
        case Sub: { float b = pop(), a = pop(); push(a - b); break; }
        case Mul: { float b = pop(), a = pop(); push(a * b); break; }
        case Div: { float b = pop(), a = pop(); push(b == 0 ? 0 : a / b); break; }
        case Idiv: { int64_t b = ipop(), a = ipop(); push(b == 0 ? 0 : float(a / b)); break; }
        case Mod: { int64_t b = ipop(), a = ipop(); push(b == 0 ? 0 : float(a % b)); break; }
        // The result is in degrees from 0 to 360: for -1 and 0, atan2 gives -90, which becomes
        // 270.
        case Atan: {
          float b = pop(), a = pop();
          float d = std::atan2(a, b) * 180.0f / 3.14159265f;
          push(d < 0 ? d + 360 : d);
          break;
        }
        case Ceiling: push(std::ceil(pop())); break;
        case Floor: push(std::floor(pop())); break;
        // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. std::round would give -3
        // for the latter.
        case Round: push(std::floor(pop() + 0.5f)); break;
        case Truncate: case Cvi: push(std::trunc(pop())); break;
        // Nothing to convert, since integers are held as floats already.
        case Cvr: break;
        case Cos: push(std::cos(pop() * 3.14159265f / 180)); break;
        case Sin: push(std::sin(pop() * 3.14159265f / 180)); break;
        case Exp: { float b = pop(), a = pop(); push(std::pow(a, b)); break; }
        // The floor keeps zero and negative operands from producing infinity or NaN.
        case Ln: push(std::log(std::max(pop(), 1e-30f))); break;
        case Log: push(std::log10(std::max(pop(), 1e-30f))); break;
        case Neg: push(-pop()); break;
        case Sqrt: push(std::sqrt(std::max(pop(), 0.0f))); break;
        case And: { int64_t b = ipop(), a = ipop(); push(float(a & b)); break; }
        case Or: { int64_t b = ipop(), a = ipop(); push(float(a | b)); break; }
        case Xor: { int64_t b = ipop(), a = ipop(); push(float(a ^ b)); break; }
        // The stack carries no types, so 0 and 1 are taken as booleans and swapped; other numbers
        // are complemented bit by bit, 5 giving -6.
        case Not: { float a = pop(); push(a == 0 ? 1 : a == 1 ? 0 : float(~base::saturating_cast<int32_t>(a))); break; }
        // A positive shift goes left and a negative one right: 1 by 3 is 8, 12 by -2 is 3. Shifts
        // are capped at 31, and the left shift is done unsigned so that it cannot overflow a
        // signed type.
        case Bitshift: {
          int64_t s = ipop(), a = ipop();
          push(float(int32_t(s >= 0 ? uint32_t(a) << std::min<int64_t>(s, 31) : a >> std::min<int64_t>(-s, 31))));
          break;
        }
        case Eq: { float b = pop(), a = pop(); push(a == b); break; }
        case Ne: { float b = pop(), a = pop(); push(a != b); break; }
        case Ge: { float b = pop(), a = pop(); push(a >= b); break; }
        case Gt: { float b = pop(), a = pop(); push(a > b); break; }
        case Le: { float b = pop(), a = pop(); push(a <= b); break; }
        case Lt: { float b = pop(), a = pop(); push(a < b); break; }
        case True: push(1); break;
        case False: push(0); break;
        case Dup: { float a = pop(); push(a); push(a); break; }
        case Exch: { float b = pop(), a = pop(); push(b); push(a); break; }
        case Pop: pop(); break;
        case Copy: {
          int64_t n = ipop();
          // With a count that does not fit, nothing is copied, though the count itself is gone.
          // Otherwise 1 2 3 with n = 2 becomes 1 2 3 2 3.
          if (n < 0 || n > sp || sp + n > 100) break;
          for (int k = 0; k < n; ++k) st[sp + k] = st[sp - n + k];
          sp += int(n);
          break;
        }
        case Index: {
          int64_t n = ipop();
          // 0 names the top element, counted after n has been popped.
          push(n >= 0 && n < sp ? st[sp - 1 - n] : 0);
          break;
        }
        case Roll: {
          int64_t j = ipop(), n = ipop();
          if (n <= 0 || n > sp) break;
          // Brings any j, negative ones included, into 0 to n - 1, as std::rotate needs. For a b c
          // and n = 3, j = 1 gives c a b, and j = -1 becomes 2 and gives b c a.
          j = ((j % n) + n) % n;
          std::rotate(st + sp - n, st + sp - j, st + sp);
          break;
        }
        // pc already points past this instruction, so a true condition simply runs on into the
        // body.
        case If: if (pop() == 0) pc = ins.target; break;
        case IfElse: if (pop() == 0) pc = ins.target; break;
        case Jump: pc = ins.target; break;
      }
    }
    size_t n = range.size() / 2;
    out.assign(n, 0);
    // The top of the stack is the last output, so filling goes backwards. If three outputs are due
    // and the stack holds 5 6, the result is 0 5 6.
    for (size_t i = 0; i < n; ++i) out[n - 1 - i] = sp > 0 ? st[--sp] : 0;
    clip_range(range, out);
  }

  // Compiles "{ … }" blocks: `if` and `ifelse` become conditional jumps.
  bool compile(Lexer& lex, int depth) {
    // The caller has already read the opening brace, and success means that the matching closing
    // one was consumed. The depth limit bounds the recursion on nested blocks.
    if (depth > 32) return false;
    static const std::pair<const char*, Op> names[] = {
        {"abs", Abs}, {"add", Add}, {"atan", Atan}, {"ceiling", Ceiling}, {"cos", Cos}, {"cvi", Cvi},
        {"cvr", Cvr}, {"div", Div}, {"exp", Exp}, {"floor", Floor}, {"idiv", Idiv}, {"ln", Ln}, {"log", Log},
        {"mod", Mod}, {"mul", Mul}, {"neg", Neg}, {"round", Round}, {"sin", Sin}, {"sqrt", Sqrt}, {"sub", Sub},
        {"truncate", Truncate}, {"and", And}, {"bitshift", Bitshift}, {"eq", Eq}, {"false", False}, {"ge", Ge},
        {"gt", Gt}, {"le", Le}, {"lt", Lt}, {"ne", Ne}, {"not", Not}, {"or", Or}, {"true", True}, {"xor", Xor},
        {"copy", Copy}, {"dup", Dup}, {"exch", Exch}, {"index", Index}, {"pop", Pop}, {"roll", Roll}};
    // Blocks wait here until an if or ifelse takes them, since the operator follows its operands.
    std::vector<std::vector<Ins>> blocks;
    while (true) {
      Token t = lex.next();
      if (t.kind == Token::Kind::End) return false;
      if (t.kind == Token::Kind::Integer || t.kind == Token::Kind::Real) {
        code.push_back({Push, t.kind == Token::Kind::Integer ? float(t.integer) : float(t.real)});
        continue;
      }
      if (t.kind != Token::Kind::Keyword) return false;
      if (t.text == "}") return true;
      if (t.text == "{") {
        // A nested block: compile it into its own code and keep it for the
        // following if / ifelse.
        Calculator inner;
        if (!inner.compile(lex, depth + 1)) return false;
        blocks.push_back(std::move(inner.code));
        continue;
      }
      if (t.text == "if" && !blocks.empty()) {
        auto body = std::move(blocks.back());
        blocks.pop_back();
        // An index and not a reference, because append may reallocate the vector. A
        // one-instruction body placed at 0 gives If with target 2, then the body.
        size_t at = code.size();
        code.push_back({If});
        append(body);
        code[at].target = uint32_t(code.size());
        continue;
      }
      if (t.text == "ifelse" && blocks.size() >= 2) {
        auto no = std::move(blocks.back());
        blocks.pop_back();
        auto yes = std::move(blocks.back());
        blocks.pop_back();
        // The layout is IfElse, the true branch, Jump, the false branch. With one instruction in
        // each branch, IfElse at 0 targets 3 and the Jump at 2 targets 4, skipping the false
        // branch.
        size_t at = code.size();
        code.push_back({IfElse});
        append(yes);
        size_t jump = code.size();
        code.push_back({Jump});
        code[at].target = uint32_t(code.size());
        append(no);
        code[jump].target = uint32_t(code.size());
        continue;
      }
      bool found = false;
      for (auto& [n, op] : names)
        if (t.text == n) {
          code.push_back({op});
          found = true;
          break;
        }
      // An unknown word rejects the whole function. An if or ifelse without enough blocks before
      // it also ends up here, as neither is in the table.
      if (!found) return false;
    }
  }
  // A block was compiled with targets counted from its own start, so they move by its new
  // position: target 2 in a body appended at 5 becomes 7.
  void append(const std::vector<Ins>& body) {
    uint32_t base = uint32_t(code.size());
    for (Ins ins : body) {
      if (ins.op == If || ins.op == IfElse || ins.op == Jump) ins.target += base;
      code.push_back(ins);
    }
  }
};

}  // namespace

std::shared_ptr<const Function> Function::load(const Document& doc, const Object& obj, int depth) {
  // Functions can contain functions, even themselves through references; the limit ends such
  // cycles.
  if (depth > 8) return nullptr;
  Object o = doc.deref(obj);
  if (const Array* a = o.as_array()) {
    auto f = std::make_shared<PerChannel>();
    for (const Object& e : *a) {
      auto part = load(doc, e, depth + 1);
      // One unusable part fails the whole array, so that the channels cannot shift against each
      // other.
      if (!part) return nullptr;
      f->parts.push_back(std::move(part));
    }
    return f->parts.empty() ? nullptr : f;
  }
  const Dict* d = o.as_dict();
  if (!d) return nullptr;
  int type = d->get_resolved(doc, "FunctionType").number_as<int>();
  std::vector<float> domain = floats(doc, *d, "Domain");
  std::vector<float> range = floats(doc, *d, "Range");
  if (domain.size() < 2) domain = {0, 1};
  if (type == 2) {
    auto f = std::make_shared<Exponential>();
    if (auto c = floats(doc, *d, "C0"); !c.empty()) f->c0 = c;
    if (auto c = floats(doc, *d, "C1"); !c.empty()) f->c1 = c;
    f->n = float(d->get_resolved(doc, "N").number());
    f->domain = domain;
    f->range = range;
    return f;
  }
  if (type == 3) {
    auto f = std::make_shared<Stitching>();
    Object fs = d->get_resolved(doc, "Functions");
    const Array* a = fs.as_array();
    if (!a || a->empty() || a->size() > 256) return nullptr;
    for (const Object& e : *a) {
      auto part = load(doc, e, depth + 1);
      if (!part) return nullptr;
      f->parts.push_back(std::move(part));
    }
    f->bounds = floats(doc, *d, "Bounds");
    f->encode = floats(doc, *d, "Encode");
    f->domain = domain;
    // Evaluation reads parts[k] and encode[2k + 1] for k up to bounds.size(), so these sizes must
    // match exactly or suffice.
    if (f->bounds.size() + 1 != f->parts.size() || f->encode.size() < 2 * f->parts.size()) return nullptr;
    return f;
  }
  if (type == 0 && o.type == Object::Type::Stream) {
    auto f = std::make_shared<Sampled>();
    std::vector<float> size = floats(doc, *d, "Size");
    int bps = d->get_resolved(doc, "BitsPerSample").number_as<int>();
    if (size.empty() || range.size() < 2 || !(bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 12 || bps == 16 ||
                                             bps == 24 || bps == 32))
      return nullptr;
    f->outputs = int(range.size() / 2);
    uint64_t total = uint64_t(f->outputs);
    for (float s : size) {
      if (s < 1 || s > 65536) return nullptr;
      f->size.push_back(int(s));
      total *= uint64_t(s);
      // Tested after each factor, so the product stays near 2^40 at most and cannot wrap around.
      if (total > (1u << 24)) return nullptr;
    }
    if (domain.size() < 2 * size.size()) return nullptr;
    f->domain = domain;
    f->range = range;
    f->encode = floats(doc, *d, "Encode");
    // Without a full Encode, each input spans its whole row of samples, 0 to size - 1.
    if (f->encode.size() < 2 * size.size()) {
      f->encode.clear();
      for (int s : f->size) f->encode.insert(f->encode.end(), {0.0f, float(s - 1)});
    }
    f->decode = floats(doc, *d, "Decode");
    // Decode defaults to Range, which turns the scaled samples directly into output values.
    if (f->decode.size() < range.size()) f->decode = range;
    // Leaves room for four bytes per sample, the widest allowed size.
    auto data = decode_data(doc, *o.stream, total * 4 + 16);
    if (!data) return nullptr;
    const float max = float((uint64_t{1} << bps) - 1);
    uint64_t bit = 0;
    for (uint64_t i = 0; i < total; ++i) {
      uint64_t v = 0;
      // Samples are packed without padding, high bit first: at 12 bits, AB CD EF holds ABC and
      // DEF. Bits past the end of the data read as 0.
      for (int k = 0; k < bps; ++k, ++bit) {
        size_t byte = size_t(bit >> 3);
        v = v << 1 | (byte < data->size() ? ((*data)[byte] >> (7 - (bit & 7))) & 1 : 0);
      }
      f->samples.push_back(float(v) / max);
    }
    return f;
  }
  if (type == 4 && o.type == Object::Type::Stream) {
    auto data = decode_data(doc, *o.stream, 1 << 20);
    if (!data) return nullptr;
    auto f = std::make_shared<Calculator>();
    Lexer lex(*data);
    Token open = lex.next();
    if (open.kind != Token::Kind::Keyword || open.text != "{" || !f->compile(lex, 0)) return nullptr;
    f->domain = domain;
    f->range = range;
    // Range is required here because it tells how many results to take from the stack.
    if (range.size() < 2) return nullptr;
    return f;
  }
  return nullptr;
}

}  // namespace pdf

/*
 * Walks shader source once and answers a message for the first limit it exceeds, or an empty
 * string. check_bounds passes the tokens outside directive lines to three trackers with separate
 * state: Depth for expression depth, Declarations for uniforms and variable storage, and Calls for
 * chains of function calls. Some limits are tested as tokens arrive, but uniform packing and call
 * chains need the whole source, so their finish methods must run after the last token. A tracker
 * reports by throwing a Refusal, which check_bounds turns into its result.
 */
#include "webgl/bounds.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "webgl/glsl_tokens.h"

namespace webgl::shader {

namespace {

using namespace glsl;

constexpr int64_t kHuge = int64_t(1) << 40;  // beyond every bound; products saturate here

// Expects values that are not negative. Dividing kHuge first shows whether the product would pass
// it without computing an overflowing product; the zero test guards that division.
int64_t times(int64_t a, int64_t b) { return (a != 0 && b > kHuge / a) ? kHuge : std::min(a * b, kHuge); }
int64_t plus(int64_t a, int64_t b) { return std::min(a + b, kHuge); }

// `count` variables that each take `rows` rows of `cols` components when
// uniforms are packed.
struct Entry {
  int cols;
  int64_t rows;
  int64_t count;
};

// A type: its uniform packing entries per element (samplers have none)
// and its components.
struct Type {
  // An empty list means the type takes no uniform rows, though `components` still counts it as
  // ordinary storage.
  std::vector<Entry> entries;
  int64_t components = 0;
  bool structure = false;
};

// Adds an array of `count` elements of `type`. An array of a basic type
// packs as one variable of `count` times the rows; the members of each
// structure element pack as variables of their own.
void add_entries(std::vector<Entry>& to, const Type& type, int64_t count) {
  // "vec4 a[8]" becomes one variable of 8 rows, while 8 elements of a structure with two vec4
  // members become 16 variables of one row.
  for (Entry e : type.entries) {
    if (type.structure) e.count = times(e.count, count);
    else e.rows = times(e.rows, count);
    // Packing depends on shape alone, so equal shapes merge into one entry and the list stays
    // short even for huge arrays of structures.
    auto same = std::find_if(to.begin(), to.end(), [&](const Entry& x) { return x.cols == e.cols && x.rows == e.rows; });
    if (same == to.end()) to.push_back(e);
    else same->count = plus(same->count, e.count);
  }
}

// Answers none for a name that is not built in, which lets callers use it to tell types from other
// words.
std::optional<Type> basic_type(std::string_view t) {
  auto shape = [](int cols, int rows, int64_t components) { return Type{{{cols, rows, 1}}, components}; };
  if (t == "float" || t == "int" || t == "uint" || t == "bool") return shape(1, 1, 1);
  for (std::string_view prefix : {"vec", "ivec", "uvec", "bvec"}) {
    if (t.size() == prefix.size() + 1 && t.starts_with(prefix) && t.back() >= '2' && t.back() <= '4') {
      int n = t.back() - '0';
      return shape(n, 1, n);
    }
  }
  if (t.starts_with("mat") && (t.size() == 4 || (t.size() == 6 && t[4] == 'x'))) {
    // A single digit means a square matrix. A character that is no digit falls outside 2 to 4 and
    // is rejected by the range test.
    int c = t[3] - '0', r = t.size() == 6 ? t[5] - '0' : c;
    if (c < 2 || c > 4 || r < 2 || r > 4) return std::nullopt;
    // A 2x2 matrix packs as two rows of four components.
    if (c == 2 && r == 2) return shape(4, 2, 4);
    // The first digit counts columns, and each column takes a packing row of its own: mat4x3 gives
    // 4 rows of 3 components, 12 in all.
    return shape(r, c, c * r);
  }
  if (t.starts_with("sampler") || t.starts_with("isampler") || t.starts_with("usampler")) return Type{{}, 1};
  return std::nullopt;
}

// Whether the entries fit `max_rows` rows of four columns: four-column
// variables from the top, three-column ones under them, two-column ones
// in columns 0-1 from the top of the rest and then in columns 2-3 from the
// bottom, and one-column ones each into the smallest free run of a column
// that holds it, larger variables first.
bool uniforms_fit(std::vector<Entry> entries, int64_t max_rows) {
  // A cheap test that also bounds the placement loop at the end: each variable takes at least one
  // component, so no more than 4 * max_rows variables get past it.
  int64_t total = 0;
  for (const Entry& e : entries) total = plus(total, times(times(e.cols, e.rows), e.count));
  if (total > times(4, max_rows)) return false;
  // The greedy placement of the one- and two-column variables relies on this order, widest first
  // and then tallest first.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.cols != b.cols ? a.cols > b.cols : a.rows > b.rows; });
  int64_t top = 0, three = 0;
  for (const Entry& e : entries) {
    if (e.cols == 4) top = plus(top, times(e.rows, e.count));
    if (e.cols == 3) three = plus(three, times(e.rows, e.count));
  }
  if (plus(top, three) > max_rows) return false;
  // Both column pairs start with the rows left under the four- and three-column variables. With 16
  // rows, 4 of them taken by vec4 and 2 by vec3, each pair has 10.
  int64_t free01 = max_rows - top - three, free23 = free01;
  for (const Entry& e : entries) {
    if (e.cols != 2) continue;
    // Whole variables are placed, so the division rounds down: 10 free rows take three variables
    // of 3 rows and leave 1 row over.
    int64_t in01 = std::min(e.count, free01 / e.rows);
    free01 -= in01 * e.rows;
    int64_t rest = e.count - in01;
    if (rest > free23 / e.rows) return false;
    free23 -= rest * e.rows;
  }
  // Three-column variables leave column 3 open beside them, and that gap joins the free rows below
  // it because columns 2-3 fill from the bottom. With 2 rows of vec3 and 10 free rows everywhere,
  // the runs are 10, 10, 10 and 12.
  int64_t runs[4] = {free01, free01, free23, three + free23};
  for (const Entry& e : entries) {
    if (e.cols != 1) continue;
    for (int64_t n = 0; n < e.count; n++) {
      int64_t* best = nullptr;
      for (int64_t& r : runs)
        if (r >= e.rows && (!best || r < *best)) best = &r;
      // The runs only shrink, so once a variable finds no place the whole set is refused.
      if (!best) return false;
      *best -= e.rows;
    }
  }
  return true;
}

// Binding strength of a binary operator (higher binds tighter); 0 for none.
int precedence(std::string_view op) {
  // "?" and ":" are entered as two separate operators, so "c ? x : y" counts as depth 3.
  static const std::map<std::string_view, int> table = {
      {"=", 1}, {"+=", 1}, {"-=", 1}, {"*=", 1}, {"/=", 1}, {"%=", 1}, {"<<=", 1}, {">>=", 1}, {"&=", 1},
      {"^=", 1}, {"|=", 1}, {"?", 2}, {":", 2}, {"||", 3}, {"^^", 4}, {"&&", 5}, {"|", 6}, {"^", 7},
      {"&", 8}, {"==", 9}, {"!=", 9}, {"<", 10}, {">", 10}, {"<=", 10}, {">=", 10}, {"<<", 11},
      {">>", 11}, {"+", 12}, {"-", 12}, {"*", 13}, {"/", 13}, {"%", 13}};
  auto it = table.find(op);
  return it == table.end() ? 0 : it->second;
}
// Higher than any value in the table, so a prefix operator is applied before a binary operator
// that follows its operand.
constexpr int kUnary = 100;

// The depth of the expression trees, read token by token: operands and
// operators of the open bracket are kept as in operator-precedence
// parsing, and each operation is one deeper than its deepest operand.
class Depth {
 public:
  // The bottom frame stands for code outside all brackets; close never removes it, so
  // frames_.back() always exists.
  Depth() { frames_.push_back({}); }

  void token(const Tok& t) {
    Frame& f = frames_.back();
    // A field name after "." is no operand of its own. Without this skip, "a.b" would start a new
    // expression at "b" and lose the depth gathered so far.
    if (f.member_next && t.kind == Pp::Ident) {
      f.member_next = false;
      return;
    }
    f.member_next = false;
    std::string_view x = t.text;
    if (t.kind == Pp::Ident || t.kind == Pp::Number) return operand(t, 1);
    if (x == "(" || x == "[" || x == "{") {
      // A bracket right after an operand is a call or an index, one anywhere else groups. The flag
      // is taken now because close needs it once the inner frame is gone.
      bool applied = x != "{" && !f.expect_operand;
      frames_.push_back({});
      frames_.back().applied = applied;
      return;
    }
    if (x == ")" || x == "]" || x == "}") return close(t);
    // Separated expressions do not nest in each other. In "f(a + b, c * d + e)" the arguments have
    // depths 2 and 3, the frame keeps 3, and the call makes 4.
    if (x == ";" || x == ",") return flush(f, t);
    if (x == ".") {
      if (!f.expect_operand) deepen(f.operands.back(), t);
      f.member_next = true;
      return;
    }
    // After an operand these are postfix and apply at once; before one they are prefix and wait in
    // ops.
    if ((x == "++" || x == "--") && !f.expect_operand) return deepen(f.operands.back(), t);
    if (x == "!" || x == "~" || ((x == "+" || x == "-" || x == "++" || x == "--") && f.expect_operand)) {
      f.ops.push_back(kUnary);
      // Waiting operators have added no depth yet, so their number is limited here, which also
      // stops ops from growing without bound on a long run of prefix signs.
      if (f.ops.size() > size_t(kMaxExpressionDepth)) too_deep(t);
      return;
    }
    int p = precedence(x);
    if (p == 0) return;
    // An operator where an operand should stand is not parsed further; the frame starts a new
    // expression and keeps its best depth.
    if (f.expect_operand) return flush(f, t);
    // Assignments and the conditional group to the right: in "a = b = c" the first "=" waits for
    // the second, while in "a - b - c" the first "-" is reduced before the second is pushed.
    bool right = p <= 2;
    while (!f.ops.empty() && (f.ops.back() > p || (!right && f.ops.back() == p))) reduce(f, t);
    f.ops.push_back(p);
    if (f.ops.size() > size_t(kMaxExpressionDepth)) too_deep(t);
    f.expect_operand = true;
  }

 private:
  struct Frame {
    std::vector<int> operands;  // depths
    std::vector<int> ops;       // precedences, kUnary for a prefix operator
    int best = 0;               // deepest finished expression inside
    bool expect_operand = true;
    bool applied = false;       // a call or index: joins the operand before it
    bool member_next = false;   // after ".": the next name is a field
  };

  [[noreturn]] static void too_deep(const Tok& t) {
    refuse(t.line, t.text, "expression nested deeper than " + std::to_string(kMaxExpressionDepth));
  }

  static void deepen(int& depth, const Tok& t) {
    if (++depth > kMaxExpressionDepth) too_deep(t);
  }

  void operand(const Tok& t, int depth) {
    Frame& f = frames_.back();
    if (!f.expect_operand) flush(f, t);  // "float x", "return x": a new expression
    f.operands.push_back(depth);
    f.expect_operand = false;
    if (depth > kMaxExpressionDepth) too_deep(t);
  }

  // Missing operands are tolerated, since the input may be malformed: an operator with none is
  // dropped, and a binary one with a single operand treats the other as depth 0.
  void reduce(Frame& f, const Tok& t) {
    int op = f.ops.back();
    f.ops.pop_back();
    if (f.operands.empty()) return;
    if (op == kUnary) return deepen(f.operands.back(), t);
    int b = f.operands.back();
    f.operands.pop_back();
    int a = f.operands.empty() ? 0 : f.operands.back();
    if (!f.operands.empty()) f.operands.pop_back();
    f.operands.push_back(std::max(a, b));
    deepen(f.operands.back(), t);
  }

  // Applies the waiting operators first, so `best` sees finished depths. It is also what brings
  // the frame back to expecting an operand.
  void flush(Frame& f, const Tok& t) {
    while (!f.ops.empty()) reduce(f, t);
    for (int d : f.operands) f.best = std::max(f.best, d);
    f.operands.clear();
    f.expect_operand = true;
  }

  void close(const Tok& t) {
    // A closing bracket without an opening one is ignored.
    if (frames_.size() == 1) return;
    flush(frames_.back(), t);
    int inner = frames_.back().best;
    bool applied = frames_.back().applied;
    frames_.pop_back();
    Frame& f = frames_.back();
    // A brace block gives no operand to the code around it; the depths inside were checked as they
    // were built.
    if (t.text == "}") return flush(f, t);
    // The callee or indexed value and the bracket contents are siblings under one operation: "a[i
    // + 1]" takes the larger of 1 and 2 and adds one, giving 3.
    if (applied && !f.operands.empty()) {
      f.operands.back() = std::max(f.operands.back(), inner);
      return deepen(f.operands.back(), t);
    }
    if (!f.expect_operand) flush(f, t);
    // Grouping brackets add nothing, so "(a + b)" keeps depth 2.
    f.operands.push_back(inner);
    f.expect_operand = false;
  }

  std::vector<Frame> frames_;
};

// The value of an integral constant expression of literals, integral
// constants declared before, + - * / %, parentheses and int(...) / uint(...);
// none for anything else.
class Constant {
 public:
  // Holds references to both arguments, so they must outlive the object. Each object evaluates
  // once, because pos_ is not rewound.
  Constant(const std::vector<Tok>& toks, const std::map<std::string_view, int64_t>& consts)
      : toks_(toks), consts_(consts) {}

  std::optional<int64_t> value() {
    auto v = sum(0);
    // Tokens left over mean the text was more than a constant expression, so "3 x" gives none
    // rather than 3.
    if (!v || pos_ != toks_.size()) return std::nullopt;
    return v;
  }

 private:
  // The loops here and in product give left association: "8 - 3 - 2" is 3. `depth` passes through
  // unchanged, as nesting grows in factor alone.
  std::optional<int64_t> sum(int depth) {
    auto v = product(depth);
    while (v && pos_ < toks_.size() && (toks_[pos_].text == "+" || toks_[pos_].text == "-")) {
      bool minus = toks_[pos_++].text == "-";
      auto r = product(depth);
      if (!r) return std::nullopt;
      v = std::clamp(minus ? *v - *r : *v + *r, -kHuge, kHuge);
    }
    return v;
  }

  std::optional<int64_t> product(int depth) {
    auto v = factor(depth);
    while (v && pos_ < toks_.size() && (toks_[pos_].text == "*" || toks_[pos_].text == "/" || toks_[pos_].text == "%")) {
      std::string_view op = toks_[pos_++].text;
      auto r = factor(depth);
      // Division or remainder by zero has no value, so the expression as a whole answers none.
      if (!r || (op != "*" && *r == 0)) return std::nullopt;
      v = op == "*" ? std::clamp(*v * *r, -kHuge, kHuge) : op == "/" ? *v / *r : *v % *r;
    }
    return v;
  }

  std::optional<int64_t> factor(int depth) {
    // Signs and parentheses recurse, and the limit of 64 keeps a long run of them from using up
    // the native stack.
    if (pos_ >= toks_.size() || depth > 64) return std::nullopt;
    const Tok* at = &toks_[pos_++];
    if (at->text == "-" || at->text == "+") {
      auto v = factor(depth + 1);
      return v && at->text == "-" ? std::optional<int64_t>(-*v) : v;
    }
    // The conversion is skipped by moving on to its "(", so "int(4)" evaluates exactly like "(4)".
    if ((at->text == "int" || at->text == "uint") && pos_ < toks_.size() && toks_[pos_].text == "(") at = &toks_[pos_++];
    const Tok& t = *at;
    if (t.text == "(") {
      auto v = sum(depth + 1);
      if (!v || pos_ >= toks_.size() || toks_[pos_++].text != ")") return std::nullopt;
      return v;
    }
    if (t.kind == Pp::Ident) {
      auto it = consts_.find(t.text);
      return it == consts_.end() ? std::nullopt : std::optional<int64_t>(it->second);
    }
    if (t.kind == Pp::Number) return literal(t.text);
    return std::nullopt;
  }

  static std::optional<int64_t> literal(std::string_view s) {
    // The unsigned suffix is no digit and has to go before the number is parsed.
    if (!s.empty() && (s.back() == 'u' || s.back() == 'U')) s.remove_suffix(1);
    std::optional<uint64_t> v = integer_literal(s, uint64_t(kHuge));
    return v ? std::optional<int64_t>(int64_t(*v)) : std::nullopt;
  }

  const std::vector<Tok>& toks_;
  const std::map<std::string_view, int64_t>& consts_;
  size_t pos_ = 0;
};

constexpr std::string_view kQualifiers[] = {"const", "uniform", "in", "out", "inout", "attribute", "varying",
                                            "highp", "mediump", "lowp", "invariant", "flat", "smooth",
                                            "centroid", "buffer"};

bool is_qualifier(std::string_view x) {
  return std::find(std::begin(kQualifiers), std::end(kQualifiers), x) != std::end(kQualifiers);
}

// Declarations, read token by token: the types of structures, the values
// of integral constants, the uniforms and the storage of other variables.
class Declarations {
 public:
  // Follows a statement from qualifiers to type to name, with side states for array sizes and
  // initializers. Those two take their tokens first, because brackets and commas inside them must
  // not end the declarator.
  void token(const Tok& t) {
    std::string_view x = t.text;
    if (state_ == State::Size) return size_token(t);
    if (state_ == State::Init) return init_token(t);
    if (x == "{") return open();
    if (x == "}") return close(t);
    if (x == ";") return end_statement(t);
    if (x == "(" || x == "[" || x == ")" || x == "]") {
      if (x == "(" || x == "[") depth_++;
      else depth_--;
    }
    switch (state_) {
      case State::None: return statement_word(t);
      case State::Type:
        // After a comma the next word may be a type or a name: "float a, vec3 b" in a parameter
        // list starts a new type, "float a, b" keeps the old one.
        if (t.kind == Pp::Ident && find_type(x)) {
          statement_word(t);
        } else if (t.kind == Pp::Ident) {
          name_ = t;
          // Sizes on the type carry over to its names: "float[2] a[3]" starts the count at 2 and
          // ends at 6.
          count_ = type_count_;
          state_ = State::Name;
        } else if (x == "[") {
          start_size(&type_count_);
        } else {
          state_ = State::None;
        }
        return;
      case State::Name:
        if (x == "[") return start_size(&count_);
        if (x == "=") {
          state_ = State::Init;
          init_.clear();
          init_depth_ = 0;
          return;
        }
        if (x == ",") return declarator_end(t, true);
        if (x == ")") return declarator_end(t, false);  // the last parameter
        state_ = State::None;  // "(": a function, its parameters follow
        return;
      default: return;
    }
  }

  // Packing is judged over the complete set of uniforms, so this belongs after the last token.
  void finish(int64_t uniform_vectors) {
    if (!uniforms_fit(uniforms_, uniform_vectors))
      refuse(0, "uniform", "too many uniforms for " + std::to_string(uniform_vectors) + " vectors");
  }

 private:
  enum class State { None, Type, Name, Size, Init };
  enum class Block { Code, Struct, Interface };

  void statement_word(const Tok& t) {
    std::string_view x = t.text;
    if (x == "uniform") uniform_ = true;
    if (x == "const") const_ = true;
    if (is_qualifier(x)) qualified_ = true;
    if (x == "struct") {
      struct_next_ = true;
      return;
    }
    if (t.kind != Pp::Ident) return;
    if (struct_next_) {
      struct_name_ = x;
      return;
    }
    if (const Type* type = find_type(x)) {
      type_ = *type;
      type_name_ = x;
      type_count_ = 1;
      state_ = State::Type;
    } else if (!is_qualifier(x)) {
      // An unknown word may turn out to be the name of an interface block, which open checks when
      // a brace follows.
      block_name_ = x;
    }
  }

  // Structures are looked up before built-in types. For a built-in type the pointer leads to
  // scratch_, which the next such lookup overwrites, so the type must be copied at once.
  const Type* find_type(std::string_view x) {
    if (auto it = structs_.find(x); it != structs_.end()) return &it->second;
    if (auto b = basic_type(x)) {
      scratch_ = *b;
      return &scratch_;
    }
    return nullptr;
  }

  // Remembers the state to return to, because a size may follow either the type or the name, and
  // which count it multiplies.
  void start_size(int64_t* into) {
    size_into_ = into;
    size_.clear();
    size_depth_ = 0;
    after_size_ = state_;
    state_ = State::Size;
  }

  void size_token(const Tok& t) {
    if (t.text == "[") size_depth_++;
    if (t.text != "]" || size_depth_-- > 0) {
      if (size_.size() < 256) size_.push_back(t);
      return;
    }
    // Balances the increment made for the opening "[", which token counted before switching to
    // this state.
    depth_--;
    std::optional<int64_t> n = Constant(size_, consts_).value();
    // A size that cannot be evaluated passes this test and counts as one element.
    if (n && *n <= 0) refuse(t.line, "[", "array size must be greater than zero");
    *size_into_ = times(*size_into_, n.value_or(1));
    state_ = after_size_;
  }

  void init_token(const Tok& t) {
    std::string_view x = t.text;
    if (x == "(" || x == "[" || x == "{") init_depth_++;
    if (x == ")" || x == "]" || x == "}") init_depth_--;
    // A closer below depth 0 belongs to a bracket around the declaration, as in "while (bool b =
    // f())". It ends the initializer and must also be taken off the outer count.
    if (init_depth_ < 0 || (init_depth_ == 0 && (x == "," || x == ";"))) {
      state_ = State::Name;
      if (init_depth_ < 0) {
        init_depth_ = 0;
        state_ = State::None;
        depth_--;
        if (x == "}") close(t);
        return;
      }
      if (x == ",") return declarator_end(t, true);
      return end_statement(t);
    }
    if (init_.size() < 256) init_.push_back(t);
  }

  // The end of one declarator ("name[N] = value"): what it stores.
  void declarator_end(const Tok& t, bool more) {
    int64_t count = count_;
    // Constants are recorded as each declarator ends, so "const int N = 4, M = N * 2;" already
    // knows N and gives M the value 8. Arrays are left out, as are declarations nested more than
    // one block deep.
    if (const_ && count == 1 && (type_name_ == "int" || type_name_ == "uint") && blocks_.size() <= 1) {
      if (auto v = Constant(init_, consts_).value()) consts_[name_.text] = *v;
    }
    // Otherwise a following declarator without an initializer would take over this value.
    init_.clear();
    Block block = blocks_.empty() ? Block::Code : blocks_.back();
    if (block == Block::Struct) {
      add_entries(members_.entries, type_, count);
      members_.components = plus(members_.components, times(type_.components, count));
    } else if (block == Block::Interface) {
      // Block members live in buffers, whose sizes the buffer bindings check.
    } else if (uniform_ && blocks_.empty()) {
      add_entries(uniforms_, type_, count);
    } else {
      // Four bytes per component, so "vec4 a[100]" adds 1600. The sum does not fall when a scope
      // ends, so variables of separate functions add up.
      private_bytes_ = plus(private_bytes_, times(times(type_.components, count), 4));
      if (private_bytes_ > kMaxPrivateBytes)
        refuse(t.line, name_.text, "variables need more than " + std::to_string(kMaxPrivateBytes) + " bytes");
    }
    state_ = more ? State::Type : State::None;
    if (more) count_ = type_count_;
  }

  void open() {
    Block kind = Block::Code;
    if (struct_next_) {
      kind = Block::Struct;
      // The enclosing structure's members are set aside so that structures can nest. The
      // qualifiers are saved as well, because the reset below clears them and "uniform struct S {
      // ... } s;" needs them for `s`.
      saved_.push_back({members_, struct_name_, uniform_, const_});
      members_ = {};
      members_.structure = true;
    } else if (state_ == State::None && qualified_ && !block_name_.empty() && depth_ == 0 && blocks_.empty()) {
      kind = Block::Interface;
    }
    blocks_.push_back(kind);
    reset_statement();
  }

  // A declarator still open is finished before its block is popped, so that it is added to the
  // right one. The saved qualifiers are put back after the reset, which would clear them. A
  // structure without a name is not stored, but can still type the declarators after its brace.
  void close(const Tok& t) {
    if (state_ == State::Name) declarator_end(t, false);
    if (blocks_.empty()) return reset_statement();
    Block kind = blocks_.back();
    blocks_.pop_back();
    reset_statement();
    if (kind != Block::Struct) return;
    Saved s = std::move(saved_.back());
    saved_.pop_back();
    Type made = std::move(members_);
    members_ = std::move(s.members);
    if (!s.name.empty()) structs_[s.name] = made;
    // "struct S { ... } name;": declarators of the new type may follow.
    uniform_ = s.uniform;
    const_ = s.is_const;
    type_ = made;
    type_name_ = s.name;
    type_count_ = 1;
    state_ = State::Type;
  }

  void end_statement(const Tok& t) {
    if (state_ == State::Name) declarator_end(t, false);
    reset_statement();
  }

  // The structures, constants and totals gathered so far stay; they belong to the whole source.
  void reset_statement() {
    state_ = State::None;
    uniform_ = const_ = qualified_ = struct_next_ = false;
    struct_name_ = block_name_ = {};
    depth_ = 0;
  }

  struct Saved {
    Type members;
    std::string_view name;
    bool uniform;
    bool is_const;
  };

  State state_ = State::None;
  State after_size_ = State::None;
  std::vector<Block> blocks_;
  std::vector<Saved> saved_;
  // The keys here and in consts_ are views, so the characters they point to must outlive this
  // object.
  std::map<std::string_view, Type, std::less<>> structs_;
  std::map<std::string_view, int64_t> consts_;
  std::vector<Entry> uniforms_;
  Type members_, type_, scratch_;
  std::string_view type_name_, struct_name_, block_name_;
  // Kept as a whole token so that a refusal can report both the name and its line.
  Tok name_;
  std::vector<Tok> size_, init_;
  int64_t* size_into_ = nullptr;
  int64_t type_count_ = 1, count_ = 1, private_bytes_ = 0;
  int depth_ = 0, size_depth_ = 0, init_depth_ = 0;
  bool uniform_ = false, const_ = false, qualified_ = false, struct_next_ = false;
};

// The chains of user function calls, read token by token: each function
// defined at the top level and the names it calls with "NAME (".
class Calls {
 public:
  void token(const Tok& t) {
    if (t.text == "(" && prev_.kind == Pp::Ident) {
      // Outside a body this may be a definition or a prototype; a ";" drops it and a "{" confirms
      // it.
      if (depth_ == 0) pending_ = prev_;
      else if (current_) calls_[current_->text].push_back(prev_.text);
    } else if (t.text == ";" && depth_ == 0) {
      pending_ = {};
    } else if (t.text == "{") {
      if (depth_++ == 0 && !pending_.text.empty()) {
        current_ = pending_;
        // Creates the entry even when nothing is called, so that a function without calls still
        // counts as one level.
        calls_[current_->text];
      }
    } else if (t.text == "}" && depth_ > 0 && --depth_ == 0) {
      current_.reset();
      pending_ = {};
    }
    prev_ = t;
  }

  // Refuses the source when some chain of calls runs deeper than the bound.
  void finish() const {
    // A walk with its own stack, so the length of a call chain does not become native recursion.
    // Finished functions hold a depth of at least 1 and are not walked again: if main calls a and
    // a calls b, then b gets 1, a 2 and main 3.
    std::map<std::string_view, int64_t> depth;  // 0: on the walk's stack
    for (const auto& [root, unused] : calls_) {
      if (depth.contains(root)) continue;
      std::vector<std::pair<std::string_view, size_t>> stack = {{root, 0}};
      depth[root] = 0;
      while (!stack.empty()) {
        // Copies the pair, since the push_back below may move the stack's storage.
        auto [f, i] = stack.back();
        const std::vector<std::string_view>& callees = calls_.at(f);
        if (i < callees.size()) {
          // Advanced before descending, so the walk resumes at the next callee when it comes back.
          stack.back().second++;
          std::string_view g = callees[i];
          // Names that are no function of the shader, and calls back into
          // the walk (recursion, which the compiler refuses), add nothing.
          if (!calls_.contains(g) || depth.contains(g)) continue;
          depth[g] = 0;
          stack.push_back({g, 0});
          continue;
        }
        // All callees are finished by now, except those on the current walk, whose 0 is passed
        // over.
        int64_t d = 1;
        for (std::string_view g : callees)
          if (auto it = depth.find(g); it != depth.end() && it->second > 0) d = std::max(d, it->second + 1);
        depth[f] = d;
        if (d > kMaxCallDepth) refuse(0, f, "function calls nested deeper than " + std::to_string(kMaxCallDepth));
        stack.pop_back();
      }
    }
  }

 private:
  std::map<std::string_view, std::vector<std::string_view>> calls_;
  std::optional<Tok> current_;
  Tok pending_, prev_;
  int depth_ = 0;
};

}  // namespace

std::string check_bounds(std::string_view text, int64_t uniform_vectors) {
  try {
    Lexer lexer(text);
    Depth depth;
    Declarations decls;
    Calls calls;
    std::vector<char> open;
    for (Tok t = lexer.next(); t.kind != Pp::End; t = lexer.next()) {
      if (t.kind == Pp::Newline) continue;
      // Directive lines are dropped up to their newline, so their words do not reach the trackers
      // as code.
      if (t.text == "#") {  // #version, #extension and #pragma lines
        while (t.kind != Pp::Newline && t.kind != Pp::End) t = lexer.next();
        continue;
      }
      if (t.text == "(" || t.text == "[" || t.text == "{") {
        open.push_back(t.text[0]);
        // Tested before the trackers see the token, which also limits how many frames Depth can
        // stack up.
        if (open.size() > size_t(kMaxNesting))
          refuse(t.line, t.text, "nested deeper than " + std::to_string(kMaxNesting));
      } else if ((t.text == ")" || t.text == "]" || t.text == "}") && !open.empty()) {
        open.pop_back();
      }
      depth.token(t);
      decls.token(t);
      calls.token(t);
    }
    decls.finish(uniform_vectors);
    calls.finish();
  } catch (const Refusal& r) {
    return r.message;
  }
  return {};
}

}  // namespace webgl::shader

/*
 * Replaces the macros of a shader source, carries out its # directives and gives back text in
 * which line feeds keep their original line numbers. Run pulls tokens from one Lexer: through an
 * Expander for kept text, and directly for directives and dropped branches, so both readers share
 * one position. Directives change the macro table in Shared, where the Expander looks names up.
 * Condition evaluates what is left of an #if or #elif expression after macro replacement. Errors
 * go through refuse(), which abandons the whole run, and preprocess() turns the Refusal into a
 * message.
 */
#include "webgl/preprocess.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>

#include "webgl/glsl_tokens.h"
#include "webgl/shader.h"

namespace webgl::shader {

namespace {

using namespace glsl;

// Params and body tokens hold views, not copies, so the source text has to outlive the run.
struct Macro {
  std::vector<std::string_view> params;
  std::vector<Tok> body;
  bool function = false;
  bool predefined = false;
  bool line = false;      // __LINE__
  bool disabled = false;  // being expanded
};

// What every expander of one run shares: the macros and the budget.
struct Shared {
  std::map<std::string_view, Macro, std::less<>> macros;
  // A deque, because appending to it moves no earlier string: the views handed out by keep() stay
  // valid.
  std::deque<std::string> texts;  // token texts made during the run
  // Grows over the whole run and is not lowered when an expansion ends, so it bounds the total
  // output of macros that multiply each other, not just their nesting.
  size_t spent = 0;
  int32_t line_offset = 0;  // from #line
  bool expanded = false;    // a macro was replaced since the last token written

  // The pointer stays valid while other macros are added, since std::map does not move its nodes;
  // Context::macro relies on that.
  Macro* find(std::string_view name) {
    auto it = macros.find(name);
    return it == macros.end() ? nullptr : &it->second;
  }
  void spend(size_t tokens, const Tok& at) {
    spent += tokens;
    if (spent > kMaxExpandedTokens)
      refuse(at.line, at.text, "macro expansion exceeds " + std::to_string(kMaxExpandedTokens) + " tokens");
  }
  std::string_view keep(std::string text) { return texts.emplace_back(std::move(text)); }
};

class Input {
 public:
  virtual ~Input() = default;
  virtual Tok get() = 0;
};

class VectorInput : public Input {
 public:
  explicit VectorInput(std::vector<Tok> toks) : toks_(std::move(toks)) {}
  // Past the last token this gives a default Tok, which has to be of kind End: the loops that
  // drain an Expander stop only there.
  Tok get() override { return i_ < toks_.size() ? toks_[i_++] : Tok{}; }

 private:
  std::vector<Tok> toks_;
  size_t i_ = 0;
};

class LexerInput : public Input {
 public:
  explicit LexerInput(Lexer& lexer) : lexer_(lexer) {}
  Tok get() override { return lexer_.next(); }

 private:
  Lexer& lexer_;
};

// Macro replacement over an input: each call of next() gives one token of
// the fully expanded text.
class Expander {
 public:
  Expander(Shared& shared, Input& base, int depth) : sh_(shared), base_(base), depth_(depth) {}

  // Loops instead of recursing: a macro's body is pushed on stack_ and the next raw() reads from
  // it, so names in the body are replaced in turn. With A as "B + 1" and B as "2", a source A
  // comes out as 2, +, 1 over three calls.
  Tok next() {
    for (;;) {
      Tok t = raw();
      if (t.kind != Pp::Ident || t.painted) return t;
      Macro* m = sh_.find(t.text);
      if (!m) return t;
      // disabled ends with the expansion, but painted stays with the token. With "#define a a +
      // 1", a becomes "a + 1", and the inner a is left alone even if it is scanned again later.
      if (m->disabled) {
        t.painted = true;
        return t;
      }
      if (m->line) {
        Tok n = t;
        n.kind = Pp::Number;
        // Body tokens take the line of the macro name they replace, so __LINE__ inside a body
        // gives the line of the outermost invocation.
        n.text = sh_.keep(std::to_string(int64_t(t.line) + sh_.line_offset));
        n.from_macro = true;
        return n;
      }
      std::vector<Tok> body;
      if (m->function) {
        if (!open_paren()) return t;
        // Arguments are expanded before m is disabled below, so calls of the same macro can nest:
        // with F(x) as "x + 1", F(F(1)) becomes 1 + 1 + 1.
        body = substitute(*m, arguments(t, *m));
      } else {
        body = m->body;
      }
      // The extra 1 charges for the invocation itself, so macros with an empty body use up budget
      // too.
      sh_.spend(body.size() + 1, t);
      if (int(stack_.size()) + depth_ >= kMaxMacroDepth) refuse(t.line, t.text, "macro expansion nested too deeply");
      for (Tok& b : body) {
        b.line = t.line;
        b.from_macro = true;
      }
      m->disabled = true;
      sh_.expanded = true;
      stack_.push_back({std::move(body), 0, m});
    }
  }

 private:
  // A replacement body being read. Its macro is disabled for as long as the entry is on stack_.
  struct Context {
    std::vector<Tok> toks;
    size_t pos;
    Macro* macro;
  };

  // Reads put-back tokens first, then the innermost body, then the base input. A finished body is
  // popped at the next read, not when its last token is handed out: with a defined as b and b as
  // a, the final a still finds its macro disabled, which ends the cycle.
  Tok raw() {
    if (!lookahead_.empty()) {
      Tok t = lookahead_.front();
      lookahead_.pop_front();
      return t;
    }
    while (!stack_.empty()) {
      Context& c = stack_.back();
      if (c.pos < c.toks.size()) return c.toks[c.pos++];
      c.macro->disabled = false;
      stack_.pop_back();
    }
    Tok t = base_.get();
    if (t.kind == Pp::Newline) at_line_start_ = true;
    else if (t.kind != Pp::End) at_line_start_ = false;
    return t;
  }

  // After a function-like macro name: whether "(" follows (line feeds
  // between allowed). Tokens read that are not "(" are read again later.
  bool open_paren() {
    std::vector<Tok> seen;
    Tok p = raw();
    while (p.kind == Pp::Newline) {
      seen.push_back(p);
      p = raw();
    }
    if (p.kind == Pp::Punct && p.text == "(") return true;
    seen.push_back(p);
    // The token that is not "(" is the last one read, so by the time Run receives a "#" from here,
    // lookahead_ is empty and directive() can read on from the lexer without losing tokens.
    lookahead_.insert(lookahead_.begin(), seen.begin(), seen.end());
    return false;
  }

  // The arguments up to the matching ")", each fully expanded.
  std::vector<std::vector<Tok>> arguments(const Tok& name, const Macro& m) {
    // Starting with one empty argument lets F() pass an empty argument to a macro with one
    // parameter.
    std::vector<std::vector<Tok>> args(1);
    int depth = 0;
    for (;;) {
      // Has to be saved before raw(), which updates the flag for the token it reads.
      bool line_start = at_line_start_;
      Tok t = raw();
      if (t.kind == Pp::End) refuse(name.line, name.text, "unterminated macro invocation");
      // Line feeds inside an invocation are dropped here; Run::write() makes up for them at the
      // next line feed it gets.
      if (t.kind == Pp::Newline) continue;
      // A name read while its macro is being replaced stays unexpanded,
      // also once it is substituted for a parameter.
      if (Macro* inner = t.kind == Pp::Ident ? sh_.find(t.text) : nullptr; inner && inner->disabled) t.painted = true;
      if (line_start && !t.from_macro && t.text == "#")
        refuse(t.line, name.text, "directive inside macro arguments");
      if (t.text == "(") depth++;
      // depth counts inner parentheses only. In F(a, (b, c)) the second comma is met at depth 1,
      // so there are two arguments.
      if (t.text == ")" && depth-- == 0) break;
      if (t.text == "," && depth == 0) {
        args.emplace_back();
        continue;
      }
      args.back().push_back(t);
      sh_.spend(0, name);
    }
    // With no parameters, "F()" means no arguments at all rather than one empty argument.
    if (m.params.empty() && args.size() == 1 && args[0].empty()) args.clear();
    if (args.size() != m.params.size()) refuse(name.line, name.text, "wrong number of macro arguments");
    // Checked before the nested Expander is made, because that one recurses on the native stack.
    if (depth_ + int(stack_.size()) + 1 >= kMaxMacroDepth)
      refuse(name.line, name.text, "macro expansion nested too deeply");
    for (auto& a : args) {
      VectorInput in(std::move(a));
      // Each argument is expanded as if it were the whole input, so a function-like name at its
      // end cannot take a "(" from beyond it. Reading through to End also pops every body and so
      // enables its macros again.
      Expander inner(sh_, in, depth_ + int(stack_.size()) + 1);
      a.clear();
      for (Tok t = inner.next(); t.kind != Pp::End; t = inner.next()) a.push_back(t);
      sh_.spend(a.size(), name);
    }
    return args;
  }

  static std::vector<Tok> substitute(const Macro& m, const std::vector<std::vector<Tok>>& args) {
    std::vector<Tok> out;
    for (const Tok& b : m.body) {
      auto p = std::find(m.params.begin(), m.params.end(), b.text);
      if (b.kind != Pp::Ident || p == m.params.end()) {
        out.push_back(b);
        continue;
      }
      // The index is in range because arguments() refuses a count that differs from the
      // parameters.
      const auto& a = args[size_t(p - m.params.begin())];
      out.insert(out.end(), a.begin(), a.end());
    }
    return out;
  }

  Shared& sh_;
  Input& base_;
  // Nesting already used up by the enclosing expanders; added to stack_.size() for the limit.
  int depth_;
  std::vector<Context> stack_;
  std::deque<Tok> lookahead_;
  bool at_line_start_ = false;
};

// The value of a #if expression: 32-bit integers as the language has them.
class Condition {
 public:
  Condition(std::vector<Tok> toks, const Tok& at) : toks_(std::move(toks)), at_(at) {}

  bool value() {
    if (toks_.empty()) refuse(at_.line, "#if", "missing expression");
    int64_t v = binary(0, 0);
    if (pos_ < toks_.size()) refuse(at_.line, toks_[pos_].text, "unexpected token in preprocessor expression");
    return v != 0;
  }

 private:
  // Keeps the low 32 bits as a signed value. Operands thus fit in 32 bits, and their 64-bit sums
  // and products cannot overflow before wrapping: 2147483647 + 1 gives -2147483648.
  static int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

  // A higher number binds tighter. Text that is no binary operator, such as ")", gives -1 and so
  // ends the loop in binary().
  static int precedence(std::string_view op) {
    static const std::map<std::string_view, int> table = {
        {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7},
        {">", 7}, {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9}, {"*", 10},
        {"/", 10}, {"%", 10}};
    auto it = table.find(op);
    return it == table.end() ? -1 : it->second;
  }

  const Tok& peek() const {
    static const Tok end;
    return pos_ < toks_.size() ? toks_[pos_] : end;
  }

  // Precedence climbing: the right side takes only operators that bind tighter than op, so equal
  // ones group to the left. 8 - 2 - 1 is (8 - 2) - 1 = 5, while in 1 + 2 * 3 the right side of +
  // takes 2 * 3 first.
  int64_t binary(int min_precedence, int depth) {
    int64_t lhs = unary(depth);
    for (;;) {
      const Tok& op = peek();
      int p = op.kind == Pp::Punct ? precedence(op.text) : -1;
      if (p < 0 || p < min_precedence) return lhs;
      pos_++;
      bool was_live = live_;
      // The right side must still be parsed to move pos_ past it, but its arithmetic errors no
      // longer count: 0 && 1 / 0 is 0, not a refusal.
      if ((op.text == "&&" && lhs == 0) || (op.text == "||" && lhs != 0)) live_ = false;
      int64_t rhs = binary(p + 1, depth);
      live_ = was_live;
      lhs = apply(op, lhs, rhs);
    }
  }

  int64_t apply(const Tok& op, int64_t a, int64_t b) const {
    std::string_view o = op.text;
    if (o == "||") return a || b;
    if (o == "&&") return a && b;
    if (o == "|") return wrap(a | b);
    if (o == "^") return wrap(a ^ b);
    if (o == "&") return wrap(a & b);
    if (o == "==") return a == b;
    if (o == "!=") return a != b;
    if (o == "<") return a < b;
    if (o == ">") return a > b;
    if (o == "<=") return a <= b;
    if (o == ">=") return a >= b;
    if (o == "+") return wrap(a + b);
    if (o == "-") return wrap(a - b);
    if (o == "*") return wrap(a * b);
    if (o == "<<" || o == ">>") {
      if (b < 0 || b > 31) return live_ ? (refuse(op.line, o, "shift out of range"), 0) : 0;
      // The left shift works on unsigned bits, so 1 << 31 wraps to -2147483648; the right shift
      // keeps the sign, so -8 >> 1 is -4.
      return o == "<<" ? wrap(int64_t(uint64_t(uint32_t(a)) << b)) : wrap(a >> b);
    }
    if (b == 0) return live_ ? (refuse(op.line, o, "division by zero in preprocessor expression"), 0) : 0;
    // Done in 64 bits, -2147483648 / -1 is 2147483648, which wraps back to -2147483648 instead of
    // overflowing.
    return o == "/" ? wrap(a / b) : wrap(a % b);
  }

  // depth grows with each parenthesis and prefix operator, which bounds the recursion. An
  // identifier that is still here after macro replacement is refused, not read as 0.
  int64_t unary(int depth) {
    if (depth > kMaxConditionalDepth) refuse(at_.line, "#if", "preprocessor expression nested too deeply");
    if (pos_ >= toks_.size()) refuse(at_.line, "#if", "unexpected end of preprocessor expression");
    const Tok& t = toks_[pos_++];
    if (t.text == "(") {
      int64_t v = binary(0, depth + 1);
      if (peek().text != ")") refuse(t.line, t.text, "missing ')' in preprocessor expression");
      pos_++;
      return v;
    }
    if (t.text == "+") return unary(depth + 1);
    if (t.text == "-") return wrap(-unary(depth + 1));
    if (t.text == "~") return wrap(~unary(depth + 1));
    if (t.text == "!") return unary(depth + 1) == 0;
    if (t.kind == Pp::Number) return number(t);
    if (t.kind == Pp::Ident) refuse(t.line, t.text, "undefined identifier in preprocessor expression");
    refuse(t.line, t.text, "unexpected token in preprocessor expression");
  }

  // Accepts the full unsigned range and reads it as signed: 4294967295 becomes -1, and 4294967296
  // is refused.
  static int64_t number(const Tok& t) {
    std::optional<uint64_t> v = integer_literal(t.text, uint64_t(1) << 32);
    if (!v) refuse(t.line, t.text, "invalid integer in preprocessor expression");
    if (*v > 0xFFFFFFFFu) refuse(t.line, t.text, "integer overflow in preprocessor expression");
    return wrap(int64_t(*v));
  }

  std::vector<Tok> toks_;
  Tok at_;
  size_t pos_ = 0;
  bool live_ = true;
};

// One run of the preprocessor over a source.
class Run {
 public:
  Run(std::string_view source, bool fragment, const std::vector<std::string_view>& macros, size_t max_identifier)
      : lexer_(source, max_identifier), input_(lexer_), expander_(sh_, input_, 0) {
    const bool es3 = is_glsl_es3(source);
    predefine("__LINE__", "").line = true;
    predefine("__FILE__", "0");
    predefine("__VERSION__", es3 ? "300" : "100");
    predefine("GL_ES", "1");
    if (fragment || es3) predefine("GL_FRAGMENT_PRECISION_HIGH", "1");
    // The table keys are views of these names, so the caller's strings have to last as long as the
    // run.
    for (std::string_view m : macros) predefine(m, "1");
  }

  std::string run() {
    bool line_start = true;
    for (;;) {
      // Dropped text bypasses the expander, so macro calls in it use no budget and cannot be
      // refused as unterminated.
      Tok t = skipping() ? lexer_.next() : expander_.next();
      if (t.kind == Pp::End) break;
      if (t.kind == Pp::Newline) {
        write(t);
        line_start = true;
        continue;
      }
      // A "#" that came out of a macro is ordinary text and starts no directive.
      if (line_start && !t.from_macro && t.text == "#") {
        write(directive(t));
        continue;
      }
      line_start = false;
      if (!skipping()) write(t);
    }
    if (!groups_.empty()) refuse(groups_.back().line, "#if", "unterminated conditional directive");
    return std::move(out_);
  }

 private:
  // One open #if. The last group speaks for all outer ones, because a branch can be active only if
  // parent_active is set.
  struct Group {
    uint32_t line;
    bool active;     // this branch is being kept
    bool taken;      // some branch of the group was kept
    bool else_seen;
    bool parent_active;
  };

  Macro& predefine(std::string_view name, std::string_view value) {
    Macro& m = sh_.macros[name];
    m.predefined = true;
    if (!value.empty()) m.body.push_back({Pp::Number, value});
    return m;
  }

  bool skipping() const { return !groups_.empty() && !groups_.back().active; }

  void write(const Tok& t) {
    if (t.kind == Pp::End) return;
    if (t.kind == Pp::Newline) {
      for (; out_line_ < t.line; out_line_++) out_ += '\n';
      out_ += '\n';
      out_line_ = t.line + 1;
    } else {
      // Tokens next to a replacement stay apart, so "8 + M + 1" with an
      // empty M does not become "8 ++ 1".
      bool apart = t.space || t.from_macro || last_from_macro_ || sh_.expanded;
      sh_.expanded = false;
      if (apart && !out_.empty() && out_.back() != '\n') out_ += ' ';
      out_ += t.text;
      last_from_macro_ = t.from_macro;
    }
    if (out_.size() > kMaxPreprocessedBytes)
      refuse(t.line, "", "preprocessed shader longer than " + std::to_string(kMaxPreprocessedBytes) + " bytes");
  }

  // Reads the directive after "#" through its line feed, which it returns.
  Tok directive(const Tok& hash) {
    std::vector<Tok> toks;
    Tok t = lexer_.next();
    for (; t.kind != Pp::Newline && t.kind != Pp::End; t = lexer_.next()) toks.push_back(t);
    std::string_view name = toks.empty() ? "" : toks[0].text;
    std::vector<Tok> rest(toks.begin() + (toks.empty() ? 0 : 1), toks.end());
    // conditional() comes first, even in dropped text, to keep the nesting right. Other directives
    // there are ignored, #error and unknown ones included, and so is a "#" alone on its line.
    if (conditional(name, rest, hash) || skipping() || toks.empty()) return t;
    if (name == "define") define(rest, hash);
    else if (name == "undef") undef(rest, hash);
    else if (name == "error") error(rest, hash);
    else if (name == "line") line(rest, hash, t);
    else if (name == "version" || name == "extension" || name == "pragma") keep(toks);
    else refuse(hash.line, name, "invalid directive");
    return t;
  }

  // Passes the directive on without replacing macros in it. Its line feed is written by run(),
  // from the token directive() returns.
  void keep(const std::vector<Tok>& toks) {
    if (!out_.empty() && out_.back() != '\n') out_ += ' ';
    out_ += '#';
    for (size_t i = 0; i < toks.size(); i++) {
      if (i > 0 && toks[i].space) out_ += ' ';
      out_ += toks[i].text;
    }
    last_from_macro_ = false;
  }

  bool conditional(std::string_view name, const std::vector<Tok>& rest, const Tok& hash) {
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      if (int(groups_.size()) >= kMaxConditionalDepth) refuse(hash.line, name, "conditional directives nested too deeply");
      bool parent = !skipping();
      // Inside a dropped branch the condition is not evaluated, so it cannot cause a refusal; the
      // group is pushed only to match its #endif.
      bool on = parent && test(name, rest, hash);
      groups_.push_back({hash.line, on, on, false, parent});
      return true;
    }
    if (name != "elif" && name != "else" && name != "endif") return false;
    if (groups_.empty()) refuse(hash.line, name, "unexpected directive without #if");
    Group& g = groups_.back();
    if (name == "endif") {
      groups_.pop_back();
      return true;
    }
    if (g.else_seen) refuse(hash.line, name, "unexpected directive after #else");
    if (name == "else") {
      g.else_seen = true;
      g.active = g.parent_active && !g.taken;
    } else {
      // Once a branch was taken, later #elif conditions are not evaluated: after "#if 1" the
      // expression may even be invalid.
      g.active = g.parent_active && !g.taken && test("if", rest, hash);
    }
    g.taken = g.taken || g.active;
    return true;
  }

  bool test(std::string_view name, const std::vector<Tok>& rest, const Tok& hash) {
    if (name != "if") {
      if (rest.empty() || rest[0].kind != Pp::Ident) refuse(hash.line, name, "expected a macro name");
      if (rest.size() > 1) refuse(hash.line, rest[1].text, "unexpected token after the macro name");
      // The comparison flips the result for ifndef: an unknown name gives false == false, which is
      // true.
      return (sh_.find(rest[0].text) != nullptr) == (name == "ifdef");
    }
    // "defined NAME" and "defined ( NAME )" before macro replacement.
    std::vector<Tok> toks;
    // Has to come before expand(), which would replace the name being asked about: with A as 1,
    // "defined A" would turn into "defined 1".
    for (size_t i = 0; i < rest.size(); i++) {
      if (rest[i].text != "defined") {
        toks.push_back(rest[i]);
        continue;
      }
      bool paren = i + 1 < rest.size() && rest[i + 1].text == "(";
      size_t n = i + (paren ? 2 : 1);
      if (n >= rest.size() || rest[n].kind != Pp::Ident || (paren && (n + 1 >= rest.size() || rest[n + 1].text != ")")))
        refuse(hash.line, "defined", "expected a macro name");
      Tok v = rest[i];
      v.kind = Pp::Number;
      v.text = sh_.find(rest[n].text) ? "1" : "0";
      toks.push_back(v);
      // Leaves i on the last token used. For "defined ( A )" starting at 0, n is 2 and i becomes
      // 3, the ")".
      i = n + (paren ? 1 : 0);
    }
    return Condition(expand(std::move(toks)), hash).value();
  }

  std::vector<Tok> expand(std::vector<Tok> toks) {
    VectorInput in(std::move(toks));
    Expander ex(sh_, in, 0);
    std::vector<Tok> out;
    for (Tok t = ex.next(); t.kind != Pp::End; t = ex.next()) out.push_back(t);
    return out;
  }

  void define(const std::vector<Tok>& rest, const Tok& hash) {
    if (rest.empty() || rest[0].kind != Pp::Ident) refuse(hash.line, "#define", "expected a macro name");
    std::string_view name = rest[0].text;
    if (name.starts_with("GL_")) refuse(hash.line, name, "macro names beginning with GL_ are reserved");
    Macro m;
    size_t i = 1;
    // Only a "(" directly after the name opens a parameter list: "#define F(x)" takes a parameter,
    // "#define F (x)" is a plain macro with the body "(x)".
    if (i < rest.size() && rest[i].text == "(" && !rest[i].space) {
      m.function = true;
      // From the second parameter on, each round starts at the comma and steps over it, so "(a,)"
      // is refused: a name has to follow.
      for (i++; i < rest.size() && rest[i].text != ")"; i++) {
        if (!m.params.empty()) {
          if (rest[i].text != ",") refuse(hash.line, rest[i].text, "expected ',' between macro parameters");
          i++;
        }
        if (i >= rest.size() || rest[i].kind != Pp::Ident) refuse(hash.line, name, "expected a macro parameter name");
        if (std::find(m.params.begin(), m.params.end(), rest[i].text) != m.params.end())
          refuse(hash.line, rest[i].text, "duplicate macro parameter name");
        m.params.push_back(rest[i].text);
      }
      if (i >= rest.size()) refuse(hash.line, name, "missing ')' in macro parameters");
      i++;
    }
    m.body.assign(rest.begin() + i, rest.end());
    // Repeating an identical definition is allowed and changes nothing.
    if (Macro* old = sh_.find(name)) {
      if (old->predefined) refuse(hash.line, name, "predefined macro redefined");
      if (!same(*old, m)) refuse(hash.line, name, "macro redefined");
      return;
    }
    sh_.macros.emplace(name, std::move(m));
  }

  // Compares whether there is space between body tokens, not how much; space before the first one
  // is ignored. "1 + 2" and "1+2" therefore differ.
  static bool same(const Macro& a, const Macro& b) {
    if (a.function != b.function || a.params != b.params || a.body.size() != b.body.size()) return false;
    for (size_t i = 0; i < a.body.size(); i++)
      if (a.body[i].text != b.body[i].text || (i > 0 && a.body[i].space != b.body[i].space)) return false;
    return true;
  }

  void undef(const std::vector<Tok>& rest, const Tok& hash) {
    if (rest.empty() || rest[0].kind != Pp::Ident) refuse(hash.line, "#undef", "expected a macro name");
    Macro* m = sh_.find(rest[0].text);
    if (m && m->predefined) refuse(hash.line, rest[0].text, "predefined macro undefined");
    // No Context can still point to the erased macro: the "#" came from the base input, which
    // raw() reads only once stack_ is empty. An unknown name is no error.
    sh_.macros.erase(rest[0].text);
  }

  [[noreturn]] void error(const std::vector<Tok>& rest, const Tok& hash) {
    std::string text;
    for (const Tok& t : rest) {
      if (!text.empty() && t.space) text += ' ';
      text += t.text;
    }
    refuse(hash.line, "#error", text);
  }

  // "#line N": the line after it counts as line N.
  void line(const std::vector<Tok>& rest, const Tok& hash, const Tok& end) {
    std::vector<Tok> toks = expand(rest);
    if (toks.empty() || toks.size() > 2 || toks[0].kind != Pp::Number)
      refuse(hash.line, "#line", "expected a line number");
    int64_t n = 0;
    for (char c : toks[0].text) {
      if (!is_digit(c)) refuse(hash.line, toks[0].text, "invalid line number");
      n = n * 10 + (c - '0');
      if (n > 2147483647) refuse(hash.line, toks[0].text, "invalid line number");
    }
    sh_.line_offset = int32_t(n - int64_t(end.line) - 1);
  }

  // input_ and expander_ hold references to their sibling members, so a Run must stay where it was
  // built; it also serves for one run() only, which moves out_ away.
  Shared sh_;
  Lexer lexer_;
  LexerInput input_;
  Expander expander_;
  std::vector<Group> groups_;
  std::string out_;
  uint32_t out_line_ = 1;
  bool last_from_macro_ = false;
};

}  // namespace

Preprocessed preprocess(std::string_view source, bool fragment, const std::vector<std::string_view>& macros,
                        size_t max_identifier) {
  Preprocessed result;
  try {
    // Assigned only if run() returns, so a refusal leaves no partial text in the result.
    result.text = Run(source, fragment, macros, max_identifier).run();
  } catch (const Refusal& r) {
    result.error = r.message;
  }
  return result;
}

}  // namespace webgl::shader

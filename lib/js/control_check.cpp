#include "js/control_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf.h"
#include "js/string_properties.h"
#include "net/ascii.h"
#include "net/url.h"

extern "C" {
#include "libregexp.h"
#include "quickjs.h"
}

namespace js {

namespace {

using dom::ControlCheck;
using dom::Document;
using dom::ElementData;
using dom::NodeId;
using namespace std::string_view_literals;

// ---- patterns ----

// A runtime of its own for the pattern matcher, whose memory and step
// budget the expressions use; none of a page's realms is asked, so that
// styles can be matched while script runs or where none does.
struct PatternEngine {
  JSRuntime* rt = nullptr;
  JSContext* ctx = nullptr;
  uint64_t steps = 0;
  // Compiled whole-value expressions by pattern (empty: does not compile).
  std::unordered_map<std::string, std::vector<uint8_t>> compiled;

  PatternEngine() {
    rt = JS_NewRuntime();
    if (!rt) return;
    JS_SetRegExpStringPropertyFunc(rt, string_properties::strings_of);
    JS_SetInterruptHandler(rt, &PatternEngine::interrupt, this);
    ctx = JS_NewContextRaw(rt);
  }
  ~PatternEngine() {
    if (ctx) JS_FreeContext(ctx);
    if (rt) JS_FreeRuntime(rt);
  }
  // Stops a match that backtracks past the budget (the handler is asked
  // every so many steps).
  static int interrupt(JSRuntime*, void* opaque) {
    constexpr uint64_t kMostAsks = 20000;
    return ++static_cast<PatternEngine*>(opaque)->steps > kMostAsks ? 1 : 0;
  }
  std::optional<std::vector<uint8_t>> compile(std::string_view source) {
    char error[64];
    int length = 0;
    uint8_t* code = lre_compile(&length, error, sizeof error, source.data(), source.size(), LRE_FLAG_UNICODE_SETS, ctx);
    if (!code) return std::nullopt;
    std::vector<uint8_t> out(code, code + length);
    js_free_rt(rt, code);
    return out;
  }
  const std::vector<uint8_t>& whole(std::string_view pattern) {
    auto at = compiled.find(std::string(pattern));
    if (at != compiled.end()) return at->second;
    if (compiled.size() >= 256) compiled.clear();
    std::vector<uint8_t> code;
    // The pattern must compile by itself, so that one like "a)(b" cannot
    // close the wrapping group and still count.
    if (compile(pattern)) {
      std::string source = "^(?:" + std::string(pattern) + ")$";
      code = compile(source).value_or(std::vector<uint8_t>{});
    }
    return compiled.emplace(std::string(pattern), std::move(code)).first->second;
  }
};

PatternEngine& pattern_engine() {
  thread_local PatternEngine engine;
  return engine;
}

// ---- values ----

bool is_js_space(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string without_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\r') out += c;
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// A number as a number field keeps it: a plain decimal with or without an
// exponent, finite.
std::optional<double> parse_number(std::string_view text) {
  if (!plain_decimal(text)) return std::nullopt;
  double n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(n)) return std::nullopt;
  return n;
}

// Exactly `count` digits from `at` (moved past them).
std::optional<int> digits(std::string_view text, size_t& at, size_t count, bool at_least = false) {
  size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9' && (at_least || end - at < count)) end++;
  if (end - at < count || end - at > 9) return std::nullopt;
  int n = 0;
  for (size_t i = at; i < end; i++) n = n * 10 + (text[i] - '0');
  at = end;
  return n;
}

bool take(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  at++;
  return true;
}

int days_in(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The days from 1970-01-01 to a day of the proleptic Gregorian calendar.
double days_from_epoch(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return double(era * 146097 + doe - 719468);
}

// A date as "YYYY-MM-DD" (four digits or more), in days from 1970-01-01.
std::optional<double> parse_date(std::string_view text, size_t& at) {
  auto y = digits(text, at, 4, true);
  if (!y || *y == 0 || !take(text, at, '-')) return std::nullopt;
  auto m = digits(text, at, 2);
  if (!m || *m < 1 || *m > 12 || !take(text, at, '-')) return std::nullopt;
  auto d = digits(text, at, 2);
  if (!d || *d < 1 || *d > days_in(*y, *m)) return std::nullopt;
  return days_from_epoch(*y, *m, *d);
}

// A time as "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff", in seconds.
std::optional<double> parse_time(std::string_view text, size_t& at) {
  auto h = digits(text, at, 2);
  if (!h || *h > 23 || !take(text, at, ':')) return std::nullopt;
  auto m = digits(text, at, 2);
  if (!m || *m > 59) return std::nullopt;
  double seconds = *h * 3600.0 + *m * 60.0;
  if (take(text, at, ':')) {
    auto s = digits(text, at, 2);
    if (!s || *s > 59) return std::nullopt;
    seconds += *s;
    if (take(text, at, '.')) {
      const size_t from = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 3) at++;
      if (at == from) return std::nullopt;
      double fraction = 0, scale = 0.1;
      for (size_t i = from; i < at; i++, scale /= 10) fraction += (text[i] - '0') * scale;
      seconds += fraction;
    }
  }
  return seconds;
}

// The value of a date, month, week, time or datetime-local text as a
// number that orders as the values do (days, months from year 0, seconds,
// seconds from 1970; weeks by year and number); none when it is not one.
std::optional<double> parse_dated(std::string_view type, std::string_view text) {
  size_t at = 0;
  std::optional<double> v;
  if (type == "date"sv) {
    v = parse_date(text, at);
  } else if (type == "time"sv) {
    v = parse_time(text, at);
  } else if (type == "datetime-local"sv) {
    auto day = parse_date(text, at);
    if (day && (take(text, at, 'T') || take(text, at, ' '))) {
      if (auto t = parse_time(text, at)) v = *day * 86400 + *t;
    }
  } else if (type == "month"sv) {
    auto y = digits(text, at, 4, true);
    if (y && *y > 0 && take(text, at, '-')) {
      auto m = digits(text, at, 2);
      if (m && *m >= 1 && *m <= 12) v = double(*y) * 12 + *m;
    }
  } else if (type == "week"sv) {
    auto y = digits(text, at, 4, true);
    if (y && *y > 0 && take(text, at, '-') && take(text, at, 'W')) {
      auto w = digits(text, at, 2);
      // A year has 53 weeks when it starts on a Thursday, or is a leap year
      // starting on a Wednesday.
      auto weekday = [](int year, int month, int day) {  // 0 Sunday
        static constexpr int kT[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        if (month < 3) year -= 1;
        return (year + year / 4 - year / 100 + year / 400 + kT[month - 1] + day) % 7;
      };
      const int jan1 = weekday(*y, 1, 1);
      const int weeks = jan1 == 4 || (jan1 == 3 && days_in(*y, 2) == 29) ? 53 : 52;
      if (w && *w >= 1 && *w <= weeks) v = double(*y) * 53 + *w;
    }
  }
  if (!v || at != text.size()) return std::nullopt;
  return v;
}

bool dated_type(std::string_view t) {
  return t == "date"sv || t == "time"sv || t == "datetime-local"sv || t == "month"sv || t == "week"sv;
}

std::optional<std::string_view> state_of(const Document& doc, NodeId id) {
  const auto* states = doc.control_states.get();
  if (!states) return std::nullopt;
  auto at = states->find(id);
  if (at == states->end()) return std::nullopt;
  return std::string_view(at->second);
}

std::string type_of(const ElementData& e) {
  auto t = e.get_attribute("type");
  static constexpr std::array<std::string_view, 22> kTypes{
      "hidden", "text",  "search", "tel",      "url",   "email",  "password", "date",
      "month",  "week",  "time",   "datetime-local", "number", "range", "color", "checkbox",
      "radio",  "file",  "submit", "image",    "reset", "button"};
  std::string low = t ? net::lower_ascii(*t) : std::string("text");
  return std::ranges::find(kTypes, low) != kTypes.end() ? low : std::string("text");
}

bool checked(const Document& doc, NodeId id, const ElementData& e) {
  if (auto st = state_of(doc, id)) return *st == "on"sv;
  return e.get_attribute("checked").has_value();
}

// The value an input's value member gives, for the types that keep one as
// text; `type` is type_of's.
std::string input_value(const Document& doc, NodeId id, const ElementData& e, std::string_view type) {
  auto st = state_of(doc, id);
  auto attr = e.get_attribute("value");
  std::string text(st ? *st : attr ? *attr : ""sv);
  if (type == "text"sv || type == "search"sv || type == "tel"sv || type == "password"sv) return without_breaks(text);
  if (type == "url"sv) return std::string(trimmed(without_breaks(text)));
  if (type == "email"sv) {
    text = without_breaks(text);
    if (!e.get_attribute("multiple")) return std::string(trimmed(text));
    std::string out;
    std::string_view rest = text;
    for (;;) {
      const size_t comma = rest.find(',');
      out += trimmed(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      out += ',';
      rest.remove_prefix(comma + 1);
    }
    return out;
  }
  if (type == "number"sv) return parse_number(text) ? text : std::string();
  if (dated_type(type)) return parse_dated(type, text) ? text : std::string();
  if (type == "file"sv) return st ? text : std::string();
  return text;
}

// The value of a select: that of its chosen option, "" without one. A
// select the user or a script moved keeps the text of the option it shows;
// an option a pick changed keeps its selectedness as "on" or "off".
std::string select_value(const Document& doc, NodeId select) {
  const bool multiple = doc.element(select)->get_attribute("multiple").has_value();
  auto shown = multiple ? std::nullopt : state_of(doc, select);
  std::optional<NodeId> picked, marked, first;
  for (auto id = doc.next_in_tree_order(select, select); id; id = doc.next_in_tree_order(*id, select)) {
    const ElementData* o = doc.element(*id);
    if (!o || o->name != "option"sv) continue;
    if (!first && !o->get_attribute("disabled")) first = id;
    auto own = state_of(doc, *id);
    const bool selected = own ? *own == "on"sv : o->get_attribute("selected").has_value();
    if (selected && (!marked || !multiple)) marked = id;
    if (shown && !picked && !shown->empty() && doc.text_content(*id) == *shown) picked = id;
  }
  std::optional<NodeId> chosen = picked ? picked : marked ? marked : multiple ? std::nullopt : first;
  if (!chosen) return std::string();
  if (auto v = doc.element(*chosen)->get_attribute("value")) return std::string(*v);
  return doc.text_content(*chosen);
}

// ---- the tree ----

bool connected(const Document& doc, NodeId id) {
  for (std::optional<NodeId> at = id; at; at = doc.node(*at).parent)
    if (*at == 0) return true;
  return false;
}

NodeId root_of(const Document& doc, NodeId id) {
  while (auto p = doc.node(id).parent) id = *p;
  return id;
}

bool first_legend_child(const Document& doc, NodeId fieldset, NodeId child) {
  for (auto c = doc.node(fieldset).first_child; c; c = doc.node(*c).next_sibling) {
    const ElementData* e = doc.element(*c);
    if (e && e->name == "legend"sv) return *c == child;
  }
  return false;
}

bool disabled(const Document& doc, NodeId id, const ElementData& e) {
  if (e.get_attribute("disabled")) return true;
  NodeId below = id;
  for (auto n = doc.node(id).parent; n; below = *n, n = doc.node(*n).parent) {
    const ElementData* up = doc.element(*n);
    if (up && up->name == "fieldset"sv && up->get_attribute("disabled") && !first_legend_child(doc, *n, below))
      return true;
  }
  return false;
}

bool in_datalist(const Document& doc, NodeId id) {
  for (auto p = doc.node(id).parent; p; p = doc.node(*p).parent)
    if (doc.node(*p).data.is_element_named("datalist")) return true;
  return false;
}

bool listed(std::string_view name) {
  return name == "input"sv || name == "select"sv || name == "textarea"sv || name == "button"sv ||
         name == "fieldset"sv || name == "output"sv || name == "object"sv;
}

// The form a control belongs to: the form its "form" attribute names by id
// (none when it names none or the control is not connected), else the
// nearest form around it.
std::optional<NodeId> form_owner(const Document& doc, NodeId id, const ElementData& e) {
  if (auto named = e.get_attribute("form")) {
    if (named->empty() || !connected(doc, id)) return std::nullopt;
    auto f = doc.get_element_by_id(*named);
    if (f && doc.node(*f).data.is_element_named("form")) return f;
    return std::nullopt;
  }
  for (auto p = doc.node(id).parent; p; p = doc.node(*p).parent)
    if (doc.node(*p).data.is_element_named("form")) return p;
  return std::nullopt;
}

std::string group_key(NodeId scope, bool form, std::string_view name) {
  return (form ? "f" : "r") + std::to_string(scope) + ":" + std::string(name);
}

class NativeControlCheck final : public ControlCheck {
 public:
  uint8_t states(const Document& doc, NodeId id, Memo& memo) const override {
    if (auto at = memo.states.find(id); at != memo.states.end()) return at->second;
    const ElementData* e = doc.element(id);
    uint8_t out = 0;
    if (e) {
      const std::string_view name = e->name;
      if (name == "form"sv) {
        out = kCandidate | (form_valid(doc, id, memo) ? kValid : 0);
      } else if (name == "fieldset"sv) {
        out = kCandidate | (fieldset_valid(doc, id, memo) ? kValid : 0);
      } else if (name == "input"sv || name == "select"sv || name == "textarea"sv || name == "button"sv) {
        const Found found = control(doc, id, *e, memo);
        out = found.states;
        if (!(found.failed & kBarred)) out |= kCandidate | (found.failed == 0 ? kValid : 0);
      } else if (name == "option"sv) {
        out = e->get_attribute("selected") ? kDefault : 0;
      } else if (name == "progress"sv) {
        out = e->get_attribute("value") ? 0 : kIndeterminate;
      }
    }
    memo.states[id] = out;
    return out;
  }

 private:
  bool fieldset_valid(const Document& doc, NodeId fieldset, Memo& memo) const {
    for (auto d = doc.next_in_tree_order(fieldset, fieldset); d; d = doc.next_in_tree_order(*d, fieldset)) {
      const ElementData* e = doc.element(*d);
      if (!e || e->name == "fieldset"sv || !listed(e->name)) continue;
      const uint8_t s = states(doc, *d, memo);
      if ((s & kCandidate) && !(s & kValid)) return false;
    }
    return true;
  }

  bool form_valid(const Document& doc, NodeId form, Memo& memo) const {
    // Its controls are below it or name it, anywhere in its tree.
    const NodeId root = root_of(doc, form);
    const ElementData* f = doc.element(form);
    const bool named = f->id && !f->id->empty() && connected(doc, form);
    const NodeId from = named ? root : form;
    for (auto d = doc.next_in_tree_order(from, from); d; d = doc.next_in_tree_order(*d, from)) {
      const ElementData* e = doc.element(*d);
      if (!e || e->name == "fieldset"sv || !listed(e->name)) continue;
      if (form_owner(doc, *d, *e) != form) continue;
      const uint8_t s = states(doc, *d, memo);
      if ((s & kCandidate) && !(s & kValid)) return false;
    }
    return true;
  }

  // Whether some radio button of the group of `id` is checked, or with
  // `required` whether one of them is required.
  bool group_has(const Document& doc, NodeId id, const ElementData& e, std::string_view name, Memo& memo,
                 bool required = false) const {
    auto owner = form_owner(doc, id, e);
    const NodeId root = root_of(doc, id);
    std::string key = group_key(owner ? *owner : root, owner.has_value(), name) + (required ? "!" : "");
    if (auto at = memo.groups.find(key); at != memo.groups.end()) return at->second;
    // One walk over the tree answers every group in it (the button itself
    // may be the root of a tree apart).
    const std::string walked = "w" + std::to_string(root);
    if (!memo.groups.contains(walked)) {
      memo.groups[walked] = true;
      for (std::optional<NodeId> d = root; d; d = doc.next_in_tree_order(*d, root)) {
        const ElementData* r = doc.element(*d);
        if (!r || r->name != "input"sv || type_of(*r) != "radio"sv) continue;
        auto n = r->get_attribute("name");
        if (!n || n->empty()) continue;
        auto o = form_owner(doc, *d, *r);
        const std::string group = group_key(o ? *o : root, o.has_value(), *n);
        bool& any = memo.groups[group];
        any = any || checked(doc, *d, *r);
        bool& needed = memo.groups[group + "!"];
        needed = needed || r->get_attribute("required").has_value();
      }
    }
    return memo.groups[key];
  }

  // The first submit button of the form, in tree order.
  std::optional<NodeId> default_button(const Document& doc, NodeId form) const {
    const NodeId root = root_of(doc, form);
    for (auto d = doc.next_in_tree_order(root, root); d; d = doc.next_in_tree_order(*d, root)) {
      const ElementData* e = doc.element(*d);
      if (!e || !submits(*e) || form_owner(doc, *d, *e) != form) continue;
      return d;
    }
    return std::nullopt;
  }

  static bool submits(const ElementData& e) {
    if (e.name == "button"sv) {
      auto t = e.get_attribute("type");
      const std::string low = t ? net::lower_ascii(*t) : std::string();
      return low != "reset"sv && low != "button"sv;
    }
    if (e.name != "input"sv) return false;
    const std::string t = type_of(e);
    return t == "submit"sv || t == "image"sv;
  }

  // What the constraints of the control `id` give: the bits of Validity it
  // fails (kBarred when it is barred from the check) and its :default,
  // :indeterminate and range states (bits of State), kept in the memo.
  struct Found {
    uint16_t failed = 0;
    uint8_t states = 0;
  };
  Found control(const Document& doc, NodeId id, const ElementData& e, Memo& memo) const {
    if (auto at = memo.failed.find(id); at != memo.failed.end()) return {at->second, memo.control_states[id]};
    Found found = examine(doc, id, e, memo);
    memo.failed[id] = found.failed;
    memo.control_states[id] = found.states;
    return found;
  }

  Found examine(const Document& doc, NodeId id, const ElementData& e, Memo& memo) const {
    const std::string_view tag = e.name;
    const bool input = tag == "input"sv;
    const std::string type = input ? type_of(e) : std::string();
    Found found;
    uint8_t& out = found.states;
    uint16_t& failed = found.failed;
    // :default and :indeterminate.
    if (type == "checkbox"sv || type == "radio"sv) {
      if (e.get_attribute("checked")) out |= kDefault;
      if (type == "checkbox"sv && doc.has_control_flag(id, Document::kIndeterminate)) out |= kIndeterminate;
      if (type == "radio"sv && !checked(doc, id, e)) {
        auto name = e.get_attribute("name");
        if (!name || name->empty() || !group_has(doc, id, e, *name, memo)) out |= kIndeterminate;
      }
    } else if (submits(e)) {
      if (auto form = form_owner(doc, id, e)) {
        auto& kept = memo.default_buttons;
        auto at = kept.find(*form);
        if (at == kept.end()) at = kept.emplace(*form, default_button(doc, *form).value_or(0)).first;
        if (at->second == id) out |= kDefault;
      }
    }
    // Barred from the check: neither :valid nor :invalid, nor a range. Its
    // validity record still names what it fails.
    const bool read_only = (input || tag == "textarea"sv) && e.get_attribute("readonly");
    const bool off = disabled(doc, id, e);
    if (off || read_only || in_datalist(doc, id) || tag == "output"sv ||
        (input && (type == "hidden"sv || type == "reset"sv || type == "button"sv)) ||
        (tag == "button"sv && !submits(e))) {
      failed |= kBarred;
    }
    if (doc.has_control_flag(id, Document::kCustomError)) failed |= kCustomError;
    if (tag == "button"sv || tag == "output"sv) return found;
    std::string value;
    bool have_value = false;
    auto value_now = [&]() -> const std::string& {
      if (!have_value) {
        value = input ? input_value(doc, id, e, type) : tag == "select"sv ? select_value(doc, id)
                : state_of(doc, id) ? std::string(*state_of(doc, id)) : doc.text_content(id);
        have_value = true;
      }
      return value;
    };
    // A required value is missing only while the control can be changed,
    // but for a select and a file field, which miss theirs disabled too.
    static constexpr std::array<std::string_view, 7> kNotRequired{"hidden", "range", "color", "submit",
                                                                  "reset",  "button", "image"};
    const bool always = tag == "select"sv || type == "file"sv;
    const bool changeable = always || (!off && !read_only);
    if (type == "radio"sv) {
      // A radio button misses its value when a button of its group is
      // required and none is checked. (One without a name is in no group
      // that can be required.)
      // (Disabled or not: the group's value is missing.)
      auto name = e.get_attribute("name");
      if (name && !name->empty() && !checked(doc, id, e) &&
          group_has(doc, id, e, *name, memo, true) && !group_has(doc, id, e, *name, memo)) {
        failed |= kValueMissing;
      }
    } else if (changeable && e.get_attribute("required") &&
               (!input || std::ranges::find(kNotRequired, type) == kNotRequired.end())) {
      if (type == "checkbox"sv ? !checked(doc, id, e) : value_now().empty()) failed |= kValueMissing;
    }
    if (!input) {
      if (tag == "textarea"sv && value_now().empty()) out |= kEmptyValue;
      return found;
    }
    if (value_now().empty()) out |= kEmptyValue;
    const bool candidate = (failed & kBarred) == 0;
    // Range limits: a value below the minimum or above the maximum.
    const bool number = type == "number"sv;
    if (number || dated_type(type) || type == "range"sv) {
      auto bound = [&](std::string_view attr) -> std::optional<double> {
        auto v = e.get_attribute(attr);
        if (!v) return std::nullopt;
        return number || type == "range"sv ? parse_number(*v) : parse_dated(type, *v);
      };
      auto min = bound("min"), max = bound("max");
      // Without a value it is in range; with one, only where it has limits
      // (a range's value is always brought into them).
      if (type == "range"sv || value_now().empty()) {
        if (candidate) out |= kRanged | kInRange;
      } else if (min || max) {
        if (candidate) out |= kRanged;
        auto v = number ? parse_number(value_now()) : parse_dated(type, value_now());
        // A time range may wrap past midnight (its minimum above its
        // maximum): a value outside it is then both below and above it.
        const bool wraps = type == "time"sv && min && max && *min > *max;
        if (v && wraps) {
          if (*v < *min && *v > *max) failed |= kRangeUnderflow | kRangeOverflow;
        } else if (v) {
          if (min && *v < *min) failed |= kRangeUnderflow;
          if (max && *v > *max) failed |= kRangeOverflow;
        }
        if (candidate && !(failed & (kRangeUnderflow | kRangeOverflow))) out |= kInRange;
      }
      // A value off the step ("any" takes none) counted from the minimum,
      // else the default value, else the type's own base. The step is in
      // the type's units: 1 for a number, days for a date, months for a
      // month, seconds (60 unless stated) for a time or datetime-local.
      const bool stepped = number || type == "date"sv || type == "month"sv || type == "time"sv ||
                           type == "datetime-local"sv;
      if (stepped && !value_now().empty()) {
        const bool seconds = type == "time"sv || type == "datetime-local"sv;
        auto step_text = e.get_attribute("step");
        std::optional<double> step = seconds ? 60 : 1;
        if (step_text) {
          if (net::lower_ascii(*step_text) == "any"sv) step.reset();
          else if (auto s = parse_number(*step_text); s && *s > 0) step = *s;
        }
        // Days and months step in whole units.
        if (step && !number && !seconds) step = std::max(1.0, std::round(*step));
        auto value_attr = e.get_attribute("value");
        auto parse = [&](std::string_view t) { return number ? parse_number(t) : parse_dated(type, t); };
        const std::optional<double> given = value_attr ? parse(*value_attr) : std::nullopt;
        // A month's own base is 1970-01.
        const double base = min ? *min : given ? *given : type == "month"sv ? 1970 * 12 + 1 : 0;
        auto v = parse(value_now());
        if (step && v) {
          const double steps = (*v - base) / *step;
          if (std::fabs(steps - std::round(steps)) > 1e-9 * std::max(1.0, std::fabs(steps))) failed |= kStepMismatch;
        }
      }
    }
    if (value_now().empty()) return found;
    // The value's own constraints: its type, pattern and length bounds.
    const bool multiple = type == "email"sv && e.get_attribute("multiple");
    std::vector<std::string_view> values;
    {
      std::string_view rest = value_now();
      for (;;) {
        const size_t comma = multiple ? rest.find(',') : std::string_view::npos;
        values.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    if (type == "email"sv) {
      for (std::string_view a : values) {
        size_t at = a.find('@');
        bool ok = at != std::string_view::npos && at > 0 && at + 1 < a.size() && a.find('@', at + 1) == std::string_view::npos;
        for (size_t i = 0; ok && i < a.size();) ok = !is_js_space(base::next_utf8(a, i));
        if (!ok) failed |= kTypeMismatch;
      }
    } else if (type == "url"sv && !net::Url::parse(value_now())) {
      failed |= kTypeMismatch;
    }
    static constexpr std::array<std::string_view, 6> kPatternTypes{"text", "search", "url", "tel", "email", "password"};
    const bool text_type = std::ranges::find(kPatternTypes, type) != kPatternTypes.end();
    if (text_type) {
      if (auto pattern = e.get_attribute("pattern")) {
        for (std::string_view one : values)
          if (pattern_matches(*pattern, one) == false) failed |= kPatternMismatch;
      }
    }
    // Length bounds hold a value the user typed.
    if (text_type && doc.has_control_flag(id, Document::kUserEdited)) {
      const size_t length = base::utf8_to_utf16(value_now()).size();
      auto bound = [&](std::string_view attr) -> std::optional<int64_t> {
        auto v = e.get_attribute(attr);
        if (!v) return std::nullopt;
        std::string_view t = *v;
        while (!t.empty() && ascii_space(t.front())) t.remove_prefix(1);
        int64_t n = 0;
        auto [end, error] = std::from_chars(t.data() + (t.starts_with('+') ? 1 : 0), t.data() + t.size(), n);
        if (error != std::errc()) return std::nullopt;
        return n;
      };
      if (auto max = bound("maxlength"); max && *max >= 0 && int64_t(length) > *max) failed |= kTooLong;
      if (auto min = bound("minlength"); min && *min >= 0 && int64_t(length) < *min) failed |= kTooShort;
    }
    return found;
  }

 public:
  uint16_t validity(const Document& doc, NodeId id, Memo& memo) const {
    const ElementData* e = doc.element(id);
    if (!e) return kBarred;
    const std::string_view name = e->name;
    if (name != "input"sv && name != "select"sv && name != "textarea"sv && name != "button"sv && name != "output"sv)
      return kBarred;
    return control(doc, id, *e, memo).failed;
  }
};

}  // namespace

bool plain_decimal(std::string_view text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  const size_t whole = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
  const bool digits = i > whole;
  if (i < text.size() && text[i] == '.') {
    const size_t fraction = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
    if (i == fraction) return false;
  } else if (!digits) {
    return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) i++;
    const size_t power = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
    if (i == power) return false;
  }
  return i == text.size();
}

std::shared_ptr<const dom::ControlCheck> control_check() {
  static const std::shared_ptr<const dom::ControlCheck> check = std::make_shared<NativeControlCheck>();
  return check;
}

uint16_t validity_of(const dom::Document& doc, dom::NodeId element, dom::ControlCheck::Memo& memo) {
  static const NativeControlCheck check;
  return check.validity(doc, element, memo);
}

std::optional<bool> pattern_matches(std::string_view pattern, std::string_view value) {
  PatternEngine& engine = pattern_engine();
  if (!engine.ctx) return std::nullopt;
  const std::vector<uint8_t>& code = engine.whole(pattern);
  if (code.empty()) return std::nullopt;
  const std::u16string text = base::utf8_to_utf16(value);
  std::vector<uint8_t*> capture(size_t(lre_get_capture_count(code.data())) * 2);
  engine.steps = 0;
  const int r = lre_exec(capture.data(), code.data(), reinterpret_cast<const uint8_t*>(text.data()), 0,
                         int(text.size()), 1, engine.ctx);
  if (r < 0) return std::nullopt;
  return r == 1;
}

}  // namespace js

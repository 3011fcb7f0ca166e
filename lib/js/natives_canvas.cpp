// The 2D canvas natives of the table N: the realm's canvases by handle, their
// drawing state, paths and Path2D replay, snapshots and PNG files, and the
// realm's image table (images decoded from URLs and data, their sizes and
// pixels). A handle that names no canvas is not an error: each native then
// gives its neutral answer.
#include <cmath>
#include <cstring>

#include <algorithm>
#include <expected>
#include <new>
#include <span>

#include "base/num.h"
#include "base/utf.h"
#include "canvas/canvas.h"
#include "canvas/pixels.h"
#include "canvas/png.h"
#include "canvas/svgpath.h"
#include "canvas/text.h"
#include "css/color.h"
#include "css/component_value.h"
#include "js/exec.h"
#include "js/fetch_request.h"
#include "js/frames.h"
#include "js/natives_canvas.h"
#include "js/natives_dom.h"
#include "js/natives_window.h"
#include "js/png_file.h"
#include "net/base64.h"
#include "net/client.h"
#include "net/cors.h"
#include "net/site.h"
#include "net/url.h"
#include "svg/document.h"
#include "svg/render.h"

namespace js {

struct CanvasKeys {
  JSContext* ctx = nullptr;
  // A 2D context's surface handle and its state record, whose fields `fill`
  // and `stroke` hold the gradient or pattern the script keeps for a paint.
  JSAtom handle = JS_ATOM_NULL, state = JS_ATOM_NULL, fill = JS_ATOM_NULL, stroke = JS_ATOM_NULL;
  // The slot in which a canvas element keeps its 2D context, once drawImage is set up.
  JSAtom element_context = JS_ATOM_NULL;
  // A Path2D's command list, and the slot in which it keeps what the list was made into.
  JSAtom path_list = JS_ATOM_NULL, path_cache = JS_ATOM_NULL;
  // Symbol.iterator and "next", which setLineDash looks up.
  JSAtom iterator = JS_ATOM_NULL, next = JS_ATOM_NULL;
  ~CanvasKeys() {
    if (!ctx) return;
    for (JSAtom key : {handle, state, fill, stroke, element_context, path_list, path_cache, iterator, next})
      if (key != JS_ATOM_NULL) JS_FreeAtom(ctx, key);
  }
};

namespace {

// ---- argument conversions ----

std::optional<uint32_t> arg_u32(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  return arg_node(ctx, argc, argv, i);
}

// A signed number saturated into the i32 range; NaN reads as 0.
std::optional<int32_t> arg_i32(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return std::nullopt;
  return std::isnan(*d) ? 0 : base::saturating_cast<int32_t>(std::trunc(*d));
}

// Whether argv[i] is an array whose elements are all numbers, with the
// exception thrown when it is not; each number goes to `take`. A dense
// array (as the number lists of the prelude are) is read in place.
template <typename Take>
bool each_number(JSContext* ctx, int argc, JSValueConst* argv, int i, Take take) {
  if (!need_args(ctx, argc, i + 1)) return false;
  JSValueConst v = argv[i];
  if (JS_IsArray(ctx, v) != 1) {
    JS_ThrowTypeError(ctx, "Error converting from js '%s' into type 'Vec<f64>'", to_string(ctx, v).c_str());
    return false;
  }
  auto one = [&](JSValueConst item) {
    if (JS_VALUE_GET_TAG(item) == JS_TAG_INT) return take(double(JS_VALUE_GET_INT(item))), true;
    if (JS_VALUE_GET_TAG(item) == JS_TAG_FLOAT64) return take(JS_VALUE_GET_FLOAT64(item)), true;
    if (!JS_IsNumber(item)) {
      JS_ThrowTypeError(ctx, "Error converting from js '%s' into type 'f64'", to_string(ctx, item).c_str());
      return false;
    }
    double d = 0;
    JS_ToFloat64(ctx, &d, item);
    return take(d), true;
  };
  JSValue* items = nullptr;
  uint32_t len = 0;
  if (JS_GetDenseArray(ctx, v, &items, &len)) {
    // Nothing here runs script, so the elements stay where they are.
    for (uint32_t k = 0; k < len; ++k)
      if (!one(items[k])) return false;
    return true;
  }
  Value len_value(ctx, JS_GetPropertyStr(ctx, v, "length"));
  JS_ToUint32(ctx, &len, len_value.get());
  for (uint32_t k = 0; k < len; ++k) {
    Value item(ctx, JS_GetPropertyUint32(ctx, v, k));
    if (!one(item.get())) return false;
  }
  return true;
}

// An array whose elements are all numbers.
std::optional<std::vector<double>> arg_numbers(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  std::vector<double> out;
  JSValue* items = nullptr;
  uint32_t len = 0;
  if (argc > i && JS_GetDenseArray(ctx, argv[i], &items, &len)) out.reserve(len);
  if (!each_number(ctx, argc, argv, i, [&](double d) { out.push_back(d); })) return std::nullopt;
  return out;
}

// Converts the listed arguments in order; false (with the exception thrown)
// at the first that does not convert. Kinds: u unsigned, i signed, n number,
// s string, b boolean, l number list, y Uint8Array.
bool check_args(JSContext* ctx, int argc, JSValueConst* argv, std::string_view kinds) {
  for (size_t i = 0; i < kinds.size(); ++i) {
    int k = static_cast<int>(i);
    bool ok = false;
    switch (kinds[i]) {
      case 'u': ok = arg_u32(ctx, argc, argv, k).has_value(); break;
      case 'i': ok = arg_i32(ctx, argc, argv, k).has_value(); break;
      case 'n': ok = arg_number(ctx, argc, argv, k).has_value(); break;
      case 's': ok = arg_string(ctx, argc, argv, k).has_value(); break;
      case 'b': ok = arg_bool(ctx, argc, argv, k).has_value(); break;
      case 'l': ok = each_number(ctx, argc, argv, k, [](double) {}); break;
      case 'y': ok = arg_bytes_view(ctx, argc, argv, k).has_value(); break;
    }
    if (!ok) return false;
  }
  return true;
}

JSValue empty_array(JSContext* ctx) { return JS_NewArray(ctx); }

JSValue u32_pair(JSContext* ctx, uint32_t a, uint32_t b) {
  return f64_list_to_array(ctx, {static_cast<double>(a), static_cast<double>(b)});
}

// The key of the readable twin of a picture another origin shared.
std::string shared_key(const std::string& url) { return "cors " + url; }

}  // namespace

std::optional<uint32_t> add_held_image(RealmState& realm, std::shared_ptr<const image::Image> img) {
  auto held = realm.image_budget->hold(std::move(img));
  if (!held) return std::nullopt;
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::move(*held);
  return id;
}

uint32_t file_url_image(RealmState& realm, const std::string& url, std::shared_ptr<const image::Image> img,
                        bool cors, bool shared, bool crossed) {
  bool foreign = crossed;
  if (!foreign && !url.starts_with("data:")) {
    auto parsed = net::Url::parse(url);
    foreign = !parsed || parsed->origin_string() != std::optional<std::string>(realm.origin) ||
              !net::local_read_allowed(realm.url, *parsed);
  }
  auto known = realm.image_urls.find(url);
  uint32_t id = 0;
  if (known != realm.image_urls.end() && realm.images.contains(known->second)) {
    id = known->second;
  } else {
    id = realm.new_object_id();
    realm.images[id] = img;
    if (foreign) realm.tainted_images.insert(id);
    realm.image_urls[url] = id;
  }
  if (!foreign || !cors || !shared) return id;
  uint32_t readable = realm.new_object_id();
  realm.images[readable] = std::move(img);
  realm.image_urls[shared_key(url)] = readable;
  return readable;
}

namespace {

// ---- the realm's canvases ----

CanvasEntry* find_entry(RealmState& realm, uint32_t handle) {
  if (realm.last_canvas && realm.last_canvas_handle == handle) return realm.last_canvas;
  auto it = realm.canvases.find(handle);
  if (it == realm.canvases.end()) return nullptr;
  realm.last_canvas_handle = handle, realm.last_canvas = &it->second;
  return &it->second;
}

canvas::Canvas* find_canvas(RealmState& realm, uint32_t handle) {
  CanvasEntry* e = find_entry(realm, handle);
  return e ? e->canvas.get() : nullptr;
}

// The surface size a canvas gets: the size limits, then what the canvas
// budget has left once the surface's old pixels are given back; a surface
// that cannot be had is 0 × 0 and the console says why. `memory` then holds
// the bytes of the size granted.
std::pair<uint32_t, uint32_t> granted_size(RealmState& realm, image::SurfaceLease& memory, uint32_t width,
                                           uint32_t height) {
  auto [w, h] = canvas_surface_size(width, height);
  if (!memory.hold(uint64_t(w) * h * 4)) {
    realm.log(3, "A canvas of " + std::to_string(w) + " × " + std::to_string(h) +
                     " pixels passes the page's canvas memory: it draws nothing");
    return {0, 0};
  }
  return {w, h};
}

// What a surface holds once made: none of its bytes when they could not be
// allocated.
void settle_memory(image::SurfaceLease& memory, const canvas::Canvas& c) {
  if (c.allocation_failed()) memory.hold(0);
}

void report_failed_pixels(RealmState& realm, const canvas::Canvas& c, uint32_t width, uint32_t height) {
  if (!c.allocation_failed()) return;
  realm.log(3, "The pixels of a canvas of " + std::to_string(width) + " × " + std::to_string(height) +
                   " could not be allocated: it draws nothing");
}

// Marks the realm's canvases changed when `c` moved on from version `before`.
void note_change(RealmState& realm, const canvas::Canvas& c, uint64_t before) {
  if (c.version() != before) realm.canvas_dirty = true;
}

// `result`, unless the canvas cut a drawing short since it had cut `cuts`:
// the realm's runaway deadline passed during it, and the script stops with
// it as at the engine's own interrupt, which no script catch sees.
JSValue unless_cut(JSContext* ctx, const canvas::Canvas& c, uint64_t cuts, JSValue result) {
  if (c.cut_drawings() == cuts) return result;
  JS_FreeValue(ctx, result);
  JS_ThrowInternalError(ctx, "interrupted");
  JSValue e = JS_GetException(ctx);
  JS_SetUncatchableError(ctx, e, true);
  return JS_Throw(ctx, e);
}

// Operands read by position; one past the end reads as NaN. A view, so that
// the members called natively pass the numbers they hold on the stack.
struct Operands {
  std::span<const double> values;
  double operator[](size_t i) const { return i < values.size() ? values[i] : std::nan(""); }
};

// The numbers from argument `from` on; an absent one reads as NaN.
struct Numbers {
  std::vector<double> values;
  double operator[](size_t i) const { return i < values.size() ? values[i] : std::nan(""); }
  operator Operands() const { return {values}; }
};
std::optional<Numbers> rest_numbers(JSContext* ctx, int argc, JSValueConst* argv, int from) {
  Numbers out;
  for (int i = from; i < argc; ++i) {
    auto d = arg_number(ctx, argc, argv, i);
    if (!d) return std::nullopt;
    out.values.push_back(*d);
  }
  return out;
}

// A missing or NaN direction operand means clockwise.
bool anticlockwise(double v) { return !std::isnan(v) && v != 0; }
canvas::FillRule rule_of(double v) { return v == 1 ? canvas::FillRule::EvenOdd : canvas::FillRule::NonZero; }

// roundRect's radii: the count at `at` clamped to 0..4, then that many pairs.
std::vector<canvas::Radius> radii_at(Operands n, size_t at) {
  double count = n[at];
  size_t k = std::isnan(count) ? 0 : size_t(std::clamp(std::trunc(count), 0.0, 4.0));
  std::vector<canvas::Radius> radii;
  for (size_t i = 0; i < k; ++i) radii.push_back({n[at + 1 + 2 * i], n[at + 2 + 2 * i]});
  return radii;
}

// The path codes 11 to 20 shared by cvOp and Path2D lists, applied to `path`
// under `m` with operands from `n` at `at`. Answers the operation's error.
canvas::Error path_op(canvas::Path& path, uint32_t code, Operands n, size_t at, const canvas::Matrix& m) {
  auto v = [&](size_t i) { return n[at + i]; };
  switch (code) {
    case 11: path.move_to(v(0), v(1), m); break;
    case 12: path.line_to(v(0), v(1), m); break;
    case 13: path.cubic_to(v(0), v(1), v(2), v(3), v(4), v(5), m); break;
    case 14: path.quad_to(v(0), v(1), v(2), v(3), m); break;
    case 15: return path.arc(v(0), v(1), v(2), v(3), v(4), anticlockwise(v(5)), m);
    case 16: return path.arc_to(v(0), v(1), v(2), v(3), v(4), m);
    case 17: return path.ellipse(v(0), v(1), v(2), v(3), v(4), v(5), v(6), anticlockwise(v(7)), m);
    case 18: path.rect(v(0), v(1), v(2), v(3), m); break;
    case 19: return path.round_rect(v(0), v(1), v(2), v(3), radii_at(n, at + 4), m);
    case 20: path.close(); break;
  }
  return canvas::Error::Ok;
}

// How many operands a path list code takes; none for a code that ends the list.
std::optional<size_t> list_operands(uint32_t code, Operands n, size_t at) {
  switch (code) {
    case 11: case 12: return 2;
    case 13: return 6;
    case 14: case 18: return 4;
    case 15: return 6;
    case 16: return 5;
    case 17: return 8;
    case 19: return 5 + 2 * radii_at(n, at + 1).size();
    case 20: case 101: return 0;
    case 100: return 6;
    default: return std::nullopt;
  }
}

// A Path2D command list replayed into a path in Path2D coordinates.
canvas::Path replay(const Numbers& list) {
  canvas::Path path;
  std::vector<canvas::Matrix> stack{canvas::Matrix{}};
  size_t i = 0;
  while (i < list.values.size()) {
    double raw = list.values[i];
    uint32_t code = std::isnan(raw) ? 0 : uint32_t(std::clamp(std::trunc(raw), 0.0, 4294967295.0));
    auto count = list_operands(code, list, i);
    if (!count) break;
    if (code == 100) {
      const canvas::Matrix& t = stack.back();
      double a = list[i + 1], b = list[i + 2], c = list[i + 3], d = list[i + 4], e = list[i + 5], f = list[i + 6];
      stack.push_back({t.a * a + t.c * b, t.b * a + t.d * b, t.a * c + t.c * d, t.b * c + t.d * d,
                       t.a * e + t.c * f + t.e, t.b * e + t.d * f + t.f});
    } else if (code == 101) {
      if (stack.size() > 1) stack.pop_back();
    } else {
      path_op(path, code, list, i + 1, stack.back());
    }
    i += 1 + *count;
  }
  return path;
}

// Runs `f` with `path` standing in for the canvas's current path, which is
// kept as it was.
template <typename F>
auto with_path(canvas::Canvas& c, canvas::Path path, F f) {
  std::swap(c.path(), path);
  struct Restore {
    canvas::Canvas& c;
    canvas::Path& saved;
    ~Restore() { std::swap(c.path(), saved); }
  } restore{c, path};
  return f();
}

// A Path2D's user-space path filled or stroked under the current transform.
void draw_path2d(canvas::Canvas& c, bool stroke, const canvas::Path& user, canvas::FillRule rule) {
  if (stroke) return c.stroke_path2d(user);
  with_path(c, canvas::Path::transformed(user, c.state().matrix), [&] { c.fill(rule); });
}

// The realm's document font set, made with its first canvas or face.
const std::shared_ptr<canvas::FontSet>& canvas_fonts(RealmState& realm) {
  if (!realm.canvas_fonts) realm.canvas_fonts = std::make_shared<canvas::FontSet>();
  return realm.canvas_fonts;
}

JSValue n_cv_new(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "iuu")) return JS_EXCEPTION;
  int32_t element = *arg_i32(ctx, argc, argv, 0);
  uint32_t width = *arg_u32(ctx, argc, argv, 1), height = *arg_u32(ctx, argc, argv, 2);
  uint32_t handle = realm.new_object_id();
  CanvasEntry entry;
  entry.memory = image::SurfaceLease(realm.canvas_budget);
  auto [w, h] = granted_size(realm, entry.memory, width, height);
  size_t nodes = realm.document ? realm.document->borrow()->nodes.size() : 0;
  if (element >= 0 && size_t(element) < nodes) entry.element = dom::NodeId(element);
  entry.canvas = std::make_shared<canvas::Canvas>(w, h);
  // A fill of very many edges stops at the realm's runaway deadline, as the
  // script that asked for it does.
  entry.canvas->set_keep_going([&realm] { return realm.within_time_limit(); });
  entry.canvas->set_fonts(canvas_fonts(realm));
  settle_memory(entry.memory, *entry.canvas);
  report_failed_pixels(realm, *entry.canvas, width, height);
  realm.canvases[handle] = std::move(entry);
  realm.canvas_dirty = true;
  return JS_NewUint32(ctx, handle);
}

JSValue n_cv_free(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (realm.last_canvas && realm.last_canvas_handle == *id) realm.last_canvas = nullptr;
  realm.canvases.erase(*id);
  realm.images.erase(*id);
  realm.tainted_images.erase(*id);
  return JS_UNDEFINED;
}

JSValue n_cv_size(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uuu")) return JS_EXCEPTION;
  CanvasEntry* e = find_entry(realm, *arg_u32(ctx, argc, argv, 0));
  if (!e) return JS_UNDEFINED;
  canvas::Canvas* c = e->canvas.get();
  uint32_t width = *arg_u32(ctx, argc, argv, 1), height = *arg_u32(ctx, argc, argv, 2);
  auto [w, h] = granted_size(realm, e->memory, width, height);
  c->resize(w, h);
  settle_memory(e->memory, *c);
  report_failed_pixels(realm, *c, width, height);
  realm.canvas_dirty = true;
  return JS_UNDEFINED;
}

// The number a getter answers: exact integers as integers.
JSValue number_value(JSContext* ctx, double v) {
  if (v == std::trunc(v) && std::abs(v) <= 2147483647.0 && !(v == 0 && std::signbit(v))) {
    return JS_NewInt32(ctx, int32_t(v));
  }
  return JS_NewFloat64(ctx, v);
}

double run_op(canvas::Canvas& c, uint32_t code, Operands n) {
  const canvas::DrawState& s = c.state();
  auto v = [&](size_t i) { return n[i]; };
  switch (code) {
    case 0: c.save(); break;
    case 1: c.restore(); break;
    case 2: c.resize(c.width(), c.height()); break;
    case 3: c.set_transform(v(0), v(1), v(2), v(3), v(4), v(5)); break;
    case 4: c.transform(v(0), v(1), v(2), v(3), v(4), v(5)); break;
    case 5: c.translate(v(0), v(1)); break;
    case 6: c.rotate(v(0)); break;
    case 7: c.scale(v(0), v(1)); break;
    case 8: c.reset_transform(); break;
    case 9: c.clear_pixels(); break;
    case 10: c.begin_path(); break;
    case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20: {
      canvas::Error e = path_op(c.path(), code, n, 0, s.matrix);
      if (e == canvas::Error::Ok) return 0;
      return code == 19 && e == canvas::Error::RangeError ? -2 : -1;
    }
    case 21: c.fill(rule_of(v(0))); break;
    case 22: c.stroke(); break;
    case 23: c.clip(rule_of(v(0))); break;
    case 24: c.fill_rect(v(0), v(1), v(2), v(3)); break;
    case 25: c.stroke_rect(v(0), v(1), v(2), v(3)); break;
    case 26: c.clear_rect(v(0), v(1), v(2), v(3)); break;
    case 27: return c.is_point_in_path(v(0), v(1), rule_of(v(2))) ? 1 : 0;
    case 28: return c.is_point_in_stroke(v(0), v(1)) ? 1 : 0;
    case 30: c.set_global_alpha(v(0)); break;
    case 31: c.set_line_width(v(0)); break;
    case 32: c.set_miter_limit(v(0)); break;
    case 33: c.set_line_dash_offset(v(0)); break;
    case 34: c.set_shadow_blur(v(0)); break;
    case 35: c.set_shadow_offset_x(v(0)); break;
    case 36: c.set_shadow_offset_y(v(0)); break;
    case 37: c.set_image_smoothing(n.values.empty() ? 1 : v(0)); break;
    case 40: return s.global_alpha;
    case 41: return s.line_width;
    case 42: return s.miter_limit;
    case 43: return s.line_dash_offset;
    case 44: return s.shadow_blur;
    case 45: return s.shadow_offset_x;
    case 46: return s.shadow_offset_y;
    case 47: return s.image_smoothing ? 1 : 0;
    case 49: return c.width();
    case 50: return c.height();
  }
  return 0;
}

JSValue n_cv_op(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uu")) return JS_EXCEPTION;
  auto numbers = rest_numbers(ctx, argc, argv, 2);
  if (!numbers) return JS_EXCEPTION;
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  if (!c) return JS_NewInt32(ctx, 0);
  uint64_t before = c->version(), cuts = c->cut_drawings();
  double result = run_op(*c, *arg_u32(ctx, argc, argv, 1), *numbers);
  note_change(realm, *c, before);
  return unless_cut(ctx, *c, cuts, number_value(ctx, result));
}

// Whether "currentcolor" appears in `text`, in any ASCII case.
bool mentions_current_color(std::string_view text) {
  constexpr std::string_view kWord = "currentcolor";
  for (size_t at = 0; at + kWord.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < kWord.size() && (text[at + i] | 0x20) == kWord[i]) ++i;
    if (i == kWord.size()) return true;
  }
  return false;
}

// currentcolor in a colour given to a canvas is the computed colour of its
// element when the colour is set; a canvas without an element or an element
// without a style takes opaque black.
canvas::Color current_colour(RealmState& realm, uint32_t handle, std::string_view text) {
  const canvas::Color black{0, 0, 0, 1};
  if (!mentions_current_color(text) || !realm.host) return black;
  auto entry = realm.canvases.find(handle);
  if (entry == realm.canvases.end() || !entry->second.element) return black;
  flush_for_script(realm, false);
  css::SharedStyle style = realm.host->computed_style(*entry->second.element);
  if (!style) return black;
  const css::Color c = style->color;
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

bool set_string(canvas::Canvas& c, uint32_t id, std::string_view v, canvas::Color current) {
  switch (id) {
    case 0: return c.set_fill_color(v, current);
    case 1: return c.set_stroke_color(v, current);
    case 2: return c.set_font(v);
    case 3: return c.set_text_align(v);
    case 4: return c.set_text_baseline(v);
    case 5: return c.set_direction(v);
    case 6: return c.set_line_cap(v);
    case 7: return c.set_line_join(v);
    case 8: return c.set_composite(v);
    case 9: return c.set_shadow_color(v, current);
  }
  return false;
}

bool solid(const canvas::Paint& p) { return !p.gradient && !p.pattern; }

std::string get_string(const canvas::Canvas& c, uint32_t id) {
  const canvas::DrawState& s = c.state();
  switch (id) {
    case 0: return solid(s.fill) ? canvas::serialize_color(s.fill.color) : "";
    case 1: return solid(s.stroke) ? canvas::serialize_color(s.stroke.color) : "";
    case 2: return canvas::serialize_font(s.font);
    case 3: return std::string(canvas::keyword_name(s.text_align));
    case 4: return std::string(canvas::keyword_name(s.text_baseline));
    case 5: return std::string(canvas::keyword_name(s.direction));
    case 6: return std::string(canvas::keyword_name(s.line_cap));
    case 7: return std::string(canvas::keyword_name(s.line_join));
    case 8: return std::string(s.composite.name());
    case 9: return canvas::serialize_color(s.shadow_color);
  }
  return "";
}

// Sets string member `id` of canvas `handle`: false when there is no such
// canvas or the text is no value of the member.
bool set_member_string(RealmState& realm, uint32_t handle, uint32_t id, std::string_view text) {
  // The element's style is brought up to date before the canvas is looked up.
  const canvas::Color current = id == 0 || id == 1 || id == 9 ? current_colour(realm, handle, text) : canvas::Color{};
  canvas::Canvas* c = find_canvas(realm, handle);
  return c && set_string(*c, id, text, current);
}

JSValue n_cv_str(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uus")) return JS_EXCEPTION;
  const uint32_t handle = *arg_u32(ctx, argc, argv, 0), id = *arg_u32(ctx, argc, argv, 1);
  return JS_NewBool(ctx, set_member_string(realm, handle, id, *arg_string(ctx, argc, argv, 2)));
}

JSValue n_cv_get_str(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uu")) return JS_EXCEPTION;
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  return new_string(ctx, c ? get_string(*c, *arg_u32(ctx, argc, argv, 1)) : "");
}

JSValue n_cv_matrix(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "u")) return JS_EXCEPTION;
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  canvas::Matrix m = c ? c->state().matrix : canvas::Matrix{};
  return f64_list_to_array(ctx, {m.a, m.b, m.c, m.d, m.e, m.f});
}

JSValue n_cv_dash(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "ul")) return JS_EXCEPTION;
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  if (!c) return JS_FALSE;
  return JS_NewBool(ctx, c->set_line_dash(*arg_numbers(ctx, argc, argv, 1)));
}

JSValue n_cv_get_dash(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "u")) return JS_EXCEPTION;
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  return c ? f64_list_to_array(ctx, c->state().dash) : empty_array(ctx);
}

void install_paint(canvas::Canvas& c, uint32_t target, canvas::Paint paint) {
  if (target == 0) c.set_fill_paint(std::move(paint));
  else c.set_stroke_paint(std::move(paint));
}

JSValue n_cv_grad(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uuull")) return JS_EXCEPTION;
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  uint32_t target = *arg_u32(ctx, argc, argv, 1), kind = *arg_u32(ctx, argc, argv, 2);
  Numbers geometry{*arg_numbers(ctx, argc, argv, 3)};
  std::vector<double> stops = *arg_numbers(ctx, argc, argv, 4);
  canvas::Gradient g;
  g.kind = kind == 0 ? canvas::Gradient::Linear : kind == 1 ? canvas::Gradient::Radial : canvas::Gradient::Conic;
  size_t used = g.kind == canvas::Gradient::Linear ? 4 : g.kind == canvas::Gradient::Radial ? 6 : 3;
  for (size_t i = 0; i < used; ++i) g.geometry[i] = i < geometry.values.size() ? geometry.values[i] : 0;
  if (g.kind == canvas::Gradient::Radial && (g.geometry[2] < 0 || g.geometry[5] < 0)) return JS_UNDEFINED;
  for (size_t i = 0; i + 5 <= stops.size(); i += 5) {
    double offset = stops[i];
    if (!(offset >= 0 && offset <= 1)) continue;
    g.stops.push_back({offset, canvas::Color{float(stops[i + 1]), float(stops[i + 2]), float(stops[i + 3]),
                                             float(stops[i + 4])}});
  }
  if (!c) return JS_UNDEFINED;
  canvas::Paint paint;
  paint.gradient = base::Rc<canvas::Gradient>::make(std::move(g));
  install_paint(*c, target, std::move(paint));
  return JS_UNDEFINED;
}

// A pattern needs a known canvas, a known image and a valid repetition; the
// answer says whether it was installed. A pattern of another origin's
// picture taints the canvas it is given to.
JSValue n_cv_pat(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uuusl")) return JS_EXCEPTION;
  uint32_t target = *arg_u32(ctx, argc, argv, 1), image_id = *arg_u32(ctx, argc, argv, 2);
  std::string rep = *arg_string(ctx, argc, argv, 3);
  std::vector<double> m = *arg_numbers(ctx, argc, argv, 4);
  auto it = realm.images.find(image_id);
  if (it == realm.images.end()) return JS_FALSE;
  bool known = rep.empty() || rep == "repeat" || rep == "repeat-x" || rep == "repeat-y" || rep == "no-repeat";
  if (!known || it->second->width == 0 || it->second->height == 0) return JS_FALSE;
  CanvasEntry* e = find_entry(realm, *arg_u32(ctx, argc, argv, 0));
  if (!e) return JS_FALSE;
  auto pattern = canvas::Pattern::make(it->second, rep);
  if (!pattern) return JS_FALSE;
  if (m.size() == 6) pattern->set_transform(m[0], m[1], m[2], m[3], m[4], m[5]);
  canvas::Paint paint;
  paint.pattern = base::Rc<canvas::Pattern>::make(std::move(*pattern));
  install_paint(*e->canvas, target, std::move(paint));
  if (realm.tainted_images.contains(image_id)) e->origin_clean = false;
  return JS_TRUE;
}

// fillText (false) or strokeText (true); a maxWidth only when one is given.
JSValue n_cv_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "ubsnn")) return JS_EXCEPTION;
  std::optional<double> max_width;
  if (argc > 5) {
    auto m = arg_number(ctx, argc, argv, 5);
    if (!m) return JS_EXCEPTION;
    max_width = *m;
  }
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  if (!c) return JS_UNDEFINED;
  std::string text = well_formed(*arg_string(ctx, argc, argv, 2));
  double x = *arg_number(ctx, argc, argv, 3), y = *arg_number(ctx, argc, argv, 4);
  uint64_t before = c->version(), cuts = c->cut_drawings();
  if (*arg_bool(ctx, argc, argv, 1)) c->stroke_text(text, x, y, max_width);
  else c->fill_text(text, x, y, max_width);
  note_change(realm, *c, before);
  return unless_cut(ctx, *c, cuts, JS_UNDEFINED);
}

JSValue n_cv_measure(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "us")) return JS_EXCEPTION;
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  if (!c) return empty_array(ctx);
  canvas::TextMetrics m =
      canvas::measure_text(c->state(), well_formed(*arg_string(ctx, argc, argv, 1)), c->fonts());
  return f64_list_to_array(ctx, {m.width, m.actual_left, m.actual_right, m.actual_ascent, m.actual_descent,
                                 m.font_ascent, m.font_descent, m.em_ascent, m.em_descent, m.hanging, m.alphabetic,
                                 m.ideographic});
}

JSValue n_cv_path(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uuln")) return JS_EXCEPTION;
  auto point = rest_numbers(ctx, argc, argv, 4);
  if (!point) return JS_EXCEPTION;
  canvas::Path path = replay(Numbers{*arg_numbers(ctx, argc, argv, 2)});
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  if (!c) return JS_FALSE;
  uint32_t kind = *arg_u32(ctx, argc, argv, 1);
  canvas::FillRule rule = rule_of(*arg_number(ctx, argc, argv, 3));
  double x = (*point)[0], y = (*point)[1];
  uint64_t before = c->version(), cuts = c->cut_drawings();
  bool answer = true;
  if (kind < 2) {
    draw_path2d(*c, kind == 1, path, rule);
  } else if (kind > 3) {
    answer = c->is_point_in_stroke(canvas::Path::transformed(path, c->state().matrix), x, y);
  } else {
    answer = with_path(*c, canvas::Path::transformed(path, c->state().matrix), [&] {
      if (kind == 2) return c->clip(rule), true;
      return c->is_point_in_path(x, y, rule);
    });
  }
  note_change(realm, *c, before);
  return unless_cut(ctx, *c, cuts, JS_NewBool(ctx, answer));
}

JSValue n_cv_svg(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto data = arg_string(ctx, argc, argv, 0);
  if (!data) return JS_EXCEPTION;
  canvas::Path path = canvas::svgpath::parse(*data);
  std::vector<double> out;
  for (const canvas::PathCmd& cmd : path.commands) {
    const canvas::Point* p = cmd.p;
    switch (cmd.tag) {
      case canvas::PathCmd::MoveTo: out.insert(out.end(), {11, p[0].x, p[0].y}); break;
      case canvas::PathCmd::LineTo: out.insert(out.end(), {12, p[0].x, p[0].y}); break;
      case canvas::PathCmd::QuadTo: out.insert(out.end(), {14, p[0].x, p[0].y, p[1].x, p[1].y}); break;
      case canvas::PathCmd::CubicTo:
        out.insert(out.end(), {13, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y});
        break;
      case canvas::PathCmd::Close: out.push_back(20); break;
    }
  }
  return f64_list_to_array(ctx, out);
}

// The text of a pixel rectangle's failure: a side of 0, or more bytes than
// an ImageData can have, which browsers report as running out of memory.
std::string_view image_data_failure(int32_t sw, int32_t sh) {
  if (sw == 0) return "The source width is 0.";
  if (sh == 0) return "The source height is 0.";
  return "Out of memory at ImageData creation";
}

JSValue n_cv_get_image_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uiiii")) return JS_EXCEPTION;
  CanvasEntry* e = find_entry(realm, *arg_u32(ctx, argc, argv, 0));
  if (!e) return throw_dom(ctx, "InvalidStateError", "The canvas has no pixels to read.");
  int32_t sx = *arg_i32(ctx, argc, argv, 1), sy = *arg_i32(ctx, argc, argv, 2);
  int32_t sw = *arg_i32(ctx, argc, argv, 3), sh = *arg_i32(ctx, argc, argv, 4);
  // The pixels are written straight into the buffer the script gets.
  JSValue buffer = JS_UNDEFINED;
  size_t size = 0;
  auto read = e->canvas->read_image_data(sx, sy, sw, sh, [&](size_t n) -> uint8_t* {
    uint8_t* bytes = nullptr;
    buffer = new_array_buffer_for(ctx, n, &bytes);
    if (JS_IsException(buffer)) {
      JS_FreeValue(ctx, JS_GetException(ctx));  // reported as the RangeError below
      buffer = JS_UNDEFINED;
      return nullptr;
    }
    size = n;
    return bytes;
  });
  if (!read) {
    JS_FreeValue(ctx, buffer);
    std::string text(image_data_failure(sw, sh));
    if (sw != 0 && sh != 0) return JS_ThrowRangeError(ctx, "%s", text.c_str());
    return throw_dom(ctx, "IndexSizeError", text);
  }
  if (!e->origin_clean) {
    JS_FreeValue(ctx, buffer);
    return throw_dom(ctx, "SecurityError", "The canvas has been tainted by cross-origin data.");
  }
  return uint8_array_over(ctx, buffer, size);
}

JSValue n_cv_put_image_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uyiil")) return JS_EXCEPTION;
  canvas::Canvas* c = find_canvas(realm, *arg_u32(ctx, argc, argv, 0));
  if (!c) return JS_UNDEFINED;
  int32_t width = *arg_i32(ctx, argc, argv, 2), height = *arg_i32(ctx, argc, argv, 3);
  Numbers pos{*arg_numbers(ctx, argc, argv, 4)};
  // Read in place: no script runs until the pixels are written.
  std::string_view bytes = *arg_bytes_view(ctx, argc, argv, 1);
  auto at = [&](size_t i) {
    double v = i < pos.values.size() ? pos.values[i] : 0;
    return std::isnan(v) ? 0 : base::saturating_cast<int32_t>(std::trunc(v));
  };
  std::optional<canvas::DirtyRect> dirty;
  if (pos.values.size() >= 6) dirty = canvas::DirtyRect{at(2), at(3), at(4), at(5)};
  uint64_t before = c->version();
  c->put_image_data(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), width, height, at(0),
                    at(1), dirty);
  note_change(realm, *c, before);
  return JS_UNDEFINED;
}

// Whether the page may read the canvas's pixels; throws SecurityError for
// `what` when it may not.
bool readable(JSContext* ctx, const CanvasEntry& e, std::string_view what) {
  if (e.origin_clean) return true;
  throw_dom(ctx, "SecurityError", std::string(what) + ": the canvas has been tainted by cross-origin data.");
  return false;
}

JSValue n_cv_snap(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "u")) return JS_EXCEPTION;
  CanvasEntry* e = find_entry(realm, *arg_u32(ctx, argc, argv, 0));
  if (!e || e->canvas->width() == 0 || e->canvas->height() == 0) return JS_NewInt32(ctx, -1);
  std::shared_ptr<const image::Image> pixels;
  try {
    pixels = e->canvas->shared_snapshot();
  } catch (const std::bad_alloc&) {
    return JS_NewInt32(ctx, -1);
  }
  bool clean = e->origin_clean;
  auto id = add_held_image(realm, std::move(pixels));
  if (!id) return JS_NewInt32(ctx, -1);
  if (!clean) realm.tainted_images.insert(*id);
  return JS_NewUint32(ctx, *id);
}

// Draws a canvas (kind 0, a handle; from a copy, so a canvas may draw
// itself) or an image (any other kind, an id). A picture the page may not
// read taints the canvas it is drawn on.
// drawImage of `img` onto the canvas of `e` with its 2, 4 or 8 numbers (no
// other count draws); a picture that is not `clean` leaves the canvas unreadable.
void draw_picture(RealmState& realm, CanvasEntry& e, const image::Image& img, bool clean, const double* v,
                  size_t count) {
  canvas::Canvas& c = *e.canvas;
  const uint64_t before = c.version();
  if (count == 8) c.draw_image(img, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  else if (count == 4) c.draw_image(img, 0, 0, img.width, img.height, v[0], v[1], v[2], v[3]);
  else if (count == 2) c.draw_image_at(img, v[0], v[1]);
  if (!clean) e.origin_clean = false;
  note_change(realm, c, before);
}

namespace {

// The picture and cleanness of a source as a realm's drawImage names it:
// kind 0 a canvas handle, kind 1 an image id; none when it is gone.
std::optional<std::pair<std::shared_ptr<const image::Image>, bool>> source_picture(RealmState& realm, uint32_t kind,
                                                                                  uint32_t source) {
  if (kind == 0) {
    CanvasEntry* from = find_entry(realm, source);
    if (!from) return std::nullopt;
    try {
      return std::pair{from->canvas->shared_snapshot(), from->origin_clean};
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }
  auto it = realm.images.find(source);
  if (it == realm.images.end()) return std::nullopt;
  return std::pair{it->second, !realm.tainted_images.contains(source)};
}

}  // namespace

JSValue n_cv_draw(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uuu")) return JS_EXCEPTION;
  auto n = rest_numbers(ctx, argc, argv, 3);
  if (!n) return JS_EXCEPTION;
  uint32_t kind = *arg_u32(ctx, argc, argv, 1), source = *arg_u32(ctx, argc, argv, 2);
  auto picture = source_picture(realm, kind, source);
  if (!picture) return JS_UNDEFINED;
  CanvasEntry* e = find_entry(realm, *arg_u32(ctx, argc, argv, 0));
  if (!e) return JS_UNDEFINED;
  draw_picture(realm, *e, *picture->first, picture->second, n->values.data(), n->values.size());
  return JS_UNDEFINED;
}

// cvForeign(source): a copy in this realm of the picture of `source`, a
// canvas source (an element, a bitmap, an offscreen canvas) of another
// realm of this origin, such as a same-origin frame's canvas drawn by its
// page, as [1, image id, width, height], tainted when the source is; null
// when it has nothing to draw, undefined when no such realm claims it, or
// the error its realm threw. The realm holding the source answers through
// its canvasSource hook.
JSValue n_cv_foreign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  if (!realm.stack || !JS_IsObject(argv[0])) return JS_UNDEFINED;
  for (const std::shared_ptr<RealmState>& home : realm.stack->live_realms()) {
    if (home.get() == &realm || home->runtime != realm.runtime || home->origin != realm.origin) continue;
    std::optional<Value> answer = hooks::call(*home, "canvasSource", {argv[0]});
    if (!answer || JS_IsUndefined(answer->get())) continue;
    if (!JS_IsArray(ctx, answer->get())) return JS_DupValue(ctx, answer->get());
    uint32_t kind = 0, source = 0;
    Value k(ctx, JS_GetPropertyUint32(ctx, answer->get(), 0)), id(ctx, JS_GetPropertyUint32(ctx, answer->get(), 1));
    if (JS_ToUint32(ctx, &kind, k.get()) < 0 || JS_ToUint32(ctx, &source, id.get()) < 0) return JS_EXCEPTION;
    auto picture = source_picture(*home, kind, source);
    if (!picture || !picture->first) return JS_NULL;
    const uint32_t width = picture->first->width, height = picture->first->height;
    auto copy = add_held_image(realm, std::move(picture->first));
    if (!copy) return JS_NULL;
    if (!picture->second) realm.tainted_images.insert(*copy);
    JSValue out = JS_NewArray(ctx);
    const uint32_t parts[] = {1, *copy, width, height};
    for (uint32_t i = 0; i < 4; ++i) JS_SetPropertyUint32(ctx, out, i, JS_NewUint32(ctx, parts[i]));
    return out;
  }
  return JS_UNDEFINED;
}

JSValue n_cv_png(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "u")) return JS_EXCEPTION;
  CanvasEntry* e = find_entry(realm, *arg_u32(ctx, argc, argv, 0));
  if (!e) return new_uint8_array(ctx, "");
  if (!readable(ctx, *e, "toBlob")) return JS_EXCEPTION;
  std::vector<uint8_t> png = canvas::encode_png(*e->canvas);
  return new_uint8_array(ctx, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

// A canvas with no pixels gives "data:,", as a canvas of no size does.
JSValue n_cv_png_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "u")) return JS_EXCEPTION;
  CanvasEntry* e = find_entry(realm, *arg_u32(ctx, argc, argv, 0));
  if (!e || e->canvas->width() == 0 || e->canvas->height() == 0) return new_string(ctx, "data:,");
  if (!readable(ctx, *e, "toDataURL")) return JS_EXCEPTION;
  // The file and its base64 text go before the script's string is made.
  std::string url = "data:image/png;base64,";
  {
    const std::vector<uint8_t> png = canvas::encode_png(*e->canvas);
    url += net::base64_encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  }
  return new_string(ctx, url);
}

// ---- images ----

JSValue n_cv_parse_color(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto color = parse_canvas_color(*text);
  if (!color) return JS_UNDEFINED;
  return f64_list_to_array(ctx, {(*color)[0], (*color)[1], (*color)[2], (*color)[3]});
}

JSValue n_cv_img_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto bytes = arg_bytes(ctx, argc, argv, 0);
  if (!bytes) return JS_EXCEPTION;
  auto width = arg_u32(ctx, argc, argv, 1);
  if (!width) return JS_EXCEPTION;
  auto height = arg_u32(ctx, argc, argv, 2);
  if (!height) return JS_EXCEPTION;
  // The copy takes its bytes from the realm's image budget before it is made.
  auto img = realm.image_budget->make([&](image::OutputRoom& room) -> base::Result<image::Image> {
    const uint64_t count = uint64_t(*width) * *height;
    if (count == 0 || bytes->size() / 4 < count || !room.take(count * 4)) return base::fail("no picture");
    auto made = image_from_rgba(*bytes, *width, *height);
    if (!made) return base::fail("no picture");
    return std::move(*made);
  });
  if (!img) return JS_NewInt32(ctx, -1);
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::move(*img);
  return JS_NewUint32(ctx, id);
}

// The picture of an image URL (second argument: the element asks for it with
// CORS), loaded once per URL; -1 when the page has none.
JSValue n_cv_img_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto url = arg_string(ctx, argc, argv, 0);
  if (!url) return JS_EXCEPTION;
  bool cors = argc > 1 && JS_ToBool(ctx, argv[1]) > 0;
  if (cors) {
    if (auto it = realm.image_urls.find(shared_key(*url)); it != realm.image_urls.end()) {
      return JS_NewUint32(ctx, it->second);
    }
  }
  auto known = realm.image_urls.find(*url);
  std::shared_ptr<const image::Image> img;
  if (known != realm.image_urls.end()) {
    if (!cors || !realm.tainted_images.contains(known->second)) return JS_NewUint32(ctx, known->second);
    if (auto it = realm.images.find(known->second); it != realm.images.end()) img = it->second;
  }
  bool shared = false, crossed = false;
  if (url->starts_with("data:")) {
    if (!img) {
      img = image_from_data_url(*realm.image_budget, *url);
    }
  } else if (auto parsed = net::Url::parse(*url); parsed && realm.host) {
    if (!img) img = realm.host->image_for_url(*parsed);
    shared = cors && realm.host->image_shared(*parsed);
    crossed = realm.host->image_foreign(*parsed);
  }
  if (!img || img->width == 0 || img->height == 0) return JS_NewInt32(ctx, -1);
  uint32_t id = file_url_image(realm, *url, std::move(img), cors, shared, crossed);
  // Another origin's picture the page holds without its server's consent is
  // not an answer to a CORS request: that request is the network's to make,
  // and it fails when the server does not share the picture.
  if (cors && realm.tainted_images.contains(id)) return JS_NewInt32(ctx, -1);
  return JS_NewUint32(ctx, id);
}

// Asks the network for the picture of an image a script made outside the
// document: (request id, URL, crossorigin attribute or undefined,
// referrerpolicy attribute or undefined; without a valid one the page's
// policy holds). The answer comes to the "imgFetched" hook; false when no
// request could be made.
JSValue n_cv_img_fetch(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  std::optional<std::string> attribute;
  if (argc > 2 && !JS_IsUndefined(argv[2]) && !JS_IsNull(argv[2])) attribute = to_string(ctx, argv[2]);
  auto url = realm.document_base().join(*text);
  if (!url || !realm.host || !may_request(realm, *url)) return JS_FALSE;
  net::CorsMode mode = net::cors_mode_of_attribute(attribute);
  net::Request request;
  request.url = *url;
  request.destination = net::kImage;
  request.referrer = realm.url;
  net::ReferrerPolicy own = net::ReferrerPolicy::Empty;
  if (argc > 3 && JS_IsString(argv[3])) {
    own = net::parse_referrer_policy(to_string(ctx, argv[3])).value_or(net::ReferrerPolicy::Empty);
  }
  request.referrer_policy = net::referrer_policy_or(own, realm.referrer_policy);
  request.first_party_site = net::registrable_domain(realm.origin_url().host);
  net::apply_cors_mode(request, realm.origin_url(), mode);
  std::shared_ptr<NetInbox> inbox = realm.net_inbox;
  std::optional<Waker> waker = realm.waker;
  ++realm.pending_fetches;
  realm.host->fetch(std::move(request), [inbox, waker, id = *id, key = *text, mode](base::Result<net::Response> r) {
    inbox->push(ImageFetched{id, key, mode, std::move(r)});
    if (waker && *waker) (*waker)();
  });
  return JS_TRUE;
}

JSValue n_cv_img_size(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto it = realm.images.find(*id);
  if (it == realm.images.end()) return empty_array(ctx);
  return u32_pair(ctx, it->second->width, it->second->height);
}

JSValue n_cv_img_pixels(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto it = realm.images.find(*id);
  if (it == realm.images.end()) return new_uint8_array(ctx, "");
  if (realm.tainted_images.contains(*id)) {
    return throw_dom(ctx, "SecurityError", "The image holds cross-origin data the page may not read.");
  }
  std::string bytes(it->second->pixels.size() * 4, '\0');
  for (size_t k = 0; k < it->second->pixels.size(); ++k) {
    straight_rgba(it->second->pixels[k], reinterpret_cast<uint8_t*>(bytes.data()) + 4 * k);
  }
  return new_uint8_array(ctx, bytes);
}

// A blank canvas of the size asked, with the canvas size limits.
JSValue n_cv_blank_png_url(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto width = arg_u32(ctx, argc, argv, 0);
  if (!width) return JS_EXCEPTION;
  auto height = arg_u32(ctx, argc, argv, 1);
  if (!height) return JS_EXCEPTION;
  auto [w, h] = canvas_surface_size(*width, *height);
  if (w == 0 || h == 0) return new_string(ctx, "data:,");
  image::Image blank;
  blank.width = w;
  blank.height = h;
  blank.pixels.assign(static_cast<size_t>(w) * h, 0);
  return new_string(ctx, png_data_url(blank));
}

// A FontFace's font data (the bytes of a Uint8Array: OpenType, TrueType,
// a collection's first face, WOFF or WOFF2), parsed as web fonts are: its
// id, or -1 when the bytes are no font the text engine can use.
JSValue n_font_face_new(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto bytes = arg_bytes(ctx, argc, argv, 0);
  if (!bytes) return JS_EXCEPTION;
  auto parsed = font::Face::parse(std::vector<uint8_t>(bytes->begin(), bytes->end()), 0, false);
  if (!parsed || parsed->units_per_em == 0) return JS_NewInt32(ctx, -1);
  uint32_t id = realm.new_object_id();
  realm.font_faces[id] = std::make_shared<const font::Face>(std::move(*parsed));
  return JS_NewUint32(ctx, id);
}

// The FontFace was collected: its face goes once the font set holds it no more.
JSValue n_font_face_free(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  realm.font_faces.erase(*id);
  if (realm.canvas_fonts) realm.canvas_fonts->remove(*id);
  return JS_UNDEFINED;
}

// fontSetAdd(id, family, lowest weight, highest weight, italic): the face
// joins the document's font set under the family; fontSetDelete(id) takes it out.
JSValue n_font_set_add(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "usuub")) return JS_EXCEPTION;
  auto it = realm.font_faces.find(*arg_u32(ctx, argc, argv, 0));
  if (it == realm.font_faces.end()) return JS_FALSE;
  auto weight = [&](int i) { return uint16_t(std::clamp<uint32_t>(*arg_u32(ctx, argc, argv, i), 1, 1000)); };
  canvas_fonts(realm)->add(it->first, *arg_string(ctx, argc, argv, 1), it->second, weight(2), weight(3),
                           *arg_bool(ctx, argc, argv, 4));
  return JS_TRUE;
}

JSValue n_font_set_delete(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (realm.canvas_fonts) realm.canvas_fonts->remove(*id);
  return JS_UNDEFINED;
}

// cssFontFaces(): the faces of the document's @font-face rules, each
// [family, style, weight, unicodeRange, display, source, status]; status 0
// unloaded, 1 loading, 2 loaded, 3 error.
JSValue n_css_font_faces(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  JSValue out = JS_NewArray(ctx);
  if (!realm.host) return out;
  uint32_t i = 0;
  for (const Host::CssFontFace& face : realm.host->css_font_faces()) {
    JSValue row = JS_NewArray(ctx);
    uint32_t k = 0;
    for (const std::string* text :
         {&face.family, &face.style, &face.weight, &face.unicode_range, &face.display, &face.source}) {
      JS_SetPropertyUint32(ctx, row, k++, new_string(ctx, *text));
    }
    JS_SetPropertyUint32(ctx, row, k, JS_NewInt32(ctx, int32_t(face.status)));
    JS_SetPropertyUint32(ctx, out, i++, row);
  }
  return out;
}

// cssFontLoad(source): fetches the source of a face cssFontFaces listed.
JSValue n_css_font_load(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto source = arg_string(ctx, argc, argv, 0);
  if (!source) return JS_EXCEPTION;
  if (realm.host) realm.host->load_css_font(*source);
  return JS_UNDEFINED;
}

// ---- context members called natively ----

// The context members whose plain calls run here, in the order the script
// names them to cvMethod.
enum ContextMember {
  kFillRect, kStrokeRect, kClearRect, kSetFillStyle, kSetStrokeStyle,
  kMoveTo, kLineTo, kBezierCurveTo, kQuadraticCurveTo, kRect, kArc, kEllipse, kArcTo, kRoundRect, kFillText,
  kStrokeText,
  kBeginPath, kClosePath, kFill, kStroke,
  kSetGlobalAlpha, kSetLineWidth, kSetMiterLimit, kSetLineDashOffset, kSetShadowBlur, kSetShadowOffsetX,
  kSetShadowOffsetY, kDrawImage, kIsPointInPath, kIsPointInStroke,
  kTranslate, kRotate, kScale, kTransform, kSetTransform, kResetTransform,
  kSetFont, kSetTextAlign, kSetTextBaseline, kSetDirection, kSetLineCap, kSetLineJoin, kSetComposite,
  kSetShadowColor, kSetLineDash, kMemberCount
};

// The answer that hands a call to the script member.
JSValue pass() { return JS_UNINITIALIZED; }
bool passed(JSValueConst v) { return JS_VALUE_GET_TAG(v) == JS_TAG_UNINITIALIZED; }

// The internal slot `key` of an ordinary object made by the script, read in
// place without running page code (the value is not duplicated: it stays
// while no script runs); JS_UNINITIALIZED when the object has no such slot.
// The keys are private, so no page can have made, removed or redefined one.
JSValueConst own_slot(JSValueConst obj, JSAtom key) { return JS_GetOwnDataProperty(obj, key); }
bool has_slot(JSValueConst v) { return JS_VALUE_GET_TAG(v) != JS_TAG_UNINITIALIZED; }

// Why a member call does not go on here.
enum class Stop { Pass, Failed };

// The handle of `self` when it is a 2D context as the script makes them: an
// ordinary object whose prototype is `proto`, with the handle its own data.
// An object that cannot be told so without running page code passes.
std::expected<uint32_t, Stop> context_handle(JSContext* ctx, const CanvasKeys& keys, JSValueConst self,
                                             JSValueConst proto) {
  if (!JS_IsObject(self) || JS_GetClassID(self) != JS_GetClassID(proto)) return std::unexpected(Stop::Pass);
  JSValue p = JS_GetPrototype(ctx, self);
  const bool same = JS_IsObject(p) && JS_VALUE_GET_PTR(p) == JS_VALUE_GET_PTR(proto);
  JS_FreeValue(ctx, p);
  if (!same) return std::unexpected(Stop::Pass);
  const JSValueConst h = own_slot(self, keys.handle);
  if (JS_VALUE_GET_TAG(h) != JS_TAG_INT || JS_VALUE_GET_INT(h) < 0) return std::unexpected(Stop::Pass);
  return uint32_t(JS_VALUE_GET_INT(h));
}

// The field `key` of a context's state record (the gradient or pattern the
// script keeps for a paint), or JS_UNINITIALIZED when there is none.
JSValueConst kept_paint(const CanvasKeys& keys, JSValueConst self, JSAtom key) {
  const JSValueConst state = own_slot(self, keys.state);
  return has_slot(state) ? own_slot(state, key) : state;
}

// Whether both paints of the context's state record are empty, so that
// there is nothing to hand over first.
std::expected<void, Stop> no_paints(const CanvasKeys& keys, JSValueConst self) {
  const JSValueConst state = own_slot(self, keys.state);
  if (!has_slot(state)) return std::unexpected(Stop::Pass);
  for (JSAtom key : {keys.fill, keys.stroke}) {
    const JSValueConst v = own_slot(state, key);
    if (!JS_IsNull(v) && !JS_IsUndefined(v)) return std::unexpected(Stop::Pass);
  }
  return {};
}

JSValue stopped(Stop why) { return why == Stop::Failed ? JS_EXCEPTION : pass(); }

// A number argument, or nothing when it is no number.
std::optional<double> plain_number(JSValueConst v) {
  const int tag = JS_VALUE_GET_TAG(v);
  if (tag == JS_TAG_INT) return JS_VALUE_GET_INT(v);
  if (JS_TAG_IS_FLOAT64(tag)) return JS_VALUE_GET_FLOAT64(v);
  return std::nullopt;
}

// argv[0 .. count) into `out` when each is a number; false at the first
// that is not.
bool plain_numbers(const JSValueConst* argv, int count, double* out) {
  for (int i = 0; i < count; ++i) {
    const std::optional<double> v = plain_number(argv[i]);
    if (!v) return false;
    out[i] = *v;
  }
  return true;
}

// fillRect, strokeRect and clearRect with four numbers.
JSValue rect_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                  JSValueConst* argv, JSValueConst proto) {
  if (argc < 4) return pass();
  double v[4];
  if (!plain_numbers(argv, 4, v)) return pass();
  const CanvasKeys& keys = *realm.canvas_keys;
  std::expected<uint32_t, Stop> handle = context_handle(ctx, keys, self, proto);
  if (!handle) return stopped(handle.error());
  if (member != kClearRect) {
    if (auto empty = no_paints(keys, self); !empty) return stopped(empty.error());
  }
  canvas::Canvas* c = find_canvas(realm, *handle);
  if (!c) return JS_UNDEFINED;
  const uint64_t before = c->version(), cuts = c->cut_drawings();
  if (member == kFillRect) c->fill_rect(v[0], v[1], v[2], v[3]);
  else if (member == kStrokeRect) c->stroke_rect(v[0], v[1], v[2], v[3]);
  else c->clear_rect(v[0], v[1], v[2], v[3]);
  note_change(realm, *c, before);
  return unless_cut(ctx, *c, cuts, JS_UNDEFINED);
}

// The fillStyle and strokeStyle setters given a string.
JSValue style_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                   JSValueConst* argv, JSValueConst proto) {
  if (argc < 1 || JS_VALUE_GET_TAG(argv[0]) != JS_TAG_STRING) return pass();
  const CanvasKeys& keys = *realm.canvas_keys;
  std::expected<uint32_t, Stop> handle = context_handle(ctx, keys, self, proto);
  if (!handle) return stopped(handle.error());
  // The slot the script empties when the colour takes.
  const JSAtom slot = member == kSetFillStyle ? keys.fill : keys.stroke;
  const JSValueConst kept = kept_paint(keys, self, slot);
  if (!has_slot(kept)) return pass();
  // A slot already null (no gradient or pattern kept) is written no more.
  const bool kept_any = !JS_IsNull(kept);
  size_t len = 0;
  const char* text = JS_ToCStringLen(ctx, &len, argv[0]);
  if (!text) return JS_EXCEPTION;
  bool set = false;
  try {
    set = set_member_string(realm, *handle, member == kSetFillStyle ? 0 : 1, std::string_view(text, len));
  } catch (...) {
    JS_FreeCString(ctx, text);
    throw;
  }
  JS_FreeCString(ctx, text);
  // A colour replaces the gradient or pattern the script kept.
  if (set && kept_any && JS_SetProperty(ctx, own_slot(self, keys.state), slot, JS_NULL) < 0) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

// The path members from moveTo on: their path code, how many numbers they
// take, and whether a direction flag may follow them.
struct PathMember {
  uint32_t code;
  int numbers;
  bool flag;
};
constexpr PathMember kPathMembers[] = {
    {11, 2, false}, {12, 2, false}, {13, 6, false}, {14, 4, false}, {18, 4, false}, {15, 5, true}, {17, 7, true},
    {16, 5, false},
};

// A path member with plain numbers (and the direction absent, undefined or a
// boolean). A call the path refuses (a negative radius) changes nothing and
// goes to the script member, which throws as it always has.
// roundRect with four numbers and one radius, a number or absent, as the
// buttons and cards of a page are drawn. A negative radius goes to the
// script member, which throws as it always has.
JSValue round_rect_call(JSContext* ctx, RealmState& realm, JSValueConst self, int argc, JSValueConst* argv,
                        JSValueConst proto) {
  if (argc < 4 || argc > 5) return pass();
  double n[7] = {};
  if (!plain_numbers(argv, 4, n)) return pass();
  if (argc == 5 && !JS_IsUndefined(argv[4])) {
    const std::optional<double> r = plain_number(argv[4]);
    if (!r || *r < 0) return pass();
    n[5] = n[6] = *r;
  }
  n[4] = 1;  // one radius for the four corners
  std::expected<uint32_t, Stop> handle = context_handle(ctx, *realm.canvas_keys, self, proto);
  if (!handle) return stopped(handle.error());
  canvas::Canvas* c = find_canvas(realm, *handle);
  if (!c) return JS_UNDEFINED;
  if (path_op(c->path(), 19, Operands{n}, 0, c->state().matrix) != canvas::Error::Ok) return pass();
  return JS_UNDEFINED;
}

JSValue path_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                  JSValueConst* argv, JSValueConst proto) {
  if (member == kRoundRect) return round_rect_call(ctx, realm, self, argc, argv, proto);
  const PathMember& m = kPathMembers[member - kMoveTo];
  if (argc < m.numbers || argc > m.numbers + (m.flag ? 1 : 0)) return pass();
  double v[8] = {};  // the most numbers a member takes, and its direction
  const size_t count = size_t(m.numbers) + (m.flag ? 1 : 0);
  if (!plain_numbers(argv, m.numbers, v)) return pass();
  if (argc > m.numbers) {
    const JSValueConst flag = argv[m.numbers];
    if (JS_VALUE_GET_TAG(flag) == JS_TAG_BOOL) v[count - 1] = JS_VALUE_GET_BOOL(flag) ? 1 : 0;
    else if (!JS_IsUndefined(flag)) return pass();
  }
  std::expected<uint32_t, Stop> handle = context_handle(ctx, *realm.canvas_keys, self, proto);
  if (!handle) return stopped(handle.error());
  canvas::Canvas* c = find_canvas(realm, *handle);
  if (!c) return JS_UNDEFINED;
  if (path_op(c->path(), m.code, Operands{{v, count}}, 0, c->state().matrix) != canvas::Error::Ok) return pass();
  return JS_UNDEFINED;
}

// fillText and strokeText with a string, two numbers and the width limit
// absent, undefined or a number.
JSValue text_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                  JSValueConst* argv, JSValueConst proto) {
  if (argc < 3 || argc > 4 || JS_VALUE_GET_TAG(argv[0]) != JS_TAG_STRING) return pass();
  double v[3];
  std::optional<double> max_width;
  for (int i = 1; i < argc; ++i) {
    const std::optional<double> d = plain_number(argv[i]);
    if (!d && i == 3 && JS_IsUndefined(argv[i])) continue;
    if (!d) return pass();
    if (i == 3) max_width = *d;
    else v[i] = *d;
  }
  const CanvasKeys& keys = *realm.canvas_keys;
  std::expected<uint32_t, Stop> handle = context_handle(ctx, keys, self, proto);
  if (!handle) return stopped(handle.error());
  if (auto empty = no_paints(keys, self); !empty) return stopped(empty.error());
  canvas::Canvas* c = find_canvas(realm, *handle);
  if (!c) return JS_UNDEFINED;
  size_t len = 0;
  const char* chars = JS_ToCStringLen(ctx, &len, argv[0]);
  if (!chars) return JS_EXCEPTION;
  std::string text;
  try {
    text = well_formed(std::string_view(chars, len));
  } catch (...) {
    JS_FreeCString(ctx, chars);
    throw;
  }
  JS_FreeCString(ctx, chars);
  const uint64_t before = c->version(), cuts = c->cut_drawings();
  if (member == kStrokeText) c->stroke_text(text, v[1], v[2], max_width);
  else c->fill_text(text, v[1], v[2], max_width);
  note_change(realm, *c, before);
  return unless_cut(ctx, *c, cuts, JS_UNDEFINED);
}

// What a Path2D's command list was last made into, kept on the Path2D in
// a slot of its own (an object script can hold but not look into): while
// the list's elements are those replayed, byte for byte, the replayed path
// stands; and while the matrix is also the same, bit for bit, so does the
// path mapped by it and its flattening. Comparing the elements costs little
// beside replaying them, and no write into the list goes unseen.
struct Path2DCache {
  // The elements replayed, all numbers (so no references are held).
  std::vector<JSValue> elements;
  canvas::Path user;
  bool mapped = false;
  double matrix[6] = {};
  canvas::Path device;
  bool shaped = false;
  canvas::HitShape shape;
};

JSClassID path_cache_class() {
  static JSClassID id = [] {
    JSClassID made = 0;
    JS_NewClassID(&made);
    return made;
  }();
  return id;
}

// The cache in the Path2D's slot, when it has one; with `make`, made and put
// there when it has none (else null).
std::expected<Path2DCache*, Stop> path_cache_of(JSContext* ctx, const CanvasKeys& keys, JSValueConst path,
                                                bool make) {
  const auto failed = std::unexpected(Stop::Failed);
  const JSValueConst kept = own_slot(path, keys.path_cache);
  // A Path2D as the script makes them has the slot, empty until made here.
  if (!has_slot(kept)) return std::unexpected(Stop::Pass);
  if (!JS_IsNull(kept)) {
    auto* cache = static_cast<Path2DCache*>(JS_GetOpaque(kept, path_cache_class()));
    if (cache) return cache;
    return JS_ThrowTypeError(ctx, "not a path cache"), failed;
  }
  if (!make) return nullptr;
  JSRuntime* rt = JS_GetRuntime(ctx);
  const JSClassID id = path_cache_class();
  if (!JS_IsRegisteredClass(rt, id)) {
    static const JSClassDef def = {.class_name = "Path2DCache", .finalizer = [](JSRuntime*, JSValue v) {
                                     delete static_cast<Path2DCache*>(JS_GetOpaque(v, path_cache_class()));
                                   }};
    if (JS_NewClass(rt, id, &def) != 0) return JS_ThrowOutOfMemory(ctx), failed;
  }
  JSValue object = JS_NewObjectClass(ctx, static_cast<int>(id));
  if (JS_IsException(object)) return failed;
  auto* cache = new Path2DCache;
  JS_SetOpaque(object, cache);
  if (JS_SetProperty(ctx, path, keys.path_cache, object) < 0) return failed;
  return cache;
}

// A Path2D's command list, read in place: the Path2D holds it in a slot
// that is never written again, so the values stay while no script runs.
struct Path2DList {
  const JSValue* items;
  uint32_t length;
  // Whether the elements are those kept, byte for byte: the same tags and
  // the same numbers (a number stored otherwise only fails to match).
  bool holds(const std::vector<JSValue>& kept) const {
    return kept.size() == length && std::memcmp(kept.data(), items, length * sizeof(JSValue)) == 0;
  }
  // The values, or nothing when one is no number.
  std::optional<Numbers> numbers() const {
    Numbers n;
    n.values.reserve(length);
    for (uint32_t k = 0; k < length; ++k) {
      const std::optional<double> v = plain_number(items[k]);
      if (!v) return std::nullopt;
      n.values.push_back(*v);
    }
    return n;
  }
};

// The list of `path` when it is a Path2D as the script makes them: an
// ordinary object whose prototype is `path_proto`, with its list an array
// read in place. Passes for anything else, which the script member answers
// the long way.
std::expected<Path2DList, Stop> path2d_list(JSContext* ctx, const CanvasKeys& keys, JSValueConst path,
                                            JSValueConst path_proto) {
  if (!JS_IsObject(path) || !JS_IsObject(path_proto) || JS_GetClassID(path) != JS_GetClassID(path_proto)) {
    return std::unexpected(Stop::Pass);
  }
  JSValue p = JS_GetPrototype(ctx, path);
  const bool same = JS_IsObject(p) && JS_VALUE_GET_PTR(p) == JS_VALUE_GET_PTR(path_proto);
  JS_FreeValue(ctx, p);
  if (!same) return std::unexpected(Stop::Pass);
  const JSValueConst list = own_slot(path, keys.path_list);
  if (!has_slot(list)) return std::unexpected(Stop::Pass);
  JSValue* items = nullptr;
  uint32_t len = 0;
  if (!JS_IsArray(ctx, list) || !JS_GetDenseArray(ctx, list, &items, &len)) return std::unexpected(Stop::Pass);
  return Path2DList{items, len};
}

// The Path2D's cache (with `make`, made when it has none; else null then),
// with the list replayed again when its values are not those replayed.
std::expected<Path2DCache*, Stop> cached_path2d(JSContext* ctx, const CanvasKeys& keys, JSValueConst path,
                                                const Path2DList& list, bool make) {
  std::expected<Path2DCache*, Stop> kept = path_cache_of(ctx, keys, path, make);
  if (!kept || !*kept) return kept;
  Path2DCache* cache = *kept;
  if (list.holds(cache->elements)) return cache;
  std::optional<Numbers> n = list.numbers();
  if (!n) return std::unexpected(Stop::Pass);
  cache->user = replay(*n);
  cache->elements.assign(list.items, list.items + list.length);
  cache->mapped = cache->shaped = false;
  return cache;
}

// The cached path mapped by the canvas's matrix, made again when the
// matrix is not the one it was made under.
const canvas::Path& mapped_path(Path2DCache& cache, const canvas::Matrix& m) {
  const double now[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  if (!cache.mapped || std::memcmp(now, cache.matrix, sizeof now) != 0) {
    cache.device.assign_transformed(cache.user, m);
    std::memcpy(cache.matrix, now, sizeof now);
    cache.mapped = true, cache.shaped = false;
  }
  return cache.device;
}

// The mapped path flattened for fills and point tests; null when the work
// was stopped (and counted as cut on the canvas).
const canvas::HitShape* shape_of(Path2DCache& cache, const canvas::Canvas& c) {
  const canvas::Path& device = mapped_path(cache, c.state().matrix);
  if (!cache.shaped) cache.shaped = c.hit_shape_of(device, cache.shape);
  return cache.shaped ? &cache.shape : nullptr;
}

// A fill rule argument as the script member takes it without throwing:
// absent, undefined or one of the two names.
std::optional<canvas::FillRule> plain_rule(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (argc <= i || JS_IsUndefined(argv[i])) return canvas::FillRule::NonZero;
  if (JS_VALUE_GET_TAG(argv[i]) != JS_TAG_STRING) return std::nullopt;
  size_t len = 0;
  const char* text = JS_ToCStringLen(ctx, &len, argv[i]);
  if (!text) return std::nullopt;
  const std::string_view name(text, len);
  std::optional<canvas::FillRule> rule;
  if (name == "nonzero") rule = canvas::FillRule::NonZero;
  else if (name == "evenodd") rule = canvas::FillRule::EvenOdd;
  JS_FreeCString(ctx, text);
  return rule;
}

// fill and stroke of a Path2D (fill with its rule absent, undefined or a
// name), replayed and flattened from the Path2D's cache.
JSValue path2d_draw_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                         JSValueConst* argv, JSValueConst proto, JSValueConst path_proto) {
  if (argc > (member == kFill ? 2 : 1)) return pass();
  const std::optional<canvas::FillRule> rule = plain_rule(ctx, argc, argv, 1);
  if (!rule) return pass();
  const CanvasKeys& keys = *realm.canvas_keys;
  std::expected<uint32_t, Stop> handle = context_handle(ctx, keys, self, proto);
  if (!handle) return stopped(handle.error());
  if (auto empty = no_paints(keys, self); !empty) return stopped(empty.error());
  std::expected<Path2DList, Stop> list = path2d_list(ctx, keys, argv[0], path_proto);
  if (!list) return stopped(list.error());
  // A Path2D that was hit-tested keeps its replay and flattening for the
  // next call; one drawn only is replayed each time, as cvPath does, so
  // that drawing a Path2D made for one drawing makes it no cache.
  std::expected<Path2DCache*, Stop> cache = cached_path2d(ctx, keys, argv[0], *list, false);
  if (!cache) return stopped(cache.error());
  std::optional<Numbers> numbers;
  if (!*cache && !(numbers = list->numbers())) return pass();
  canvas::Canvas* c = find_canvas(realm, *handle);
  if (!c) return JS_UNDEFINED;
  const uint64_t before = c->version(), cuts = c->cut_drawings();
  if (!*cache) {
    draw_path2d(*c, member == kStroke, replay(*numbers), *rule);
  } else if (member == kStroke) {
    c->stroke_path(mapped_path(**cache, c->state().matrix));
  } else if (const canvas::HitShape* shape = shape_of(**cache, *c)) {
    c->fill_polylines(shape->lines, *rule, c->state().fill);
  }
  note_change(realm, *c, before);
  return unless_cut(ctx, *c, cuts, JS_UNDEFINED);
}

// isPointInPath and isPointInStroke with plain numbers, of the current path
// or of a Path2D (whose flattening its cache keeps for the next test), and
// for isPointInPath the rule absent, undefined or a name.
JSValue hit_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                 JSValueConst* argv, JSValueConst proto, JSValueConst path_proto) {
  const int at = argc > 0 && JS_IsObject(argv[0]) ? 1 : 0;  // where the point starts
  const int most = at + 2 + (member == kIsPointInPath ? 1 : 0);
  if (argc < at + 2 || argc > most) return pass();
  double v[2];
  if (!plain_numbers(argv + at, 2, v)) return pass();
  std::optional<canvas::FillRule> rule = canvas::FillRule::NonZero;
  if (member == kIsPointInPath && !(rule = plain_rule(ctx, argc, argv, at + 2))) return pass();
  const CanvasKeys& keys = *realm.canvas_keys;
  std::expected<uint32_t, Stop> handle = context_handle(ctx, keys, self, proto);
  if (!handle) return stopped(handle.error());
  Path2DCache* cache = nullptr;
  if (at == 1) {
    std::expected<Path2DList, Stop> list = path2d_list(ctx, keys, argv[0], path_proto);
    if (!list) return stopped(list.error());
    std::expected<Path2DCache*, Stop> found = cached_path2d(ctx, keys, argv[0], *list, true);
    if (!found) return stopped(found.error());
    cache = *found;
  }
  canvas::Canvas* c = find_canvas(realm, *handle);
  if (!c) return JS_FALSE;
  const uint64_t cuts = c->cut_drawings();
  bool inside = false;
  if (!cache) {
    inside = member == kIsPointInPath ? c->is_point_in_path(v[0], v[1], *rule) : c->is_point_in_stroke(v[0], v[1]);
  } else if (member == kIsPointInStroke) {
    inside = c->is_point_in_stroke(mapped_path(*cache, c->state().matrix), v[0], v[1]);
  } else if (std::isfinite(v[0]) && std::isfinite(v[1])) {
    const canvas::HitShape* shape = shape_of(*cache, *c);
    inside = shape && c->is_point_in_shape(*shape, v[0], v[1], *rule);
  }
  return unless_cut(ctx, *c, cuts, JS_NewBool(ctx, inside));
}

// beginPath and closePath with any arguments (they take none), and fill and
// stroke of the current path with none: the calls every path drawn ends
// with, so that a page drawing many small paths does not pay for the script
// member around each.
JSValue shape_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                   JSValueConst* argv, JSValueConst proto, JSValueConst path_proto) {
  const bool draws = member == kFill || member == kStroke;
  // fill of the current path may name its rule, as map layers do for each.
  std::optional<canvas::FillRule> rule = canvas::FillRule::NonZero;
  if (member == kFill && argc == 1 && !JS_IsObject(argv[0])) {
    if (!(rule = plain_rule(ctx, argc, argv, 0))) return pass();
  } else if (draws && argc > 0) {
    return path2d_draw_call(ctx, realm, member, self, argc, argv, proto, path_proto);
  }
  const CanvasKeys& keys = *realm.canvas_keys;
  std::expected<uint32_t, Stop> handle = context_handle(ctx, keys, self, proto);
  if (!handle) return stopped(handle.error());
  if (draws) {
    if (auto empty = no_paints(keys, self); !empty) return stopped(empty.error());
  }
  canvas::Canvas* c = find_canvas(realm, *handle);
  if (!c) return JS_UNDEFINED;
  if (member == kBeginPath) return c->begin_path(), JS_UNDEFINED;
  if (member == kClosePath) return c->path().close(), JS_UNDEFINED;
  const uint64_t before = c->version(), cuts = c->cut_drawings();
  if (member == kFill) c->fill(*rule);
  else c->stroke();
  note_change(realm, *c, before);
  return unless_cut(ctx, *c, cuts, JS_UNDEFINED);
}

// The number setters (globalAlpha to shadowOffsetY) given a number, which
// a page may set before every drawing.
JSValue number_setter_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                           JSValueConst* argv, JSValueConst proto) {
  double v = 0;
  if (argc < 1 || !plain_numbers(argv, 1, &v)) return pass();
  std::expected<uint32_t, Stop> handle = context_handle(ctx, *realm.canvas_keys, self, proto);
  if (!handle) return stopped(handle.error());
  if (canvas::Canvas* c = find_canvas(realm, *handle)) run_op(*c, 30 + uint32_t(member - kSetGlobalAlpha), Operands{{&v, 1}});
  return JS_UNDEFINED;
}

// The transform members with their plain numbers, which a page may call
// around every shape it draws: how many each takes and the op it runs.
// setTransform with fewer than six (a matrix object) goes to the script member.
JSValue transform_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                       JSValueConst* argv, JSValueConst proto) {
  struct Op {
    int numbers;
    uint32_t code;
  };
  static constexpr Op kOps[] = {{2, 5}, {1, 6}, {2, 7}, {6, 4}, {6, 3}, {0, 8}};
  const Op op = kOps[member - kTranslate];
  double v[6];
  if (argc < op.numbers || !plain_numbers(argv, op.numbers, v)) return pass();
  std::expected<uint32_t, Stop> handle = context_handle(ctx, *realm.canvas_keys, self, proto);
  if (!handle) return stopped(handle.error());
  if (canvas::Canvas* c = find_canvas(realm, *handle)) run_op(*c, op.code, Operands{{v, size_t(op.numbers)}});
  return JS_UNDEFINED;
}

// The string setters from font to shadowColor given a string, which a
// page may set before every shape or label.
JSValue string_setter_call(JSContext* ctx, RealmState& realm, ContextMember member, JSValueConst self, int argc,
                           JSValueConst* argv, JSValueConst proto) {
  if (argc < 1 || JS_VALUE_GET_TAG(argv[0]) != JS_TAG_STRING) return pass();
  std::expected<uint32_t, Stop> handle = context_handle(ctx, *realm.canvas_keys, self, proto);
  if (!handle) return stopped(handle.error());
  size_t len = 0;
  const char* text = JS_ToCStringLen(ctx, &len, argv[0]);
  if (!text) return JS_EXCEPTION;
  try {
    set_member_string(realm, *handle, 2 + uint32_t(member - kSetFont), std::string_view(text, len));
  } catch (...) {
    JS_FreeCString(ctx, text);
    throw;
  }
  JS_FreeCString(ctx, text);
  return JS_UNDEFINED;
}

// Whether `obj` has an own data property `key` holding `value` itself;
// read without running page code (no getter is called, none is a proxy).
bool own_value_is(JSContext* ctx, JSValueConst obj, JSAtom key, JSValueConst value) {
  JSPropertyDescriptor d;
  const int found = JS_GetOwnProperty(ctx, &d, obj, key);
  if (found <= 0) {
    if (found < 0) JS_FreeValue(ctx, JS_GetException(ctx));
    return false;
  }
  const bool same = !(d.flags & JS_PROP_GETSET) && JS_IsObject(d.value) &&
                    JS_VALUE_GET_PTR(d.value) == JS_VALUE_GET_PTR(value);
  JS_FreeValue(ctx, d.value), JS_FreeValue(ctx, d.getter), JS_FreeValue(ctx, d.setter);
  return same;
}

// setLineDash of an array of numbers whose iteration runs no page code:
// an ordinary dense array of Array.prototype, with no iterator of its
// own, while Array.prototype's iterator and the array iterators' next are
// the built-in ones. `builtins` is the script's list of those four:
// Array.prototype, its values, the array iterators' prototype and its next.
// Leaflet sets the dash of every layer it draws. Anything else goes to the
// script member, which iterates the long way.
JSValue dash_call(JSContext* ctx, RealmState& realm, JSValueConst self, int argc, JSValueConst* argv,
                  JSValueConst proto, JSValueConst builtins) {
  if (argc < 1 || !JS_IsObject(argv[0]) || JS_GetClassID(argv[0]) != JS_GetClassID(builtins)) return pass();
  JSValue* known = nullptr;
  uint32_t known_count = 0;
  if (!JS_GetDenseArray(ctx, builtins, &known, &known_count) || known_count != 4) return pass();
  JSValue* items = nullptr;
  uint32_t count = 0;
  if (!JS_GetDenseArray(ctx, argv[0], &items, &count)) return pass();
  std::vector<double> segments(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::optional<double> v = plain_number(items[i]);
    if (!v) return pass();
    segments[i] = *v;
  }
  JSValue p = JS_GetPrototype(ctx, argv[0]);
  const bool plain = JS_IsObject(p) && JS_VALUE_GET_PTR(p) == JS_VALUE_GET_PTR(known[0]);
  JS_FreeValue(ctx, p);
  if (!plain) return pass();
  const CanvasKeys& keys = *realm.canvas_keys;
  JSPropertyDescriptor own;
  const int shadowed = JS_GetOwnProperty(ctx, &own, argv[0], keys.iterator);
  if (shadowed != 0) {
    if (shadowed < 0) return JS_EXCEPTION;
    JS_FreeValue(ctx, own.value), JS_FreeValue(ctx, own.getter), JS_FreeValue(ctx, own.setter);
    return pass();
  }
  if (!own_value_is(ctx, known[0], keys.iterator, known[1]) || !own_value_is(ctx, known[2], keys.next, known[3])) {
    return pass();
  }
  std::expected<uint32_t, Stop> handle = context_handle(ctx, keys, self, proto);
  if (!handle) return stopped(handle.error());
  if (canvas::Canvas* c = find_canvas(realm, *handle)) c->set_line_dash(segments);
  return JS_UNDEFINED;
}

// drawImage of a canvas element that has a 2D context, with 2, 4 or 8 plain
// numbers: an ordinary object whose prototype is `element_proto`, with the
// context the script made for it in its own slot. Other pictures (images,
// bitmaps, a canvas without a context, of no size or whose surface is gone)
// go to the script member.
JSValue image_call(JSContext* ctx, RealmState& realm, JSValueConst self, int argc, JSValueConst* argv,
                   JSValueConst proto, JSValueConst element_proto) {
  if (argc != 3 && argc != 5 && argc != 9) return pass();
  double v[8];
  if (!plain_numbers(argv + 1, argc - 1, v)) return pass();
  const CanvasKeys& keys = *realm.canvas_keys;
  const JSValueConst element = argv[0];
  if (keys.element_context == JS_ATOM_NULL || !JS_IsObject(element)) return pass();
  JSValue p = JS_GetPrototype(ctx, element);
  const bool canvas_element = JS_IsObject(p) && JS_VALUE_GET_PTR(p) == JS_VALUE_GET_PTR(element_proto);
  JS_FreeValue(ctx, p);
  if (!canvas_element) return pass();
  const JSValueConst context = own_slot(element, keys.element_context);
  if (!has_slot(context)) return pass();
  std::expected<uint32_t, Stop> from = context_handle(ctx, keys, context, proto);
  if (!from) return stopped(from.error());
  std::expected<uint32_t, Stop> handle = context_handle(ctx, keys, self, proto);
  if (!handle) return stopped(handle.error());
  CanvasEntry* source = find_entry(realm, *from);
  if (!source || source->canvas->width() == 0 || source->canvas->height() == 0) return pass();
  CanvasEntry* e = find_entry(realm, *handle);
  if (!e) return JS_UNDEFINED;
  std::shared_ptr<const image::Image> img;
  try {
    img = source->canvas->shared_snapshot();
  } catch (const std::bad_alloc&) {
    return JS_UNDEFINED;
  }
  draw_picture(realm, *e, *img, source->origin_clean, v, size_t(argc - 1));
  return JS_UNDEFINED;
}

// The member itself: data[0] is the script member, data[1] the prototype of
// the contexts it answers for here, and data[2] for drawImage that of canvas
// elements, for the path drawing and hit test members that of Path2D.
JSValue member_entry(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int magic, JSValue* data) {
  auto* realm = static_cast<RealmState*>(JS_GetContextOpaque(ctx));
  if (realm && realm->canvas_keys) {
    JSValue r = JS_UNINITIALIZED;
    try {
      const auto member = static_cast<ContextMember>(magic);
      r = member == kSetLineDash      ? dash_call(ctx, *realm, self, argc, argv, data[1], data[2])
          : member >= kSetFont        ? string_setter_call(ctx, *realm, member, self, argc, argv, data[1])
          : member >= kTranslate      ? transform_call(ctx, *realm, member, self, argc, argv, data[1])
          : member >= kIsPointInPath  ? hit_call(ctx, *realm, member, self, argc, argv, data[1], data[2])
          : member == kDrawImage      ? image_call(ctx, *realm, self, argc, argv, data[1], data[2])
          : member >= kSetGlobalAlpha ? number_setter_call(ctx, *realm, member, self, argc, argv, data[1])
          : member >= kBeginPath    ? shape_call(ctx, *realm, member, self, argc, argv, data[1], data[2])
          : member >= kFillText     ? text_call(ctx, *realm, member, self, argc, argv, data[1])
          : member >= kMoveTo       ? path_call(ctx, *realm, member, self, argc, argv, data[1])
          : member >= kSetFillStyle ? style_call(ctx, *realm, member, self, argc, argv, data[1])
                                    : rect_call(ctx, *realm, member, self, argc, argv, data[1]);
    } catch (const std::bad_alloc&) {
      return JS_ThrowOutOfMemory(ctx);
    }
    if (!passed(r)) return r;
  }
  return JS_Call(ctx, data[0], self, argc, argv);
}

// cvKeys(handle, state, commands, pathCache, iterator): the private symbols
// of the slots the members below read: a 2D context's surface handle and its
// state record (whose fields fs and ss are the gradient or pattern it keeps
// for each paint), a Path2D's command list and the slot in which it keeps
// what the list was made into; and Symbol.iterator. Once per realm.
JSValue n_cv_keys(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (realm.canvas_keys) return JS_ThrowTypeError(ctx, "cvKeys: already given");
  if (argc < 5) return JS_ThrowTypeError(ctx, "cvKeys: bad arguments");
  auto keys = std::make_shared<CanvasKeys>();
  keys->ctx = ctx;
  JSAtom* slots[] = {&keys->handle, &keys->state, &keys->path_list, &keys->path_cache};
  for (int i = 0; i < 4; ++i) {
    if (!JS_IsSymbol(argv[i])) return JS_ThrowTypeError(ctx, "cvKeys: bad arguments");
    *slots[i] = JS_ValueToAtom(ctx, argv[i]);
    if (*slots[i] == JS_ATOM_NULL) return JS_EXCEPTION;
  }
  keys->fill = JS_NewAtom(ctx, "fs");
  keys->stroke = JS_NewAtom(ctx, "ss");
  keys->next = JS_NewAtom(ctx, "next");
  if (keys->fill == JS_ATOM_NULL || keys->stroke == JS_ATOM_NULL || keys->next == JS_ATOM_NULL) return JS_EXCEPTION;
  if (!JS_IsSymbol(argv[4])) return JS_ThrowTypeError(ctx, "cvKeys: bad arguments");
  keys->iterator = JS_ValueToAtom(ctx, argv[4]);
  if (keys->iterator == JS_ATOM_NULL) return JS_EXCEPTION;
  realm.canvas_keys = std::move(keys);
  return JS_UNDEFINED;
}

// cvMethod(kind, member, prototype): the context member of that kind over
// the script's `member`, with its name and length. Calls on a context of
// `prototype` with plain arguments (numbers for the rectangles, a string for
// a style) and no gradient or pattern to hand over run here; every other call
// goes to the script member, which answers the same the long way. drawImage
// takes two more: the symbol of the slot in which a canvas element keeps its
// context, and the prototype of canvas elements; fill, stroke and the hit
// tests one, the prototype of Path2D; setLineDash one, the list of built-ins
// its iteration goes through (see dash_call).
JSValue n_cv_method(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto kind = arg_int(ctx, argc, argv, 0);
  if (!kind) return JS_EXCEPTION;
  const bool image = *kind == kDrawImage;
  if (*kind < 0 || *kind >= kMemberCount || argc < (image ? 5 : 3) || !JS_IsFunction(ctx, argv[1]) ||
      !JS_IsObject(argv[2]) || (image && (!JS_IsSymbol(argv[3]) || !JS_IsObject(argv[4])))) {
    return JS_ThrowTypeError(ctx, "cvMethod: bad arguments");
  }
  if (!realm.canvas_keys) return JS_ThrowTypeError(ctx, "cvMethod: no slot keys (cvKeys)");
  if (image && realm.canvas_keys->element_context == JS_ATOM_NULL) {
    realm.canvas_keys->element_context = JS_ValueToAtom(ctx, argv[3]);
    if (realm.canvas_keys->element_context == JS_ATOM_NULL) return JS_EXCEPTION;
  }
  Value name(ctx, JS_GetPropertyStr(ctx, argv[1], "name"));
  Value length(ctx, JS_GetPropertyStr(ctx, argv[1], "length"));
  int32_t count = 0;
  if (name.is_exception() || length.is_exception() || JS_ToInt32(ctx, &count, length.get()) < 0) return JS_EXCEPTION;
  JSValueConst data[3] = {argv[1], argv[2], image ? argv[4] : argc > 3 ? argv[3] : JS_UNDEFINED};
  Value fn(ctx, JS_NewCFunctionData(ctx, member_entry, count, *kind, 3, data));
  if (fn.is_exception()) return JS_EXCEPTION;
  if (JS_DefinePropertyValueStr(ctx, fn.get(), "name", JS_DupValue(ctx, name.get()), JS_PROP_CONFIGURABLE) < 0) {
    return JS_EXCEPTION;
  }
  return fn.release();
}

constexpr NativeSpec kCanvasNatives[] = {
    JS_NATIVE("cvNew", n_cv_new),
    JS_NATIVE("cvFree", n_cv_free),
    JS_NATIVE("cvSize", n_cv_size),
    JS_NATIVE("cvOp", n_cv_op),
    JS_NATIVE("cvStr", n_cv_str),
    JS_NATIVE("cvGetStr", n_cv_get_str),
    JS_NATIVE("cvMatrix", n_cv_matrix),
    JS_NATIVE("cvDash", n_cv_dash),
    JS_NATIVE("cvGetDash", n_cv_get_dash),
    JS_NATIVE("cvParseColor", n_cv_parse_color),
    JS_NATIVE("cvGrad", n_cv_grad),
    JS_NATIVE("cvPat", n_cv_pat),
    JS_NATIVE("cvText", n_cv_text),
    JS_NATIVE("cvMeasure", n_cv_measure),
    JS_NATIVE("cvPath", n_cv_path),
    JS_NATIVE("cvSvg", n_cv_svg),
    JS_NATIVE("cvGetImageData", n_cv_get_image_data),
    JS_NATIVE("cvPutImageData", n_cv_put_image_data),
    JS_NATIVE("cvSnap", n_cv_snap),
    JS_NATIVE("cvImgData", n_cv_img_data),
    JS_NATIVE("cvImgUrl", n_cv_img_url),
    JS_NATIVE("cvImgFetch", n_cv_img_fetch),
    JS_NATIVE("cvImgSize", n_cv_img_size),
    JS_NATIVE("cvImgPixels", n_cv_img_pixels),
    JS_NATIVE("cvDraw", n_cv_draw),
    JS_NATIVE("cvForeign", n_cv_foreign),
    JS_NATIVE("cvPng", n_cv_png),
    JS_NATIVE("cvPngUrl", n_cv_png_url),
    JS_NATIVE("cvBlankPngUrl", n_cv_blank_png_url),
    JS_NATIVE("cvKeys", n_cv_keys),
    JS_NATIVE("cvMethod", n_cv_method),
};

}  // namespace

std::pair<uint32_t, uint32_t> canvas_surface_size(uint32_t width, uint32_t height) {
  uint64_t w = std::min<uint32_t>(width, 16384), h = std::min<uint32_t>(height, 16384);
  if (w * h > 67108864) return {0, 0};
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

std::optional<std::array<double, 4>> parse_canvas_color(std::string_view text) {
  const std::optional<canvas::Color> c = canvas::parse_color(text);
  if (!c) return std::nullopt;
  return std::array<double, 4>{c->r, c->g, c->b, c->a};
}

std::optional<image::Image> image_from_rgba(std::string_view bytes, uint32_t width, uint32_t height) {
  uint64_t count = static_cast<uint64_t>(width) * height;
  if (width == 0 || height == 0 || bytes.size() / 4 < count) return std::nullopt;
  image::Image img;
  img.width = width;
  img.height = height;
  img.pixels.resize(count);
  auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (uint64_t k = 0; k < count; ++k, p += 4) img.pixels[k] = image::premultiply(p[0], p[1], p[2], p[3]);
  return img;
}

namespace {

// Whether a data URL's header ends in ";base64", in any case, as every browser reads it.
bool ends_with_base64(std::string_view header) {
  constexpr std::string_view kSuffix = ";base64";
  if (header.size() < kSuffix.size()) return false;
  std::string_view tail = header.substr(header.size() - kSuffix.size());
  for (size_t i = 0; i < kSuffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != kSuffix[i]) return false;
  }
  return true;
}

// Whether base64 text ends at its first "=" with at most two "=" and white
// space after it: anything else there is damage, not padding.
bool only_padding_after_end(std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return true;
  int pads = 0;
  for (char c : text.substr(eq)) {
    if (c == '=') {
      if (++pads > 2) return false;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') {
      return false;
    }
  }
  return true;
}

// The picture of an image file: an SVG document drawn at its natural size
// (300 x 150 without one), anything else decoded; null when there is none.
// Its bytes, and a decoder's planes, are taken from `budget` while it lives,
// so neither a small header nor many pictures can claim more.
std::shared_ptr<const image::Image> picture_of(image::ImageBudget& budget, std::span<const uint8_t> bytes,
                                               bool* holds_html = nullptr) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  base::Result<std::shared_ptr<const image::Image>> picture = base::fail("no picture");
  if (svg::sniff(text)) {
    if (!base::is_valid_utf8(text)) return nullptr;
    auto doc = svg::Document::parse(text);
    if (!doc) return nullptr;
    if (holds_html) *holds_html = doc->holds_foreign_object();
    auto size = doc->intrinsic_size().value_or(std::pair<float, float>{300, 150});
    auto side = [](float v) {
      double r = std::round(static_cast<double>(v));
      return static_cast<uint32_t>(std::clamp(std::isnan(r) ? 1.0 : r, 1.0, 4096.0));
    };
    const uint32_t w = side(size.first), h = side(size.second);
    picture = budget.make([&](image::OutputRoom& room) -> base::Result<image::Image> {
      if (!room.take(uint64_t(w) * h * 4)) return base::fail("image too large");
      svg::Pixmap map = doc->render(w, h, 0xFF000000u, nullptr);
      return image::Image{std::move(map.pixels), map.width, map.height};
    });
  } else {
    picture = budget.decode(bytes);
  }
  if (!picture || (*picture)->width == 0 || (*picture)->height == 0) return nullptr;
  return std::move(*picture);
}

}  // namespace

std::shared_ptr<const image::Image> image_from_data_url(image::ImageBudget& budget, std::string_view url) {
  std::string_view rest = url.substr(5);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return nullptr;
  std::string_view header = rest.substr(0, comma), payload = rest.substr(comma + 1);
  std::string bytes;
  if (ends_with_base64(header)) {
    auto decoded = net::base64_decode_strict(payload);
    if (!decoded || !only_padding_after_end(payload)) return nullptr;
    bytes = std::move(*decoded);
  } else {
    bytes = net::url::percent_decode(payload, false);
  }
  return picture_of(budget, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::shared_ptr<const image::Image> image_from_bytes(image::ImageBudget& budget, std::span<const uint8_t> bytes,
                                                     bool* holds_html) {
  return picture_of(budget, bytes, holds_html);
}

std::span<const NativeSpec> canvas_natives() { return kCanvasNatives; }

constexpr NativeSpec kFontFaceNatives[] = {
    JS_NATIVE("fontFaceNew", n_font_face_new),
    JS_NATIVE("fontFaceFree", n_font_face_free),
    JS_NATIVE("fontSetAdd", n_font_set_add),
    JS_NATIVE("fontSetDelete", n_font_set_delete),
    JS_NATIVE("cssFontFaces", n_css_font_faces),
    JS_NATIVE("cssFontLoad", n_css_font_load),
};

std::span<const NativeSpec> font_face_natives() { return kFontFaceNatives; }

void deliver_image_fetch(RealmState& realm, ImageFetched& fetched) {
  bool ok = false;
  const base::Result<net::Response>& r = fetched.result;
  // A CORS answer the server does not share with the page fails the load;
  // any other answer of another origin loads unreadable. The origin is the
  // answer's own, after redirects, not the one of the URL asked for; a
  // page of an opaque origin is shared with only as "null".
  const bool opaque = frames::script_origin(realm.origin) == "null";
  bool usable = r && r->status >= 200 && r->status <= 299 &&
                (fetched.cors == net::CorsMode::None ||
                 net::cors_allows_origin(opaque ? std::nullopt : realm.origin_url().origin_string(), *r, fetched.cors));
  if (usable && r->body) {
    bool holds_html = false;
    if (auto img = picture_of(*realm.image_budget, std::span(r->body->data(), r->body->size()), &holds_html)) {
      bool cors = fetched.cors != net::CorsMode::None;
      bool crossed = holds_html || !net::same_origin_answer(realm.origin, *r) ||
                     !net::local_read_allowed(realm.url, r->url);
      uint32_t id = file_url_image(realm, fetched.url, std::move(img), cors, cors && !holds_html, crossed);
      // A CORS answer holding HTML is the CORS request's picture all the
      // same: it draws, and taints.
      if (cors && holds_html) realm.image_urls[shared_key(fetched.url)] = id;
      ok = true;
    }
  }
  JSContext* ctx = realm.context;
  hooks::call(realm, "imgFetched", {JS_NewInt32(ctx, fetched.request_id), JS_NewBool(ctx, ok)});
}

}  // namespace js

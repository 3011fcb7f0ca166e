// The 2D canvas natives of the table N. This build has no canvas surfaces:
// cvNew makes none, so every canvas handle is unknown and each native gives
// the answer it gives for an unknown handle. The realm's image table is real:
// images decoded from URLs and data, their sizes and pixels, and the PNG of a
// blank canvas.
#include <cmath>

#include <algorithm>

#include "base/num.h"
#include "base/utf.h"
#include "css/color.h"
#include "css/component_value.h"
#include "js/exec.h"
#include "js/natives_canvas.h"
#include "js/natives_window.h"
#include "js/png_file.h"
#include "net/base64.h"
#include "net/url.h"
#include "svg/document.h"
#include "svg/render.h"

namespace js {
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

// An array whose elements are all numbers.
std::optional<std::vector<double>> arg_numbers(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!need_args(ctx, argc, i + 1)) return std::nullopt;
  JSValueConst v = argv[i];
  if (JS_IsArray(ctx, v) != 1) {
    JS_ThrowTypeError(ctx, "Error converting from js '%s' into type 'Vec<f64>'", to_string(ctx, v).c_str());
    return std::nullopt;
  }
  Value len_value(ctx, JS_GetPropertyStr(ctx, v, "length"));
  uint32_t len = 0;
  JS_ToUint32(ctx, &len, len_value.get());
  std::vector<double> out;
  out.reserve(len);
  for (uint32_t k = 0; k < len; ++k) {
    Value item(ctx, JS_GetPropertyUint32(ctx, v, k));
    if (!JS_IsNumber(item.get())) {
      JS_ThrowTypeError(ctx, "Error converting from js '%s' into type 'f64'", to_string(ctx, item.get()).c_str());
      return std::nullopt;
    }
    double d = 0;
    JS_ToFloat64(ctx, &d, item.get());
    out.push_back(d);
  }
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
      case 'l': ok = arg_numbers(ctx, argc, argv, k).has_value(); break;
      case 'y': ok = arg_bytes(ctx, argc, argv, k).has_value(); break;
    }
    if (!ok) return false;
  }
  return true;
}

JSValue empty_array(JSContext* ctx) { return JS_NewArray(ctx); }

JSValue u32_pair(JSContext* ctx, uint32_t a, uint32_t b) {
  return f64_list_to_array(ctx, {static_cast<double>(a), static_cast<double>(b)});
}

// Registers an image under a new id of the realm's object counter.
uint32_t add_image(RealmState& realm, image::Image img) {
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::make_shared<const image::Image>(std::move(img));
  return id;
}

// ---- the canvas natives: no surface exists, so each answers for an unknown handle ----

JSValue n_cv_new(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "iuu")) return JS_EXCEPTION;
  if (!realm.canvas_unavailable_logged) {
    realm.canvas_unavailable_logged = true;
    realm.log(2, "Canvas 2D is not available: this build has no canvas surfaces");
  }
  return JS_NewInt32(ctx, -1);
}

JSValue n_cv_free(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  realm.images.erase(*id);
  return JS_UNDEFINED;
}

JSValue n_cv_size(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "uuu") ? JS_UNDEFINED : JS_EXCEPTION;
}

JSValue n_cv_op(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "uu") ? JS_NewInt32(ctx, 0) : JS_EXCEPTION;
}

JSValue n_cv_str(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "uus") ? JS_FALSE : JS_EXCEPTION;
}

JSValue n_cv_get_str(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "uu") ? new_string(ctx, "") : JS_EXCEPTION;
}

JSValue n_cv_matrix(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "u")) return JS_EXCEPTION;
  return f64_list_to_array(ctx, {1, 0, 0, 1, 0, 0});
}

JSValue n_cv_dash(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "ul") ? JS_FALSE : JS_EXCEPTION;
}

JSValue n_cv_get_dash(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "u") ? empty_array(ctx) : JS_EXCEPTION;
}

JSValue n_cv_grad(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "uuull") ? JS_UNDEFINED : JS_EXCEPTION;
}

// A pattern needs a known image and a valid repetition; with an unknown
// handle a valid pattern is dropped and the answer is still true.
JSValue n_cv_pat(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uuusl")) return JS_EXCEPTION;
  uint32_t image_id = *arg_u32(ctx, argc, argv, 2);
  std::string rep = *arg_string(ctx, argc, argv, 3);
  auto it = realm.images.find(image_id);
  if (it == realm.images.end()) return JS_FALSE;
  bool known = rep.empty() || rep == "repeat" || rep == "repeat-x" || rep == "repeat-y" || rep == "no-repeat";
  if (!known || it->second->width == 0 || it->second->height == 0) return JS_FALSE;
  return JS_TRUE;
}

JSValue n_cv_text(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "ubsnn") ? JS_UNDEFINED : JS_EXCEPTION;
}

JSValue n_cv_measure(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "us") ? empty_array(ctx) : JS_EXCEPTION;
}

JSValue n_cv_path(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "uuln") ? JS_FALSE : JS_EXCEPTION;
}

// Path data becomes a command list through the canvas path library, which
// this build does not have: the call fails rather than answer a wrong list.
JSValue n_cv_svg(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "s")) return JS_EXCEPTION;
  return throw_dom(ctx, "NotSupportedError", "Canvas paths are not available in this build.");
}

JSValue n_cv_get_image_data(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!check_args(ctx, argc, argv, "uiiii")) return JS_EXCEPTION;
  return throw_dom(ctx, "InvalidStateError", "The source width or height is 0.");
}

JSValue n_cv_put_image_data(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "uyiil") ? JS_UNDEFINED : JS_EXCEPTION;
}

JSValue n_cv_snap(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "u") ? JS_NewInt32(ctx, -1) : JS_EXCEPTION;
}

JSValue n_cv_draw(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "uuu") ? JS_UNDEFINED : JS_EXCEPTION;
}

JSValue n_cv_png(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "u") ? new_uint8_array(ctx, "") : JS_EXCEPTION;
}

JSValue n_cv_png_url(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  return check_args(ctx, argc, argv, "u") ? new_string(ctx, "data:,") : JS_EXCEPTION;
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
  auto img = image_from_rgba(*bytes, *width, *height);
  if (!img) return JS_NewInt32(ctx, -1);
  return JS_NewUint32(ctx, add_image(realm, std::move(*img)));
}

JSValue n_cv_img_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto url = arg_string(ctx, argc, argv, 0);
  if (!url) return JS_EXCEPTION;
  if (auto it = realm.image_urls.find(*url); it != realm.image_urls.end()) return JS_NewUint32(ctx, it->second);
  std::optional<image::Image> img;
  if (url->starts_with("data:")) {
    img = image_from_data_url(*url);
  } else if (auto parsed = net::Url::parse(*url); parsed && realm.host) {
    if (auto loaded = realm.host->image_for_url(*parsed)) img = *loaded;
  }
  if (!img || img->width == 0 || img->height == 0) return JS_NewInt32(ctx, -1);
  uint32_t id = add_image(realm, std::move(*img));
  realm.image_urls[*url] = id;
  return JS_NewUint32(ctx, id);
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
    JS_NATIVE("cvImgSize", n_cv_img_size),
    JS_NATIVE("cvImgPixels", n_cv_img_pixels),
    JS_NATIVE("cvDraw", n_cv_draw),
    JS_NATIVE("cvPng", n_cv_png),
    JS_NATIVE("cvPngUrl", n_cv_png_url),
    JS_NATIVE("cvBlankPngUrl", n_cv_blank_png_url),
};

}  // namespace

std::pair<uint32_t, uint32_t> canvas_surface_size(uint32_t width, uint32_t height) {
  uint64_t w = std::min<uint32_t>(width, 16384), h = std::min<uint32_t>(height, 16384);
  if (w * h > 67108864) return {0, 0};
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

std::optional<std::array<double, 4>> parse_canvas_color(std::string_view text) {
  auto values = css::parse_component_values(text);
  const css::ComponentValue* found = nullptr;
  for (const auto& v : values) {
    if (v.is_whitespace()) continue;
    if (found) return std::nullopt;
    found = &v;
  }
  if (!found) return std::nullopt;
  auto color = css::parse_color(*found);
  if (!color) return std::nullopt;
  css::Color c = color->or_black();
  auto unit = [](uint8_t b) { return static_cast<double>(static_cast<float>(b) / 255.0f); };
  return std::array<double, 4>{unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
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

std::optional<image::Image> image_from_data_url(std::string_view url) {
  std::string_view rest = url.substr(5);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = rest.substr(0, comma), payload = rest.substr(comma + 1);
  std::string bytes;
  if (header.ends_with(";base64")) {
    auto decoded = net::base64_decode_strict(payload);
    if (!decoded) return std::nullopt;
    bytes = std::move(*decoded);
  } else {
    bytes = net::url::percent_decode(payload, false);
  }
  if (svg::sniff(bytes)) {
    if (!base::is_valid_utf8(bytes)) return std::nullopt;
    auto doc = svg::Document::parse(bytes);
    if (!doc) return std::nullopt;
    auto size = doc->intrinsic_size().value_or(std::pair<float, float>{300, 150});
    auto side = [](float v) {
      double r = std::round(static_cast<double>(v));
      return static_cast<uint32_t>(std::clamp(std::isnan(r) ? 1.0 : r, 1.0, 4096.0));
    };
    svg::Pixmap map = doc->render(side(size.first), side(size.second), 0xFF000000u, nullptr);
    if (map.width == 0 || map.height == 0) return std::nullopt;
    return image::Image{std::move(map.pixels), map.width, map.height};
  }
  auto decoded = image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::span<const NativeSpec> canvas_natives() { return kCanvasNatives; }

}  // namespace js

/*
 * Runs the content of a PDF page operator by operator and turns it into pixels, text runs or calls
 * on a paint sink. The free function run_page sizes the output and builds the page-to-device
 * transform. The Renderer then parses the decoded streams in run_content and hands the operators
 * to op, which changes the graphics state gs_ or starts a painting method. Forms, tiling cells and
 * Type 3 glyphs re-enter run_content, so they share the page's budgets, the state stack and the
 * nesting depth. Blend modes, groups and soft masks swap out_.pixels for a layer while drawing, so
 * the painting code below them need not know where its pixels go.
 */
#include "pdf/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/num.h"
#include "image/image.h"
#include "pdf/color.h"
#include "pdf/compose.h"
#include "pdf/filter.h"
#include "pdf/font.h"
#include "pdf/function.h"
#include "pdf/image_decode.h"
#include "pdf/mesh.h"
#include "pdf/paint_sink.h"
#include "pdf/parser.h"
#include "svg/clip_mask.h"
#include "svg/raster.h"
#include "svg/stroke.h"

namespace pdf {
namespace {

using svg::Point;
using svg::Transform;
namespace raster = svg::raster;

// Work a page may cause: nested forms and glyph procedures, operators run,
// and operands held.
constexpr int max_form_depth = 12;
// Once this many have run, the loops in run_content, tile and draw_annotations stop, and what was
// painted so far stays.
constexpr uint64_t max_operators = 20'000'000;
// Operands past this number are dropped until the next operator, which still runs with those kept.
constexpr size_t max_operands = 65536;
// Bytes all the streams and images of one page may decode to together: a
// small file that draws one compressed form or image again and again would
// otherwise decompress it every time.
constexpr uint64_t max_page_decoded = uint64_t{1} << 30;
// Cells one tiling pattern fill may paint, and all the fills of a page
// together (a pattern whose cell fills with a pattern multiplies them).
constexpr double max_pattern_cells = 4096;
// tile refuses a whole fill that would pass this, rather than painting part of it. Sixteen fills
// of 4096 cells use it up.
constexpr double max_page_pattern_cells = 65536;
// Layers (groups composited as a whole, soft masks) alive at once, and the
// pixels the layers of a page may take together.
constexpr int max_layers = 3;
// About 268 million. A soft mask on a page of 2000 by 2000 pixels costs 4 million, so a page of
// that size can make 67 of them.
constexpr uint64_t max_page_layer_pixels = uint64_t{1} << 28;
// Triangles the mesh shadings of a page may make together, and the pixels
// their boxes may span.
constexpr uint64_t max_page_triangles = uint64_t{1} << 20;
constexpr uint64_t max_page_mesh_pixels = uint64_t{1} << 28;
// Glyphs a page may show, drawn or read as text: one operator can show a
// string of millions of them, which the operator count does not bound.
constexpr uint64_t max_page_glyphs = uint64_t{1} << 20;

// Inverse of the map x' = a*x + c*y + e, y' = b*x + d*y + f. {2, 0, 0, 2, 10, 20} has det 4 and
// gives {0.5, 0, 0, 0.5, -5, -10}. A matrix that cannot be inverted gives all zeros, which tile
// and draw_image look for in a to d before they draw nothing.
Transform invert(const Transform& t) {
  float det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return {0, 0, 0, 0, 0, 0};
  float id = 1 / det;
  return {t.d * id, -t.b * id, -t.c * id, t.a * id, (t.c * t.f - t.d * t.e) * id, (t.b * t.e - t.a * t.f) * id};
}

// Puts one pixel over another, channel by channel. Opaque black at cov 128 over white: sa is 255 *
// 128 >> 8 = 127 and inv is 128, so a colour channel becomes (255 * 128 + 127) / 255 = 128, alpha
// becomes 127 + 128 = 255, and the result is 0xFF808080.
uint32_t blend(uint32_t dst, uint32_t src, uint32_t cov) {
  // src premultiplied, cov 0..256.
  if (cov == 0 || src == 0) return dst;
  // Full coverage is 256 and not 255 so that the shift by 8 gives the alpha back unchanged: 255 *
  // 256 >> 8 is 255.
  uint32_t sa = ((src >> 24) * cov) >> 8;
  if (sa >= 255 && cov >= 256) return src;
  uint32_t inv = 255 - sa;
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t sc = (((src >> s) & 0xFF) * cov) >> 8;
    uint32_t dc = (dst >> s) & 0xFF;
    // Adding 127 rounds the division to the nearest value. The limit of 255 keeps a rounded-up sum
    // from carrying into the next channel.
    out |= std::min<uint32_t>(255, sc + (dc * inv + 127) / 255) << s;
  }
  return out;
}

// What q saves and Q restores, copied as a whole. Masks, fonts and colour spaces are shared
// pointers to const objects, so a copy shares them and a change means putting in a new pointer.
// The path, the pending clip and the text matrices are not part of it, so code that runs a nested
// stream must keep those itself where it needs them afterwards.
struct GState {
  Transform ctm;
  // The argument is the number of components: 1 for g and G, 3 for rg and RG, 4 for k and K.
  std::shared_ptr<const ColorSpace> fill_cs = ColorSpace::device(1), stroke_cs = ColorSpace::device(1);
  std::vector<float> fill_c{0}, stroke_c{0};
  // The colour ready for painting, without alpha: the painters put 0xFF000000 on top and
  // premultiply. In a Pattern space it holds the base colour that an uncoloured pattern paints
  // with.
  uint32_t fill_rgb = 0, stroke_rgb = 0;
  // Looked at when painting with a colour space of kind Pattern; a value left over from before
  // does no harm under another space.
  Object fill_pattern, stroke_pattern;
  float line_width = 1;
  uint8_t cap = 0, join = 0;
  float miter = 10;
  std::vector<float> dash;
  float dash_phase = 0;
  float fill_alpha = 1, stroke_alpha = 1;
  BlendMode blend = BlendMode::Normal;
  // Kept apart from the clip because the two change on their own; paint_mask multiplies them when
  // both are set.
  std::shared_ptr<const raster::ClipMask> soft_mask;
  // Null when the clip is no more than clip_rect, which a sink needs for its fills and images.
  std::shared_ptr<const raster::ClipMask> clip;
  // In device pixels, with x1 and y1 just outside. It has to stay within the page, since the
  // painting loops index the pixels by it without another check.
  raster::ClipRect clip_rect;
  std::shared_ptr<const Font> font;
  // hscale is a factor: Tz gives a percentage, which op divides by 100.
  float font_size = 0, char_spacing = 0, word_spacing = 0, hscale = 1, leading = 0, rise = 0;
  // 0 fills, 1 strokes, 2 does both and 3 does neither; 4 to 7 do the same and also add the glyphs
  // to the clip. Tr clamps it to this range.
  int render_mode = 0;
};

// One content stream being run, with its resources.
struct Frame {
  // Borrowed: the Object the dictionary came from must stay alive while the stream runs, which is
  // why run_form and tile keep `res` in a local.
  const Dict* resources = nullptr;
  // Fixed when the stream starts, so a later cm in the stream moves its shapes but not its
  // patterns.
  Transform pattern_base;  // the space patterns of this stream are in
};

// Draws one page, once: the budgets below only run down and are not reset. It works in one of
// three ways: into out_.pixels, into sink_, or, with text_only_, collecting text runs without
// painting. Where neither text_only_ nor a sink is set, out_.pixels must hold w_ * h_ pixels.
class Renderer {
 public:
  Renderer(PdfViewState& state, const PageInfo& page, bool text_only, Intent intent, RenderedPage& out,
           PaintSink* sink = nullptr)
      : state_(state), doc_(state.document), page_(page), text_only_(text_only), intent_(intent), out_(out),
        sink_(sink) {}

  void run_page(const Transform& base);

 private:
  PdfViewState& state_;
  const Document& doc_;
  const PageInfo& page_;
  bool text_only_;
  Intent intent_;
  RenderedPage& out_;
  PaintSink* sink_;  // with a sink, painting goes to it and no pixels are made
  uint32_t w_ = 0, h_ = 0;
  uint64_t operators_ = 0;
  // Bytes counted against max_page_decoded. It can end above the limit, because image adds its
  // pixels after decoding.
  uint64_t decoded_ = 0;
  double pattern_cells_ = 0;
  // Raised around run_content by forms, tiling cells and Type 3 glyphs alike, so a mixture of them
  // that refers back to itself ends too.
  int depth_ = 0;
  uint64_t triangles_left_ = max_page_triangles, mesh_pixels_left_ = max_page_mesh_pixels;
  uint64_t glyphs_left_ = max_page_glyphs;
  int layers_ = 0;
  uint64_t layer_pixels_left_ = max_page_layer_pixels;
  // The last soft mask made, for the group, transform and backdrop it was
  // made from: a page often sets the same one again and again.
  struct MaskKey {
    // `group` and `tr` are object numbers. Zero stands for one that is absent or written in place,
    // and set_soft_mask does not reuse a mask whose group has no number.
    uint32_t group = 0, tr = 0, backdrop = 0, fill = 0;  // the group may paint in the current colour
    MaskKind kind = MaskKind::Alpha;
    Transform ctm;
    // The transform is compared by its bytes, so 0 and -0 count as different. That costs no more
    // than drawing the mask again.
    bool operator==(const MaskKey& o) const {
      return group == o.group && tr == o.tr && backdrop == o.backdrop && fill == o.fill && kind == o.kind &&
             std::memcmp(&ctm, &o.ctm, sizeof ctm) == 0;
    }
  };
  MaskKey last_mask_key_;
  std::shared_ptr<const raster::ClipMask> last_mask_;
  // Set while the paint callback of blended runs. It stops a nested blended call from making a
  // second layer, and lets draw_image call itself once to draw into the layer.
  bool in_blend_ = false;
  // Kept between calls to save the allocation. Outside the box last cleared it holds old pixels.
  std::vector<uint32_t> blend_layer_;
  // Buffers of finished groups and masks for group_layer to use again. Their contents are stale,
  // so the part that will be read must be filled first.
  std::vector<std::vector<uint32_t>> spare_layers_;
  // The clip and the soft mask multiplied, for the pair they were made of.
  std::shared_ptr<const raster::ClipMask> combined_clip_, combined_soft_;
  // The two sources above are held by shared pointer, so while this product is cached no new mask
  // can turn up at the address of an old one and be taken for it.
  std::shared_ptr<raster::ClipMask> combined_;

  GState gs_;
  std::vector<GState> stack_;
  // In user space. The points are mapped with the matrix in force when the path is painted, not
  // when it was built.
  std::vector<svg::PathSeg> path_;
  // Current point and start of the subpath, in user space. They outlast path_, which painting
  // empties, so a later l or v can start from cur_.
  Point cur_{}, start_{};
  // The rule set by W or W*. The clip itself is made by the next operator that ends the path,
  // after that operator has painted.
  std::optional<uint8_t> pending_clip_;
  // Text object state.
  Transform tm_, tlm_;
  // Glyph outlines in device space, gathered from all the strings between BT and ET and applied as
  // one clip at ET.
  raster::EdgeList text_clip_;
  // Kept besides the list because text in a clipping mode may have no outlines at all and must
  // still set a clip.
  bool text_clip_used_ = false;

  raster::Rasterizer rast_;
  raster::Polylines lines_;
  raster::EdgeList edges_;
  raster::StrokeState stroke_;
  std::vector<CMap::Code> codes_;

  // Resources.
  Object resource(const Frame& f, std::string_view category, std::string_view name) const {
    // Missing resources or a missing category give a default Object rather than an error; the
    // callers then find no dictionary or stream in it and skip the drawing.
    if (!f.resources) return Object{};
    Object cat = f.resources->get_resolved(doc_, category);
    const Dict* d = cat.as_dict();
    return d ? d->get_resolved(doc_, name) : Object{};
  }
  // The result points at what `holder` keeps, so the caller must hold on to `holder` for as long
  // as it uses the pointer.
  const Dict* resource_dict(const Frame& f, std::string_view category, Object& holder) const {
    if (!f.resources) return nullptr;
    holder = f.resources->get_resolved(doc_, category);
    return holder.as_dict();
  }

  // A stream's data, or nothing once the page's decoding budget is spent.
  std::optional<std::vector<uint8_t>> decode(const Stream& stream);
  std::optional<PageImage> image(const Dict& dict, const std::vector<uint8_t>& raw, const Dict* spaces, bool inline_image);

  void run_content(const std::vector<uint8_t>& data, Frame& frame);
  void op(const std::string& name, std::vector<Object>& args, Frame& frame, Lexer& lex);

  // Painting.
  void fill_edges(const raster::EdgeList& edges, uint8_t rule, const raster::Paint& paint);
  void paint_path(bool fill, bool stroke, uint8_t rule, const Frame& frame);
  void apply_clip(const raster::EdgeList& edges, uint8_t rule);
  bool rect_clip(const std::vector<svg::PathSeg>& path);
  std::optional<raster::Paint> pattern_paint(const Object& pattern, const Frame& frame, float alpha);
  // Paints the area of `edges` with a pattern: a shading, or the cells of a
  // tiling pattern.
  void fill_pattern(const raster::EdgeList& edges, uint8_t rule, const Object& pattern, const Frame& frame, float alpha,
                    uint32_t base_rgb);
  void tile(const raster::EdgeList& edges, uint8_t rule, const Object& pattern, const Frame& frame, uint32_t base_rgb);
  std::optional<raster::Paint> shading_paint(const Object& shading, const Transform& t, float alpha);
  void paint_shading(const Object& shading);
  void draw_image(const PageImage& img);
  void do_xobject(const Object& xo, const Frame& frame);
  void draw_form(const Stream& form, const Frame& frame);
  void draw_annotations(const Transform& base);
  void run_form(const Stream& form, const Frame& frame);

  // Transparency.
  const raster::ClipMask* paint_mask();
  // Whether paint now is blended or soft-masked, which only pixels carry.
  bool composited() const { return gs_.blend != BlendMode::Normal || gs_.soft_mask != nullptr; }
  template <class F>
  void blended(const svg::Box& box, F&& paint);
  raster::ClipRect form_rect(const Stream& form) const;
  std::optional<std::vector<uint32_t>> group_layer(const Stream& form, std::optional<uint32_t> backdrop,
                                                   raster::ClipRect area, bool clipped, const Frame& frame);
  void composite_group(const Stream& form, const Frame& frame);
  void set_soft_mask(const Object& v, const Frame& frame);
  bool paint_mesh_shading(const Object& shading, const Transform& t, float alpha);
  bool fill_mesh_pattern(const raster::EdgeList& edges, uint8_t rule, const Object& pattern, const Frame& frame,
                         float alpha);
  void inline_image(Lexer& lex, const Frame& frame);
  void set_color(bool fill, std::vector<Object>& args, const Frame& frame, bool named);

  // Text.
  void show(std::string_view s, const Frame& frame);
  void show_array(const Array& a, const Frame& frame);
  void glyph_type3(const Font& font, CMap::Code code, const Transform& trm, const Frame& frame);

  // A missing operand reads as 0. The operators that must not run on too few operands check
  // a.size() first.
  float n(const std::vector<Object>& a, size_t i) const { return i < a.size() ? float(a[i].number()) : 0.0f; }
  int ni(const std::vector<Object>& a, size_t i) const { return i < a.size() ? a[i].number_as<int>() : 0; }
};

// Joins the page's content streams and runs them as one, because operands, paths and q/Q pairs may
// start in one stream and end in the next. Annotations come afterwards and so lie on top.
void Renderer::run_page(const Transform& base) {
  w_ = out_.width;
  h_ = out_.height;
  // op multiplies later matrices onto this one, so user space stays mapped to device pixels
  // throughout.
  gs_.ctm = base;
  gs_.clip_rect = {0, 0, w_, h_};
  Object contents = page_.dict->get_resolved(doc_, "Contents");
  std::vector<uint8_t> data;
  auto append = [&](const Object& o) {
    Object s = doc_.deref(o);
    if (s.type != Object::Type::Stream) return;
    // A stream that cannot be decoded is left out and the others still run.
    if (auto d = decode(*s.stream)) {
      data.insert(data.end(), d->begin(), d->end());
      // Keeps the last token of one stream apart from the first of the next: "12" and "34" would
      // otherwise read as 1234.
      data.push_back('\n');
    }
  };
  if (const Array* a = contents.as_array()) {
    for (const Object& o : *a) append(o);
  } else {
    append(contents);
  }
  Frame frame{page_.resources.get(), base};
  run_content(data, frame);
  draw_annotations(base);
}

void Renderer::draw_annotations(const Transform& base) {
  const Frame frame{page_.resources.get(), base};
  for (const AnnotationAppearance& a : annotation_appearances(doc_, page_, intent_, state_.fonts)) {
    // The appearances use up the same operator budget as the page.
    if (operators_ >= max_operators) break;
    // Each appearance starts from the default graphics state.
    stack_.clear();
    gs_ = GState{};
    // The appearance's matrix applies first and the page's base after it.
    gs_.ctm = base * a.matrix;
    gs_.clip_rect = {0, 0, w_, h_};
    // The path and the pending clip live outside GState, so resetting gs_ does not clear what the
    // page or the previous appearance left unfinished.
    path_.clear();
    pending_clip_.reset();
    draw_form(*a.form.stream, frame);
  }
}

// One stream may decode to the limit for a single stream or to what is left of the page's budget,
// whichever is smaller. Callers treat an empty result as a stream to skip.
std::optional<std::vector<uint8_t>> Renderer::decode(const Stream& stream) {
  // Has to come before the subtraction below: with decoded_ above the limit, the unsigned
  // difference would wrap to a huge allowance.
  if (decoded_ >= max_page_decoded) return std::nullopt;
  auto d = decode_data(doc_, stream, std::min(max_stream_output, max_page_decoded - decoded_), &decoded_);
  if (!d) return std::nullopt;
  return std::move(*d);
}

std::optional<PageImage> Renderer::image(const Dict& dict, const std::vector<uint8_t>& raw, const Dict* spaces,
                                         bool inline_image) {
  if (decoded_ >= max_page_decoded) return std::nullopt;
  std::string problem;
  auto img = decode_image(doc_, dict, raw, spaces, inline_image, std::min(max_stream_output, max_page_decoded - decoded_),
                          &decoded_, &problem);
  // The decoded pixels are charged too, at four bytes each: an image of 1000 by 1000 adds
  // 4,000,000.
  if (img) decoded_ += 4 * uint64_t(img->pixels.size());
  // An image drawn many times reports its problem once. The problem is kept whether or not an
  // image came out.
  if (!problem.empty() && std::ranges::find(out_.problems, problem) == out_.problems.end())
    out_.problems.push_back(std::move(problem));
  return img;
}

// Gathers operands until a keyword arrives, then runs it. For "1 0 0 rg" three objects come back
// with an empty `kw`, then "rg" arrives and op gets the three. Nested streams come through here as
// well and count against the same operators_.
void Renderer::run_content(const std::vector<uint8_t>& data, Frame& frame) {
  Lexer lex(data);
  Parser parser(lex);
  // Content streams contain neither indirect references nor stream objects.
  parser.allow_references = false;
  parser.allow_streams = false;
  std::vector<Object> args;
  // Forms and glyphs run with states of their callers on the stack; the clean-up at the end must
  // not take those.
  size_t stack_floor = stack_.size();
  while (operators_ < max_operators) {
    std::string kw;
    auto o = parser.parse(&kw);
    if (!o) {
      // parse gives nothing both at the end and on input it cannot read, and the position tells
      // the two apart. Moving on by one byte makes sure that the loop ends.
      if (lex.pos() >= data.size()) break;
      lex.set_pos(lex.pos() + 1);  // malformed nesting: skip a byte
      args.clear();
      continue;
    }
    // An empty keyword means an operand; true, false and null count as operands as well.
    if (kw.empty()) {
      if (args.size() < max_operands) args.push_back(std::move(*o));
      continue;
    }
    ++operators_;
    // The lexer goes along because BI reads its dictionary and raw bytes from this same position
    // and must leave it after the image.
    op(kw, args, frame, lex);
    args.clear();
  }
  // Unbalanced q inside a stream: restore what it saved.
  while (stack_.size() > stack_floor) {
    gs_ = std::move(stack_.back());
    stack_.pop_back();
  }
}

// Where areas end up that have a solid colour or a gradient. Tiling patterns reach it through the
// shapes in their cells, and meshes go to paint_mesh instead.
void Renderer::fill_edges(const raster::EdgeList& edges, uint8_t rule, const raster::Paint& paint) {
  if (text_only_ || edges.edges.empty()) return;
  if (sink_) {
    // A sink gets plain colour inside a rectangular clip. For anything else it is told that the
    // page holds something it cannot take, and nothing is drawn here.
    if (paint.kind == raster::Paint::Solid && !gs_.clip && !composited()) {
      sink_->fill(edges, rule, paint.color, gs_.clip_rect);
    } else {
      sink_->unsupported();
    }
    return;
  }
  blended(edges.bounds,
          [&] { raster::fill(rast_, out_.pixels, w_, h_, edges, rule, paint, paint_mask(), gs_.clip_rect); });
}

// Returns true when it has narrowed clip_rect, false when the caller must build a mask.
bool Renderer::rect_clip(const std::vector<svg::PathSeg>& path) {
  // A rectangle whose sides stay on the device axes intersects the clip
  // rectangle instead of making a mask.
  if (path.size() < 4 || path.size() > 6 || path[0].kind != svg::PathSeg::MoveTo) return false;
  std::vector<Point> pts;
  for (const auto& s : path) {
    if (s.kind == svg::PathSeg::CubicTo) return false;
    if (s.kind != svg::PathSeg::Close) pts.push_back(gs_.ctm.map(s.p[0]));
  }
  // Drops a fifth point that repeats the first, as a path closed with an explicit line has.
  if (pts.size() == 5 && std::fabs(pts[4].x - pts[0].x) < 1e-3f && std::fabs(pts[4].y - pts[0].y) < 1e-3f) pts.pop_back();
  if (pts.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % 4];
    // A side may be off its axis by a hundredth of a pixel. A page turned by 90 degrees passes, a
    // rectangle turned by 45 degrees does not.
    if (std::fabs(a.x - b.x) > 0.01f && std::fabs(a.y - b.y) > 0.01f) return false;
  }
  // Three corners are enough, because any three corners of an upright rectangle include both x and
  // both y values.
  float x0 = std::min({pts[0].x, pts[1].x, pts[2].x}), x1 = std::max({pts[0].x, pts[1].x, pts[2].x});
  float y0 = std::min({pts[0].y, pts[1].y, pts[2].y}), y1 = std::max({pts[0].y, pts[1].y, pts[2].y});
  auto clampi = [](float v, uint32_t hi) {
    // Edges go to the nearest whole pixel, so such a clip has no partly covered border: 10.4
    // becomes 10 and 10.6 becomes 11. The range is limited before rounding because a huge float
    // would not fit the integer.
    return uint32_t(std::lround(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, float(hi))));
  };
  raster::ClipRect r{clampi(x0, w_), clampi(y0, h_), clampi(x1, w_), clampi(y1, h_)};
  raster::ClipRect& c = gs_.clip_rect;
  c = {std::max(c.x0, r.x0), std::max(c.y0, r.y0), std::min(c.x1, r.x1), std::min(c.y1, r.y1)};
  // Rectangles that do not meet leave x1 below x0. They are collapsed to an empty one, as later
  // code subtracts the unsigned edges and would get a huge width.
  if (c.x1 < c.x0) c.x1 = c.x0;
  if (c.y1 < c.y0) c.y1 = c.y0;
  return true;
}

// Narrows the clip to the area of `edges` within the clip already set. A new mask is made each
// time because saved states may still share the old one.
void Renderer::apply_clip(const raster::EdgeList& edges, uint8_t rule) {
  if (text_only_) return;
  if (sink_) {
    // A sink is told of paint inside such a clip rather than given it.
    static const auto shaped = std::make_shared<const raster::ClipMask>(0, 0);
    // The mask has no size and its coverage is not read: being non-null is enough for fill_edges
    // and draw_image to call unsupported.
    gs_.clip = shaped;
    return;
  }
  auto mask = std::make_shared<raster::ClipMask>(w_, h_);
  if (!edges.edges.empty()) raster::fill_mask(rast_, *mask, edges, rule);
  if (gs_.clip) mask->intersect(*gs_.clip);
  gs_.clip = std::move(mask);
}

// Builds the paint for axial (type 2) and radial (type 3) shadings. `t` maps the shading's space
// to the device. Other types give nothing, and so do shadings that lack a colour space, function
// or coordinates.
std::optional<raster::Paint> Renderer::shading_paint(const Object& sh, const Transform& t, float alpha) {
  Object so = doc_.deref(sh);
  const Dict* d = so.as_dict();
  if (!d) return std::nullopt;
  int type = d->get_resolved(doc_, "ShadingType").number_as<int>();
  if (type != 2 && type != 3) return std::nullopt;
  auto cs = ColorSpace::load(doc_, d->get_resolved(doc_, "ColorSpace"), nullptr);
  auto fn = Function::load(doc_, d->get_resolved(doc_, "Function"));
  Object coords = d->get_resolved(doc_, "Coords");
  const Array* ca = coords.as_array();
  if (!cs || !fn || !ca) return std::nullopt;
  std::vector<float> c = numbers(*ca);
  std::vector<float> domain{0, 1};
  if (Object dom = d->get_resolved(doc_, "Domain"); dom.as_array()) {
    auto v = numbers(*dom.as_array());
    if (v.size() >= 2) domain = {v[0], v[1]};
  }
  raster::Paint p;
  // The colours are worked out once, at 256 even steps over the domain and with alpha already in
  // them, so painting needs a table look-up rather than a function call per pixel.
  p.table.resize(256);
  std::vector<float> out;
  for (int i = 0; i < 256; ++i) {
    // With a domain of 0 to 2, entry 51 stands for 2 * 51 / 255 = 0.4.
    float x = domain[0] + (domain[1] - domain[0]) * float(i) / 255;
    fn->eval(std::span<const float>(&x, 1), out);
    p.table[size_t(i)] = raster::premultiply(0xFF000000u | cs->to_rgb(out), alpha);
  }
  if (type == 2 && c.size() >= 4) {
    // The position along the axis becomes lin_a * x + lin_b * y + lin_c, 0 at `a` and 1 at `b`.
    // From (10, 0) to (110, 0), dx is 100 and l2 is 10000, so lin_a is 0.01 and lin_c is -0.1, and
    // x = 60 gives 0.5.
    Point a = t.map({c[0], c[1]}), b = t.map({c[2], c[3]});
    float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // Two equal points give no direction, and l2 is the divisor below.
    if (l2 <= 0) return std::nullopt;
    p.kind = raster::Paint::Linear;
    p.lin_a = dx / l2;
    p.lin_b = dy / l2;
    p.lin_c = -(a.x * dx + a.y * dy) / l2;
    return p;
  }
  if (type == 3 && c.size() >= 6) {
    // Radial: the end circle with the start circle's centre as the focus
    // (exact for the common start radius 0 and for concentric circles).
    p.kind = raster::Paint::Radial;
    // The centre, focus and radius stay in the shading's own space, so the paint carries the map
    // from device pixels back to it. The copy relies on a to f lying one after the other in
    // Transform.
    Transform inv = invert(t);
    std::copy_n(&inv.a, 6, p.m);
    p.center = {c[3], c[4]};
    p.focal = c[2] > 0 && c[0] == c[3] && c[1] == c[4] ? p.center : Point{c[0], c[1]};
    p.r = std::max(c[5], 1e-3f);
    if (c[2] > 0 && c[5] > c[2] && p.focal == p.center) {
      // Concentric with an inner radius: stretch the table over [r0, r1].
      std::vector<uint32_t> t2(256);
      // Entry i now stands for the radius i / 255 of the outer one. With radii 10 and 20, entry
      // 191 is radius 14.98, so u is 0.498 and it takes old entry 127. Entries inside the inner
      // circle take the first colour.
      for (int i = 0; i < 256; ++i) {
        float rr = float(i) / 255 * c[5];
        float u = std::clamp((rr - c[2]) / (c[5] - c[2]), 0.0f, 1.0f);
        t2[size_t(i)] = p.table[size_t(std::lround(u * 255))];
      }
      p.table = std::move(t2);
    }
    return p;
  }
  return std::nullopt;
}

// Answers for shading patterns with a gradient. Tiling patterns and mesh shadings give nothing,
// and fill_pattern goes on to those.
std::optional<raster::Paint> Renderer::pattern_paint(const Object& pattern, const Frame& frame, float alpha) {
  Object po = doc_.deref(pattern);
  const Dict* d = po.as_dict();
  if (!d || d->get_resolved(doc_, "PatternType").number_as<int>() != 2) return std::nullopt;
  Transform m;
  if (Object mo = d->get_resolved(doc_, "Matrix"); mo.as_array()) {
    auto v = numbers(*mo.as_array());
    if (v.size() >= 6) m = {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  // The pattern's matrix builds on the stream's starting space, not on the current matrix, so
  // neighbouring shapes drawn under different cm settings share one continuous gradient.
  return shading_paint(d->get_resolved(doc_, "Shading"), frame.pattern_base * m, alpha);
}

// Tries the three kinds in turn: gradient, mesh, tiling. The mesh attempt returns true for a mesh
// even if nothing could be painted, so tile does not get a pattern that was already dealt with.
void Renderer::fill_pattern(const raster::EdgeList& edges, uint8_t rule, const Object& pattern, const Frame& frame,
                            float alpha, uint32_t base_rgb) {
  if (auto p = pattern_paint(pattern, frame, alpha)) fill_edges(edges, rule, *p);
  else if (!fill_mesh_pattern(edges, rule, pattern, frame, alpha)) tile(edges, rule, pattern, frame, base_rgb);
}

// Sets `edges` as the clip and runs the pattern's stream once for each cell that may touch it. A
// tiling that is malformed or over budget paints nothing.
void Renderer::tile(const raster::EdgeList& edges, uint8_t rule, const Object& pattern, const Frame& frame,
                    uint32_t base_rgb) {
  if (text_only_ || edges.edges.empty() || depth_ >= max_form_depth) return;
  Object po = doc_.deref(pattern);
  if (po.type != Object::Type::Stream) return;
  const Dict& d = po.stream->dict;
  if (d.get_resolved(doc_, "PatternType").number_as<int>() != 1) return;
  std::vector<float> bbox;
  if (Object bo = d.get_resolved(doc_, "BBox"); bo.as_array()) bbox = numbers(*bo.as_array());
  if (bbox.size() < 4) return;
  // The box may name its corners in either order.
  float bx0 = std::min(bbox[0], bbox[2]), by0 = std::min(bbox[1], bbox[3]);
  float bx1 = std::max(bbox[0], bbox[2]), by1 = std::max(bbox[1], bbox[3]);
  float xs = std::fabs(float(d.get_resolved(doc_, "XStep").number()));
  float ys = std::fabs(float(d.get_resolved(doc_, "YStep").number()));
  // Written as negated comparisons so that NaN is refused along with zero, by which the cell
  // indexes would be divided. Taking the steps as positive loses nothing, since the grid is the
  // same in both directions.
  if (!(xs > 0) || !(ys > 0) || !std::isfinite(xs) || !std::isfinite(ys)) return;
  Transform m;
  if (Object mo = d.get_resolved(doc_, "Matrix"); mo.as_array()) {
    auto v = numbers(*mo.as_array());
    if (v.size() >= 6) m = {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  const Transform space = frame.pattern_base * m;
  const Transform back = invert(space);
  if (back.a == 0 && back.b == 0 && back.c == 0 && back.d == 0) return;
  // The cells whose box meets the area's bounds (within the clip rectangle).
  const auto& eb = edges.bounds;
  // Cells outside the clip rectangle would cost budget without being seen.
  float dx0 = std::max(eb.min_x, float(gs_.clip_rect.x0)), dy0 = std::max(eb.min_y, float(gs_.clip_rect.y0));
  float dx1 = std::min(eb.max_x, float(gs_.clip_rect.x1)), dy1 = std::min(eb.max_y, float(gs_.clip_rect.y1));
  if (!(dx1 > dx0) || !(dy1 > dy0)) return;
  float px0 = INFINITY, py0 = INFINITY, px1 = -INFINITY, py1 = -INFINITY;
  for (Point c : {Point{dx0, dy0}, Point{dx1, dy0}, Point{dx0, dy1}, Point{dx1, dy1}}) {
    // All four corners are mapped because a turned pattern matrix can put the extremes at any of
    // them.
    Point q = back.map(c);
    px0 = std::min(px0, q.x), py0 = std::min(py0, q.y), px1 = std::max(px1, q.x), py1 = std::max(py1, q.y);
  }
  // Cell i spans bx0 + i * xs to bx1 + i * xs. With a box of 0 to 10, step 10 and an area of 25 to
  // 42, i0 is floor(1.5) = 1 and i1 is ceil(4.2) = 5. Rounding outwards may add a cell at either
  // end that the clip then hides.
  double i0 = std::floor(double(px0 - bx1) / xs), i1 = std::ceil(double(px1 - bx0) / xs);
  double j0 = std::floor(double(py0 - by1) / ys), j1 = std::ceil(double(py1 - by0) / ys);
  if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1)) return;
  // Both ends are included, hence the + 1: cells 1 to 5 make five.
  const double cells = (i1 - i0 + 1) * (j1 - j0 + 1);
  if (cells > max_pattern_cells || pattern_cells_ + cells > max_page_pattern_cells) return;
  // Charged before the cells run, so that patterns used inside them see the smaller budget.
  pattern_cells_ += cells;
  auto data = decode(*po.stream);
  if (!data) return;
  // The pattern's drawing may use the path and the scratch of this paint.
  auto keep_path = std::move(path_);
  auto keep_clip = pending_clip_;
  Point keep_cur = cur_, keep_start = start_;
  Transform keep_tm = tm_, keep_tlm = tlm_;
  stack_.push_back(gs_);
  // Must happen before any cell runs. `edges` is usually edges_ or stroke_.edges, which the cells'
  // own paths overwrite; from here on the area lives in the clip mask.
  apply_clip(edges, rule);
  if (d.get_resolved(doc_, "PaintType").number_as<int>() == 2) {
    // An uncoloured pattern paints in the colour given with it.
    gs_.fill_cs = gs_.stroke_cs = ColorSpace::device(3);
    // Leaving the Pattern space in place would send the cell's own fills back to this same
    // pattern.
    gs_.fill_rgb = gs_.stroke_rgb = base_rgb;
  }
  Object res = d.get_resolved(doc_, "Resources");
  // Taken after the clip and colour are set, so that each cell starts from the same state whatever
  // the one before it changed.
  const GState cell_state = gs_;
  ++depth_;
  for (double j = j0; j <= j1 && operators_ < max_operators; ++j) {
    for (double i = i0; i <= i1 && operators_ < max_operators; ++i) {
      gs_ = cell_state;
      gs_.ctm = space * Transform::translate(float(i * xs), float(j * ys));
      // The box becomes a clip: paint_path without fill or stroke applies the pending clip and
      // empties the path.
      path_ = {svg::PathSeg::move_to(bx0, by0), svg::PathSeg::line_to(bx1, by0), svg::PathSeg::line_to(bx1, by1),
               svg::PathSeg::line_to(bx0, by1), svg::PathSeg::close()};
      pending_clip_ = raster::nonzero;
      paint_path(false, false, 0, frame);
      // Patterns used inside the cell are placed relative to this cell. A pattern without
      // resources uses those of the stream around it.
      Frame inner{res.as_dict() ? res.as_dict() : frame.resources, gs_.ctm};
      run_content(*data, inner);
    }
  }
  --depth_;
  gs_ = std::move(stack_.back());
  stack_.pop_back();
  // These are not part of GState, so restoring gs_ does not bring them back. The caller still
  // needs them: paint_path has yet to stroke or clip with this path.
  path_ = std::move(keep_path);
  pending_clip_ = keep_clip;
  cur_ = keep_cur;
  start_ = keep_start;
  tm_ = keep_tm;
  tlm_ = keep_tlm;
}

// Ends the current path: fill first, stroke over it, then the clip, then the path is emptied. The
// clip comes last because W takes effect after the operator that follows it, so the path itself is
// painted under the old clip.
void Renderer::paint_path(bool fill, bool stroke, uint8_t rule, const Frame& frame) {
  if (!text_only_ && !path_.empty()) {
    if (fill) {
      raster::flatten(path_, gs_.ctm, 0.2f, lines_);
      edges_.reset();
      for (const auto& s : lines_.subpaths)
        edges_.add_polyline(std::span(lines_.points).subspan(s.start, s.end - s.start));
      if (gs_.fill_cs->kind == ColorSpace::Kind::Pattern) {
        fill_pattern(edges_, rule, gs_.fill_pattern, frame, gs_.fill_alpha, gs_.fill_rgb);
      } else {
        fill_edges(edges_, rule, raster::Paint::solid(raster::premultiply(0xFF000000u | gs_.fill_rgb, gs_.fill_alpha)));
      }
    }
    if (stroke) {
      // stroke_ is scratch that text uses too, so its settings are written anew before each
      // stroke.
      stroke_.cap = gs_.cap;
      stroke_.join = gs_.join;
      stroke_.miter_limit = gs_.miter;
      stroke_.dash = gs_.dash;
      stroke_.dash_phase = gs_.dash_phase;
      raster::stroke_path(stroke_, path_, gs_.ctm, gs_.line_width);
      // A stroke is painted as the area of its outline, which lets patterns work the same way as
      // for fills.
      if (gs_.stroke_cs->kind == ColorSpace::Kind::Pattern) {
        fill_pattern(stroke_.edges, 0, gs_.stroke_pattern, frame, gs_.stroke_alpha, gs_.stroke_rgb);
      } else {
        fill_edges(stroke_.edges, 0,
                   raster::Paint::solid(raster::premultiply(0xFF000000u | gs_.stroke_rgb, gs_.stroke_alpha)));
      }
    }
  }
  if (pending_clip_) {
    // edges_ is built again for a clip that is not a plain rectangle: the path may not have been
    // filled, and a pattern fill may have used edges_ for its own shapes.
    if (!rect_clip(path_)) {
      raster::flatten(path_, gs_.ctm, 0.2f, lines_);
      edges_.reset();
      for (const auto& s : lines_.subpaths)
        edges_.add_polyline(std::span(lines_.points).subspan(s.start, s.end - s.start));
      apply_clip(edges_, *pending_clip_);
    }
    pending_clip_.reset();
  }
  path_.clear();
}

// Walks the device pixels of the image's box and looks up the image for each, rather than the
// other way round, so enlarging leaves no gaps.
void Renderer::draw_image(const PageImage& img) {
  if (text_only_ || !img.width || !img.height) return;
  if (sink_) {
    // The fill colour goes along because a stencil image paints with it instead of colours of its
    // own.
    if (gs_.clip || composited()) sink_->unsupported();
    else sink_->image(img, gs_.ctm, gs_.fill_alpha, raster::premultiply(0xFF000000u | gs_.fill_rgb, gs_.fill_alpha), gs_.clip_rect);
    return;
  }
  // Calls itself once more through blended, and in_blend_ then leads it past this test to draw
  // into the layer. The clip rectangle serves as the box.
  if (gs_.blend != BlendMode::Normal && !in_blend_) {
    const raster::ClipRect& c = gs_.clip_rect;
    blended({float(c.x0), float(c.y0), float(c.x1), float(c.y1)}, [&] { draw_image(img); });
    return;
  }
  // The unit square maps to the image: (0, 0) is its bottom-left corner.
  const Transform& t = gs_.ctm;
  Point corners[4] = {t.map({0, 0}), t.map({1, 0}), t.map({0, 1}), t.map({1, 1})};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const raster::ClipRect& c = gs_.clip_rect;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  using base::saturating_cast;
  // Limits the loops to the clip, which lies within the page, so the pixel indexes need no check.
  // Huge corners saturate instead of overflowing the integer.
  int64_t ix0 = std::max<int64_t>(c.x0, saturating_cast<int64_t>(std::floor(x0)));
  int64_t ix1 = std::min<int64_t>(c.x1, saturating_cast<int64_t>(std::ceil(x1)));
  int64_t iy0 = std::max<int64_t>(c.y0, saturating_cast<int64_t>(std::floor(y0)));
  int64_t iy1 = std::min<int64_t>(c.y1, saturating_cast<int64_t>(std::ceil(y1)));
  if (ix0 >= ix1 || iy0 >= iy1) return;
  Transform inv = invert(t);
  if (inv.a == 0 && inv.b == 0 && inv.c == 0 && inv.d == 0) return;
  const raster::ClipMask* mask = paint_mask();
  uint32_t fill = raster::premultiply(0xFF000000u | gs_.fill_rgb, gs_.fill_alpha);
  // On the scale of 0 to 256 that blend expects.
  uint32_t alpha = uint32_t(std::lround(std::clamp(gs_.fill_alpha, 0.0f, 1.0f) * 256));
  // Several samples per pixel when the image is much finer than the page.
  float du = std::hypot(inv.a, inv.b) * float(img.width), dv = std::hypot(inv.c, inv.d) * float(img.height);
  // du and dv tell how many image pixels one device pixel steps over. An image 1000 wide drawn 500
  // wide gives du = 0.002 * 1000 = 2, so four samples are taken, at 0.25 and 0.75 in each
  // direction.
  int ss = du > 1.6f || dv > 1.6f ? 2 : 1;
  const float step = 1.0f / float(ss);
  for (int64_t y = iy0; y < iy1; ++y) {
    for (int64_t x = ix0; x < ix1; ++x) {
      uint32_t acc[4] = {0, 0, 0, 0};
      int inside = 0;
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          float px = float(x) + (float(sx) + 0.5f) * step, py = float(y) + (float(sy) + 0.5f) * step;
          float u = inv.a * px + inv.c * py + inv.e, v = inv.b * px + inv.d * py + inv.f;
          if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
          // Rounding can bring u * width up to the width itself; the limit keeps the column inside
          // the image.
          uint32_t col = std::min(img.width - 1, uint32_t(u * float(img.width)));
          // v runs upwards while the image's first row is the top one.
          uint32_t row = std::min(img.height - 1, uint32_t((1 - v) * float(img.height)));
          uint32_t p = img.pixels[size_t(row) * img.width + col];
          if (img.stencil) p = (p >> 24) ? fill : 0;
          for (int k = 0; k < 4; ++k) acc[k] += p >> (8 * k) & 0xFF;
          ++inside;
        }
      if (!inside) continue;
      // Divides by all the samples, not just those inside, so border pixels fade out: two of four
      // opaque samples give alpha 510 / 4 = 127.
      const int total = ss * ss;
      uint32_t p = 0;
      for (int k = 0; k < 4; ++k) p |= (acc[k] / uint32_t(total)) << (8 * k);
      // `fill` already carries the alpha; using it again for a stencil would apply it twice.
      uint32_t cov = img.stencil ? 256 : alpha;
      if (mask) cov = uint32_t(float(cov) * mask->coverage[size_t(y) * w_ + size_t(x)]);
      uint32_t& d = out_.pixels[size_t(y) * w_ + size_t(x)];
      d = blend(d, p, cov);
    }
  }
}

// Draws an image or runs a form. A reference that leads to no stream, or to another subtype, is
// ignored.
void Renderer::do_xobject(const Object& xo_ref, const Frame& frame) {
  Object xo = doc_.deref(xo_ref);
  if (xo.type != Object::Type::Stream) return;
  const Dict& d = xo.stream->dict;
  Object subtype = d.get_resolved(doc_, "Subtype");
  if (subtype.is_name("Image")) {
    // Forms still run in a text-only pass, since they may show text; images are left out before
    // the cost of decoding them.
    if (text_only_) return;
    Object holder;
    const Dict* spaces = resource_dict(frame, "ColorSpace", holder);
    if (auto img = image(d, xo.stream->raw, spaces, false)) draw_image(*img);
    return;
  }
  if (subtype.is_name("Form")) draw_form(*xo.stream, frame);
}

void Renderer::draw_form(const Stream& form, const Frame& frame) {
  // Ends forms that draw themselves, directly or through others.
  if (depth_ >= max_form_depth) return;
  // A transparency group is composited as a whole when that differs from
  // painting its objects one by one.
  Object group = form.dict.get_resolved(doc_, "Group");
  bool is_group = group.as_dict() && group.as_dict()->get_resolved(doc_, "S").is_name("Transparency");
  // A text-only pass has no pixels to composite, so there a group runs like a plain form and its
  // text is still read. The fill alpha is the one that counts for a whole group.
  if (is_group && !text_only_ && (gs_.fill_alpha < 1 || gs_.blend != BlendMode::Normal || gs_.soft_mask))
    composite_group(form, frame);
  else
    run_form(form, frame);
}

// Matrix, then clip, then content: the box is given in the form's own space, so the matrix must be
// in place before it becomes a clip.
void Renderer::run_form(const Stream& form, const Frame& frame) {
  const Dict& d = form.dict;
  auto data = decode(form);
  if (!data) return;
  stack_.push_back(gs_);
  if (Object m = d.get_resolved(doc_, "Matrix"); m.as_array()) {
    auto v = numbers(*m.as_array());
    if (v.size() >= 6) gs_.ctm = gs_.ctm * Transform{v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  if (Object bb = d.get_resolved(doc_, "BBox"); bb.as_array()) {
    auto v = numbers(*bb.as_array());
    if (v.size() >= 4) {
      path_ = {svg::PathSeg::move_to(v[0], v[1]), svg::PathSeg::line_to(v[2], v[1]), svg::PathSeg::line_to(v[2], v[3]),
               svg::PathSeg::line_to(v[0], v[3]), svg::PathSeg::close()};
      pending_clip_ = raster::nonzero;
      paint_path(false, false, 0, frame);
    }
  }
  Object res = d.get_resolved(doc_, "Resources");
  // Built after the matrix is applied, so patterns in the form are placed in the form's space.
  // Without resources of its own the form uses those of the stream that draws it.
  Frame inner{res.as_dict() ? res.as_dict() : frame.resources, gs_.ctm};
  ++depth_;
  run_content(*data, inner);
  --depth_;
  gs_ = std::move(stack_.back());
  stack_.pop_back();
}

// Handles BI: reads key and value pairs up to ID, finds where the raw data ends, moves the lexer
// past EI and draws the image. The lexer must be moved in any case, or the image's bytes would be
// run as operators.
void Renderer::inline_image(Lexer& lex, const Frame& frame) {
  Parser parser(lex);
  parser.allow_references = false;
  parser.allow_streams = false;
  Dict dict;
  while (true) {
    std::string kw;
    auto key = parser.parse(&kw);
    if (!key || kw == "ID") break;
    // Something that is not a name cannot be a key, so it is passed over until a name or ID turns
    // up.
    if (key->type != Object::Type::Name) continue;
    std::string k(key->str());
    auto value = parser.parse(&kw);
    if (!value) break;
    dict.entries.emplace_back(std::move(k), std::move(*value));
  }
  auto data = lex.data();
  size_t start = std::min(lex.pos() + 1, data.size());  // one white-space byte after ID
  size_t end = data.size();
  // Without filters the length is known; otherwise look for "EI" between
  // white space.
  bool filtered = dict.get("F") || dict.get("Filter");
  if (!filtered) {
    auto entry = [&](const char* abbrev, const char* key) {
      // Both the short and the full key are allowed; the short one wins.
      const Object* o = dict.get(abbrev) ? dict.get(abbrev) : dict.get(key);
      return o ? o->number_as<int64_t>() : 0;
    };
    int64_t w = entry("W", "Width"), h = entry("H", "Height");
    const Object* im = dict.get("IM") ? dict.get("IM") : dict.get("ImageMask");
    bool mask = im && im->type == Object::Type::Boolean && im->boolean;
    // A stencil has one bit per pixel whatever the dictionary says; otherwise 8 is assumed when
    // nothing is given.
    int64_t bpc = mask ? 1 : dict.get("BPC") ? dict.get("BPC")->number_as<int64_t>() : 8;
    int64_t nc = 1;
    const Object* cs = dict.get("CS") ? dict.get("CS") : dict.get("ColorSpace");
    if (cs && cs->type == Object::Type::Name) {
      std::string_view n = cs->str();
      if (n == "RGB" || n == "DeviceRGB") nc = 3;
      else if (n == "CMYK" || n == "DeviceCMYK") nc = 4;
    }
    // These limits keep the product well inside 64 bits: a row is below 2^23 bytes and there are
    // fewer than 2^20 rows.
    if (w > 0 && h > 0 && w < (1 << 20) && h < (1 << 20) && bpc > 0 && bpc <= 16) {
      // Rows start on whole bytes: a stencil 10 wide takes (10 + 7) / 8 = 2 bytes a row, and 5
      // rows take 10 bytes.
      uint64_t len = uint64_t((w * nc * bpc + 7) / 8) * uint64_t(h);
      // A length that runs past the data is not believed, and the search below decides instead.
      if (len <= data.size() - start) end = start + size_t(len);
    }
  }
  if (end == data.size()) {
    for (size_t i = start; i + 2 <= data.size(); ++i) {
      // White space on both sides is asked for because the two letters can easily occur within
      // binary data.
      if (data[i] == 'E' && data[i + 1] == 'I' && (i == start || is_space(data[i - 1])) &&
          (i + 2 == data.size() || is_space(data[i + 2]))) {
        // The white space before EI separates it from the data and is not part of the image.
        end = i > start ? i - 1 : i;
        break;
      }
    }
  }
  std::vector<uint8_t> raw(data.begin() + ptrdiff_t(start), data.begin() + ptrdiff_t(end));
  // Skip to after "EI".
  size_t p = end;
  for (size_t i = end; i + 2 <= data.size(); ++i)
    if (data[i] == 'E' && data[i + 1] == 'I') {
      p = i + 2;
      break;
    }
  lex.set_pos(std::max(p, end));
  // Comes after the lexer has moved, so a text-only pass still reads the text that follows the
  // image.
  if (text_only_) return;
  Object holder;
  const Dict* spaces = resource_dict(frame, "ColorSpace", holder);
  if (auto img = image(dict, raw, spaces, true)) draw_image(*img);
}

// Serves both colours through references. The colour space must already be set: g, rg and k
// replace it just before calling, while sc and scn use the one in force. The rgb value is worked
// out here so that the painters need not know about colour spaces.
void Renderer::set_color(bool fill, std::vector<Object>& args, const Frame& frame, bool named) {
  auto& cs = fill ? gs_.fill_cs : gs_.stroke_cs;
  auto& comps = fill ? gs_.fill_c : gs_.stroke_c;
  auto& rgb = fill ? gs_.fill_rgb : gs_.stroke_rgb;
  auto& pattern = fill ? gs_.fill_pattern : gs_.stroke_pattern;
  if (named && !args.empty() && args.back().type == Object::Type::Name) {
    // For "1 0 0 /P1 scn" the last operand picks the pattern P1, and the numbers before it stay as
    // the colour for an uncoloured one.
    pattern = resource(frame, "Pattern", args.back().str());
    args.pop_back();
  }
  comps.clear();
  for (const Object& a : args)
    if (a.is_number()) comps.push_back(float(a.number()));
  const ColorSpace* space = cs.get();
  if (space->kind == ColorSpace::Kind::Pattern) {
    // An uncoloured pattern's components belong to the base space; the
    // cell's colour is what is painted where the pattern is not drawn.
    if (space->base) rgb = space->base->to_rgb(comps);
    // Without a base space rgb keeps its earlier value.
    return;
  }
  rgb = space->to_rgb(comps);
}

// A Type 3 glyph is a small content stream, run with the font's matrix on top of the text matrix.
// It counts towards the nesting depth and the page's decoding budget each time it is shown.
void Renderer::glyph_type3(const Font& font, CMap::Code code, const Transform& trm, const Frame& frame) {
  if (depth_ >= max_form_depth) return;
  Object proc = font.char_proc(code);
  if (proc.type != Object::Type::Stream) return;
  auto data = decode(*proc.stream);
  if (!data) return;
  stack_.push_back(gs_);
  const auto& m = font.matrix();
  gs_.ctm = trm * Transform{m[0], m[1], m[2], m[3], m[4], m[5]};
  const Dict* res = font.resources().as_dict();
  Frame inner{res ? res : frame.resources, gs_.ctm};
  ++depth_;
  // The glyph's stream may hold a text object of its own, whose BT resets both matrices. show
  // still needs them to place the next glyph.
  Transform keep_tm = tm_, keep_tlm = tlm_;
  run_content(*data, inner);
  tm_ = keep_tm;
  tlm_ = keep_tlm;
  --depth_;
  gs_ = std::move(stack_.back());
  stack_.pop_back();
}

// Paints a string and records it as a text run, moving tm_ along by each glyph's advance. Outlines
// are gathered first and painted after the loop; Type 3 glyphs are painted inside it.
void Renderer::show(std::string_view s, const Frame& frame) {
  const Font* font = gs_.font.get();
  if (!font) return;
  // A code takes at most four bytes, so the codes the page may still show
  // lie in the string's first bytes; the rest is not decoded.
  font->codes(s.substr(0, size_t(std::min<uint64_t>(s.size(), 4 * glyphs_left_))), codes_);
  // Codes can be shorter than four bytes, so that prefix may still yield more than the page has
  // left.
  if (codes_.size() > glyphs_left_) codes_.resize(size_t(glyphs_left_));
  glyphs_left_ -= codes_.size();
  const float fs = gs_.font_size, th = gs_.hscale;
  const int mode = gs_.render_mode;
  // Modes 3 and 7 paint nothing, but the pen still moves and the text is still recorded.
  const bool paint = !text_only_ && mode != 3 && mode != 7;
  TextRun run;
  Transform start = gs_.ctm * tm_;
  // The whole string is filled as one area, so with alpha below 1 a spot where two glyphs overlap
  // is not painted twice.
  raster::EdgeList glyph_edges;
  svg::Path stroke_outline;
  for (const CMap::Code& c : codes_) {
    // From glyph space to the device: size and rise first, then the text matrix, then the page's.
    // With size 12 and horizontal scaling 0.5, a glyph is scaled by 6 across and 12 up.
    Transform trm = gs_.ctm * tm_ * Transform{fs * th, 0, 0, fs, 0, gs_.rise};
    if (font->kind() == Font::Kind::Type3) {
      if (paint) glyph_type3(*font, c, trm, frame);
    } else if (!text_only_ && (paint || mode >= 4)) {
      if (auto g = font->glyph(c)) {
        if (mode == 0 || mode == 2 || mode >= 4) {  // filled, or adding to the clip
          raster::flatten(g->segs, trm, 0.15f, lines_);
          for (const auto& sp : lines_.subpaths)
            glyph_edges.add_polyline(std::span(lines_.points).subspan(sp.start, sp.end - sp.start));
        }
        if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
          // Stops at user space, unlike trm, because stroke_path applies the current matrix itself
          // and the line width is in user units.
          Transform to_text = tm_ * Transform{fs * th, 0, 0, fs, 0, gs_.rise};
          // Taken by value: the points are changed below, and the glyph belongs to the font.
          for (svg::PathSeg seg : g->segs) {
            for (auto& p : seg.p) p = to_text.map(p);
            stroke_outline.segs.push_back(seg);
          }
        }
      }
    }
    run.text += font->text(c);
    // Spacing is added in text units after the size and then scaled with the rest: an advance of
    // 0.5 at size 12 with character spacing 1 moves the pen by 7.
    float tx = (font->advance(c) * fs + gs_.char_spacing + (font->is_word_space(c) ? gs_.word_spacing : 0)) * th;
    tm_ = tm_ * Transform::translate(tx, 0);
  }
  if (!glyph_edges.edges.empty()) {
    if (paint && (mode == 0 || mode == 2 || mode == 4 || mode == 6)) {
      if (gs_.fill_cs->kind == ColorSpace::Kind::Pattern) {
        fill_pattern(glyph_edges, 0, gs_.fill_pattern, frame, gs_.fill_alpha, gs_.fill_rgb);
      } else {
        fill_edges(glyph_edges, 0, raster::Paint::solid(raster::premultiply(0xFF000000u | gs_.fill_rgb, gs_.fill_alpha)));
      }
    }
    if (mode >= 4) {
      for (const auto& e : glyph_edges.edges) text_clip_.edges.push_back(e);
      text_clip_used_ = true;
    }
  }
  if (!stroke_outline.segs.empty() && paint) {
    stroke_.cap = gs_.cap;
    stroke_.join = gs_.join;
    stroke_.miter_limit = gs_.miter;
    // stroke_ may still hold the dash of an earlier path; glyph outlines are stroked without one.
    stroke_.dash.clear();
    raster::stroke_path(stroke_, stroke_outline.segs, gs_.ctm, gs_.line_width);
    fill_edges(stroke_.edges, 0, raster::Paint::solid(raster::premultiply(0xFF000000u | gs_.stroke_rgb, gs_.stroke_alpha)));
  }
  // A string of spaces, or of Type 3 glyphs, adds no outlines but still makes ET set a clip.
  if (mode >= 4 && !text_clip_used_) text_clip_used_ = true;
  // The run: from the pen at the start to the pen at the end, between the
  // font's descent and ascent.
  if (run.text.empty()) return;
  Transform end = gs_.ctm * tm_;
  Transform size = Transform{fs * th, 0, 0, fs, 0, gs_.rise};
  Transform ts = start * size, te = end * size;
  Point o = ts.map({0, 0});
  Point corners[4] = {ts.map({0, font->descent()}), ts.map({0, font->ascent()}), te.map({0, font->descent()}),
                      te.map({0, font->ascent()})};
  run.x0 = run.x1 = corners[0].x;
  run.y0 = run.y1 = corners[0].y;
  for (const Point& p : corners) {
    run.x0 = std::min(run.x0, p.x);
    run.x1 = std::max(run.x1, p.x);
    run.y0 = std::min(run.y0, p.y);
    run.y1 = std::max(run.y1, p.y);
  }
  run.origin_x = o.x;
  run.baseline = o.y;
  // The first column of the matrix is where the text's x axis points on the device. If it has no
  // length, the run keeps its default direction.
  float dx = ts.a, dy = ts.b;
  float len = std::hypot(dx, dy);
  if (len > 0) {
    run.dir_x = dx / len;
    run.dir_y = dy / len;
  }
  // The length of the glyphs' upward axis, so this is the size in device pixels: 12 units at scale
  // 2 give 24, also for turned text.
  run.font_size = std::hypot(ts.c, ts.d);
  // A run with a corner that is not finite is dropped, as are runs beyond a million.
  if (std::isfinite(run.x0) && std::isfinite(run.y0) && std::isfinite(run.x1) && std::isfinite(run.y1) &&
      out_.runs.size() < 1'000'000)
    out_.runs.push_back(std::move(run));
}

void Renderer::show_array(const Array& a, const Frame& frame) {
  for (const Object& item : a) {
    if (item.type == Object::Type::String) {
      show(item.str(), frame);
    } else if (item.is_number()) {
      // Numbers are thousandths of the font size and move the pen backwards: -120 at size 10 moves
      // it 1.2 forward.
      float tx = -float(item.number()) / 1000 * gs_.font_size * gs_.hscale;
      tm_ = tm_ * Transform::translate(tx, 0);
    }
  }
}

void Renderer::paint_shading(const Object& sh) {
  // A mesh shading is finished here even when it could not be painted; the rest handles gradients.
  if (text_only_ || paint_mesh_shading(sh, gs_.ctm, gs_.fill_alpha)) return;
  auto p = shading_paint(sh, gs_.ctm, gs_.fill_alpha);
  if (!p) return;
  const raster::ClipRect& c = gs_.clip_rect;
  raster::EdgeList box;
  std::vector<Point> pts = {{float(c.x0), float(c.y0)}, {float(c.x1), float(c.y0)}, {float(c.x1), float(c.y1)},
                            {float(c.x0), float(c.y1)}};
  // sh paints all that the clip lets through, so the area is the clip rectangle and a shaped clip
  // comes in through paint_mask.
  box.add_polyline(pts);
  fill_edges(box, 0, *p);
}

// Returns null when neither a clip mask nor a soft mask is set. The pointer is borrowed from gs_
// or combined_, so it must be used before either changes.
const raster::ClipMask* Renderer::paint_mask() {
  if (!gs_.soft_mask) return gs_.clip.get();
  if (!gs_.clip) return gs_.soft_mask.get();
  // Comparing pointers is enough because a mask is not changed once it is in the state.
  if (combined_clip_ != gs_.clip || combined_soft_ != gs_.soft_mask) {
    combined_ = std::make_shared<raster::ClipMask>(*gs_.soft_mask);
    combined_->intersect(*gs_.clip);
    combined_clip_ = gs_.clip;
    combined_soft_ = gs_.soft_mask;
  }
  return combined_.get();
}

// Runs `paint`, which draws within `box`, so that what it draws mixes with
// the page in the blend mode: into an empty layer that is then blended.
template <class F>
void Renderer::blended(const svg::Box& box, F&& paint) {
  if (gs_.blend == BlendMode::Normal || in_blend_) {
    paint();
    return;
  }
  const raster::ClipRect& c = gs_.clip_rect;
  auto clampi = [](float v, uint32_t lo, uint32_t hi) {
    return std::isfinite(v) ? uint32_t(std::clamp(double(v), double(lo), double(hi))) : lo;
  };
  raster::ClipRect r{clampi(std::floor(box.min_x), c.x0, c.x1), clampi(std::floor(box.min_y), c.y0, c.y1),
                     clampi(std::ceil(box.max_x), c.x0, c.x1), clampi(std::ceil(box.max_y), c.y0, c.y1)};
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
  // Growing the buffer does not clear what it held, so the rows of the box are cleared next; the
  // rest may be stale and composite is told to look at the box alone.
  blend_layer_.resize(out_.pixels.size());
  for (uint32_t y = r.y0; y < r.y1; ++y)
    std::fill_n(blend_layer_.begin() + ptrdiff_t(size_t(y) * w_ + r.x0), r.x1 - r.x0, 0u);
  // After the swap the layer is out_.pixels, so `paint` uses the ordinary painting code. The
  // second swap puts the page back before the two are mixed.
  std::swap(out_.pixels, blend_layer_);
  in_blend_ = true;
  paint();
  in_blend_ = false;
  std::swap(out_.pixels, blend_layer_);
  composite(out_.pixels, blend_layer_, w_, r, gs_.blend);
}

// The pixels a form may paint: its box on the device within the clip
// rectangle, one pixel wider for the edges' coverage.
raster::ClipRect Renderer::form_rect(const Stream& form) const {
  const raster::ClipRect& c = gs_.clip_rect;
  Object bb = form.dict.get_resolved(doc_, "BBox");
  std::vector<float> v = bb.as_array() ? numbers(*bb.as_array()) : std::vector<float>{};
  // Without a box the form may paint anywhere in the clip.
  if (v.size() < 4) return c;
  Transform t = gs_.ctm;
  if (Object m = form.dict.get_resolved(doc_, "Matrix"); m.as_array()) {
    auto mv = numbers(*m.as_array());
    if (mv.size() >= 6) t = t * Transform{mv[0], mv[1], mv[2], mv[3], mv[4], mv[5]};
  }
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  // All four corners are needed because the matrix may turn the box.
  for (Point p : {Point{v[0], v[1]}, Point{v[2], v[1]}, Point{v[0], v[3]}, Point{v[2], v[3]}}) {
    Point q = t.map(p);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  auto clampi = [](float f, uint32_t lo, uint32_t hi) {
    // An infinite edge goes to the side it points to, so an endless box still covers the clip.
    return std::isfinite(f) ? uint32_t(std::clamp(double(f), double(lo), double(hi))) : f > 0 ? hi : lo;
  };
  raster::ClipRect r{clampi(std::floor(x0) - 1, c.x0, c.x1), clampi(std::floor(y0) - 1, c.y0, c.y1),
                     clampi(std::ceil(x1) + 1, c.x0, c.x1), clampi(std::ceil(y1) + 1, c.y0, c.y1)};
  if (!(x0 <= x1) || !(y0 <= y1)) return c;  // a box that is not a number
  return r;
}

// Runs a form into a layer of its own with alpha, blend mode and soft mask
// back at their defaults. The layer is `backdrop` (without one, a copy of
// the page) within `area`, the part it is read from; without the clip unless `clipped`. Nothing
// when too many layers are alive or the page's layer pixels are spent.
std::optional<std::vector<uint32_t>> Renderer::group_layer(const Stream& form, std::optional<uint32_t> backdrop,
                                                           raster::ClipRect area, bool clipped,
                                                           const Frame& frame) {
  // Only the area counts towards the budget, though the buffer has the size of the page. Callers
  // must have ruled out text-only and sink runs, in which out_.pixels is empty.
  const uint64_t cost = uint64_t(area.x1 - area.x0) * (area.y1 - area.y0);
  if (layers_ >= max_layers || depth_ >= max_form_depth || layer_pixels_left_ < cost) return std::nullopt;
  layer_pixels_left_ -= cost;
  std::vector<uint32_t> layer;
  if (!spare_layers_.empty()) {
    layer = std::move(spare_layers_.back());
    spare_layers_.pop_back();
  }
  // The layer has the page's width so that the painters' y * w_ + x holds in it too. A reused
  // buffer has old pixels outside `area`, which the caller must not read.
  layer.resize(size_t(w_) * h_);
  for (uint32_t y = area.y0; y < area.y1; ++y) {
    const size_t row = size_t(y) * w_ + area.x0;
    if (backdrop) std::fill_n(layer.begin() + ptrdiff_t(row), area.x1 - area.x0, *backdrop);
    else std::copy_n(out_.pixels.begin() + ptrdiff_t(row), area.x1 - area.x0, layer.begin() + ptrdiff_t(row));
  }
  GState keep = gs_;
  // The caller applies alpha, blend mode and soft mask to the finished layer; leaving them set
  // would apply them a second time to the objects inside.
  gs_.fill_alpha = gs_.stroke_alpha = 1;
  gs_.blend = BlendMode::Normal;
  gs_.soft_mask = nullptr;
  if (!clipped) {
    // A soft mask is drawn without the clip because set_soft_mask may reuse it later under another
    // clip, which its key does not compare.
    gs_.clip = nullptr;
    gs_.clip_rect = area;
  }
  // Nested forms and groups now paint into this layer as if it were the page; the swap after
  // run_form hands it back.
  std::swap(out_.pixels, layer);
  ++layers_;
  run_form(form, frame);
  --layers_;
  std::swap(out_.pixels, layer);
  gs_ = std::move(keep);
  return layer;
}

void Renderer::composite_group(const Stream& form, const Frame& frame) {
  if (sink_) {
    sink_->unsupported();
    return;
  }
  const raster::ClipRect r = form_rect(form);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
  // A group that is not isolated is drawn over a copy of what is below, so
  // that its blend modes mix with it; in Normal mode the page then moves
  // towards that copy by the alpha and soft mask, which is exact.
  Object group = form.dict.get_resolved(doc_, "Group");
  Object isolated = group.as_dict() ? group.as_dict()->get_resolved(doc_, "I") : Object{};
  // Drawing over a copy of the page is kept for Normal mode. Any other blend mode starts from an
  // empty layer, since composite needs the group's own pixels to mix with the page.
  const bool over_page = !(isolated.type == Object::Type::Boolean && isolated.boolean) && gs_.blend == BlendMode::Normal;
  auto layer = group_layer(form, over_page ? std::nullopt : std::optional<uint32_t>(0), r, true, frame);
  if (!layer) {
    // Without a layer the form is still drawn, with alpha, blending and mask applied to its
    // objects one by one.
    run_form(form, frame);
    return;
  }
  // group_layer has put gs_ back, so these are the mask and alpha in force around the group, not
  // those set within it.
  const raster::ClipMask* soft = gs_.soft_mask.get();
  const float alpha = gs_.fill_alpha;
  if (over_page) {
    for (uint32_t y = r.y0; y < r.y1; ++y)
      for (uint32_t x = r.x0; x < r.x1; ++x) {
        const size_t i = size_t(y) * w_ + x;
        const uint32_t p = (*layer)[i], d = out_.pixels[i];
        // How far the page moves towards the layer: a channel of 200 on the page and 100 in the
        // layer, at alpha 0.25, gives 200 - 100 * 0.25 = 175. Where the group painted nothing the
        // two are equal and the pixel is skipped.
        const float k = alpha * (soft ? soft->coverage[i] : 1.0f);
        if (p == d || k <= 0) continue;
        uint32_t q = 0;
        for (int s = 0; s < 32; s += 8) {
          const float a = float(d >> s & 0xFF), b = float(p >> s & 0xFF);
          q |= uint32_t(std::clamp(std::lround(a + (b - a) * std::min(k, 1.0f)), 0L, 255L)) << s;
        }
        out_.pixels[i] = q;
      }
    spare_layers_.push_back(std::move(*layer));
    return;
  }
  // An isolated group's pixels take the alpha and the soft mask, then blend.
  for (uint32_t y = r.y0; y < r.y1; ++y)
    for (uint32_t x = r.x0; x < r.x1; ++x) {
      const size_t i = size_t(y) * w_ + x;
      uint32_t p = (*layer)[i];
      if (!p) continue;
      float k = alpha * (soft ? soft->coverage[i] : 1.0f);
      if (k >= 1) continue;
      uint32_t q = 0;
      // The pixels are premultiplied, so colour and alpha are scaled together.
      for (int s = 0; s < 32; s += 8) q |= uint32_t(std::lround(float(p >> s & 0xFF) * k)) << s;
      (*layer)[i] = q;
    }
  composite(out_.pixels, *layer, w_, r, gs_.blend);
  spare_layers_.push_back(std::move(*layer));
}

// Draws the mask's group into a layer and turns it into coverage for gs_.soft_mask, or takes over
// the last mask when everything it depends on is the same.
void Renderer::set_soft_mask(const Object& v, const Frame& frame) {
  // A soft mask is made of pixels: a page painted into a sink under one is
  // drawn as a picture instead.
  if (sink_) {
    if (!doc_.deref(v).is_name("None")) sink_->unsupported();
    return;
  }
  // Cleared first, so /None or a mask that cannot be made leaves painting without a soft mask.
  gs_.soft_mask = nullptr;
  const Dict* d = v.as_dict();
  if (!d || text_only_) return;
  Object g = d->get_resolved(doc_, "G");
  if (g.type != Object::Type::Stream) return;
  // Anything that is not Alpha counts as a luminosity mask.
  const MaskKind kind = d->get_resolved(doc_, "S").is_name("Alpha") ? MaskKind::Alpha : MaskKind::Luminosity;
  // A luminosity mask's group is drawn over its backdrop colour, black
  // unless /BC gives one in the group's colour space.
  uint32_t backdrop = 0;
  if (kind == MaskKind::Luminosity) {
    backdrop = 0xFF000000u;
    Object bc = d->get_resolved(doc_, "BC");
    Object group = g.stream->dict.get_resolved(doc_, "Group");
    if (bc.as_array() && group.as_dict()) {
      Object holder;
      const Dict* named = resource_dict(frame, "ColorSpace", holder);
      auto cs = ColorSpace::load(doc_, group.as_dict()->get_resolved(doc_, "CS"), named);
      auto comps = numbers(*bc.as_array());
      if (cs && cs->kind != ColorSpace::Kind::Pattern && comps.size() >= size_t(cs->components))
        backdrop |= cs->to_rgb(comps);
    }
  }
  std::shared_ptr<const Function> tr;
  if (Object t = d->get_resolved(doc_, "TR"); t.type != Object::Type::Null && !t.is_name("Identity"))
    tr = Function::load(doc_, t);
  // Groups and functions given by reference are known by their numbers.
  auto number = [](const Object* o) { return o && o->type == Object::Type::Reference ? o->ref.num : 0; };
  // The matrix is part of the key because the group is drawn with the one in force now: after a cm
  // the same group gives another mask.
  MaskKey key{number(d->get("G")), number(d->get("TR")), backdrop, gs_.fill_rgb, kind, gs_.ctm};
  // A transfer function written in place has number 0 and could pass for another one, so a mask
  // made with such a function is drawn anew.
  if (key.group && (key.tr || !tr) && last_mask_ && key == last_mask_key_) {
    gs_.soft_mask = last_mask_;
    return;
  }
  // The whole page is covered, which costs w_ * h_ of the layer budget for each mask that is not
  // reused.
  auto layer = group_layer(*g.stream, backdrop, {0, 0, w_, h_}, false, frame);
  if (!layer) return;
  gs_.soft_mask = std::make_shared<raster::ClipMask>(soft_mask(*layer, w_, h_, kind, tr.get()));
  spare_layers_.push_back(std::move(*layer));
  // Stored after the drawing, because the group's own stream may set soft masks and overwrite both
  // fields.
  last_mask_key_ = key;
  last_mask_ = gs_.soft_mask;
}

// Paints a mesh shading mapped by `t`; false when the shading is not a mesh.
bool Renderer::paint_mesh_shading(const Object& sh, const Transform& t, float alpha) {
  Object so = doc_.deref(sh);
  if (so.type != Object::Type::Stream) return false;
  const int type = so.stream->dict.get_resolved(doc_, "ShadingType").number_as<int>();
  if (type < 4 || type > 7) return false;
  if (text_only_) return true;
  auto data = decode(*so.stream);
  // The result tells what kind of shading this is, not whether it was painted: true keeps the
  // caller from trying it as a gradient or a tiling.
  if (!data) return true;
  auto mesh = load_mesh(doc_, so.stream->dict, *data, t, triangles_left_);
  if (!mesh || mesh->triangles.empty()) return true;
  // Starts inside out, so the first vertex sets all four sides. The box limits the layer that
  // blended has to clear and mix.
  svg::Box box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const auto& tri : mesh->triangles)
    for (const MeshVertex& v : tri)
      box = {std::min(box.min_x, v.p.x), std::min(box.min_y, v.p.y), std::max(box.max_x, v.p.x),
             std::max(box.max_y, v.p.y)};
  if (sink_) {
    sink_->unsupported();
    return true;
  }
  blended(box, [&] { paint_mesh(*mesh, out_.pixels, w_, h_, paint_mask(), gs_.clip_rect, alpha, mesh_pixels_left_); });
  return true;
}

// Fills the area of `edges` with a shading pattern whose shading is a mesh.
bool Renderer::fill_mesh_pattern(const raster::EdgeList& edges, uint8_t rule, const Object& pattern,
                                 const Frame& frame, float alpha) {
  Object po = doc_.deref(pattern);
  const Dict* d = po.as_dict();
  if (!d || d->get_resolved(doc_, "PatternType").number_as<int>() != 2) return false;
  Object sh = d->get_resolved(doc_, "Shading");
  Transform m;
  if (Object mo = d->get_resolved(doc_, "Matrix"); mo.as_array()) {
    auto v = numbers(*mo.as_array());
    if (v.size() >= 6) m = {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  // Nothing is to be painted, but the caller still needs an answer, and mesh shadings are streams.
  if (text_only_ || edges.edges.empty()) return sh.type == Object::Type::Stream;
  stack_.push_back(gs_);
  // paint_mesh_shading paints the whole mesh, so the area is set as a clip around it and taken
  // away again afterwards.
  apply_clip(edges, rule);
  bool mesh = paint_mesh_shading(sh, frame.pattern_base * m, alpha);
  gs_ = std::move(stack_.back());
  stack_.pop_back();
  return mesh;
}

// Runs one operator. The first character picks the case, and the length or the full name settles
// it. Unknown names and most operators with too few operands do nothing, so one damaged operator
// does not stop the page.
void Renderer::op(const std::string& name, std::vector<Object>& a, Frame& frame, Lexer& lex) {
  // run_content does not call with an empty name, so there is a first character.
  const char c0 = name[0];
  const char c1 = name.size() > 1 ? name[1] : 0;
  const size_t len = name.size();
  auto is = [&](const char* s) { return name == s; };
  switch (c0) {
    case 'q':
      // Beyond 4096 saved states, those of enclosing streams included, q is ignored, which bounds
      // the memory that copies of the state can take.
      if (len == 1 && stack_.size() < 4096) stack_.push_back(gs_);
      return;
    case 'Q':
      if (len == 1 && !stack_.empty()) {
        gs_ = std::move(stack_.back());
        stack_.pop_back();
      }
      return;
    case 'c':
      if (len == 1 && a.size() >= 6) {
        path_.push_back(svg::PathSeg::cubic_to(n(a, 0), n(a, 1), n(a, 2), n(a, 3), n(a, 4), n(a, 5)));
        cur_ = {n(a, 4), n(a, 5)};
      } else if (is("cm") && a.size() >= 6) {
        // The new matrix goes on the right, so it applies to points before the one already in
        // force.
        gs_.ctm = gs_.ctm * Transform{n(a, 0), n(a, 1), n(a, 2), n(a, 3), n(a, 4), n(a, 5)};
      } else if (is("cs") && !a.empty()) {
        Object holder;
        const Dict* named = resource_dict(frame, "ColorSpace", holder);
        // An unknown colour space leaves the current one, and its colour, in place.
        if (auto cs = ColorSpace::load(doc_, a[0], named)) {
          gs_.fill_cs = cs;
          gs_.fill_c = cs->initial();
          gs_.fill_rgb = cs->kind == ColorSpace::Kind::Pattern ? 0 : cs->to_rgb(gs_.fill_c);
        }
      }
      return;
    case 'C':
      if (is("CS") && !a.empty()) {
        Object holder;
        const Dict* named = resource_dict(frame, "ColorSpace", holder);
        if (auto cs = ColorSpace::load(doc_, a[0], named)) {
          gs_.stroke_cs = cs;
          gs_.stroke_c = cs->initial();
          gs_.stroke_rgb = cs->kind == ColorSpace::Kind::Pattern ? 0 : cs->to_rgb(gs_.stroke_c);
        }
      }
      return;
    case 'm':
      if (len == 1 && a.size() >= 2) {
        path_.push_back(svg::PathSeg::move_to(n(a, 0), n(a, 1)));
        cur_ = start_ = {n(a, 0), n(a, 1)};
      }
      return;
    case 'l':
      if (len == 1 && a.size() >= 2) {
        // Painting empties the path but leaves cur_, so a line without a preceding m starts from
        // the last point.
        if (path_.empty()) path_.push_back(svg::PathSeg::move_to(cur_.x, cur_.y));
        path_.push_back(svg::PathSeg::line_to(n(a, 0), n(a, 1)));
        cur_ = {n(a, 0), n(a, 1)};
      }
      return;
    case 'v':
      if (len == 1 && a.size() >= 4) {
        // v takes the current point as the first control point.
        path_.push_back(svg::PathSeg::cubic_to(cur_.x, cur_.y, n(a, 0), n(a, 1), n(a, 2), n(a, 3)));
        cur_ = {n(a, 2), n(a, 3)};
      }
      return;
    case 'y':
      if (len == 1 && a.size() >= 4) {
        // y takes the end point as the second control point.
        path_.push_back(svg::PathSeg::cubic_to(n(a, 0), n(a, 1), n(a, 2), n(a, 3), n(a, 2), n(a, 3)));
        cur_ = {n(a, 2), n(a, 3)};
      }
      return;
    case 'h':
      if (len == 1) {
        path_.push_back(svg::PathSeg::close());
        cur_ = start_;
      }
      return;
    case 'r':
      if (is("re") && a.size() >= 4) {
        float x = n(a, 0), y = n(a, 1), w = n(a, 2), h = n(a, 3);
        path_.push_back(svg::PathSeg::move_to(x, y));
        path_.push_back(svg::PathSeg::line_to(x + w, y));
        path_.push_back(svg::PathSeg::line_to(x + w, y + h));
        path_.push_back(svg::PathSeg::line_to(x, y + h));
        path_.push_back(svg::PathSeg::close());
        cur_ = start_ = {x, y};
      } else if (is("rg") && a.size() >= 3) {
        // The space has to be replaced first, since set_color converts the operands with whichever
        // one is set.
        gs_.fill_cs = ColorSpace::device(3);
        set_color(true, a, frame, false);
      }
      return;
    case 'R':
      if (is("RG") && a.size() >= 3) {
        gs_.stroke_cs = ColorSpace::device(3);
        set_color(false, a, frame, false);
      }
      return;
    case 'g':
      if (len == 1 && !a.empty()) {
        gs_.fill_cs = ColorSpace::device(1);
        set_color(true, a, frame, false);
      } else if (is("gs") && !a.empty()) {
        Object eg = resource(frame, "ExtGState", a[0].str());
        const Dict* d = eg.as_dict();
        if (!d) return;
        for (const auto& [k, v0] : d->entries) {
          Object v = doc_.deref(v0);
          if (k == "LW") gs_.line_width = float(v.number());
          else if (k == "LC") gs_.cap = uint8_t(std::clamp(v.number_as<int>(), 0, 2));
          else if (k == "LJ") gs_.join = uint8_t(std::clamp(v.number_as<int>(), 0, 2));
          else if (k == "ML") gs_.miter = float(v.number());
          else if (k == "ca") gs_.fill_alpha = std::clamp(float(v.number()), 0.0f, 1.0f);
          else if (k == "CA") gs_.stroke_alpha = std::clamp(float(v.number()), 0.0f, 1.0f);
          else if (k == "BM") gs_.blend = blend_mode(doc_, v);
          else if (k == "SMask") set_soft_mask(v, frame);
          else if (k == "D" && v.as_array() && v.as_array()->size() >= 2) {
            Object pat = doc_.deref((*v.as_array())[0]);
            gs_.dash = pat.as_array() ? numbers(*pat.as_array()) : std::vector<float>{};
            gs_.dash_phase = float(doc_.deref((*v.as_array())[1]).number());
          } else if (k == "Font" && v.as_array() && v.as_array()->size() >= 2) {
            Object fd = doc_.deref((*v.as_array())[0]);
            if (const Dict* fdict = fd.as_dict()) {
              // The font is given as the reference it was written as, not resolved, because the
              // cache is keyed by the object number.
              gs_.font = state_.fonts.get(doc_, (*v.as_array())[0], *fdict);
              gs_.font_size = float(doc_.deref((*v.as_array())[1]).number());
            }
          }
        }
      }
      return;
    case 'G':
      if (len == 1 && !a.empty()) {
        gs_.stroke_cs = ColorSpace::device(1);
        set_color(false, a, frame, false);
      }
      return;
    case 'k':
      if (len == 1 && a.size() >= 4) {
        gs_.fill_cs = ColorSpace::device(4);
        set_color(true, a, frame, false);
      }
      return;
    case 'K':
      if (len == 1 && a.size() >= 4) {
        gs_.stroke_cs = ColorSpace::device(4);
        set_color(false, a, frame, false);
      }
      return;
    case 's':
      if (len == 1) {
        path_.push_back(svg::PathSeg::close());
        paint_path(false, true, 0, frame);
      } else if (is("sc") || is("scn")) {
        // A trailing pattern name is looked for with scn but not with sc.
        set_color(true, a, frame, is("scn"));
      } else if (is("sh") && !a.empty()) {
        paint_shading(resource(frame, "Shading", a[0].str()));
      }
      return;
    case 'S':
      if (len == 1) paint_path(false, true, 0, frame);
      else if (is("SC") || is("SCN")) set_color(false, a, frame, is("SCN"));
      return;
    case 'f':
      if (len == 1 || is("f*")) paint_path(true, false, len == 1 ? raster::nonzero : raster::evenodd, frame);
      return;
    case 'F':
      if (len == 1) paint_path(true, false, raster::nonzero, frame);
      return;
    case 'B':
      if (len == 1 || is("B*")) {
        paint_path(true, true, len == 1 ? raster::nonzero : raster::evenodd, frame);
      } else if (is("BT")) {
        tm_ = tlm_ = Transform{};
        text_clip_.reset();
        text_clip_used_ = false;
      } else if (is("BI")) {
        inline_image(lex, frame);
      }
      return;
    case 'b':
      if (len == 1 || is("b*")) {
        path_.push_back(svg::PathSeg::close());
        paint_path(true, true, len == 1 ? raster::nonzero : raster::evenodd, frame);
      }
      return;
    case 'n':
      // n paints nothing, but a clip set by W is applied and the path is emptied.
      if (len == 1) paint_path(false, false, 0, frame);
      return;
    case 'W':
      if (len == 1) pending_clip_ = raster::nonzero;
      else if (is("W*")) pending_clip_ = raster::evenodd;
      return;
    case 'w':
      if (len == 1 && !a.empty()) gs_.line_width = n(a, 0);
      return;
    case 'J':
      if (len == 1 && !a.empty()) gs_.cap = uint8_t(std::clamp(ni(a, 0), 0, 2));
      return;
    case 'j':
      if (len == 1 && !a.empty()) gs_.join = uint8_t(std::clamp(ni(a, 0), 0, 2));
      return;
    case 'M':
      if (len == 1 && !a.empty()) gs_.miter = n(a, 0);
      return;
    case 'd':
      if (len == 1 && a.size() >= 2) {
        gs_.dash = a[0].as_array() ? numbers(*a[0].as_array()) : std::vector<float>{};
        gs_.dash_phase = n(a, 1);
      }
      return;
    case 'D':
      if (is("Do") && !a.empty()) do_xobject(resource(frame, "XObject", a[0].str()), frame);
      return;
    case 'E':
      if (is("ET")) {
        if (text_clip_used_) {
          // The clip of all the strings shown since BT is applied at once; doing it per string
          // would intersect them and leave little or nothing.
          apply_clip(text_clip_, raster::nonzero);
          text_clip_.reset();
          text_clip_used_ = false;
        }
      }
      return;
    case 'T':
      switch (c1) {
        case 'c': if (!a.empty()) gs_.char_spacing = n(a, 0); return;
        case 'w': if (!a.empty()) gs_.word_spacing = n(a, 0); return;
        case 'z': if (!a.empty()) gs_.hscale = n(a, 0) / 100; return;
        case 'L': if (!a.empty()) gs_.leading = n(a, 0); return;
        case 'r': if (!a.empty()) gs_.render_mode = std::clamp(ni(a, 0), 0, 7); return;
        case 's': if (!a.empty()) gs_.rise = n(a, 0); return;
        case 'f':
          if (a.size() >= 2) {
            Object f = resource(frame, "Font", a[0].str());
            // The unresolved entry lets the font be cached by its object number, while `f`
            // supplies the dictionary to load from.
            const Object* ref = nullptr;
            Object holder;
            if (const Dict* fonts = resource_dict(frame, "Font", holder)) ref = fonts->get(a[0].str());
            if (const Dict* fd = f.as_dict()) gs_.font = state_.fonts.get(doc_, ref ? *ref : f, *fd);
            else gs_.font = nullptr;
            gs_.font_size = n(a, 1);
          }
          return;
        case 'd':
        case 'D':
          if (a.size() >= 2) {
            // "0 -14 TD" sets the leading to 14, so a T* after it moves down by the same distance.
            if (c1 == 'D') gs_.leading = -n(a, 1);
            // Lines move from the start of the current line, tlm_, and not from where the pen
            // stopped after the last string.
            tlm_ = tlm_ * Transform::translate(n(a, 0), n(a, 1));
            tm_ = tlm_;
          }
          return;
        case 'm':
          if (a.size() >= 6) tm_ = tlm_ = Transform{n(a, 0), n(a, 1), n(a, 2), n(a, 3), n(a, 4), n(a, 5)};
          return;
        case '*':
          tlm_ = tlm_ * Transform::translate(0, -gs_.leading);
          tm_ = tlm_;
          return;
        case 'j':
          if (!a.empty() && a[0].type == Object::Type::String) show(a[0].str(), frame);
          return;
        case 'J':
          if (!a.empty() && a[0].as_array()) show_array(*a[0].as_array(), frame);
          return;
        default: return;
      }
    case '\'':
      // The same as T* followed by Tj.
      tlm_ = tlm_ * Transform::translate(0, -gs_.leading);
      tm_ = tlm_;
      if (!a.empty() && a.back().type == Object::Type::String) show(a.back().str(), frame);
      return;
    case '"':
      if (a.size() >= 3) {
        // The first two operands set word and character spacing, which stay in force afterwards;
        // the rest is as for the ' operator.
        gs_.word_spacing = n(a, 0);
        gs_.char_spacing = n(a, 1);
        tlm_ = tlm_ * Transform::translate(0, -gs_.leading);
        tm_ = tlm_;
        if (a[2].type == Object::Type::String) show(a[2].str(), frame);
      }
      return;
    default: return;
  }
}

}  // namespace

// Hands out one shared font per object number. It may be called from several threads at once,
// which is what the mutex is for.
std::shared_ptr<const Font> FontCache::get(const Document& doc, const Object& ref, const Dict& dict) {
  if (ref.type != Object::Type::Reference) return Font::load(doc, dict);  // direct dictionaries are not cached
  uint32_t k = ref.ref.num;
  {
    // The lock is given up before Font::load, so a slow font does not hold up threads that want
    // another one.
    std::lock_guard lock(mutex_);
    if (auto it = fonts_.find(k); it != fonts_.end()) return it->second;
  }
  auto font = Font::load(doc, dict);
  std::lock_guard lock(mutex_);
  // Two threads may have loaded the same font meanwhile. emplace keeps the entry that came first,
  // and both get that one.
  return fonts_.emplace(k, font).first->second;
}

namespace {

// Checks the request, sizes the output and runs a Renderer over the page. render_page and
// paint_page differ only in what they pass here.
base::Result<RenderedPage> run_page(PdfViewState& state, size_t index, float scale, bool text_only, Intent intent,
                                    PaintSink* sink) {
  if (index >= state.pages.size()) return base::fail("pdf: no such page");
  // clamp lets NaN through, so it is replaced beforehand.
  if (std::isnan(scale)) scale = 1.0f;
  scale = std::clamp(scale, 0.01f, 20.0f);
  const PageInfo& page = state.pages[index];
  const float* b = page.box;
  float dw = page.display_width(), dh = page.display_height();
  RenderedPage out;
  // Taking off 0.01 keeps float error from adding a pixel: 612.001 gives 612 instead of 613, while
  // 612.5 still gives 613.
  double pw = std::ceil(double(dw) * scale - 0.01), ph = std::ceil(double(dh) * scale - 0.01);
  // The negated test refuses NaN sizes as well. The product is taken in double, so it cannot wrap,
  // and with both sides at least 1 the limit on it also bounds each of them.
  if (!(pw >= 1 && ph >= 1) || pw * ph > double(max_render_pixels)) return base::fail("pdf: page too large to render");
  out.width = uint32_t(pw);
  out.height = uint32_t(ph);
  // Opaque white is the paper. Text-only and sink runs make no pixels and leave the vector empty.
  if (!text_only && !sink) out.pixels.assign(size_t(out.width) * out.height, 0xFFFFFFFFu);
  const float s = scale;
  Transform base;
  // PDF has y upwards and the device has it downwards. For a box of 0 0 612 792 at scale 2 without
  // rotation, (0, 792) lands on (0, -1584 + 1584) = (0, 0) and (0, 0) on (0, 1584).
  switch (page.rotation) {
    // The corner of the box that lands at the device's origin is the lower left one here, the
    // lower right one at 180 and the upper right one at 270.
    case 90: base = {0, s, s, 0, -b[1] * s, -b[0] * s}; break;
    case 180: base = {-s, 0, 0, s, b[2] * s, -b[1] * s}; break;
    case 270: base = {0, -s, -s, 0, b[3] * s, b[2] * s}; break;
    default: base = {s, 0, 0, -s, -b[0] * s, b[3] * s}; break;
  }
  Renderer r(state, page, text_only, intent, out, sink);
  r.run_page(base);
  return out;
}

}  // namespace

base::Result<RenderedPage> render_page(PdfViewState& state, size_t index, float scale, bool text_only, Intent intent) {
  return run_page(state, index, scale, text_only, intent, nullptr);
}

// Uses the print intent. The returned page has its size and text runs but no pixels; the painting
// has gone to `sink`.
base::Result<RenderedPage> paint_page(PdfViewState& state, size_t index, float scale, PaintSink& sink) {
  return run_page(state, index, scale, false, Intent::Print, &sink);
}

}  // namespace pdf

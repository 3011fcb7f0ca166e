// The 2D canvas: its pixel surface, drawing state, save stack, transforms, fills, clip and hit tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/rc.h"
#include "canvas/mask_cache.h"
#include "canvas/paint.h"
#include "canvas/path.h"
#include "canvas/raster.h"

namespace canvas {

class FontSet;
struct PlacedRun;

// A CSS colour; currentcolor is `current` (the canvas element's colour, when
// there is one).
std::optional<Color> parse_color(std::string_view text, Color current = {0, 0, 0, 1});
std::string serialize_color(Color c);

enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };
enum class TextAlign : uint8_t { Start, End, Left, Right, Center };
enum class TextBaseline : uint8_t { Top, Hanging, Middle, Alphabetic, Ideographic, Bottom };
enum class Direction : uint8_t { Ltr, Rtl, Inherit };

// The keyword states: names are matched exactly and read back as given.
template <typename E>
std::optional<E> parse_keyword(std::string_view name);
template <typename E>
std::string_view keyword_name(E value);

struct CompositeOp {
  uint8_t value = 0;  // 0 source-over … 25 luminosity
  static std::optional<CompositeOp> parse(std::string_view name);
  std::string_view name() const;
  // Whether pixels outside the shape stay as they are: all but source-in,
  // source-out, destination-in, destination-atop and copy.
  constexpr bool bounded() const { return value != 1 && value != 2 && value != 5 && value != 7 && value != 9; }
  bool operator==(const CompositeOp&) const = default;
};

struct FontSpec {
  std::vector<std::string> families{"sans-serif"};
  double size = 10.0;
  uint16_t weight = 400;
  bool italic = false;
  bool small_caps = false;
};
FontSpec default_font();

// Clip coverage for every pixel of the canvas; shared between states, never changed in place.
struct ClipMask {
  // The values of the pixels within the bounds, a row of the bounds at a
  // time; none when the clip hides everything.
  std::vector<float> values;
  IRect bounds{0, 0, 0, 0};  // outside these pixels every value is 0
  // Every value within the bounds is 1, as a rectangle on pixel edges
  // leaves them: a drawing within the bounds is the same without the clip.
  bool whole_within = false;
  size_t stride() const { return size_t(bounds.x1 - bounds.x0); }
  // The values of row y (within the bounds) from column x (within them) on.
  const float* at(int32_t x, int32_t y) const {
    return values.data() + size_t(y - bounds.y0) * stride() + size_t(x - bounds.x0);
  }
  float value(int32_t x, int32_t y) const {
    return x < bounds.x0 || x >= bounds.x1 || y < bounds.y0 || y >= bounds.y1 ? 0.0f : *at(x, y);
  }
};

struct DrawState {
  std::vector<double> dash;
  FontSpec font;
  Paint fill;
  Paint stroke;
  Matrix matrix;
  base::Rc<ClipMask> clip;
  double global_alpha = 1.0;
  double line_width = 1.0;
  double miter_limit = 10.0;
  double line_dash_offset = 0.0;
  Color shadow_color{0, 0, 0, 0};
  double shadow_blur = 0.0;
  double shadow_offset_x = 0.0;
  double shadow_offset_y = 0.0;
  bool image_smoothing = true;
  LineCap line_cap = LineCap::Butt;
  LineJoin line_join = LineJoin::Miter;
  Direction direction = Direction::Inherit;
  TextAlign text_align = TextAlign::Start;
  TextBaseline text_baseline = TextBaseline::Alphabetic;
  CompositeOp composite;
};

// One pixel composited: `source` straight, weighted by k (coverage × global
// alpha), over the premultiplied `pixel`, blended by the clip value when given.
uint32_t composite_pixel(CompositeOp op, Color source, float k, uint32_t pixel, const float* clip);
// The same with a premultiplied source.
uint32_t composite_premul(CompositeOp op, Premul source, float k, uint32_t pixel, const float* clip);

// source-over along a row without a clip, colour i weighted by k_alpha ×
// coverage i, in the arithmetic of composite_premul; the colours are mixed
// from two rows of four planes (PaintSource::sample_planes).
void source_over_planes(const PaintSource::PlaneRows& colours, float k_alpha, const float* coverage, uint32_t* row,
                        size_t n);
// The same with the colours of n packed premultiplied texels, each taken
// as the picture sampler unpacks it: a picture drawn unscaled at whole
// pixels.
void source_over_texels(const uint32_t* texels, float k_alpha, const float* coverage, uint32_t* row, size_t n);

// A shadow leaves out the pixels that the opaque shape drawn over it wholly
// replaces, which gives the pixels of drawing them; a test turns that off
// (for the whole program) to compare the two.
void set_shadow_shortcuts(bool on);

// Compositing a mask visits, row by row, only the columns its scan wrote
// (see Mask::spans), which gives the pixels of visiting them all; a test
// turns that off (for the whole program) to compare the two.
void set_span_shortcuts(bool on);

// A canvas's shared snapshot is its surface itself until a drawing writes
// the surface, which then copies it first (see Canvas::shared_snapshot),
// which gives the pixels of copying the surface for every snapshot; a test
// turns that off (for the whole program) to compare the two.
void set_shared_surfaces(bool on);

// A shape drawn again takes the mask its last scan gave (see MaskCache),
// which gives the pixels of scanning it anew; a test or a bench turns that
// off (for the whole program) to compare the two.
void set_mask_cache(bool on);

struct ImageData;
struct DirtyRect;

// A device rectangle: its corners and the pixels it touches, clamped to the canvas.
struct DeviceRect {
  double x0, y0, x1, y1;
  IRect pixels;
};

// The device-space box a stroke is drawn into (the canvas, and where a shadow
// comes from): pieces of the stroke that cannot reach it are left out, and a
// polygon that covers all of it stands for the whole stroke.
struct CullBox {
  double x0, y0, x1, y1;
};

class Canvas {
 public:
  static constexpr uint32_t kMaxSide = 16384;
  static constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
  static constexpr size_t kMaxSaved = 4096;

  // When the pixels cannot be had the canvas is 0 × 0, draws nothing and
  // allocation_failed() says so.
  Canvas(uint32_t width, uint32_t height);
  void resize(uint32_t width, uint32_t height);
  void reset();
  // Every pixel transparent black, the drawing state as it was; pixels a
  // snapshot shares are left to it rather than copied and cleared.
  void clear_pixels();

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool allocation_failed() const { return allocation_failed_; }
  // Premultiplied 0xAARRGGBB, row-major; good until the next drawing, which
  // may move the canvas onto a copy of them.
  const image::Pixels& pixels() const { return surface_->pixels; }
  // The same to be written: a surface a snapshot shares is copied first,
  // and the snapshot keeps the pixels it had. Every drawing writes through
  // here.
  image::Pixels& written_pixels();
  // Goes up whenever a drawing or a new size changes the pixels (writes
  // through written_pixels() excepted): the display and shared_snapshot() go by it.
  uint64_t version() const { return version_; }
  // The edge crossings every fill so far worked out (Mask::crossings), a measure of the scan work.
  uint64_t crossings_scanned() const { return crossings_scanned_; }
  // Asked now and then while a fill, stroke or clip is worked out and
  // scanned, and during a hit test; when it answers false the work stops,
  // draws nothing (a clip then hides everything, a hit test answers false),
  // and cut_drawings() counts it.
  void set_keep_going(raster::KeepGoing keep_going) { keep_going_ = std::move(keep_going); }
  uint64_t cut_drawings() const { return cut_drawings_; }
  const DrawState& state() const { return state_; }
  size_t saved_count() const { return saved_.size(); }
  Path& path() { return path_; }
  const Path& path() const { return path_; }

  void save();
  void restore();

  void set_transform(double a, double b, double c, double d, double e, double f);
  void transform(double a, double b, double c, double d, double e, double f);
  void translate(double x, double y);
  void scale(double x, double y);
  void rotate(double angle);
  void reset_transform();

  // Setters answer whether the value was taken; a refused one changes nothing.
  bool set_global_alpha(double v);
  bool set_line_width(double v);
  bool set_miter_limit(double v);
  bool set_line_dash_offset(double v);
  bool set_shadow_blur(double v);
  bool set_shadow_offset_x(double v);
  bool set_shadow_offset_y(double v);
  void set_image_smoothing(double v);
  // Colours; currentcolor is `current`, taken as it is when the colour is set.
  bool set_fill_color(std::string_view text, Color current = {0, 0, 0, 1});
  bool set_stroke_color(std::string_view text, Color current = {0, 0, 0, 1});
  bool set_shadow_color(std::string_view text, Color current = {0, 0, 0, 1});
  void set_fill_paint(Paint p);
  void set_stroke_paint(Paint p);
  bool set_composite(std::string_view name);
  bool set_line_cap(std::string_view name);
  bool set_line_join(std::string_view name);
  bool set_text_align(std::string_view name);
  bool set_text_baseline(std::string_view name);
  bool set_direction(std::string_view name);
  // A font shorthand (canvas/text.h); false leaves the font as it was.
  bool set_font(std::string_view text);
  // Refuses a list with a negative or non-finite entry; an odd list is stored twice over.
  bool set_line_dash(const std::vector<double>& segments);

  void begin_path() { path_.clear(); }
  std::optional<DeviceRect> device_rect(double x, double y, double w, double h) const;
  void fill(FillRule rule);
  void fill_rect(double x, double y, double w, double h);
  void clear_rect(double x, double y, double w, double h);
  void clip(FillRule rule);
  // The point is compared with the stored device-space path, untransformed.
  bool is_point_in_path(double x, double y, FillRule rule) const;
  // A device-space path flattened as is_point_in_path flattens it into
  // `shape` (in the room it has), kept by a caller testing it again and
  // again; false (the test counted as cut) when the work was stopped.
  bool hit_shape_of(const Path& path, HitShape& shape) const;
  // is_point_in_path's answer for the path the shape was made of.
  bool is_point_in_shape(const HitShape& shape, double x, double y, FillRule rule) const;

  // Strokes with the stroke paint and the line state; the current path stays.
  void stroke();
  // `path` is in device space (already mapped), as the current path is.
  void stroke_path(const Path& path);
  // A Path2D's user-space path, mapped by the current transform first.
  void stroke_path2d(const Path& user_path);
  void stroke_rect(double x, double y, double w, double h);
  // The point is mapped into user space and tested against the stroke's outline.
  bool is_point_in_stroke(double x, double y) const;
  bool is_point_in_stroke(const Path& path, double x, double y) const;

  // Fills with the paint resolved under the current matrix: nothing when it
  // resolves to nothing, else the shadow (when one shows) and then the shape.
  void fill_polylines(const std::vector<Polyline>& lines, FillRule rule, const Paint& paint);

  // Pixel access (canvas/pixels.h): straight RGBA out and in, outside the
  // transform, clip, alpha and operator; drawImage through all of them.
  std::expected<ImageData, Error> get_image_data(int32_t sx, int32_t sy, int32_t sw, int32_t sh) const;
  // getImageData's bytes written where the caller keeps them: once the
  // rectangle is found good, `place(size)` answers where its size bytes go
  // (nothing: there is no memory for them, a RangeError), and every one of
  // them is written.
  std::expected<void, Error> read_image_data(int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                                             const std::function<uint8_t*(size_t)>& place) const;
  void put_image_data(std::span<const uint8_t> bytes, int32_t width, int32_t height, int32_t dx, int32_t dy,
                      std::optional<DirtyRect> dirty);
  void draw_image(const image::Image& img, double sx, double sy, double sw, double sh, double dx, double dy,
                  double dw, double dh);
  void draw_image_at(const image::Image& img, double dx, double dy);
  // Text in UTF-8 at (x, y) under the font, alignment, baseline and direction;
  // a maxWidth narrows it horizontally, and one not positive and finite draws nothing.
  void fill_text(std::string_view utf8, double x, double y, std::optional<double> max_width);
  void stroke_text(std::string_view utf8, double x, double y, std::optional<double> max_width);
  // The faces of the document the canvas belongs to, looked up before the
  // installed fonts; none by default.
  void set_fonts(std::shared_ptr<const FontSet> fonts) { fonts_ = std::move(fonts); }
  const FontSet* fonts() const { return fonts_.get(); }
  // A copy of the pixels, for drawing the canvas as an image (also onto itself).
  image::Image snapshot() const;
  // The pixels as an image that never changes, shared with the surface:
  // the next drawing copies the surface before it writes while a snapshot
  // is held, so a canvas at rest is held once however many snapshots of it
  // are kept, and a snapshot dropped costs no copy at all.
  std::shared_ptr<const image::Image> shared_snapshot();
  void fill_resolved(const std::vector<Polyline>& lines, FillRule rule, const PaintSource& source);
  // Whether the shadow colour is visible and the shadow is blurred or offset.
  bool has_shadow() const;
  // The device box drawings reach the pixels from: the canvas, and with a
  // shadow also the area its shadow pixels are blurred from.
  CullBox drawn_box() const;

 private:
  void allocate(uint32_t width, uint32_t height);
  // How far beyond a shape its blurred shadow spreads, in pixels.
  int32_t shadow_margin() const;
  // The shadow of the shape; with `above`, the mask of the shape to be drawn
  // over it in an opaque colour, which replaces the pixels it wholly covers.
  void draw_shadow(const std::vector<Polyline>& lines, FillRule rule, const PaintSource& source, const Mask* above);
  // Keeps the memory of a mask's spans (made in mask_spans_) for the next one.
  void keep_span_memory(Mask& mask);
  // Keeps the memory of a mask made in `kept` (mask_values_ or
  // held_values_) for the next one.
  void keep_mask_memory(Mask& mask, std::vector<float>& kept);
  bool draw_glyph_masks(const PlacedRun& p, const Paint& paint, const DrawState* pen);
  // The part of `r` on the canvas (possibly empty).
  IRect on_canvas(IRect r) const {
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, int32_t(width_)), std::min(r.y1, int32_t(height_))};
  }
  // Draws `source` through the coverage the callable writes per row.
  template <typename Cover>
  void composite(IRect rows, Cover cover, const PaintSource& source, CompositeOp op, double alpha);
  void composite_mask(const Mask& mask, const PaintSource& source, CompositeOp op, double alpha);
  void over_mask(const Mask& mask, const Premul& colour, float k_alpha);
  bool operator_mask(const Mask& mask, const Premul& colour, CompositeOp op, float k_alpha);
  void composite_rect(const DeviceRect& r, const PaintSource& source, CompositeOp op, double alpha);
  void over_rect(const DeviceRect& r, const Premul& colour, float k_alpha);
  void over_image_rect(const DeviceRect& r, const PaintSource& source, float k_alpha);

  uint32_t width_ = 0, height_ = 0;
  bool allocation_failed_ = false;
  // The pixels, as an image whose size is the canvas's; shared by the
  // snapshots handed out until a drawing writes it (see written_pixels).
  std::shared_ptr<image::Image> surface_ = std::make_shared<image::Image>();
  Path path_;
  DrawState state_;
  std::vector<DrawState> saved_;
  std::vector<float> coverage_row_;
  std::vector<Premul> colour_row_;
  // The memory of the last mask drawn, kept for the next one (a mask too
  // large for the allocator to keep is mapped afresh and faulted in page by
  // page each time), and that of the last shape held while its shadow was
  // drawn; given up when the canvas changes size.
  std::vector<float> mask_values_, held_values_;
  std::vector<Mask::Span> mask_spans_;  // the memory of the spans of the masks composited alone
  // The masks of shapes drawn again without a shadow; given up when the
  // canvas changes size.
  MaskCache mask_cache_;
  // The room of the last path's polylines filled, kept for the next path.
  std::vector<Polyline> flat_lines_;
  uint64_t version_ = 1;
  uint64_t crossings_scanned_ = 0;
  raster::KeepGoing keep_going_;
  std::shared_ptr<const FontSet> fonts_;
  mutable uint64_t cut_drawings_ = 0;  // hit tests count theirs too
  // The current path as it last was hit-tested, and its flattening, kept
  // while small for tests of the same path after it.
  mutable std::vector<PathCmd> tested_commands_;
  mutable HitShape tested_shape_;
  mutable bool tested_ = false;
};

}  // namespace canvas

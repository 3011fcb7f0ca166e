/*
 * Turns the vertex and patch data of shading types 4 to 7 into a flat list of device-space
 * triangles, then paints them into a 32-bit pixel buffer. load_mesh checks the dictionary, fills a
 * Format and hands a BitReader to the reader for the type; these push triangles through add, which
 * draws on a shared budget. Points are mapped to the device as they are read, so patches can be
 * split by their size in pixels. With a function, vertices carry its input and the colour comes
 * from a 256-entry table while painting; otherwise they carry RGB. paint_mesh has its own
 * allowance, work, counted in pixels.
 */
#include "pdf/mesh.h"

#include <algorithm>
#include <cmath>

#include "pdf/color.h"
#include "pdf/document.h"
#include "pdf/function.h"

namespace pdf {
namespace {

using svg::Point;

// Reads big-endian fields of 1 to 32 bits.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> d) : data_(d) {}
  // read does no bounds check of its own, so callers ask has for the whole record before they read
  // its first field.
  bool has(int bits) const { return pos_ + uint64_t(bits) <= uint64_t(data_.size()) * 8; }
  uint32_t read(int bits) {
    uint64_t v = 0;
    // Coordinates of 8, 16, 24 or 32 bits that start on a byte take this path; it gives the same
    // value as the bit loop below, a byte at a time.
    if ((pos_ & 7) == 0 && (bits & 7) == 0) {  // whole bytes
      for (int i = 0; i < bits; i += 8, pos_ += 8) v = v << 8 | data_[size_t(pos_ >> 3)];
      return uint32_t(v);
    }
    for (int i = 0; i < bits; ++i, ++pos_) v = v << 1 | (data_[size_t(pos_ >> 3)] >> (7 - (pos_ & 7)) & 1);
    return uint32_t(v);
  }
  // Rounds up to the next byte: position 13 becomes 16, while 16 stays 16.
  void align() { pos_ = (pos_ + 7) & ~uint64_t{7}; }

 private:
  std::span<const uint8_t> data_;
  uint64_t pos_ = 0;
};

// What the readers need to decode one record. load_mesh fills and checks it first, and the readers
// index decode without looking at its size.
struct Format {
  int coord_bits = 0, comp_bits = 0, flag_bits = 0;
  int comps = 0;              // colour values per vertex
  std::vector<float> decode;  // xmin xmax ymin ymax then a pair per colour value
  std::shared_ptr<const ColorSpace> cs;
  std::shared_ptr<const Function> fn;
  svg::Transform to_device;
};

// Raw 0 gives lo and the largest raw value gives hi: 8 bits with raw 51 over 0..10 gives 51 * 10 /
// 255 = 2. The shift is done in 64 bits because a coordinate may have 32.
float scaled(uint32_t raw, int bits, float lo, float hi) {
  double max = double((uint64_t{1} << bits) - 1);
  return float(double(lo) + double(raw) * (double(hi) - double(lo)) / max);
}

bool valid_bits(int b, bool coord) {
  if (coord) return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16 || b == 24 || b == 32;
  return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16;
}

// The bits of one point followed by one colour.
int point_bits(const Format& f) { return 2 * f.coord_bits; }
int color_bits(const Format& f) { return f.comps * f.comp_bits; }

Point read_point(BitReader& r, const Format& f) {
  float x = scaled(r.read(f.coord_bits), f.coord_bits, f.decode[0], f.decode[1]);
  float y = scaled(r.read(f.coord_bits), f.coord_bits, f.decode[2], f.decode[3]);
  return f.to_device.map({x, y});
}

// A colour as the vertex keeps it: RGB, or the function's input.
std::array<float, 3> read_color(BitReader& r, const Format& f) {
  // load_mesh refuses more than 32 components, which keeps this array large enough.
  float v[32];
  for (int i = 0; i < f.comps; ++i)
    v[i] = scaled(r.read(f.comp_bits), f.comp_bits, f.decode[size_t(4 + 2 * i)], f.decode[size_t(5 + 2 * i)]);
  // The function is not applied here: blending its input across a triangle and looking up the
  // colour for each pixel differs from blending the corner colours when the function is not
  // linear.
  if (f.fn) return {v[0], 0, 0};
  uint32_t rgb = f.cs->to_rgb(std::span<const float>(v, size_t(f.comps)));
  return {float(rgb >> 16 & 0xFF) / 255, float(rgb >> 8 & 0xFF) / 255, float(rgb & 0xFF) / 255};
}

MeshVertex read_vertex(BitReader& r, const Format& f) {
  MeshVertex v;
  v.p = read_point(r, f);
  auto c = read_color(r, f);
  std::copy(c.begin(), c.end(), v.c);
  return v;
}

// Once the budget is spent further triangles are dropped silently, so callers may add several in a
// row without checking between them.
void add(Mesh& m, const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, uint64_t& budget) {
  if (budget == 0) return;
  --budget;
  m.triangles.push_back({a, b, c});
}

// Type 4: a stream of vertices, each with a flag saying how it joins the triangle before. The last
// three vertices are kept in va, vb and vc, and data that ends inside a triangle adds nothing for
// it.
void free_form(Mesh& m, BitReader& r, const Format& f, uint64_t& budget) {
  const int bits = f.flag_bits + point_bits(f) + color_bits(f);
  MeshVertex va, vb, vc;
  int have = 0;  // vertices of the current triangle read
  // Vertices that make no triangle are read at most three per triangle left.
  for (uint64_t reads = 3 * budget + 3; r.has(bits) && budget > 0 && reads > 0; --reads) {
    uint32_t flag = r.read(f.flag_bits);
    MeshVertex v = read_vertex(r, f);
    r.align();
    if (have < 3) {
      // A new triangle: its first vertex carries flag 0.
      if (have == 0 && flag != 0) continue;
      (have == 0 ? va : have == 1 ? vb : vc) = v;
      if (++have == 3) add(m, va, vb, vc, budget);
      continue;
    }
    // Flag 0 starts afresh, and the next two vertices complete the triangle whatever their flags.
    // After A B C, a vertex D with flag 1 makes B C D and with flag 2 makes A C D. A vertex with a
    // higher flag is read and passed over.
    if (flag == 0) {
      va = v;
      have = 1;
    } else if (flag == 1) {
      va = vb, vb = vc, vc = v;
      add(m, va, vb, vc, budget);
    } else if (flag == 2) {
      vb = vc, vc = v;
      add(m, va, vb, vc, budget);
    }
  }
}

// Type 5: rows of per_row vertices without flags. Just two rows are held at a time, and each pair
// of neighbouring rows gives 2 * (per_row - 1) triangles.
void lattice(Mesh& m, BitReader& r, const Format& f, int per_row, uint64_t& budget) {
  const int bits = point_bits(f) + color_bits(f);
  std::vector<MeshVertex> prev, row;
  while (budget > 0) {
    row.clear();
    while (int(row.size()) < per_row && r.has(bits)) {
      row.push_back(read_vertex(r, f));
      r.align();
    }
    // A last row cut short by the end of the data is dropped whole; this is also how the loop ends
    // when budget is left.
    if (int(row.size()) < per_row) return;
    if (!prev.empty()) {
      for (size_t i = 0; i + 1 < row.size(); ++i) {
        add(m, prev[i], prev[i + 1], row[i], budget);
        add(m, prev[i + 1], row[i + 1], row[i], budget);
      }
    }
    // Swapping keeps both buffers' storage; the old row is cleared at the top of the loop.
    std::swap(prev, row);
  }
}

// Corner colour k belongs to the point at place 3 * k of the order table below: c[1] to p[0][3],
// c[2] to p[3][3], c[3] to p[3][0]. Both tessellate and the edge sharing in patches rely on this.
struct Patch {
  Point p[4][4];              // p[i][j]: i along the second parameter, j along the first
  std::array<float, 3> c[4];  // the corners (0,0), (0,1), (1,1), (1,0)
};

// The order in which a patch's points are stored: the boundary round from
// p[0][0] up p[0][*], then the inner four of a tensor-product patch.
constexpr int order[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                              {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};

Point lin(std::initializer_list<std::pair<float, Point>> terms) {
  Point r{0, 0};
  for (auto [k, q] : terms) r = {r.x + k * q.x, r.y + k * q.y};
  return r;
}

// A Coons patch's inner points, which make the same surface as a tensor
// product.
void coons_interior(Patch& q) {
  // Reads the twelve boundary points, so these must be set first, shared ones included. Each set
  // of weights adds up to 9/9, so moving the boundary moves the inner points by the same amount.
  auto& p = q.p;
  p[1][1] = lin({{-4.f / 9, p[0][0]},
                 {6.f / 9, p[0][1]},
                 {6.f / 9, p[1][0]},
                 {-2.f / 9, p[0][3]},
                 {-2.f / 9, p[3][0]},
                 {3.f / 9, p[3][1]},
                 {3.f / 9, p[1][3]},
                 {-1.f / 9, p[3][3]}});
  p[1][2] = lin({{-4.f / 9, p[0][3]},
                 {6.f / 9, p[0][2]},
                 {6.f / 9, p[1][3]},
                 {-2.f / 9, p[0][0]},
                 {-2.f / 9, p[3][3]},
                 {3.f / 9, p[3][2]},
                 {3.f / 9, p[1][0]},
                 {-1.f / 9, p[3][0]}});
  p[2][1] = lin({{-4.f / 9, p[3][0]},
                 {6.f / 9, p[3][1]},
                 {6.f / 9, p[2][0]},
                 {-2.f / 9, p[3][3]},
                 {-2.f / 9, p[0][0]},
                 {3.f / 9, p[0][1]},
                 {3.f / 9, p[2][3]},
                 {-1.f / 9, p[0][3]}});
  p[2][2] = lin({{-4.f / 9, p[3][3]},
                 {6.f / 9, p[3][2]},
                 {6.f / 9, p[2][3]},
                 {-2.f / 9, p[3][0]},
                 {-2.f / 9, p[0][3]},
                 {3.f / 9, p[2][0]},
                 {3.f / 9, p[0][2]},
                 {-1.f / 9, p[0][0]}});
}

// The four weights of a cubic at t, which add up to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
void bernstein(float t, float b[4]) {
  float s = 1 - t;
  b[0] = s * s * s, b[1] = 3 * t * s * s, b[2] = 3 * t * t * s, b[3] = t * t * t;
}

// Splits a patch into a grid fine enough for its size on the device.
void tessellate(Mesh& m, const Patch& q, uint64_t& budget) {
  // The box around the control points stands for the patch's size, since the surface stays inside
  // their convex hull.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto& row : q.p)
    for (const Point& p : row) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        --budget;  // a patch off every number still counts, so that junk ends
        return;
      }
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  constexpr int max_steps = 48;
  // A patch whose size is not a number (NaN corners) takes the fewest steps.
  float span = std::ceil(std::max(x1 - x0, y1 - y0) / 3);
  // About one step per three pixels, at most 48: a patch 100 pixels wide gets ceil(33.3) = 34
  // steps and 2 * 34 * 34 = 2312 triangles. The loop below then lowers n to what the budget
  // allows; with 100 triangles left it stops at 7, which needs 98.
  int n = std::isnan(span) ? 1 : int(std::clamp(span, 1.0f, float(max_steps)));
  while (n > 1 && uint64_t(2 * n * n) > budget) --n;
  // One row of n + 1 vertices per value of v, so the vertex for (a, b) is at a * (n + 1) + b.
  std::vector<MeshVertex> grid(size_t((n + 1) * (n + 1)));
  for (int a = 0; a <= n; ++a) {
    float v = float(a) / float(n), bv[4];
    bernstein(v, bv);
    for (int b = 0; b <= n; ++b) {
      float u = float(b) / float(n), bu[4];
      bernstein(u, bu);
      MeshVertex& out = grid[size_t(a * (n + 1) + b)];
      Point s{0, 0};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          float k = bv[i] * bu[j];
          s = {s.x + k * q.p[i][j].x, s.y + k * q.p[i][j].y};
        }
      out.p = s;
      // The corner colours blend bilinearly over (first, second) = (u, v).
      for (int k = 0; k < 3; ++k)
        out.c[k] = (1 - u) * (1 - v) * q.c[0][size_t(k)] + u * (1 - v) * q.c[1][size_t(k)] + u * v * q.c[2][size_t(k)] +
                   (1 - u) * v * q.c[3][size_t(k)];
    }
  }
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      const MeshVertex& g00 = grid[size_t(a * (n + 1) + b)];
      const MeshVertex& g01 = grid[size_t(a * (n + 1) + b + 1)];
      const MeshVertex& g10 = grid[size_t((a + 1) * (n + 1) + b)];
      const MeshVertex& g11 = grid[size_t((a + 1) * (n + 1) + b + 1)];
      add(m, g00, g01, g11, budget);
      add(m, g00, g11, g10, budget);
    }
}

// Types 6 and 7: patches of 12 or 16 points. Every patch read takes at least one from the budget,
// even one with points that are not finite.
void patches(Mesh& m, BitReader& r, const Format& f, bool tensor, uint64_t& budget) {
  const int full = tensor ? 16 : 12;
  Patch prev;
  bool have_prev = false;
  while (budget > 0 && r.has(f.flag_bits)) {
    uint32_t flag = r.read(f.flag_bits);
    // A first patch has no neighbour to share a side with. The flag also decides how long the
    // record is, so after a bad one the start of the next patch is unknown and reading ends.
    if (flag > 3 || (flag != 0 && !have_prev)) return;
    const int points = flag == 0 ? full : full - 4, colors = flag == 0 ? 4 : 2;
    if (!r.has(points * point_bits(f) + colors * color_bits(f))) return;
    Patch q;
    int first = 0, first_color = 0;
    if (flag != 0) {
      // The shared side of the previous patch becomes this one's first.
      const int from = 3 * int(flag);
      // Flag 2 copies places 6 to 9 of the order table, p[3][3] to p[3][0], into p[0][0] to
      // p[0][3], with colours c[2] and c[3]. Flag 3 starts at 9 and needs the wrap at 12 to get
      // back to p[0][0].
      for (int k = 0; k < 4; ++k) {
        const int* src = order[(from + k) % 12];
        q.p[order[k][0]][order[k][1]] = prev.p[src[0]][src[1]];
      }
      q.c[0] = prev.c[flag];
      q.c[1] = prev.c[(flag + 1) % 4];
      first = 4;
      first_color = 2;
    }
    for (int k = first; k < first + points; ++k) q.p[order[k][0]][order[k][1]] = read_point(r, f);
    for (int k = first_color; k < 4; ++k) q.c[k] = read_color(r, f);
    r.align();
    if (!tensor) coons_interior(q);
    tessellate(m, q, budget);
    // Kept even if the patch gave no triangles, as the next one may still share its side.
    prev = q;
    have_prev = true;
  }
}

}  // namespace

// Returns nothing when the dictionary is unusable. Data that is short or breaks off still gives a
// mesh, with the triangles made so far or none at all.
std::optional<Mesh> load_mesh(const Document& doc, const Dict& d, std::span<const uint8_t> data,
                              const svg::Transform& to_device, uint64_t& budget) {
  const int type = d.get_resolved(doc, "ShadingType").number_as<int>();
  if (type < 4 || type > 7) return std::nullopt;
  Format f;
  f.to_device = to_device;
  f.cs = ColorSpace::load(doc, d.get_resolved(doc, "ColorSpace"), nullptr);
  if (!f.cs || f.cs->kind == ColorSpace::Kind::Pattern) return std::nullopt;
  if (Object fo = d.get_resolved(doc, "Function"); fo.type != Object::Type::Null) {
    f.fn = Function::load(doc, fo);
    if (!f.fn) return std::nullopt;
  }
  // With a function each vertex stores one number, its input, however many components the colour
  // space has.
  f.comps = f.fn ? 1 : f.cs->components;
  f.coord_bits = d.get_resolved(doc, "BitsPerCoordinate").number_as<int>();
  f.comp_bits = d.get_resolved(doc, "BitsPerComponent").number_as<int>();
  f.flag_bits = type == 5 ? 0 : d.get_resolved(doc, "BitsPerFlag").number_as<int>();
  if (!valid_bits(f.coord_bits, true) || !valid_bits(f.comp_bits, false) || f.comps < 1 || f.comps > 32)
    return std::nullopt;
  if (type != 5 && f.flag_bits != 2 && f.flag_bits != 4 && f.flag_bits != 8) return std::nullopt;
  if (Object dec = d.get_resolved(doc, "Decode"); dec.as_array()) f.decode = numbers(*dec.as_array());
  // Two pairs for x and y, then one per colour value: three components without a function need 10
  // numbers.
  if (f.decode.size() < size_t(4 + 2 * f.comps)) return std::nullopt;
  for (float v : f.decode)
    if (!std::isfinite(v)) return std::nullopt;

  Mesh m;
  if (f.fn) {
    m.parametric = true;
    m.t0 = f.decode[4];
    m.t1 = f.decode[5];
    // Entry i holds the colour at t0 + (t1 - t0) * i / 255, so the function runs 256 times per
    // mesh and not once per pixel.
    m.table.resize(256);
    std::vector<float> out;
    for (int i = 0; i < 256; ++i) {
      float t = m.t0 + (m.t1 - m.t0) * float(i) / 255;
      f.fn->eval(std::span<const float>(&t, 1), out);
      m.table[size_t(i)] = f.cs->to_rgb(out);
    }
  }
  BitReader r(data);
  if (type == 4) {
    free_form(m, r, f, budget);
  } else if (type == 5) {
    int per_row = d.get_resolved(doc, "VerticesPerRow").number_as<int>();
    // A row longer than the triangles left could fill is not read at all.
    if (per_row < 2 || uint64_t(per_row) > budget / 2 + 2) return std::nullopt;
    lattice(m, r, f, per_row, budget);
  } else {
    patches(m, r, f, type == 7, budget);
  }
  return m;
}

namespace {

// Fills one triangle: the pixels whose centres it holds, each coloured by
// the plane through its corners' values.
void triangle(const Mesh& mesh, const std::array<MeshVertex, 3>& t, std::span<uint32_t> pixels, uint32_t width,
              const svg::raster::ClipMask* clip, svg::raster::ClipRect rect, float alpha, uint64_t& work) {
  std::array<const MeshVertex*, 3> v{&t[0], &t[1], &t[2]};
  for (const MeshVertex* p : v)
    if (!std::isfinite(p->p.x) || !std::isfinite(p->p.y)) return;
  // Sorted by y, then x, so that a side shared by two triangles is cut the
  // same way in both.
  std::sort(v.begin(), v.end(), [](const MeshVertex* a, const MeshVertex* b) {
    return a->p.y < b->p.y || (a->p.y == b->p.y && a->p.x < b->p.x);
  });
  const Point a = v[0]->p, b = v[1]->p, c = v[2]->p;
  const double det = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
  // Twice the signed area. Written as a negated comparison so that NaN is turned away along with
  // flat triangles, before the divisions by det.
  if (!(std::fabs(det) > 1e-9)) return;
  const float xmin = std::min({a.x, b.x, c.x}), xmax = std::max({a.x, b.x, c.x});
  // A row counts when its centre lies in [a.y, c.y). From 2.5 to 4.5 these are rows 2 and 3; row
  // 4, centred on 4.5, is left to a triangle that starts there, so no row on a shared side is
  // painted twice.
  const int64_t ry0 = std::max<int64_t>(rect.y0, int64_t(std::ceil(double(a.y) - 0.5)));
  const int64_t ry1 = std::min<int64_t>(rect.y1, int64_t(std::ceil(double(c.y) - 0.5)));
  const int64_t rx0 = std::max<int64_t>(rect.x0, int64_t(std::floor(xmin))),
                rx1 = std::min<int64_t>(rect.x1, int64_t(std::ceil(xmax)));
  if (ry0 >= ry1 || rx0 >= rx1) return;
  // Charged by the clipped bounding box, not the pixels filled; the extra 1 makes the smallest
  // triangles count too. A box of 10 by 20 costs 201.
  const uint64_t cost = uint64_t(ry1 - ry0) * uint64_t(rx1 - rx0) + 1;
  if (cost > work) {
    // Zero also makes paint_mesh stop, so smaller triangles later in the list are not painted
    // either.
    work = 0;
    return;
  }
  work -= cost;
  // Each value is a plane k0·x + k1·y + k2.
  const int channels = mesh.parametric ? 1 : 3;
  double k[3][3];
  for (int ch = 0; ch < channels; ++ch) {
    double va = v[0]->c[ch], vb = v[1]->c[ch], vc = v[2]->c[ch];
    // The slopes in x and y that make the plane meet the values at all three corners; k[ch][2]
    // then fixes it to the value at a.
    k[ch][0] = ((vb - va) * (c.y - a.y) - (vc - va) * (b.y - a.y)) / det;
    k[ch][1] = ((vc - va) * (b.x - a.x) - (vb - va) * (c.x - a.x)) / det;
    k[ch][2] = va - k[ch][0] * a.x - k[ch][1] * a.y;
  }
  auto cross = [](Point p, Point q, double y) { return p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y); };
  const float span_t = mesh.t1 - mesh.t0;
  for (int64_t y = ry0; y < ry1; ++y) {
    const double yc = double(y) + 0.5;
    // Side a-c spans every row, while the other edge changes from a-b to b-c at b.y. The half-open
    // row range means the chosen side never has equal y at both ends, so cross does not divide by
    // zero, even with a flat top or bottom.
    double xl = cross(a, c, yc);
    double xr = yc < b.y ? cross(a, b, yc) : cross(b, c, yc);
    if (xl > xr) std::swap(xl, xr);
    const int64_t x0 = std::max<int64_t>(rx0, int64_t(std::ceil(xl - 0.5)));
    const int64_t x1 = std::min<int64_t>(rx1, int64_t(std::ceil(xr - 0.5)));
    if (x0 >= x1) continue;
    // The values at the first pixel's centre, then a step per pixel.
    const double xc = double(x0) + 0.5;
    float val[3], step[3];
    for (int ch = 0; ch < channels; ++ch) {
      val[ch] = float(k[ch][0] * xc + k[ch][1] * yc + k[ch][2]);
      step[ch] = float(k[ch][0]);
    }
    const size_t row = size_t(y) * width;
    for (int64_t x = x0; x < x1; ++x) {
      const size_t at = row + size_t(x);
      // The clip mask is indexed like the pixels, so its rows must be width entries long.
      float cov = clip ? alpha * clip->coverage[at] : alpha;
      uint32_t rgb = 0;
      if (cov > 0) {
        if (mesh.parametric) {
          // Maps t0..t1 onto entries 0..255. When t0 equals t1 the division is avoided and entry 0
          // is used.
          float u = span_t != 0 ? (val[0] - mesh.t0) * (255 / span_t) : 0;
          rgb = mesh.table[size_t(std::clamp(u + 0.5f, 0.0f, 255.0f))];
        } else {
          for (int ch = 0; ch < 3; ++ch) rgb = rgb << 8 | uint32_t(std::clamp(val[ch] * 255 + 0.5f, 0.0f, 255.0f));
        }
      }
      // Must come before the skips below, or pixels hidden by the clip would shift the colours of
      // those after them.
      for (int ch = 0; ch < channels; ++ch) val[ch] += step[ch];
      if (cov <= 0) continue;
      if (cov >= 1) {
        pixels[at] = 0xFF000000u | rgb;
        continue;
      }
      // An opaque colour at coverage `cov` over what is there.
      const uint32_t w = uint32_t(cov * 256 + 0.5f);
      // The top byte is blended like the colours: coverage 0.5 gives w = 128, and white over an
      // all-zero pixel gives 127 in all four bytes.
      const uint32_t src = 0xFF000000u | rgb, dst = pixels[at];
      uint32_t out = 0;
      for (int s = 0; s < 32; s += 8) out |= (((src >> s & 0xFF) * w + (dst >> s & 0xFF) * (256 - w)) >> 8) << s;
      pixels[at] = out;
    }
  }
}

}  // namespace

// Paints in list order, so later triangles cover earlier ones. The rectangle is cut to the buffer
// first, because triangle checks no index against the buffer's size.
void paint_mesh(const Mesh& mesh, std::span<uint32_t> pixels, uint32_t width, uint32_t height,
                const svg::raster::ClipMask* clip, svg::raster::ClipRect rect, float alpha, uint64_t& work) {
  rect.x1 = std::min(rect.x1, width);
  rect.y1 = std::min(rect.y1, height);
  if (pixels.size() < size_t(width) * height) return;
  for (const auto& t : mesh.triangles) {
    if (work == 0) return;
    triangle(mesh, t, pixels, width, clip, rect, alpha, work);
  }
}

}  // namespace pdf

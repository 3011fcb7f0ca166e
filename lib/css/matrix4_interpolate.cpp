// Interpolation of 4×4 transform matrices: each is decomposed into
// perspective, translation, scale, skew and a rotation quaternion; those are
// mixed (the quaternion along the sphere) and the result recomposed.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "css/transform.h"

namespace css {

namespace {

// The matrix as decomposition writes it: s[i] is the image of the i-th
// basis vector (column i of our column-vector matrix), s[3] the translation.
using Grid = std::array<std::array<double, 4>, 4>;
using Vec3 = std::array<double, 3>;

// Transposes, so that a grid row is the image of a basis vector; matrix_of turns it back.
Grid grid_of(const Matrix4& m) {
  Grid s;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) s[i][j] = m.m[j][i];
  return s;
}

// Entries within rounding of 0 are 0.
Matrix4 matrix_of(const Grid& s) {
  Matrix4 m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[j][i] = std::fabs(s[i][j]) < 1e-12 ? 0 : s[i][j];
  return m;
}

// With vectors as rows, the left factor acts first: product(rotation, s) rotates and then applies
// what s already holds.
Grid product(const Grid& a, const Grid& b) {
  Grid out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) out[i][j] += a[i][k] * b[k][j];
  return out;
}

Grid identity() {
  Grid g{};
  for (int i = 0; i < 4; ++i) g[i][i] = 1;
  return g;
}

// The determinant of three chosen rows and columns, expanded along r0; inverse uses it for the
// minors.
double det3(const Grid& s, int r0, int r1, int r2, int c0, int c1, int c2) {
  return s[r0][c0] * (s[r1][c1] * s[r2][c2] - s[r1][c2] * s[r2][c1]) -
         s[r0][c1] * (s[r1][c0] * s[r2][c2] - s[r1][c2] * s[r2][c0]) +
         s[r0][c2] * (s[r1][c0] * s[r2][c1] - s[r1][c1] * s[r2][c0]);
}

// The inverse by cofactors; nothing for a singular matrix.
std::optional<Grid> inverse(const Grid& s) {
  Grid cof;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      int r[3], c[3], nr = 0, nc = 0;
      for (int k = 0; k < 4; ++k) {
        if (k != i) r[nr++] = k;
        if (k != j) c[nc++] = k;
      }
      cof[i][j] = ((i + j) % 2 ? -1 : 1) * det3(s, r[0], r[1], r[2], c[0], c[1], c[2]);
    }
  }
  double det = 0;
  for (int j = 0; j < 4; ++j) det += s[0][j] * cof[0][j];
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  Grid inv;
  // The swapped indices are needed: the inverse is the transposed cofactor matrix over the
  // determinant.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) inv[i][j] = cof[j][i] / det;
  return inv;
}

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 scaled(const Vec3& v, double k) { return {v[0] * k, v[1] * k, v[2] * k}; }
Vec3 combine(const Vec3& a, const Vec3& b, double ka, double kb) {
  return {a[0] * ka + b[0] * kb, a[1] * ka + b[1] * kb, a[2] * ka + b[2] * kb};
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The defaults are the parts of the identity matrix. skew holds xy, xz and yz in that order; the
// quaternion is x, y, z, w, and recompose needs it to have length 1.
struct Decomposed {
  std::array<double, 4> perspective{0, 0, 0, 1};
  Vec3 translate{0, 0, 0}, scale{1, 1, 1}, skew{0, 0, 0};
  std::array<double, 4> quaternion{0, 0, 0, 1};
};

std::optional<Decomposed> decompose(Grid s) {
  if (s[3][3] == 0) return std::nullopt;
  const double w = s[3][3];
  for (auto& row : s)
    for (double& v : row) v /= w;
  Grid flat = s;
  // flat is the matrix without its perspective. It must be invertible even when there is no
  // perspective, so a matrix that collapses an axis is given up here.
  for (int i = 0; i < 3; ++i) flat[i][3] = 0;
  flat[3][3] = 1;
  std::optional<Grid> flat_inverse = inverse(flat);
  if (!flat_inverse) return std::nullopt;
  Decomposed d;
  if (s[0][3] != 0 || s[1][3] != 0 || s[2][3] != 0) {
    // The perspective row solved for: rhs times the inverse.
    const double rhs[4] = {s[0][3], s[1][3], s[2][3], s[3][3]};
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += rhs[k] * (*flat_inverse)[j][k];
      d.perspective[j] = sum;
    }
  }
  for (int i = 0; i < 3; ++i) d.translate[i] = s[3][i];
  std::array<Vec3, 3> row;
  for (int i = 0; i < 3; ++i) row[i] = {s[i][0], s[i][1], s[i][2]};
  // Gram-Schmidt: a row's length is its scale, and its part along earlier rows is its skew. Skews
  // are divided by their row's scale because recompose scales last. Beside (1,0,0), the row
  // (1,2,0) has dot 1, leaving (0,2,0), scale 2 and skew 0.5; 2 × ((0,1,0) + 0.5 × (1,0,0)) gives
  // it back.
  d.scale[0] = length(row[0]);
  if (d.scale[0] == 0) return std::nullopt;
  row[0] = scaled(row[0], 1 / d.scale[0]);
  d.skew[0] = dot(row[0], row[1]);
  row[1] = combine(row[1], row[0], 1, -d.skew[0]);
  d.scale[1] = length(row[1]);
  if (d.scale[1] == 0) return std::nullopt;
  row[1] = scaled(row[1], 1 / d.scale[1]);
  d.skew[0] /= d.scale[1];
  d.skew[1] = dot(row[0], row[2]);
  row[2] = combine(row[2], row[0], 1, -d.skew[1]);
  d.skew[2] = dot(row[1], row[2]);
  row[2] = combine(row[2], row[1], 1, -d.skew[2]);
  d.scale[2] = length(row[2]);
  if (d.scale[2] == 0) return std::nullopt;
  row[2] = scaled(row[2], 1 / d.scale[2]);
  d.skew[1] /= d.scale[2];
  d.skew[2] /= d.scale[2];
  // A mirrored frame: every axis flips.
  if (dot(row[0], cross(row[1], row[2])) < 0) {
    // A quaternion can't hold a mirroring. Negating three rows makes the frame a rotation, and
    // negating the scales keeps their products: scaleX(-1) becomes scale -1,-1,-1 with a half turn
    // about x.
    for (int i = 0; i < 3; ++i) {
      d.scale[i] = -d.scale[i];
      row[i] = scaled(row[i], -1);
    }
  }
  // Rounding leaves about 1e-16 where a component is 0, which the square
  // root would raise to 1e-8.
  auto half_root = [](double v) { return v < 1e-15 ? 0.0 : 0.5 * std::sqrt(v); };
  auto& q = d.quaternion;
  q[0] = half_root(1 + row[0][0] - row[1][1] - row[2][2]);
  q[1] = half_root(1 - row[0][0] + row[1][1] - row[2][2]);
  q[2] = half_root(1 - row[0][0] - row[1][1] + row[2][2]);
  q[3] = half_root(1 + row[0][0] + row[1][1] + row[2][2]);
  // The roots give magnitudes only. With w taken as non-negative, the signs come from off-diagonal
  // pairs: in recompose, entry [1][2] minus [2][1] is 4xw, so x is negative when [2][1] is the
  // larger.
  if (row[2][1] > row[1][2]) q[0] = -q[0];
  if (row[0][2] > row[2][0]) q[1] = -q[1];
  if (row[1][0] > row[0][1]) q[2] = -q[2];
  return d;
}

Grid recompose(const Decomposed& d) {
  Grid s = identity();
  for (int i = 0; i < 4; ++i) s[i][3] = d.perspective[i];
  // i runs over the perspective column too, so [3][3] gains translate times perspective, which
  // decompose solved for.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) s[3][i] += d.translate[j] * s[j][i];
  const double x = d.quaternion[0], y = d.quaternion[1], z = d.quaternion[2], w = d.quaternion[3];
  Grid rotation = identity();
  // Rows are the images of the basis vectors, as decompose read them.
  rotation[0][0] = 1 - 2 * (y * y + z * z);
  rotation[0][1] = 2 * (x * y + z * w);
  rotation[0][2] = 2 * (x * z - y * w);
  rotation[1][0] = 2 * (x * y - z * w);
  rotation[1][1] = 1 - 2 * (x * x + z * z);
  rotation[1][2] = 2 * (y * z + x * w);
  rotation[2][0] = 2 * (x * z + y * w);
  rotation[2][1] = 2 * (y * z - x * w);
  rotation[2][2] = 1 - 2 * (x * x + y * y);
  s = product(rotation, s);
  const std::pair<int, int> kSkews[3] = {{2, 1}, {2, 0}, {1, 0}};
  const double skews[3] = {d.skew[2], d.skew[1], d.skew[0]};
  // The yz shear must come first, while row 1 is still free of xy; otherwise row 2 would also pick
  // up a share of row 0 through row 1.
  for (int k = 0; k < 3; ++k) {
    if (skews[k] == 0) continue;
    Grid shear = identity();
    shear[kSkews[k].first][kSkews[k].second] = skews[k];
    s = product(shear, s);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) s[i][j] *= d.scale[i];
  return s;
}

}  // namespace

// Fails when either matrix can't be decomposed. t is not clamped, so values outside 0 to 1
// extrapolate.
std::optional<Matrix4> interpolate_matrix4(const Matrix4& from, const Matrix4& to, double t) {
  std::optional<Decomposed> a = decompose(grid_of(from)), b = decompose(grid_of(to));
  if (!a || !b) return std::nullopt;
  Decomposed out;
  auto lerp = [t](double x, double y) { return x + (y - x) * t; };
  for (int i = 0; i < 3; ++i) {
    out.translate[i] = lerp(a->translate[i], b->translate[i]);
    out.scale[i] = lerp(a->scale[i], b->scale[i]);
    out.skew[i] = lerp(a->skew[i], b->skew[i]);
  }
  for (int i = 0; i < 4; ++i) out.perspective[i] = lerp(a->perspective[i], b->perspective[i]);
  // Along the sphere between the two rotations.
  const auto& qa = a->quaternion;
  const auto& qb = b->quaternion;
  double p = std::clamp(qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3], -1.0, 1.0);
  // The rotations are the same, and the division below would be by zero.
  if (std::fabs(p) >= 1) {
    out.quaternion = qa;
  } else {
    double theta = std::acos(p);
    // From no rotation to 90° about z at t 0.5, p is 0.707 and theta 45°, so w and k are both
    // 0.541. The result has z 0.383 and w 0.924, a 45° turn.
    double w = std::sin(t * theta) / std::sqrt(1 - p * p);
    double k = std::cos(t * theta) - p * w;
    for (int i = 0; i < 4; ++i) out.quaternion[i] = qa[i] * k + qb[i] * w;
  }
  return matrix_of(recompose(out));
}

}  // namespace css

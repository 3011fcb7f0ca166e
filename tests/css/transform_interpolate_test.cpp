// Transform lists with 3D functions mixed by animations: 4×4 matrices
// decomposed and recomposed, lists paired step by step or mixed whole.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "css/anim.h"
#include "css/transform.h"
#include "css/values.h"
#include "values_test_util.h"

namespace {

css::TransformList computed_transform(const std::string& text) {
  if (text == "none") {
    css::TransformList none;
    none.x.kind = css::kMarkerKind;
    return none;
  }
  auto values = valuetest::values_of(text.c_str());
  auto list = css::parse_transform(css::non_whitespace(values));
  EXPECT_TRUE(list) << text;
  return css::compute_transform(list.value_or(css::SpecifiedTransformList{}), css::LengthContext{});
}

css::Matrix4 matrix_of(const css::TransformList& list) {
  if (list.three_d) return list.three_d->compose(100, 50);
  css::Matrix4 m;
  css::Matrix2 l = css::to_matrix(list.functions);
  m.m[0][0] = l.a, m.m[1][0] = l.b, m.m[0][1] = l.c, m.m[1][1] = l.d;
  m.m[0][3] = list.x.resolve(100), m.m[1][3] = list.y.resolve(50);
  return m;
}

css::Matrix4 turn(double x, double y, double z, double degrees) {
  std::ostringstream text;
  text << "rotate3d(" << x << ", " << y << ", " << z << ", " << degrees << "deg)";
  return computed_transform(text.str()).three_d->compose(0, 0);
}

// Decomposing and recomposing gives the matrix back at either end (scaled
// to a w-w entry of 1, the same map), for products of perspective,
// translation, rotation about any axis, skew and scale (mirrored too).
TEST(TransformInterpolate, EndsAreTheMatricesMixed) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  auto random_matrix = [&] {
    css::Matrix4 p, t, s, k;
    p.m[3][2] = u(rng) * 0.01;
    t.m[0][3] = u(rng) * 100, t.m[1][3] = u(rng) * 100, t.m[2][3] = u(rng) * 100;
    s.m[0][0] = 0.5 + std::fabs(u(rng)), s.m[1][1] = u(rng) < -0.5 ? -1.5 : 1.2, s.m[2][2] = 0.3 + std::fabs(u(rng));
    k.m[0][1] = u(rng) * 0.5;
    return p * t * turn(u(rng), u(rng), u(rng) + 1.5, u(rng) * 170) * k * s;
  };
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    css::Matrix4 a = random_matrix(), b = random_matrix();
    for (double t : {0.0, 1.0}) {
      std::optional<css::Matrix4> m = css::interpolate_matrix4(a, b, t);
      ASSERT_TRUE(m);
      const css::Matrix4& want = t == 0 ? a : b;
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          EXPECT_NEAR(m->m[r][c], want.m[r][c] / want.m[3][3], 1e-9) << r << "," << c << " at " << t;
        }
      }
    }
  }
  css::Matrix4 flat;
  flat.m[2][2] = 0;
  EXPECT_FALSE(css::interpolate_matrix4(flat, css::Matrix4{}, 0.5));
}

// Lists mixed as headless Chromium mixes them (its matrices at a quarter
// and at half way, read back through getComputedStyle): functions of one
// kind pair up (rotations about different axes along the sphere, a
// missing function as the identity of its kind), other lists mix whole.
TEST(TransformInterpolate, ListsMixAsChromiumMixesThem) {
  const struct {
    const char* from;
    const char* to;
    double t;
    std::vector<double> want;  // column by column
  } kCases[] = {
      {"none", "rotateX(90deg)", 0.25, {1, 0, 0, 0, 0, 0.92388, 0.382683, 0, 0, -0.382683, 0.92388, 0, 0, 0, 0, 1}},
      {"rotateY(0deg)", "rotateY(180deg)", 0.5, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {"rotateX(20deg)", "rotateY(50deg)", 0.5,
       {0.905626, 0.038777, -0.4223, 0, 0.038777, 0.984067, 0.173518, 0, 0.4223, -0.173518, 0.889693, 0, 0, 0, 0, 1}},
      {"translate3d(10px, 20px, 30px)", "translate3d(50px, -20px, -30px)", 0.25,
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 10, 15, 1}},
      {"perspective(200px) rotateY(40deg)", "perspective(400px) rotateY(-40deg)", 0.25,
       {0.939693, 0, -0.34202, 0.00149634, 0, 1, 0, 0, 0.34202, 0, 0.939693, -0.00411116, 0, 0, 0, 1}},
      {"scale3d(1, 1, 1)", "scale3d(2, 3, 4)", 0.25, {1.25, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 1.75, 0, 0, 0, 0, 1}},
      {"translateX(10px) rotateY(30deg)", "translateX(50px) rotate(10deg)", 0.5,
       {0.961991, 0.08715, -0.258802, 0, -0.08715, 0.996129, 0.0114958, 0, 0.258802, 0.0114958, 0.965862, 0, 30, 0, 0,
        1}},
      {"rotate3d(1, 1, 0, 60deg)", "rotate3d(0, 1, 1, -60deg)", 0.25,
       {0.91403, -0.086214, -0.396378, 0, 0.290631, 0.820869, 0.491639, 0, 0.282988, -0.564572, 0.775355, 0, 0, 0, 0,
        1}},
      {"matrix3d(1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1)", "none", 0.25,
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3.75, 4.5, 5.25, 1}},
      {"rotateY(45deg) translateZ(20px)", "rotateY(-45deg) translateZ(20px)", 0.25,
       {0.92388, 0, -0.382683, 0, 0, 1, 0, 0, 0.382683, 0, 0.92388, 0, 7.65367, 0, 18.4776, 1}},
      {"skewX(20deg) rotateX(30deg)", "rotateY(30deg)", 0.25,
       {0.991263, 0.025917, -0.129332, 0, 0.260257, 0.929251, 0.353052, 0, -0.00596449, -0.387164, 0.932039, 0, 0, 0,
        0, 1}},
      {"rotate(30deg)", "rotateX(60deg)", 0.5,
       {0.963525, 0.258176, 0.0704647, 0, -0.258176, 0.827398, 0.498757, 0, 0.0704647, -0.498757, 0.863873, 0, 0, 0, 0,
        1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    css::AnimatableValue from{computed_transform(c.from)}, to{computed_transform(c.to)};
    css::AnimatableValue mixed = css::AnimatableValue::interpolate(from, to, c.t);
    const auto& list = std::get<css::TransformList>(mixed.payload);
    ASSERT_TRUE(list.three_d);
    css::Matrix4 m = matrix_of(list);
    for (int i = 0; i < 16; ++i) {
      // Six significant digits (rotate() keeps its matrix in f32).
      EXPECT_NEAR(m.m[i % 4][i / 4], c.want[i], 2e-6 * std::fmax(1.0, std::fabs(c.want[i]))) << "entry " << i;
    }
  }
}

}  // namespace

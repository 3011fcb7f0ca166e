// The back-to-front order of planes that share a 3D space.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "layout/depth_order.h"

namespace {

css::Matrix4 translated(double x, double y, double z) {
  css::Matrix4 m;
  m.m[0][3] = x, m.m[1][3] = y, m.m[2][3] = z;
  return m;
}

css::Matrix4 turned(int axis, double degrees) {
  css::Matrix4 m;
  double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  int i = axis == 0 ? 1 : 0, j = axis == 2 ? 1 : 2;
  m.m[i][i] = c, m.m[j][j] = c;
  m.m[i][j] = axis == 1 ? s : -s, m.m[j][i] = axis == 1 ? -s : s;
  return m;
}

css::Matrix4 seen_from(double depth) {
  css::Matrix4 p;
  p.m[3][2] = -1 / depth;
  return p;
}

// Cards at random depths along one axis, turned together and seen with or
// without perspective, paint from the farthest to the nearest whatever
// their list order; cards that overlap nothing keep list order.
TEST(DepthOrder, ParallelCardsPaintFarToNear) {
  std::mt19937 rng(20270103);
  // Small enough shifts and turns that every two cards overlap on the screen.
  std::uniform_real_distribution<double> depth(-30, 30), angle(-40, 40), shift(-5, 5);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const size_t n = 2 + round % 7;
    css::Matrix4 view = translated(100, 100, 0) * turned(round % 2, angle(rng)) * turned(2, angle(rng));
    if (round % 3 == 0) view = seen_from(400 + round) * view;
    std::vector<double> zs(n);
    std::vector<layout::SeenQuad> quads;
    for (size_t i = 0; i < n; ++i) {
      zs[i] = depth(rng) + double(i) * 1e-2;  // no two at one depth
      quads.push_back(layout::seen_quad(view * translated(shift(rng), shift(rng), zs[i]), {-40, -30, 80, 60}));
    }
    std::vector<size_t> want(n);
    std::iota(want.begin(), want.end(), 0);
    std::stable_sort(want.begin(), want.end(), [&](size_t a, size_t b) { return zs[a] < zs[b]; });
    EXPECT_EQ(layout::back_to_front(quads), want);
  }
  // Far apart on the screen, or on one plane: list order.
  std::vector<layout::SeenQuad> apart{layout::seen_quad(translated(0, 0, 50), {0, 0, 10, 10}),
                                     layout::seen_quad(translated(0, 0, -50), {20, 0, 10, 10}),
                                     layout::seen_quad(translated(0, 0, 0), {40, 0, 10, 10}),
                                     layout::seen_quad(translated(0, 0, 0), {45, 5, 10, 10})};
  EXPECT_EQ(layout::back_to_front(apart), (std::vector<size_t>{0, 1, 2, 3}));
}

// A cube's faces (normals out) paint the faces turned away first, whatever
// the list order; a quad behind the viewer sorts with nothing.
TEST(DepthOrder, CubeFacesAndUnseenQuads) {
  const css::Matrix4 faces[6] = {translated(0, 0, 30),
                                 turned(1, 90) * translated(0, 0, 30),
                                 turned(0, 90) * translated(0, 0, 30),
                                 turned(1, -90) * translated(0, 0, 30),
                                 turned(0, -90) * translated(0, 0, 30),
                                 turned(1, 180) * translated(0, 0, 30)};
  const css::Matrix4 view = seen_from(300) * translated(100, 100, 0) * turned(0, -25) * turned(1, 35);
  std::vector<layout::SeenQuad> quads;
  std::vector<bool> away;
  for (const css::Matrix4& f : faces) {
    css::Matrix4 m = view * f;
    quads.push_back(layout::seen_quad(m, {-30, -30, 60, 60}));
    // The outward normal's z after the turn (perspective aside).
    css::Matrix4 turn = turned(0, -25) * turned(1, 35) * f;
    away.push_back(turn.m[2][2] < 0);
  }
  std::vector<size_t> order = layout::back_to_front(quads);
  ASSERT_EQ(order.size(), 6u);
  auto overlap = [&](size_t a, size_t b) {
    double ax0 = 1e9, ax1 = -1e9, bx0 = 1e9, bx1 = -1e9;
    for (const layout::Point3& c : quads[a].corners) ax0 = std::fmin(ax0, c.x), ax1 = std::fmax(ax1, c.x);
    for (const layout::Point3& c : quads[b].corners) bx0 = std::fmin(bx0, c.x), bx1 = std::fmax(bx1, c.x);
    return ax0 < bx1 && bx0 < ax1;
  };
  // Each face turned away paints before every face it lies under; three
  // of them do.
  int under = 0;
  for (size_t k = 0; k < 6; ++k) {
    for (size_t l = k + 1; l < 6; ++l) {
      if (!away[order[l]] || away[order[k]] || !overlap(order[k], order[l])) continue;
      ADD_FAILURE() << "face " << order[l] << " turned away painted after face " << order[k];
    }
    under += away[k];
  }
  EXPECT_EQ(under, 3);

  std::vector<layout::SeenQuad> behind{layout::seen_quad(seen_from(100) * translated(0, 0, 150), {0, 0, 10, 10}),
                                      layout::seen_quad(translated(0, 0, -10), {0, 0, 10, 10})};
  EXPECT_FALSE(behind[0].seen);
  EXPECT_EQ(layout::back_to_front(behind), (std::vector<size_t>{0, 1}));
}

}  // namespace

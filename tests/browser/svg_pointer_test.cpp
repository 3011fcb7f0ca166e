// Pointer input over inline svg in a whole browser: presses and moves
// target the shapes drawn under the pointer, and the cursor and link status
// come from the shape and the svg link around it.
#include <gtest/gtest.h>

#include <string>

#include "browser/shown_page.h"

namespace {

using Shown = fixture::ShownPage;

TEST(SvgPointer, EventsCursorAndLinksFollowTheShapes) {
  Shown s("<!doctype html><style>#bar{cursor:pointer}</style><body style='margin:0'>"
          "<svg id=s width=300 height=200><rect id=bar x=10 y=10 width=50 height=100 fill=red />"
          "<circle id=dot cx=150 cy=60 r=20 /><a href='https://example.test/next'>"
          "<rect id=linked x=200 y=10 width=40 height=40 /></a></svg>");
  ASSERT_EQ(s.eval("var L = []; for (const t of ['mouseover', 'mousedown', 'click'])"
                   " document.addEventListener(t, e => L.push(e.type + ':' + (e.target.id || e.target.tagName))); 1"),
            "1");
  EXPECT_EQ(s.move(150, 60), platform::CursorShape::Arrow);
  EXPECT_EQ(s.move(30, 50), platform::CursorShape::Hand);
  EXPECT_EQ(s.eval("L.join(' ')"), "mouseover:dot mouseover:bar");
  s.click(30, 50);
  EXPECT_EQ(s.eval("L.filter(t => !t.startsWith('mouseover')).join(' ')"), "mousedown:bar click:bar");
  // Over the svg where nothing is drawn the svg itself is the target.
  s.eval("L = []");
  s.click(100, 150);
  EXPECT_EQ(s.eval("L.filter(t => !t.startsWith('mouseover')).join(' ')"), "mousedown:s click:s");
  // A shape inside an svg link shows the link.
  EXPECT_EQ(s.move(220, 30), platform::CursorShape::Hand);
  EXPECT_EQ(s.b->status_text.value_or(""), "https://example.test/next");
}

}  // namespace

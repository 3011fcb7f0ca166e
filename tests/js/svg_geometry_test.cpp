// The geometry of inline SVG as scripts read it: bounding boxes, current
// transforms through groups and nested viewports, lengths and points along
// shapes, fill and stroke hit tests, SVGMatrix and transform lists written
// back into their attribute, lengths with units, and text content metrics.
#include <gtest/gtest.h>

#include <memory>

#include "js/exec.h"
#include "js/fake_host.h"
#include "js/styled_host.h"

namespace {

constexpr std::string_view kSvgPage =
    "<!doctype html><body>"
    "<svg id=s width=200 height=100 viewBox='0 0 100 50'>"
    "<g id=w><g id=g transform='translate(10 5) scale(2)'><rect id=r x=1 y=2 width=3 height=4 /></g></g>"
    "<circle id=c cx=10 cy=10 r=5 />"
    "<path id=p d='M0 0 L30 40 L30 0' />"
    "<path id=eo style='fill-rule:evenodd' d='M0 0H10V10H0Z M2 2H8V8H2Z' />"
    "<g fill-rule=evenodd><path id=eo2 d='M0 0H10V10H0Z M2 2H8V8H2Z' /></g>"
    "<path id=nz d='M0 0H10V10H0Z M2 2H8V8H2Z' />"
    "<svg id=n x=10 y=20 width=50 height=20 viewBox='0 0 10 10'><line id=l x1=0 y1=0 x2=3 y2=4 /></svg>"
    "<rect id=h width=5 height=5 display=none />"
    "<symbol id=sym viewBox='0 0 16 16'><path d='M2 2h12v10H2z' /></symbol>"
    "<use id=us1 href='#sym' x=5 width=20 height=20 /><use id=us2 href='#sym' />"
    "<polyline id=pl points='0,0 10,0 10,10' style='stroke-width:4' />"
    "<polyline id=pr points='0,0 10,0 10,10' style='stroke-width:4;stroke-linejoin:round' />"
    "<g id=empty></g>"
    "<text id=t x=5 y=20>  a  b </text>"
    "<polygon id=pg points='0,0 5,5 0,5 7' />"
    "<g font-size=32 text-anchor=middle><text id=big x=100 y=50>a b</text></g>"
    "<text id=tl x='1 2em 3' rotate='10 20'>xyz</text>"
    "<marker id=mk orient='1rad' /><image id=im href='#r' preserveAspectRatio='xMinYMax slice' />"
    "<g id=arcs display=none><path id=a1 d='M10 10 A20 10 30 0 1 40 30' /><path id=a2 d='M17 5 A5 13 40 1 0 19 25' />"
    "<path id=a3 d='M5 5 a 10 20 60 1 1 20 0 Z' /><path id=a4 d='M10 10 A 1 1 0 0 1 50 10' />"
    "<rect id=rr x=3 y=4 width=30 height=20 rx=5 ry=8 /><ellipse id=el cx=10 cy=10 rx=20 ry=3 /></g>"
    "<g display=none font-size=20><rect id=u1 x='2ex' y='3ch' width='2rem' height='10vw' />"
    "<g font-size='2em'><rect id=u2 x='1em' y='1ex' width='1ch' /></g></g>"
    "<g display=none font-size='150%'><rect id=u3 x='1em' /></g><g display=none font-size=large><rect id=u4 x='1em' /></g>"
    "<g display=none style='font-size: 30px'><rect id=u5 x='1em' y='2ex' /></g>"
    "<g id=nest display=none><text id=nt x='10 20' y=50 dx='0 0 3' rotate='5 10'>ab<tspan id=na x=100 dy='5 6' "
    "font-size=32>cd<tspan id=nb rotate=30>ef</tspan></tspan>  g<tspan id=nc dx=7 font-family=sans-serif>hi</tspan>"
    "</text><text id=nm x=200 y=100 text-anchor=middle>xy<tspan id=nn x=300>zw</tspan></text>"
    "<path id=tpp d='M10 100 L110 100 L110 20' /><text id=tu>ab<textPath href='#tpp'>xy</textPath></text>"
    "<text id=tv><textPath href='#tpp' startOffset=98>xy</textPath></text></g>"
    "<g id=ge><rect width=90 x=3 /><rect x=10 y=10 width=2 height=2 /><circle r=0 cx=1 cy=1 />"
    "<g><rect width=0 height=5 /></g><path d='M 60 40' /></g><rect id=ez x=4 y=4 width=0 height=3 /><use id=ue href='#ez' />"
    "<g id=bl display=none font-size=20><text id=b0 x=5 y=50>Ab</text><text id=b1 x=5 y=50 dominant-baseline=central>Ab"
    "</text><text id=b2 x=5 y=50 style='dominant-baseline: text-before-edge'>Ab</text><g dominant-baseline=text-after-edge>"
    "<text id=b3 x=5 y=50>A<tspan id=b4 alignment-baseline=hanging baseline-shift=5>b</tspan></text></g>"
    "<text id=b5 x=5 y=50 dominant-baseline=middle>Ab</text><rect id=bx y='0.5ex' /></g>"
    "</svg>"
    "<svg id=s2 width=300 height=200 viewBox='0 0 150 100' style='border:2px solid;padding:4px'>"
    "<rect id=q x=10 y=10 width=20 height=10 stroke=black stroke-width=6 /></svg>"
    "<div style='display:none'><svg id=hs><rect id=hr width=3 height=3 /></svg></div></body>";

struct SvgPage {
  base::RcCell<dom::Document> document =
      base::make_rc<base::Cell<dom::Document>>(html::parse_document(kSvgPage));
  std::shared_ptr<js_test::StyledHost> host = std::make_shared<js_test::StyledHost>(document);
  std::unique_ptr<js::ScriptEngine> engine;

  SvgPage() {
    // The root svg's box, 200 × 100 at (10, 20) on the page.
    host->rects[*document->borrow()->get_element_by_id("s")] = {10, 20, 200, 100};
    // A second root with a border and padding: its viewport is its content box.
    host->rects[*document->borrow()->get_element_by_id("s2")] = {0, 200, 312, 212};
    auto made = js::ScriptEngine::create(document, *net::Url::parse("https://example.test/"), host, std::nullopt, {});
    EXPECT_TRUE(made);
    if (made) engine = std::move(*made);
    eval(
        "var $ = i => document.getElementById(i);"
        "var r3 = v => String(Math.round(v * 1000) / 1000).replace(/^-0$/, '0');"
        "var six = m => m ? [m.a, m.b, m.c, m.d, m.e, m.f].map(r3).join(' ') : String(m);"
        "var box = b => [b.x, b.y, b.width, b.height].map(r3).join(' ');"
        "var pt = q => r3(q.x) + ',' + r3(q.y);"
        "var err = f => { try { return String(f()); } catch (e) { return e.name; } };");
  }
  std::string eval(std::string_view code) {
    if (!engine) return "no engine";
    auto r = engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
};

struct Case {
  const char* expr;
  const char* want;
};

TEST(SvgGeometry, BoxesLengthsPointsAndHits) {
  SvgPage p;
  const Case cases[] = {
      // Boxes in the element's own user space; a group's through its
      // children's transforms; nothing drawn, nothing to bound.
      {"box($('r').getBBox())", "1 2 3 4"},
      {"box($('g').getBBox()) + ' ' + box($('w').getBBox())", "1 2 3 4 12 9 6 8"},
      {"box($('c').getBBox())", "5 5 10 10"},
      {"box($('h').getBBox()) + ' ' + box($('empty').getBBox())", "0 0 0 0 0 0 0 0"},
      // An svg given no box (hidden by an HTML ancestor) draws nothing.
      {"box($('hr').getBBox()) + ' ' + box($('hr').getBoundingClientRect()) + ' ' +"
       " $('hr').getClientRects().length + ' ' + $('hr').isPointInFill({x: 1, y: 1})",
       "0 0 0 0 0 0 0 0 0 false"},
      {"Object.prototype.toString.call($('r').getBBox())", "[object SVGRect]"},
      // Inside a group or a use, rectangles, circles and groups of no area
      // are not drawn and add nothing; a path's lone point still counts.
      {"box($('ge').getBBox()) + ' ' + box($('ez').getBBox()) + ' ' + box($('ue').getBBox())",
       "10 10 50 30 4 4 0 3 0 0 0 0"},
      // A use of a symbol fits the symbol's viewBox into the use's size, the
      // viewport's (100 x 50) when it gives none.
      {"box($('us1').getBBox()) + ' ' + box($('us2').getBBox())", "7.5 2.5 15 12.5 31.25 6.25 37.5 31.25"},
      // Lengths: straight pieces exactly, a circle as the circle it is (the
      // cubics that draw it are 0.004 longer at this radius).
      {"$('p').getTotalLength()", "90"},
      {"r3($('c').getTotalLength())", "31.416"},
      {"$('h').getTotalLength() + ' ' + $('l').getTotalLength()", "20 5"},
      {"[25, 60, -1, 1e6].map(d => pt($('p').getPointAtLength(d))).join(' ')", "15,20 30,30 0,0 30,0"},
      {"[0, Math.PI * 5 / 2, Math.PI * 5].map(d => pt($('c').getPointAtLength(d))).join(' ')", "15,10 10,15 5,10"},
      {"Object.prototype.toString.call($('p').getPointAtLength(1))", "[object SVGPoint]"},
      // Fill hits: the outline counts as inside; the rule decides holes.
      {"[[1, 2], [4, 6], [2, 3], [5, 3]].map(q => $('r').isPointInFill({x: q[0], y: q[1]})).join()",
       "true,true,true,false"},
      {"[$('eo').isPointInFill(new DOMPoint(5, 5)), $('eo').isPointInFill(new DOMPoint(1, 1)),"
       " $('nz').isPointInFill(new DOMPoint(5, 5)), $('eo2').isPointInFill(new DOMPoint(5, 5))].join()",
       "false,true,true,false"},
      {"$('h').isPointInFill({x: 1, y: 1}) + ' ' + err(() => $('r').isPointInFill())", "false TypeError"},
      // Stroke hits with the stroke's width, butt caps and its joins: the
      // miter corner of (10, 0) holds (11.9, -1.9), the round join does not.
      {"[[5, 1.9], [5, 2.1], [12, 5], [-1, 0], [11.9, -1.9]].map(q => $('pl').isPointInStroke({x: q[0], y: q[1]}))"
       ".join()",
       "true,false,true,false,true"},
      {"$('pr').isPointInStroke({x: 11.9, y: -1.9}) + ' ' + $('pr').isPointInStroke({x: 11.4, y: -1.4})",
       "false true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Arcs are measured on their ellipses, not on the cubics that draw them:
// boxes reach the arc's true extremes (the cubics bulge past them), lengths
// are the arc's own. Boxes are Chromium's; lengths the exact ones.
TEST(SvgGeometry, ArcsMeasuredOnTheirEllipses) {
  SvgPage p;
  p.eval("$('arcs').removeAttribute('display');");
  const Case cases[] = {
      {"box($('a1').getBBox())", "10 9.85 30 20.15"},
      {"box($('a2').getBBox())", "3.874 5 15.126 26.081"},
      {"box($('a3').getBBox())", "4.337 -18.15 36.056 23.15"},
      // Radii too small for the end point grow into a half circle of 20.
      {"box($('a4').getBBox()) + ' ' + r3($('a4').getTotalLength()) + ' ' + pt($('a4').getPointAtLength(Math.PI * 10))",
       "10 -10 40 20 62.832 30,-10"},
      {"box($('rr').getBBox()) + ' ' + r3($('rr').getTotalLength()) + ' ' + pt($('rr').getPointAtLength(100))",
       "3 4 30 20 89.386 8,4"},
      {"box($('el').getBBox()) + ' ' + r3($('el').getTotalLength())", "-10 7 40 6 82.522"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(SvgGeometry, CurrentTransformsThroughGroupsAndViewports) {
  SvgPage p;
  const Case cases[] = {
      // The root's viewBox doubles its user units.
      {"six($('s').getCTM())", "2 0 0 2 0 0"},
      {"six($('r').getCTM())", "4 0 0 4 20 10"},
      // Inside a nested svg the current transform stops at it: its position
      // and its viewBox fitted (10 × 10 into 50 × 20, centred) only.
      {"six($('l').getCTM())", "2 0 0 2 25 20"},
      // The screen transform goes on through the root to its box.
      {"six($('l').getScreenCTM())", "4 0 0 4 60 60"},
      {"six($('r').getScreenCTM())", "4 0 0 4 30 30"},
      // d3.mouse: a client point back into the element's user space.
      {"var q = $('s').createSVGPoint(); q.x = 34; q.y = 42;"
       "pt(q.matrixTransform($('r').getScreenCTM().inverse()))",
       "1,3"},
      {"var d = document.createElementNS('http://www.w3.org/2000/svg', 'rect');"
       "six(d.getCTM()) + ' ' + six(d.getScreenCTM())",
       "null null"},
      {"six($('s2').getScreenCTM()) + ' | ' + six($('q').getScreenCTM())", "2 0 0 2 6 206 | 2 0 0 2 6 206"},
      // Elements inside an svg cover their bounding box (no stroke) through
      // the screen transform, an empty group its origin; hidden, detached
      // and definition elements cover nothing.
      {"[$('r'), $('l'), $('q'), $('w'), $('empty'), $('h'), d, $('mk')].map(e => box(e.getBoundingClientRect()) +"
       " '#' + e.getClientRects().length).join(' | ')",
       "34 38 12 16#1 | 60 60 12 16#1 | 26 226 40 20#1 | 34 38 12 16#1 | 10 20 0 0#1 | 0 0 0 0#0 | 0 0 0 0#0 | "
       "0 0 0 0#0"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(SvgGeometry, MatricesPointsAndTransformLists) {
  SvgPage p;
  p.eval("var s = $('s'), m = s.createSVGMatrix(); m.a = 2; m.e = 5;");
  const Case cases[] = {
      {"Object.prototype.toString.call(m) + ' ' + six(m)", "[object SVGMatrix] 2 0 0 1 5 0"},
      {"[m.translate(3, 4), m.scale(2), m.rotate(90), m.inverse(), m.skewX(45), m.flipX(), m.flipY(),"
       " m.scaleNonUniform(1, 3), m.multiply(s.createSVGMatrix().translate(1, 1))].map(six).join(' | ')",
       "2 0 0 1 11 4 | 4 0 0 2 5 0 | 0 1 -2 0 5 0 | 0.5 0 0 1 -2.5 0 | 2 0 2 1 5 0 | -2 0 0 1 5 0 | "
       "2 0 0 -1 5 0 | 2 0 0 3 5 0 | 2 0 0 1 7 1"},
      {"six(m) + ' ' + err(() => { var z = s.createSVGMatrix(); z.a = 0; z.d = 0; return z.inverse(); })",
       "2 0 0 1 5 0 InvalidStateError"},
      {"err(() => m.rotateFromVector(0, 1)) + ' ' + six(m.rotateFromVector(1, 1))",
       "InvalidAccessError 1.414 0.707 -1.414 0.707 5 0"},
      {"var q = s.createSVGPoint(); q.x = 4; q.y = 5;"
       "pt(q.matrixTransform(s.createSVGMatrix().translate(3, 4).rotate(90))) + ' ' +"
       "pt(new DOMPoint(4, 5).matrixTransform({e: 7, f: 8}))",
       "-2,8 11,13"},
      // Transforms and their matrices.
      {"var t = s.createSVGTransform(), o = [t.type + ':' + six(t.matrix)];"
       "t.setTranslate(3, 4); o.push(t.type + ':' + six(t.matrix));"
       "t.setRotate(90, 1, 1); o.push(t.type + ':' + six(t.matrix) + ':' + t.angle);"
       "t.setSkewY(45); o.push(t.type + ':' + six(t.matrix) + ':' + t.angle);"
       "var mm = s.createSVGMatrix(); mm.b = 2; t.setMatrix(mm); mm.a = 9; o.push(t.type + ':' + six(t.matrix));"
       "t.matrix.e = 6; o.push(t.type + ':' + six(t.matrix)); o.join(' | ')",
       "1:1 0 0 1 0 0 | 2:1 0 0 1 3 4 | 4:0 1 -1 0 2 0:90 | 6:1 1 0 1 0 0:45 | 1:1 2 0 1 0 0 | 1:1 2 0 1 6 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;

  // A list reads its attribute, and every change through it or its items
  // writes the attribute back; an emptied list removes it.
  p.eval("var L = $('g').transform.baseVal;");
  const Case lists[] = {
      {"L.numberOfItems + ' ' + L.getItem(0).type + ' ' + L.getItem(1).type + ' ' + six(L.getItem(1).matrix)",
       "2 2 3 2 0 0 2 0 0"},
      {"(L === $('g').transform.baseVal) + ' ' + (L.getItem(0) === L.getItem(0)) + ' ' + err(() => L.getItem(2))",
       "true true IndexSizeError"},
      {"L.getItem(0).setTranslate(7, 8); $('g').getAttribute('transform')", "translate(7 8) scale(2 2)"},
      {"var c1 = L.consolidate(); c1.type + ' ' + six(c1.matrix) + ' ' + L.numberOfItems + ' ' +"
       "$('g').getAttribute('transform')",
       "1 2 0 0 2 7 8 1 translate(7 8) scale(2 2)"},
      {"L.clear(); L.numberOfItems + ' ' + $('g').getAttribute('transform') + ' ' + six($('r').getCTM())",
       "0 null 2 0 0 2 0 0"},
      {"var a = s.createSVGTransform(); a.setRotate(30, 1, 2); L.appendItem(a);"
       "L.appendItem(L.createSVGTransformFromMatrix(s.createSVGMatrix().translate(1, 2)));"
       "$('g').getAttribute('transform')",
       "rotate(30 1 2) matrix(1 0 0 1 1 2)"},
      {"$('g').setAttribute('transform', 'skewX(10) bogus'); L.numberOfItems", "0"},
      {"$('g').setAttribute('transform', 'rotate(90)'); L.numberOfItems + ' ' + six(L.getItem(0).matrix)",
       "1 0 1 -1 0 0 0"},
      // flot clears the list of an element without the attribute.
      {"$('c').transform.baseVal.clear(); $('c').hasAttribute('transform')", "false"},
  };
  for (const Case& c : lists) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// DOMMatrix in three dimensions: what makes a matrix 3D, the products,
// inverses and points in all sixteen numbers, the checks of matrix inits
// and typed arrays, and CSS transform lists. The answers are Chromium's.
TEST(SvgGeometry, DomMatricesInThreeDimensions) {
  SvgPage p;
  p.eval("var m16 = m => m.is2D + ' ' + Array.from(m.toFloat64Array()).map(r3).join(' ');"
         "var M = a => new DOMMatrix(a), D = () => new DOMMatrix();"
         "var kind = f => { try { f(); return 'none'; } catch (e) { return e.name; } };");
  const Case cases[] = {
      {"m16(D().translate(1, 2, 3))", "false 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1"},
      {"m16(D().translate(1, 2, 0)) + ' ' + D().translate(1, 2, 0).m43", "true 1 0 0 0 0 1 0 0 0 0 1 0 1 2 0 1 0"},
      {"m16(D().scale(2, 3, 4, 5, 6, 7))", "false 2 0 0 0 0 3 0 0 0 0 4 0 -5 -12 -21 1"},
      {"m16(D().scale3d(2, 1, 2, 3))", "false 2 0 0 0 0 2 0 0 0 0 2 0 -1 -2 -3 1"},
      {"D().scaleNonUniform(2).toString() + ' ' + D().scale3d().is2D", "matrix(2, 0, 0, 1, 0, 0) true"},
      // One angle turns about z, three about z, then y, then x.
      {"m16(D().rotate(30, 60))", "false 0.5 0 -0.866 0 0.433 0.866 0.25 0 0.75 -0.5 0.433 0 0 0 0 1"},
      {"m16(D().rotateAxisAngle(1, 1, 1, 45))",
       "false 0.805 0.506 -0.311 0 -0.311 0.805 0.506 0 0.506 -0.311 0.805 0 0 0 0 1"},
      {"[D().rotate(90), D().rotate(-90), D().rotateAxisAngle(0, 0, 2, 90), D().rotateAxisAngle(0, 0, 0, 45),"
       " D().rotateFromVector(0, 0)].map(String).join(' ')",
       "matrix(0, 1, -1, 0, 0, 0) matrix(0, -1, 1, 0, 0, 0) matrix(0, 1, -1, 0, 0, 0) matrix(1, 0, 0, 1, 0, 0) "
       "matrix(1, 0, 0, 1, 0, 0)"},
      {"String(M([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]).multiply(M([2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 2, 0, 0, 1, 0, 4])))",
       "matrix3d(11, 14, 17, 20, 28, 32, 36, 40, 19, 22, 25, 28, 57, 62, 67, 72)"},
      {"m16(M([1, 2, 3, 4, 5, 6]).multiply(D().translate(0, 0, 1)))", "false 1 2 0 0 3 4 0 0 0 0 1 0 5 6 1 1"},
      {"m16(D().translate(1, 2, 3).scale(2).rotate(45).multiply(D().rotate(10, 20, 30)))",
       "false 0.486 1.815 -0.342 0 -1.872 0.625 0.163 0 0.51 0.561 0.925 0 1 2 3 1"},
      {"m16(M([2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 2, 0, 0, 1, 0, 4]).inverse())",
       "false 0.667 0 -0.333 0 0 0.364 0 -0.091 -0.333 0 0.667 0 0 -0.091 0 0.273"},
      {"String(D().translate(1, 2, 3).invertSelf())", "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1)"},
      // No inverse: every number NaN, 3D, and no text.
      {"var z = M([0, 0, 0, 0, 0, 0]).inverse(); [z.is2D, z.m33, z.isIdentity, kind(() => String(z))].join()",
       "false,NaN,false,InvalidStateError"},
      {"var q = M([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]).transformPoint(new DOMPoint(1, 2, 3, 4));"
       "var u = new DOMPoint(1, 2, 3, 4).matrixTransform({m13: 1, m44: 2}); [q.x, q.y, q.z, q.w, u.x, u.y, u.z, u.w].join()",
       "90,100,110,120,1,2,4,8"},
      // Sixteen numbers are 3D even when they are the identity's.
      {"var i16 = M([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]); i16.is2D + ' ' + i16.isIdentity", "false true"},
      {"var w = D(); w.m13 = 0; var w2 = D(); w2.m13 = 1; var w3 = D(); w3.a = 'x';"
       "[w.is2D, w2.is2D, String(w2), w3.a].join(' ')",
       "true false matrix3d(1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) NaN"},
      {"Object.keys(D()).length + ' ' + Object.keys(D().toJSON()).length", "0 24"},
      // Inits: a to f agree with their m-names, is2D with the numbers.
      {"[kind(() => DOMMatrix.fromMatrix({a: 1, m11: 2})), kind(() => DOMMatrix.fromMatrix({is2D: true, m33: 2})),"
       " kind(() => DOMMatrix.fromMatrix(5)), kind(() => D().multiply({m11: 1, a: 2})), DOMMatrix.fromMatrix({m33: 2}).is2D,"
       " DOMMatrix.fromMatrix({a: NaN, m11: NaN}).is2D, DOMMatrix.fromMatrix({is2D: false}).is2D].join()",
       "TypeError,TypeError,TypeError,TypeError,false,true,false"},
      {"[kind(() => DOMMatrix.fromFloat32Array([1, 2, 3, 4, 5, 6])), kind(() => DOMMatrix.fromFloat32Array(new Float32Array(3))),"
       " DOMMatrix.fromFloat32Array(new Float32Array([1.1, 2, 3, 4, 5, 6])).a,"
       " DOMMatrix.fromFloat64Array(new Float64Array(16)).is2D].join()",
       "TypeError,TypeError,1.100000023841858,false"},
      {"[kind(() => M({a: 1})), kind(() => M(null)), String(M(M([1, 2, 3, 4, 5, 6]))), kind(() => M([1, 2, 3]))].join(' ')",
       "SyntaxError SyntaxError matrix(1, 2, 3, 4, 5, 6) TypeError"},
      // CSS transform lists, lengths in single precision.
      {"['translate3d(1px,2px,3px)', 'translate(1in, 2cm)', 'scale(50%)', 'rotate(100grad)', 'ROTATE(0.25turn)',"
       " 'skew(10deg, 20deg)', 'translateX(1px) scaleY(2)', 'perspective(10px)', 'perspective(0)', 'translateZ(0)'"
       "].map(t => String(D().setMatrixValue(t))).join(' | ')",
       "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1) | matrix(1, 0, 0, 1, 96, 75.5905532836914) | "
       "matrix(0.5, 0, 0, 0.5, 0, 0) | matrix(0, 1, -1, 0, 0, 0) | matrix(0, 1, -1, 0, 0, 0) | "
       "matrix(1, 0.36397023426620234, 0.17632698070846498, 1, 0, 0) | matrix(1, 0, 0, 2, 1, 0) | "
       "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.1, 0, 0, 0, 1) | "
       "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1) | "
       "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)"},
      {"m16(M('rotate3d(1,1,0,45deg)'))", "false 0.854 0.146 -0.5 0 0.146 0.854 0.5 0 0.5 -0.5 0.707 0 0 0 0 1"},
      {"var s = D(); [s.setMatrixValue('rotateX(0.5turn)') === s, m16(s)].join(' ')",
       "true false 1 0 0 0 0 -1 0 0 0 0 -1 0 0 0 0 1"},
      {"['translate(1em)', 'translate(10%)', 'translate(5)', 'matrix(1 0 0 1 5 6)', 'inherit', 'scale(2) , rotate(1deg)',"
       " 'rotate(5)', 'scale(1, 2, 3)', 'perspective(-1px)'].map(t => kind(() => M(t))).join()",
       "SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(SvgGeometry, LengthsWithUnits) {
  SvgPage p;
  p.eval("var L = v => v.value + '/' + r3(v.valueInSpecifiedUnits) + '/' + v.unitType + '/' + v.valueAsString;");
  const Case cases[] = {
      {"L($('r').x.baseVal) + ' ' + ($('r').x === $('r').x) + ' ' + ($('r').x.baseVal === $('r').x.animVal)",
       "1/1/1/1 true false"},
      {"$('r').setAttribute('x', '2in'); L($('r').x.baseVal)", "192/2/8/2in"},
      {"$('r').x.baseVal.convertToSpecifiedUnits(5); $('r').getAttribute('x')", "192px"},
      {"$('r').setAttribute('x', '3PX'); L($('r').x.baseVal)", "3/3/5/3px"},
      {"$('r').x.baseVal.convertToSpecifiedUnits(6); $('r').getAttribute('x')", "0.079375cm"},
      // Percentages of the nearest viewport, here the root's 100 × 50 viewBox.
      {"$('r').width.baseVal.newValueSpecifiedUnits(2, 50); L($('r').width.baseVal)", "50/50/2/50%"},
      {"$('r').height.baseVal.valueAsString = '10%'; $('r').height.baseVal.value", "5"},
      {"$('c').r.baseVal.valueAsString = '10%'; r3($('c').r.baseVal.value)", "7.906"},
      {"$('r').x.baseVal.value = 4; $('r').getAttribute('x')", "0.105833cm"},
      {"err(() => { $('r').x.animVal.value = 1; })", "NoModificationAllowedError"},
      {"err(() => { $('r').x.baseVal.valueAsString = 'x'; }) + ' ' + err(() => $('r').x.baseVal.convertToSpecifiedUnits(0))",
       "SyntaxError NotSupportedError"},
      // ex is the font's x-height and ch the advance of its "0" (Noto Serif
      // here, as in Chromium); ch, rem and the viewport units have no unit
      // type of their own. Relative font sizes of presentation attributes
      // resolve against the parent's.
      {"[L($('u1').x.baseVal), L($('u1').y.baseVal), L($('u1').width.baseVal)].join(' ')",
       "18.359375/2/4/2ex 30/3/0/3ch 32/2/0/2rem"},
      {"$('u1').height.baseVal.value === innerWidth / 10", "true"},
      {"[L($('u2').x.baseVal), L($('u2').y.baseVal), L($('u2').width.baseVal)].join(' ')",
       "40/1/3/1em 18.359375/1/4/1ex 20/1/0/1ch"},
      {"[$('u3').x.baseVal.value, $('u4').x.baseVal.value, $('u5').x.baseVal.value, $('u5').y.baseVal.value].join()",
       "24,18,30,27.5390625"},
      {"$('u1').y.baseVal.value = 15; $('u1').getAttribute('y') + ' ' + $('u1').y.baseVal.unitType", "1.5ch 0"},
      // A rectangle too small to draw keeps its place in its box.
      {"$('u2').parentNode.parentNode.removeAttribute('display'); box($('u2').getBBox())", "40 18.359 20 0"},
      // A detached svg element is 100% wide, which nothing resolves.
      {"var d = document.createElementNS('http://www.w3.org/2000/svg', 'svg');"
       "d.width.baseVal.unitType + ' ' + d.width.baseVal.valueAsString + ' ' + err(() => d.width.baseVal.value)",
       "2 100% NotSupportedError"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(SvgGeometry, TextContentMetrics) {
  SvgPage p;
  p.eval("var t = $('t'), w = t.getComputedTextLength();");
  const Case cases[] = {
      // White space collapses and trims: three characters.
      {"t.getNumberOfChars()", "3"},
      {"w > 0", "true"},
      {"r3(t.getSubStringLength(0, 3)) === r3(w) && r3(t.getSubStringLength(0, 99)) === r3(w)", "true"},
      {"r3(t.getSubStringLength(0, 1) + t.getSubStringLength(1, 2)) === r3(w)", "true"},
      {"pt(t.getStartPositionOfChar(0)) + ' ' + (r3(t.getStartPositionOfChar(2).x) === r3(5 + t.getSubStringLength(0, 2)))",
       "5,20 true"},
      {"r3(t.getEndPositionOfChar(2).x) === r3(5 + w)", "true"},
      {"var e = t.getExtentOfChar(1); (r3(e.width) === r3(t.getSubStringLength(1, 1))) + ' ' + (e.y < 20 && e.y + e.height > 20)",
       "true true"},
      // The box is the cells', widened where ink overhangs them, to whole
      // pixels from each glyph's origin (Chromium's numbers).
      {"var b = t.getBBox(); r3(b.x) + ' ' + (b.width >= w && b.width < w + 1)", "5 true"},
      {"var ink = (s, font) => { var e = document.createElementNS('http://www.w3.org/2000/svg', 'text');"
       " e.setAttribute('x', 100.3); e.setAttribute('y', 60); e.setAttribute('style', 'font: ' + font); e.textContent = s;"
       " $('t').parentNode.appendChild(e); var b = e.getBBox(), w = e.getComputedTextLength(); e.remove();"
       " return [b.x, b.width, b.x + b.width - 100.3 - w].map(r3).join(' '); };"
       " [ink('f', 'italic 40px serif'), ink('/', 'italic 40px serif'), ink('jj', '40px sans-serif')].join(' | ')",
       "100.3 16 4.887 | 98.3 17 3.887 | 99.3 18.773 0"},
      {"err(() => t.getStartPositionOfChar(3)) + ' ' + err(() => t.getSubStringLength(4, 1))",
       "IndexSizeError IndexSizeError"},
      {"t instanceof SVGTextPositioningElement && t instanceof SVGTextContentElement", "true"},
      // The font size and anchor a group's presentation attributes give.
      {"var wb = $('big').getComputedTextLength(); Math.abs(wb / w - 2) < 0.05", "true"},
      {"r3($('big').getBBox().x) === r3(100 - wb / 2) && r3($('big').getStartPositionOfChar(0).x) === r3(100 - wb / 2)",
       "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Characters across nested tspans: each placed by the nearest x, y, dx
// and dy for it, turned by the rotate value reaching it (a list's last
// value goes on), measured in its own element's font, indexed from the
// element asked. The numbers are Chromium's.
TEST(SvgGeometry, CharactersAcrossNestedTspans) {
  SvgPage p;
  p.eval("$('nest').removeAttribute('display');"
         "var each = (e, f) => { var o = []; for (var i = 0; i < e.getNumberOfChars(); i++) o.push(f(i)); return o.join(' '); };"
         "var at = (e, x, y) => e.getCharNumAtPosition({x: x, y: y});");
  const Case cases[] = {
      {"['nt', 'na', 'nb', 'nc', 'nm', 'nn'].map(i => $(i).getNumberOfChars()).join()", "10,4,2,2,4,2"},
      {"each($('nt'), i => pt($('nt').getStartPositionOfChar(i))).split(' ').slice(0, 9).join(' ')",
       "10,50 20,50 103,55 117.203,61 133.203,61 147.406,61 158.063,61 162.063,61 177.063,61"},
      {"each($('nt'), i => $('nt').getRotationOfChar(i)) + ' | ' + each($('nb'), i => $('nb').getRotationOfChar(i))",
       "5 10 10 10 30 30 10 10 10 10 | 30 30"},
      {"[r3($('na').getComputedTextLength()), r3($('nb').getComputedTextLength()), r3($('na').getSubStringLength(1, 2)),"
       " pt($('na').getStartPositionOfChar(0)), pt($('nt').getEndPositionOfChar(2))].join(' ')",
       "55.063 24.859 30.203 103,55 116.987,57.466"},
      // Extents are the turned cells of advance by rounded ascent and descent.
      {"box($('nt').getExtentOfChar(2)) + ' | ' + box($('nb').getExtentOfChar(0))",
       "101.784 26.441 20.239 37.919 | 129.703 35.885 30.3 38.278"},
      {"var b = $('nb').getBBox(); [b.x, b.y, b.height].map(r3).join(' ')", "129.703 35.885 38.278"},
      {"[[12, 45], [105, 50], [160, 40], [305, 95], [0, 0]].map(q => [at($('nt'), ...q), at($('na'), ...q), at($('nb'), ...q),"
       " at($('nn'), ...q)].join()).join(' ')",
       "0,-1,-1,-1 2,0,-1,-1 5,3,1,-1 -1,-1,-1,1 -1,-1,-1,-1"},
      // Along a textPath each character's middle sits on the path, turned
      // with it; the path starts at its start offset, whatever came before.
      {"var ends = e => each(e, i => pt(e.getStartPositionOfChar(i)) + '>' + pt(e.getEndPositionOfChar(i)) + '@' +"
       " e.getRotationOfChar(i)); ends($('tu')).split(' ').slice(2).join(' ') + ' | ' + ends($('tv'))",
       "10,100>18,100@0 18,100>26,100@0 | 110,102>110,94@-90 110,94>110,86@-90"},
      // text-anchor moves each chunk: "xy" from 200, "zw" from 300.
      {"each($('nm'), i => pt($('nm').getStartPositionOfChar(i))).split(' ').slice(0, 3).join(' ')",
       "192,100 200,100 290.672,100"},
      {"$('nt').selectSubString(1, 3); JSON.stringify(String(getSelection())) + ' ' + err(() => $('nt').selectSubString(10, 1))",
       "\"bcd\" IndexSizeError"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Characters sit where their baseline puts them, as they are drawn: the
// dominant-baseline inherited (attribute, style or group), an
// alignment-baseline of their own element, baseline-shift moving them up.
TEST(SvgGeometry, BaselinesMoveCharactersAsDrawn) {
  SvgPage p;
  p.eval("$('bl').removeAttribute('display');"
         "var b0 = $('b0').getBBox(), asc = 50 - b0.y, desc = b0.y + b0.height - 50;"
         "var yOf = i => $(i).getExtentOfChar(0).y;");
  const Case cases[] = {
      {"r3($('b1').getBBox().y - b0.y) === r3((asc - desc) / 2)", "true"},
      {"r3($('b2').getBBox().y)", "50"},
      {"r3(yOf('b3')) === r3(yOf('b0') - desc)", "true"},
      {"r3(yOf('b4')) === r3($('b0').getExtentOfChar(1).y + 0.8 * asc - 5)", "true"},
      {"r3(yOf('b5') - yOf('b0')) === r3($('bx').y.baseVal.value) && $('bx').y.baseVal.value > 0", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(SvgGeometry, ListsAndValuesWriteTheirAttributes) {
  SvgPage p;
  p.eval(
      "var s = $('s'), P = $('pg').points, X = $('tl').x.baseVal, Rt = $('tl').rotate.baseVal;"
      "var pts = L => { var o = []; for (var i = 0; i < L.numberOfItems; i++) { var q = L.getItem(i);"
      " o.push(q.value !== undefined ? r3(q.value) : pt(q)); } return L.length + '[' + o.join(';') + ']'; };"
      "var at = (e, a) => JSON.stringify($(e).getAttribute(a));");
  const Case cases[] = {
      // Pairs up to the odd number left over.
      {"pts(P) + ' ' + (P === $('pg').points) + ' ' + (P === $('pg').animatedPoints)", "3[0,0;5,5;0,5] true false"},
      {"var q = s.createSVGPoint(); q.x = 9; q.y = 8; P.appendItem(q); q.y = 1; pts(P) + ' ' + at('pg', 'points')",
       "4[0,0;5,5;0,5;9,1] \"0 0 5 5 0 5 9 1\""},
      {"P.removeItem(1); P.replaceItem(P.getItem(0), 1); pts(P) + ' ' + at('pg', 'points')",
       "3[0,0;0,0;9,1] \"0 0 0 0 9 1\""},
      {"err(() => P.getItem(3)) + ' ' + err(() => P.appendItem({x: 1, y: 2}))", "IndexSizeError TypeError"},
      {"P.clear(); pts(P) + ' ' + at('pg', 'points')", "0[] null"},
      // Length lists resolve their items' units against the element.
      {"pts(X) + ' ' + X.getItem(1).unitType", "3[1;32;3] 3"},
      {"var n = s.createSVGLength(); n.value = 6; X.insertItemBefore(n, 9); n.value = 7; at('tl', 'x')",
       "\"1 2em 3 7\""},
      {"X.getItem(1).convertToSpecifiedUnits(5); at('tl', 'x')", "\"1 32px 3 7\""},
      {"pts(Rt) + ' ' + (Rt.removeItem(0).value) + ' ' + at('tl', 'rotate')", "2[10;20] 10 \"20\""},
      {"$('tl').setAttribute('x', '4 x'); X.numberOfItems", "0"},
      // viewBox: four numbers or zeros, written back from its rectangle.
      {"var v = s.viewBox.baseVal; [v.x, v.y, v.width, v.height].join() + ' ' + Object.prototype.toString.call(v)",
       "0,0,100,50 [object SVGRect]"},
      {"s.viewBox.baseVal.y = 2.5; at('s', 'viewBox')", "\"0 2.5 100 50\""},
      {"var n2 = document.createElementNS('http://www.w3.org/2000/svg', 'svg'); n2.setAttribute('viewBox', '1 2');"
       "var b = n2.viewBox.baseVal; [b.x, b.y, b.width, b.height].join()",
       "0,0,0,0"},
      // preserveAspectRatio: codes, and what a change writes.
      {"var a = $('im').preserveAspectRatio.baseVal; a.align + ' ' + a.meetOrSlice + ' ' +"
       "s.preserveAspectRatio.baseVal.align + ' ' + s.preserveAspectRatio.baseVal.meetOrSlice",
       "8 2 6 1"},
      {"s.preserveAspectRatio.baseVal.align = 1; at('s', 'preserveAspectRatio')", "\"none meet\""},
      // Angles of a marker's orient.
      {"var o = $('mk').orientAngle.baseVal; r3(o.value) + ' ' + o.unitType + ' ' + $('mk').orientType.baseVal",
       "57.296 3 2"},
      {"o.newValueSpecifiedUnits(4, 100); r3(o.value) + ' ' + at('mk', 'orient') + ' ' +"
       "err(() => o.newValueSpecifiedUnits(5, 1)) + ' ' + err(() => { o.valueAsString = '1turn'; })",
       "90 \"100grad\" NotSupportedError SyntaxError"},
      {"var g2 = s.createSVGAngle(), n3 = s.createSVGNumber(); [g2.value, g2.unitType, n3.value].join()", "0,1,0"},
      // className and href are animated strings, the same object each time;
      // className itself does not take assignments.
      {"var c = $('r').className; c.baseVal = 'k'; (c === $('r').className) + ' ' + at('r', 'class') + ' ' +"
       "($('r').className = 'z', at('r', 'class'))",
       "true \"k\" \"k\""},
      {"$('im').href.baseVal + ' ' + ($('im').href === $('im').href) + ' ' + $('r').href", "#r true undefined"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

}  // namespace

// The 2D canvas from script: the natives over the realm's canvases (handles,
// sizes, drawing state, paths, Path2D lists and path data, paints, pixels),
// and the context classes over them (paint objects, errors, resizing, PNG
// export, tainting by pictures of other origins, memory bounds and freeing).
#include <gtest/gtest.h>

#include <chrono>

#include "canvas/canvas.h"
#include "fake_host.h"
#include "image/budget.h"
#include "image/image.h"
#include "image/inflate.h"
#include "base/file.h"
#include "js/native.h"
#include "js/node_release.h"
#include "support/allocations.h"

namespace js_test {
namespace {

// A page whose scripts also see the realm's own native table as the global N.
struct CanvasPage : Page {
  explicit CanvasPage(std::string_view html = "<!doctype html><body><canvas id=c width=100 height=100></canvas>")
      : Page(html) {
    JSContext* ctx = engine->realm().context;
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    JS_SetPropertyStr(ctx, global.get(), "N", JS_DupValue(ctx, engine->realm().natives));
  }
};

TEST(CanvasNatives, HandlesSizesAndFreeing) {
  CanvasPage p;
  expect_all(p, {
      {"const h = N.cvNew(-1, 300, 150); h", "1"},
      {"N.cvSnap(h)", "2"},
      {"[N.cvOp(h, 49), N.cvOp(h, 50)].join()", "300,150"},
      {"N.cvFree(h); N.cvOp(h, 49)", "0"},
      // Calls on two canvases in turn each draw on their own, and a canvas
      // freed right after a call is gone for the next.
      {"const a = N.cvNew(-1, 2, 2), b = N.cvNew(-1, 3, 3); N.cvStr(a, 0, 'red'); N.cvStr(b, 0, 'blue');"
       "N.cvOp(a, 24, 0, 0, 2, 2); N.cvOp(b, 24, 0, 0, 1, 1); N.cvOp(a, 24, 0, 0, 1, 1);"
       "[N.cvGetImageData(a, 1, 1, 1, 1).join(), N.cvGetImageData(b, 0, 0, 1, 1).join(),"
       " N.cvGetImageData(b, 2, 2, 1, 1).join(), N.cvOp(b, 49)].join(' ')",
       "255,0,0,255 0,0,255,255 0,0,0,0 3"},
      {"N.cvOp(b, 49); N.cvFree(b); [N.cvOp(b, 49), N.cvOp(a, 49)].join()", "0,2"},
      {"const big = N.cvNew(-1, 20000, 10); [N.cvOp(big, 49), N.cvOp(big, 50)].join()", "16384,10"},
      {"N.cvSize(big, 16384, 8192); [N.cvOp(big, 49), N.cvOp(big, 50)].join()", "0,0"},
      // The same size again still clears the pixels and the state.
      {"const s = N.cvNew(-1, 4, 4); N.cvStr(s, 0, 'red'); N.cvOp(s, 24, 0, 0, 4, 4);"
       "N.cvSize(s, 4, 4); [N.cvGetImageData(s, 0, 0, 1, 1).join(), N.cvGetStr(s, 0)].join(' ')",
       "0,0,0,0 #000000"},
  });
  // Only a canvas of a node of the document is bound to an element.
  p.eval("const bound = N.cvNew(4, 10, 10), far = N.cvNew(999999, 10, 10)");
  auto& canvases = p.engine->realm().canvases;
  uint32_t bound = std::stoul(p.eval("bound")), far = std::stoul(p.eval("far"));
  EXPECT_EQ(canvases.at(bound).element, std::optional<dom::NodeId>(4));
  EXPECT_EQ(canvases.at(far).element, std::nullopt);
}

TEST(CanvasNatives, DrawingStateKeepsOnlyValidValues) {
  CanvasPage p;
  p.eval("const h = N.cvNew(-1, 10, 10)");
  expect_all(p, {
      {"N.cvOp(h, 30, 0.5); N.cvOp(h, 30, 1.5); N.cvOp(h, 40)", "0.5"},
      {"N.cvOp(h, 31, 0); N.cvOp(h, 31, -2); N.cvOp(h, 31, NaN); N.cvOp(h, 41)", "1"},
      {"N.cvOp(h, 34, 3); N.cvOp(h, 34, 0); N.cvOp(h, 44)", "0"},
      {"N.cvOp(h, 37, 0); N.cvOp(h, 47)", "0"},
      {"N.cvOp(h, 37); N.cvOp(h, 47)", "1"},
      {"[N.cvOp(h, 9), N.cvOp(h, 29), N.cvOp(h, 1000)].join()", "0,0,0"},
      {"[N.cvStr(h, 3, 'LEFT'), N.cvGetStr(h, 3), N.cvStr(h, 3, 'left'), N.cvGetStr(h, 3)].join()",
       "false,start,true,left"},
      {"[N.cvStr(h, 8, 'multiply'), N.cvGetStr(h, 8), N.cvStr(h, 8, 'nope'), N.cvGetStr(h, 8)].join()",
       "true,multiply,false,multiply"},
      {"[N.cvStr(h, 0, 'rgba(0, 0, 255, 0.5)'), N.cvGetStr(h, 0), N.cvStr(h, 0, 'bogus'), N.cvGetStr(h, 0)].join()",
       "true,rgba(0, 0, 255, 0.5),false,rgba(0, 0, 255, 0.5)"},
      {"N.cvOp(h, 5, 3, 4); N.cvOp(h, 7, 2, 2); N.cvMatrix(h).join()", "2,0,0,2,3,4"},
      {"N.cvOp(h, 8); N.cvMatrix(h).join()", "1,0,0,1,0,0"},
      {"[N.cvOp(h, 15, 0, 0, -1, 0, 1), N.cvOp(h, 19, 0, 0, 5, 5, 1, -1, -1), N.cvOp(h, 16, 0, 0, 1, 1, -3)].join()",
       "-1,-2,-1"},
  });
}

// A missing direction operand draws the arc clockwise: from 0 to 3 radians
// through the bottom of the circle, under the chord.
TEST(CanvasNatives, ArcWithoutDirectionIsClockwise) {
  CanvasPage p;
  p.eval("const h = N.cvNew(-1, 100, 100); N.cvOp(h, 15, 50, 50, 40, 0, 3)");
  expect_all(p, {
      {"[N.cvOp(h, 27, 50, 80), N.cvOp(h, 27, 50, 20)].join()", "1,0"},
      {"[N.cvPath(h, 3, [15, 50, 50, 40, 0, 3], 0, 50, 80), N.cvPath(h, 3, [15, 50, 50, 40, 0, 3], 0, 50, 20)].join()",
       "true,false"},
      {"[N.cvPath(h, 3, [15, 50, 50, 40, 0, 3, 1], 0, 50, 80), N.cvPath(h, 3, [15, 50, 50, 40, 0, 3, 1], 0, 50, 20)].join()",
       "false,true"},
  });
}

TEST(CanvasNatives, PathDataBecomesCommandLists) {
  CanvasPage p;
  expect_all(p, {
      {"N.cvSvg('M 10 10 20 20').join()", "11,10,10,12,20,20"},
      {"N.cvSvg('m 10 10 20 20').join()", "11,10,10,12,30,30"},
      {"N.cvSvg('L 10 10').length", "0"},
      {"N.cvSvg('M0,0 L10,0 X 5 5').join()", "11,0,0,12,10,0"},
      {"N.cvSvg('M0 0 A0 5 0 0 1 10 0').join()", "11,0,0,12,10,0"},
      {"N.cvSvg('M0 0 Z Z').join()", "11,0,0,20"},
      {"N.cvSvg('M1e 2').length", "0"},
      {"N.cvSvg('M1e2 0').join()", "11,100,0"},
      {"N.cvSvg('M0 0 H 5 V 7 h 1 v 1').join()", "11,0,0,12,5,0,12,5,7,12,6,7,12,6,8"},
      {"N.cvSvg('M0 0 Q 5 5 10 0 T 20 0').join()", "11,0,0,14,5,5,10,0,14,15,-5,20,0"},
      {"N.cvSvg('M0 0 C 1 1 2 2 3 3 S 5 5 6 6').join()", "11,0,0,13,1,1,2,2,3,3,13,4,4,5,5,6,6"},
      {"N.cvSvg('M0 0 L 5 5,').join()", "11,0,0,12,5,5"},
      {"N.cvSvg('M0 0 L 5').join()", "11,0,0"},
  });
  // Flags without separators: a half circle of radius 5 about (5, 0) through
  // (5, -5), in cubic pieces ending at (10, 0).
  EXPECT_EQ(p.eval("const a = N.cvSvg('M0 0 A5 5 0 0110 0'); [a.includes(13), a.slice(-2).map(Math.round)].join()"),
            "true,10,0");
  EXPECT_EQ(p.eval("const h = N.cvNew(-1, 1, 1); [N.cvPath(h, 3, a, 0, 5, -4.5), N.cvPath(h, 3, a, 0, 5, 4.5)].join()"),
            "true,false");
}

TEST(CanvasNatives, Path2DListsReplay) {
  CanvasPage p;
  p.eval("const h = N.cvNew(-1, 20, 20); N.cvStr(h, 0, 'red');"
         "const px = (x, y) => N.cvGetImageData(h, x, y, 1, 1)[3]");
  expect_all(p, {
      // A code outside the list's alphabet ends it: only the line is built, which fills nothing.
      {"N.cvPath(h, 0, [11, 0, 0, 12, 10, 0, 99, 12, 10, 10], 0); px(9, 1)", "0"},
      {"N.cvPath(h, 0, [11, 0, 0, 12, 10, 0, 12, 10, 10], 0); px(8, 1)", "255"},
      // An added path under a matrix: the rectangle is scaled by two.
      {"N.cvPath(h, 3, [100, 2, 0, 0, 2, 0, 0, 18, 0, 0, 5, 5, 101], 0, 9, 9)", "true"},
      {"N.cvPath(h, 3, [100, 2, 0, 0, 2, 0, 0, 18, 0, 0, 5, 5, 101], 0, 11, 11)", "false"},
      // After the bracket closes, points are not scaled any more.
      {"N.cvPath(h, 3, [100, 2, 0, 0, 2, 0, 0, 101, 18, 0, 0, 5, 5], 0, 6, 6)", "false"},
      // The canvas's transform applies to the whole list.
      {"N.cvOp(h, 5, 10, 0); N.cvPath(h, 3, [18, 0, 0, 5, 5], 0, 12, 2)", "true"},
      {"N.cvPath(77, 3, [18, 0, 0, 5, 5], 0, 1, 1)", "false"},
      // Lists read in place or element by element answer alike: floats,
      // an element behind a getter, and elements past the stored ones
      // (undefined), a string or a list that is no array, refused.
      {"N.cvOp(h, 8); N.cvPath(h, 3, [18, 0.5, 0, 4.5, 5], 0, 4.75, 1)", "true"},
      {"const g = [18, 0, 0, 5, 5]; Object.defineProperty(g, 3, { get() { return 1; } }); N.cvPath(h, 3, g, 0, 3, 1)",
       "false"},
      {"const err = f => { try { f(); return 'none'; } catch (e) { return e.message; } };"
       "const long = [18, 0, 0, 5, 5]; long.length = 7; err(() => N.cvPath(h, 3, long, 0, 1, 1))",
       "Error converting from js 'undefined' into type 'f64'"},
      {"err(() => N.cvPath(h, 3, [18, 0, '0', 5, 5], 0, 1, 1))", "Error converting from js '0' into type 'f64'"},
      {"err(() => N.cvPath(h, 3, new Float64Array([18, 0, 0, 5, 5]), 0, 1, 1)).startsWith('Error converting from js')",
       "true"},
  });
}

TEST(CanvasNatives, GradientAndPatternPaints) {
  CanvasPage p;
  p.eval("const h = N.cvNew(-1, 10, 10)");
  expect_all(p, {
      {"N.cvGrad(h, 0, 0, [0, 0, 10, 0], [0, 1, 0, 0, 1, 1, 0]); N.cvGetStr(h, 0)", ""},
      {"N.cvOp(h, 24, 0, 0, 10, 10); Array.from(N.cvGetImageData(h, 0, 0, 1, 1)).join()", "255,0,0,255"},
      {"N.cvStr(h, 0, 'lime'); N.cvGetStr(h, 0)", "#00ff00"},
      {"[N.cvPat(h, 0, 4242, 'repeat', []), N.cvGetStr(h, 0)].join()", "false,#00ff00"},
      {"const img = N.cvImgData(new Uint8Array([0, 0, 255, 255]), 1, 1);"
       "[N.cvPat(h, 0, img, 'diagonal', []), N.cvPat(h, 0, img, 'repeat-x', []), N.cvGetStr(h, 0)].join()",
       "false,true,"},
      {"N.cvOp(h, 24, 0, 0, 10, 10); Array.from(N.cvGetImageData(h, 0, 0, 1, 1)).join()", "0,0,255,255"},
      {"N.cvPat(999, 0, img, '', [])", "false"},
  });
}

TEST(CanvasNatives, StrokesDashesImagesAndText) {
  CanvasPage p;
  p.eval("const h = N.cvNew(-1, 20, 20); const a = (x, y) => N.cvGetImageData(h, x, y, 1, 1)[3]");
  expect_all(p, {
      {"[N.cvDash(h, [1, -1]), N.cvGetDash(h).length, N.cvDash(h, [3]), N.cvGetDash(h).join()].join(' ')",
       "false 0 true 3,3"},
      {"N.cvDash(h, []); N.cvOp(h, 31, 4); N.cvOp(h, 11, 0, 5); N.cvOp(h, 12, 20, 5); N.cvOp(h, 22);"
       "[a(10, 5), a(10, 12)].join()", "255,0"},
      {"[N.cvOp(h, 28, 10, 6), N.cvOp(h, 28, 10, 12)].join()", "1,0"},
      {"[N.cvPath(h, 4, [11, 0, 15, 12, 20, 15], 0, 10, 16), N.cvPath(h, 4, [11, 0, 15, 12, 20, 15], 0, 10, 5)].join()",
       "true,false"},
      {"N.cvPath(h, 1, [11, 0, 15, 12, 20, 15], 0); a(10, 15)", "255"},
      {"N.cvOp(h, 26, 0, 0, 20, 20); N.cvOp(h, 25, 2, 2, 10, 10); [a(2, 6), a(6, 6)].join()", "255,0"},
      // A picture drawn scaled, and a canvas drawn onto another.
      {"const img = N.cvImgData(new Uint8Array([0, 0, 255, 255]), 1, 1); N.cvOp(h, 26, 0, 0, 20, 20);"
       "N.cvDraw(h, 1, img, 4, 4, 8, 8); [a(5, 5), a(11, 11), a(13, 13)].join()", "255,255,0"},
      {"const g = N.cvNew(-1, 20, 20); N.cvDraw(g, 0, h, 0, 0); Array.from(N.cvGetImageData(g, 6, 6, 1, 1)).join()",
       "0,0,255,255"},
      {"N.cvDraw(g, 1, 4242, 0, 0); N.cvDraw(g, 0, 4242, 0, 0); 'nothing'", "nothing"},
      {"[N.cvStr(h, 2, 'bold 20px serif'), N.cvGetStr(h, 2), N.cvStr(h, 2, 'nonsense'), N.cvGetStr(h, 2)].join()",
       "true,bold 20px serif,false,bold 20px serif"},
      {"N.cvMeasure(h, 'x').length", "12"},
  });
}

TEST(CanvasNatives, PixelRectanglesInSixtyFourBits) {
  CanvasPage p;
  p.eval("const h = N.cvNew(-1, 4, 4); N.cvStr(h, 0, 'rgba(255, 0, 0, 0.5)'); N.cvOp(h, 24, 1, 1, 1, 1);"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.message; } }");
  expect_all(p, {
      {"Array.from(N.cvGetImageData(h, 1, 1, 1, 1)).join()", "255,0,0,128"},
      // A negative size reads the rectangle to its left and above.
      {"Array.from(N.cvGetImageData(h, 2, 2, -1, -1)).join()", "255,0,0,128"},
      {"Array.from(N.cvGetImageData(h, -2147483648, 0, 1, 1)).join()", "0,0,0,0"},
      {"N.cvGetImageData(h, -2147483648, -2147483648, -1, -1).join()", "0,0,0,0"},
      {"N.cvGetImageData(h, 2147483647, 2147483647, 1, 1).join()", "0,0,0,0"},
      {"err(() => N.cvGetImageData(h, 2147483647, 2147483647, -2147483648, -1))",
       "Out of memory at ImageData creation"},
      {"err(() => N.cvGetImageData(h, 0, 0, 0, 1))", "IndexSizeError: The source width is 0."},
      {"err(() => N.cvGetImageData(h, 0, 0, 1, 0))", "IndexSizeError: The source height is 0."},
      {"err(() => N.cvGetImageData(h, 0, 0, 2147483647, 2147483647))", "Out of memory at ImageData creation"},
      // putImageData writes as given, through a dirty rectangle clipped to the data.
      {"N.cvPutImageData(h, new Uint8Array([0, 255, 0, 255, 0, 0, 255, 255]), 2, 1, [2, 3, -1, 0, 2147483647, 1]);"
       "[N.cvGetImageData(h, 2, 3, 2, 1).join()].join()",
       "0,255,0,255,0,0,255,255"},
      {"N.cvPutImageData(h, new Uint8Array([9, 9, 9, 255]), 1, 1, [-2147483648, -2147483648]);"
       "N.cvGetImageData(h, 0, 0, 1, 1).join()",
       "0,0,0,0"},
      {"N.cvPutImageData(h, new Uint8Array(4), 4294967295, 4294967295, [0, 0]); 'ok'", "ok"},
  });
}

TEST(Canvas2D, ContextClassesAndTheirErrors) {
  CanvasPage p;
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d');"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } }");
  expect_all(p, {
      {"err(() => new CanvasRenderingContext2D())", "TypeError: Illegal constructor"},
      {"[new Path2D() instanceof Path2D, new ImageData(1, 1).width, x.canvas === c].join()", "true,1,true"},
      {"const g = x.createLinearGradient(0, 0, 100, 0); x.fillStyle = g; x.fillStyle === g", "true"},
      {"x.fillStyle = 'not a colour'; x.fillStyle === g", "true"},
      {"x.fillStyle = 'rgb(0, 128, 0)'; x.fillStyle", "#008000"},
      // Stops added after the assignment count at the next fill.
      {"x.fillStyle = g; g.addColorStop(0, 'red'); g.addColorStop(1, 'red'); x.fillRect(0, 0, 10, 10);"
       "Array.from(x.getImageData(5, 5, 1, 1).data).join()",
       "255,0,0,255"},
      {"err(() => g.addColorStop(1.5, 'red'))", "IndexSizeError: The provided value (1.5) is outside the range (0.0, 1.0)."},
      {"err(() => g.addColorStop(0.5, 'nope'))", "SyntaxError: The value provided ('nope') could not be parsed as a color."},
      // A stop takes the colours fillStyle takes, as it takes them: white
      // space around them, case, the CSS colour functions, currentcolor as
      // black; and refuses the rest.
      {"const sameAsFill = t => { x.fillStyle = '#010203'; x.fillStyle = t; const f = x.fillStyle;"
       " const s = x.createLinearGradient(0, 0, 1, 0); try { s.addColorStop(0, t); } catch (e) { return f === '#010203'; }"
       " x.clearRect(0, 0, 2, 2); x.fillRect(0, 0, 1, 1); x.fillStyle = s; x.fillRect(1, 0, 1, 1);"
       " const d = x.getImageData(0, 0, 2, 1).data; return f !== '#010203' && d.slice(0, 4).join() === d.slice(4).join(); };"
       "[' \\u00a0red\\u3000', '\\tRGBA(10, 20, 30, 0.5) ', 'hsl(120 50% 50%)', '#abc8', 'currentColor',"
       " 'color-mix(in srgb, red, blue)', 'transparent', 'rgb(1 2 3 / 40%)', 'red blue', '', 'rgb(1, 2)', '#12345']"
       ".map(sameAsFill).join()",
       "true,true,true,true,true,true,true,true,true,true,true,true"},
      {"err(() => x.createRadialGradient(0, 0, -1, 0, 0, 1))", "IndexSizeError: The r0 provided is less than 0."},
      {"err(() => x.createLinearGradient(0, 0, Infinity, 0))",
       "TypeError: Failed to execute 'createLinearGradient': The provided double value is non-finite."},
      {"err(() => x.arc(0, 0, -1, 0, 1))", "IndexSizeError: The radius provided to arc is negative."},
      {"err(() => new Path2D().arc(0, 0, -1, 0, 1))", "IndexSizeError: The radius provided to arc is negative."},
      {"err(() => x.roundRect(0, 0, 10, 10, []))",
       "RangeError: 0 radii provided. Between one and four radii are necessary."},
      {"err(() => x.roundRect(0, 0, 10, 10, -1))", "RangeError: Radius value is negative."},
      {"err(() => x.createPattern(c, 'diagonal'))",
       "SyntaxError: The provided type ('diagonal') is not one of 'repeat', 'no-repeat', 'repeat-x', or 'repeat-y'."},
      {"x.createPattern(c, null) instanceof CanvasPattern", "true"},
      {"err(() => x.drawImage(c, 1, 2, 3))",
       "TypeError: Failed to execute 'drawImage': Valid arities are: [3, 5, 9], but 4 arguments provided."},
      {"err(() => x.putImageData({}, 0, 0))",
       "TypeError: Failed to execute 'putImageData': parameter 1 is not of type 'ImageData'."},
      {"err(() => new Path2D().addPath({}))",
       "TypeError: Failed to execute 'addPath' on 'Path2D': parameter 1 is not of type 'Path2D'."},
      {"err(() => x.getImageData(0, 0, 0, 1))", "IndexSizeError: The source width is 0."},
      {"[x.lineCap = 'round', x.lineCap, x.imageSmoothingQuality = 'best', x.imageSmoothingQuality].join()",
       "round,round,best,low"},
      {"x.letterSpacing = '2px'; [x.letterSpacing, x.wordSpacing, x.filter].join()", "2px,0px,none"},
      {"err(() => x.arc(0, 0, -1, NaN, 1))", "none"},
      {"err(() => g.addColorStop(Infinity, 'red'))",
       "TypeError: Failed to execute 'addColorStop' on 'CanvasGradient': The provided double value is non-finite."},
      {"err(() => x.createPattern(c, undefined))",
       "SyntaxError: The provided type ('undefined') is not one of 'repeat', 'no-repeat', 'repeat-x', or 'repeat-y'."},
      {"err(() => x.scale(1))", "TypeError: Failed to execute 'scale' on 'CanvasRenderingContext2D': 2 arguments "
       "required, but only 1 present."},
      {"err(() => x.isPointInPath(1, 1, 'gazonk'))",
       "TypeError: The provided value 'gazonk' is not a valid enum value of type CanvasFillRule."},
      {"err(() => x.createImageData(Infinity, 1)).startsWith('TypeError')", "true"},
      {"err(() => new ImageData(new Uint8ClampedArray(0), 1))", "InvalidStateError: The input data has zero elements."},
      // A canvas without a context draws as transparent black.
      {"x.fillStyle = 'red'; x.fillRect(0, 0, 10, 10); x.globalCompositeOperation = 'copy';"
       "x.drawImage(document.createElement('canvas'), 0, 0); x.globalCompositeOperation = 'source-over';"
       "x.getImageData(5, 5, 1, 1).data.join()", "0,0,0,0"},
      {"const q = new Path2D('M 0 0 h 10 v 10 h -10 Z'); [x.isPointInPath(q, 5, 5), x.isPointInPath(q, 15, 5)].join()",
       "true,false"},
  });
}

// The rectangles and the style setters answer the same whether a call takes
// the short way (numbers, a string, a context as the script made it, no
// gradient or pattern to hand over) or the script's: conversions in order,
// the errors of wrong receivers and arities, kept paints given up or handed
// over, and contexts whose hidden slots a page wrote or froze.
TEST(Canvas2D, RectanglesAndStylesAnswerAlikeOnEveryPath) {
  CanvasPage p("<!doctype html><body><canvas id=c width=20 height=20></canvas>");
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d'), P = CanvasRenderingContext2D.prototype;"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } };"
         "const px = (a, b) => Array.from(x.getImageData(a, b, 1, 1).data).join();"
         "const d = n => Object.getOwnPropertyDescriptor(P, n);");
  expect_all(p, {
      {"[P.fillRect.name, P.fillRect.length, P.clearRect.name, d('fillStyle').set.name, d('fillStyle').set.length,"
       " d('strokeStyle').set.name, d('fillStyle').configurable, d('fillRect').writable].join()",
       "fillRect,4,clearRect,set fillStyle,1,set strokeStyle,true,true"},
      {"const log = [], o = (n, v) => ({ valueOf() { log.push(n); return v; } }); x.fillStyle = 'red';"
       "x.fillRect(o(1, 0), o(2, 0), o(3, 2), o(4, 2)); log.join() + ' ' + px(1, 1)",
       "1,2,3,4 255,0,0,255"},
      {"x.fillStyle = '#00f'; x.fillRect('2', '2', '2', '2'); px(3, 3)", "0,0,255,255"},
      {"err(() => P.fillRect.call({}, 1, 2, 3, 4))", "TypeError: Illegal invocation"},
      {"err(() => Object.create(P).fillRect(1, 2, 3, 4))",
       "TypeError: Error converting from js 'undefined' into type 'f64'"},
      {"err(() => x.clearRect(1, 2, 3))",
       "TypeError: Failed to execute 'clearRect' on 'CanvasRenderingContext2D': 4 arguments required, but only 3 "
       "present."},
      {"const late = []; err(() => x.fillRect(0, { valueOf() { throw new RangeError('no'); } },"
       " { valueOf() { late.push(1); return 1; } }, 1)) + ' ' + late.length",
       "RangeError: no 0"},
      // A colour after a gradient gives the gradient up; one that does not parse keeps it.
      {"const lime = x.createLinearGradient(0, 0, 20, 0); lime.addColorStop(0, 'lime'); lime.addColorStop(1, 'lime');"
       "x.fillStyle = lime; x.fillRect(5, 5, 2, 2); const was = px(5, 5); x.fillStyle = 'blue'; x.fillRect(5, 5, 2, 2);"
       "[was, px(5, 5), x.fillStyle].join(' ')",
       "0,255,0,255 0,0,255,255 #0000ff"},
      {"x.fillStyle = lime; x.fillStyle = 'nope'; x.fillStyle === lime", "true"},
      {"x.fillStyle = { toString() { return 'lime'; } }; const named = x.fillStyle; x.fillStyle = 5;"
       "named + ' ' + x.fillStyle",
       "#00ff00 #00ff00"},
      {"x.strokeStyle = 'rgba(0, 0, 255, 0.5)'; x.lineWidth = 2; x.clearRect(0, 0, 20, 20); x.strokeRect(10, 10, 4, 4);"
       "[x.strokeStyle, px(10, 12), px(12, 12)].join(' ')",
       "rgba(0, 0, 255, 0.5) 0,0,255,128 0,0,0,0"},
      {"x.fillStyle = lime; x.fillRect(0, 0, 20, 20); x.clearRect(0, 0, 20, 20); px(1, 1)", "0,0,0,0"},
      {"x.fillStyle = 'red'; x.fillRect(NaN, 0, 5, 5); x.fillRect(0, 0, Infinity, 5); x.fillRect(-0, -0, 1e308, 1e-308);"
       "px(0, 0)",
       "0,0,0,0"},
      // An object made on the prototype with a context's own keys copied is
      // no context: it draws nowhere.
      {"x.clearRect(0, 0, 20, 20); const fake = Object.create(P);"
       "for (const k of Reflect.ownKeys(x)) Object.defineProperty(fake, k, Object.getOwnPropertyDescriptor(x, k));"
       "[err(() => { fake.fillStyle = 'lime'; }).split(':')[0], err(() => fake.fillRect(0, 0, 2, 2)).split(':')[0],"
       " px(1, 1)].join(' ')",
       "TypeError TypeError 0,0,0,0"},
      {"x.fillStyle = 'red'; x._fs = 'gazonk'; x._h = 0; [err(() => x.fillRect(0, 0, 1, 1)),"
       " err(() => { x.fillStyle = 'blue'; }), x._fs, x.fillStyle, px(0, 0)].join(' ')",
       "none none gazonk #0000ff 255,0,0,255"},
      {"Object.freeze(x); [err(() => { x.fillStyle = 'red'; }), err(() => x.fillRect(0, 0, 1, 1)), x.fillStyle,"
       " px(0, 0)].join(' ')",
       "none none #ff0000 255,0,0,255"},
  });
}

// The number setters answer the same the short way (a number, a context as
// the script made it) and the script's: values kept or refused, conversions
// once and in order, wrong receivers, contexts made on the prototype.
TEST(Canvas2D, NumberSettersAnswerAlikeOnEveryPath) {
  CanvasPage p("<!doctype html><body><canvas id=c width=20 height=20></canvas>");
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d'), P = CanvasRenderingContext2D.prototype;"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } };"
         "const d = n => Object.getOwnPropertyDescriptor(P, n);"
         "const names = ['globalAlpha', 'lineWidth', 'miterLimit', 'lineDashOffset', 'shadowBlur', 'shadowOffsetX',"
         "  'shadowOffsetY'];"
         "const all = () => names.map(n => x[n]).join();");
  expect_all(p, {
      {"names.map(n => [d(n).set.name === 'set ' + n, d(n).set.length, d(n).configurable, d(n).enumerable].join(' '))"
       ".join()",
       "true 1 true true,true 1 true true,true 1 true true,true 1 true true,true 1 true true,true 1 true true,"
       "true 1 true true"},
      {"x.globalAlpha = 0.5; x.lineWidth = 3; x.miterLimit = 4.5; x.lineDashOffset = -2; x.shadowBlur = 7;"
       "x.shadowOffsetX = -1.25; x.shadowOffsetY = 2; all()",
       "0.5,3,4.5,-2,7,-1.25,2"},
      // Values each refuses leave it as it was; others are kept as given.
      {"x.globalAlpha = 2; x.lineWidth = 0; x.miterLimit = -1; x.lineDashOffset = NaN; x.shadowBlur = -3;"
       "x.shadowOffsetX = Infinity; x.shadowOffsetY = -0; all()",
       "0.5,3,4.5,-2,7,-1.25,0"},
      {"x.lineWidth = 2147483648; x.shadowBlur = 1e-300; [x.lineWidth, x.shadowBlur].join()", "2147483648,1e-300"},
      {"x.lineWidth = '6'; x.shadowBlur = { valueOf() { return 2; } }; x.globalAlpha = true; [x.lineWidth, x.shadowBlur,"
       " x.globalAlpha].join()",
       "6,2,1"},
      {"const log = []; x.lineWidth = { valueOf() { log.push('v'); return 5; }, toString() { log.push('s'); return '9'; } };"
       "log.join() + ' ' + x.lineWidth",
       "v 5"},
      {"err(() => d('lineWidth').set.call({}, 3))",
       "TypeError: Error converting from js 'undefined' into type 'f64'"},
      {"err(() => d('lineWidth').set.call(5, 3))",
       "TypeError: Error converting from js 'undefined' into type 'f64'"},
      {"err(() => { x.lineWidth = 1n; })", "TypeError: bigint argument with unary +"},
      // An object made on the prototype with a context's old handle key is no context.
      {"const fake = Object.create(P); Object.defineProperty(fake, '_h', { value: 1 });"
       "[err(() => { fake.lineWidth = 11; }).split(':')[0], x.lineWidth].join()",
       "TypeError,5"},
      {"const kid = Object.create(x); kid.shadowOffsetY = 4; x.shadowOffsetY", "4"},
  });
}

// The path members answer the same whether a call takes the short way
// (numbers, a direction absent or a boolean, a context as the script made
// it) or the script's: the shapes drawn, conversions in order, wrong
// receivers and arities, negative radii, non-finite values ignored first.
TEST(Canvas2D, PathMembersAnswerAlikeOnEveryPath) {
  CanvasPage p("<!doctype html><body><canvas id=c width=20 height=20></canvas>");
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d'), P = CanvasRenderingContext2D.prototype;"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } };"
         "const px = (a, b) => x.getImageData(a, b, 1, 1).data[3];"
         "const shape = f => { x.clearRect(0, 0, 20, 20); x.beginPath(); f(); x.fill(); };");
  expect_all(p, {
      {"[P.lineTo.name, P.lineTo.length, P.ellipse.name, P.arc.length, P.lineTo === P.lineTo].join()", "lineTo,2,ellipse,5,true"},
      {"[P.moveTo.name, P.bezierCurveTo.name, P.quadraticCurveTo.name, P.rect.name, P.arc.name].join()",
       "moveTo,bezierCurveTo,quadraticCurveTo,rect,arc"},
      {"shape(() => { x.moveTo(2, 2); x.lineTo(18, 2); x.lineTo(18, 18); }); [px(15, 5), px(5, 15)].join()",
       "255,0"},
      {"shape(() => { x.moveTo('2', '2'); x.lineTo('18', 2); x.lineTo(18, '18', 'more'); }); [px(15, 5), px(5, 15)].join()",
       "255,0"},
      {"const log = [], o = (n, v) => ({ valueOf() { log.push(n); return v; } });"
       "shape(() => { x.moveTo(o(1, 0), o(2, 0)); x.rect(o(3, 0), o(4, 0), o(5, 8), o(6, 8)); }); log.join() + ' ' + px(4, 4)",
       "1,2,3,4,5,6 255"},
      {"shape(() => x.arc(10, 10, 8, 0, Math.PI, true)); [px(10, 5), px(10, 15)].join()", "255,0"},
      {"shape(() => x.arc(10, 10, 8, 0, Math.PI, 'yes')); [px(10, 5), px(10, 15)].join()", "255,0"},
      {"shape(() => x.arc(10, 10, 8, 0, Math.PI, 0)); [px(10, 5), px(10, 15)].join()", "0,255"},
      {"shape(() => x.arc(10, 10, 8, 0, Math.PI)); [px(10, 5), px(10, 15)].join()", "0,255"},
      {"shape(() => x.ellipse(10, 10, 8, 4, 0, 0, 2 * Math.PI, false)); [px(10, 8), px(10, 3)].join()", "255,0"},
      // Rounded corners of arcTo, with numbers and with strings; a
      // non-finite radius ignores the call before the negative one throws.
      {"const corners = (a, r) => shape(() => { x.moveTo(a(2), 2); x.arcTo(18, 2, 18, 18, r); x.arcTo(18, 18, 2, 18, r);"
       "  x.lineTo(2, 18); }); corners(v => v, 6); const n = [px(17, 3), px(16, 10), px(3, 17)].join();"
       "corners(String, '6'); [n, [px(17, 3), px(16, 10), px(3, 17)].join(), P.arcTo.name, P.arcTo.length].join(' ')",
       "0,255,255 0,255,255 arcTo 5"},
      // roundRect with a number, a string, a list and no radius.
      {"const card = r => { shape(() => r === undefined ? x.roundRect(2, 2, 16, 16) : x.roundRect(2, 2, 16, 16, r));"
       "  return [px(2, 2), px(17, 17), px(10, 10), px(10, 2)].join(); };"
       "[card(6), card('6'), card([6]), card(undefined), card(NaN), P.roundRect.name].join(' ')",
       "0,0,255,255 0,0,255,255 0,0,255,255 255,255,255,255 0,0,0,0 roundRect"},
      {"[err(() => x.roundRect(1, 2, 3, 4, -1)), err(() => x.roundRect(NaN, 2, 3, 4, -1)),"
       " err(() => x.roundRect(1, 2, 3, 4, [1, 2, 3, 4, 5]))].join('|')",
       "RangeError: Radius value is negative.|RangeError: Radius value is negative.|RangeError: 5 radii provided. "
       "Between one and four radii are necessary."},
      {"[err(() => x.arcTo(1, 2, 3, 4, -1)), err(() => x.arcTo(1, 2, 3, 4, -1, 'more')), err(() => x.arcTo(NaN, 2, 3, 4, -1)),"
       " err(() => x.arcTo(1, 2, 3, 4)), err(() => P.arcTo.call({}, 1, 2, 3, 4, 5))].join('|')",
       "IndexSizeError: The radius provided to arcTo is negative.|IndexSizeError: The radius provided to arcTo is "
       "negative.|none|TypeError: Failed to execute 'arcTo' on 'CanvasRenderingContext2D': 5 arguments required, but "
       "only 4 present.|TypeError: Illegal invocation"},
      {"shape(() => { x.moveTo(2, 18); x.quadraticCurveTo(10, -10, 18, 18); x.bezierCurveTo(18, 18, 2, 18, 2, 18); });"
       "[px(10, 12), px(1, 1)].join()",
       "255,0"},
      {"err(() => P.lineTo.call({}, 1, 2))", "TypeError: Illegal invocation"},
      {"err(() => x.lineTo(1))",
       "TypeError: Failed to execute 'lineTo' on 'CanvasRenderingContext2D': 2 arguments required, but only 1 "
       "present."},
      {"[err(() => x.arc(5, 5, -1, 0, 1)), err(() => x.ellipse(5, 5, 1, -1, 0, 0, 1, true))].join(' / ')",
       "IndexSizeError: The radius provided to arc is negative. / IndexSizeError: The radius provided to ellipse is "
       "negative."},
      {"[err(() => x.arc(NaN, 5, -1, 0, 1)), err(() => x.ellipse(5, 5, -1, 1, 0, Infinity, 1))].join()", "none,none"},
      {"shape(() => { x.moveTo(2, 2); x.lineTo(NaN, 18); x.lineTo(2, 18); x.lineTo(18, 18); }); px(4, 14)", "255"},
  });
}

// Seeded streams of path calls (every member, every arity it takes natively,
// directions given as booleans, undefined or left out, angles of every size
// and sign, radii of 0 and huge, values not finite) under seeded transforms
// draw the same pixels on the native way as through the script's members,
// which a context made from the context takes.
TEST(Canvas2D, SeededPathCallsDrawAlikeOnEveryPath) {
  CanvasPage p("<!doctype html><body><canvas id=c width=64 height=64></canvas>");
  p.eval("const x = document.getElementById('c').getContext('2d'), long = Object.create(x);"
         "const call = (t, name, args) => { try { t[name](...args); } catch (e) { return e.name; } return ''; };"
         "const draw = (t, calls, width, m = [1, 0, 0, 1, 0, 0]) => { x.resetTransform(); x.clearRect(0, 0, 64, 64);"
         "  t.setTransform(...m); x.beginPath(); t.lineWidth = width;"
         "  const errors = calls.map(([name, args]) => call(t, name, args)).join();"
         "  t.fill('evenodd'); t.stroke(); return errors + ' ' + x.getImageData(0, 0, 64, 64).data.join(); };");
  p.eval(
      "const stream = seed => {"
      "  let s = seed; const rnd = () => (s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 4294967296;"
      "  const c = () => rnd() * 80 - 8, r = () => [0, 0.5, 3, 20, 1e6][Math.floor(rnd() * 5)] * rnd();"
      "  const angle = () => [0, Math.PI / 2, Math.PI, 2 * Math.PI, 7, -3, 1e9][Math.floor(rnd() * 7)] * (rnd() < 0.5 ? 1 : -rnd());"
      "  const odd = v => rnd() < 0.04 ? [NaN, Infinity, -Infinity][Math.floor(rnd() * 3)] : v;"
      "  const dir = args => { const k = rnd(); return k < 0.3 ? args : k < 0.55 ? [...args, true] :"
      "    k < 0.8 ? [...args, false] : [...args, undefined]; };"
      "  const members = ["
      "    () => ['moveTo', [odd(c()), c()]], () => ['lineTo', [c(), odd(c())]],"
      "    () => ['bezierCurveTo', [c(), c(), c(), c(), odd(c()), c()]], () => ['quadraticCurveTo', [c(), c(), c(), odd(c())]],"
      "    () => ['rect', [c(), c(), c() - 30, odd(c() - 30)]],"
      "    () => ['arc', dir([c(), c(), odd(r()), angle(), angle()])],"
      "    () => ['ellipse', dir([c(), c(), r(), odd(r()), angle(), angle(), angle()])],"
      "    () => ['arcTo', [c(), c(), c(), c(), odd(r())]],"
      "    () => ['roundRect', rnd() < 0.3 ? [c(), c(), c() - 30, c() - 30] : [c(), c(), c() - 30, c() - 30, odd(r())]],"
      "    () => ['closePath', []]];"
      "  const calls = [];"
      "  for (let i = 0; i < 12; i++) calls.push(members[Math.floor(rnd() * members.length)]());"
      "  return { calls, m: [1 + rnd(), rnd() - 0.5, rnd() - 0.5, 1 - rnd() / 2, rnd() * 9, rnd() * 9], width: 0.5 + rnd() * 6 };"
      "};");
  for (int seed = 1; seed <= 60; ++seed) {
    const std::string s = std::to_string(seed);
    EXPECT_EQ(p.eval("{ const { calls, m, width } = stream(" + s + ");"
                     "  const native = draw(x, calls, width, m), scripted = draw(long, calls, width, m);"
                     "  native === scripted ? 'same' : JSON.stringify(calls) }"),
              "same")
        << "seed " << seed;
  }
  EXPECT_EQ(p.eval("draw(x, [['arc', [32, 32, 20, 0, 3, true]]], 1) === draw(x, [['arc', [32, 32, 20, 0, 3]]], 1)"),
            "false");
}

// Seeded runs of save, restore (more restores than saves too) and sets of
// the styles (colours, gradients, patterns), imageSmoothingQuality, filter,
// globalAlpha and lineWidth read back as a model of the state stack kept
// in script says, and a restored gradient still draws.
TEST(Canvas2D, SeededSavesAndRestoresGiveBackEveryMember) {
  CanvasPage p("<!doctype html><body><canvas id=c width=8 height=8></canvas>");
  p.eval("const x = document.getElementById('c').getContext('2d');"
         "const grad = x.createLinearGradient(0, 0, 8, 0); grad.addColorStop(0, 'lime'); grad.addColorStop(1, 'lime');"
         "const pat = x.createPattern(document.createElement('canvas'), 'repeat');"
         "const values = {"
         "  fillStyle: ['#ff0000', '#00ff00', grad, pat, 'rgba(1, 2, 3, 0.5)'],"
         "  strokeStyle: ['#0000ff', grad, pat, '#123456'],"
         "  imageSmoothingQuality: ['low', 'medium', 'high'],"
         "  filter: ['none', 'blur(2px)', 'grayscale(50%)'],"
         "  globalAlpha: [1, 0.5, 0.25], lineWidth: [1, 3, 7.5],"
         "  letterSpacing: ['0px', '2px', '1.5em'], fontKerning: ['auto', 'none'], textRendering: ['auto', 'optimizeSpeed'] };"
         "const names = Object.keys(values);"
         "const read = () => names.map(n => x[n] === grad ? 'grad' : x[n] === pat ? 'pat' : String(x[n])).join();");
  for (int seed = 1; seed <= 20; ++seed) {
    const std::string s = std::to_string(seed);
    EXPECT_EQ(p.eval("{ let s = " + s + "; const rnd = () => (s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 4294967296;"
                     "  x.reset(); const stack = []; let now = read(), bad = '';"
                     "  for (let i = 0; i < 200 && !bad; i++) {"
                     "    const k = rnd();"
                     "    if (k < 0.25) { x.save(); stack.push(now); }"
                     "    else if (k < 0.5) { x.restore(); if (stack.length) now = stack.pop(); }"
                     "    else { const n = names[Math.floor(rnd() * names.length)], v = values[n];"
                     "      x[n] = v[Math.floor(rnd() * v.length)]; now = read(); }"
                     "    if (read() !== now) bad = i + ': ' + read() + ' / ' + now;"
                     "  }"
                     "  bad || 'same' }"),
              "same")
        << "seed " << seed;
  }
  EXPECT_EQ(p.eval("x.reset(); x.fillStyle = grad; x.save(); x.fillStyle = 'red'; x.restore(); x.fillRect(0, 0, 8, 8);"
                   "x.getImageData(4, 4, 1, 1).data.join()"),
            "0,255,0,255");
}

// The text properties kept by the script take only what their types allow
// (keywords by exact case, lengths with a unit), and calls refuse the
// arguments their bindings refuse.
TEST(Canvas2D, ScriptKeptPropertiesAndCallsRefuseWhatTheirTypesRefuse) {
  CanvasPage p("<!doctype html><body><canvas id=c width=8 height=8></canvas>");
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d');"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name; } };"
         "const after = (name, first, v) => { x[name] = first; x[name] = v; return x[name]; };");
  expect_all(p, {
      {"['none', 'NONE', 'on', null, 1].map(v => after('fontKerning', 'normal', v)).join()",
       "none,normal,normal,normal,normal"},
      {"['condensed', 'Condensed', '50%', 'wide'].map(v => after('fontStretch', 'expanded', v)).join()",
       "condensed,expanded,expanded,expanded"},
      {"['small-caps', 'Small-Caps', 'bogus'].map(v => after('fontVariantCaps', 'unicase', v)).join()",
       "small-caps,unicase,unicase"},
      {"['optimizeLegibility', 'optimizespeed', 'fast'].map(v => after('textRendering', 'geometricPrecision', v)).join()",
       "optimizeLegibility,geometricPrecision,geometricPrecision"},
      {"['1PX', '+1.50px', '1e1px', '-0px', '1.23456789px', '.5em', '2Q'].map(v => after('letterSpacing', '5px', v)).join()",
       "1px,1.5px,10px,0px,1.23457px,0.5em,2q"},
      {"['0', '3', ' 2px', '10%', 'normal', 'calc(1px + 2px)', '1px 2px', ''].map(v => after('wordSpacing', '5px', v)).join()",
       "5px,5px,5px,5px,5px,5px,5px,5px"},
      {"after('lang', 'en', 'anything')", "anything"},
      // A dash list is a sequence: an iterable object, not a string or number.
      {"x.setLineDash([7, 8]); [err(() => x.setLineDash(5)), err(() => x.setLineDash('12')), err(() => x.setLineDash(null)),"
       " x.getLineDash().join()].join()", "TypeError,TypeError,TypeError,7,8"},
      {"x.setLineDash(new Set([1, 2])); x.getLineDash().join()", "1,2"},
      {"err(() => c.getContext())", "TypeError"},
  });
}

// beginPath, closePath, fill and stroke answer their plain calls natively and
// the same as the script's: fill rules, a kept gradient handed over first,
// Path2D arguments, wrong receivers.
TEST(Canvas2D, ShapeMembersAnswerAlikeOnEveryPath) {
  CanvasPage p("<!doctype html><body><canvas id=c width=20 height=20></canvas>");
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d'), P = CanvasRenderingContext2D.prototype;"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } };"
         "const px = (a, b) => x.getImageData(a, b, 1, 1).data.join(' ');"
         "const ring = () => { x.clearRect(0, 0, 20, 20); x.beginPath(); x.rect(2, 2, 16, 16); x.rect(6, 6, 8, 8); };"
         "x.fillStyle = 'red'; x.strokeStyle = 'blue';");
  expect_all(p, {
      // Plain calls on a context as the script made it never reach the script's member.
      {"const was = N.cvOp, codes = []; N.cvOp = (h, code, ...n) => (codes.push(code), was(h, code, ...n));"
       "try { ring(); x.closePath(); x.fill(); x.stroke(); } finally { N.cvOp = was; } codes.join()",
       ""},
      {"['beginPath', 'closePath', 'fill', 'stroke'].map(n => P[n].name === n).join()", "true,true,true,true"},
      {"[P.fill.length, P.stroke.length, P.beginPath.length].join()", "0,0,0"},
      {"ring(); x.fill(); [px(3, 3), px(10, 10)].join(' / ')", "255 0 0 255 / 255 0 0 255"},
      {"ring(); x.fill('evenodd'); [px(3, 3), px(10, 10)].join(' / ')", "255 0 0 255 / 0 0 0 0"},
      {"x.clearRect(0, 0, 20, 20); x.beginPath(); x.moveTo(2, 10); x.lineTo(18, 10); x.lineTo(18, 2); x.closePath();"
       "x.lineWidth = 2; x.stroke(); [px(10, 10), px(10, 6), px(12, 8)].join(' / ')",
       "0 0 255 255 / 0 0 255 218 / 0 0 0 0"},
      // A context under another prototype takes the script's way: the pixels are the same.
      {"const all = () => x.getImageData(0, 0, 20, 20).data.join();"
       "const draw = t => { x.clearRect(0, 0, 20, 20); t.beginPath(); t.moveTo(2, 3); t.bezierCurveTo(20, 0, 0, 20, 17, 18);"
       "  t.closePath(); t.lineWidth = 3; t.lineJoin = 'round'; t.stroke(); t.fill(); return all(); };"
       "const long = Object.create(x); [draw(x) === draw(long), draw(x) === all()].join()",
       "true,true"},
      // beginPath drops the old path: a fill after it draws nothing.
      {"ring(); x.beginPath(); x.fill(); px(3, 3)", "0 0 0 0"},
      {"const g = x.createLinearGradient(0, 0, 20, 0); g.addColorStop(0, 'lime'); g.addColorStop(1, 'lime');"
       "x.fillStyle = g; ring(); x.fill(); px(3, 3)",
       "0 255 0 255"},
      {"g.addColorStop(0.5, 'yellow'); ring(); x.fill(); px(10, 3)", "242 255 0 255"},
      {"x.fillStyle = 'red'; x.clearRect(0, 0, 20, 20); x.fill(new Path2D('M0 0H8V8H0Z')); px(3, 3)", "255 0 0 255"},
      {"[err(() => P.fill.call({})), err(() => P.beginPath.call(5))].map(e => e.split(':')[0]).join()",
       "TypeError,TypeError"},
  });
}

// The string setters, setLineDash and fill with a rule name answer their
// plain calls natively (a string; an array of numbers whose iteration runs
// no page code; a rule name) and the same as the script's members: values
// kept or refused, fonts set again after others, conversions, arrays whose
// iteration a page changed or can see, wrong receivers.
TEST(Canvas2D, StringSettersDashesAndRulesAnswerAlikeOnEveryPath) {
  CanvasPage p("<!doctype html><body><canvas id=c width=20 height=20></canvas>");
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d'), P = CanvasRenderingContext2D.prototype;"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } };"
         "const d = n => Object.getOwnPropertyDescriptor(P, n);"
         "const px = (a, b) => x.getImageData(a, b, 1, 1).data.join();"
         "const names = ['font', 'textAlign', 'textBaseline', 'direction', 'lineCap', 'lineJoin',"
         "  'globalCompositeOperation', 'shadowColor'];"
         "const all = () => names.map(n => x[n]).join(), dash = () => x.getLineDash().join();"
         "const AIP = Object.getPrototypeOf([][Symbol.iterator]());"
         "const ring = () => { x.clearRect(0, 0, 20, 20); x.beginPath(); x.rect(2, 2, 16, 16); x.rect(6, 6, 8, 8); };");
  expect_all(p, {
      {"names.map(n => [d(n).set.name === 'set ' + n, d(n).set.length].join(' ')).join() + ' ' +"
       "[P.setLineDash.name, P.setLineDash.length].join()",
       "true 1,true 1,true 1,true 1,true 1,true 1,true 1,true 1 setLineDash,1"},
      // Plain calls never reach the script's members.
      {"const natives = ['cvStr', 'cvDash', 'cvOp'], kept = natives.map(n => N[n]), calls = [];"
       "natives.forEach((n, i) => { N[n] = (...a) => (calls.push(n), kept[i](...a)); });"
       "try { x.font = 'bold 12px serif'; x.textAlign = 'center'; x.textBaseline = 'middle'; x.direction = 'rtl';"
       "  x.lineCap = 'round'; x.lineJoin = 'bevel'; x.globalCompositeOperation = 'multiply';"
       "  x.shadowColor = 'rgba(1,2,3,0.5)'; x.setLineDash([4, 2]); ring(); x.fill('evenodd'); x.fill('nonzero');"
       "} finally { natives.forEach((n, i) => { N[n] = kept[i]; }); } calls.join()",
       ""},
      {"all() + ' ' + dash()", "bold 12px serif,center,middle,rtl,round,bevel,multiply,rgba(1, 2, 3, 0.5) 4,2"},
      {"x.font = '10px'; x.textAlign = 'middle'; x.textBaseline = ''; x.direction = 'up'; x.lineCap = 'Round';"
       "x.lineJoin = 'none'; x.globalCompositeOperation = 'nope'; x.shadowColor = 'bogus'; all()",
       "bold 12px serif,center,middle,rtl,round,bevel,multiply,rgba(1, 2, 3, 0.5)"},
      {"x.lineCap = { toString() { return 'square'; } }; x.font = { toString() { return 'italic 20px monospace'; } };"
       "x.textAlign = 5; [x.lineCap, x.font, x.textAlign].join()",
       "square,italic 20px monospace,center"},
      // A font set again after others, or refused between, is read back as set.
      {"const fonts = []; for (const f of ['11px serif', 'bold 9px sans-serif', '11px serif', 'nonsense',"
       "  '  11px serif  ', '11PX SERIF', 'bold 9px sans-serif']) { x.font = f; fonts.push(x.font); } fonts.join('|')",
       "11px serif|bold 9px sans-serif|11px serif|11px serif|11px serif|11px SERIF|bold 9px sans-serif"},
      {"[err(() => d('lineCap').set.call({}, 'round')), err(() => d('font').set.call(5, '12px serif'))].join(' | ')",
       "TypeError: Error converting from js 'undefined' into type 'f64' | "
       "TypeError: Error converting from js 'undefined' into type 'f64'"},
      {"const kid = Object.create(x); kid.lineJoin = 'round'; kid.font = '13px serif'; kid.setLineDash([2, 2]);"
       "[x.lineJoin, x.font, dash()].join()",
       "round,13px serif,2,2"},
      {"x.setLineDash([1, 2, 3]); const odd = dash(); x.setLineDash([1, -1]); x.setLineDash([1, NaN]);"
       "x.setLineDash([1, , 2]); odd + ' ' + dash()",
       "1,2,3,1,2,3 1,2,3,1,2,3"},
      // Iterations a page changed or can see go the script's way.
      {"const own = [1, 2]; own[Symbol.iterator] = function* () { yield 7; yield 8; }; x.setLineDash(own); dash()", "7,8"},
      {"const values = Array.prototype[Symbol.iterator];"
       "Array.prototype[Symbol.iterator] = function* () { yield 9; };"
       "try { x.setLineDash([1, 2]); } finally { Array.prototype[Symbol.iterator] = values; } dash()",
       "9,9"},
      {"const next = AIP.next; let steps = 0; AIP.next = function () { steps++; return next.call(this); };"
       "try { x.setLineDash([3, 4]); } finally { AIP.next = next; } steps + ' ' + dash()",
       "3 3,4"},
      {"const was = Object.getOwnPropertyDescriptor(AIP, 'next'); let got = 0;"
       "Object.defineProperty(AIP, 'next', { get() { got++; return was.value; }, configurable: true });"
       "try { x.setLineDash([5, 6]); } finally { Object.defineProperty(AIP, 'next', was); } got + ' ' + dash()",
       "1 5,6"},
      {"class A extends Array {} x.setLineDash(A.from([3, 1])); const sub = dash();"
       "x.setLineDash(new Float64Array([2, 5])); sub + ' ' + dash()",
       "3,1 2,5"},
      {"const log = []; x.setLineDash([{ valueOf() { log.push('v'); return 5; } }, 6]); log.join() + ' ' + dash()",
       "v 5,6"},
      {"const trap = []; x.setLineDash(new Proxy([2, 3], { get(t, k, r) { trap.push(String(k));"
       "  return Reflect.get(t, k, r); } })); trap.join() + ' ' + dash()",
       "Symbol(Symbol.iterator),length,0,length,1,length 2,3"},
      {"const g = [8, 9]; let reads = 0; Object.defineProperty(g, 0, { get() { reads++; return 1; } });"
       "x.setLineDash(g); reads + ' ' + dash()",
       "1 1,9"},
      {"x.setLineDash(Object.freeze([7, 1])); [dash(), err(() => x.setLineDash()), err(() => x.setLineDash('12')),"
       " err(() => P.setLineDash.call({}, [1]))].join(' | ')",
       "7,1 | TypeError: Failed to execute 'setLineDash' on 'CanvasRenderingContext2D': 1 argument required, but "
       "only 0 present. | TypeError: Failed to execute 'setLineDash' on 'CanvasRenderingContext2D': The provided "
       "value cannot be converted to a sequence. | TypeError: Illegal invocation"},
      // The rule named is the one filled with, on every path.
      {"x.setLineDash([]); x.globalCompositeOperation = 'source-over'; x.fillStyle = 'red';"
       "ring(); x.fill('evenodd'); const eo = [px(10, 10), px(3, 3)].join(' ');"
       "ring(); x.fill('nonzero'); const nz = px(10, 10); ring(); x.fill(undefined); [eo, nz, px(10, 10)].join(' ')",
       "0,0,0,0 255,0,0,255 255,0,0,255 255,0,0,255"},
      {"[err(() => x.fill('bogus')), err(() => x.fill(5)), err(() => x.fill(Symbol('r')))].join(' | ')",
       "TypeError: The provided value 'bogus' is not a valid enum value of type CanvasFillRule. | "
       "TypeError: The provided value '5' is not a valid enum value of type CanvasFillRule. | "
       "TypeError: cannot convert symbol to string"},
      // A rule given as another value is converted to its name, as Chromium does.
      {"const named = { toString() { return 'evenodd'; } }; ring(); x.fill(named); const a = px(10, 10); ring();"
       "x.fill(new Path2D('M2 2h16v16h-16z M6 6h8v8h-8z'), named); const b = px(10, 10); x.save(); ring();"
       "x.clip(named); x.fillRect(0, 0, 20, 20); const clipped = [px(10, 10), px(3, 3)].join(' '); x.restore();"
       "[a, b, clipped, x.isPointInPath(10, 10, named), x.isPointInPath(3, 3, named)].join(' ')",
       "0,0,0,0 0,0,0,0 0,0,0,0 255,0,0,255 false true"},
      {"const lime = x.createLinearGradient(0, 0, 20, 0); lime.addColorStop(0, 'lime'); lime.addColorStop(1, 'lime');"
       "x.fillStyle = lime; ring(); x.fill('evenodd'); [px(3, 3), px(10, 10)].join(' ')",
       "0,255,0,255 0,0,0,0"},
  });
}

// drawImage of a canvas element with a context and plain numbers answers
// natively and draws what the script's member draws: seeded places, sizes,
// parts, alphas, operators and smoothing; other pictures, arities and
// receivers take the script's way.
TEST(Canvas2D, DrawImageAnswersAlikeOnEveryPath) {
  CanvasPage p("<!doctype html><body><canvas id=c width=90 height=60></canvas>");
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d'), P = CanvasRenderingContext2D.prototype;"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name; } };"
         "const all = () => x.getImageData(0, 0, 90, 60).data.join();"
         "const sheet = document.createElement('canvas'); sheet.width = 24; sheet.height = 18;"
         "const s = sheet.getContext('2d');"
         "for (let i = 0; i < 12; i++) { s.fillStyle = `hsla(${i * 41},80%,55%,${0.3 + i / 20})`;"
         "  s.fillRect((i % 4) * 6, Math.floor(i / 4) * 6, 5, 4.5); }"
         "let seed = 5; const rand = () => (seed = (seed * 16807) % 2147483647) / 2147483647;"
         "const ops = ['source-over', 'lighter', 'destination-out', 'copy', 'source-atop'];"
         "const draw = (t, wrap) => { x.clearRect(0, 0, 90, 60); seed = 5;"
         "  for (let i = 0; i < 45; i++) {"
         "    x.globalAlpha = 0.3 + rand() * 0.7; x.globalCompositeOperation = ops[i % 5];"
         "    x.imageSmoothingEnabled = i % 3 !== 0; const n = i % 3, v = (k, o = 0) => wrap(rand() * k + o);"
         "    if (n === 0) t.drawImage(sheet, v(100, -10), v(70, -10));"
         "    else if (n === 1) t.drawImage(sheet, v(90), v(60), v(50, -5), v(40));"
         "    else t.drawImage(sheet, v(20), v(15), v(12), v(9), v(90), v(60), v(40, -5), v(30));"
         "  }"
         "  x.globalAlpha = 1; x.globalCompositeOperation = 'source-over'; x.imageSmoothingEnabled = true; return all(); };");
  expect_all(p, {
      // Plain calls never reach the script's member.
      {"const was = N.cvDraw; let calls = 0; N.cvDraw = (...a) => (calls++, was(...a));"
       "try { draw(x, v => v); } finally { N.cvDraw = was; } calls",
       "0"},
      {"[P.drawImage.name, P.drawImage.length].join()", "drawImage,3"},
      // Number objects and a context under another prototype take the script's way.
      {"const plain = draw(x, v => v); [plain === draw(x, v => new Number(v)), plain === draw(Object.create(x), v => v),"
       " /[1-9]/.test(plain)].join()",
       "true,true,true"},
      {"x.clearRect(0, 0, 90, 60); x.drawImage(sheet, 2.5, 3.25); x.getImageData(3, 4, 1, 1).data.join(' ')",
       "232 46 46 77"},
      {"const empty = document.createElement('canvas'); empty.width = 0; empty.getContext('2d');"
       "[err(() => x.drawImage(empty, 0, 0)), err(() => x.drawImage(sheet, 0)), err(() => x.drawImage({}, 0, 0)),"
       " err(() => P.drawImage.call({}, sheet, 0, 0))].join()",
       "InvalidStateError,TypeError,TypeError,TypeError"},
      // A canvas without a context draws transparent black; one that drew is read as it is now.
      {"x.fillStyle = 'red'; x.fillRect(0, 0, 90, 60); x.globalCompositeOperation = 'copy';"
       "x.drawImage(document.createElement('canvas'), 0, 0); x.globalCompositeOperation = 'source-over';"
       "x.getImageData(5, 5, 1, 1).data.join(' ')",
       "0 0 0 0"},
      {"s.clearRect(0, 0, 24, 18); s.fillStyle = 'lime'; s.fillRect(0, 0, 24, 18); x.clearRect(0, 0, 90, 60);"
       "x.drawImage(sheet, 0, 0, 24, 18, 10, 10, 48, 36); x.getImageData(30, 30, 1, 1).data.join(' ')",
       "0 255 0 255"},
  });
}

// fillText and strokeText answer the same the short way (a string, numbers,
// the width limit absent, undefined or a number, no gradient or pattern to
// hand over) and the script's: conversions, limits, kept paints, arities.
TEST(Canvas2D, TextCallsAnswerAlikeOnEveryPath) {
  CanvasPage p("<!doctype html><body><canvas id=c width=60 height=20></canvas>");
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d'), P = CanvasRenderingContext2D.prototype;"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } };"
         "const ink = () => { const d = x.getImageData(0, 0, 60, 20).data; let n = 0;"
         "  for (let i = 3; i < d.length; i += 4) n += d[i] > 0; return n; };"
         "const drawn = f => { x.clearRect(0, 0, 60, 20); f(); return ink(); };"
         "x.font = '16px sans-serif'; x.fillStyle = 'red';");
  expect_all(p, {
      {"[P.fillText.name, P.fillText.length, P.strokeText.name].join()", "fillText,3,strokeText"},
      {"const a = drawn(() => x.fillText('Wide', 2, 16)), b = drawn(() => x.fillText({ toString() { return 'Wide'; } },"
       " '2', 16)); [a > 20, a === b].join()",
       "true,true"},
      {"drawn(() => x.fillText('Wide', 2, 16, 10)) < drawn(() => x.fillText('Wide', 2, 16, undefined))", "true"},
      {"drawn(() => x.fillText('Wide', 2, 16, 10)) === drawn(() => x.fillText('Wide', 2, 16, '10'))", "true"},
      {"x.lineWidth = 1; drawn(() => x.strokeText('Wide', 2, 16)) === drawn(() => x.strokeText('Wide', '2', 16))",
       "true"},
      {"const log = [], o = (n, v) => ({ valueOf() { log.push(n); return v; } });"
       "x.fillText({ toString() { log.push(0); return 'W'; } }, o(1, 2), o(2, 16), o(3, 30)); log.join()",
       "0,1,2,3"},
      {"err(() => x.fillText('W', 1))",
       "TypeError: Failed to execute 'fillText' on 'CanvasRenderingContext2D': 3 arguments required, but only 2 "
       "present."},
      {"err(() => P.fillText.call({}, 'W', 1, 2))", "TypeError: Illegal invocation"},
      // A gradient kept for the fill is handed over before the text is drawn with it.
      {"const g = x.createLinearGradient(0, 0, 60, 0); g.addColorStop(0, 'lime'); g.addColorStop(1, 'lime');"
       "x.fillStyle = g; x.clearRect(0, 0, 60, 20); x.fillText('WWW', 2, 16); const d = x.getImageData(0, 0, 60, 20).data;"
       "let green = 0; for (let i = 0; i < d.length; i += 4) green += d[i + 1] > 200 && d[i] === 0; green > 20",
       "true"},
      {"drawn(() => x.fillText('W', NaN, 16)) + drawn(() => x.fillText('W', 2, Infinity))", "0"},
  });
}

// Gradients made one after another, of each kind, are each their own: the
// stops and geometry of one never reach another, all have the layout of one
// made by the constructor, and a page's own property of an internal name on
// the prototype changes none of that.
TEST(Canvas2D, GradientsAreEachTheirOwn) {
  CanvasPage p("<!doctype html><body><canvas id=c width=10 height=10></canvas>");
  p.eval("const x = document.getElementById('c').getContext('2d');"
         "const shape = o => Object.getOwnPropertyNames(o).map(k => { const d = Object.getOwnPropertyDescriptor(o, k);"
         "  return k + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : ''); }).join();"
         "const draw = g => { x.clearRect(0, 0, 10, 10); x.fillStyle = g; x.fillRect(0, 0, 10, 10);"
         "  return Array.from(x.getImageData(2, 5, 1, 1).data).join(); };"
         "const three = () => { const a = x.createLinearGradient(0, 0, 10, 0), b = x.createRadialGradient(2, 5, 0, 2, 5, 3),"
         "  c = x.createConicGradient(0, 5, 5);"
         "  a.addColorStop(0, 'red'); a.addColorStop(1, 'red'); b.addColorStop(0, 'blue'); b.addColorStop(1, 'blue');"
         "  return [draw(a), draw(b), draw(c), shape(a) === shape(c), Object.getPrototypeOf(b) === CanvasGradient.prototype]"
         "    .join(' '); };");
  const char* want = "255,0,0,255 0,0,255,255 0,0,0,0 true true";
  expect_all(p, {
      {"three()", want},
      {"three()", want},
      {"Object.defineProperty(CanvasGradient.prototype, '_s', { get() { return [0, 1, 1, 1, 1]; }, configurable: true });"
       "three()", want},
      {"delete CanvasGradient.prototype._s; three()", want},
  });
}

// Every measurement is a TextMetrics of the same twelve enumerable
// read-only own properties in the same order, whether it is made like the
// first or, once a page has put one of those names on the prototype, one
// property at a time; values and prototype are each measurement's own.
// Every member reports the count of arguments its shortest form requires,
// the constructors theirs, and every accessor of the context is named for
// its attribute, as bindings make them. The table lists the counts.
TEST(Canvas2D, MembersReportTheirRequiredArgumentsAndNames) {
  CanvasPage p;
  p.eval("const required = {"
         "  CanvasRenderingContext2D: 'save 0 restore 0 reset 0 isContextLost 0 getContextAttributes 0 scale 2 rotate 1"
         "    translate 2 transform 6 getTransform 0 setTransform 0 resetTransform 0 createLinearGradient 4"
         "    createRadialGradient 6 createConicGradient 3 createPattern 2 clearRect 4 fillRect 4 strokeRect 4"
         "    beginPath 0 fill 0 stroke 0 drawFocusIfNeeded 1 clip 0 isPointInPath 2 isPointInStroke 2 fillText 3"
         "    strokeText 3 measureText 1 drawImage 3 createImageData 1 getImageData 4 putImageData 3 setLineDash 1"
         "    getLineDash 0 closePath 0 moveTo 2 lineTo 2 quadraticCurveTo 4 bezierCurveTo 6 arcTo 5 rect 4"
         "    roundRect 4 arc 5 ellipse 7',"
         "  Path2D: 'addPath 1 closePath 0 moveTo 2 lineTo 2 quadraticCurveTo 4 bezierCurveTo 6 arcTo 5 rect 4"
         "    roundRect 4 arc 5 ellipse 7',"
         "  CanvasGradient: 'addColorStop 2', CanvasPattern: 'setTransform 0',"
         "  HTMLCanvasElement: 'getContext 1 toDataURL 0 toBlob 1 captureStream 0 transferControlToOffscreen 0',"
         "  OffscreenCanvas: 'getContext 1 convertToBlob 0 transferToImageBitmap 0',"
         "  DOMMatrixReadOnly: 'multiply 0 transformPoint 0 translate 0 scale 0 rotate 0 inverse 0',"
         "  DOMMatrix: 'multiplySelf 0 preMultiplySelf 0 translateSelf 0 invertSelf 0 setMatrixValue 1' };"
         "const made = { Path2D: 0, ImageData: 2, OffscreenCanvas: 2, CanvasRenderingContext2D: 0, CanvasGradient: 0,"
         "  CanvasPattern: 0, TextMetrics: 0, ImageBitmap: 0, DOMMatrixReadOnly: 0, DOMMatrix: 0 };"
         "const wrong = [];"
         "if (DOMMatrixReadOnly.fromMatrix.length !== 0) wrong.push('fromMatrix');"
         "for (const [cls, list] of Object.entries(required)) {"
         "  const words = list.trim().split(/ +/);"
         "  for (let i = 0; i < words.length; i += 2) {"
         "    const f = window[cls].prototype[words[i]];"
         "    if (f.length !== +words[i + 1] || f.name !== words[i]) wrong.push(cls + '.' + words[i] + ' ' + f.length);"
         "  }"
         "}"
         "for (const [cls, n] of Object.entries(made)) if (window[cls].length !== n) wrong.push(cls + ' ' + window[cls].length);"
         "for (const P of [CanvasRenderingContext2D.prototype, DOMMatrixReadOnly.prototype, DOMMatrix.prototype]) {"
         "  for (const key of Object.getOwnPropertyNames(P)) {"
         "    const d = Object.getOwnPropertyDescriptor(P, key);"
         "    if (d.get && d.get.name !== 'get ' + key) wrong.push(key + ' ' + d.get.name);"
         "    if (d.set && (d.set.name !== 'set ' + key || d.set.length !== 1)) wrong.push(key + ' ' + d.set.name);"
         "  }"
         "}");
  EXPECT_EQ(p.eval("wrong.join(', ')"), "");
  // The arity checks still count from the arguments given.
  EXPECT_EQ(p.eval("const x = document.getElementById('c').getContext('2d');"
                   "const err = f => { try { f(); return 'none'; } catch (e) { return e.name; } };"
                   "[err(() => x.fillRect(0, 0, 1)), err(() => x.fillRect(0, 0, 1, 1)), err(() => x.fill()),"
                   " err(() => new Path2D().lineTo(1))].join()"),
            "TypeError,none,none,TypeError");
}

TEST(Canvas2D, MeasurementsAreTextMetricsOfTwelveReadOnlyNumbers) {
  CanvasPage p("<!doctype html><body><canvas id=c width=60 height=20></canvas>");
  p.eval("const x = document.getElementById('c').getContext('2d'); x.font = '16px sans-serif';"
         "const shape = m => [Object.getPrototypeOf(m) === TextMetrics.prototype, Object.isExtensible(m),"
         "  Object.getOwnPropertyNames(m).map(k => { const d = Object.getOwnPropertyDescriptor(m, k);"
         "    return k + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '')"
         "      + (typeof d.value); }).join()].join('|');"
         "const a = x.measureText('Wide'), b = x.measureText('iii'), c = x.measureText('');");
  const char* twelve =
      "true|true|widthenumber,actualBoundingBoxLeftenumber,actualBoundingBoxRightenumber,"
      "actualBoundingBoxAscentenumber,actualBoundingBoxDescentenumber,fontBoundingBoxAscentenumber,"
      "fontBoundingBoxDescentenumber,emHeightAscentenumber,emHeightDescentenumber,hangingBaselineenumber,"
      "alphabeticBaselineenumber,ideographicBaselineenumber";
  expect_all(p, {
      {"shape(a)", twelve},
      {"shape(b) === shape(a) && shape(c) === shape(a)", "true"},
      {"[a.width > b.width, b.width > 0, c.width, a.fontBoundingBoxAscent === b.fontBoundingBoxAscent].join()",
       "true,true,0,true"},
      {"'use strict'; const before = a.width; let threw = false; try { a.width = 1; } catch (e) { threw = e instanceof TypeError; }"
       "a.extra = 1; [threw, a.width === before, a.extra, b.extra].join()",
       "true,true,1,"},
      // A name on the prototype: measurements are still made, as before.
      {"Object.defineProperty(TextMetrics.prototype, 'width', { get() { return -1; }, configurable: true });"
       "const d = x.measureText('Wide'); [shape(d) === shape(b), d.width === a.width].join()",
       "true,true"},
      {"delete TextMetrics.prototype.width; const e = x.measureText('Wide'); [shape(e) === shape(b), e.width === a.width].join()",
       "true,true"},
      // The member's guard: its name and length, a wrong receiver, too few arguments.
      {"const P = CanvasRenderingContext2D.prototype, err = f => { try { f(); } catch (e) { return e.message; } };"
       "[P.measureText.name, P.measureText.length, err(() => P.measureText.call({}, 'a')), err(() => x.measureText()),"
       " err(() => P.measureText.call(Object.create(P)))].join('|')",
       "measureText|1|Illegal invocation|Failed to execute 'measureText' on 'CanvasRenderingContext2D': 1 argument "
       "required, but only 0 present.|Failed to execute 'measureText' on 'CanvasRenderingContext2D': 1 argument "
       "required, but only 0 present."},
  });
}

// 2D matrices: their inits, arithmetic, texts and errors, and the context's
// transform read and written through them.
TEST(Canvas2D, MatricesOfTheContext) {
  CanvasPage p;
  p.eval("const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } };"
         "const six = m => [m.a, m.b, m.c, m.d, m.e, m.f].map(v => Math.round(v * 1000) / 1000).join();"
         "const x = document.getElementById('c').getContext('2d')");
  expect_all(p, {
      {"six(new DOMMatrix())", "1,0,0,1,0,0"},
      {"six(new DOMMatrix(' matrix(1, 0, 0, 1, 10, 20) '))", "1,0,0,1,10,20"},
      {"six(new DOMMatrix('matrix(1, 2,3 ,4 , 5,6)'))", "1,2,3,4,5,6"},
      {"err(() => new DOMMatrix('matrix(1 2,3 ,4 5 6)'))", "SyntaxError: Failed to parse matrix"},
      {"six(new DOMMatrix('none'))", "1,0,0,1,0,0"},
      {"six(new DOMMatrix('scale(2)'))", "2,0,0,2,0,0"},
      {"err(() => new DOMMatrix('scale(2'))", "SyntaxError: Failed to parse matrix"},
      {"err(() => new DOMMatrix('matrix(1, 2, 3)'))", "SyntaxError: Failed to parse matrix"},
      {"err(() => new DOMMatrix('matrix(1, 2, 3, 4, 5, x)'))", "SyntaxError: Failed to parse matrix"},
      {"err(() => new DOMMatrix([1, 2, 3]))", "TypeError: Matrix init must have 6 or 16 entries"},
      {"six(new DOMMatrix([2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 7, 8, 0, 1]))", "2,0,0,3,7,8"},
      {"six(new DOMMatrixReadOnly(new DOMMatrix([1, 2, 3, 4, 5, 6])))", "1,2,3,4,5,6"},
      {"six(DOMMatrix.fromMatrix({m11: 2, d: 3, m41: 4}))", "2,0,0,3,4,0"},
      {"six(DOMMatrix.fromFloat64Array(new Float64Array([1, 2, 3, 4, 5, 6])))", "1,2,3,4,5,6"},
      {"DOMMatrixReadOnly.fromMatrix() instanceof DOMMatrix", "false"},
      {"[new DOMMatrix().isIdentity, new DOMMatrix([1, 0, 0, 1, 0, 1]).isIdentity, new DOMMatrix().is2D].join()",
       "true,false,true"},
      // this × o, in both orders.
      {"six(new DOMMatrix([1, 2, 3, 4, 5, 6]).multiply(new DOMMatrix([7, 8, 9, 10, 11, 12])))", "31,46,39,58,52,76"},
      {"six(new DOMMatrix([7, 8, 9, 10, 11, 12]).preMultiplySelf({a: 1, b: 2, c: 3, d: 4, e: 5, f: 6}))",
       "31,46,39,58,52,76"},
      {"six(new DOMMatrix().translate(10, 20).scale(2))", "2,0,0,2,10,20"},
      {"six(new DOMMatrix().scale(2, 3, 1, 5, 5))", "2,0,0,3,-5,-10"},
      // scaleSelf scales about its origin as scale does, on a matrix that is
      // not the identity too.
      {"var m = new DOMMatrix([1, 2, 3, 4, 5, 6]); [m.scaleSelf(2, 3, 1, 5, 7) === m, six(m),"
       " six(new DOMMatrix([1, 2, 3, 4, 5, 6]).scale(2, 3, 1, 5, 7))].join(' ')",
       "true 2,4,9,12,-42,-60 2,4,9,12,-42,-60"},
      {"six(new DOMMatrix().scaleSelf(2))", "2,0,0,2,0,0"},
      {"six(new DOMMatrix().rotate(90))", "0,1,-1,0,0,0"},
      {"six(new DOMMatrix().skewX(45))", "1,0,1,1,0,0"},
      {"six(new DOMMatrix([1, 2, 3, 4, 5, 6]).flipX())", "-1,-2,3,4,5,6"},
      {"six(new DOMMatrix([2, 0, 0, 4, 6, 8]).inverse())", "0.5,0,0,0.25,-3,-2"},
      {"six(new DOMMatrix([1, 2, 2, 4, 0, 0]).invertSelf())", "NaN,NaN,NaN,NaN,NaN,NaN"},
      {"const q = new DOMMatrix().translate(1, 2).transformPoint({x: 3, y: 4});"
       "[q instanceof DOMPoint, q.x, q.y, q.z, q.w].join()", "true,4,6,0,1"},
      {"new DOMMatrix([1, 2, 3, 4, 5, 6]).toString()", "matrix(1, 2, 3, 4, 5, 6)"},
      {"JSON.stringify(new DOMMatrix([1, 0, 0, 1, 0, 0]))",
       R"({"a":1,"b":0,"c":0,"d":1,"e":0,"f":0,"m11":1,"m12":0,"m13":0,"m14":0,"m21":0,"m22":1,"m23":0,"m24":0,)"
       R"("m31":0,"m32":0,"m33":1,"m34":0,"m41":0,"m42":0,"m43":0,"m44":1,"is2D":true,"isIdentity":true})"},
      {"Array.from(new DOMMatrix([1, 2, 3, 4, 5, 6]).toFloat64Array()).join()", "1,2,0,0,3,4,0,0,0,0,1,0,5,6,0,1"},
      {"const w = new DOMMatrix(); w.m41 = '7'; [w.e, typeof w.e, w.m33, w.m13].join()", "7,number,1,0"},
      {"const r = new DOMMatrixReadOnly(); r.a = 5; [r.a, typeof r.translateSelf].join()", "1,undefined"},
      {"const s = new DOMMatrix(); s.setMatrixValue('matrix(2, 0, 0, 2, 1, 1)') === s && six(s)", "2,0,0,2,1,1"},
      {"WebKitCSSMatrix === DOMMatrix && new DOMMatrix() instanceof DOMMatrixReadOnly", "true"},
      // The context's transform comes out as a DOMMatrix and goes in as one.
      {"x.translate(3, 4); x.scale(2, 2); const t = x.getTransform(); [t instanceof DOMMatrix, six(t)].join(' ')",
       "true 2,0,0,2,3,4"},
      {"x.setTransform(new DOMMatrix().rotate(90)); six(x.getTransform())", "0,1,-1,0,0,0"},
      {"x.setTransform({e: 5}); six(x.getTransform())", "1,0,0,1,5,0"},
      {"x.setTransform(); x.getTransform().isIdentity", "true"},
      // Seeded transform calls give the same matrix whether their numbers
      // are plain (answered natively) or objects (the script members), with
      // extra arguments and non-finite numbers too; too few still throw.
      {"let seed = 3; const rnd = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296;"
       "const odd = [Infinity, NaN, -0, 1e300]; const num = () => rnd() < 0.05 ? odd[Math.floor(rnd() * 4)] : rnd() * 8 - 4;"
       "const run = wrap => { seed = 3; const got = []; x.resetTransform();"
       " for (let i = 0; i < 300; i++) { const k = Math.floor(rnd() * 6), a = [num(), num(), num(), num(), num(), num(), 9].map(wrap);"
       "  if (k === 0) x.translate(a[0], a[1], a[6]); else if (k === 1) x.rotate(a[0]); else if (k === 2) x.scale(a[0], a[1]);"
       "  else if (k === 3) x.transform(...a.slice(0, 6)); else if (k === 4 && rnd() < 0.3) x.setTransform(...a);"
       "  else if (k === 5 && rnd() < 0.2) x.resetTransform(1);"
       "  got.push(six(x.getTransform())); } return got.join(';'); };"
       "const plain = run(v => v), wrapped = run(v => ({ valueOf: () => v }));"
       "const kind = f => { try { f(); return 'none'; } catch (e) { return e.constructor.name; } };"
       "[plain === wrapped, plain.includes('NaN') || plain.includes('Infinity'), kind(() => x.translate(1)),"
       " kind(() => x.setTransform(1, 2, 3)), kind(() => CanvasRenderingContext2D.prototype.rotate.call({}, 1))].join()",
       "true,true,TypeError,TypeError,TypeError"},
  });
}

// A canvas of no element: its context, its size, its pixels as a bitmap (the
// canvas left blank, its drawing state kept) and as a PNG Blob.
TEST(Canvas2D, OffscreenCanvases) {
  CanvasPage p("<!doctype html><body><canvas id=c width=10 height=10></canvas>"
               "<img id=foreign src='https://other.test/a.png'>");
  auto picture = std::make_shared<image::Image>();
  picture->width = picture->height = 1;
  picture->pixels.assign(1, 0xFF0000FFu);
  p.host->images["https://other.test/a.png"] = picture;
  p.eval("const err = f => { try { f(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } };"
         "const px = (x, a, b) => Array.from(x.getImageData(a, b, 1, 1).data).join();"
         "const oc = new OffscreenCanvas(4, 3), o = oc.getContext('2d');"
         // The size of a context's surface: how far a fill of it reaches.
         "const extent = x => { x.fillRect(0, 0, 100, 100); const d = x.getImageData(0, 0, 100, 100).data;"
         "  let w = 0, h = 0; while (w < 100 && d[w * 4 + 3]) w++; while (h < 100 && d[h * 400 + 3]) h++;"
         "  return w + ',' + h; }");
  expect_all(p, {
      {"err(() => new OffscreenCanvas(1, 1))", "none"},
      {"err(() => new OffscreenCanvas(1))",
       "TypeError: Failed to construct 'OffscreenCanvas': 2 arguments required, but only 1 present."},
      {"err(() => new ImageBitmap())", "TypeError: Illegal constructor"},
      {"new OffscreenCanvas(-1, 2.5).width + ' ' + new OffscreenCanvas(-1, 2.5).height", "4294967295 2"},
      {"[o === oc.getContext('2d'), o.canvas === oc, o instanceof OffscreenCanvasRenderingContext2D,"
       " o instanceof CanvasRenderingContext2D, oc.getContext('webgl'), oc instanceof EventTarget]"
       ".join()",
       "true,true,true,true,,true"},
      {"extent(o)", "4,3"},
      {"o.fillStyle = 'lime'; o.fillRect(0, 0, 4, 3); px(o, 3, 2)", "0,255,0,255"},
      // Drawn as an image source onto a page canvas.
      {"const x = document.getElementById('c').getContext('2d'); x.drawImage(oc, 2, 2); [px(x, 5, 4), px(x, 6, 5)].join(' ')",
       "0,255,0,255 0,0,0,0"},
      // A bitmap of the pixels; the canvas is blank again and keeps its fill and transform.
      {"o.translate(1, 0); const b = oc.transferToImageBitmap();"
       "[b instanceof ImageBitmap, b.width, b.height, px(o, 0, 0), o.fillStyle, o.getTransform().e].join(' ')",
       "true 4 3 0,0,0,0 #00ff00 1"},
      {"x.clearRect(0, 0, 10, 10); x.drawImage(b, 0, 0); px(x, 3, 2)", "0,255,0,255"},
      {"o.fillRect(0, 0, 1, 1); [px(o, 0, 0), px(o, 1, 0)].join(' ')", "0,0,0,0 0,255,0,255"},
      // A new size clears the pixels and the drawing state.
      {"oc.width = 5; [px(o, 1, 0), o.fillStyle, o.getTransform().e, extent(o)].join(' ')", "0,0,0,0 #000000 0 5,3"},
      {"new OffscreenCanvas(0, 5).transferToImageBitmap().width", "0"},
      {"err(() => x.drawImage(new OffscreenCanvas(0, 5), 0, 0))",
       "InvalidStateError: The image argument is a canvas element with a width or height of 0."},
  });
  p.run("const out = {}; oc.getContext('2d').fillRect(0, 0, 1, 1);"
        "oc.convertToBlob().then(async blob => { out.type = blob.type;"
        "  out.head = Array.from(new Uint8Array(await blob.arrayBuffer()).slice(0, 4)).join(); });"
        "new OffscreenCanvas(0, 1).convertToBlob().catch(e => { out.empty = e.name; });"
        "const t = new OffscreenCanvas(2, 2); t.getContext('2d').drawImage(document.getElementById('foreign'), 0, 0);"
        "t.convertToBlob().catch(e => { out.tainted = e.name; });"
        "createImageBitmap(t).then(tb => { out.bitmapTaint = err(() => { const y = new OffscreenCanvas(1, 1);"
        "  y.getContext('2d').drawImage(tb, 0, 0); y.getContext('2d').getImageData(0, 0, 1, 1); }).split(':')[0]; });"
        "createImageBitmap(oc).then(cb => { out.bitmap = cb.width + 'x' + cb.height; });");
  for (int i = 0; i < 8; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("[out.type, out.head, out.empty, out.tainted, out.bitmapTaint, out.bitmap].join(' ')"),
            "image/png 137,80,78,71 IndexSizeError SecurityError SecurityError 5x3");
}

// Setting width or height clears the canvas and resets its drawing state,
// even to the same value.
TEST(Canvas2D, SizeAttributesResetTheCanvas) {
  CanvasPage p;
  p.eval("const c = document.getElementById('c'), x = c.getContext('2d');"
         "x.fillStyle = 'red'; x.fillRect(0, 0, 100, 100); x.translate(5, 5); x.letterSpacing = '3px'");
  EXPECT_EQ(p.eval("c.width = 100; [Array.from(x.getImageData(1, 1, 1, 1).data).join(), x.fillStyle, "
                   "x.getTransform().e, x.letterSpacing].join(' ')"),
            "0,0,0,0 #000000 0 0px");
  EXPECT_EQ(p.eval("c.setAttribute('width', ' +7'); c.width"), "7");
  EXPECT_EQ(p.eval("c.height = 30; c.setAttribute('width', '12px'); x.fillRect(0, 0, 200, 200);"
                   "const d = x.getImageData(0, 0, 200, 200).data;"
                   "[d[11 * 4 + 3], d[12 * 4 + 3], d[29 * 800 + 3], d[30 * 800 + 3]].join()"),
            "255,0,255,0");
}

// Sizes past their ranges: a canvas dimension outside 0..2147483647, set or
// in the attribute, is the default; an ImageData of more bytes than 32 bits
// count exceeds the supported range, and one the engine cannot allocate is
// out of memory, as createImageData of too many bytes is.
TEST(Canvas2D, SizesPastTheirRangesGiveDefaultsOrSizeErrors) {
  CanvasPage p;
  p.eval("const err = f => { try { const r = f(); return 'ok ' + r.width + 'x' + r.height; }"
         " catch (e) { return (e instanceof DOMException ? 'DOMException ' : '') + e.name + ': ' + e.message; } };"
         "const set = (attr, v) => { const c = document.createElement('canvas'); c[attr] = v;"
         " return c[attr] + ' ' + c.getAttribute(attr); };"
         "const read = (attr, text) => { const c = document.createElement('canvas'); c.setAttribute(attr, text);"
         " return c[attr]; };"
         "const x = document.getElementById('c').getContext('2d');");
  expect_all(p, {
      {"[-1, 2 ** 31, 2 ** 32 - 1, -(2 ** 31), -1e10].map(v => set('width', v)).join()",
       "300 300,300 300,300 300,300 300,300 300"},
      {"[-1, 2 ** 31].map(v => set('height', v)).join()", "150 150,150 150"},
      {"[2 ** 32, 2 ** 32 + 1, 1e10, NaN, 2147483647, 0.5, '12'].map(v => set('width', v)).join()",
       "0 0,1 1,1410065408 1410065408,0 0,2147483647 2147483647,0 0,12 12"},
      {"['2147483647', '2147483648', ' 99999999999999999999', '4294967297'].map(t => read('width', t)).join()",
       "2147483647,300,300,300"},
      {"read('height', '2147483648')", "150"},
      {"[[1e5, 1e5], [-1, 1], [1, -1], [2 ** 30, 1], [65536, 65536]].map(([w, h]) => err(() => new ImageData(w, h)))"
       ".join('|')",
       "DOMException IndexSizeError: The requested image size exceeds the supported range.|"
       "DOMException IndexSizeError: The requested image size exceeds the supported range.|"
       "DOMException IndexSizeError: The requested image size exceeds the supported range.|"
       "DOMException IndexSizeError: The requested image size exceeds the supported range.|"
       "DOMException IndexSizeError: The requested image size exceeds the supported range."},
      {"err(() => new ImageData(1, 2 ** 29))", "RangeError: Out of memory at ImageData creation"},
      {"[[1e5, 1e5], [2147483647, 1], [1, 2 ** 29]].map(([w, h]) => err(() => x.createImageData(w, h))).join('|')",
       "RangeError: Out of memory at ImageData creation|RangeError: Out of memory at ImageData creation|"
       "RangeError: Out of memory at ImageData creation"},
      {"err(() => x.getImageData(0, 0, 1e5, 1e5))", "RangeError: Out of memory at ImageData creation"},
      {"[err(() => new ImageData(2 ** 32, 1)), err(() => new ImageData(3, 2 ** 32 + 2))].join('|')",
       "DOMException IndexSizeError: The source width or height is 0.|ok 3x2"},
  });
}

TEST(Canvas2D, ExportNeedsNoContextAndRefusesTaintedPixels) {
  CanvasPage p("<!doctype html><body><canvas id=c width=0></canvas><canvas id=d width=3 height=2></canvas>"
               "<img id=foreign src='https://other.test/a.png'><img id=own src='/b.png'>");
  auto picture = std::make_shared<image::Image>();
  picture->width = picture->height = 1;
  picture->pixels.assign(1, 0xFF0000FFu);
  p.host->images["https://other.test/a.png"] = picture;
  p.host->images["https://example.test/b.png"] = picture;
  p.eval("const c = document.getElementById('c'), d = document.getElementById('d');"
         "const err = f => { try { f(); return 'none'; } catch (e) { return e.name; } }");
  // A canvas of no size gives "data:," and is left without a context.
  EXPECT_EQ(p.eval("c.toDataURL()"), "data:,");
  EXPECT_TRUE(p.engine->realm().canvases.empty()) << "toDataURL made a context";
  EXPECT_EQ(p.eval("d.toDataURL().startsWith('data:image/png;base64,')"), "true");
  EXPECT_TRUE(p.engine->realm().canvases.empty());
  expect_all(p, {
      {"const x = d.getContext('2d'); x.fillStyle = x.createPattern(document.getElementById('own'), 'repeat');"
       "x.fillRect(0, 0, 3, 2); [Array.from(x.getImageData(0, 0, 1, 1).data).join(), err(() => d.toDataURL())].join()",
       "0,0,255,255,none"},
      {"x.fillStyle = x.createPattern(document.getElementById('foreign'), 'repeat'); x.fillRect(0, 0, 3, 2);"
       "[err(() => d.toDataURL()), err(() => x.getImageData(0, 0, 1, 1)), err(() => d.toBlob(() => {}))].join()",
       "SecurityError,SecurityError,SecurityError"},
      {"const z = document.createElement('canvas').getContext('2d');"
       "z.drawImage(document.getElementById('own'), 0, 0); const zc = err(() => z.canvas.toDataURL());"
       "z.drawImage(document.getElementById('foreign'), 0, 0); [zc, err(() => z.canvas.toDataURL())].join()",
       "none,SecurityError"},
      // A copy of a tainted canvas taints the canvas it is drawn into.
      {"const e = document.createElement('canvas'), y = e.getContext('2d');"
       "y.fillStyle = y.createPattern(d, 'repeat'); y.fillRect(0, 0, 1, 1); err(() => e.toDataURL())",
       "SecurityError"},
      // So does a tainted canvas drawn by each form of drawImage, the plain
      // numbers' way included, where a clean one leaves it clean.
      {"const clean = document.createElement('canvas'); clean.getContext('2d');"
       "[[0, 0], [0, 0, 2, 2], [0, 0, 1, 1, 0, 0, 2, 2]].map(a => { const w = document.createElement('canvas').getContext('2d');"
       "  w.drawImage(clean, ...a); const before = err(() => w.getImageData(0, 0, 1, 1));"
       "  w.drawImage(d, ...a); return before + '>' + err(() => w.canvas.toDataURL()); }).join()",
       "none>SecurityError,none>SecurityError,none>SecurityError"},
      {"err(() => c.toDataURL())", "none"},
      {"try { N.cvImgPixels(N.cvImgUrl(document.getElementById('foreign').src)) } catch (e) { e.message }",
       "SecurityError: The image holds cross-origin data the page may not read."},
      {"N.cvImgPixels(N.cvImgUrl(document.getElementById('own').src)).length", "4"},
  });
}

// A bitmap is a copy of its source's area: later drawing on the source does
// not change it (a part of a canvas or the whole of it, which the bitmap
// shares until the canvas draws again), close() detaches it, and a
// picture of another origin stays tainted, also through a canvas.
TEST(Canvas2D, ImageBitmapsCopyTheirSources) {
  CanvasPage p("<!doctype html><body><canvas id=c width=4 height=4></canvas><img id=foreign src='https://other.test/a.png'>");
  auto picture = std::make_shared<image::Image>();
  picture->width = picture->height = 1;
  picture->pixels.assign(1, 0xFF0000FFu);
  p.host->images["https://other.test/a.png"] = picture;
  p.run("const c = document.getElementById('c'), x = c.getContext('2d'); x.fillStyle = 'lime'; x.fillRect(0, 0, 4, 4);"
        "const out = {};"
        "createImageBitmap(c, 1, 1, 2, 3).then(b => { out.b = b; x.fillStyle = 'red'; x.fillRect(0, 0, 4, 4); });"
        "createImageBitmap(c).then(w => { out.w = w; });"
        "createImageBitmap(document.getElementById('foreign')).then(f => { out.f = f; });"
        "const d = document.createElement('canvas'); d.width = d.height = 2;"
        "d.getContext('2d').drawImage(document.getElementById('foreign'), 0, 0);"
        "createImageBitmap(d).then(g => { out.g = g; });"
        "createImageBitmap(new ImageData(2, 2), 0, 0, 0, 1).catch(e => { out.zero = e.name; });");
  for (int i = 0; i < 5; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("const t = document.createElement('canvas').getContext('2d'); t.drawImage(out.b, 0, 0);"
                   "[out.b.width, out.b.height, Array.from(t.getImageData(1, 2, 1, 1).data).join(), out.zero].join(' ')"),
            "2 3 0,255,0,255 RangeError");
  EXPECT_EQ(p.eval("t.drawImage(out.w, 0, 0); [out.w.width, out.w.height, Array.from(t.getImageData(3, 3, 1, 1).data).join(),"
                   " Array.from(x.getImageData(3, 3, 1, 1).data).join()].join(' ')"),
            "4 4 0,255,0,255 255,0,0,255");
  EXPECT_EQ(p.eval("out.b.close(); [out.b.width, (() => { try { t.drawImage(out.b, 0, 0) } catch (e) { return e.name } })()]"
                   ".join()"),
            "0,InvalidStateError");
  EXPECT_EQ(p.eval("t.drawImage(out.f, 0, 0); try { t.getImageData(0, 0, 1, 1); 'read' } catch (e) { e.name }"),
            "SecurityError");
  EXPECT_EQ(p.eval("const u = document.createElement('canvas').getContext('2d'); u.drawImage(out.g, 0, 0);"
                   "try { u.getImageData(0, 0, 1, 1); 'read' } catch (e) { e.name }"),
            "SecurityError");
}

TEST(Canvas2D, ScriptImagesOfSvgFilesAreDrawnAtTheirSize) {
  CanvasPage p;
  p.host->answer_fetches = true;
  p.host->files["https://example.test/p.svg"] = {
      200, "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2'><rect width='4' height='1' fill='red'/>"
           "<rect y='1' width='4' height='1' fill='lime'/></svg>"};
  p.host->files["https://example.test/bad.svg"] = {200, "neither a picture nor a document"};
  p.run("window.seen = [];"
        "for (const name of ['p.svg', 'bad.svg']) { const i = new Image(); i.onload = () => { seen.push(name + ' ' +"
        " i.naturalWidth + 'x' + i.naturalHeight); if (name === 'p.svg') window.img = i; }; i.onerror = () => seen.push(name + ' error');"
        " i.src = name; }");
  for (int i = 0; i < 6; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("seen.sort().join()"), "bad.svg error,p.svg 4x2");
  EXPECT_EQ(p.eval("const x = document.getElementById('c').getContext('2d'); x.drawImage(img, 0, 0);"
                   "[x.getImageData(1, 0, 1, 1).data.join(), x.getImageData(1, 1, 1, 1).data.join()].join(' ')"),
            "255,0,0,255 0,255,0,255");
}

// A script image of a blob typed as SVG is drawn as a document and stays
// readable (the page made it); an untyped blob is no SVG picture, and a
// bitmap of an SVG blob is refused, as in Chromium.
TEST(Canvas2D, ScriptImagesOfSvgBlobs) {
  CanvasPage p;
  p.run("window.seen = {};"
        "const svg = \"<svg xmlns='http://www.w3.org/2000/svg' width='3' height='2'><rect width='3' height='2' "
        "fill='red'/></svg>\";"
        "for (const [name, type] of [['typed', 'image/svg+xml'], ['untyped', '']]) {"
        " const i = new Image(); i.onload = () => { seen[name] = i; }; i.onerror = () => { seen[name] = 'error'; };"
        " i.src = URL.createObjectURL(new Blob([svg], { type })); }"
        "createImageBitmap(new Blob([svg], { type: 'image/svg+xml' })).then(() => { seen.bitmap = 'made'; },"
        " e => { seen.bitmap = e.name; });");
  for (int i = 0; i < 8; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("const x = document.getElementById('c').getContext('2d'); x.drawImage(seen.typed, 0, 0);"
                   "[seen.typed.naturalWidth, seen.typed.naturalHeight, x.getImageData(2, 1, 1, 1).data.join(),"
                   " seen.untyped, seen.bitmap].join(' ')"),
            "3 2 255,0,0,255 error InvalidStateError");
}

// An SVG picture holding HTML (foreignObject) taints the canvas it is drawn
// on even when it is the page's own, served or a blob, and even when a
// CORS request asked for it; only one from a data: URL stays readable. A
// picture without HTML stays readable.
TEST(Canvas2D, SvgPicturesHoldingHtmlTaintUnlessTheyAreDataUrls) {
  CanvasPage p;
  p.host->answer_fetches = true;
  const std::string html = "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'><foreignObject width='2' "
                           "height='2'><div xmlns='http://www.w3.org/1999/xhtml'>x</div></foreignObject></svg>";
  const std::string plain = "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'><rect width='2' "
                            "height='2' fill='red'/></svg>";
  p.host->files["https://example.test/html.svg"] = {200, html};
  p.host->files["https://example.test/plain.svg"] = {200, plain};
  p.run("const html = \"" + html + "\"; window.seen = {};"
        "const blob = t => URL.createObjectURL(new Blob([t], { type: 'image/svg+xml' }));"
        "const cases = { 'served': ['html.svg'], 'served, cors asked': ['html.svg', 'anonymous'],"
        "  'served without html': ['plain.svg'], 'blob': [blob(html)], 'data': ['data:image/svg+xml,' +"
        "  encodeURIComponent(html)] };"
        "for (const [name, [src, cors]] of Object.entries(cases)) {"
        "  const i = new Image(); if (cors) i.crossOrigin = cors;"
        "  i.onload = () => { const x = document.createElement('canvas').getContext('2d'); x.drawImage(i, 0, 0);"
        "    try { x.canvas.toDataURL(); seen[name] = 'readable'; } catch (e) { seen[name] = e.name; } };"
        "  i.onerror = () => { seen[name] = 'error'; }; i.src = src; }");
  for (int i = 0; i < 8; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("Object.keys(seen).sort().map(k => k + ': ' + seen[k]).join(', ')"),
            "blob: SecurityError, data: readable, served: SecurityError, served without html: readable, "
            "served, cors asked: SecurityError");
}

// An SVG image element loads the picture its href (else its xlink:href)
// names, in or out of the document, tells its load or error, and is then a
// canvas source: the page's own picture stays readable, another origin's
// taints.
TEST(Canvas2D, SvgImageElementsLoadAndDrawTheirPictures) {
  CanvasPage p;
  p.host->answer_fetches = true;
  const std::string red = "<svg xmlns='http://www.w3.org/2000/svg' width='3' height='2'><rect width='3' "
                          "height='2' fill='red'/></svg>";
  p.host->files["https://example.test/own.svg"] = {200, red};
  p.host->files["https://other.test/far.svg"] = {200, red};
  p.run("window.seen = {};"
        "const NS = 'http://www.w3.org/2000/svg', XLINK = 'http://www.w3.org/1999/xlink';"
        "const cases = [['own', 'href', 'own.svg'], ['own by xlink', 'xlink:href', 'own.svg'],"
        "  ['other origin', 'href', 'https://other.test/far.svg'], ['missing', 'href', 'none.svg']];"
        "for (const [name, attr, url] of cases) { const im = document.createElementNS(NS, 'image');"
        "  im.onload = () => { const x = document.createElement('canvas').getContext('2d'); x.drawImage(im, 0, 0);"
        "    let read; try { read = x.getImageData(2, 1, 1, 1).data.join(); } catch (e) { read = e.name; }"
        "    seen[name] = 'load ' + read; };"
        "  im.onerror = () => { seen[name] = 'error'; };"
        "  if (attr === 'href') im.setAttribute('href', url); else im.setAttributeNS(XLINK, attr, url);"
        "  if (name === 'own') document.body.appendChild(document.createElementNS(NS, 'svg')).appendChild(im); }"
        "const early = document.createElement('canvas').getContext('2d');"
        "early.drawImage(document.createElementNS(NS, 'image'), 0, 0);"
        "window.before = early.canvas.toDataURL().length > 0;");
  for (int i = 0; i < 8; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("before + ' ' + Object.keys(seen).sort().map(k => k + ': ' + seen[k]).join(', ')"),
            "true missing: error, other origin: load SecurityError, own: load 255,0,0,255, "
            "own by xlink: load 255,0,0,255");
}

// The header of a progressive JPEG frame of `side` x `side` with four
// components and no scan after it: a hundred bytes that ask for gigabytes of
// planes and pixels.
std::vector<uint8_t> jpeg_header(uint16_t side) {
  std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xC2, 0, 20, 8, uint8_t(side >> 8), uint8_t(side),
                            uint8_t(side >> 8), uint8_t(side), 4};
  for (uint8_t id = 1; id <= 4; ++id) b.insert(b.end(), {id, 0x11, 0});
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// The signature and header of an RGBA PNG of `side` x `side`, with no data.
std::vector<uint8_t> png_header(uint16_t side) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int i = 0; i < 2; ++i) b.insert(b.end(), {0, 0, uint8_t(side >> 8), uint8_t(side)});
  b.insert(b.end(), {8, 6, 0, 0, 0});
  uint32_t crc = image::inflate::crc32(b.data() + 12, 17);
  b.insert(b.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  return b;
}

std::string js_bytes(const std::vector<uint8_t>& bytes) {
  std::string out = "new Uint8Array([";
  for (uint8_t b : bytes) out += std::to_string(b) + ",";
  return out + "])";
}

// Every way a script hands a picture's bytes to the decoder, over hostile
// headers, in a child of its own: each answers as for a picture that cannot
// be decoded, and the child's peak memory grows by far less than the header
// asks for (the planes alone would be 768 MiB).
void decode_hostile_headers() {
  CanvasPage p;
  p.eval("const pictures = [['jpeg', " + js_bytes(jpeg_header(8192)) + ", 'image/jpeg'], ['png', " +
         js_bytes(png_header(65535)) + ", 'image/png']];"
         "const url = (b, type) => 'data:' + type + ';base64,' + btoa(String.fromCharCode(...b));"
         "const ways = [['bitmap', b => createImageBitmap(new Blob([b])).then(m => m.width, e => e.name)],"
         "  ['imgDecode', b => N.imgDecode('', b)],"
         "  ['dataUrl', (b, type) => N.cvImgUrl(url(b, type))],"
         "  ['img', (b, type) => { const i = document.createElement('img'); i.src = url(b, type);"
         "     return i.naturalWidth; }]];"
         "var answers = [];"
         "for (const [name, bytes, type] of pictures) for (const [way, decode] of ways)"
         "  Promise.resolve(decode(bytes, type)).then(a => answers.push(way + ' ' + name + ' ' + a));");
  testsupport::reset_peak_resident();
  uint64_t before = testsupport::resident();
  for (int i = 0; i < 5; ++i) p.engine->pump(false);
  std::string got = p.eval("answers.sort().join()");
  uint64_t grown = testsupport::peak_resident() - before;
  if (grown > uint64_t(64) << 20) std::printf("peak grew by %llu bytes\n", static_cast<unsigned long long>(grown));
  std::string want =
      "bitmap jpeg InvalidStateError,bitmap png InvalidStateError,dataUrl jpeg -1,dataUrl png -1,"
      "img jpeg 0,img png 0,imgDecode jpeg -1,imgDecode png -1";
  if (got != want) std::printf("answered %s\n", got.c_str());
  std::fflush(stdout);
  std::exit(got == want && grown <= uint64_t(64) << 20 ? 0 : 3);
}

TEST(Canvas2D, ScriptDecodesOfHostileHeadersStayWithinTheImageRoom) {
  EXPECT_EXIT(decode_hostile_headers(), ::testing::ExitedWithCode(0), "");
}

// The pictures a script decodes hold their bytes in the realm's image budget
// while they live, whichever way their bytes come in: eight script-made
// images of a 260 KB PNG of 8192 x 8192 otherwise held 2 GiB at once. Here
// three one-MiB pictures fill a budget of three and a half, a fourth is
// refused by each way in, and freeing one makes room again.
TEST(Canvas2D, ScriptDecodedPicturesShareTheRealmImageBudget) {
  CanvasPage p;
  p.engine->realm().image_budget = std::make_shared<image::ImageBudget>(uint64_t(7) << 19);
  p.eval("const bmp = new Uint8Array(54 + 512 * 512 * 3), v = new DataView(bmp.buffer);"
         "bmp[0] = 66; bmp[1] = 77; v.setUint32(2, bmp.length, true); v.setUint32(10, 54, true);"
         "v.setUint32(14, 40, true); v.setInt32(18, 512, true); v.setInt32(22, 512, true);"
         "v.setUint16(26, 1, true); v.setUint16(28, 24, true);"
         "const svg = n => 'data:image/svg+xml,' + encodeURIComponent("
         "  '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\"><!--' + n + '--></svg>');"
         "var held = [N.imgDecode('', bmp), N.imgDecode('https://example.test/a.bmp', bmp), N.cvImgUrl(svg(1))];"
         "var refused = [N.imgDecode('', bmp), N.cvImgUrl(svg(2))];"
         "var bitmap = 'pending';"
         "createImageBitmap(new Blob([bmp])).then(b => { bitmap = b.width; }, e => { bitmap = e.name; });");
  for (int i = 0; i < 4; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("held.map(id => id >= 0).join()"), "true,true,true");
  EXPECT_EQ(p.eval("refused.join()"), "-1,-1");
  EXPECT_EQ(p.eval("bitmap"), "InvalidStateError");
  EXPECT_EQ(p.eval("N.cvFree(held[0]); N.imgDecode('', bmp) >= 0"), "true");
}

// Copies a script makes of pixels it already has (snapshots of a canvas,
// of an OffscreenCanvas or of ImageData, flipped bitmaps) hold their bytes in
// the realm's image budget while they live, as decoded pictures do: a page
// otherwise kept any number of bitmaps of one canvas. Here three one-MiB
// bitmaps fill a budget of three and a half, every further way of making one
// fails as the allocation failing does, and closing one makes room again.
TEST(Canvas2D, CanvasSnapshotsAndCopiesShareTheRealmImageBudget) {
  CanvasPage p("<!doctype html><body><canvas id=c width=512 height=512></canvas>");
  auto budget = std::make_shared<image::ImageBudget>(uint64_t(7) << 19);
  p.engine->realm().image_budget = budget;
  p.eval("const c = document.getElementById('c'), g = c.getContext('2d');"
         "g.fillStyle = 'red'; g.fillRect(0, 0, 512, 512);"
         "var held = [], outcomes = {};"
         "const settle = (name, make) => make().then(b => { outcomes[name] = b.width; },"
         "                                           e => { outcomes[name] = e.name; });"
         "createImageBitmap(c).then(b => { held.push(b); g.fillRect(0, 0, 1, 1);"
         "  return createImageBitmap(c); }).then(b => { held.push(b);"
         "  return createImageBitmap(new ImageData(512, 512)); }).then(b => { held.push(b);"
         "  settle('canvas', () => createImageBitmap(c));"
         "  settle('part', () => createImageBitmap(c, 0, 0, 400, 400));"
         "  settle('imagedata', () => createImageBitmap(new ImageData(512, 512)));"
         "  settle('flip', () => createImageBitmap(held[0], { imageOrientation: 'flipY' }));"
         "  const off = new OffscreenCanvas(512, 512); off.getContext('2d').fillRect(0, 0, 4, 4);"
         "  outcomes.transfer = off.transferToImageBitmap().width;"
         "  outcomes.pattern = g.createPattern(c, 'repeat') === null;"
         "});");
  for (int i = 0; i < 8; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("held.map(b => b.width).join()"), "512,512,512");
  EXPECT_EQ(budget->held(), uint64_t(3) << 20);
  EXPECT_EQ(p.eval("Object.keys(outcomes).sort().map(k => k + ' ' + outcomes[k]).join()"),
            "canvas InvalidStateError,flip InvalidStateError,imagedata InvalidStateError,part InvalidStateError,"
            "pattern true,transfer 0");
  p.eval("held[0].close(); settle('again', () => createImageBitmap(c));");
  for (int i = 0; i < 4; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("outcomes.again"), "512");
  EXPECT_EQ(budget->held(), uint64_t(3) << 20);
}

TEST(Canvas2D, MemoryIsBoundedAndGoneCanvasesAreFreed) {
  CanvasPage p("<!doctype html><body>");
  auto budget = std::make_shared<image::SurfaceBudget>(2 * 100 * 100 * 4);
  p.engine->realm().canvas_budget = budget;
  p.eval("const made = [1, 2, 3].map(() => { const c = document.createElement('canvas'); c.width = c.height = 100;"
         "  const x = c.getContext('2d'); x.fillRect(0, 0, 100, 100); return x; })");
  // The third canvas would pass the bound: it has no pixels and draws nothing.
  EXPECT_EQ(p.eval("made.map(x => x.getImageData(99, 99, 1, 1).data[3]).join()"), "255,255,0");
  std::vector<std::string> log = p.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "3 A canvas of 100 × 100 pixels passes the page's canvas memory: it draws nothing");
  EXPECT_EQ(p.eval("try { made[2].getImageData(0, 0, 1, 1).data.join() } catch (e) { e.name }"), "0,0,0,0");
  EXPECT_EQ(p.engine->realm().canvases.size(), 3u);
  // Once no script reaches the canvases, their surfaces go with their elements.
  p.run("made.length = 0");
  JS_RunGC(p.engine->realm().runtime);
  js::sweep_nodes(p.engine->realm(), true);
  p.document->borrow_mut()->take_released();
  EXPECT_TRUE(p.engine->realm().canvases.empty());
  EXPECT_EQ(budget->held(), 0u) << "the surfaces' bytes go back with them";
  // A canvas in the document keeps its surface.
  p.eval("document.body.appendChild(document.createElement('canvas')).getContext('2d')");
  JS_RunGC(p.engine->realm().runtime);
  js::sweep_nodes(p.engine->realm(), true);
  EXPECT_EQ(p.engine->realm().canvases.size(), 1u);
}

// FontFace objects made from font data and the document's font set: the
// faces added are the ones the canvases' text takes its glyphs from, as the
// faces PDF.js makes of a document's embedded fonts; descriptors, errors and
// the set's members as browsers have them; gone faces are freed.
TEST(CanvasFonts, FontFacesOfTheDocumentDrawCanvasText) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  auto bytes = base::read_file(path);
  if (!bytes) {
    if (std::getenv("CI")) FAIL() << "font missing: " << path;
    GTEST_SKIP() << "font missing: " << path;
  }
  CanvasPage p;
  {
    JSContext* ctx = p.engine->realm().context;
    js::Entered entered(p.engine->realm());
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    JS_SetPropertyStr(ctx, global.get(), "fontBytes", js::new_uint8_array(ctx, *bytes));
  }
  expect_all(p, {
      {"const x = document.getElementById('c').getContext('2d'); x.font = '20px Doc, sans-serif';"
       "const plain = x.measureText('iiii').width; const f = new FontFace('Doc', fontBytes.buffer);"
       "[f.status, f.family, x.measureText('iiii').width === plain].join()",
       "loaded,Doc,true"},
      // DejaVu Sans Mono's advance: 1233 of 2048 units.
      {"[document.fonts.add(f) === document.fonts, document.fonts.has(f), document.fonts.size,"
       " x.measureText('iiii').width.toFixed(2)].join()",
       "true,true,1,48.16"},
      {"x.font = 'bold italic 20px \"Doc\"'; x.measureText('iiii').width.toFixed(2)", "48.16"},
      {"[document.fonts.check('20px Doc'), document.fonts.check('20px Other'), document.fonts.status].join()",
       "true,true,loaded"},
      {"const w = new FontFace('W', 'url(w.woff2) format(\"woff2\")', { weight: '100 200', style: 'oblique 10deg' });"
       "document.fonts.add(w); [w.status, w.weight, w.style, w.stretch, w.unicodeRange, w.display,"
       " document.fonts.check('20px W, Doc'), document.fonts.check('20px Doc')].join('|')",
       "unloaded|100 200|oblique 10deg|normal|U+0-10FFFF|auto|false|true"},
      {"const seen = []; document.fonts.forEach(v => seen.push(v.family));"
       "[seen.join(), [...document.fonts].length, [...document.fonts.entries()][1][0] === w].join()",
       "Doc,W,2,true"},
      {"x.font = '20px Doc, sans-serif'; [document.fonts.delete(f), document.fonts.delete(f), document.fonts.size,"
       " x.measureText('iiii').width === plain].join()",
       "true,false,1,true"},
      {"document.fonts.clear(); document.fonts.size", "0"},
      {"const bad = new FontFace('Bad', new Uint8Array(16)); const heavy = new FontFace('H', fontBytes, { weight: 'heavy' });"
       "const none = new FontFace('N', 'local(Nothing)'); [bad.status, heavy.status, heavy.weight, none.status].join()",
       "error,error,normal,error"},
      {"try { w.weight = 'x'; } catch (e) { e.name }", "SyntaxError"},
      {"try { document.fonts.add({}); } catch (e) { e.name }", "TypeError"},
      {"try { new FontFaceSet([]); } catch (e) { e.name }", "TypeError"},
      {"try { document.fonts.check('Doc'); } catch (e) { e.name }", "SyntaxError"},
      {"Object.prototype.toString.call(document.fonts) + Object.prototype.toString.call(f)",
       "[object FontFaceSet][object FontFace]"},
      {"[FontFace.length, document.fonts.add.length, document.fonts.check.length,"
       " document.fonts instanceof FontFaceSet && document.fonts instanceof EventTarget].join()",
       "2,1,1,true"},
  });
  EXPECT_EQ(wait_for(p, "Promise.allSettled([f.loaded, bad.loaded, heavy.loaded, none.loaded])"
                        ".then(r => { out = r.map(x => x.status === 'fulfilled' ? x.value.family : x.reason.name).join(); })"),
            "Doc,SyntaxError,SyntaxError,SyntaxError");
  // Faces no script reaches are freed, but not one the font set holds.
  auto& faces = p.engine->realm().font_faces;
  const size_t before = faces.size();
  p.run("(() => { for (let i = 0; i < 3; i++) new FontFace('G' + i, fontBytes);"
        "  document.fonts.add(new FontFace('Kept', fontBytes)); })()");
  EXPECT_EQ(faces.size(), before + 4);
  // (The jobs of their promises run first: a queued job holds its face; the
  // registry's callbacks come in with the collection after the one that
  // found the faces unreachable.)
  for (int i = 0; i < 2; ++i) {
    p.engine->pump(false);
    JS_RunGC(p.engine->realm().runtime);
  }
  p.engine->pump(false);
  EXPECT_EQ(faces.size(), before + 1);
  EXPECT_EQ(p.eval("x.font = '20px Kept'; x.measureText('iiii').width.toFixed(2)"), "48.16");
}

// A fill of very many crossing edges stops at the script time limit, as the
// script that asked for it does: it draws nothing, the stop is reported as a
// runaway script's, and the page runs on.
TEST(Canvas2D, LongFillsStopAtTheScriptTimeLimit) {
  CanvasPage p("<!doctype html><body><canvas id=c width=2000 height=2000></canvas>");
  p.run("const ctx = document.getElementById('c').getContext('2d'); ctx.beginPath();"
        "for (let i = 0; i < 200003; i++) { const a = 2 * Math.PI * ((i * 100001) % 200003) / 200003;"
        "  ctx.lineTo(1000 + 999 * Math.cos(a), 1000 + 999 * Math.sin(a)); }");
  p.engine->realm().script_time_limit = std::chrono::milliseconds(200);
  p.run("try { ctx.fill() } catch (e) {} console.log('filled')");
  std::vector<std::string> log = p.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("3 Script stopped: it ran longer than 0.2 s")) << log[0];
  EXPECT_EQ(p.eval("ctx.getImageData(1000, 1000, 1, 1).data[3]"), "0");
  p.run("ctx.beginPath(); ctx.rect(0, 0, 10, 10); ctx.fill()");
  EXPECT_EQ(p.eval("ctx.getImageData(5, 5, 1, 1).data[3]"), "255");
}

// Script defining rnd(), numbers in [0, 1) drawn from `seed`, and int(n),
// whole numbers below n.
std::string seeded_random(int seed) {
  return "let seed = " + std::to_string(seed) + R"(;
    const rnd = () => {
      seed = (seed + 0x6D2B79F5) | 0;
      let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const int = n => Math.floor(rnd() * n);
)";
}

// Hit tests and fills of a Path2D answer from what the Path2D keeps of its
// last replay and flattening; a seeded walk grows paths of every kind of
// piece, changes the matrix and the line width between tests and compares
// each answer with that of a fresh copy of the path (which keeps nothing
// yet) on a canvas made for it, and the pixels of fills and strokes with
// those of fresh copies drawn on a second canvas, points on vertices and
// edges among them.
TEST(Canvas2D, Path2DHitTestsAndFillsMatchAFreshReplay) {
  CanvasPage p("<!doctype html><body><canvas id=c width=128 height=128></canvas>");
  p.run(seeded_random(1234) + R"(
    const x = document.getElementById('c').getContext('2d');
    const second = document.createElement('canvas');
    second.width = second.height = 128;
    const fresh = second.getContext('2d');
    const matrices = [[1, 0, 0, 1, 0, 0], [1, 0, 0, 1, 7, -3], [2, 0, 0, 2, 0, 0], [0, 1, -1, 0, 100, 0],
                      [0.8, 0.6, -0.6, 0.8, 20, -10], [1, 0, 0.5, 1, 0, 0], [-1, 0, 0, 1, 120, 0]];
    // Vertices of the straight pieces, in path coordinates, for points on corners and edges.
    let corners = [];
    function piece(q, depth) {
      const cx = int(100), cy = int(100), r = 2 + int(40);
      switch (int(depth ? 9 : 8)) {
        case 0: case 1: {
          const n = 3 + int(10), pts = [];
          for (let k = 0; k < n; k++) pts.push([cx + int(41) - 20, cy + int(41) - 20]);
          q.moveTo(...pts[0]);
          for (const v of pts.slice(1)) q.lineTo(...v);
          if (rnd() < 0.7) q.closePath();
          corners.push(...pts);
          break;
        }
        case 2: q.arc(cx, cy, r, rnd() * 6, rnd() * 12 - 3, rnd() < 0.5); break;
        case 3: q.ellipse(cx, cy, r, r * rnd(), rnd() * 3, rnd() * 6, rnd() * 7, rnd() < 0.5); break;
        case 4: q.bezierCurveTo(int(128), int(128), int(128), int(128), cx, cy); break;
        case 5: q.quadraticCurveTo(int(128), int(128), cx, cy); break;
        case 6: {
          const w = int(50) - 25, hh = int(50) - 25;
          q.rect(cx, cy, w, hh);
          corners.push([cx, cy], [cx + w, cy + hh], [cx + w, cy], [cx, cy + hh]);
          break;
        }
        case 7: q.roundRect(cx, cy, 10 + int(40), 10 + int(40), int(12)); break;
        case 8: {
          const inner = new Path2D();
          piece(inner, 0);
          piece(inner, 0);
          inner.arcTo(int(128), int(128), int(128), int(128), int(20));
          q.addPath(inner, new DOMMatrix(matrices[int(matrices.length)]));
          break;
        }
      }
    }
    function point() {
      const k = int(4);
      if (k === 0 || corners.length === 0) return [rnd() * 140 - 6, rnd() * 140 - 6];
      const a = corners[int(corners.length)], b = corners[int(corners.length)];
      const m = x.getTransform(), on = k === 1 ? a : [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
      if (k === 3) return [Math.round(on[0]), on[1] + int(3) - 1];
      return [m.a * on[0] + m.c * on[1] + m.e, m.b * on[0] + m.d * on[1] + m.f];
    }
    // The answer of a canvas made for it, with the matrix and line width of x.
    const one = document.createElement('canvas').getContext('2d');
    const afresh = (stroke, q, rule, px, py) => {
      one.setTransform(x.getTransform());
      one.lineWidth = x.lineWidth;
      return stroke ? one.isPointInStroke(new Path2D(q), px, py) : one.isPointInPath(new Path2D(q), px, py, rule);
    };
    const pixels = () => x.getImageData(0, 0, 128, 128).data.join() === fresh.getImageData(0, 0, 128, 128).data.join();
    var tests = 0, inside = 0, strokes = 0, wrong = [], drawn = 0, differ = 0;
    for (let round = 0; round < 60; round++) {
      corners = [];
      const q = new Path2D();
      for (let k = 1 + int(3); k > 0; k--) piece(q, 1);
      for (let step = 0; step < 40; step++) {
        const what = int(10);
        if (what === 0) piece(q, 1);
        else if (what === 1) q.lineTo(int(128), int(128));
        else if (what === 2) {
          const m = matrices[int(matrices.length)];
          x.setTransform(...m);
          fresh.setTransform(...m);
        }
        else if (what === 3) { const w = 1 + int(9); x.lineWidth = w; fresh.lineWidth = w; }
        else if (what === 4) {
          const rule = rnd() < 0.5 ? 'nonzero' : 'evenodd';
          x.fill(q, rule); fresh.fill(new Path2D(q), rule);
          x.stroke(q); fresh.stroke(new Path2D(q));
          drawn++;
          if (!pixels()) differ++;
        } else {
          for (let t = 0; t < 8; t++) {
            const [px, py] = point(), stroke = rnd() < 0.15, rule = rnd() < 0.5 ? 'nonzero' : 'evenodd';
            const got = stroke ? x.isPointInStroke(q, px, py) : x.isPointInPath(q, px, py, rule);
            const want = afresh(stroke, q, rule, px, py);
            tests++, inside += got, strokes += stroke;
            if (got !== want && wrong.length < 5) wrong.push([round, step, px, py, rule, stroke, got].join(' '));
          }
        }
      }
    }
  )");
  EXPECT_EQ(p.eval("wrong.join('; ')"), "");
  EXPECT_EQ(p.eval("differ"), "0");
  // The walk reaches both answers, strokes and drawings.
  EXPECT_GT(std::stoi(p.eval("inside")), 500);
  EXPECT_LT(std::stoi(p.eval("inside")), std::stoi(p.eval("tests")) - 500);
  EXPECT_GT(std::stoi(p.eval("strokes")), 200);
  EXPECT_GT(std::stoi(p.eval("drawn")), 100);
}

// isPointInPath of the current path keeps the last path tested and its
// flattening; a seeded walk changes the path (pieces added, begun again with
// as many commands, the matrix changed between pieces) between tests and
// compares each answer with a canvas made afresh for it, given the same
// calls.
TEST(Canvas2D, CurrentPathHitTestsMatchAFreshCanvas) {
  CanvasPage p;
  p.run(seeded_random(99) + R"(
    const x = document.getElementById('c').getContext('2d');
    const matrices = [[1, 0, 0, 1, 0, 0], [1, 0, 0, 1, 3, 5], [2, 0, 0, 2, 0, 0], [0.8, 0.6, -0.6, 0.8, 20, -10]];
    const names = {3: 'setTransform', 11: 'moveTo', 12: 'lineTo', 13: 'bezierCurveTo', 14: 'quadraticCurveTo',
                   15: 'arc', 17: 'ellipse', 18: 'rect', 20: 'closePath'};
    let log = [], corners = [];
    const apply = (code, ...n) => { log.push([code, ...n]); x[names[code]](...n); };
    // Corners are kept mapped, as the path keeps them.
    const v = () => {
      const q = [int(100), int(100)], m = x.getTransform();
      corners.push([m.a * q[0] + m.c * q[1] + m.e, m.b * q[0] + m.d * q[1] + m.f]);
      return q;
    };
    function piece() {
      switch (int(8)) {
        case 0: apply(11, ...v()); break;
        case 1: case 2: apply(12, ...v()); break;
        case 3: apply(13, int(100), int(100), int(100), int(100), ...v()); break;
        case 4: apply(14, int(100), int(100), ...v()); break;
        case 5: apply(15, int(100), int(100), 1 + int(30), rnd() * 6, rnd() * 6, rnd() < 0.5); break;
        case 6: apply(18, ...v(), int(40) - 20, int(40) - 20); break;
        case 7: if (int(2)) apply(20); else apply(3, ...matrices[int(matrices.length)]); break;
      }
    }
    function begin() {
      log = log.filter(e => e[0] === 3).slice(-1);
      corners = [];
      x.beginPath();
    }
    function fresh(px, py, rule) {
      const h = N.cvNew(-1, 100, 100);
      for (const [code, ...n] of log) N.cvOp(h, code, ...n.map(Number));
      const answer = N.cvOp(h, 27, px, py, rule === 'evenodd' ? 1 : 0) === 1;
      N.cvFree(h);
      return answer;
    }
    var tests = 0, inside = 0, wrong = [];
    for (let step = 0; step < 1500; step++) {
      const what = int(10);
      if (what === 0) {
        // The same count of commands again, moved.
        const n = log.filter(e => e[0] !== 3).length;
        begin();
        apply(11, ...v());
        for (let k = 1; k < n; k++) apply(12, ...v());
      } else if (what === 1) {
        begin();
      } else if (what < 6) {
        piece();
      } else {
        for (let t = 0; t < 4; t++) {
          const pick = () => corners.length ? corners[int(corners.length)] : [0, 0];
          const k = int(4), a = pick(), b = k === 1 ? a : pick();
          const [px, py] = k === 0 ? [rnd() * 130 - 15, rnd() * 130 - 15] : [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
          const rule = rnd() < 0.5 ? 'nonzero' : 'evenodd';
          const got = x.isPointInPath(px, py, rule);
          tests++, inside += got;
          if (got !== fresh(px, py, rule) && wrong.length < 5) wrong.push([step, px, py, rule, got].join(' '));
        }
      }
    }
  )");
  EXPECT_EQ(p.eval("wrong.join('; ')"), "");
  EXPECT_GT(std::stoi(p.eval("inside")), 200);
  EXPECT_LT(std::stoi(p.eval("inside")), std::stoi(p.eval("tests")) - 200);
}

// The native hit tests take only the calls the script members take alike;
// the others still go to the script (its errors, a list-less Path2D, a subclass).
TEST(Canvas2D, HitTestArgumentsNativeAndScripted) {
  CanvasPage p;
  p.eval("const x = document.getElementById('c').getContext('2d');"
         "const err = f => { try { return String(f()); } catch (e) { return e.name + ': ' + e.message; } };"
         "const two = new Path2D('M0 0H20V20H0Z M5 5H15V15H5Z'); x.rect(0, 0, 20, 20); x.rect(5, 5, 10, 10)");
  expect_all(p, {
      {"[x.isPointInPath(two, 10, 10), x.isPointInPath(two, 10, 10, undefined), x.isPointInPath(two, 10, 10, 'evenodd'),"
       " x.isPointInPath(two, 2, 2, 'evenodd')].join()",
       "true,true,false,true"},
      {"[x.isPointInPath(10, 10), x.isPointInPath(10, 10, 'evenodd'), x.isPointInPath(2, 2, 'evenodd')].join()",
       "true,false,true"},
      {"[x.isPointInPath(two, '10', 10), x.isPointInPath(two, 10), x.isPointInPath(two, NaN, 1)].join()",
       "true,false,false"},
      {"err(() => x.isPointInPath(two, 10, 10, 'odd'))",
       "TypeError: The provided value 'odd' is not a valid enum value of type CanvasFillRule."},
      {"err(() => x.isPointInPath(Object.create(Path2D.prototype), 1, 1))",
       "TypeError: Error converting from js 'undefined' into type 'Vec<f64>'"},
      {"class Sub extends Path2D {}; const s = new Sub('M0 0H4V4H0Z'); [x.isPointInPath(s, 1, 1), x.isPointInPath(s, 5, 1)].join()",
       "true,false"},
      {"x.lineWidth = 2; [x.isPointInStroke(two, 0, 10), x.isPointInStroke(two, 10, 10), x.isPointInStroke(0, 10)].join()",
       "true,false,true"},
      {"two.lineTo(40, 40); x.lineWidth = 1; [x.isPointInStroke(two, 30, 30), x.isPointInPath(two, 30, 30)].join()",
       "true,false"},
      // A list that grew since the last test is replayed again; writing the
      // old name of the list changes nothing.
      {"const r = new Path2D(); r.rect(0, 0, 4, 4);"
       "[x.isPointInPath(r, 1, 1), x.isPointInPath(r, 51, 1), (r.rect(50, 0, 4, 4), x.isPointInPath(r, 51, 1)),"
       " (r._c = [18, 100, 0, 4, 4], x.isPointInPath(r, 101, 1)), x.isPointInPath(r, 1, 1)].join()",
       "true,false,true,false,true"},
  });
}

// A stroke of a million crossing segments, a clip or hit test of them, and
// a hit test or fill of many arcs stop at the script time limit, soon after
// it, as the script that asked for them does: the stop is reported as a
// runaway script's, nothing is drawn, and the page runs on. The joins are
// round so that the stroke's hit test takes several times the limit: with
// miter joins it takes about the limit itself on a fast machine and may
// finish first.
TEST(Canvas2D, LongStrokesClipsAndHitTestsStopAtTheScriptTimeLimit) {
  const std::string star =
      "for (let i = 0, n = 1000003; i < n; i++) { const a = 2 * Math.PI * ((i * 500001) % n) / n;"
      "  ctx.lineTo(1000 + 999 * Math.cos(a), 1000 + 999 * Math.sin(a)); }";
  const std::string arcs =
      "let s = 1; const rnd = () => (s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 4294967296;"
      "for (let i = 0; i < 300000; i++) ctx.arc(rnd() * 2000, rnd() * 2000, rnd() * 100, 0, 2 * Math.PI);";
  struct Case {
    const std::string& path;
    const char* call;
  } cases[] = {{star, "ctx.stroke()"}, {star, "ctx.isPointInStroke(1000, 1000)"}, {star, "ctx.clip()"},
               {arcs, "ctx.isPointInPath(1000, 1000)"}, {arcs, "ctx.fill()"}};
  for (const Case& c : cases) {
    CanvasPage p("<!doctype html><body><canvas id=c width=2000 height=2000></canvas>");
    p.run("const ctx = document.getElementById('c').getContext('2d'); ctx.lineJoin = 'round'; ctx.beginPath();" +
          c.path);
    p.engine->realm().script_time_limit = std::chrono::milliseconds(100);
    const auto start = std::chrono::steady_clock::now();
    p.run(std::string("try { ") + c.call + " } catch (e) {} console.log('done')");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.call;
    std::vector<std::string> log = p.log();
    ASSERT_EQ(log.size(), 1u) << c.call;
    EXPECT_TRUE(log[0].starts_with("3 Script stopped: it ran longer than 0.1 s")) << c.call << ": " << log[0];
    p.run("ctx.fillRect(0, 0, 10, 10)");
    EXPECT_EQ(p.eval("ctx.getImageData(5, 5, 1, 1).data[3]"), c.call == std::string("ctx.clip()") ? "0" : "255");
    EXPECT_EQ(p.eval("ctx.getImageData(1000, 1000, 1, 1).data[3]"), "0") << c.call;
  }
}

}  // namespace
}  // namespace js_test

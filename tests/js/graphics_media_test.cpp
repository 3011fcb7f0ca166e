// Canvas, WebGL and media natives: the native table's order, what pages get
// when no player can be made, the WebGL natives without a context, the
// canvas natives' answers for unknown handles, and the image natives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "fake_host.h"
#include "image/image.h"
#include "js/natives_canvas.h"
#include "js/png_file.h"
#include "support/testdata.h"

namespace js_test {
namespace {

// A page whose scripts see the realm's own native table as the global N.
struct TablePage : Page {
  explicit TablePage(std::string_view html = "<!doctype html><html><head></head><body></body></html>",
                     std::string_view url = "https://example.test/page.html")
      : Page(html, url) {
    JSContext* ctx = engine->realm().context;
    // JS_GetGlobalObject returns a new reference, which the Value holds here while the property is
    // set.
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    // JS_SetPropertyStr takes over the reference it is given. The table still belongs to the
    // realm, so it is duplicated first; without that, the page's global would use up the realm's
    // own reference.
    JS_SetPropertyStr(ctx, global.get(), "N", JS_DupValue(ctx, engine->realm().natives));
  }
  // Runs the engine's pending work a few turns. Loads move on in stages, with tasks that queue
  // further tasks, so three turns are the default. Tests pass 1 to see what a single turn delivers
  // and 4 or 6 where a file has to be fetched and parsed as well.
  void pump(int times = 3) {
    for (int i = 0; i < times; ++i) engine->pump(false);
  }
};

// Joins names with commas, in the form that a script's join() gives, so an expected slice of the
// table can be written as a list. An empty list gives an empty string.
std::string names_of(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* n : names) out += std::string(out.empty() ? "" : ",") + n;
  return out;
}

TEST(NativeTable, FamiliesFollowTheDomNativesInRegistrationOrder) {
  TablePage p;
  // Object.keys lists string keys in the order they were added, so these indexes are registration
  // positions. A native registered earlier in the table moves every later index, and the failures
  // then start at the first family that moved.
  EXPECT_EQ(p.eval("Object.keys(N)[180]"), "winSelf");
  EXPECT_EQ(p.eval("Object.keys(N).slice(205, 223).every(k => k.startsWith('anim'))"), "true");
  EXPECT_EQ(p.eval("Object.keys(N).slice(223, 254).join()"),
            names_of({"cvNew", "cvFree", "cvSize", "cvOp", "cvStr", "cvGetStr", "cvMatrix", "cvDash", "cvGetDash",
                      "cvParseColor", "cvGrad", "cvPat", "cvText", "cvMeasure", "cvPath", "cvSvg", "cvGetImageData",
                      "cvPutImageData", "cvSnap", "cvImgData", "cvImgUrl", "cvImgFetch", "cvImgSize", "cvImgPixels",
                      "cvDraw", "cvForeign", "cvPng", "cvPngUrl", "cvBlankPngUrl", "cvKeys", "cvMethod"}));
  // The ends of these slices are exclusive: 254 to 259 is five names, beginning right after the 31
  // canvas natives that fill 223 to 254.
  EXPECT_EQ(p.eval("Object.keys(N).slice(254, 259).join()"),
            names_of({"glConstants", "glCreateContext", "imgDecode", "imgFlip", "glFree"}));
  EXPECT_EQ(p.eval("Object.keys(N).slice(329, 332).join()"), names_of({"glFence", "glWaitSync", "mdOpen"}));
  EXPECT_EQ(p.eval("Object.keys(N).slice(342, 346).join()"),
            names_of({"mdBuffered", "mdCanPlay", "msAvail", "msSupported"}));
  EXPECT_EQ(p.eval("Object.keys(N).slice(367, 370).join()"), names_of({"msVideoSize", "msOpen", "mdSnap"}));
  // Positions 223 up to 370 are 147 entries, and 147 of them carry one of the family prefixes. The
  // families therefore fill the stretch completely, with no other native registered between them.
  EXPECT_EQ(p.eval("Object.keys(N).slice(223, 370).filter(k => /^(cv|gl|img|md|ms)[A-Z]/.test(k)).length"), "147");
  // WebGL natives report their required parameters as their length.
  EXPECT_EQ(p.eval("[N.glS.length, N.glCreateContext.length, N.glTakeEvicted.length, N.glTex.length].join()"),
            "2,5,0,7");
}

TEST(Canvas, ContextKindsOfACanvas) {
  // Canvas a has no size attributes and takes the default of 300 by 150. On b, "12px" is read as
  // 12 because the digits come first, while -5 is not a valid height and falls back to 150.
  TablePage p("<!doctype html><body><canvas id=a></canvas><canvas id=b width=12px height=-5></canvas>");
  EXPECT_EQ(p.eval("const a = document.getElementById('a'), b = document.getElementById('b');"
                   "[a instanceof HTMLCanvasElement, a.width, a.height, b.width, b.height].join()"),
            "true,300,150,12,150");
  EXPECT_EQ(p.eval("String(a.getContext('bitmaprenderer'))"), "null");
  // The 2D context is made once and handed back on later calls. The WebGL checks below depend on
  // this line having fixed the kind of the canvas.
  EXPECT_EQ(p.eval("a.getContext('2d') instanceof CanvasRenderingContext2D && a.getContext('2d') === a.getContext('2d')"),
            "true");
  EXPECT_EQ(p.eval("[a.getContext('webgl'), a.getContext('webgl2'), a.getContext('experimental-webgl')].map(String).join()"),
            "null,null,null")
      << "a canvas with a 2D context has no WebGL context";
  EXPECT_EQ(p.eval("a.captureStream()"), "null");
  EXPECT_EQ(p.eval("try { a.transferControlToOffscreen() } catch (e) { e.name }"), "NotSupportedError");
  // The canvas is blank: its PNG is a blank canvas of its size.
  EXPECT_EQ(p.eval("const u = a.toDataURL('image/jpeg'); [u.slice(0, 22), N.cvImgSize(N.cvImgUrl(u))].join()"),
            "data:image/png;base64,,300,150");
  // A canvas without area has no image to encode, so it answers the shortest data URL. The width
  // stays 0 for the toBlob call that follows, which is why its callback gets null.
  EXPECT_EQ(p.eval("b.width = 0; b.toDataURL()"), "data:,");
  p.run("b.toBlob(x => console.log('zero', x)); a.toBlob(x => console.log('blob', x.type, x.size > 60))");
  // The callbacks are run by the pump and not inside toBlob, in the order of the calls: first the
  // empty canvas b, then a.
  p.pump(1);
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 zero null", "0 blob image/png true"}));
  EXPECT_EQ(p.eval("try { a.toBlob(1) } catch (e) { e.message }"),
            "Failed to execute 'toBlob': The callback provided as parameter 1 is not a function.");
}

TEST(Canvas, ImageDataChecksItsShape) {
  TablePage p;
  // The cases share one page and are evaluated at its top level, so a const from one stays visible
  // in the later ones and cannot be declared twice.
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"const d = new ImageData(2, 3); [d.width, d.height, d.data.length, d.colorSpace].join()", "2,3,24,srgb"},
      {"new ImageData(new Uint8ClampedArray(16), 2).height", "2"},
      {"try { new ImageData(0, 1) } catch (e) { e.name + ': ' + e.message }",
       "IndexSizeError: The source width or height is 0."},
      {"try { new ImageData([1, 2, 3, 4], 1) } catch (e) { e.message }", "ImageData data must be a Uint8ClampedArray"},
      {"try { new ImageData(new Uint8ClampedArray(12), 2) } catch (e) { e.message }",
       "The input data length is not a multiple of (4 * width)."},
      {"try { new ImageData(new Uint8ClampedArray(16), 2, 3) } catch (e) { e.message }",
       "The input data length is not equal to (4 * width * height)."},
  };
  // The sizes follow from four bytes per pixel. A 2 by 3 image has 24 bytes; 16 bytes at width 2
  // make two rows of 8; 12 bytes are one and a half such rows and are refused. With a height given
  // as well, 16 bytes do not equal the 24 that 2 by 3 needs. A plain array is refused rather than
  // converted.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.expected) << c.code;
}

TEST(CanvasNatives, UnknownHandlesGiveTheNeutralAnswers) {
  // No canvas is made in this page, so handle 1 is unknown to each native that takes one.
  TablePage p;
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"String(N.cvSize(1, 10, 10))", "undefined"},
      {"N.cvOp(1, 49)", "0"},
      {"N.cvStr(1, 0, 'red')", "false"},
      {"N.cvGetStr(1, 2)", ""},
      {"N.cvMatrix(1).join()", "1,0,0,1,0,0"},
      {"N.cvDash(1, [1, 2])", "false"},
      {"N.cvGetDash(1).length", "0"},
      {"N.cvMeasure(1, 'x').length", "0"},
      {"N.cvPath(1, 3, [11, 0, 0], 0, 1, 1)", "false"},
      {"N.cvSnap(1)", "-1"},
      {"N.cvPng(1).length", "0"},
      {"N.cvPngUrl(1)", "data:,"},
      {"N.cvPat(1, 0, 99, 'repeat', [])", "false"},
      {"try { N.cvGetImageData(1, 0, 0, 1, 1) } catch (e) { e.message }",
       "InvalidStateError: The canvas has no pixels to read."},
      {"try { N.cvOp(-1, 0) } catch (e) { e.name }", "TypeError"},
      {"try { N.cvStr(1, 0) } catch (e) { e.name }", "TypeError"},
      {"N.cvBlankPngUrl(0, 10)", "data:,"},
      {"N.cvBlankPngUrl(16384, 16384)", "data:,"},
      {"N.cvParseColor(' red ').join()", "1,0,0,1"},
      {"N.cvParseColor('currentcolor').join()", "0,0,0,1"},
      {"N.cvParseColor('#80000000')[0]", "0.501960813999176"},
      {"String(N.cvParseColor('red blue'))", "undefined"},
      {"String(N.cvParseColor(''))", "undefined"},
  };
  // An unknown handle mostly gives an answer that does no harm in a caller: false, an empty list,
  // the identity matrix. Reading pixels throws instead. Arguments are converted before the handle
  // is looked up, so -1 and a missing argument are TypeErrors even here. Colour parts are floats
  // widened to doubles: the red part 0x80 is 128/255, and the float nearest to it prints as
  // 0.501960813999176.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.expected) << c.code;
}

TEST(CanvasNatives, ImagesFromDataAndUrls) {
  TablePage p;
  // Straight RGBA in, premultiplied inside, straight out again.
  EXPECT_EQ(p.eval("const px = N.cvImgData(new Uint8Array([255, 0, 0, 128, 1, 2, 3, 0]), 2, 1);"
                   "[px, N.cvImgSize(px), Array.from(N.cvImgPixels(px))].join()"),
            "1,2,1,255,0,0,128,0,0,0,0");
  // Two pixels need eight bytes and only four are given. The refused call does not use up an id:
  // the image above is 1, and the next one made below is 2.
  EXPECT_EQ(p.eval("N.cvImgData(new Uint8Array(4), 2, 1)"), "-1") << "too few bytes";
  // A blank PNG as a data URL decodes to an image of its size; the same URL answers the same id.
  EXPECT_EQ(p.eval("const blank = N.cvBlankPngUrl(3, 2); const b1 = N.cvImgUrl(blank);"
                   "[b1, N.cvImgUrl(blank), N.cvImgSize(b1)].join()"),
            "2,2,3,2");
  // The prefix "data:image/png;base64," is 22 characters long, so slice(22) leaves only the
  // encoded bytes, ready to be put behind a different spelling of the prefix.
  EXPECT_EQ(p.eval("N.cvImgSize(N.cvImgUrl('data:image/png;BASE64,' + blank.slice(22))).join()"), "3,2")
      << "the base64 marker is read in any case";
  // The padding is stripped first so that each variant can add its own. Only the sign of the
  // second id is tested, because the decoder may hand out any id that is free.
  EXPECT_EQ(p.eval("const text = blank.slice(22).replace(/=+$/, '');"
                   "[N.cvImgUrl('data:image/png;base64,' + text + '==x'), "
                   "N.cvImgUrl('data:image/png;base64,' + text + '= =\\n') > 0].join()"),
            "-1,true")
      << "text after the padding is refused; white space there is not";
  // An SVG without a width or height takes the default size of 300 by 150, the same as a canvas.
  EXPECT_EQ(p.eval("N.cvImgSize(N.cvImgUrl('data:image/svg+xml,<svg xmlns=\"http://www.w3.org/2000/svg\"/>')).join()"),
            "300,150");
  // The sides are limited one at a time: the height of 9000 comes down to 4096 while the width
  // stays 20, so the proportions are not kept.
  EXPECT_EQ(p.eval("N.cvImgSize(N.cvImgUrl('data:image/svg+xml,<svg xmlns=\"http://www.w3.org/2000/svg\" "
                   "width=\"20\" height=\"9000\"/>')).join()"),
            "20,4096");
  // Asking for an image by URL does not start a request. An https address that has not been
  // decoded before answers -1, just like a data URL that holds no image and a text that is no URL.
  EXPECT_EQ(p.eval("[N.cvImgUrl('data:,nothing'), N.cvImgUrl('https://example.test/never.png'), "
                   "N.cvImgUrl('not a url')].join()"),
            "-1,-1,-1");
  // Freeing an id that was not handed out is ignored. After its own free, px is unknown, and its
  // size is an empty list rather than zeros.
  EXPECT_EQ(p.eval("N.cvFree(px); N.cvFree(12345); N.cvImgSize(px).length"), "0");
}

// The file comes from the shared test data. Its size of 32 by 32 is what the first expectation
// checks after the id.
TEST(ImageNatives, DecodeRealBytesAndFlip) {
  LARKSPAN_SUITE_DIR(dir, "pngsuite/png");
  std::ifstream in(dir / "basn6a08.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that could not be opened reads as an empty string, so this stops the test at its
  // cause before the decoder reports something less clear.
  ASSERT_FALSE(bytes.empty());
  // Image ids count up within this page: 1 for the first decode, 2 for the second, 3 for the rows
  // and 4 for their flipped copy. A call added in between that makes an image shifts the numbers
  // expected after it.
  TablePage p;
  JSContext* ctx = p.engine->realm().context;
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  // Gives the script the file's bytes as the global png. The new array's reference passes to the
  // global object, so nothing is released here.
  JS_SetPropertyStr(ctx, global.get(), "png", js::new_uint8_array(ctx, bytes));
  EXPECT_EQ(p.eval("const id = N.imgDecode('https://example.test/a.png', png);"
                   "[id, N.cvImgSize(id), N.cvImgUrl('https://example.test/a.png')].join()"),
            "1,32,32,1");
  EXPECT_EQ(p.eval("[N.imgDecode('https://example.test/a.png', new Uint8Array([1, 2, 3])), "
                   "N.cvImgUrl('https://example.test/a.png')].join()"),
            "-1,1")
      << "bytes that do not decode leave the URL's image alone";
  EXPECT_EQ(p.eval("const again = N.imgDecode('', png); [again, N.cvImgUrl('')].join()"), "2,-1");
  // The decoded pixels match the decoder's own, un-premultiplied.
  auto decoded = image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // The result is dereferenced just below, so a failed decode has to end the test here.
  ASSERT_TRUE(decoded);
  uint8_t first[4];
  // Stored pixels are packed with alpha in the top byte and colours multiplied by it. This turns
  // the first one into separate red, green, blue and alpha bytes, which is the layout cvImgPixels
  // gives to scripts.
  js::straight_rgba(decoded->pixels[0], first);
  EXPECT_EQ(p.eval("Array.from(N.cvImgPixels(1).slice(0, 4)).join()"),
            std::to_string(first[0]) + "," + std::to_string(first[1]) + "," + std::to_string(first[2]) + "," +
                std::to_string(first[3]));
  // Rows A, B, C come back as C, B, A.
  EXPECT_EQ(p.eval("const rows = N.cvImgData(new Uint8Array([1,1,1,255, 1,1,1,255, 2,2,2,255, 2,2,2,255, "
                   "3,3,3,255, 3,3,3,255]), 2, 3); const f = N.imgFlip(rows);"
                   "[f, N.cvImgSize(f), Array.from(N.cvImgPixels(f)).filter((_, i) => i % 8 == 0)].join()"),
            "4,2,3,3,2,1");
  // An unknown id gives -1 in place of a new image. In the flip above, a row is two pixels of four
  // bytes, so keeping every eighth byte leaves the first byte of each row: 3, 2, 1 shows the order
  // reversed.
  EXPECT_EQ(p.eval("N.imgFlip(999)"), "-1");
  EXPECT_EQ(p.eval("try { N.imgDecode('x', [1]) } catch (e) { e.message }"),
            "Error converting from js 'object' into type 'Uint8Array'");
}

TEST(PngFile, StoredBlocksAndChecksums) {
  image::Image red{{0xFFFF0000u}, 1, 1};
  std::string png = js::encode_png(red);
  // The fixed part is 63 bytes: 8 of signature, 25 for the header chunk, 12 around the data chunk,
  // 2 and 4 for the zlib header and checksum, and 12 for the end chunk. One pixel adds 5 bytes of
  // raw data, a filter byte and four channels, and the stored block adds a 5 byte header.
  ASSERT_EQ(png.size(), 63u + 5 + 5);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The compressed stream starts at 41, after the signature (8), the header chunk (25) and the
  // data chunk's length and type (8). Two zlib bytes come first, then the flag of a last stored
  // block, the length 5 with its complement, and the row itself. The explicit count of 12 is
  // needed because the literal contains zero bytes.
  EXPECT_EQ(png.substr(41, 12), std::string("\x78\x01\x01\x05\x00\xFA\xFF\x00\xFF\x00\x00\xFF", 12));
  auto back = image::decode(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, std::vector<uint32_t>{0xFFFF0000u});
  // A transparent pixel is four zero bytes whatever its colour bits; half
  // alpha red comes back at full strength.
  image::Image mixed{{0x00123456u, 0x80400000u}, 2, 1};
  // Raw data starts at 48, behind the two zlib bytes and the five of the block header. The filter
  // byte comes first, then the transparent pixel as zeros. For the second pixel the red 0x40 is
  // divided by its alpha 0x80: 64 * 255 / 128 is 127.5, which rounds to 0x80.
  EXPECT_EQ(js::encode_png(mixed).substr(48, 9), std::string("\x00\x00\x00\x00\x00\x80\x00\x00\x80", 9));
  image::Image big{image::Pixels(300 * 150, 0u), 300, 150};
  // The header fields start at 16. Width and height are big-endian, so 300 is 01 2C and 150 is 96
  // in the lowest byte; after them come 8 bits per channel and colour type 6, which is RGBA.
  EXPECT_EQ(js::encode_png(big).substr(16, 13), std::string("\x00\x00\x01\x2C\x00\x00\x00\x96\x08\x06\x00\x00\x00", 13));
  // Raw data of exactly 65535 bytes is one block; 65536 bytes need two.
  image::Image one{image::Pixels(5461 * 3, 0u), 5461, 3};
  EXPECT_EQ(js::encode_png(one).size(), 63u + 65535 + 5);
  // With a width of 0 each row is only its filter byte, so 65536 rows give 65536 bytes, one more
  // than a block holds, and no pixels need to be supplied.
  image::Image two{{}, 0, 65536};
  std::string split = js::encode_png(two);
  // Two blocks mean two headers of 5 bytes, hence the 10.
  EXPECT_EQ(split.size(), 63u + 65536 + 10);
  EXPECT_EQ(split[43], '\x00') << "the first block is not the last";
  std::string one_png = js::encode_png(one);
  // The largest single block must also be readable by the decoder, not just have the right size.
  auto wide = image::decode(std::span(reinterpret_cast<const uint8_t*>(one_png.data()), one_png.size()));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 5461u);
}

TEST(WebGL, ConstantsClassesAndTheNativesWithoutAContext) {
  // The canvas is not used to make a context, so context 1 in the cases below is unknown and the
  // natives have to answer without one.
  TablePage p("<!doctype html><body><canvas></canvas>");
  // The cases run in order in one page; one, k1, two and k2 remain as globals after the case that
  // declares them.
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"const one = N.glConstants(1), k1 = Object.keys(one); [k1.length, k1[0], one[k1[0]], k1[295], one[k1[295]]].join()",
       "296,DEPTH_BUFFER_BIT,256,BROWSER_DEFAULT_WEBGL,37444"},
      {"const two = N.glConstants(2), k2 = Object.keys(two);"
       "[k2.length, k2[0], two.READ_BUFFER, two.INVALID_INDEX, k2[261], 'TIMEOUT_IGNORED' in two].join()",
       "262,READ_BUFFER,3074,4294967295,MAX_CLIENT_WAIT_TIMEOUT_WEBGL,false"},
      {"Object.keys(N.glConstants(3)).length", "296"},
      {"N.glConstants(1) !== N.glConstants(1)", "true"},
      {"try { N.glConstants(-1) } catch (e) { e.message }", "Error converting from js 'f64' into type 'u32': Underflow"},
      {"try { N.glCreateContext(0, 1, 1, 1) } catch (e) { e.message }",
       "Error calling function with 4 argument(s) while 5 where expected"},
      {"try { N.glCreateContext(0, 1, 1, 1, [1]) } catch (e) { e.message }",
       "Error converting from js 'int' into type 'bool'"},
      {"try { N.glCreateContext(0, 1, 1, 1, {}) } catch (e) { e.message }",
       "Error converting from js 'object' into type 'array'"},
      {"[N.glDbSize(2.7, 7), N.glAttrs(1).length, N.glPngUrl(1), N.glSnapshot(1), N.glTakeEvicted().length].join()",
       "0,0,data:,,-1,0"},
      {"[N.glGetParameter(1, 0x1F00), N.glIsEnabled(1, 'x'), N.glCreate(1, 0), N.glGetError(1)].join()",
       ",false,0,0"},
      {"try { N.glBufferData(1, 0, new Uint8Array(4), 0, 4, 0) } catch (e) { e.message }",
       "Error converting from js 'object' into type 'ArrayBuffer'"},
      {"String(N.glBufferData(1, 0, null, 0, 4, 0))", "undefined"},
      {"try { N.glUniformIndices(1, 1, ['a', 2]) } catch (e) { e.message }",
       "Error converting from js 'int' into type 'string'"},
      {"[WebGL2RenderingContext.TIMEOUT_IGNORED, WebGL2RenderingContext.prototype.INVALID_INDEX, "
       "'READ_BUFFER' in WebGLRenderingContext, WebGLRenderingContext.prototype.COLOR_BUFFER_BIT].join()",
       "-1,4294967295,false,16384"},
      {"try { new WebGLBuffer() } catch (e) { e.name + ': ' + e.message }", "TypeError: Illegal constructor"},
      {"try { new WebGLRenderingContext() } catch (e) { e.message }", "Illegal constructor"},
      {"new WebGLContextEvent('x', {statusMessage: 5}).statusMessage", "5"},
      {"typeof WebGLRenderingContextBase + typeof WebGLObject", "undefinedfunction"},
  };
  // Version 2 lists only what it adds: its 262 names start at READ_BUFFER, and version 3 is
  // answered like version 1. TIMEOUT_IGNORED is -1 on the class but absent from the native's
  // table. Arguments are checked before the context is looked up, so a number among the uniform
  // names throws although context 1 does not exist. glBufferData takes an ArrayBuffer or null, and
  // a Uint8Array is refused as neither.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.expected) << c.code;
}

// Media: opens that fail (a host that serves no media, a bad scheme, an
// empty src) reach the element as source-not-supported errors.
struct MediaPage : TablePage {
  // Takes only the contents of the body. The media elements in it have to be in the markup,
  // because the listeners are attached once, right here, to those that exist.
  explicit MediaPage(std::string_view body)
      : TablePage(std::string("<!doctype html><body>") + std::string(body)) {
    // The listeners are in place before the first pump, which is when the elements' events arrive,
    // so loadstart is seen too. Entries read "id:event", or the tag name for an element without an
    // id. An event outside this list does not appear in seen, so its absence there proves nothing.
    run(R"(
      window.seen = [];
      for (const el of document.querySelectorAll('video, audio, source')) {
        for (const t of ['loadstart', 'progress', 'suspend', 'error', 'abort', 'emptied', 'play', 'waiting',
                         'pause', 'timeupdate', 'playing']) {
          el.addEventListener(t, () => seen.push((el.id || el.localName) + ':' + t));
        }
      }
    )");
  }
  // Takes the entries out as it reads them, so each call reports only what happened since the
  // previous one.
  std::string seen() { return eval("seen.splice(0).join(' ')"); }
};

TEST(Media, FailedOpensReportSourceNotSupported) {
  MediaPage p("<video id=v src=movie.mp4></video><audio id=a src='ftp://example.test/a.mp3'></audio>"
              "<video id=e src=''></video>");
  // The three failures are found at different stages, and the order shows it. The empty src fails
  // before anything is opened, so e reports its error while the other two have only got as far as
  // suspend.
  p.pump();
  EXPECT_EQ(p.seen(), "v:loadstart v:progress v:suspend a:loadstart a:progress a:suspend e:loadstart e:error "
                      "a:error v:error");
  // The first case declares v for the rest. The later ones also change it, for example by leaving
  // playbackRate at 0, so a new case belongs after those whose state it needs.
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"const v = document.getElementById('v'); [v.error.code, v.error.message, v.networkState, v.readyState, "
       "v.currentSrc].join()",
       "4,media is not supported here,3,0,https://example.test/movie.mp4"},
      {"document.getElementById('a').error.message", "unsupported URL scheme ftp"},
      {"document.getElementById('e').error.message", "MEDIA_ELEMENT_ERROR: Empty src attribute"},
      {"[v.paused, v.ended, String(v.duration), v.videoWidth, v.buffered.length, v.seekable.length].join()",
       "true,false,NaN,0,0,0"},
      {"[v.canPlayType('video/mp4'), MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED, v.error.MEDIA_ERR_DECODE].join()",
       "maybe,4,3"},
      {"v instanceof HTMLVideoElement && v instanceof HTMLMediaElement && "
       "document.createElement('audio') instanceof HTMLAudioElement",
       "true"},
      {"try { v.volume = 1.5 } catch (e) { e.name + ': ' + e.message }",
       "IndexSizeError: Failed to set the 'volume' property on 'HTMLMediaElement': The volume provided (1.5) is "
       "outside the range [0, 1]."},
      {"try { v.playbackRate = 32 } catch (e) { e.name }", "NotSupportedError"},
      {"v.playbackRate = 0; v.playbackRate", "0"},
      {"try { v.currentTime = NaN } catch (e) { e.message }",
       "Failed to set the 'currentTime' property on 'HTMLMediaElement': The provided double value is non-finite."},
      {"try { v.buffered.start(5) } catch (e) { e.message }",
       "Failed to execute 'start' on 'TimeRanges': The index provided (5) is greater than or equal to the maximum "
       "bound (0)."},
      {"try { new MediaError() } catch (e) { e.message }", "Illegal constructor"},
      {"[navigator.userActivation.hasBeenActive, navigator.userActivation.isActive].join()", "false,false"},
  };
  // Failing to load leaves the element usable: it answers empty ranges, NaN as duration and 4 as
  // error code. The setters still check their values: a volume of 1.5 is an IndexSizeError, a rate
  // of 32 is a NotSupportedError, and a rate of 0 is accepted.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.expected) << c.code;
}

TEST(Media, PlayPromisesRejectAsTheRulesSay) {
  // The video is muted and so may start without a user's action; the audio is not, and this page
  // has had none.
  MediaPage p("<video id=v muted src=movie.mp4></video><audio id=a src=song.mp3></audio>");
  p.run(R"(
    const log = (what) => (e) => seen.push(what + ':' + e.name + ':' + e.message);
    document.getElementById('v').play().then(() => seen.push('played'), log('v'));
    document.getElementById('a').play().then(() => seen.push('played'), log('a'));
  )");
  p.pump();
  // The refused audio comes first, as its promise is rejected without waiting for a load and no
  // play event is fired for it. The video does start, with play and waiting, and its promise stays
  // open until the load fails. Both elements then go through their own load, and the audio's error
  // arrives as an event only.
  EXPECT_EQ(p.seen(),
            "a:NotAllowedError:play() failed because the user didn't interact with the document first. "
            "https://developer.mozilla.org/docs/Web/API/HTMLMediaElement/play "
            "v:play v:waiting v:loadstart v:progress v:suspend v:error "
            "v:NotSupportedError:Failed to load because no supported source was found. v:pause "
            "a:loadstart a:progress a:suspend a:error");
  // Playing again after the failure must reject as well, instead of waiting for a load that is
  // over. The trailing 1 makes the eval answer a plain value rather than the promise.
  EXPECT_EQ(p.eval("document.getElementById('v').play().catch(e => seen.push(e.name)); 1"), "1");
  p.pump(1);
  EXPECT_EQ(p.seen(), "NotSupportedError");
}

TEST(Media, BytesSourcesAndUnknownMediaSources) {
  MediaPage p("<video id=v></video><video id=s><source id=s1 src=a.webm type='video/webm'>"
              "<source id=s2 src=b.mp4></video>");
  // Four bytes labelled as MP4 pass the check of the type and get as far as the demuxer, so the
  // message differs from the one for a host that serves no media.
  p.run("const v = document.getElementById('v');"
        "v.src = URL.createObjectURL(new Blob([new Uint8Array([0, 0, 0, 24])], {type: 'video/mp4'}))");
  p.pump(4);
  EXPECT_EQ(p.eval("v.error.message"), "unsupported media: Invalid data found when processing input");
  // Both sources fail by their opens; the element reports no error of its own.
  EXPECT_EQ(p.eval("seen.filter(x => x.startsWith('s')).join(' ')"),
            "s:loadstart s:progress s:suspend s1:error s2:error");
  // With source children, a failed open is reported at the source element and the next one is
  // tried. After the last, the video has no error, only network state 3 and an empty currentSrc.
  EXPECT_EQ(p.eval("const s = document.getElementById('s'); [s.error, s.networkState, s.currentSrc].join()"),
            ",3,");
  // A MediaSource handle the realm does not know plays nothing.
  EXPECT_EQ(p.eval("[N.msSupported('video/mp4'), N.msAdd(1, 'video/mp4')].join()"), "false,-1");
  // Opening with an unknown source still gives a handle with a full state of nine fields, so a
  // caller can ask about it as about any other player.
  EXPECT_EQ(p.eval("const h = N.msOpen(-1, 1); N.mdState(h).length"), "9");
  // A volume of 3 and a rate of 20 reach the native without the checks the element's setters make.
  // Here they, the seek and the play request must all be accepted without an exception.
  EXPECT_EQ(p.eval("N.mdVolume(h, 3); N.mdRate(h, 20); N.mdSeek(h, 4); N.mdPlay(h, true); N.mdState(h).join()"),
            "4,NaN,0,0,0,0,0,0,0");
  // Once closed, the handle is unknown: its state is an empty list and a snapshot gives -1.
  EXPECT_EQ(p.eval("N.mdClose(h); [N.mdState(h).length, N.mdSnap(h)].join()"), "0,-1");
}

TEST(Media, TextTracksFromElementsAndScripts) {
  // The kind "bogus" is not a known one and is read as metadata. Only the first track has the
  // default attribute, and that decides which one the automatic selection turns on.
  TablePage p("<!doctype html><body><video id=v><track id=t kind=metadata default src=cues.vtt>"
              "<track id=u kind=bogus></video>");
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      // Element tracks start disabled; the automatic selection runs in a task.
      {"const v = document.getElementById('v'), list = v.textTracks;"
       "[list.length, list[0].kind, list[0].mode, list[1].kind, list[1].mode, list === v.textTracks].join()",
       "2,metadata,disabled,metadata,disabled,true"},
      {"document.getElementById('t').track === list[0]", "true"},
      {"const added = v.addTextTrack('subtitles', 'English', 'en'); list.onaddtrack = e => seen.push('add ' + "
       "e.track.label); list.onchange = () => seen.push('change'); window.seen = [];"
       "[list.length, added.mode, added.label, list.getTrackById('t') === list[0], list.getTrackById('') === added]"
       ".join()",
       "3,hidden,English,true,true"},
      {"try { v.addTextTrack('bogus') } catch (e) { e.message }",
       "Failed to execute 'addTextTrack' on 'HTMLMediaElement': The provided value 'bogus' is not a valid enum value "
       "of type TextTrackKind."},
      {"const a = new VTTCue(5, 9, 'a'), b = new VTTCue(1, 2, 'b'), c = new VTTCue(1, 4, 'c');"
       "added.addCue(a); added.addCue(b); added.addCue(c); added.addCue(a);"
       "Array.from(added.cues).map(x => x.text).join() + ' ' + added.cues[2].text",
       "c,b,a a"},
      {"c.startTime = 7; Array.from(added.cues).map(x => x.text).join()", "b,a,c"},
      {"added.removeCue(b); try { added.removeCue(b) } catch (e) { e.name }", "NotFoundError"},
      {"[added.activeCues.length, b.track, a.getCueAsHTML().textContent, added.activeCues === added.activeCues].join()",
       "0,,a,true"},
      {"try { new VTTCue(1, 2) } catch (e) { e.message }",
       "Failed to construct 'VTTCue': 3 arguments required, but only 2 present."},
      {"try { new TextTrack() } catch (e) { e.message }", "Illegal constructor"},
      {"try { new TextTrackCue() } catch (e) { e.message }", "Illegal constructor"},
      {"added.mode = 'Showing'; added.mode = 'showing'; added.mode = 'showing'; added.mode", "showing"},
      {"const t = document.getElementById('t'); t.label = 'L'; t.srclang = 'fr';"
       "[list[0].label, list[0].language, list[0].id].join()",
       "L,fr,t"},
  };
  // Cues are kept by start time and, when those are equal, with the longer one first: c (1 to 4),
  // b (1 to 2), a (5 to 9). Adding a again does not repeat it. Moving c to start at 7 puts it last
  // at once. The mode 'Showing' is ignored because of its capital letter, and setting 'showing' a
  // second time is no further change.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.expected) << c.code;
  // The track events have been waiting for this turn. Their handler reads the label on delivery,
  // so the first entry is "add L" although the label was set after the track was added. Of the two
  // changes, one is from the automatic selection and one from the script's mode.
  p.pump(1);
  EXPECT_EQ(p.eval("seen.join()"), "add L,add ,add English,change,change");
  // The selection made the default metadata track hidden; the other stays off.
  EXPECT_EQ(p.eval("[list[0].mode, list[1].mode].join()"), "hidden,disabled");
}

TEST(Media, VttCueMembersCheckTheirValues) {
  TablePage p;
  // One cue c and one region r are carried through the cases, each of which starts from the values
  // the previous one left.
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"const c = new VTTCue(0, 1, 'x'); [c.line, c.position, c.size, c.align, c.vertical, c.snapToLines].join()",
       "auto,auto,100,center,,true"},
      {"c.align = 'middle'; c.vertical = 'rl'; c.lineAlign = 'end'; c.positionAlign = 'bogus';"
       "[c.align, c.vertical, c.lineAlign, c.positionAlign].join()",
       "center,rl,end,auto"},
      {"c.line = -2; c.position = 40; c.size = 0; [c.line, c.position, c.size].join()", "-2,40,0"},
      {"try { c.size = 101 } catch (e) { e.name }", "IndexSizeError"},
      {"try { c.position = -1 } catch (e) { e.name }", "IndexSizeError"},
      {"try { c.line = 'top' } catch (e) { e.name }", "TypeError"},
      {"try { c.startTime = NaN } catch (e) { e.name }", "TypeError"},
      {"c.line = 'auto'; c.position = 'auto'; [c.line, c.position].join()", "auto,auto"},
      {"const r = new VTTRegion(); [r.width, r.lines, r.regionAnchorY, r.scroll].join()", "100,3,100,"},
      {"r.scroll = 'down'; r.scroll = 'up'; try { r.width = 200 } catch (e) { r.scroll + ' ' + e.name }",
       "up IndexSizeError"},
  };
  // The members treat bad values in two ways. An unknown keyword is ignored and the old value
  // stays, so 'middle' leaves center and 'bogus' leaves auto. A bad number throws: 101 is outside
  // the 0 to 100 of a size, while 0 is allowed. The line may be negative, but as text it takes
  // nothing except 'auto'.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.expected) << c.code;
}

TEST(Media, CueTextBecomesAFragment) {
  TablePage p;
  // The cue text is pasted into a JS string in single quotes, so it cannot contain an apostrophe
  // or a line break.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"plain &amp; simple", "plain &amp; simple"},
      {"<b>bold</b> <i.a.b>it</i> <u>u</u>", "<b>bold</b> <i class=\"a b\">it</i> <u>u</u>"},
      {"<v Fred>hi</v> <c.loud>x</c>", "<span title=\"Fred\">hi</span> <span class=\"loud\">x</span>"},
      {"<lang en>colour</lang>", "<span lang=\"en\">colour</span>"},
      {"<ruby>kan<rt>ji</rt></ruby>", "<ruby>kan<rt>ji</rt></ruby>"},
  };
  for (const Case& c : cases) {
    // The fragment is moved into a div because a fragment has no innerHTML of its own. Serialising
    // escapes the text again, which is why the ampersand in the first case reads the same on both
    // sides although the cue's text was decoded in between.
    std::string code = std::string("const f = new VTTCue(0, 1, ") + "'" + c.text +
                       "').getCueAsHTML(); const d = document.createElement('div'); d.append(f); d.innerHTML";
    // Wrapped in a function so that f and d can be declared anew for each case in the same page.
    EXPECT_EQ(p.eval("(() => { " + code + "; return d.innerHTML; })()"), c.expected) << c.text;
  }
  // Empty text still gives one child, so a script that reads the first child of the fragment finds
  // something.
  EXPECT_EQ(p.eval("new VTTCue(0, 1, '').getCueAsHTML().childNodes.length"), "1");
  // The time tag becomes a node between the two pieces of text, which makes three children, with
  // the text at positions 0 and 2.
  EXPECT_EQ(p.eval("const n = new VTTCue(0, 1, 'a <00:00:01.500>b').getCueAsHTML().childNodes;"
                   "[n.length, n[0].data, n[2].data].join()"),
            "3,a ,b");
}

TEST(Media, TrackElementsLoadTheirFiles) {
  TablePage p("<!doctype html><body><video id=v><track id=t kind=captions default src=a.vtt></video>");
  // The element already has its src, so the host has to be told to answer, and the files set up,
  // before the first pump.
  p.host->answer_fetches = true;
  p.host->files["https://example.test/a.vtt"] = {
      200, "WEBVTT\n\nfirst\n00:00.500 --> 00:01.000 align:start line:10%\n<b>one</b>\n\n"
           "00:02.000 --> 00:03.000\ntwo\n"};
  p.host->files["https://example.test/b.vtt"] = {200, "WEBVTT\n\n00:04.000 --> 00:05.000\nthree\n"};
  p.host->files["https://example.test/bad.vtt"] = {200, "not a track"};
  // The listeners note readyState as each event fires: 2 is loaded and 3 failed. The 0 kept in
  // states is the value before anything was loaded.
  p.run("const t = document.getElementById('t'); window.seen = [];"
        "for (const k of ['load', 'error']) t.addEventListener(k, () => seen.push(k + ' ' + t.readyState));"
        "window.states = [t.readyState];");
  p.pump(6);
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"[states, seen, t.track.mode].join()", "0,load 2,showing"},
      {"const cues = t.track.cues; [cues.length, cues[0].id, cues[0].startTime, cues[0].align, cues[0].line,"
       " cues[0].snapToLines, cues[0].text, cues[1].endTime, cues.getCueById('first') === cues[0]].join()",
       "2,first,0.5,start,10,false,<b>one</b>,3,true"},
  };
  // The default captions track is showing, and its load came with state 2. A line of 10% is a
  // position and not a line count, so line is 10 and snapToLines false. The text before the first
  // timing becomes the cue's id, and getCueById finds the same object.
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.expected) << c.code;
  // A new src empties the cues at once and loads the new file.
  EXPECT_EQ(p.eval("t.src = 'b.vtt'; t.track.cues.length"), "0");
  // Until this runs, the track has the new address but no cues: the old ones went when src was
  // set, and the new ones wait for the file.
  p.pump(6);
  EXPECT_EQ(p.eval("[seen, t.track.cues.length, t.track.cues[0].text].join()"), "load 2,load 2,1,three");
  // A file without the signature fails; so does a missing one.
  EXPECT_EQ(p.eval("seen = []; t.src = 'bad.vtt'; 1"), "1");
  p.pump(6);
  // The list is read before the next pump, so it still holds only the failure of bad.vtt. The
  // missing file adds the second entry after it.
  EXPECT_EQ(p.eval("t.src = 'none.vtt'; seen.join()"), "error 3");
  p.pump(6);
  EXPECT_EQ(p.eval("seen.join()"), "error 3,error 3");
}

// Without crossorigin on its media element a track reads only files of the
// page's own origin (and data: URLs), as in Chromium: another origin's file
// is never asked for, even from a server that would share it. With the
// attribute it goes as a CORS request.
TEST(Media, TrackFilesOfOtherOriginsNeedCrossorigin) {
  const std::string cues = "WEBVTT\n\n00:01.000 --> 00:02.000\nc\n";
  // A small track file with its line breaks and spaces percent-encoded, used as both the address
  // and the key under which the host holds the file.
  const std::string data = "data:text/vtt,WEBVTT%0A%0A00:01.000%20--%3E%2000:02.000%0Ac%0A";
  struct Case {
    const char* attribute;
    std::string src, url;  // as written, and as requested
    const char* seen;
    // Whether the host is asked at all. This is checked apart from the events because a track
    // refused after a request would also end in an error.
    bool requested;
  } cases[] = {
      {"", "https://other.test/a.vtt", "https://other.test/a.vtt", "error 3", false},
      {" crossorigin", "https://other.test/a.vtt", "https://other.test/a.vtt", "load 2", true},
      {"", "a.vtt", "https://example.test/a.vtt", "load 2", true},
      {"", data, data, "load 2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    // A new page for each case, so that the host's list of fetched addresses holds only this
    // case's request.
    TablePage p(std::string("<!doctype html><body><video id=v") + c.attribute +
                "><track id=t kind=captions default></video>");
    p.host->answer_fetches = true;
    p.host->files[c.url] = {200, cues};
    // Each case gets the header that shares the file with everyone. The failure in the first case
    // therefore cannot come from the server's answer, only from the missing crossorigin attribute.
    p.host->headers[c.url] = {{"Content-Type", "text/vtt"}, {"Access-Control-Allow-Origin", "*"}};
    // The src is set by the script, after the listeners, and not written in the markup.
    p.run("const t = document.getElementById('t'); window.seen = [];"
          "for (const k of ['load', 'error']) t.addEventListener(k, () => seen.push(k + ' ' + t.readyState));"
          "t.src = '" + c.src + "';");
    p.pump(6);
    EXPECT_EQ(p.eval("seen.join()"), c.seen);
    // Exactly one request where one is expected, and none for the refused file. The data URL
    // passes through the host as well and is counted like the others.
    EXPECT_EQ(std::ranges::count(p.host->fetched, c.url), c.requested ? 1 : 0);
  }
}

// A file of more cues than the page's memory holds fails to load as a broken
// file does, with its error event, instead of loading for ever; a smaller
// file loads afterwards.
TEST(Media, TrackFileBeyondThePagesMemoryFails) {
  // Built on Page directly because the test has to pass a memory limit, here 48 MiB, and TablePage
  // has no parameter for one.
  Page p("<!doctype html><body><video id=v><track id=t kind=captions default src=big.vtt></video>",
         "https://example.test/page.html", js::ScriptLimits{.memory_limit = 48 << 20});
  p.host->answer_fetches = true;
  std::string big = "WEBVTT\n\n";
  // Each cue is 27 bytes of text, so the file is 10.8 million bytes and fits within the limit.
  // Shared among 400000 cues, though, 48 MiB leaves about 125 bytes for each cue object with all
  // it holds, and that is what runs out.
  for (int k = 0; k < 400000; ++k) big += "00:01.000 --> 00:02.000\nc\n\n";
  p.host->files["https://example.test/big.vtt"] = {200, big};
  p.host->files["https://example.test/small.vtt"] = {200, "WEBVTT\n\n00:01.000 --> 00:02.000\nc\n"};
  p.run("const t = document.getElementById('t'); window.seen = [];"
        "for (const k of ['load', 'error']) t.addEventListener(k, () => seen.push(k + ' ' + t.readyState));");
  for (int i = 0; i < 6; ++i) p.engine->pump(false);
  // No cues are left from the part that was read before memory ran out; the list is as empty as
  // for a file without the signature.
  EXPECT_EQ(p.eval("[seen, t.track.cues.length].join()"), "error 3,0");
  p.run("t.src = 'small.vtt';");
  // The same page goes on to load a small file, which shows that the failed load gave its memory
  // back and left the track element working.
  for (int i = 0; i < 6; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("[seen, t.track.cues.length].join()"), "error 3,load 2,1");
}

// A file's cues come in the order of their start times, longer cues first
// among those starting together, then in the order they were added: cues a
// script added before the file came first, then the file's cues in order.
TEST(Media, TrackFileCuesJoinInCueOrder) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    // The generator's numbers are reduced with % and not with a library distribution, whose
    // results may differ between implementations. Each seed therefore describes the same file
    // everywhere.
    std::mt19937 rng(seed);
    struct Cue {
      std::string id;
      int start, end;
    };
    // The script's cue is first in the list because it is added first. Its end is filled in
    // afterwards, since it depends on the start.
    std::vector<Cue> cues = {{"script", int(rng() % 6), 0}};
    cues[0].end = cues[0].start + 1 + int(rng() % 3);
    std::string file = "WEBVTT\n\n";
    for (int k = 0; k < 200; ++k) {
      Cue c{"c" + std::to_string(k), int(rng() % 6), 0};
      // Starts run from 0 to 5 and lengths from 1 to 3, so ends reach 8 at most and each time fits
      // the single digit written after "00:0". With 6 starts and 3 lengths there are just 18
      // different timings, so among 201 cues many are equal and the order of adding is really
      // tested.
      c.end = c.start + 1 + int(rng() % 3);
      file += c.id + "\n00:0" + std::to_string(c.start) + ".000 --> 00:0" + std::to_string(c.end) + ".000\nx\n\n";
      cues.push_back(c);
    }
    // The sort must be stable: cues with equal start and end keep their places in the list, which
    // is the order in which they were added.
    std::stable_sort(cues.begin(), cues.end(),
                     [](const Cue& a, const Cue& b) { return a.start != b.start ? a.start < b.start : a.end > b.end; });
    std::string expected;
    for (const Cue& c : cues) expected += (expected.empty() ? "" : ",") + c.id;
    TablePage p("<!doctype html><body><video id=v><track id=t kind=captions default src=a.vtt></video>");
    p.host->answer_fetches = true;
    p.host->files["https://example.test/a.vtt"] = {200, file};
    p.run("const t = document.getElementById('t');");
    // Looked up by id, because sorting has moved it from the front of the list.
    const Cue& script = *std::find_if(cues.begin(), cues.end(), [](const Cue& c) { return c.id == "script"; });
    // Added before the first pump, so the script's cue is in the track before any of the file's
    // cues arrive.
    p.run("const s = new VTTCue(" + std::to_string(script.start) + ", " + std::to_string(script.end) +
          ", 'x'); s.id = 'script'; t.track.addCue(s);");
    p.pump(6);
    EXPECT_EQ(p.eval("[...t.track.cues].map(c => c.id).join()"), expected) << seed;
    // One script cue and 200 from the file make 201. The last one must name the track as its own,
    // wherever it came from.
    EXPECT_EQ(p.eval("[t.track.cues.length, t.track.cues[200].track === t.track].join()"), "201,true") << seed;
  }
}

}  // namespace
}  // namespace js_test

// Structured clones: the records that values serialize to (object numbers,
// references, number kinds, platform objects), the refusals, the rebuilding
// of records in a realm, and the global structuredClone over them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "js/clone.h"
#include "js/exec.h"
#include "image/image.h"
#include "js/fake_host.h"

using js_test::Page;
namespace rec = js::clone::rec;

namespace {

// Gives a double one fixed text. NaN is caught first because printf may spell it in more than one
// way, and the sign bit is tested because -0 == 0 holds, so a comparison alone would lose it.
// Seventeen significant digits tell any two different doubles apart, while short values stay
// short: 0.5 gives "0.5" and 2 ** 31 gives "2147483648". The longest such text has 24 characters,
// so 32 bytes hold it with its NUL.
std::string number_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (d == 0 && std::signbit(d)) return "-0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// Keeps an expectation to the message itself when more lines, such as a stack, follow it. Text
// without a newline comes back whole, because find then answers npos and substr takes that as "to
// the end".
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// A compact text of a record's shape, for table expectations.
std::string shape(const js::clone::CloneRecord& r) {
  // The visitor calls shape() again for nested records, so the stack grows with the record's
  // depth; it suits the shallow values of these tables and not the very deep ones, which need a
  // walk with a list.
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        // Joins the texts of the items with commas. The comma depends on whether anything has been
        // written yet, so an item with an empty text at the front would lose its separator; the
        // texts passed here have at least one character.
        auto list = [](const auto& items, auto each) {
          std::string out;
          for (const auto& item : items) out += (out.empty() ? "" : ",") + each(item);
          return out;
        };
        // The chain is if constexpr so that a branch may use members which its own record type
        // alone has; the branches not taken for T are discarded at compile time. The last else
        // takes whatever type is left and reads its width and height, so a new record kind needs a
        // branch of its own above it, or it is printed as a bitmap or does not compile.
        if constexpr (std::is_same_v<T, rec::Undefined>) return "u";
        else if constexpr (std::is_same_v<T, rec::Null>) return "n";
        else if constexpr (std::is_same_v<T, rec::Bool>) return x.value ? "true" : "false";
        else if constexpr (std::is_same_v<T, rec::Int>) return "i" + std::to_string(x.value);
        else if constexpr (std::is_same_v<T, rec::Float>) return "f" + number_text(x.value);
        else if constexpr (std::is_same_v<T, rec::BigInt>) return "big" + x.digits;
        else if constexpr (std::is_same_v<T, rec::String>) return "'" + x.text + "'";
        else if constexpr (std::is_same_v<T, rec::Ref>) return "r" + std::to_string(x.index);
        else if constexpr (std::is_same_v<T, rec::Object>)
          return "{" + list(x.properties, [](const auto& p) { return p.first + ":" + shape(p.second); }) + "}";
        else if constexpr (std::is_same_v<T, rec::Array>) {
          // A dense array is written by position. A sparse one is written with its length and
          // index:element pairs, so that holes can be told from stored undefined values. The
          // array's named properties are not part of either text, so a table row cannot check
          // them; RecordsRebuildInTheRealm looks at those on the rebuilt array.
          if (!x.sparse) return "[" + list(x.elements, [](const auto& e) { return shape(e); }) + "]";
          std::string out = "sparse" + std::to_string(x.length) + "[";
          // indices runs parallel to elements: the element at i belongs to the place indices[i] of
          // the array. For [, 1, ,] there is one element, with index 1 and length 3, which gives
          // "sparse3[1:i1]".
          for (size_t i = 0; i < x.elements.size(); ++i)
            out += (i ? "," : "") + std::to_string(x.indices[i]) + ":" + shape(x.elements[i]);
          return out + "]";
        }
        else if constexpr (std::is_same_v<T, rec::Date>) return "date(" + number_text(x.time) + ")";
        else if constexpr (std::is_same_v<T, rec::RegExp>) return "/" + x.source + "/" + x.flags;
        else if constexpr (std::is_same_v<T, rec::Map>)
          return "map(" + list(x.entries, [](const auto& e) { return shape(e.first) + "=>" + shape(e.second); }) + ")";
        else if constexpr (std::is_same_v<T, rec::Set>)
          return "set(" + list(x.members, [](const auto& e) { return shape(e); }) + ")";
        else if constexpr (std::is_same_v<T, rec::ArrayBuffer>) return "ab(" + std::to_string(x.bytes.size()) + ")";
        else if constexpr (std::is_same_v<T, rec::View>)
          return "view(" + std::to_string(x.kind) + "," + shape(*x.buffer) + "," + number_text(x.byte_offset) + "," +
                 number_text(x.length) + ")";
        else if constexpr (std::is_same_v<T, rec::Blob>)
          return (x.file ? "file(" : "blob(") + std::string(x.bytes.begin(), x.bytes.end()) + "," + x.type +
                 (x.file ? "," + x.file->name : "") + ")";
        else if constexpr (std::is_same_v<T, rec::ImageData>)
          return "imagedata(" + std::to_string(x.width) + "x" + std::to_string(x.height) + "," + x.colour_space + ")";
        else if constexpr (std::is_same_v<T, rec::Error>)
          return "err(" + x.name + "," + x.message + (x.stack ? ",+stack" : "") + ")";
        else if constexpr (std::is_same_v<T, rec::Boxed>) return "box(" + shape(*x.primitive) + ")";
        else if constexpr (std::is_same_v<T, rec::Port>) return "port" + std::to_string(x.index);
        else if constexpr (std::is_same_v<T, rec::Geometry>)
          return "geometry" + std::to_string(x.kind) + "(" +
                 list(x.values, [](double v) { return number_text(v); }) + ")";
        else return "bitmap(" + std::to_string(x.width) + "x" + std::to_string(x.height) + ")";
      },
      r.v);
}

// Serializes the value of `expr` and answers the record's shape, or the
// refusal text, or "throws: " and the thrown message.
std::string serialized(Page& p, const std::string& expr, const std::string& transfer = "undefined") {
  // The script runs in the page's own realm, so it sees the globals that earlier p.run calls made,
  // and the record is read from objects of that same realm.
  JSContext* ctx = p.engine->realm().context;
  // Value and transfer list are evaluated as one array literal, so one script makes both and both
  // can name the same object: "b1" with "[b1, 7]" becomes "[b1, [b1, 7]]". The brackets also put
  // the text in expression position, where a leading "function" starts an expression and not a
  // declaration.
  std::string code = "[" + expr + ", " + transfer + "]";
  // JS_Eval needs a NUL after the last byte of its input even though it is given the length;
  // c_str() provides it.
  js::Value pair(ctx, JS_Eval(ctx, code.c_str(), code.size(), "<test>", JS_EVAL_TYPE_GLOBAL));
  // A script that fails by itself gets a text of its own, so that a mistake in a table row cannot
  // pass for a refusal by the clone.
  if (pair.is_exception()) return "bad test: " + js::exec::exception_text(ctx);
  // Both getters return a reference that the caller owns, which a js::Value holds until the end of
  // the function. The value and the list therefore stay alive for the whole of serialize, whatever
  // a getter does to other references.
  js::Value value(ctx, JS_GetPropertyUint32(ctx, pair.get(), 0));
  js::Value list(ctx, JS_GetPropertyUint32(ctx, pair.get(), 1));
  auto record = js::clone::serialize(ctx, value.get(), list.get());
  // There are three outcomes. A record gives its shape; an error with a message is a refusal by
  // the clone itself; an error without one means that script threw during the walk, and the
  // exception is still pending in the context, where exception_text finds it. A getter throwing
  // RangeError('from getter') takes the third way.
  if (record) return shape(*record);
  if (record.error().message) return *record.error().message;
  return "throws: " + first_line(js::exec::exception_text(ctx));
}

TEST(CloneRecords, ValuesSerializeToTheirRecords) {
  // The paragraph is there for the check after the table, which serializes an element found by its
  // id.
  Page p("<!doctype html><body><p id=x></p></body>");
  // Objects are numbered from 0 as the walk enters them, before their contents, and one met again
  // becomes r and its number. In {a: i, b: i} the outer object is 0 and i is 1, so b is r1; o.me =
  // o gives r0. A view takes a number before its buffer: array 0, first view 1, buffer 2, so the
  // second view holds r2. Primitives take no number. The number rows also show that 2 ** 31, one
  // past the int32 range, is a Float, as are -0 and NaN.
  const std::pair<std::string, std::string_view> table[] = {
      // object numbers and references
      {"(() => { const i = {}; return {a: i, b: i}; })()", "{a:{},b:r1}"},
      {"(() => { const o = {}; o.me = o; return o; })()", "{me:r0}"},
      {"(() => { const b = new ArrayBuffer(8); return [new Uint8Array(b), new Int16Array(b, 2, 1)]; })()",
       "[view(1,ab(8),0,8),view(3,r2,2,1)]"},
      // number kinds and primitives, which call no hook
      {"[-0, NaN, 0.5, 1, -5, 2 ** 31]", "[f-0,fNaN,f0.5,i1,i-5,f2147483648]"},
      {"'x'", "'x'"},
      {"-10n", "big-10"},
      {"[undefined, null, true]", "[u,n,true]"},
      // properties: symbols and non-enumerables skipped, getters read
      {"(() => { const o = {[Symbol()]: 1}; Object.defineProperty(o, 'h', {value: 1});"
       " Object.defineProperty(o, 'g', {get: () => 7, enumerable: true}); return o; })()",
       "{g:i7}"},
      // an array with holes lists the elements it has and its length
      {"[, 1, ,]", "sparse3[1:i1]"},
      {"[1, undefined]", "[i1,u]"},
      {"(() => { const a = [7]; a[4e9] = 1; a.length = 4294967295; return a; })()", "sparse4294967295[0:i7,4000000000:i1]"},
      {"new (class { constructor() { this.a = 1; this.b = 2; } })()", "{a:i1,b:i2}"},
      // platform objects through the hook
      {"new Date(NaN)", "date(NaN)"},
      {"/a/gi", "/a/gi"},
      {"new Map([[1, 'x']])", "map(i1=>'x')"},
      {"new Set([2, 'y'])", "set(i2,'y')"},
      {"new Number(5)", "box(i5)"},
      {"Object(1n)", "box(big1)"},
      {"new String('s')", "box('s')"},
      {"new File(['ab'], 'f.txt', {type: 'text/plain'})", "file(ab,text/plain,f.txt)"},
      {"new Blob(['ab'])", "blob(ab,)"},
      {"new TypeError('m')", "err(TypeError,m,+stack)"},
      {"(() => { const e = new Error('q'); e.name = 'Custom'; return e; })()", "err(Error,q,+stack)"},
      // a name that only converts to a listed one is not that name, and is read once
      {"(() => { const e = new Error('q'); e.name = {toString: () => 'RangeError'}; return e; })()",
       "err(Error,q,+stack)"},
      {"(() => { const e = new Error('q'); e.name = ['TypeError']; return e; })()", "err(Error,q,+stack)"},
      {"(() => { const e = new Error('q'); e.name = Symbol('URIError'); return e; })()", "err(Error,q,+stack)"},
      {"(() => { const e = new Error('q'); let n = 0; Object.defineProperty(e, 'name',"
       " {get: () => n++ ? 42 : 'EvalError'}); return e; })()",
       "err(EvalError,q,+stack)"},
      {"new DataView(new ArrayBuffer(4), 1)", "view(11,ab(4),1,3)"},
      // geometry values: their kind and numbers, six for a 2D matrix
      {"new DOMPointReadOnly(1, 2)", "geometry0(1,2,0,1)"},
      {"new DOMPoint(1, 2, 3, -0)", "geometry1(1,2,3,-0)"},
      {"new DOMRectReadOnly(1, 2, -3)", "geometry2(1,2,-3,0)"},
      {"new DOMRect(1, 2, 3, 4)", "geometry3(1,2,3,4)"},
      {"DOMQuad.fromRect({width: 2, height: 1})", "geometry4(0,0,0,1,2,0,0,1,2,1,0,1,0,1,0,1)"},
      {"new DOMMatrixReadOnly([1, 2, 3, 4, 5, 6])", "geometry5(1,2,3,4,5,6)"},
      {"new DOMMatrix([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])", "geometry6(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)"},
      {"[new DOMMatrix().translate(3, 4)]", "[geometry6(1,0,0,1,3,4)]"},
      // only what the interface made is one of its values
      {"Object.create(DOMPoint.prototype)", "{}"},
      {"Object.create(DOMMatrix.prototype)", "{}"},
      {"(() => { const a = []; a.length = 67108865; return a; })()", "sparse67108865[]"},
      // refusals
      {"(() => { const b = new ArrayBuffer(4); structuredClone(b, {transfer: [b]}); return b; })()",
       "An ArrayBuffer is detached and could not be cloned."},
      {"[function aVeryLongFunctionNameIndeed(first,   second) { return first + second + 12345; }]",
       "function aVeryLongFunctionNameIndeed(first, second) { return... could not be cloned."},
      {"Symbol('x')", "Symbol(x) could not be cloned."},
      {"new WeakMap()", "WeakMap object could not be cloned."},
      {"globalThis", "Window object could not be cloned."},
      {"Promise.resolve(1)", "#<Promise> could not be cloned."},
      {"({get bad() { throw new RangeError('from getter'); }})", "throws: RangeError: from getter"},
      // Objects a getter makes and lets go are each an object of their own,
      // however the engine reuses their memory.
      {"({get a() { return {x: 1}; }, get b() { return {y: 2}; }, get c() { return [3]; }})",
       "{a:{x:i1},b:{y:i2},c:[i3]}"},
  };
  // The rows share one page and one realm. Each builds its value inside an expression, mostly a
  // function called on the spot, so its local names do not meet those of the next row.
  for (const auto& [expr, want] : table) EXPECT_EQ(serialized(p, expr), want) << expr;
  // An element has no record kind, so it is refused under the name of its interface.
  EXPECT_EQ(serialized(p, "document.getElementById('x')"), "HTMLParagraphElement object could not be cloned.");
}

TEST(CloneRecords, TransferListsAreCheckedBeforeAnythingIsDetached) {
  Page p;
  p.run("var b1 = new ArrayBuffer(3), b2 = new ArrayBuffer(5);");
  // Each row fails at a different place of the list, and the index in the message counts from 0.
  // In "[b1, b2, b1]" the first two entries are acceptable and the third repeats the first, hence
  // index 2; in "[b1, 7]" a good buffer comes before the bad entry, which is the case where
  // detaching entries one by one would already have emptied b1.
  const std::pair<std::string, std::string_view> table[] = {
      {"[{}]", "Value at index 0 does not have a transferable type."},
      {"[b1, b2, b1]", "ArrayBuffer at index 2 is a duplicate of an earlier ArrayBuffer."},
      {"[b1, 7]", "Value at index 1 does not have a transferable type."},
  };
  // b1 and b2 are globals that live through the whole loop, so a buffer emptied by one row would
  // also spoil the rows after it.
  for (const auto& [list, want] : table) {
    EXPECT_EQ(serialized(p, "b1", list), want) << list;
    // A detached buffer answers 0 for byteLength, so "3 5" shows that neither was touched.
    EXPECT_EQ(p.eval("b1.byteLength + ' ' + b2.byteLength"), "3 5") << list;
  }
  // A listed buffer is detached even when the value does not hold it.
  EXPECT_EQ(serialized(p, "1", "[b2]"), "i1");
  // b2 is now detached for good and b1, which was not listed, keeps its three bytes. The
  // successful transfer has to stay behind the loop, because the loop expects b2 to have five.
  EXPECT_EQ(p.eval("b1.byteLength + ' ' + b2.byteLength"), "3 0");
}

// Rebuilds a hand-made record and answers the value through `read`, or
// "throws: " and the message.
std::string rebuilt(Page& p, js::clone::CloneRecord record, std::string_view read) {
  // The value goes through a global named got, which is how the script in `read` can reach
  // something made from C++.
  JSContext* ctx = p.engine->realm().context;
  // The record is consumed: it is moved in, so a caller that wants to use the same data again must
  // build or copy it first.
  JSValue v = js::clone::deserialize(ctx, std::move(record));
  // This must come before the value is stored: an exception marker is not a value a script may
  // hold. `read` is not evaluated on this path, so the value that an earlier call left in got
  // cannot be mistaken for this one.
  if (JS_IsException(v)) return "throws: " + first_line(js::exec::exception_text(ctx));
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  // JS_SetPropertyStr takes over the reference to v, also when it fails, so v stays a bare JSValue
  // and must not be freed here. The global keeps the value alive until the next call replaces it.
  JS_SetPropertyStr(ctx, global.get(), "got", v);
  return p.eval(read);
}

// Makes a record of an object with one property. Both parts are taken by value and moved in, since
// a record that owns others through unique_ptr cannot be copied. In the numbering of references
// the new object is 0 when it is the root, and an object given as its value is 1.
js::clone::CloneRecord object_of(std::string key, js::clone::CloneRecord value) {
  rec::Object o;
  o.properties.emplace_back(std::move(key), std::move(value));
  return {std::move(o)};
}

// The records are built by hand so that they can also hold what a walk over real values would not
// give: a reference to an object that is not there, a view or geometry kind outside the list, a
// view longer than its buffer. Rebuilding has to answer those with an exception.
TEST(CloneRecords, RecordsRebuildInTheRealm) {
  Page p;
  using js::clone::CloneRecord;
  // Object 0 is the object being rebuilt, so it must be registered before its properties are
  // filled in; otherwise a cycle could not point back to it.
  EXPECT_EQ(rebuilt(p, object_of("me", {rec::Ref{0}}), "got.me === got"), "true");
  // The root is the sole object here, so number 1 names nothing that has been made. The record is
  // refused with a TypeError; the property is not left undefined.
  EXPECT_EQ(rebuilt(p, object_of("a", {rec::Ref{1}}), "got"), "throws: TypeError: clone record: expected an object, found a reference");
  // Object.is is needed here because -0 === 0 is true and would hide a lost sign.
  EXPECT_EQ(rebuilt(p, {rec::Float{-0.0}}, "Object.is(got, -0)"), "true");
  EXPECT_EQ(rebuilt(p, {rec::Float{3.0}}, "got === 3"), "true");
  // The key has to be defined as an own property. A plain assignment would reach the __proto__
  // setter of Object.prototype, which ignores a number, and the descriptor read here would not
  // exist.
  EXPECT_EQ(rebuilt(p, object_of("__proto__", {rec::Int{1}}),
                    "Object.getOwnPropertyDescriptor(got, '__proto__').value + ' ' +"
                    " (Object.getPrototypeOf(got) === Object.prototype)"),
            "1 true");
  // An array's "__proto__" is its own property too, not its prototype: the
  // value, an object the sender chose, must not become the array's chain.
  rec::Array named;
  // One element and one named property together: the element gives the later map() call something
  // to work on, 7 becoming 8, while the property tries to replace the prototype.
  named.elements.push_back({rec::Int{7}});
  named.properties.emplace_back("__proto__", object_of("x", {rec::Int{2}}));
  // got.map is found through Array.prototype, so the call would throw if the object {x: 2} had
  // become the array's prototype.
  EXPECT_EQ(rebuilt(p, {std::move(named)},
                    "[Object.getOwnPropertyDescriptor(got, '__proto__').value.x,"
                    " Object.getPrototypeOf(got) === Array.prototype, got.map(v => v + 1)].join()"),
            "2,true,8");
  // A key holding a NUL is a key of its own, not the text before it.
  EXPECT_EQ(rebuilt(p, object_of(std::string("__proto__\0x", 11), object_of("y", {rec::Int{3}})),
                    "[Object.getPrototypeOf(got) === Object.prototype, got['__proto__\\0x'].y,"
                    " Object.keys(got).length].join()"),
            "true,3,1");
  // The same rule through the whole way, from a script value to a record and back. The lengths are
  // 3 for a, NUL, b, then 1, then 10 for the nine characters of __proto__ and a NUL. A key cut at
  // its NUL would merge the first two or turn the third into __proto__ itself.
  EXPECT_EQ(p.eval("Object.keys(structuredClone({ 'a\\0b': 1, a: 2, ['__proto__\\0']: 3 })).map(k => k.length).join()"),
            "3,1,10");
  // The name in the record chooses the constructor, and the stack is the recorded one, not that of
  // the place where the error is rebuilt. No key is listed because message and stack must be
  // non-enumerable, as they are on an error made by script.
  EXPECT_EQ(rebuilt(p, {rec::Error{"TypeError", "m", std::string("at here")}},
                    "[got instanceof TypeError, got.message, got.stack, Object.keys(got).length].join()"),
            "true,m,at here,0");
  // Two views over one buffer. The array is object 0, the first view 1 and its buffer 2, so the
  // second view's Ref{2} must resolve to the buffer which the first one brought along.
  rec::Array views;
  views.elements.push_back({rec::View{1, std::make_unique<CloneRecord>(rec::ArrayBuffer{{1, 2, 3, 4}}), 0, 4}});
  views.elements.push_back({rec::View{5, std::make_unique<CloneRecord>(rec::Ref{2}), 0, 1}});
  // The second view has a single element of four bytes. Writing -1 through it sets all their bits,
  // and the first view then reads 255 four times, which can happen only if both lie on the same
  // memory.
  EXPECT_EQ(rebuilt(p, {std::move(views)}, "got[1][0] = -1; got[0].join() + ' ' + (got[0].buffer === got[1].buffer)"),
            "255,255,255,255 true");
  // A kind outside the list of view types has to be refused before it is used to choose a
  // constructor.
  EXPECT_EQ(rebuilt(p, {rec::View{99, std::make_unique<CloneRecord>(rec::ArrayBuffer{}), 0, 0}}, "got"),
            "throws: TypeError: bad clone record");
  // One element of this kind takes four bytes and the buffer has two, so the view does not fit.
  // The bounds in a record are checked against the buffer and not taken as given.
  EXPECT_EQ(rebuilt(p, {rec::View{5, std::make_unique<CloneRecord>(rec::ArrayBuffer{{1, 2}}), 0, 1}}, "got"),
            "throws: RangeError: invalid length");
  // A geometry record makes its interface from its numbers; a count its
  // kind does not have, or a kind past the list, is a bad record.
  const std::pair<rec::Geometry, std::string_view> geometry[] = {
      {{1, {1, 2, 3, 4}}, "[object DOMPoint] 1,2,3,4"},
      {{3, {-1, 2, 3, 4}}, "[object DOMRect] -1,2,3,4"},
      {{5, {1, 2, 3, 4, 5, 6}}, "[object DOMMatrixReadOnly] true,1,6"},
      {{6, {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 9}}, "[object DOMMatrix] false,2,0"},
      {{4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, "[object DOMQuad] 5,6,7,8"},
      {{1, {1, 2}}, "throws: TypeError: bad clone record"},
      {{5, {1, 2, 3, 4}}, "throws: TypeError: bad clone record"},
      {{4, {1, 2, 3, 4}}, "throws: TypeError: bad clone record"},
      {{7, {1, 2, 3, 4}}, "throws: TypeError: bad clone record"},
  };
  // The rows that rebuild something give the interface and some of its numbers; for the others the
  // exception text comes back and the script below is not run.
  for (const auto& [g, want] : geometry) {
    // The record is made from a copy of g, because rebuilding consumes it and the table is const.
    // The script tells the interfaces apart by a member the others lack: p2 for a quad, is2D for a
    // matrix, w for a point, and what remains is a rectangle. A quad's sixteen numbers are four
    // points in turn, so p2 is 5,6,7,8. Six numbers make a 2D matrix and sixteen one that is not,
    // where f is the fourteenth number, 0 in the row here.
    EXPECT_EQ(rebuilt(p, {rec::Geometry{g}},
                      "Object.prototype.toString.call(got) + ' ' + (got.p2 ? [got.p2.x, got.p2.y, got.p2.z, got.p2.w]"
                      " : 'is2D' in got ? [got.is2D, got.a, got.f] : 'w' in got ? [got.x, got.y, got.z, got.w]"
                      " : [got.x, got.y, got.width, got.height])"),
              want)
        << g.kind;
  }
}

TEST(StructuredCloneGlobal, ClonesThroughTheRecords) {
  Page p;
  // The rows share one realm and run in order. The one that sets Map.prototype.set to null does
  // not put it back, and the Map constructor calls that method for its entries, so a row that
  // fills a Map has to stand before it. The row with Symbol() shows that a listed buffer is
  // detached only once the whole value has been read: the refusal leaves its two bytes in place.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"structuredClone(undefined)", "undefined"},
      {"try { structuredClone() } catch (e) { e.message }",
       "Failed to execute 'structuredClone' on 'Window': 1 argument required, but only 0 present."},
      {"(() => { const b = new Uint8Array([1, 2]).buffer; const c = structuredClone({b}, {transfer: [b]});"
       " return new Uint8Array(c.b).join() + ' ' + b.byteLength; })()",
       "1,2 0"},
      {"(() => { const b = new ArrayBuffer(3); structuredClone(b, {transfer: new Set([b])}); return b.byteLength; })()",
       "0"},
      {"(() => { const b = new ArrayBuffer(3); structuredClone(b, {}); return b.byteLength; })()", "3"},
      {"try { structuredClone(1, 5) } catch (e) { e.message }",
       "Failed to execute 'structuredClone': The provided value cannot be converted to a sequence."},
      {"try { structuredClone(() => 1) } catch (e) { e.name + ' ' + (e instanceof DOMException) + ' ' + e.message }",
       "DataCloneError true () => 1 could not be cloned."},
      {"(() => { const b = new ArrayBuffer(2); try { structuredClone([b, Symbol()], {transfer: [b]}) } catch (e) {}"
       " return b.byteLength; })()",
       "2"},
      {"(() => { Object.defineProperty(Object.prototype, 'zz', {set(v) { globalThis.seen = v; }, configurable: true});"
       " const c = structuredClone({zz: 4}); delete Object.prototype.zz; return seen + ' ' + Object.hasOwn(c, 'zz'); })()",
       "4 false"},
      {"(() => { const m = new Map(); m.set(m, m); const c = structuredClone(m); return c.get(c) === c && c !== m; })()",
       "true"},
      {"(() => { const b = new Blob(['hi'], {type: 'text/x'}); const c = structuredClone(b);"
       " return [c !== b, c instanceof Blob, c.size, c.type].join(); })()",
       "true,true,2,text/x"},
      {"(() => { const f = new File(['x'], 'n.txt', {lastModified: 42}); const c = structuredClone(f);"
       " return [c instanceof File, c.name, c.lastModified].join(); })()",
       "true,n.txt,42"},
      {"(() => { const m = new Map([[1, 2]]); Map.prototype.set = null; const c = structuredClone(m);"
       " return c.size; })()",
       "1"},
      // A detached buffer, bare or under a view, refuses rather than arriving empty.
      {"(() => { const b = new ArrayBuffer(8); b.transfer(); try { structuredClone(b) } catch (e) {"
       " return e.name + ' ' + e.message } })()",
       "DataCloneError An ArrayBuffer is detached and could not be cloned."},
      {"(() => { const v = new Uint8Array(8); v.buffer.transfer(); try { structuredClone({v}) } catch (e) {"
       " return e.name + ' ' + e.message } })()",
       "DataCloneError An ArrayBuffer is detached and could not be cloned."},
      {"new Uint8Array(structuredClone(new ArrayBuffer(0))).length", "0"},
      // A history state is copied by the same clone: a Blob in it is a new
      // one, refusals are the same.
      {"(() => { const b = new Blob(['x']); history.replaceState({b}, ''); const s = history.state;"
       " let e = ''; try { history.pushState({f: Symbol('q')}, '') } catch (x) { e = x.name + ' ' + x.message }"
       " return [s.b !== b, s.b instanceof Blob, s.b.size, e].join(); })()",
       "true,true,1,DataCloneError Symbol(q) could not be cloned."},
  };
  for (const auto& [expr, want] : table) EXPECT_EQ(p.eval(expr), want) << expr;
}

// Geometry values clone as their own interfaces with their numbers, a
// matrix keeping whether it is 2D; their expandos stay behind, as with
// any platform object. Answers as Chromium gives them.
TEST(StructuredCloneGlobal, GeometryValuesCloneAsTheirInterfaces) {
  Page p;
  // Put on the global object so that the rows below can call it. The text it gives names the
  // interface of a value, which tells DOMPoint from DOMPointReadOnly even where their numbers
  // agree.
  p.eval("globalThis.tag = x => Object.prototype.toString.call(x)");
  // JSON writes NaN as null and -0 as 0, so rows about such numbers compare with Object.is or join
  // the values. A matrix given sixteen identity numbers stays is2D false in its clone, so the flag
  // is carried and not worked out again. For the bounds of a quad the x values 1, 3, -1, 0 give
  // left -1 and width 4, and the y values 2, 4, 7, 0 give top 0 and height 7; z and w play no
  // part.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"(() => { const c = structuredClone(new DOMMatrix([1,2,3,4,5,6])); return tag(c) + JSON.stringify(c); })()",
       "[object DOMMatrix]{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"m11\":1,\"m12\":2,\"m13\":0,"
       "\"m14\":0,\"m21\":3,\"m22\":4,\"m23\":0,\"m24\":0,\"m31\":0,\"m32\":0,\"m33\":1,\"m34\":0,\"m41\":5,"
       "\"m42\":6,\"m43\":0,\"m44\":1,\"is2D\":true,\"isIdentity\":false}"},
      {"(() => { const c = structuredClone(new DOMMatrix([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]));"
       " return tag(c) + c.is2D + c.toString(); })()",
       "[object DOMMatrix]falsematrix3d(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)"},
      {"(() => { const c = structuredClone(new DOMMatrixReadOnly([1,2,3,4,5,6]));"
       " return tag(c) + c.is2D + c.toString() + (c instanceof DOMMatrix); })()",
       "[object DOMMatrixReadOnly]truematrix(1, 2, 3, 4, 5, 6)false"},
      {"(() => { const c = structuredClone(new DOMMatrix([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]));"
       " return [c.is2D, c.isIdentity].join(); })()",
       "false,true"},
      {"(() => { const c = structuredClone(new DOMMatrix([-0, NaN, Infinity, 1, 0, -5e-324]));"
       " return [Object.is(c.a, -0), c.b, c.c, c.f, c.is2D].join(); })()",
       "true,NaN,Infinity,-5e-324,true"},
      {"(() => { const m = new DOMMatrix().rotateAxisAngleSelf(1, 1, 0, 30); const c = structuredClone(m);"
       " return [c.is2D, c.toString() === m.toString()].join(); })()",
       "false,true"},
      {"(() => { const m = new DOMMatrix([1,2,3,4,5,6]); m.m33 = 2; const c = structuredClone(m);"
       " return [m.is2D, c.is2D, c.m33].join(); })()",
       "false,false,2"},
      {"(() => { const m = new DOMMatrix([1,2,3,4,5,6]); m.a = 7; m.foo = 1; const c = structuredClone(m);"
       " return [c.a, c.foo, Object.keys(c).length].join(); })()",
       "7,,0"},
      {"(() => { const c = structuredClone(new DOMPoint(1,2,3,4)); return tag(c) + JSON.stringify(c); })()",
       "[object DOMPoint]{\"x\":1,\"y\":2,\"z\":3,\"w\":4}"},
      {"(() => { const c = structuredClone(new DOMPointReadOnly(1,2,3,4)); c.x = 9;"
       " return tag(c) + JSON.stringify(c) + (c instanceof DOMPoint); })()",
       "[object DOMPointReadOnly]{\"x\":1,\"y\":2,\"z\":3,\"w\":4}false"},
      {"(() => { const p = new DOMPoint(1,2); p.extra = 5; const c = structuredClone(p);"
       " return [c.extra, c.z, c.w].join(); })()",
       ",0,1"},
      {"(() => { const p = new DOMPoint(); p.x = 'abc'; return String(structuredClone(p).x); })()", "NaN"},
      {"(() => { const c = structuredClone(new DOMRect(1,2,3,4)); return tag(c) + JSON.stringify(c); })()",
       "[object DOMRect]{\"x\":1,\"y\":2,\"width\":3,\"height\":4,\"top\":2,\"right\":4,\"bottom\":6,\"left\":1}"},
      {"(() => { const c = structuredClone(new DOMRectReadOnly(5,5,-3,-2));"
       " return tag(c) + JSON.stringify(c) + (c instanceof DOMRect); })()",
       "[object DOMRectReadOnly]{\"x\":5,\"y\":5,\"width\":-3,\"height\":-2,\"top\":3,\"right\":5,\"bottom\":5,"
       "\"left\":2}false"},
      {"(() => { const c = structuredClone(new DOMQuad({x:1,y:2},{x:3,y:4,z:5,w:6},{x:-1,y:7},{x:0,y:0}));"
       " return tag(c) + JSON.stringify(c) + tag(c.p2); })()",
       "[object DOMQuad]{\"p1\":{\"x\":1,\"y\":2,\"z\":0,\"w\":1},\"p2\":{\"x\":3,\"y\":4,\"z\":5,\"w\":6},"
       "\"p3\":{\"x\":-1,\"y\":7,\"z\":0,\"w\":1},\"p4\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1}}[object DOMPoint]"},
      {"(() => { const c = structuredClone(new DOMQuad({x:1,y:2},{x:3,y:4,z:5,w:6},{x:-1,y:7},{x:0,y:0}));"
       " return JSON.stringify(c.getBounds()) + tag(c.getBounds()); })()",
       "{\"x\":-1,\"y\":0,\"width\":4,\"height\":7,\"top\":0,\"right\":3,\"bottom\":7,\"left\":-1}[object DOMRect]"},
      {"(() => { const q = new DOMQuad(); q.p1.x = 8; const c = structuredClone(q);"
       " return c.p1.x + ' ' + (c.p1 instanceof DOMPoint); })()",
       "8 true"},
      {"(() => { const p = new DOMPoint(1); const c = structuredClone([p, p, {p}]);"
       " return [c[0] === c[1], c[2].p === c[0], tag(c[0])].join(); })()",
       "true,true,[object DOMPoint]"},
      {"(() => { const c = structuredClone(Object.create(DOMPoint.prototype)); return tag(c) + JSON.stringify(Object.keys(c)); })()",
       "[object Object][]"},
      {"(() => { const c = structuredClone(new Map([[new DOMRect(1), new DOMMatrix()]])); const [[k, v]] = c;"
       " return tag(k) + tag(v) + v.isIdentity; })()",
       "[object DOMRect][object DOMMatrix]true"},
      // the quad itself
      {"(() => { const q = DOMQuad.fromRect({x:1,y:2,width:3,height:4});"
       " return JSON.stringify(q) + (q.p1 === q.p1) + JSON.stringify(q.getBounds()); })()",
       "{\"p1\":{\"x\":1,\"y\":2,\"z\":0,\"w\":1},\"p2\":{\"x\":4,\"y\":2,\"z\":0,\"w\":1},\"p3\":{\"x\":4,"
       "\"y\":6,\"z\":0,\"w\":1},\"p4\":{\"x\":1,\"y\":6,\"z\":0,\"w\":1}}true{\"x\":1,\"y\":2,\"width\":3,"
       "\"height\":4,\"top\":2,\"right\":4,\"bottom\":6,\"left\":1}"},
      {"(() => { const q = DOMQuad.fromQuad({p1:{x:1}, p3:{y:2,w:3}}); return JSON.stringify(q) + JSON.stringify(new DOMQuad()); })()",
       "{\"p1\":{\"x\":1,\"y\":0,\"z\":0,\"w\":1},\"p2\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},\"p3\":{\"x\":0,"
       "\"y\":2,\"z\":0,\"w\":3},\"p4\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1}}{\"p1\":{\"x\":0,\"y\":0,\"z\":0,"
       "\"w\":1},\"p2\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},\"p3\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},\"p4\":"
       "{\"x\":0,\"y\":0,\"z\":0,\"w\":1}}"},
      {"(() => { const q = new DOMQuad({x:NaN}); return JSON.stringify(q.getBounds()) +"
       " [DOMQuad.length, DOMQuad.fromRect.length, DOMQuad.fromQuad.length].join(); })()",
       "{\"x\":null,\"y\":0,\"width\":null,\"height\":0,\"top\":0,\"right\":null,\"bottom\":0,\"left\":null}0,0,0"},
  };
  for (const auto& [expr, want] : table) EXPECT_EQ(p.eval(expr), want) << expr;
}

// A cloned bitmap is a bitmap of its own with the same pixels; a transferred
// one leaves its source closed; a closed one refuses, and so does one holding
// pixels of another origin, by every way a message goes.
TEST(StructuredCloneGlobal, ImageBitmapsCloneWithTheirPixels) {
  // The image comes from another host than the page, so a bitmap made from it is marked as not
  // origin-clean.
  Page p("<!doctype html><body><img id=foreign src='https://other.test/a.png'>");
  // A picture of one pixel, stored as a single 32-bit word. It is registered with the fake host
  // under the image's address before the script below asks for bitmaps of it.
  auto picture = std::make_shared<image::Image>();
  picture->width = picture->height = 1;
  picture->pixels.assign(1, 0xFF0000FFu);
  p.host->images["https://other.test/a.png"] = picture;
  // The canvas is lime with its top row blue, so a flip can be seen: blue is at y 0 in out.b and
  // at y 2 in out.flip. c, x and out are global constants that later scripts of this page go on
  // using, so those must not declare the same names again.
  p.run("const c = document.createElement('canvas'); c.width = 2; c.height = 3;"
        "const x = c.getContext('2d'); x.fillStyle = 'lime'; x.fillRect(0, 0, 2, 3);"
        "x.fillStyle = 'blue'; x.fillRect(0, 0, 2, 1); const out = {};"
        "createImageBitmap(c).then(b => { out.b = b; });"
        "createImageBitmap(c, {imageOrientation: 'flipY', premultiplyAlpha: 'premultiply'}).then(b => { out.flip = b; });"
        "createImageBitmap(document.getElementById('foreign')).then(b => { out.foreign = b; });"
        "createImageBitmap(document.getElementById('foreign'), {imageOrientation: 'flipY'})"
        "  .then(b => { out.foreignFlip = b; });");
  // The bitmaps arrive in promise callbacks, so the fields of out are empty until the engine has
  // run some turns. Without them the first check would find undefined.
  for (int i = 0; i < 5; ++i) p.engine->pump(false);
  // pixel draws the bitmap on a fresh canvas and reads one point, so it also reports unusable
  // bitmaps: drawing a closed one throws InvalidStateError, and reading after one of another
  // origin throws SecurityError. err answers the name of what was thrown, why adds its message,
  // and both say "none" when nothing was.
  p.run("const pixel = (b, px, py) => { const t = document.createElement('canvas').getContext('2d');"
        "  t.drawImage(b, 0, 0); return Array.from(t.getImageData(px, py, 1, 1).data).join(); };"
        "const err = f => { try { f(); return 'none'; } catch (e) { return e.name; } };"
        "const why = f => { try { f(); return 'none'; } catch (e) { return e.name + ' ' + e.message; } }");
  // Serializing without a transfer list leaves out.b open, so the rows below can still use it.
  EXPECT_EQ(serialized(p, "out.b"), "bitmap(2x3)");
  // The order of the rows matters, since they work on the same bitmaps. out.b is cloned first,
  // then transferred, which closes it and makes its width 0, and the next two rows rely on finding
  // it closed. out.foreignFlip is closed by the last row, after the rows that need its pixels.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"[pixel(out.flip, 0, 2), pixel(out.flip, 0, 0)].join(' ')", "0,0,255,255 0,255,0,255"},
      {"const copy = structuredClone(out.b);"
       "[copy instanceof ImageBitmap, copy !== out.b, copy.width, copy.height, pixel(copy, 0, 0), pixel(copy, 1, 2),"
       " out.b.width].join(' ')",
       "true true 2 3 0,0,255,255 0,255,0,255 2"},
      {"const moved = structuredClone({m: out.b}, {transfer: [out.b]}).m;"
       "[moved.width, pixel(moved, 1, 1), out.b.width, out.b.height, err(() => pixel(out.b, 0, 0))].join(' ')",
       "2 0,255,0,255 0 0 InvalidStateError"},
      {"err(() => structuredClone(out.b))", "DataCloneError"},
      {"err(() => postMessage(out.b, '*'))", "DataCloneError"},
      {"[err(() => pixel(out.foreign, 0, 0)), err(() => pixel(out.foreignFlip, 0, 0))].join()",
       "SecurityError,SecurityError"},
      {"why(() => structuredClone(out.foreign))", "DataCloneError Non-origin-clean ImageBitmap cannot be cloned."},
      {"why(() => structuredClone({a: [out.foreignFlip]}))",
       "DataCloneError Non-origin-clean ImageBitmap cannot be cloned."},
      // A bitmap an offscreen canvas gives up keeps the taint of what it drew.
      {"(() => { const o = new OffscreenCanvas(1, 1); o.getContext('2d').drawImage(document.getElementById('foreign'),"
       " 0, 0); return why(() => structuredClone(o.transferToImageBitmap())) })()",
       "DataCloneError Non-origin-clean ImageBitmap cannot be cloned."},
      {"why(() => postMessage({b: out.foreign}, '*'))", "DataCloneError Non-origin-clean ImageBitmap cannot be cloned."},
      {"why(() => new MessageChannel().port1.postMessage(out.foreign))",
       "DataCloneError Non-origin-clean ImageBitmap cannot be cloned."},
      // Refused, a transfer leaves the bitmap as it was.
      {"[why(() => structuredClone(out.foreign, {transfer: [out.foreign]})),"
       " why(() => postMessage([out.foreign], '*', [out.foreign])), out.foreign.width].join()",
       "DataCloneError Non-origin-clean ImageBitmap cannot be transferred.,"
       "DataCloneError Non-origin-clean ImageBitmap cannot be transferred.,1"},
      // Transferred without being in the message, it is only closed.
      {"[why(() => structuredClone(1, {transfer: [out.foreignFlip]})), out.foreignFlip.width].join()", "none,0"},
  };
  for (const auto& [expr, want] : table) EXPECT_EQ(p.eval(expr), want) << expr;
  // A bitmap posted to a window arrives with its pixels; transferred, it leaves its sender closed.
  p.run("const posted = createImageBitmap(c); onmessage = e => { out.got = e.data; };"
        "posted.then(b => { out.sent = b; postMessage({b}, '*', [b]); });");
  // The bitmap's promise has to settle, its callback posts the message, and the message is
  // delivered in a later turn, so several turns must run before out.got can be read.
  for (int i = 0; i < 6; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("[out.got.b instanceof ImageBitmap, pixel(out.got.b, 0, 0), out.sent.width].join(' ')"),
            "true 0,0,255,255 0");
}

TEST(StructuredCloneGlobal, TransferredBuffersMoveTheirBytes) {
  // A transferred buffer's bytes are handed over, not copied: the clone's
  // buffer holds the very block the source held, and the source is detached.
  Page p;
  // One mebibyte filled with 9: 1 << 20 is the 1048576 expected below, and the same byte
  // everywhere makes a wrong or fresh block easy to notice. The names are vars so that
  // buffer_bytes can look them up.
  p.run("var a = new Uint8Array(1 << 20).fill(9).buffer;");
  // The address is kept for comparing only. It must not be read through, because the block changes
  // owners in the steps that follow.
  const void* block = p.buffer_bytes("a");
  ASSERT_NE(block, nullptr);
  p.run("var b = structuredClone(a, {transfer: [a]});");
  EXPECT_EQ(p.buffer_bytes("b"), block);
  EXPECT_EQ(p.eval("a.byteLength + ' ' + b.byteLength + ' ' + new Uint8Array(b).every(x => x === 9)"),
            "0 1048576 true");
  // Inside a value, under a view, and again from the clone.
  p.run("var c = structuredClone({v: new Uint16Array(b, 2, 3)}, {transfer: [b]}); var d = c.v.buffer;");
  // The block has now passed from a to b to d without moving, the second time while listed as a
  // buffer but reached through a view.
  EXPECT_EQ(p.buffer_bytes("d"), block);
  // The view keeps its own offset and length over the whole transferred buffer. Its first element
  // is two bytes of 9, so 9 * 256 + 9 = 2313 in either byte order.
  EXPECT_EQ(p.eval("b.byteLength + ' ' + c.v.byteOffset + ' ' + c.v.length + ' ' + c.v[0]"), "0 2 3 2313");
  // A clone without a transfer copies.
  p.run("var e = structuredClone(d);");
  // d still holds the block at this point, so the allocator cannot have given the same address to
  // the copy, and a different address does prove a copy.
  EXPECT_NE(p.buffer_bytes("e"), block);
  EXPECT_EQ(p.eval("d.byteLength + ' ' + new Uint8Array(e)[7]"), "1048576 9");
  // A buffer listed but not in the value is only detached; the others' bytes
  // still go once each when collected.
  EXPECT_EQ(p.eval("(() => { const x = new ArrayBuffer(8); structuredClone(1, {transfer: [x]}); return x.byteLength })()"),
            "0");
  // Of the five names, a and b are detached, c and d lead to the one shared block and e to its
  // copy. Dropping them together and collecting makes the runtime release both blocks, which would
  // expose a block that two buffers believed to be theirs.
  p.run("a = b = c = d = e = null;");
  p.engine->collect_garbage();
}

TEST(StructuredCloneGlobal, CopiesCountAgainstTheRealmsLimit) {
  // The copies a clone makes are allocated by the realm's runtime: those
  // that would take it past its memory limit fail with the out-of-memory
  // error, whatever holds them, and once some are let go cloning works again.
  Page p("<!doctype html><body>", "https://example.test/page.html", js::ScriptLimits{.memory_limit = 64 << 20});
  // Four holders of the same 8 MiB: the array, its buffer, a DataView inside an object, and an
  // array over part of the buffer. A view brings its whole buffer along, so a copy costs about 8
  // MiB in each case.
  const char* values[] = {"a", "a.buffer", "{v: new DataView(a.buffer)}", "[new Uint16Array(a.buffer, 8)]"};
  for (const char* value : values) {
    // Sixteen copies would need 128 MiB, twice the limit. The source already takes 8 of the 64
    // MiB, so at most seven copies fit and kept.length stays below 8. If the copies were not
    // counted, the loop would end with 16 and an empty error.
    std::string code = "var a = new Uint8Array(8 << 20).fill(2), kept = [], error = ''; try { for (let i = 0; i < 16; i++)"
                       " kept.push(structuredClone(" + std::string(value) + ")) } catch (e) { error = String(e) }"
                       " (kept.length < 8) + ' ' + error";
    EXPECT_EQ(p.eval(code), "true InternalError: out of memory") << value;
    // Dropping kept releases the copies, so one more clone has to fit again. It also gives the
    // next value of the loop the same room to start from.
    EXPECT_EQ(p.eval("kept = null; new Uint8Array(structuredClone(a.buffer))[5]"), "2") << value;
  }
}

TEST(StructuredCloneGlobal, MemoryBuffersAreNotTransferred) {
  // A WebAssembly memory's buffer belongs to the memory: transferring it is
  // refused and leaves it whole; cloning it copies.
  Page p;
  // The rows build on one another through m, which the first one makes; its trailing 1 just gives
  // the row a result to compare. One WebAssembly page is 65536 bytes. After the refused transfers
  // the memory still has that length and the 4 at index 3. In the list [new ArrayBuffer(1),
  // m.buffer] the first entry is fine, so the message names index 1.
  expect_all(p, {
      {"var m = new WebAssembly.Memory({initial: 1}); new Uint8Array(m.buffer)[3] = 4; 1", "1"},
      {"try { structuredClone(m.buffer, {transfer: [m.buffer]}); 'sent' } catch (e) { e.name + ': ' + e.message }",
       "DataCloneError: ArrayBuffer at index 0 is not detachable and could not be transferred."},
      {"try { structuredClone(1, {transfer: [new ArrayBuffer(1), m.buffer]}) } catch (e) { e.message }",
       "ArrayBuffer at index 1 is not detachable and could not be transferred."},
      {"m.buffer.byteLength + ' ' + new Uint8Array(m.buffer)[3]", "65536 4"},
      {"new Uint8Array(structuredClone(m.buffer))[3] + ' ' + m.buffer.byteLength", "4 65536"},
  });
}

TEST(StructuredCloneGlobal, RebuiltBuffersTransferAgain) {
  // A buffer a clone rebuilt owns its bytes; transferring it on frees them
  // once, when it is detached, and its collection frees nothing more.
  Page p;
  // One pair of bytes goes through three owners: a hands it to b and b to c. The first two report
  // length 0 and c still reads 5,6.
  EXPECT_EQ(p.eval("(() => { let a = structuredClone(new Uint8Array([5, 6]).buffer);"
                   " const b = structuredClone(a, {transfer: [a]}); const c = structuredClone(b, {transfer: [b]});"
                   " const out = a.byteLength + ' ' + b.byteLength + ' ' + new Uint8Array(c).join(); a = null;"
                   " return out; })()"),
            "0 0 5,6");
  // a, b and c are unreachable once the function has returned. Collecting now lets any finalizer
  // that is still due run, and the clone on the next line shows that the runtime can still
  // allocate and copy afterwards.
  p.engine->collect_garbage();
  EXPECT_EQ(p.eval("new Uint8Array(structuredClone(new Uint8Array([7]).buffer))[0]"), "7");
  p.engine->collect_garbage();
}

// The arrays every way of cloning must carry as they are: holes stay holes,
// lengths and named properties stay, and shared objects and cycles through
// sparse arrays stay shared. describe() tells a hole from undefined and
// numbers objects by the order they are first met.
constexpr const char* kArrays = R"(
  var arrays = {
    dense: () => [1, 'a', undefined, null],
    holey: () => [, 1, , 3, ,],
    sparse: () => { const a = []; a[5] = 'x'; a[1000] = 'y'; return a; },
    huge: () => { const a = []; a[40e6] = 1; a[7] = 2; return a; },
    longest: () => { const a = [0]; a.length = 4294967295; return a; },
    empty: () => new Array(9),
    named: () => { const a = [, 2]; a.length = 10; a.k = 'v'; a['-1'] = 3; return a; },
    nested: () => { const a = []; a[100] = [, [, , 3]]; return a; },
    shared: () => { const o = {n: 1}, a = []; a[3] = o; a[900] = o; return [a, , a]; },
    cycle: () => { const a = []; a[50] = a; a[60] = {back: a}; return a; },
  };
  function describe(v) {
    const seen = new Map();
    const d = x => {
      if (typeof x !== 'object' || x === null) return typeof x === 'string' ? JSON.stringify(x) : String(x);
      if (seen.has(x)) return '#' + seen.get(x);
      seen.set(x, seen.size);
      const keys = Object.keys(x).map(k => k + ':' + d(x[k])).join(',');
      return Array.isArray(x) ? '[' + x.length + '|' + keys + ']' : '{' + keys + '}';
    };
    return d(v);
  }
  var names = Object.keys(arrays), made = names.map(n => arrays[n]());
  // The names of the arrays whose copies differ from them, or "same".
  function differing(copies) {
    const out = names.filter((n, i) => describe(copies[i]) !== describe(made[i]));
    return out.length ? out.join() : 'same';
  }
)";

TEST(StructuredCloneGlobal, ArraysKeepHolesLengthsAndSharingInEveryCarrier) {
  Page p;
  // Defines made, the list of arrays, and differing, which compares copies with it by position. A
  // copy of the list must therefore keep its order, and an answer other than "same" names the
  // arrays that changed.
  p.run(kArrays);
  // An ASSERT, because the rest of the test relies on describe(): if it could not show holes or
  // cycles, broken copies would compare as equal. [, 1, , 3, ,] has length 5 and just the keys 1
  // and 3. In the cycle the array is object 0, so its place 50 and the back property both read #0.
  ASSERT_EQ(p.eval("describe(arrays.holey()) + ' ' + describe(arrays.cycle())"),
            "[5|1:1,3:3] [61|50:#0,60:{back:#0}]");
  // A clone per array first, then the whole list in a single clone. In the second the object
  // numbers run on from one array to the next, so a reference counted wrongly in one array would
  // show in a later one.
  EXPECT_EQ(p.eval("differing(made.map(a => structuredClone(a)))"), "same");
  EXPECT_EQ(p.eval("differing(structuredClone(made))"), "same");
  // Each snippet puts its answer in out when the copy has come back. The worker posts back what it
  // receives, so that row covers two clones, there and back. In the indexedDB row get follows put
  // in the same transaction, and requests of a transaction run in the order they were made, so get
  // finds the stored value.
  const std::pair<std::string_view, std::string_view> ways[] = {
      {"worker", "const w = new Worker('data:text/javascript,onmessage%20%3D%20e%20%3D%3E%20postMessage(e.data)');"
                 "w.onmessage = e => { out = differing(e.data); w.terminate(); }; w.postMessage(made);"},
      {"port", "const m = new MessageChannel(); m.port2.onmessage = e => { out = differing(e.data); };"
               "m.port1.postMessage(made);"},
      {"broadcast", "const a = new BroadcastChannel('arrays'), b = new BroadcastChannel('arrays');"
                    "b.onmessage = e => { out = differing(e.data); }; a.postMessage(made);"},
      {"indexedDB", "const rq = indexedDB.open('arrays', 1);"
                    "rq.onupgradeneeded = () => rq.result.createObjectStore('s');"
                    "rq.onsuccess = () => { const s = rq.result.transaction('s', 'readwrite').objectStore('s');"
                    " s.put(made, 1); s.get(1).onsuccess = e => { out = differing(e.target.result); }; };"},
  };
  for (const auto& [way, code] : ways) EXPECT_EQ(js_test::wait_for(p, code, std::chrono::seconds(30)), "same") << way;
  // Some of the copies contain themselves, and reference counts alone do not free a cycle; the
  // collector has to walk these arrays.
  p.engine->collect_garbage();
}

// A record counts the elements an array has, not its length: an array of
// forty million places holding a thousand elements makes a record of a
// thousand and two entries.
TEST(CloneRecords, SparseArraysRecordOnlyTheirElements) {
  Page p;
  JSContext* ctx = p.engine->realm().context;
  // The thousand elements lie at 0, 7, 14 and so on up to 6993, and one more at forty million. The
  // final "a" makes the array the result of the script.
  const std::string code = "var a = []; a[40e6] = 1; for (let i = 0; i < 1000; i++) a[i * 7] = i; a";
  js::Value a(ctx, JS_Eval(ctx, code.c_str(), code.size(), "<test>", JS_EVAL_TYPE_GLOBAL));
  auto record = js::clone::serialize(ctx, a.get(), JS_UNDEFINED);
  // An ASSERT, since the record is dereferenced right after it.
  ASSERT_TRUE(record);
  size_t entries = 0;
  // The list holds pointers into the record itself, so the record must not be changed or moved
  // until the walk is done.
  std::vector<js::clone::CloneRecord*> todo{&*record};
  while (!todo.empty()) {
    js::clone::CloneRecord* r = todo.back();
    todo.pop_back();
    ++entries;
    // each_part hands over the records directly inside r. Adding them to the list, instead of
    // calling again for each, keeps the walk independent of depth.
    js::clone::detail::each_part(*r, [&](js::clone::CloneRecord& part) { todo.push_back(&part); });
  }
  // One for the array, a thousand for the loop's elements and one for the element at forty
  // million.
  EXPECT_EQ(entries, 1002u);
  // Allows a record and a four-byte index per entry. A record that kept a place for each hole
  // would need forty million entries and go far past this.
  EXPECT_LE(js::clone::record_bytes(*record), 1002u * (sizeof(js::clone::CloneRecord) + 4));
  // This comes last because it consumes the record. The length is one more than the highest index,
  // place 7 holds 1 because the loop wrote i at i * 7, and 8 must still be a hole and not a stored
  // undefined.
  EXPECT_EQ(rebuilt(p, std::move(*record), "[got.length, Object.keys(got).length, got[7], 8 in got, got[40e6]].join()"),
            "40000001,1001,1,false,1");
}

}  // namespace

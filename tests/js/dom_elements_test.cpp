// The attribute natives and the element side of the DOM: attributes, Attr
// nodes, token lists, reflection, the element classes, SVG and MathML.
#include <gtest/gtest.h>

#include "js/exec.h"
#include "js/fake_host.h"
#include "js/native.h"

using js_test::Page;

namespace {

// A page whose scripts also see the native table as the global `N`, so the
// natives can be called the way the prelude calls them.
struct NativePage : Page {
  explicit NativePage(std::string_view html) : Page(html) {
    JSContext* ctx = engine->realm().context;
    js::Value n(ctx, JS_NewObject(ctx));
    EXPECT_TRUE(js::register_natives(ctx, n.get(), js::dom_and_host_natives()));
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    JS_SetPropertyStr(ctx, global.get(), "N", n.release());
  }
  uint64_t dirty() { return engine->realm().dirty_counter; }
};

constexpr std::string_view kAttrPage =
    "<!doctype html><body><div id=a title=t ID=x class='p\tq' data-v=1></div>"
    "<p:x id=ns xmlns:p='urn:p'><p:y id=inner></p:y><q:z id=unbound></q:z>"
    "<p:w id=blank xmlns:p=''></p:w><xml:lang id=xmlp></xml:lang></p:x>"
    "<section xmlns='urn:d'><span id=dflt></span></section></body>";

TEST(AttributeNatives, ReadExactNamesInListOrder) {
  NativePage p(kAttrPage);
  p.run("var a = N.byId(0, 'a'), t = N.fc(a) < 0 ? N.createText('x') : -1;");
  EXPECT_EQ(p.eval("N.attr(a, 'title')"), "t");
  EXPECT_EQ(p.eval("N.attr(a, 'TITLE')"), "undefined");  // names compare exactly
  EXPECT_EQ(p.eval("N.hasAttr(a, 'data-v') + ' ' + N.hasAttr(a, 'Data-v')"), "true false");
  // The parser folds names to lower case; the duplicate "ID" was dropped.
  EXPECT_EQ(p.eval("JSON.stringify(N.attrs(a))"), R"(["id","a","title","t","class","p\tq","data-v","1"])");
  EXPECT_EQ(p.eval("JSON.stringify(N.attrs(t))"), "[]");
  EXPECT_EQ(p.eval("N.attr(t, 'id') === undefined && !N.hasAttr(t, 'id')"), "true");
  // Ids beyond the arena answer the empty value.
  EXPECT_EQ(p.eval("[N.attr(99999, 'id'), N.hasAttr(99999, 'id'), N.attrs(99999).length, N.xmlNs(99999)].join()"),
            ",false,0,");
  EXPECT_EQ(p.eval("try { N.attr(-1, 'id') } catch (e) { e.constructor.name }"), "TypeError");
  EXPECT_EQ(p.eval("try { N.attrs() } catch (e) { e.constructor.name }"), "TypeError");
}

TEST(AttributeNatives, SetKeepsPlacesAndMarksDirty) {
  NativePage p(kAttrPage);
  p.run("var a = N.byId(0, 'a');");
  uint64_t before = p.dirty(), generation = p.engine->realm().tree_generation;
  p.run("N.setAttr(a, 'title', 'u'); N.setAttr(a, 'New', 'n'); N.setAttr(a, '', 'empty name');");
  EXPECT_EQ(p.eval("N.attrs(a).filter((_, i) => i % 2 == 0).join()"), "id,title,class,data-v,New,");
  EXPECT_EQ(p.eval("N.attr(a, 'title') + N.attr(a, 'New') + N.attr(a, '')"), "unempty name");
  EXPECT_EQ(p.dirty(), before + 3);
  EXPECT_EQ(p.engine->realm().tree_generation, generation);  // no child list changed
  // A text node is never changed and nothing is marked.
  p.run("var t = N.createText('x'); N.setAttr(t, 'id', 'v');");
  EXPECT_EQ(p.eval("N.attrs(t).length"), "0");
  EXPECT_EQ(p.dirty(), before + 3);
}

TEST(AttributeNatives, ClassAndIdCachesFollowChanges) {
  NativePage p(kAttrPage);
  p.run("var a = N.byId(0, 'a');");
  EXPECT_EQ(p.eval("[N.hasClass(a, 'p'), N.hasClass(a, 'q'), N.hasClass(a, 'p q'), N.hasClass(a, 'P')].join()"),
            "true,true,false,false");
  p.run("N.setAttr(a, 'class', 'one\ttwo');");
  EXPECT_EQ(p.eval("[N.hasClass(a, 'one'), N.hasClass(a, 'two'), N.hasClass(a, 'one two'), N.hasClass(a, 'p')]"),
            "true,true,false,false");
  uint64_t before = p.dirty();
  EXPECT_EQ(p.eval("N.rmAttr(a, 'id')"), "true");
  EXPECT_EQ(p.eval("N.byId(0, 'a')"), "-1");  // unreachable by id at once
  EXPECT_EQ(p.eval("N.rmAttr(a, 'class') + ' ' + N.hasClass(a, 'one')"), "true false");
  EXPECT_EQ(p.dirty(), before + 2);
  EXPECT_EQ(p.eval("N.rmAttr(a, 'absent') + ' ' + N.rmAttr(a, 'ID') + ' ' + N.rmAttr(N.createText('t'), 'x')"),
            "false false false");
  EXPECT_EQ(p.dirty(), before + 2);
  // The pairs after a removed one move up.
  EXPECT_EQ(p.eval("N.attrs(a).join()"), "title,t,data-v,1");
}

TEST(AttributeNatives, XmlNamespacesComeFromXmlnsAttributes) {
  NativePage p(kAttrPage);
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'ns'))"), "urn:p");
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'inner'))"), "urn:p");      // found on the parent
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'unbound'))"), "undefined");  // no xmlns:q above it
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'blank'))"), "undefined");    // an empty value is no namespace
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'xmlp'))"), "http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'dflt'))"), "urn:d");
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'a'))"), "undefined");
  EXPECT_EQ(p.eval("N.xmlNs(N.createText('x'))"), "undefined");
}

TEST(DomElements, InUseAttributeErrorHasItsLegacyCode) {
  Page p;
  EXPECT_EQ(p.eval("new DOMException('m', 'InUseAttributeError').code"), "10");
  EXPECT_EQ(p.eval("DOMException.INUSE_ATTRIBUTE_ERR"), "10");
}

}  // namespace

// The tree natives, the node wrappers with the tree mutation core, and the
// Node, Element and Document classes built on them.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Evaluates each expression in a fresh page and compares the answers.
struct Case {
  const char* expr;
  const char* want;
};
void expect_all(Page& p, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// The three change marks of a realm, to compare before and after a native.
struct Marks {
  uint64_t generation, dirty_counter;
  bool dirty;
  bool operator==(const Marks&) const = default;
};
Marks marks_of(Page& p) {
  auto& r = p.engine->realm();
  return {r.tree_generation, r.dirty_counter, r.dirty};
}
// The marks once the page has taken the dirty flag.
Marks settled_marks(Page& p) {
  p.engine->realm().dirty = false;
  return marks_of(p);
}

}  // namespace

TEST(TreeNatives, NodeTypesNamesAndData) {
  Page p;
  p.run("var N = {}; var d = document.createElement('div'); var t = document.createTextNode('x');");
  expect_all(p, {
      {"document.nodeType", "9"},
      {"document.createDocumentFragment().nodeType", "11"},
      {"document.implementation.createDocumentType('html').nodeType", "10"},
      {"document.implementation.createDocumentType('html').nodeName", "html"},
      {"t.nodeName + t.nodeValue", "#textx"},
      {"d.nodeName + String(d.nodeValue)", "DIVnull"},
      {"document.createComment('c').nodeName", "#comment"},
      {"document.createDocumentFragment().nodeName", "#document-fragment"},
      {"String(document.textContent)", "null"},
  });
}

TEST(TreeNatives, MovesMarkTheTreeOnlyWhenCarriedOut) {
  Page p;
  p.run("var a = document.createElement('div'), b = document.createElement('p');"
        "document.body.appendChild(a); a.appendChild(b);");
  Marks before = settled_marks(p);
  // Inserting a node before itself changes nothing.
  EXPECT_EQ(p.eval("a.insertBefore(b, b) === b"), "true");
  EXPECT_EQ(marks_of(p), before);
  // Appending the last child again keeps the order but counts as a move.
  p.run("a.appendChild(b)");
  Marks after = marks_of(p);
  EXPECT_GT(after.generation, before.generation);
  EXPECT_GT(after.dirty_counter, before.dirty_counter);
  EXPECT_TRUE(after.dirty);
  // Removing a parentless node marks nothing (making it sets the dirty flag).
  p.run("var c = document.createElement('i')");
  after = settled_marks(p);
  p.run("c.remove()");
  EXPECT_EQ(marks_of(p), after);
  // Character data changes raise the dirty counter but not the generation.
  p.run("var t = document.createTextNode('x'); b.appendChild(t)");
  Marks with_text = settled_marks(p);
  p.run("t.data = 'y'");
  Marks changed = marks_of(p);
  EXPECT_EQ(changed.generation, with_text.generation);
  EXPECT_EQ(changed.dirty_counter, with_text.dirty_counter + 1);
  EXPECT_TRUE(changed.dirty);
}

TEST(TreeNatives, ComparePositions) {
  Page p;
  p.run("var a = document.createElement('div'), b = document.createElement('p'), c = document.createElement('i');"
        "a.append(b, c);"
        "var x = document.createElement('x'), y = document.createElement('y');");
  expect_all(p, {
      {"a.compareDocumentPosition(b)", "20"},
      {"b.compareDocumentPosition(a)", "10"},
      {"a.compareDocumentPosition(a)", "0"},
      {"b.compareDocumentPosition(c)", "4"},
      {"c.compareDocumentPosition(b)", "2"},
      {"x.compareDocumentPosition(y)", "37"},
      {"y.compareDocumentPosition(x)", "35"},
      {"try { a.compareDocumentPosition({}) } catch (e) { e.constructor.name }", "TypeError"},
  });
}

TEST(TreeNatives, ScriptFactsOfInsertedSubtrees) {
  Page p;
  p.run("var d = document.createElement('div'); var s = document.createElement('script');"
        "s.textContent = 'window.ran = (window.ran || 0) + 1'; d.appendChild(s);");
  // A script inserted into a detached div does not run; attaching the div starts it once.
  EXPECT_EQ(p.eval("String(window.ran)"), "undefined");
  p.run("document.body.appendChild(d)");
  EXPECT_EQ(p.eval("window.ran"), "1");
  p.run("document.body.appendChild(d)");
  EXPECT_EQ(p.eval("window.ran"), "1");
  // A script of another type never runs.
  p.run("var t = document.createElement('script'); t.setAttribute('type', 'text/plain'); t.textContent = 'window.ran = 9';"
        "document.body.appendChild(t)");
  EXPECT_EQ(p.eval("window.ran"), "1");
  // Nor does one whose language names another scripting language.
  p.run("var v = document.createElement('script'); v.setAttribute('language', 'vbscript');"
        "v.textContent = 'window.ran = 8'; document.body.appendChild(v)");
  EXPECT_EQ(p.eval("window.ran"), "1");
}

TEST(TreeNatives, CyclesAreRefusedBeforeAnyChange) {
  Page p;
  p.run("var a = document.createElement('div'), b = document.createElement('p'); a.appendChild(b);"
        "document.body.appendChild(a);");
  Marks before = settled_marks(p);
  EXPECT_EQ(p.eval("try { b.appendChild(a); 'no' } catch (e) { e.name + ': ' + e.message }"),
            "HierarchyRequestError: Failed to execute 'appendChild' on 'Node': The new child element contains the "
            "parent.");
  EXPECT_EQ(p.eval("try { a.appendChild(a); 'no' } catch (e) { e.code }"), "3");
  EXPECT_EQ(marks_of(p), before);
  EXPECT_EQ(p.eval("a.parentNode === document.body && b.parentNode === a"), "true");
}

TEST(NodeWrappers, OneWrapperPerNodeKeepsItsProperties) {
  Page p;
  expect_all(p, {
      {"document.body === document.body", "true"},
      {"document.body.expando = 5; document.documentElement.lastChild.expando", "5"},
      {"document.createElement('div') instanceof HTMLElement", "true"},
      {"document.createElement('xyz') instanceof HTMLUnknownElement", "true"},
      {"document.createElement('x-y') instanceof HTMLUnknownElement", "false"},
      {"document instanceof HTMLDocument && document instanceof Document && document instanceof Node", "true"},
      {"new Text(5).data", "5"},
      {"new Text().data === '' && new Comment('c').data === 'c'", "true"},
      {"new DocumentFragment().nodeType", "11"},
      {"try { new Element() } catch (e) { e.message }", "Illegal constructor"},
      {"try { new Node() } catch (e) { e.constructor.name }", "TypeError"},
      {"Node.ELEMENT_NODE + document.body.DOCUMENT_POSITION_CONTAINED_BY", "17"},
  });
}

TEST(NodeWrappers, StaticListsAreCachedPerGeneration) {
  Page p;
  p.run("var b = document.body; b.append('a', document.createElement('i'));");
  expect_all(p, {
      {"b.childNodes === b.childNodes", "true"},
      {"b.childNodes instanceof NodeList && Array.isArray(b.childNodes)", "true"},
      {"b.children instanceof HTMLCollection", "true"},
      {"Object.prototype.toString.call(b.childNodes)", "[object NodeList]"},
      {"b.childNodes.item(1).nodeName + ' ' + b.childNodes.item(9)", "I null"},
      {"b.childNodes.map(n => n.nodeType).constructor === Array", "true"},
      {"var l = b.childNodes; b.appendChild(document.createElement('p')); l === b.childNodes", "false"},
      {"b.children.length + ' ' + b.childElementCount", "2 2"},
      {"try { new NodeList() } catch (e) { e.message }", "Illegal constructor"},
  });
}

TEST(MutationCore, InsertionChecksAndMessages) {
  Page p;
  p.run("var d = document.createElement('div'), t = document.createTextNode('t');");
  auto err = [&](const char* code) {
    return p.eval((std::string("try { ") + code + "; 'none' } catch (e) { e.name + ': ' + e.message }").c_str());
  };
  EXPECT_EQ(err("t.appendChild(d)"),
            "HierarchyRequestError: Failed to execute 'appendChild' on 'Node': This node type does not support this "
            "method.");
  EXPECT_EQ(err("d.appendChild(document)"),
            "HierarchyRequestError: Failed to execute 'appendChild' on 'Node': Nodes of type '#document' may not be "
            "inserted inside nodes of type '#document'.");
  EXPECT_EQ(err("d.insertBefore(t, document.body)"),
            "NotFoundError: Failed to execute 'insertBefore' on 'Node': The node before which the new node is to be "
            "inserted is not a child of this node.");
  EXPECT_EQ(err("d.removeChild(t)"),
            "NotFoundError: Failed to execute 'removeChild' on 'Node': The node to be removed is not a child of this "
            "node.");
  EXPECT_EQ(err("d.appendChild('x')"), "TypeError: Failed to execute 'insertBefore': parameter is not of type 'Node'.");
  // Text, comments and several elements may go under the document node.
  EXPECT_EQ(err("document.appendChild(document.createComment('c'))"), "none");
}

TEST(MutationCore, FragmentsMoveTheirChildrenInOrder) {
  Page p;
  p.run("var f = document.createDocumentFragment(); f.append('a', document.createElement('b'), 'c');"
        "var d = document.createElement('div'); d.appendChild(document.createElement('z'));"
        "d.insertBefore(f, d.firstChild);");
  expect_all(p, {
      {"d.childNodes.map(n => n.nodeName).join()", "#text,B,#text,Z"},
      {"f.childNodes.length", "0"},
      {"d.appendChild(new DocumentFragment()).nodeType + ' ' + d.childNodes.length", "11 4"},
      {"d.textContent", "ac"},
  });
}

TEST(MutationCore, ReplaceChildThatCannotInsertKeepsTheOldChild) {
  Page p;
  p.run("var a = document.createElement('div'), old = document.createElement('p'), c = document.createElement('i');"
        "document.body.appendChild(a); a.append(old, c);");
  EXPECT_EQ(p.eval("try { a.replaceChild(document.body, old) } catch (e) { e.name }"), "HierarchyRequestError");
  EXPECT_EQ(p.eval("a.childNodes.map(n => n.nodeName).join()"), "P,I");
  EXPECT_EQ(p.eval("a.replaceChild(document.createElement('b'), old) === old && old.parentNode"), "null");
  EXPECT_EQ(p.eval("a.childNodes.map(n => n.nodeName).join()"), "B,I");
  // A replacement that is the old child's next sibling takes its place.
  EXPECT_EQ(p.eval("a.replaceChild(c, a.firstChild); a.childNodes.map(n => n.nodeName).join()"), "I");
}

TEST(NodeMembers, TextAndCharacterData) {
  Page p;
  p.run("var d = document.createElement('div'); d.append('ab', 'cd', '', 'ef');"
        "var t = d.firstChild;");
  expect_all(p, {
      {"t.wholeText", "abcdef"},
      {"d.normalize(); d.childNodes.length + ' ' + d.firstChild.data + ' ' + (d.firstChild === t)", "1 abcdef true"},
      {"t.splitText(2).data + ' ' + t.data + ' ' + d.childNodes.length", "cdef ab 2"},
      {"try { t.splitText(3) } catch (e) { e.name }", "IndexSizeError"},
      {"var u = t.splitText(2); u.data === '' && u.previousSibling === t", "true"},
      {"t.appendData('!'); t.insertData(0, '<'); t.data", "<ab!"},
      {"t.deleteData(1, 2); t.replaceData(0, 1, '['); t.data + t.length", "[!2"},
      {"t.substringData(1, 5)", "!"},
      {"t.data = null; t.data === ''", "true"},
  });
}

TEST(NodeMembers, TreeNavigationAndChildNodeMethods) {
  Page p;
  p.run("var d = document.createElement('div'); var a = document.createElement('a'),"
        "b = document.createElement('b'); d.append(a, 'x', b);");
  expect_all(p, {
      {"a.nextElementSibling === b && b.previousElementSibling === a", "true"},
      {"d.firstElementChild === a && d.lastElementChild === b", "true"},
      {"a.after('1', '2'); d.textContent", "12x"},
      {"b.before('3'); d.textContent", "12x3"},
      {"a.replaceWith('r'); d.childNodes.map(n => n.nodeName).join()", "#text,#text,#text,#text,#text,B"},
      {"d.prepend(a); d.firstChild === a", "true"},
      {"d.replaceChildren('only'); d.childNodes.length + d.textContent", "1only"},
      {"d.textContent = 'set'; d.firstChild.data", "set"},
      {"d.textContent = ''; d.childNodes.length", "0"},
      {"a.getRootNode() === a && d.getRootNode() === d", "true"},
      {"document.body.getRootNode() === document && document.body.isConnected", "true"},
      {"a.ownerDocument === document && document.ownerDocument", "null"},
      {"d.contains(d) && !d.contains(null) && document.contains(document.body)", "true"},
      {"a.isEqualNode(a) && !a.isEqualNode(d.firstChild) && a.isSameNode(a) && !a.isEqualNode(1)", "true"},
      {"new Text('q').isEqualNode(new Text('q')) && !new Text('q').isEqualNode(new Comment('q'))", "true"},
      {"d.hasChildNodes()", "false"},
  });
}

TEST(DocumentMembers, TitleAndCreationChecks) {
  Page p;
  expect_all(p, {
      {"document.title", ""},
      {"document.title = ' a \\t\\n b  '; document.title", "a b"},
      {"document.head.lastChild.nodeName", "TITLE"},
      {"document.createElement('Div').localName", "div"},
      {"try { document.createElement('1a') } catch (e) { e.name + ': ' + e.message }",
       "InvalidCharacterError: Failed to execute 'createElement' on 'Document': The tag name provided ('1a') is not a "
       "valid name."},
      {"try { document.createElement('a b') } catch (e) { e.code }", "5"},
      {"document.createElement(':x').localName + document.createElement('\\u00e9t\\u00e9').localName", ":xété"},
      {"document.createEvent('CustomEvent') instanceof CustomEvent", "true"},
      {"document.createEvent('HTMLEvents').type === ''", "true"},
      {"try { document.createEvent('Nope') } catch (e) { e.name }", "NotSupportedError"},
      {"document.characterSet + document.compatMode", "UTF-8CSS1Compat"},
      {"document.doctype === document.firstChild && document.defaultView === window", "true"},
      {"document.body.tagName + document.documentElement.localName", "BODYhtml"},
      {"document.createElementNS('http://www.w3.org/2000/svg', 'svg:rect').namespaceURI",
       "http://www.w3.org/2000/svg"},
      {"document.readyState", "loading"},
  });
}

TEST(DocumentMembers, NamedCollectionsAreSnapshots) {
  Page p;
  p.run("var f = document.createElement('form'); f.setAttribute('name', 'login'); document.body.appendChild(f);"
        "var g = document.createElement('form'); g.id = '12'; document.body.appendChild(g);");
  expect_all(p, {
      {"document.forms === document.forms", "false"},
      {"document.forms.length + ' ' + (document.forms.login === f)", "2 true"},
      {"'12' in document.forms", "false"},
      {"document.forms.namedItem('login') === f", "true"},
      {"var before = document.forms; document.body.appendChild(document.createElement('form'));"
       "before.length + ' ' + document.forms.length",
       "2 3"},
  });
}

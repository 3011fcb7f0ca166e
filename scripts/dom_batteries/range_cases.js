// Range, Selection and walker argument corners: nodes without parents,
// documents, doctypes, attributes and non-nodes as boundaries.
var CASES = [
 "var r = new Range(); r.setStartBefore(document.createElement('b')); r.toString()",
 "var r = new Range(); r.selectNode(document.createElement('b')); [r.collapsed, r.toString()].join()",
 "var r = new Range(); r.selectNode(document); r.toString()",
 "var r = new Range(); r.selectNodeContents(document.doctype); [r.endOffset, r.toString()].join()",
 "var r = new Range(); r.setStart(document.createAttribute('a'), 0); r.toString()",
 "var r = new Range(); r.setStart(null, 0); r.toString()",
 "var r = new Range(); r.setStart({}, 0); r.cloneContents()",
 "var t = document.createTextNode('abc'); var r = new Range(); r.setStart(t, 1); r.insertNode(document.createElement('b'))",
 "var x = document.implementation.createHTMLDocument(''); var r = new Range(); r.setStart(x, 0); r.insertNode(x.createElement('b')); x.childNodes.length",
 "var r = new Range(); r.selectNodeContents(document.body); r.insertNode(r.startContainer)",
 "var c = document.createComment('abc'); var r = new Range(); r.setStart(c, 1); r.setEnd(c, 2); [r.toString(), r.cloneContents().childNodes.length].join()",
 "var c = document.createComment('abc'); var r = new Range(); r.setStart(c, 1); r.setEnd(c, 2); r.deleteContents(); c.data",
 "var d = document.createElement('div'); d.innerHTML = '<b>x</b><i>y</i>'; var r = new Range(); r.setStart(d, 0); r.setEnd(d, 2); r.surroundContents(document.createElement('u')); d.innerHTML",
 "var d = document.createElement('div'); d.innerHTML = 'abc'; var r = new Range(); r.setStart(d.firstChild, 1); r.setEnd(d.firstChild, 2); r.surroundContents(document.createElement('u')); d.innerHTML",
 "var d = document.createElement('div'); d.innerHTML = 'abc'; var r = new Range(); r.setStart(d.firstChild, 1); r.setEnd(d.firstChild, 2); var f = r.extractContents(); [f.textContent, d.innerHTML, r.collapsed, r.startOffset].join()",
 "var d = document.createElement('div'); d.innerHTML = '<b>x</b><i>y</i>'; var r = new Range(); r.selectNodeContents(d); [r.toString(), r.cloneContents().childNodes.length, r.endOffset].join()",
 "var r = new Range(); r.setStart(document.body, 0); r.setEnd(document.body, 0); r.createContextualFragment('<td>x').childNodes.length",
 "var r = new Range(); r.createContextualFragment('<b>x</b>').firstChild.nodeName",
 "var s = getSelection(); s.removeAllRanges(); s.setBaseAndExtent(null, 0, null, 0); [s.rangeCount, s.type, String(s)].join()",
 "var s = getSelection(); s.removeAllRanges(); s.collapse(document.createElement('p'), 0); [s.rangeCount, s.type, s.toString()].join()",
 "var s = getSelection(); s.removeAllRanges(); s.addRange({}); [s.rangeCount, s.type].join()",
 "var s = getSelection(); s.removeAllRanges(); s.extend(document.body, 0); s.rangeCount",
 "var s = getSelection(); s.removeAllRanges(); s.selectAllChildren(document.createTextNode('ab')); [s.rangeCount, s.toString()].join()",
 "var s = getSelection(); s.removeAllRanges(); var p = document.createElement('p'); p.textContent = 'hello'; document.body.append(p); s.selectAllChildren(p); var t = s.toString(); p.remove(); t",
 "var s = getSelection(); s.removeAllRanges(); s.deleteFromDocument(); s.rangeCount",
 "var s = getSelection(); s.removeAllRanges(); s.modify('extend', 'forward', 'character'); s.rangeCount",
 "var w = document.createTreeWalker(document.createAttribute('a')); [w.nextNode(), w.firstChild()].join()",
 "var w = document.createTreeWalker(document.body, 1); w.currentNode = document.createElement('p'); [w.nextNode(), w.parentNode(), w.previousNode()].join()",
 "var w = document.createNodeIterator(document.createDocumentFragment()); [w.nextNode().nodeName, w.nextNode()].join()",
 "var w = document.createTreeWalker(document, 1 << 9); var n = w.nextNode(); n && n.nodeName",
 "var w = document.createTreeWalker(document, 256); [w.nextNode(), w.root.nodeName].join()",
 "var sr = new StaticRange({startContainer: document.body, startOffset: 0, endContainer: document.body, endOffset: 1}); [sr.startContainer === document.body, sr.endOffset, sr.collapsed, sr instanceof Range].join()",
];
function main() {
  for (var i = 0; i < CASES.length; i++) {
    var c = CASES[i];
    out(i + ' ' + c.slice(0, 60) + ' => ' + ex(function () { var r = eval(c); return r && typeof r === 'object' ? (r.nodeName || Object.prototype.toString.call(r)) : r; }));
  }
  getSelection().removeAllRanges();
}

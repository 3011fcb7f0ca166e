// XML documents from DOMParser: the nodes around the root element (the
// declaration, processing instructions, comments, a doctype, white space),
// prefixes used without a declaration (an error document), and what
// XMLSerializer writes for each; then nodes made by script around the root.
function desc(n) {
  var t = n.nodeType;
  if (t === 1) return n.nodeName + (n.namespaceURI ? '{' + n.namespaceURI + '}' : '');
  if (t === 7) return 'PI:' + n.target + '=' + JSON.stringify(n.data);
  if (t === 8) return 'C:' + JSON.stringify(n.data);
  if (t === 10) return 'DT:' + n.name;
  return t + ':' + JSON.stringify(n.nodeValue);
}
function main() {
  var cases = [
    '<?xml version="1.0"?><r/>',
    '<?xml version="1.0"?>\n<!--a--><r/><!--b-->',
    '<?pi one?><r><?in two?></r><?after three?>',
    '<!DOCTYPE r><!--c--><r/>',
    '<r/>\n<!--tail-->\n',
    '<?xml-stylesheet href="s.css" type="text/css"?><r>x</r>',
    '<p:r/>',
    '<r><p:a/></r>',
    '<r xmlns:p="urn:p"><p:a/></r>',
    '<r p:at="1"/>',
    '<r xmlns:p="urn:p" p:at="1"/>',
    '<r><a xmlns:q="urn:q"><q:b/></a><q:c/></r>',
    '<xml:r/>',
    '<r xml:lang="en"/>',
    '<xmlns:r/>',
    '<r xmlns:p=""/>',
    '<r><!----><?x?></r>',
  ];
  cases.forEach(function (src, i) {
    var d = new DOMParser().parseFromString(src, 'application/xml');
    var top = [];
    for (var n = d.firstChild; n; n = n.nextSibling) top.push(desc(n));
    var root = d.documentElement;
    var err = root && (root.localName === 'parsererror' || root.getElementsByTagName('parsererror').length > 0);
    var kids = [];
    if (root && !err) for (var c = root.firstChild; c; c = c.nextSibling) kids.push(desc(c));
    out(i + ' ' + JSON.stringify(src) + ' => ' + (err ? 'ERROR' : top.join(' ') + ' / ' + kids.join(' ') + ' / ' +
      new XMLSerializer().serializeToString(d)));
  });
  var d = new DOMParser().parseFromString('<r/>', 'application/xml');
  d.insertBefore(d.createComment('before'), d.documentElement);
  d.appendChild(d.createProcessingInstruction('after', 'x="1"'));
  d.documentElement.appendChild(d.createProcessingInstruction('in', ''));
  var top = [];
  for (var n = d.firstChild; n; n = n.nextSibling) top.push(desc(n));
  out('made ' + top.join(' ') + ' / ' + new XMLSerializer().serializeToString(d));
  out('made pi ' + new XMLSerializer().serializeToString(d.createProcessingInstruction('t', 'd')));
}

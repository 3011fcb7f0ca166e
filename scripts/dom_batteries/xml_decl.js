// The XML declaration of parsed documents: xmlVersion, xmlEncoding and
// xmlStandalone, and the declaration XMLSerializer writes back, for
// declarations with and without an encoding and a standalone flag, an
// HTML document and a document made by createDocument.
function main() {
  ['<?xml version="1.0"?><r/>', '<?xml version="1.0" encoding="UTF-8"?><r/>', "<?xml version='1.0' encoding='iso-8859-1' standalone='yes'?><r/>",
   '<?xml version="1.1"?><r/>', '<?xml version="1.0" standalone="no"?>\n<!--c--><r/>', '<r/>'].forEach(function (src, i) {
    var d = new DOMParser().parseFromString(src, 'application/xml');
    out(i + ' ' + [d.xmlVersion, d.xmlEncoding, d.xmlStandalone, d.inputEncoding, d.characterSet].join('|') + ' ' + new XMLSerializer().serializeToString(d) + ' root=' + new XMLSerializer().serializeToString(d.documentElement));
  });
  var d = document.implementation.createDocument(null, 'r', null);
  out('html ' + [document.xmlVersion, document.xmlEncoding, document.xmlStandalone, 'xmlVersion' in document].join('|'));
  out('made ' + [d.xmlVersion, d.xmlEncoding, d.xmlStandalone].join('|') + ' ' + new XMLSerializer().serializeToString(d));
}

// Prints a parsed document in the indented tree form of the html5lib
// tree-construction tests.
#pragma once

#include <string>

#include "dom/dom.h"

namespace htmltest {

// The children of `root` (node 0 for documents and fragments alike), one
// "| "-prefixed line per node and attribute. The tree keeps no namespaces, so
// the SVG and MathML prefixes are worked out from where an element stands,
// the way the parser places foreign content; template contents are printed
// under a "content" line as the suite expects.
std::string dump_tree(const dom::Document& doc, dom::NodeId root = 0);

}  // namespace htmltest

// The XML parser, building into a document that already holds nodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf.h"
#include "js/xml/xml.h"
#include "tree_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = base::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  dom::Document doc;
  doc.append_child(0, doc.create_element("html", {}));
  dom::NodeId root = xml::parse_xml(doc, text);
  if (doc.node(root).parent) std::abort();
  check_tree(doc);
  return 0;
}

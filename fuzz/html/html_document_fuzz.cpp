// Document bytes through encoding sniffing, decoding and the full parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html/charset.h"
#include "html/html.h"
#include "tree_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  dom::Document doc = html::parse_document(html::decode_bytes(bytes));
  check_tree(doc);
  (void)doc.title();
  (void)doc.body();
  return 0;
}

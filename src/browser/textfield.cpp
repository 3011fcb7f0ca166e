#include "browser/textfield.h"

#include "base/utf.h"

namespace browser {

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

void TextField::set_text(std::string_view value) {
  text = base::sanitize_utf8(value);
  cursor = char_count(text);
  anchor.reset();
}

}  // namespace browser

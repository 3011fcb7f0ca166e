// Fuzzes style sheet parsing (tokenizer, component values, rules, at-rules,
// declarations, media queries, @font-face, @keyframes, @page).
#include <cstddef>
#include <cstdint>
#include <string>

#include "css/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  css::Stylesheet sheet = css::parse_stylesheet(text, [](std::string_view s) { return std::string(s); });
  css::MediaEnv env{800, 600, 1, 0, false};
  for (const auto& k : sheet.keyframes) css::find_keyframes_in_sheet(sheet.keyframes, *k.rule->name, env);
  css::parse_media_list(text).matches(env);
  return 0;
}

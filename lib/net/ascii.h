// Small text helpers for protocol text: ASCII case folding, blank trimming, and
// hosts without their IPv6 brackets.
#pragma once

#include <string>
#include <string_view>

namespace net {

// A-Z lowered; every other byte unchanged.
inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Without leading and trailing blanks, tabs, CR, LF, FF and VT.
inline std::string_view trim_ascii(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The host with every leading "[" and trailing "]" removed.
inline std::string_view strip_brackets(std::string_view host) {
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  return host;
}

}  // namespace net

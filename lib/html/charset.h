// Encoding sniffing and decoding of HTML bytes into UTF-8 text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace html {

enum class Encoding : uint8_t { Utf8, Utf16Le, Utf16Be, Windows1252, Iso8859_15 };

// The code points of windows-1252 bytes 80-9F, which numeric character
// references of those values stand for too; the five unassigned bytes map to
// the C1 control of the same value.
extern const std::array<char16_t, 32> C1_REPLACEMENTS;

// Decodes a resource's bytes: byte-order mark, then the transport label, then
// a prescan of the first 1024 bytes for a meta declaration, else UTF-8.
// Never fails; undecodable input becomes U+FFFD.
std::string decode_bytes(std::string_view bytes, std::optional<std::string_view> label = std::nullopt);

// The text decode_bytes would make of `bytes` when it is a part of them as
// they stand: UTF-8, all of it valid, less a byte-order mark. Nothing when
// decoding changes them; the caller then decodes, and otherwise reads the
// bytes without a copy.
std::optional<std::string_view> text_as_it_stands(std::string_view bytes,
                                                  std::optional<std::string_view> label = std::nullopt);

// The encoding a label names (trimmed of white space and quotes, ASCII case
// ignored), or none.
std::optional<Encoding> encoding_for_label(std::string_view label);

std::string decode_as(std::string_view bytes, Encoding encoding);

// The encoding declared by a meta element in the first 1024 bytes, or none.
std::optional<Encoding> prescan(std::string_view bytes);

struct PrescanAttribute {
  std::string name;   // ASCII-lower-cased
  std::string value;  // ASCII-lower-cased
  size_t next = 0;    // position after the attribute
};
// The next attribute of a tag in the prescan window at `pos`, or none.
std::optional<PrescanAttribute> prescan_attribute(std::string_view window, size_t pos);

// The encoding named by the charset parameter of a meta content value.
std::optional<Encoding> encoding_from_content(std::string_view content);

}  // namespace html

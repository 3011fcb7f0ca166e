// Type 1 font programs: the cleartext encoding and matrix, the eexec
// encrypted private part, and the charstring interpreter that draws a
// glyph into an outline sink.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/face.h"

namespace pdf::type1 {

struct Program {
  std::array<std::string, 256> encoding;  // the built-in encoding ("" where none)
  float matrix[6] = {0.001f, 0, 0, 0.001f, 0, 0};
  std::vector<std::vector<uint8_t>> subrs;  // still encrypted
  std::unordered_map<std::string, std::vector<uint8_t>> charstrings;  // still encrypted
  int len_iv = 4;  // leading random bytes of each charstring; -1: not encrypted

  // Draws glyph `name` in character space into `sink`; false when the
  // glyph does not exist or its charstring is broken. `width` receives its
  // advance in character space.
  bool draw(const std::string& name, font::OutlineSink& sink, float* width = nullptr) const;
};

// Reads a font program (cleartext then eexec part, binary or hex, with or
// without PFB segment headers). None when no charstrings are found.
std::optional<Program> parse(std::span<const uint8_t> data);

// eexec / charstring decryption with key `r`, keeping all bytes.
std::vector<uint8_t> decrypt(std::span<const uint8_t> data, uint16_t r);

}  // namespace pdf::type1

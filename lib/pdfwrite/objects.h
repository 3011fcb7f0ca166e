// The writer's inner parts: the object file being assembled, number and
// string syntax, and the font and image records the document keeps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdfwrite/pdfwrite.h"

namespace pdfwrite {

// Appends `v` with at most three decimals and no trailing zeros.
void put_number(std::string& out, float v);
// A literal string "(...)" of bytes, escaping what PDF syntax needs.
std::string literal_string(std::string_view bytes);
// UTF-8 text as a hex string of UTF-16BE with a byte order mark.
std::string text_string(std::string_view utf8);

// The file: a header, numbered objects with their offsets, the cross
// reference table and the trailer.
class ObjectFile {
 public:
  ObjectFile();
  // Reserves the next object number.
  uint32_t reserve() {
    offsets_.push_back(0);
    return uint32_t(offsets_.size());
  }
  void object(uint32_t number, std::string_view body);
  // A stream object whose dictionary holds `dict` (without the braces) and
  // its length; with `compress` the data is flate-compressed and the filter
  // named, else `dict` names any filter the data is in already.
  void stream(uint32_t number, std::string dict, std::vector<uint8_t> data, bool compress = true);
  std::vector<uint8_t> finish(uint32_t root, uint32_t info);

 private:
  void append(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
  std::vector<uint8_t> out_;
  std::vector<size_t> offsets_;
};

struct Document::Font {
  std::shared_ptr<const font::Face> face;
  // Glyph id to the character it stands for (0xFFFFFFFF unknown).
  std::map<uint16_t, uint32_t> used;
  float advance(uint16_t glyph);  // in em
  std::map<uint16_t, float> advances;
};

struct Document::Image {
  std::vector<uint8_t> data;  // JPEG bytes, or RGB samples
  std::vector<uint8_t> alpha;  // grey soft mask samples, empty when opaque
  uint32_t width = 0, height = 0;
  uint8_t components = 3;
  bool jpeg = false;
};

// Writes the font's objects (Type0 font, CID font, descriptor, subset font
// file, ToUnicode map) and answers the Type0 font's object number.
uint32_t write_font(ObjectFile& file, const Document::Font& font, uint32_t index);

}  // namespace pdfwrite

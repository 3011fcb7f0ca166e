// PDF fonts: simple fonts (Type 1, TrueType, CFF, the standard 14 through
// installed substitutes), composite fonts with CMaps and CID maps, and
// Type 3 fonts; codes, advances, Unicode text and glyph outlines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/cmap.h"
#include "pdf/object.h"
#include "svg/path.h"

namespace font {
struct Face;
}

namespace pdf {

namespace type1 {
struct Program;
}

class Font {
 public:
  enum class Kind : uint8_t { Simple, Composite, Type3 };

  // Reads the font dictionary and its font program (or an installed
  // substitute, whose advances also serve text extraction).
  static std::shared_ptr<const Font> load(const Document& doc, const Dict& dict);
  ~Font();

  Kind kind() const { return kind_; }
  // Splits a shown string into character codes.
  void codes(std::string_view s, std::vector<CMap::Code>& out) const;
  // The advance of a code in text space per unit of font size.
  float advance(CMap::Code c) const;
  // The code's text (UTF-8), empty when unknown.
  std::string text(CMap::Code c) const;
  // Whether word spacing applies (the single-byte code 32).
  bool is_word_space(CMap::Code c) const { return c.bytes == 1 && c.code == 32; }
  // The glyph outline in text space per unit of font size, y up; null when
  // the code has none. Outlines are cached; safe to call from any thread.
  std::shared_ptr<const svg::Path> glyph(CMap::Code c) const;

  // Type 3: the glyph procedure of a code, the font matrix and resources.
  Object char_proc(CMap::Code c) const;
  const std::array<float, 6>& matrix() const { return matrix_; }
  const Object& resources() const { return resources_; }

  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  // Whether the outlines come from the font file itself.
  bool embedded() const { return embedded_; }

 private:
  Font();
  uint32_t glyph_id(CMap::Code c) const;
  Kind kind_ = Kind::Simple;
  bool embedded_ = false;
  bool vertical_ = false;
  std::array<std::string, 256> names_;  // simple fonts: glyph name per code
  std::array<float, 256> widths_{};
  std::array<bool, 256> has_width_{};
  float missing_width_ = 0;
  // Composite fonts.
  CMap encoding_;
  std::unordered_map<uint32_t, float> cid_widths_;
  float default_width_ = 1.0f;
  std::vector<uint16_t> cid_to_gid_;
  bool cid_identity_ = true;
  bool unicode_codes_ = false;  // UCS-2 / UTF-16 encodings
  std::optional<CMap> to_unicode_;
  // Glyph sources.
  std::shared_ptr<const font::Face> face_;
  std::unique_ptr<type1::Program> program_;
  bool face_is_substitute_ = false;
  bool symbolic_ = false;
  std::unordered_map<std::string, uint16_t> cff_names_;  // glyph name → glyph
  std::vector<uint16_t> cff_cid_to_gid_;
  std::array<int32_t, 256> builtin_gid_{};
  float glyph_scale_ = 0.001f;  // font units to text space
  // Type 3.
  std::array<float, 6> matrix_{0.001f, 0, 0, 0.001f, 0, 0};
  Object char_procs_;
  Object resources_;
  const Document* doc_ = nullptr;
  float ascent_ = 0.8f, descent_ = -0.2f;

  mutable std::mutex cache_mutex_;
  mutable std::unordered_map<uint64_t, std::shared_ptr<const svg::Path>> cache_;

  void read_simple(const Document& doc, const Dict& dict);
  void read_composite(const Document& doc, const Dict& dict);
  void read_descriptor(const Document& doc, const Dict& font_dict, const Dict* descriptor);
};

}  // namespace pdf

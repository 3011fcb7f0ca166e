// The text context's kept shaped pieces: an open-addressed table keyed by
// face, the bits of the size and spacings, and the piece's text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace text {

struct PositionedGlyph;

class PieceTable {
 public:
  struct Key {
    uint16_t face = 0;
    uint32_t size = 0, letter_spacing = 0, word_spacing = 0;  // the floats' bits
    std::string_view text;
  };
  struct Value {
    std::shared_ptr<const std::vector<PositionedGlyph>> glyphs;
    float width = 0, trailing_space_width = 0;
  };

  // The key's hash, worked out once for a lookup and the insertion after it.
  static uint64_t hash(const Key& key);
  const Value* find(const Key& key, uint64_t hash) const;
  // Adds a key that find did not find.
  void insert(const Key& key, uint64_t hash, Value value);
  void clear();
  // Forgets the entries whose face `gone` answers true for.
  void erase_faces(const std::function<bool(uint16_t)>& gone);
  size_t size() const { return size_; }

 private:
  struct Slot {
    uint64_t hash = 0;
    std::string text;
    uint32_t size = 0, letter_spacing = 0, word_spacing = 0;
    uint16_t face = 0;
    bool used = false;
    Value value;
  };
  static bool matches(const Slot& slot, const Key& key, uint64_t hash);
  void place(Slot&& slot);
  void grow();

  // A power of two, at least twice the entries, so that probes stay short.
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace text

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
  // Starts loading what a find of the hash reads first (its index slot), and
  // what it reads next (the entry the slot names) when the slot is in: a
  // caller with several pieces to look up starts the next ones early, so
  // that their memory is on its way while it works on the current one.
  void prefetch_slot(uint64_t hash) const;
  void prefetch_entry(uint64_t hash) const;
  // Adds a key that find did not find.
  void insert(const Key& key, uint64_t hash, Value value);
  // The glyphs moved into the room the arrays of this filling of the table
  // share, for an insert: the pieces holding them then count their holds on
  // one counter, which stays in cache, instead of each on its own array's.
  // Clearing the table starts new room; the old goes with its last holder.
  std::shared_ptr<const std::vector<PositionedGlyph>> keep(std::vector<PositionedGlyph> glyphs);
  void clear();
  // Forgets the entries whose face `gone` answers true for.
  void erase_faces(const std::function<bool(uint16_t)>& gone);
  size_t size() const { return size_; }

 private:
  // The entries live in fixed chunks that never move, their texts side by
  // side in one byte array; the probed index holds only the high half of each
  // entry's hash and its number, so that growing it rewrites a few bytes per
  // entry and touches little memory. An entry keeps the first eight bytes of
  // its text (most pieces are words no longer than that), so that matching
  // one reads the text array only for longer pieces; its 64 bytes are one
  // cache line.
  struct alignas(64) Entry {
    uint64_t hash = 0;
    uint64_t head = 0;  // the text's first eight bytes, zero past its end
    uint32_t text_at = 0, text_size = 0;
    uint32_t size = 0, letter_spacing = 0, word_spacing = 0;
    uint16_t face = 0;
    Value value;
  };
  static constexpr size_t kChunkBits = 8;
  static constexpr size_t kChunk = size_t(1) << kChunkBits;

  const Entry& entry(size_t n) const { return chunks_[n >> kChunkBits][n & (kChunk - 1)]; }
  Entry& entry(size_t n) { return chunks_[n >> kChunkBits][n & (kChunk - 1)]; }
  bool matches(const Entry& e, const Key& key, uint64_t hash) const;
  void index_entry(size_t n);
  void grow_index();
  void append(const Key& key, uint64_t hash, Value value);

  // A power of two, at least twice the entries, so that probes stay short.
  // 0 is a free slot, else the hash's high half over the entry's number + 1.
  struct GlyphStore;
  std::shared_ptr<GlyphStore> store_;
  std::vector<uint64_t> index_;
  std::vector<std::unique_ptr<Entry[]>> chunks_;
  std::string texts_;
  size_t size_ = 0;
};

}  // namespace text

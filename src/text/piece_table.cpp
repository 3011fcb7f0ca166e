/*
 * Keeps shaped pieces in numbered entries and finds them by linear probing from the low bits of a
 * 64-bit hash. An insert appends the entry and its text, then files its number in the index, which
 * doubles before it is more than half full. Entries leave only by clearing or by a rebuild without
 * them, so a free slot ends a probe. Callers must pass the hash computed from that same key.
 */
#include "text/piece_table.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "text/context.h"

namespace text {

// A deque: the arrays never move while more are added.
struct PieceTable::GlyphStore {
  std::deque<std::vector<PositionedGlyph>> arrays;
};

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t mix(uint64_t h, uint64_t v) {
  h = (h ^ v) * kMultiplier;
  return h ^ (h >> 29);
}

uint64_t hash_half(uint64_t hash) { return hash & 0xFFFFFFFF00000000ull; }

// The `n` (at most 8) bytes at `p` as a little-endian number, zero above
// them, read in two loads that may overlap (where they do, both hold the same
// bytes) instead of a copy of a length known only at run time.
uint64_t load_short(const char* p, size_t n) {
  if (n >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    // With n = 5, lo holds bytes 0 to 3 and hi bytes 1 to 4; the shift by 8 bits lays bytes 1 to 3
    // over themselves.
    return lo | uint64_t(hi) << (8 * (n - 4));
  }
  if (n >= 2) {
    uint16_t lo, hi;
    std::memcpy(&lo, p, 2);
    std::memcpy(&hi, p + n - 2, 2);
    return lo | uint64_t(hi) << (8 * (n - 2));
  }
  return n == 1 ? static_cast<unsigned char>(*p) : 0;
}

// The first eight bytes of a text, which an entry keeps beside its key.
uint64_t head_of(std::string_view text) { return load_short(text.data(), std::min<size_t>(text.size(), 8)); }

}  // namespace

// Eight bytes of text at a time: pieces are words, mostly shorter than that.
uint64_t PieceTable::hash(const Key& key) {
  uint64_t h = mix(uint64_t(key.face) << 32 | key.size, uint64_t(key.letter_spacing) << 32 | key.word_spacing);
  const char* p = key.text.data();
  size_t n = key.text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    h = mix(h, v);
  }
  // The tail is padded with zeros, so the length is mixed in to tell "a" from "a" followed by a
  // zero byte.
  h = mix(h, load_short(p, n) ^ uint64_t(key.text.size()) << 56);
  return h ^ (h >> 32);
}

// Only texts longer than the head the entry keeps read the table's text.
bool PieceTable::matches(const Entry& e, const Key& key, uint64_t hash) const {
  size_t n = key.text.size();
  return e.hash == hash && e.face == key.face && e.size == key.size && e.letter_spacing == key.letter_spacing &&
         e.word_spacing == key.word_spacing && e.text_size == n && e.head == head_of(key.text) &&
         (n <= 8 || std::memcmp(texts_.data() + e.text_at + 8, key.text.data() + 8, n - 8) == 0);
}

// The pointer outlives later inserts, as chunks do not move, but not clear or erase_faces.
const PieceTable::Value* PieceTable::find(const Key& key, uint64_t hash) const {
  if (index_.empty()) return nullptr;
  size_t mask = index_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t slot = index_[i];
    if (slot == 0) return nullptr;
    if (hash_half(slot) != hash_half(hash)) continue;
    const Entry& e = entry(uint32_t(slot) - 1);
    if (matches(e, key, hash)) return &e.value;
  }
}

void PieceTable::prefetch_slot(uint64_t hash) const {
  if (!index_.empty()) __builtin_prefetch(&index_[hash & (index_.size() - 1)]);
}

void PieceTable::prefetch_entry(uint64_t hash) const {
  if (index_.empty()) return;
  // Looks at the first slot only: an entry that a collision pushed further along is not
  // prefetched.
  uint64_t slot = index_[hash & (index_.size() - 1)];
  if (slot != 0 && hash_half(slot) == hash_half(hash)) __builtin_prefetch(&entry(uint32_t(slot) - 1));
}

void PieceTable::index_entry(size_t n) {
  uint64_t hash = entry(n).hash;
  size_t mask = index_.size() - 1;
  size_t i = hash & mask;
  while (index_[i] != 0) i = (i + 1) & mask;
  // The + 1 keeps entry 0 from reading as a free slot when its hash's high half is zero.
  index_[i] = hash_half(hash) | uint64_t(n + 1);
}

void PieceTable::grow_index() {
  index_.assign(index_.empty() ? 64 : index_.size() * 2, 0);
  for (size_t n = 0; n < size_; ++n) index_entry(n);
}

void PieceTable::append(const Key& key, uint64_t hash, Value value) {
  static_assert(sizeof(Entry) == 64);
  if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<Entry[]>(kChunk));
  Entry& e = entry(size_);
  e = Entry{hash,     head_of(key.text),  uint32_t(texts_.size()), uint32_t(key.text.size()), key.size,
            key.letter_spacing, key.word_spacing, key.face,               std::move(value)};
  texts_.append(key.text);
  ++size_;
}

void PieceTable::insert(const Key& key, uint64_t hash, Value value) {
  append(key, hash, std::move(value));
  // 32 entries half fill 64 slots; the 33rd gives 66 > 64, so the index grows to 128, and growing
  // files the new entry too.
  if (size_ * 2 > index_.size()) {
    grow_index();
  } else {
    index_entry(size_ - 1);
  }
}

std::shared_ptr<const std::vector<PositionedGlyph>> PieceTable::keep(std::vector<PositionedGlyph> glyphs) {
  if (!store_) store_ = std::make_shared<GlyphStore>();
  std::vector<PositionedGlyph>& kept = store_->arrays.emplace_back(std::move(glyphs));
  // Points at one array but shares ownership of the whole store, so one held piece keeps all
  // arrays of its filling alive.
  return std::shared_ptr<const std::vector<PositionedGlyph>>(store_, &kept);
}

void PieceTable::clear() {
  store_.reset();
  // The chunks stay for reuse, so each entry must be emptied to release its glyphs.
  for (size_t n = 0; n < size_; ++n) entry(n) = Entry{};
  std::fill(index_.begin(), index_.end(), 0);
  texts_.clear();
  size_ = 0;
}

void PieceTable::erase_faces(const std::function<bool(uint16_t)>& gone) {
  // The old chunks and text are set aside because the keys below view them while append fills new
  // ones from number 0.
  std::vector<std::unique_ptr<Entry[]>> old_chunks = std::exchange(chunks_, {});
  std::string old_texts = std::exchange(texts_, {});
  size_t old_size = std::exchange(size_, 0);
  for (size_t n = 0; n < old_size; ++n) {
    Entry& e = old_chunks[n >> kChunkBits][n & (kChunk - 1)];
    if (gone(e.face)) continue;
    Key key{e.face, e.size, e.letter_spacing, e.word_spacing,
            std::string_view(old_texts).substr(e.text_at, e.text_size)};
    append(key, e.hash, std::move(e.value));
  }
  // Survivors are renumbered: with entry 1 of 0, 1 and 2 gone, 2 becomes 1. The index size still
  // suffices for fewer entries.
  std::fill(index_.begin(), index_.end(), 0);
  for (size_t n = 0; n < size_; ++n) index_entry(n);
}

}  // namespace text

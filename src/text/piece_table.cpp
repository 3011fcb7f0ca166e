#include "text/piece_table.h"

#include <cstring>
#include <utility>

namespace text {

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t mix(uint64_t h, uint64_t v) {
  h = (h ^ v) * kMultiplier;
  return h ^ (h >> 29);
}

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
  uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  h = mix(h, tail ^ uint64_t(key.text.size()) << 56);
  return h ^ (h >> 32);
}

bool PieceTable::matches(const Slot& slot, const Key& key, uint64_t hash) {
  return slot.hash == hash && slot.face == key.face && slot.size == key.size &&
         slot.letter_spacing == key.letter_spacing && slot.word_spacing == key.word_spacing && slot.text == key.text;
}

const PieceTable::Value* PieceTable::find(const Key& key, uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.used) return nullptr;
    if (matches(slot, key, hash)) return &slot.value;
  }
}

void PieceTable::place(Slot&& slot) {
  size_t mask = slots_.size() - 1;
  size_t i = slot.hash & mask;
  while (slots_[i].used) i = (i + 1) & mask;
  slots_[i] = std::move(slot);
  ++size_;
}

void PieceTable::grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 64 : slots_.size() * 2));
  size_ = 0;
  for (Slot& slot : old)
    if (slot.used) place(std::move(slot));
}

void PieceTable::insert(const Key& key, uint64_t hash, Value value) {
  if ((size_ + 1) * 2 > slots_.size()) grow();
  place(Slot{hash, std::string(key.text), key.size, key.letter_spacing, key.word_spacing, key.face, true,
             std::move(value)});
}

void PieceTable::clear() {
  for (Slot& slot : slots_)
    if (slot.used) slot = Slot{};
  size_ = 0;
}

void PieceTable::erase_faces(const std::function<bool(uint16_t)>& gone) {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size()));
  size_ = 0;
  for (Slot& slot : old)
    if (slot.used && !gone(slot.face)) place(std::move(slot));
}

}  // namespace text

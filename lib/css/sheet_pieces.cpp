// Parsing a sheet text piece by piece, reusing the pieces parsed before.
//
// A top-level rule with a block ends at its block's "}", and the rule after
// it reads from there as from the start of a text: the tokens, blocks and
// rules of the text split there are those of the pieces read alone. What a
// sheet gathers besides its rules (font faces, keyframes, @page rules) comes
// in the pieces' order. Only @import depends on the rules before it: a piece
// after the first that holds one sends the whole text to parse_stylesheet.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "css/parser.h"
#include "css/sheet_text.h"

namespace css {

namespace {

template <typename T>
void append_copies(std::vector<T>& out, const std::vector<T>& from) {
  out.insert(out.end(), from.begin(), from.end());
}

std::shared_ptr<const Stylesheet> piece_sheet(std::string_view text, const UrlResolver& resolver,
                                              SheetPieces& pieces) {
  if (auto it = pieces.read.find(text); it != pieces.read.end()) return it->second;
  if (auto it = pieces.kept.find(text); it != pieces.kept.end()) {
    auto node = pieces.kept.extract(it);
    return pieces.read.insert(std::move(node)).position->second;
  }
  auto sheet = std::make_shared<const Stylesheet>(parse_stylesheet(text, resolver));
  pieces.read.emplace(std::string(text), sheet);
  return sheet;
}

}  // namespace

void SheetPieces::sweep() {
  kept = std::move(read);
  read.clear();
}

namespace {

// The ends and pieces of `text`, taking those of `last` where the texts
// agree. The reading starts again at the last rule end before the first
// changed byte (the scan there is as at the start of a text and has read
// only bytes before it) and stops at the first rule end in the common end
// that lands on a rule end of the old text: the same bytes follow both, so
// the rest of the split is the old one moved.
PieceSplit split_text(std::string_view text, const UrlResolver& resolver, SheetPieces& pieces, PieceSplit* last) {
  PieceSplit out;
  std::string_view old;
  if (last) old = last->text;
  const size_t most = std::min(old.size(), text.size());
  const size_t head = std::mismatch(text.begin(), text.begin() + most, old.begin()).first - text.begin();
  // The common end, compared a block at a time, then byte by byte.
  size_t tail = 0;
  constexpr size_t kBlock = 64;
  while (most - head - tail >= kBlock &&
         std::memcmp(text.data() + text.size() - tail - kBlock, old.data() + old.size() - tail - kBlock, kBlock) == 0) {
    tail += kBlock;
  }
  while (tail < most - head && text[text.size() - 1 - tail] == old[old.size() - 1 - tail]) ++tail;
  size_t kept = 0;
  if (last) {
    while (kept < last->ends.size() && last->ends[kept] <= head) ++kept;
    out.ends.assign(last->ends.begin(), last->ends.begin() + kept);
    out.pieces.assign(last->pieces.begin(), last->pieces.begin() + kept);
  }
  size_t from = kept > 0 ? out.ends.back() : 0;
  // Where the old split is taken up again: its index of the rule end met.
  size_t resume = SIZE_MAX;
  const size_t common_from = text.size() - tail;
  size_t old_at = kept;
  sheet_rule_ends(text, from, [&](size_t end) {
    if (last && end >= common_from) {
      const size_t in_old = end - text.size() + old.size();
      while (old_at < last->ends.size() && last->ends[old_at] < in_old) ++old_at;
      if (old_at < last->ends.size() && last->ends[old_at] == in_old) {
        resume = old_at;
        return false;
      }
    }
    out.pieces.push_back(piece_sheet(text.substr(from, end - from), resolver, pieces));
    out.ends.push_back(end);
    from = end;
    return true;
  });
  if (resume != SIZE_MAX) {
    // The piece up to the end met, then the old ones after it.
    const size_t end = last->ends[resume] + text.size() - old.size();
    out.pieces.push_back(piece_sheet(text.substr(from, end - from), resolver, pieces));
    out.ends.push_back(end);
    for (size_t i = resume + 1; i < last->ends.size(); ++i) out.ends.push_back(last->ends[i] + text.size() - old.size());
    out.pieces.insert(out.pieces.end(), last->pieces.begin() + resume + 1, last->pieces.end());
  } else if (from < text.size()) {
    out.pieces.push_back(piece_sheet(text.substr(from), resolver, pieces));
  }
  out.text = std::string(text);
  return out;
}

}  // namespace

Stylesheet parse_stylesheet_in_pieces(std::string_view text, const UrlResolver& resolver, SheetPieces& pieces,
                                      PieceSplit* last) {
  PieceSplit split = split_text(text, resolver, pieces, last);
  Stylesheet out;
  bool whole = false;
  for (size_t i = 0; i < split.pieces.size() && !whole; ++i) {
    const Stylesheet& piece = *split.pieces[i];
    if (i > 0 && !piece.imports.empty()) whole = true;
    append_copies(out.rules, piece.rules);
    append_copies(out.imports, piece.imports);
    append_copies(out.font_faces, piece.font_faces);
    append_copies(out.font_face_media, piece.font_face_media);
    append_copies(out.keyframes, piece.keyframes);
    append_copies(out.pages, piece.pages);
    out.uses_container_units |= piece.uses_container_units;
  }
  if (last) *last = std::move(split);
  if (whole) return parse_stylesheet(text, resolver);
  return out;
}

}  // namespace css

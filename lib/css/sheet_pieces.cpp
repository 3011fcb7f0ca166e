// Parsing a sheet text piece by piece, reusing the pieces parsed before.
//
// A top-level rule with a block ends at its block's "}", and the rule after
// it reads from there as from the start of a text: the tokens, blocks and
// rules of the text split there are those of the pieces read alone. What a
// sheet gathers besides its rules (font faces, keyframes, @page rules) comes
// in the pieces' order. Only @import depends on the rules before it: a piece
// after the first that holds one sends the whole text to parse_stylesheet.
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

Stylesheet parse_stylesheet_in_pieces(std::string_view text, const UrlResolver& resolver, SheetPieces& pieces) {
  std::vector<size_t> ends;
  sheet_end(text, &ends);
  if (ends.empty() || (ends.size() == 1 && ends[0] == text.size())) return parse_stylesheet(text, resolver);
  if (ends.back() != text.size()) ends.push_back(text.size());
  Stylesheet out;
  size_t from = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    std::shared_ptr<const Stylesheet> piece = piece_sheet(text.substr(from, ends[i] - from), resolver, pieces);
    from = ends[i];
    if (i > 0 && !piece->imports.empty()) return parse_stylesheet(text, resolver);
    append_copies(out.rules, piece->rules);
    append_copies(out.imports, piece->imports);
    append_copies(out.font_faces, piece->font_faces);
    append_copies(out.font_face_media, piece->font_face_media);
    append_copies(out.keyframes, piece->keyframes);
    append_copies(out.pages, piece->pages);
    out.uses_container_units |= piece->uses_container_units;
  }
  return out;
}

}  // namespace css

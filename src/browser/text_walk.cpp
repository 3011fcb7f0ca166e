/*
 * Turns a layout tree into a sequence of text fragments in a fixed order, and splits a fragment
 * into characters that pair one to one with its glyphs.
 */
#include "browser/text_walk.h"

#include "base/utf.h"

namespace browser {

void walk_text(const layout::LayoutBox& root,
               const std::function<void(const layout::TextFragment&, const layout::LineBox&, const layout::PlacedLines&)>& visit) {
  std::vector<const layout::LayoutBox*> stack{&root};
  while (!stack.empty()) {
    const layout::LayoutBox* box = stack.back();
    stack.pop_back();
    // Nothing has been pushed for this box yet, so skipping it leaves out its whole subtree.
    if (layout::skips_contents(*box)) continue;
    std::vector<const layout::LayoutBox*> next;
    if (box->inline_layout) {
      // The lines live only for this turn of the loop, so a visitor must not keep the reference to
      // them.
      layout::PlacedLines lines = box->placed_lines();
      for (const layout::LineBox& line : lines.lines) {
        for (const layout::LineFragment& f : line.fragments) {
          if (auto* text = std::get_if<layout::TextFragment>(&f)) visit(*text, line, lines);
        }
      }
    }
    for (const layout::LayoutBox& child : box->children) next.push_back(&child);
    if (box->inline_layout) {
      for (const layout::InlineItem& item : box->inline_layout->items) {
        if (auto* atomic = std::get_if<layout::AtomicItem>(&item); atomic && atomic->box) next.push_back(atomic->box.get());
      }
    }
    // Pushed in reverse so that the first child is visited first.
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
  }
}

std::u32string fragment_chars(const layout::TextFragment& fragment) {
  std::u32string chars;
  std::string_view text = fragment.text();
  for (size_t pos = 0; pos < text.size();) chars.push_back(base::next_utf8(text, pos));
  // A ligature drawing `ffi` as one glyph gives three characters against one glyph, so the result
  // is empty.
  if (chars.size() != fragment.glyph_count) return {};
  return chars;
}

}  // namespace browser

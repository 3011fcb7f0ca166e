// The stacking-context tests painting and hit testing share.
#include "layout/paint_order.h"

#include <utility>
#include <vector>

namespace layout {

bool is_z_box(const LayoutBox& box, bool in_flex_or_grid) {
  const css::ComputedStyle& s = *box.style;
  // Tests that a z-index is present, not its value, so an explicit 0 counts too.
  return s.z_index && (s.position != 0 || in_flex_or_grid);
}

bool own_stacking_context(const LayoutBox& box) {
  if (box.anonymous) return false;
  const css::ComputedStyle& s = *box.style;
  return has_transform(s) || transform_context(box) || s.opacity < 1 || s.has_filter() || s.clip_path ||
         s.mask_gradient || s.mask_image || s.paint_contained() || s.layout_contained() ||
         (s.will_change & css::kWillChangeContext) || s.mix_blend_mode != 0 || s.isolation != 0;
}

bool has_negative_z(const LayoutBox& root) {
  std::vector<std::pair<const LayoutBox*, bool>> stack;
  auto push_contents = [&stack](const LayoutBox& box) {
    bool flag = box.kind == BoxKind::Flex || box.kind == BoxKind::Grid;
    for (const LayoutBox& child : box.children) stack.emplace_back(&child, flag);
    // Atomic inline boxes are no flex or grid items, so their z-index counts only when they are
    // positioned.
    for_each_atomic(box, [&stack](const LayoutBox& b) { stack.emplace_back(&b, false); });
  };
  // The root itself is never tested, so its own z-index or context doesn't stop the search.
  push_contents(root);
  while (!stack.empty()) {
    auto [box, flag] = stack.back();
    stack.pop_back();
    if (is_z_box(*box, flag)) {
      if (*box->style->z_index < 0) return true;
      // A -1 inside a box with z-index 2 belongs to that box's context, so its contents are
      // skipped.
      continue;
    }
    if (!own_stacking_context(*box)) push_contents(*box);
  }
  return false;
}

FlowPart flow_part(const LayoutBox& child, bool in_flex_or_grid) {
  const css::ComputedStyle& s = *child.style;
  // The order of tests matters: a positioned flex item gives Block, and a floated one that isn't
  // positioned gives Atomic, not Float.
  if (s.position != 0) return FlowPart::Block;
  if (in_flex_or_grid) return FlowPart::Atomic;
  return s.css_float != 0 ? FlowPart::Float : FlowPart::Block;
}

}  // namespace layout

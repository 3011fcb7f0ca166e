// Pointer states of a page: :hover and :active, set from the pointer.
#include "page/pointer_state.h"

namespace page {

bool set_pointer_state(Page& page, css::PointerState state, std::optional<dom::NodeId> node) {
  if (!page.document || page.document->is_borrowed()) return false;
  // An unchanged state ends here, so moving within one element costs no restyle or repaint. The
  // tree's mutable borrow ends with this condition, before the render state is borrowed.
  if (!css::set_pointer_state(*page.document->borrow_mut(), state, node)) return false;
  if (page.render && !page.render->is_borrowed()) {
    auto render = page.render->borrow_mut();
    if (!render->style_dirty) render->restyle_pending = true;
  }
  page.needs_repaint = true;
  return true;
}

bool hover_lost(const Page& page) {
  // False here means only that no chain could be read.
  if (!page.document || page.document->is_borrowed()) return false;
  auto doc = page.document->borrow();
  for (dom::NodeId n : doc->hover_chain) {
    if (!doc->is_connected(n)) return true;
  }
  return false;
}

}  // namespace page

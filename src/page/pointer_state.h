// What the pointer does to a page's styles: the element it is over matches
// :hover, the one the primary button holds down matches :active, and each
// move restyles only the elements whose state changed.
#pragma once

#include <optional>

#include "css/pointer_state.h"
#include "page/page.h"

namespace page {

// Puts `node` (none: nothing) in the pointer state; the page restyles what
// the change reaches and paints anew. True when the state moved. A page
// whose tree is being read keeps its state.
bool set_pointer_state(Page& page, css::PointerState state, std::optional<dom::NodeId> node);

// Whether an element of the hover chain left the document: the pointer
// then hovers what is under it now, once the page is laid out.
bool hover_lost(const Page& page);

}  // namespace page

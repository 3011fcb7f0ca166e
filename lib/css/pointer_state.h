// The pointer states :hover and :active match: which elements the pointer is
// over (or pressed), kept on the document, and the changes of state a move
// notes for the restyle.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dom/dom.h"

namespace css {

enum class PointerState : uint8_t { Hover, Active };

// The elements a pointer over `node` puts in the state, sorted by id: the
// element (the parent of a text node) and its ancestors in the flat tree (a
// slotted node's slot, a shadow root's host), and the labeled control of
// each label among them. Empty without a node, or for one not connected.
std::vector<dom::NodeId> pointer_chain(const dom::Document& doc, std::optional<dom::NodeId> node);

// Makes the chain of `node` the document's chain of that state, noting a
// change of state (ChangeLog::Kind::Pointer) for each element that entered
// or left it. False when none did.
bool set_pointer_state(dom::Document& doc, PointerState state, std::optional<dom::NodeId> node);

// The label's labeled control: the element its "for" attribute names when
// that is labelable, else without one its first labelable descendant.
std::optional<dom::NodeId> labeled_control(const dom::Document& doc, dom::NodeId label);

}  // namespace css

// Hit testing SVG documents: which elements a point of the drawing falls
// on, found by walking the tree in paint order as the renderer draws it.
#pragma once

#include <vector>

#include "svg/document.h"

namespace svg {

// The elements under `p`, a point of the drawing made through `t` (the
// fitted viewport map, as the renderer is given it), topmost first; only
// the first unless `all`. Shapes answer for their fill (by the fill rule)
// and stroke outline, text for the cells of its characters (the tspan or
// text holding them answers), each as its pointer-events value asks, and
// an instance drawn through a use element answers as that use element.
// Clip paths and the viewports of nested svg elements leave out what they
// clip; masks and opacity do not. Text is hit only with a `text` provider.
std::vector<NodeId> hit_test(const Document& doc, const Transform& t, Point p, TextProvider* text, bool all);

}  // namespace svg

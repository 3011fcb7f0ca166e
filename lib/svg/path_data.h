// SVG path data: the `d` attribute text read into a Path, with quadratic
// curves and elliptical arcs turned into cubics.
#pragma once

#include <string_view>

#include "svg/path.h"

namespace svg {

// Reads path data up to its first error and keeps every segment before it;
// data that does not start with a move (or a close) reads as an empty path.
Path parse_path_data(std::string_view text);

}  // namespace svg

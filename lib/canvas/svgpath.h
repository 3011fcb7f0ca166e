// SVG path data ("M 10 10 L 20 20 …") read into a canvas path, as Path2D's constructor takes it.
#pragma once

#include <string_view>

#include "canvas/path.h"

namespace canvas::svgpath {

// The path that the data describes, in user space. Reading stops at the first
// malformed command; what came before it is kept, so the result is never an error.
Path parse(std::string_view data);

}  // namespace canvas::svgpath

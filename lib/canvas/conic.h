// A conic gradient's table entries eight pixels at a time, with the pixels whose entry is in doubt left to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "canvas/path.h"

namespace canvas {

// The table entries (of `size` entries for t = 0..1) of the conic gradient
// (start angle, cx, cy) at the pixel centres x0 + i + 0.5, y + 0.5 for i <
// n, mapped through `inverse`: each is the entry the parameter worked out
// with std::atan2 and std::fmod gives, or -1 where the lanes cannot be sure
// of it (a point on the line through the centre, one that is not finite, or
// a parameter within a rounding of a step between entries). Answers false,
// writing nothing, without the vector unit, for a start angle so far out
// that its roundings outgrow the doubt the lanes allow for, or for a table
// of more than 1024 entries.
bool conic_entries(const Matrix& inverse, const double* geometry, size_t size, int32_t y, int32_t x0, int32_t* out,
                   size_t n);

}  // namespace canvas

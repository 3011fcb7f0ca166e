// Mesh shadings: free-form and lattice triangle meshes and Coons and
// tensor-product patch meshes, read into device-space triangles whose
// colours blend smoothly between their corners, and painted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf/object.h"
#include "svg/clip_mask.h"
#include "svg/geom.h"

namespace pdf {

struct MeshVertex {
  svg::Point p;
  float c[3] = {0, 0, 0};  // red, green and blue 0…1, or in c[0] the function's input
};

struct Mesh {
  std::vector<std::array<MeshVertex, 3>> triangles;
  bool parametric = false;  // the corners hold a function input, looked up in `table`
  float t0 = 0, t1 = 1;
  std::vector<uint32_t> table;  // parametric: 256 colours 0x00RRGGBB from t0 to t1
};

// Reads a mesh shading (types 4 to 7) from its dictionary and decoded
// data, its points mapped by `to_device`. `budget` is the number of
// triangles it may still make and shrinks by those it made; patches are
// split more coarsely when it runs low.
std::optional<Mesh> load_mesh(const Document& doc, const Dict& shading, std::span<const uint8_t> data,
                              const svg::Transform& to_device, uint64_t& budget);

// Paints the mesh's triangles over premultiplied `pixels` (width × height)
// within `rect`, at `alpha` and multiplied by `clip` when given. `work`
// shrinks by the pixels each triangle's box spans; triangles past it are
// dropped.
void paint_mesh(const Mesh& mesh, std::span<uint32_t> pixels, uint32_t width, uint32_t height,
                const svg::raster::ClipMask* clip, svg::raster::ClipRect rect, float alpha, uint64_t& work);

}  // namespace pdf

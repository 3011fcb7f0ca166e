// The chrome's pictograms, built from filled shapes at paint time: the 19
// icon kinds, the bookmark star and the saved-passwords key.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace raster {
struct Surface;
}

namespace chrome {

enum class IconKind : uint8_t {
  Back,
  Forward,
  Reload,
  Stop,
  Plus,
  Close,
  Shield,
  Lock,
  SidePanel,
  Globe,
  Clock,
  Console,
  Search,
  Star,
  Download,
  Sun,
  Reader,
  Markdown,
  Private,
};

// Draws the icon centred at (cx, cy); one icon unit is `s` pixels.
void draw_icon(raster::Surface& surface, IconKind kind, float cx, float cy, float s, uint32_t colour);

// Outline points first..end-1 of a five-pointed star, point 0 at the top tip,
// clockwise on screen; odd points lie at 0.45 of the radius.
std::vector<std::pair<float, float>> star_points(float radius, float cx, float cy, uint32_t first, uint32_t end);

// The bookmark star: filled lime with a green edge, or outlined in the
// theme's secondary colour.
void draw_star(raster::Surface& surface, float cx, float cy, float radius, bool filled, float s);

// The key glyph; `background` is the fill behind it (the key's eye).
void draw_key(raster::Surface& surface, float cx, float cy, float s, uint32_t colour, uint32_t background);

// A straight stroke from (x0, y0) to (x1, y1), `width` pixels wide, with
// square ends, drawn as one filled quadrilateral.
void fill_stroke(raster::Surface& surface, float x0, float y0, float x1, float y1, float width, uint32_t colour);

}  // namespace chrome

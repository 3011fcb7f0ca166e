// A page's painting handed out as it is made instead of drawn into pixels:
// areas filled with one colour, pictures, and word of anything painted that
// neither can carry, so that a writer can put the page into another vector
// format and draw only what it cannot express as pixels.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "pdf/image_decode.h"
#include "pdf/render.h"
#include "svg/geom.h"
#include "svg/raster.h"

namespace pdf {

class PaintSink {
 public:
  virtual ~PaintSink() = default;
  // The area the edges enclose (device space, y downwards) under `rule`
  // (svg::raster::nonzero or evenodd), filled with a premultiplied
  // 0xAARRGGBB colour, inside the clip rectangle.
  virtual void fill(const svg::raster::EdgeList& edges, uint8_t rule, uint32_t colour,
                    const svg::raster::ClipRect& clip) = 0;
  // A picture whose unit square `to_device` maps onto the page, its top row
  // at v = 1, painted with `alpha`; a stencil mask paints `colour` (premultiplied)
  // where it is set.
  virtual void image(const PageImage& picture, const svg::Transform& to_device, float alpha, uint32_t colour,
                     const svg::raster::ClipRect& clip) = 0;
  // Something was painted that neither call carries: a gradient, or paint
  // inside a clip that is no rectangle.
  virtual void unsupported() = 0;
};

// Runs page `index` at `scale` device units per PDF unit into `sink`; no
// pixels are made. The answer holds the page's size and its text runs.
base::Result<RenderedPage> paint_page(PdfViewState& state, size_t index, float scale, PaintSink& sink);

}  // namespace pdf

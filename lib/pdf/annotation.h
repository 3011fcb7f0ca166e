// Annotation appearances: the form each annotation of a page paints over
// the page content and where, with the visibility flags honoured, and a
// built appearance for text fields whose value has none.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/object.h"
#include "svg/geom.h"

namespace pdf {

class Document;
class FontCache;
struct PageInfo;

// What a page is rendered for: the screen or a printer.
enum class Intent : uint8_t { Display, Print };

struct AnnotationAppearance {
  Object form;  // a form stream (its Subtype may be missing)
  // Maps the form's bounding box, transformed by its own Matrix, onto the
  // annotation's rectangle in default user space.
  svg::Transform matrix;
};

// The page reads at most this many annotations.
inline constexpr size_t max_annotations = 5000;

// The appearances of the page's annotations in drawing order. Nothing here
// runs an action or follows a link.
std::vector<AnnotationAppearance> annotation_appearances(const Document& doc, const PageInfo& page, Intent intent,
                                                         FontCache& fonts);

}  // namespace pdf

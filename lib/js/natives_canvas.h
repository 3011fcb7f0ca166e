// The 2D canvas natives of the table N and the image helpers the canvas,
// WebGL and media natives share.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "image/budget.h"
#include "image/image.h"
#include "js/native.h"

namespace js {

// The 28 canvas natives in registration order (cvNew ... cvBlankPngUrl).
std::span<const NativeSpec> canvas_natives();
// FontFace data and the document font set: fontFaceNew, fontFaceFree,
// fontSetAdd, fontSetDelete; the document's @font-face faces: cssFontFaces,
// cssFontLoad.
std::span<const NativeSpec> font_face_natives();

// The size of a canvas surface asked for width × height: each side at most
// 16384, and 0 × 0 when that is more than 67,108,864 pixels.
std::pair<uint32_t, uint32_t> canvas_surface_size(uint32_t width, uint32_t height);

// A canvas colour string (one CSS colour, white space around it allowed) as
// red, green, blue and alpha fractions; currentcolor reads as opaque black.
std::optional<std::array<double, 4>> parse_canvas_color(std::string_view text);

// Straight RGBA bytes (4 a pixel, rows from the top) as a premultiplied
// image; none for a zero side or too few bytes.
std::optional<image::Image> image_from_rgba(std::string_view bytes, uint32_t width, uint32_t height);

// Files a picture the realm made of other pixels (a canvas snapshot, a copy,
// a received bitmap) under a new id of the realm's object counter, its bytes
// held in the realm's image budget while it lives; none when they do not fit.
std::optional<uint32_t> add_held_image(RealmState& realm, std::shared_ptr<const image::Image> img);

// The picture of a "data:" URL: base64 or percent-encoded bytes, an SVG
// document rendered at its own size (300 × 150 without one, each side within
// 1..4096) or any image format the decoders know, its bytes taken from
// `budget` while it lives; null when there is none or no room for it.
std::shared_ptr<const image::Image> image_from_data_url(image::ImageBudget& budget, std::string_view url);

// The picture of an image file's bytes, SVG or any format the decoders know,
// with the sizes and budget of image_from_data_url; null when there is none.
// `holds_html` learns whether it is an SVG document with foreignObject
// content, a picture that taints a canvas whatever its origin, unless it
// came from a data: URL.
std::shared_ptr<const image::Image> image_from_bytes(image::ImageBudget& budget, std::span<const uint8_t> bytes,
                                                     bool* holds_html = nullptr);

// Files the picture of an image URL for the realm's canvases and answers its
// id. Another origin's picture is unreadable (it taints what it is drawn on)
// unless the page asked for it with CORS (`cors`, the crossorigin attribute)
// and the server allowed the page to read it (`shared`); such a picture gets
// a readable id of its own next to the unreadable one. `crossed`: the answer
// came from or through another origin than the page's (a redirect), which
// makes the picture another origin's whatever its URL is.
uint32_t file_url_image(RealmState& realm, const std::string& url, std::shared_ptr<const image::Image> img,
                        bool cors, bool shared, bool crossed = false);

// Files the picture of an answer cvImgFetch asked for and tells the page's
// "imgFetched" hook whether the image loaded.
void deliver_image_fetch(RealmState& realm, ImageFetched& fetched);

}  // namespace js

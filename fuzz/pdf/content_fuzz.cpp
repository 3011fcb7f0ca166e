// The content-stream interpreter: the input is the content stream of a page
// whose resources hold a standard font, an image, a form that calls itself,
// a shading and tiling patterns (one drawing itself, one uncoloured),
// rendered small and in text-only mode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/render.h"

namespace {

// Pastes the input unescaped into the fourth object and builds the rest of the file around it.
// Zero bytes survive because the std::string carries its own length.
std::string file_around(const std::string& content) {
  // Position decides the object number: entry i is written as object i + 1, so the content stream
  // at index 3 is what "/Contents 4 0 R" names. Inserting or moving an entry means renumbering
  // each "N 0 R" here and the /Root in the trailer. The content's /Length leaves out the newline
  // before endstream: a 5-byte input gives /Length 5.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] >>",
      "<< /Type /Page /MediaBox [0 0 120 80] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F3 8 0 R >> "
      "/XObject << /Im 6 0 R /Fm 7 0 R >> /Shading << /Sh 9 0 R >> /ExtGState << /G << /ca 0.5 /LW 3 >> >> "
      "/Pattern << /P 11 0 R /U 12 0 R >> /ColorSpace << /C [/Pattern /DeviceRGB] >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 >>\nstream\n"
      "abcdefghijkl\nendstream",
      "<< /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Fm 7 0 R >> >> /Length 9 >>\nstream\n/Fm Do f\n"
      "\nendstream",
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 10 0 R >> /Encoding << "
      "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [100] >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
      "<< /Length 20 >>\nstream\n0 0 50 50 re f (a) Tj\nendstream",
      "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 10 /YStep 10 /Resources << /Pattern << "
      "/P 11 0 R >> >> /Length 31 >>\nstream\n/Pattern cs /P scn 0 0 6 6 re f\nendstream",
      "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 5 /YStep 7 /Matrix [1 1 -1 1 0 0] "
      "/Length 12 >>\nstream\n0 0 3 3 re f\nendstream",
  };
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    // Numbering starts at 1 because PDF reserves object 0 for the head of the free list.
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  // No table: the loader's scan finds the objects.
  out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = file_around(std::string(reinterpret_cast<const char*>(data), size));
  auto doc = pdf::Document::load(std::vector<uint8_t>(file.begin(), file.end()));
  // Input bytes can upset the structure around them, so a failed load is an accepted result. The
  // empty check also guarantees that page 0 exists for the renders below.
  if (!doc || doc->pages().empty()) return 0;
  auto state = std::make_shared<pdf::PdfViewState>();
  // Pages are taken first, since the next line moves the document out of doc.
  state->pages = doc->pages();
  state->document = std::move(*doc);
  auto page = pdf::render_page(*state, 0, 0.5f, false);
  // One element per pixel. Widening width to size_t first keeps the product from being computed in
  // a narrower type. A render that yields no page passes.
  if (page && page->pixels.size() != size_t(page->width) * page->height) __builtin_trap();
  (void)pdf::render_page(*state, 0, 1.0f, true);
  return 0;
}

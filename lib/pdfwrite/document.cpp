// The document and its pages: content streams, resources, images, links,
// the outline and the file around them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/utf.h"
#include "font/face.h"
#include "image/deflate.h"
#include "image/image.h"
#include "image/inflate.h"
#include "pdfwrite/objects.h"

namespace pdfwrite {

// ---- syntax -------------------------------------------------------------------

void put_number(std::string& out, float v) {
  // PDF has no spelling for infinity or NaN.
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -32767.0f, 32767.0f);
  // The number is handled as whole thousandths: -0.5 becomes -500 and prints as "-0.5", while
  // -0.0001 rounds to 0 and prints as "0" without a sign.
  long scaled = std::lround(double(v) * 1000);
  if (scaled < 0) out.push_back('-'), scaled = -scaled;
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, scaled / 1000);
  out.append(buf, end);
  if (long frac = scaled % 1000) {
    char digits[4] = {char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10), 0};
    // The fraction is not zero here, so dropping trailing zeros stops at a digit: 500 leaves "5"
    // and 50 leaves "05".
    size_t n = 3;
    while (digits[n - 1] == '0') --n;
    out.push_back('.');
    out.append(digits, n);
  }
}

std::string literal_string(std::string_view bytes) {
  std::string out = "(";
  for (unsigned char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      out.push_back('\\');
      out.push_back(char(c));
    } else if (c < 0x20 || c >= 0x7F) {
      // Three octal digits are written even for small values, so a digit that follows in the text
      // is not read as part of the escape; 0xE9 becomes \351.
      char buf[5] = {'\\', char('0' + (c >> 6)), char('0' + (c >> 3 & 7)), char('0' + (c & 7)), 0};
      out.append(buf, 4);
    } else {
      out.push_back(char(c));
    }
  }
  return out + ")";
}

namespace {

// Appends exactly four digits, high one first, as UTF-16 units and two-byte glyph codes both need:
// 0x2A gives 002A.
void put_hex16(std::string& out, uint32_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[v >> shift & 15]);
}

}  // namespace

// Writes a hex string of big-endian UTF-16. The leading FEFF is the byte order mark by which
// readers tell it from single-byte text, and hex digits need no escaping.
std::string text_string(std::string_view utf8) {
  std::string out = "<FEFF";
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = base::next_utf8(utf8, i);
    if (c >= 0x10000) {
      // Characters above U+FFFF take a surrogate pair: U+1F600 leaves 0xF600 here, which gives
      // D83D and DE00.
      c -= 0x10000;
      put_hex16(out, 0xD800 + (c >> 10));
      put_hex16(out, 0xDC00 + (c & 0x3FF));
    } else {
      put_hex16(out, c);
    }
  }
  return out + ">";
}

std::vector<uint8_t> flate(const uint8_t* data, size_t size) {
  // FlateDecode expects a zlib stream, so the deflate body needs this two-byte header. Read as one
  // number, 0x7801 is 30721, a multiple of 31 as zlib demands.
  std::vector<uint8_t> out = {0x78, 0x01};
  const auto body = image::deflate::compress_chunk({data, size}, true);
  out.insert(out.end(), body.begin(), body.end());
  // The checksum covers the uncompressed bytes and is stored high byte first.
  uint32_t adler = image::inflate::adler32(data, size, 1);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(adler >> shift));
  return out;
}

// ---- the object file ----------------------------------------------------------

ObjectFile::ObjectFile() { append("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"); }

void ObjectFile::object(uint32_t number, std::string_view body) {
  // The table of offsets must point at the object's number, so the position is taken before
  // anything is appended. Object numbers start at 1.
  offsets_[number - 1] = out_.size();
  append(std::to_string(number) + " 0 obj\n");
  append(body);
  append("\nendobj\n");
}

// `dict` holds the entries without their enclosing brackets. With `compress` off the data goes out
// as it is, and the caller must have named its filter in `dict`.
void ObjectFile::stream(uint32_t number, std::string dict, std::vector<uint8_t> data, bool compress) {
  if (compress) {
    data = flate(data.data(), data.size());
    dict += "/Filter/FlateDecode";
  }
  offsets_[number - 1] = out_.size();
  // /Length counts the stored bytes, so the size is read after compression.
  append(std::to_string(number) + " 0 obj\n<<" + dict + "/Length " + std::to_string(data.size()) + ">>\nstream\n");
  out_.insert(out_.end(), data.begin(), data.end());
  append("\nendstream\nendobj\n");
}

// Call this once, after the last object: it writes the table from the offsets gathered so far and
// moves the buffer out.
std::vector<uint8_t> ObjectFile::finish(uint32_t root, uint32_t info) {
  size_t xref = out_.size();
  append("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n");
  for (size_t offset : offsets_) {
    // Readers find an entry by its number, so each must be exactly 20 bytes: ten digits, five
    // digits, the letter, the spaces and the newline. The 21st byte of the buffer is for the
    // terminator.
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    append(std::string_view(line, 20));
  }
  append("trailer\n<</Size " + std::to_string(offsets_.size() + 1) + "/Root " + std::to_string(root) + " 0 R/Info " +
         std::to_string(info) + " 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return std::move(out_);
}

// ---- paths --------------------------------------------------------------------

namespace {

void put_point(std::string& out, float x, float y) {
  put_number(out, x);
  out.push_back(' ');
  put_number(out, y);
  out.push_back(' ');
}

// The control distance of a cubic Bézier quarter ellipse, as a fraction of its radius.
constexpr float kQuarter = 0.5522848f;

}  // namespace

void Path::move_to(float x, float y) { put_point(ops_, x, y), ops_ += "m\n"; }
void Path::line_to(float x, float y) { put_point(ops_, x, y), ops_ += "l\n"; }
void Path::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
  put_point(ops_, x1, y1), put_point(ops_, x2, y2), put_point(ops_, x, y), ops_ += "c\n";
}
void Path::close() { ops_ += "h\n"; }

void Path::rect(float x, float y, float w, float h) {
  put_point(ops_, x, y);
  put_point(ops_, w, h);
  ops_ += "re\n";
}

// radii[0] belongs to the corner (x, y), radii[1] to (x + w, y), radii[2] to (x + w, y + h) and
// radii[3] to (x, y + h). A corner of radius 0 stays sharp and gets no curve.
void Path::rounded_rect(float x, float y, float w, float h, const float (&radii)[4]) {
  float r[4];
  // Half the shorter side is the most a radius may take, so neighbouring arcs cannot overlap: a
  // box of 100 by 30 caps them at 15. A negative size gives a limit of 0 and so a plain rectangle.
  float limit = std::min(w, h) / 2;
  for (int k = 0; k < 4; ++k) r[k] = std::clamp(radii[k], 0.0f, std::max(limit, 0.0f));
  if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) return rect(x, y, w, h);
  // Control points are measured here from the corner, not from the start of the arc: with radius
  // 10 they lie about 4.48 from it.
  float k0 = 1 - kQuarter;
  move_to(x + r[0], y);
  line_to(x + w - r[1], y);
  if (r[1] > 0) curve_to(x + w - r[1] * k0, y, x + w, y + r[1] * k0, x + w, y + r[1]);
  line_to(x + w, y + h - r[2]);
  if (r[2] > 0) curve_to(x + w, y + h - r[2] * k0, x + w - r[2] * k0, y + h, x + w - r[2], y + h);
  line_to(x + r[3], y + h);
  if (r[3] > 0) curve_to(x + r[3] * k0, y + h, x, y + h - r[3] * k0, x, y + h - r[3]);
  line_to(x, y + r[0]);
  if (r[0] > 0) curve_to(x, y + r[0] * k0, x + r[0] * k0, y, x + r[0], y);
  close();
}

// ---- pages --------------------------------------------------------------------

void Page::put(float v) {
  put_number(content_, v);
  content_.push_back(' ');
}

// The glyph string and its array must be closed before ET. Paths, clips, matrices and images may
// not stand inside a text object, so the methods writing them come through here first.
void Page::end_text() {
  if (run_open_) content_ += ">]TJ\n", run_open_ = false;
  if (in_text_) content_ += "ET\n", in_text_ = false;
}

// Writes the colour and the alpha separately, and only where they differ from what the stream
// already has in force. An empty `fill_` means that is unknown, and both are written.
void Page::set_fill(Rgba colour) {
  Rgba opaque{colour.r, colour.g, colour.b, 255};
  bool alpha_changed = !fill_ || fill_->a != colour.a;
  if (fill_ && Rgba{fill_->r, fill_->g, fill_->b, 255} == opaque && !alpha_changed) return;
  // No operator can stand inside a TJ array, so an open run ends here; glyph() then finds it
  // closed and begins another.
  if (run_open_) content_ += ">]TJ\n", run_open_ = false;
  if (!fill_ || Rgba{fill_->r, fill_->g, fill_->b, 255} != opaque) {
    put(colour.r / 255.0f), put(colour.g / 255.0f), put(colour.b / 255.0f);
    content_ += "rg\n";
  }
  // PDF's colour operators take no alpha, so it is chosen through a named graphics state that
  // finish() writes out.
  if (alpha_changed) content_ += "/Ga" + std::to_string(doc_->alpha_state(colour.a)) + " gs\n";
  fill_ = colour;
}

void Page::clip(float x, float y, float w, float h) {
  end_text();
  // A PDF clip can only be made smaller, so the previous one at this level is undone first. The
  // new rectangle therefore replaces it instead of being intersected with it.
  if (clipped_) content_ += "Q\n";
  content_ += "q\n";
  put(x), put(y), put(w), put(h);
  // W takes effect with the next painting operator, and n is the one that paints nothing.
  content_ += "re W n\n";
  clipped_ = true;
  forget_state();
}

void Page::forget_state() {
  // Q brought back the colours, the line width and the text rendering
  // mode of before the q.
  fill_.reset();
  // An empty colour and a width that no glyph can ask for make the next use write these settings
  // out again.
  stroke_.reset();
  stroke_width_ = -1;
  text_mode_ = 0;
}

void Page::unclip() {
  end_text();
  if (clipped_) content_ += "Q\n", forget_state();
  clipped_ = false;
}

void Page::transform(const std::array<float, 6>& matrix) {
  end_text();
  content_ += "q\n";
  // The linear part with six decimals: three would move the far side of a
  // slightly rotated box by a visible fraction of a point.
  for (int k = 0; k < 4; ++k) {
    float v = std::isfinite(matrix[k]) ? std::clamp(matrix[k], -32767.0f, 32767.0f) : 0;
    char buf[32];
    // Trailing zeros go, then a bare point: 0.250000 becomes "0.25" and 1.000000 becomes "1". The
    // point ends the loop, so 100.000000 keeps the zeros of its whole part.
    int n = std::snprintf(buf, sizeof buf, "%.6f", double(v));
    while (n > 1 && buf[n - 1] == '0') --n;
    if (n > 1 && buf[n - 1] == '.') --n;
    content_.append(buf, size_t(n)), content_ += ' ';
  }
  put(matrix[4]), put(matrix[5]);
  content_ += "cm\n";
  // The outer level's flag is put aside, so that a clip set inside the transform has its own q and
  // does not close the transform's. The outer clip stays in force meanwhile.
  transforms_.push_back(clipped_);
  clipped_ = false;
}

void Page::end_transform() {
  if (transforms_.empty()) return;
  // The inner clip's q was written last and must be closed before the transform's own.
  unclip();
  content_ += "Q\n";
  clipped_ = transforms_.back();
  transforms_.pop_back();
  forget_state();
}

void Page::fill(const Path& path, Rgba colour, bool even_odd) {
  // Returning before end_text() lets an open text run go on when there is nothing to paint.
  if (path.empty() || colour.a == 0) return;
  end_text();
  set_fill(colour);
  content_ += path.ops();
  content_ += even_odd ? "f*\n" : "f\n";
}

// In PDF, mode 0 fills the glyphs, 2 fills and strokes them, and 3 paints nothing.
void Page::set_text_mode(int mode) {
  if (text_mode_ != mode) content_ += std::to_string(mode) + " Tr\n", text_mode_ = mode;
}

void Page::set_text_stroke(bool bold, Rgba colour, float size) {
  set_text_mode(bold ? 2 : 0);
  if (!bold) return;
  // Alpha is left out of the comparison because it is not part of RG: the state chosen by
  // set_fill() sets it for strokes and fills alike.
  Rgba opaque{colour.r, colour.g, colour.b, 255};
  if (stroke_ != opaque) {
    put(colour.r / 255.0f), put(colour.g / 255.0f), put(colour.b / 255.0f);
    content_ += "RG\n";
    stroke_ = opaque;
  }
  // The rasteriser widens such glyphs by a 24th of their size.
  float width = size / 24;
  if (stroke_width_ != width) {
    put(width);
    content_ += "w\n";
    stroke_width_ = width;
  }
}

void Page::glyph(FontId font, uint16_t glyph, std::optional<uint32_t> character, float size, float x, float y,
                 Rgba colour, uint8_t synthetic) {
  // The negated comparison turns away NaN as well. A glyph dropped here is not recorded as used by
  // its font.
  if (colour.a == 0 || !(size > 0)) return;
  Document::Font& f = doc_->font(font);
  // 0xFFFFFFFF stands for a glyph whose character is not known. A later call may fill it in, but
  // the first character given stays.
  auto [slot, fresh] = f.used.emplace(glyph, character.value_or(0xFFFFFFFF));
  if (!fresh && slot->second == 0xFFFFFFFF && character) slot->second = *character;
  set_fill(colour);
  if (!in_text_) content_ += "BT\n", in_text_ = true;
  // A glyph far from where the last one ended starts a run of its own: a
  // long jump in a TJ array would pass what its numbers can hold.
  bool same_run = run_open_ && run_font_ == font && run_size_ == size && run_y_ == y &&
                  run_synthetic_ == synthetic && std::fabs(run_pen_ - x) < size * 20;
  // The colour needs no comparison, since set_fill() has already closed the run if it changed.
  if (same_run) {
    // Numbers in a TJ array are thousandths of the font size and move the pen back: at size 10, a
    // pen at 105 and a glyph at 107 give -200, which is 2 units forward.
    float gap = (run_pen_ - x) * 1000 / size;
    if (std::fabs(gap) >= 0.5f) {
      content_ += '>';
      put_number(content_, gap);
      content_ += '<';
    }
  } else {
    if (run_open_) content_ += ">]TJ\n";
    // The remembered font counts only while a run is open, because a Q written since then may have
    // brought back an earlier one.
    if (!run_open_ || run_font_ != font || run_size_ != size) {
      content_ += "/F" + std::to_string(font) + " ";
      put(size);
      content_ += "Tf\n";
    }
    if (synthetic & kInvisible) set_text_mode(3);
    else set_text_stroke(synthetic & kSyntheticBold, colour, size);
    // Text space runs upwards while the page runs downwards: each run's
    // matrix turns it over again (and slants it for synthetic italics).
    content_ += synthetic & kSyntheticItalic ? "1 0 0.2 -1 " : "1 0 0 -1 ";
    // This is the run's origin on the baseline. With the slant of 0.2, a point 10 units above it
    // moves 2 units to the right.
    put(x), put(y);
    content_ += "Tm\n[<";
    run_open_ = true;
    run_font_ = font, run_size_ = size, run_y_ = y, run_synthetic_ = synthetic;
  }
  put_hex16(content_, glyph);
  // This is where the viewer's pen will stand by the font's own advance; the next glyph's x is
  // measured against it.
  run_pen_ = x + f.advance(glyph) * size;
}

void Page::image(ImageId image, float x, float y, float w, float h, float opacity, uint8_t blend) {
  // Written as negations so that NaN is refused too.
  if (!(opacity > 0) || !(w > 0) || !(h > 0)) return;
  end_text();
  content_ += "q\n";
  uint8_t alpha = uint8_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255));
  if (blend > 15) blend = 0;
  if (alpha < 255 || blend != 0) content_ += "/Ga" + std::to_string(doc_->alpha_state(alpha, blend)) + " gs\n";
  // The image's unit square runs upwards: place its top row at y.
  put(w), content_ += "0 0 ", put(-h), put(x), put(y + h);
  // For y = 100 and h = 50 the matrix puts the image's lower edge at 150 and its upper edge at
  // 100. The Q returns to the state the tracked colours describe, so forget_state() is not needed.
  content_ += "cm\n/Im" + std::to_string(image) + " Do\nQ\n";
}

void Page::link(float x, float y, float w, float h, std::string uri) {
  links_.push_back({x, y, w, h, std::move(uri)});
}

void Page::link_to(float x, float y, float w, float h, uint32_t page, float target_y) {
  // The empty address is how finish() recognises a link to a page of this document.
  links_.push_back({x, y, w, h, {}, page, target_y});
}

// ---- the document -------------------------------------------------------------

float Document::Font::advance(uint16_t glyph) {
  // The face is asked once per glyph, and the result is kept as a fraction of the em. Without a
  // valid units_per_em the advance stays 0.
  auto [it, fresh] = advances.emplace(glyph, 0.0f);
  if (fresh && face->units_per_em) it->second = face->glyph_advance(glyph, {}) / face->units_per_em;
  return it->second;
}

Document::Document() = default;
Document::~Document() = default;

// Faces are compared by pointer, so the same font loaded twice gets two entries. An id is a
// position in `fonts_` and names the /F resource in content already written, so entries must keep
// their places.
FontId Document::add_font(std::shared_ptr<const font::Face> face) {
  for (size_t k = 0; k < fonts_.size(); ++k)
    if (fonts_[k]->face == face) return FontId(k);
  // Each font is held by pointer, so a reference from font() stays valid when the vector grows.
  fonts_.push_back(std::make_unique<Font>());
  fonts_.back()->face = std::move(face);
  return FontId(fonts_.size() - 1);
}

Document::Font& Document::font(FontId id) { return *fonts_.at(id); }

// The bytes are stored untouched. Width, height and component count must agree with them, as
// nothing here parses the JPEG.
ImageId Document::add_jpeg(std::vector<uint8_t> bytes, uint32_t width, uint32_t height, uint8_t components) {
  auto im = std::make_unique<Image>();
  im->data = std::move(bytes);
  im->width = width, im->height = height, im->components = components, im->jpeg = true;
  images_.push_back(std::move(im));
  return ImageId(images_.size() - 1);
}

ImageId Document::add_pixels(const image::Image& pixels) {
  auto im = std::make_unique<Image>();
  im->width = pixels.width, im->height = pixels.height;
  size_t n = size_t(pixels.width) * pixels.height;
  im->data.resize(n * 3);
  bool opaque = true;
  // A first pass settles whether an alpha plane is needed; a fully opaque image gets no soft mask.
  for (size_t i = 0; i < n; ++i) opaque = opaque && (pixels.pixels[i] >> 24) == 255;
  if (!opaque) im->alpha.resize(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = pixels.pixels[i], a = p >> 24;
    uint32_t rgb[3] = {p >> 16 & 255, p >> 8 & 255, p & 255};
    // Stored premultiplied: the colour under a partial alpha is taken back out.
    for (int c = 0; c < 3; ++c) {
      // With alpha 128, a stored 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 is left out to
      // avoid dividing by zero, and the minimum catches colours larger than their alpha.
      uint32_t v = a == 255 || a == 0 ? rgb[c] : std::min<uint32_t>(255, (rgb[c] * 255 + a / 2) / a);
      im->data[i * 3 + size_t(c)] = uint8_t(v);
    }
    if (!opaque) im->alpha[i] = uint8_t(a);
  }
  images_.push_back(std::move(im));
  return ImageId(images_.size() - 1);
}

// Closes whatever is still open, so that each q has its Q, and compresses the content once.
// Anything drawn on the page afterwards does not reach the file.
void Page::seal() {
  if (sealed_) return;
  while (!transforms_.empty()) end_transform();
  unclip();
  end_text();
  // One matrix turns the page's downward y into PDF's upward one.
  std::string head = "1 0 0 -1 0 ";
  // With a height of 800, a point at y = 100 lands at 700.
  put_number(head, height_);
  head += " cm\n";
  std::vector<uint8_t> data(head.begin(), head.end());
  data.insert(data.end(), content_.begin(), content_.end());
  // Swapping with an empty string gives the memory back, which clear() need not do.
  std::string().swap(content_);
  sealed_ = flate(data.data(), data.size());
}

Page& Document::add_page(float width, float height) {
  // Only the newest page may still be drawn on. Sealing the one before it means that just one
  // page's content is held uncompressed.
  if (!pages_.empty()) pages_.back()->seal();
  pages_.push_back(std::unique_ptr<Page>(new Page(*this, width, height)));
  return *pages_.back();
}

void Document::add_outline(std::string title, uint32_t level, uint32_t page, float y) {
  // Level 0 is kept for the root of the tree that finish() builds.
  outline_.push_back({std::move(title), std::max<uint32_t>(level, 1), page, y});
}

// Equal states share one entry. The index becomes the /Ga name in content streams, so states are
// only ever appended.
uint32_t Document::alpha_state(uint8_t alpha, uint8_t blend) {
  const AlphaState state{alpha, blend};
  auto it = std::find(alphas_.begin(), alphas_.end(), state);
  if (it != alphas_.end()) return uint32_t(it - alphas_.begin());
  alphas_.push_back(state);
  return uint32_t(alphas_.size() - 1);
}

namespace {

std::string ref(uint32_t n) { return std::to_string(n) + " 0 R"; }

uint32_t write_image(ObjectFile& file, const Document::Image& im) {
  uint32_t number = file.reserve();
  std::string dict = "/Type/XObject/Subtype/Image/Width " + std::to_string(im.width) + "/Height " +
                     std::to_string(im.height) + "/BitsPerComponent 8";
  if (im.jpeg) {
    dict += im.components == 1 ? "/ColorSpace/DeviceGray" : im.components == 4 ? "/ColorSpace/DeviceCMYK" : "/ColorSpace/DeviceRGB";
    // Each 1 0 pair inverts a channel, as the four-component JPEG is taken to store its inks the
    // other way round.
    if (im.components == 4) dict += "/Decode[1 0 1 0 1 0 1 0]";
    // The JPEG bytes already are what DCTDecode expects, so they are not compressed a second time.
    file.stream(number, dict + "/Filter/DCTDecode", im.data, false);
    return number;
  }
  if (!im.alpha.empty()) {
    // The alpha plane becomes a grey image object of its own, which the colour image refers to.
    uint32_t mask = file.reserve();
    file.stream(mask,
                "/Type/XObject/Subtype/Image/Width " + std::to_string(im.width) + "/Height " +
                    std::to_string(im.height) + "/BitsPerComponent 8/ColorSpace/DeviceGray",
                im.alpha);
    dict += "/SMask " + ref(mask);
  }
  file.stream(number, dict + "/ColorSpace/DeviceRGB", im.data);
  return number;
}

// The outline tree: each entry's parent is the last entry before it with a
// lower level (or the root).
struct OutlineNode {
  std::vector<size_t> children;
  uint32_t number = 0;
};

// Writes the entries below one node, depth first. The nodes must all have their object numbers
// beforehand, because /Next, /First and /Last point at objects that are written later.
void write_outline_items(ObjectFile& file, const std::vector<OutlineNode>& nodes,
                         const std::vector<std::string>& bodies, size_t parent_index, uint32_t parent_number) {
  const std::vector<size_t>& kids = nodes[parent_index].children;
  for (size_t k = 0; k < kids.size(); ++k) {
    const OutlineNode& n = nodes[kids[k]];
    std::string body = "<<" + bodies[kids[k]] + "/Parent " + ref(parent_number);
    if (k > 0) body += "/Prev " + ref(nodes[kids[k - 1]].number);
    if (k + 1 < kids.size()) body += "/Next " + ref(nodes[kids[k + 1]].number);
    if (!n.children.empty()) {
      // A negative count shows the entry closed. Its children are written closed as well, so only
      // the direct ones are counted.
      body += "/First " + ref(nodes[n.children.front()].number) + "/Last " + ref(nodes[n.children.back()].number) +
              "/Count -" + std::to_string(n.children.size());
    }
    file.object(n.number, body + ">>");
    write_outline_items(file, nodes, bodies, kids[k], n.number);
  }
}

}  // namespace

// Writes the shared resources first, then the pages with their links, the outline and the catalog.
// Each page's compressed content is moved out on the way, so call it once, when drawing is over.
std::vector<uint8_t> Document::finish() {
  ObjectFile file;
  uint32_t catalog = file.reserve(), pages_root = file.reserve(), info = file.reserve();
  std::vector<uint32_t> page_numbers;
  // Page numbers are handed out before anything is written, so that a link can point at a page
  // further on.
  for (size_t k = 0; k < pages_.size(); ++k) page_numbers.push_back(file.reserve());

  // One dictionary serves all pages, which makes the /F, /Im and /Ga numbers document-wide. It can
  // go out before the last page is sealed, because sealing asks for no new font, image or alpha
  // state.
  std::string resources = "<<";
  if (!fonts_.empty()) {
    resources += "/Font<<";
    for (size_t k = 0; k < fonts_.size(); ++k)
      resources += "/F" + std::to_string(k) + " " + ref(write_font(file, *fonts_[k], uint32_t(k)));
    resources += ">>";
  }
  if (!images_.empty()) {
    resources += "/XObject<<";
    for (size_t k = 0; k < images_.size(); ++k) resources += "/Im" + std::to_string(k) + " " + ref(write_image(file, *images_[k]));
    resources += ">>";
  }
  if (!alphas_.empty()) {
    resources += "/ExtGState<<";
    // The order is that of the `blend` numbers given to Page::image(), which replaces those above
    // 15 with 0.
    static const char* const kBlendModes[16] = {
        "Normal",     "Multiply",  "Screen",     "Overlay",   "Darken", "Lighten", "ColorDodge", "ColorBurn",
        "HardLight", "SoftLight", "Difference", "Exclusion", "Hue",    "Saturation", "Color",   "Luminosity"};
    for (size_t k = 0; k < alphas_.size(); ++k) {
      std::string a;
      put_number(a, alphas_[k].alpha / 255.0f);
      // The same alpha is set for fills and strokes, so synthetic bold outlines fade together with
      // their glyphs.
      resources += "/Ga" + std::to_string(k) + "<</ca " + a + "/CA " + a;
      if (alphas_[k].blend) resources += std::string("/BM/") + kBlendModes[alphas_[k].blend];
      resources += ">>";
    }
    resources += ">>";
  }
  resources += ">>";
  uint32_t resources_number = file.reserve();
  file.object(resources_number, resources);

  auto destination = [&](uint32_t page, float y) {
    // A page number past the end leads to the last page. There must be at least one page: links
    // are reached only through a page, and the outline is skipped without any.
    uint32_t p = std::min<uint32_t>(page, uint32_t(pages_.size() - 1));
    std::string d = "[" + ref(page_numbers[p]) + "/XYZ 0 ";
    put_number(d, pages_[p]->height_ - y);
    return d + " null]";
  };

  std::string kids;
  for (size_t k = 0; k < pages_.size(); ++k) {
    Page& page = *pages_[k];
    page.seal();
    uint32_t content = file.reserve();
    // seal() has compressed this data already, hence the filter named here and no further
    // compression.
    file.stream(content, "/Filter/FlateDecode", std::move(*page.sealed_), false);
    page.sealed_.reset();
    std::string annots;
    for (const Page::Link& l : page.links_) {
      uint32_t a = file.reserve();
      std::string rect = "[";
      // Annotations are not touched by the page's flipping matrix, so y is turned over here: on a
      // page 800 high, a link at y = 100 with height 20 spans 680 to 700.
      put_number(rect, l.x), rect += ' ', put_number(rect, page.height_ - l.y - l.h), rect += ' ';
      put_number(rect, l.x + l.w), rect += ' ', put_number(rect, page.height_ - l.y), rect += ']';
      std::string action = l.uri.empty() ? "/Dest" + destination(l.page, l.target_y)
                                          : "/A<</S/URI/URI" + literal_string(l.uri) + ">>";
      file.object(a, "<</Type/Annot/Subtype/Link/Rect" + rect + "/Border[0 0 0]" + action + ">>");
      annots += ref(a) + " ";
    }
    std::string box = "[0 0 ";
    put_number(box, page.width_), box += ' ', put_number(box, page.height_), box += ']';
    std::string body = "<</Type/Page/Parent " + ref(pages_root) + "/MediaBox" + box + "/Resources " +
                       ref(resources_number) + "/Contents " + ref(content);
    if (!annots.empty()) body += "/Annots[" + annots + "]";
    file.object(page_numbers[k], body + ">>");
    kids += ref(page_numbers[k]) + " ";
  }
  file.object(pages_root, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pages_.size()) + ">>");

  std::string catalog_body = "<</Type/Catalog/Pages " + ref(pages_root);
  if (!outline_.empty() && !pages_.empty()) {
    // Node 0 is the root and outline entry k is node k + 1; `bodies` uses the same numbering.
    std::vector<OutlineNode> nodes(outline_.size() + 1);
    std::vector<std::string> bodies(outline_.size() + 1);
    std::vector<std::pair<uint32_t, size_t>> open = {{0, 0}};  // (level, node) from the root down
    for (size_t k = 0; k < outline_.size(); ++k) {
      const Outline& o = outline_[k];
      while (open.back().first >= o.level) open.pop_back();
      // For levels 1, 2, 2, 1 the second and third entries go under the first, and the fourth pops
      // back to the root. The root's level 0 is below any entry's, so it is not popped.
      nodes[open.back().second].children.push_back(k + 1);
      open.push_back({o.level, k + 1});
      nodes[k + 1].number = file.reserve();
      bodies[k + 1] = "/Title" + text_string(o.title) + "/Dest" + destination(o.page, o.y);
    }
    nodes[0].number = file.reserve();
    write_outline_items(file, nodes, bodies, 0, nodes[0].number);
    // This list cannot be empty, as the first entry has only the root before it.
    const std::vector<size_t>& top = nodes[0].children;
    file.object(nodes[0].number, "<</Type/Outlines/First " + ref(nodes[top.front()].number) + "/Last " +
                                     ref(nodes[top.back()].number) + "/Count " + std::to_string(top.size()) + ">>");
    catalog_body += "/Outlines " + ref(nodes[0].number) + "/PageMode/UseOutlines";
  }
  // The catalog has the first number reserved but is written late, since it must know whether
  // there is an outline.
  file.object(catalog, catalog_body + ">>");
  std::string info_body = "<</Producer(Larkspan)";
  if (!title_.empty()) info_body += "/Title" + text_string(title_);
  file.object(info, info_body + ">>");
  return file.finish(catalog, info);
}

}  // namespace pdfwrite

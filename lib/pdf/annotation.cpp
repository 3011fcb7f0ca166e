#include "pdf/annotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "pdf/document.h"
#include "pdf/font.h"
#include "pdf/parser.h"
#include "pdf/render.h"

namespace pdf {
namespace {

using svg::Transform;

// Annotation flags.
constexpr int64_t flag_invisible = 1, flag_hidden = 2, flag_print = 4, flag_no_view = 32;
// Field flags.
constexpr int64_t field_multiline = 1 << 12, field_password = 1 << 13, field_combo = 1 << 17, field_comb = 1 << 24;
// Parent links followed when looking up an inherited field attribute.
constexpr int max_field_depth = 32;

bool standard_subtype(std::string_view s) {
  static constexpr std::string_view known[] = {
      "Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
      "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup", "FileAttachment", "Sound", "Movie", "Widget",
      "Screen", "PrinterMark", "TrapNet", "Watermark", "3D", "Redact", "Projection", "RichMedia"};
  return std::find(std::begin(known), std::end(known), s) != std::end(known);
}

// A flags entry: its bits when it is an integer, else none set.
int64_t flags(const Object& o) { return o.type == Object::Type::Integer ? o.integer : 0; }

bool visible(const Document& doc, const Dict& annot, Intent intent) {
  int64_t f = flags(annot.get_resolved(doc, "F"));
  if (f & flag_hidden) return false;
  if (intent == Intent::Print ? !(f & flag_print) : (f & flag_no_view) != 0) return false;
  Object subtype = annot.get_resolved(doc, "Subtype");
  return !(f & flag_invisible) || standard_subtype(subtype.str());
}

// x0, y0, x1, y1 with x0 < x1 and y0 < y1, or none.
std::optional<std::array<float, 4>> box_of(const Object& o) {
  const Array* a = o.as_array();
  if (!a) return std::nullopt;
  std::vector<float> v = numbers(*a);
  if (v.size() < 4) return std::nullopt;
  std::array<float, 4> b{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
  if (!(b[2] > b[0]) || !(b[3] > b[1])) return std::nullopt;
  return b;
}

Transform matrix_of(const Document& doc, const Dict& d) {
  Object m = d.get_resolved(doc, "Matrix");
  if (!m.as_array()) return {};
  std::vector<float> v = numbers(*m.as_array());
  return v.size() >= 6 ? Transform{v[0], v[1], v[2], v[3], v[4], v[5]} : Transform{};
}

// The normal appearance: the N stream, or the state named by AS when N
// holds one stream per state.
Object normal_appearance(const Document& doc, const Dict& annot) {
  Object ap = annot.get_resolved(doc, "AP");
  const Dict* apd = ap.as_dict();
  if (!apd) return {};
  Object n = apd->get_resolved(doc, "N");
  if (n.type == Object::Type::Stream) return n;
  const Dict* states = n.as_dict();
  Object as = annot.get_resolved(doc, "AS");
  if (!states || as.type != Object::Type::Name) return {};
  Object s = states->get_resolved(doc, as.str());
  return s.type == Object::Type::Stream ? s : Object{};
}

// The matrix that takes the form's box, transformed by its Matrix, onto
// `rect`.
std::optional<Transform> placement(const Document& doc, const Dict& form, const std::array<float, 4>& rect) {
  auto bbox = box_of(form.get_resolved(doc, "BBox"));
  if (!bbox) return std::nullopt;
  svg::Box t = svg::transform_box({(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]}, matrix_of(doc, form));
  float bw = t.max_x - t.min_x, bh = t.max_y - t.min_y;
  if (!(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh)) return std::nullopt;
  float sx = (rect[2] - rect[0]) / bw, sy = (rect[3] - rect[1]) / bh;
  return Transform{sx, 0, 0, sy, rect[0] - t.min_x * sx, rect[1] - t.min_y * sy};
}

// A field attribute of a widget, looked up through its parent fields.
Object inherited(const Document& doc, const Dict& widget, std::string_view key) {
  const Dict* d = &widget;
  Object holder;
  for (int i = 0; d && i < max_field_depth; ++i) {
    if (d->get(key)) return d->get_resolved(doc, key);
    holder = d->get_resolved(doc, "Parent");
    d = holder.as_dict();
  }
  return {};
}

std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", std::isfinite(v) ? double(v) : 0.0);
  return buf;
}

std::string name_token(std::string_view name) {
  std::string out = "/";
  for (char ch : name) {
    auto c = uint8_t(ch);
    if (c > 0x20 && c < 0x7F && c != '#' && !is_delimiter(c)) {
      out += ch;
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "#%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string hex_string(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (char ch : bytes) {
    out += digits[uint8_t(ch) >> 4];
    out += digits[uint8_t(ch) & 15];
  }
  return out + ">";
}

// A text string (UTF-16 with FE FF, UTF-8 with EF BB BF, or single bytes)
// as single-byte codes of a simple font: characters above U+00FF become '?'.
std::string single_byte_text(std::string_view s) {
  std::string out;
  auto put = [&](char32_t c) { out += c <= 0xFF ? char(c) : '?'; };
  if (s.size() >= 2 && uint8_t(s[0]) == 0xFE && uint8_t(s[1]) == 0xFF) {
    for (size_t i = 2; i + 1 < s.size(); i += 2) {
      char32_t u = char32_t(uint8_t(s[i]) << 8 | uint8_t(s[i + 1]));
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) i += 2;  // the pair stands for one character
      put(u);
    }
  } else if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") {
    for (size_t i = 3; i < s.size();) put(base::next_utf8(s, i));
  } else {
    out = s;
  }
  return out;
}

// What a default appearance string ("/Helv 12 Tf 0 g") sets: the font,
// its size (0 for automatic) and the fill colour operator. Other operators
// are passed over.
struct DefaultAppearance {
  std::string font = "Helv";
  float size = 0;
  std::string colour = "0 g";
};

DefaultAppearance parse_da(std::string_view da) {
  DefaultAppearance out;
  Lexer lex({reinterpret_cast<const uint8_t*>(da.data()), da.size()});
  std::vector<Token> operands;
  for (int i = 0; i < 4096; ++i) {
    Token t = lex.next();
    if (t.kind == Token::Kind::End) break;
    if (t.kind != Token::Kind::Keyword) {
      if (operands.size() < 8) operands.push_back(std::move(t));
      continue;
    }
    std::vector<float> nums;
    for (const Token& o : operands)
      if (o.kind == Token::Kind::Integer || o.kind == Token::Kind::Real)
        nums.push_back(float(o.kind == Token::Kind::Integer ? double(o.integer) : o.real));
    if (t.text == "Tf" && operands.size() == 2 && operands[0].kind == Token::Kind::Name && nums.size() == 1) {
      out.font = operands[0].text;
      out.size = std::isfinite(nums[0]) ? std::clamp(nums[0], 0.0f, 1e4f) : 0;
    } else if ((t.text == "g" && nums.size() == 1) || (t.text == "rg" && nums.size() == 3) ||
               (t.text == "k" && nums.size() == 4)) {
      out.colour.clear();
      for (float n : nums) out.colour += number(std::clamp(n, 0.0f, 1.0f)) + " ";
      out.colour += t.text;
    }
    operands.clear();
  }
  return out;
}

// The colour operator of an MK colour array (gray, RGB or CMYK), or empty.
std::string colour_op(const Document& doc, const Dict* mk, std::string_view key, bool stroke) {
  if (!mk) return {};
  Object o = mk->get_resolved(doc, key);
  if (!o.as_array()) return {};
  std::vector<float> v = numbers(*o.as_array());
  std::string out;
  for (float c : v) out += number(std::clamp(c, 0.0f, 1.0f)) + " ";
  switch (v.size()) {
    case 1: return out + (stroke ? "G\n" : "g\n");
    case 3: return out + (stroke ? "RG\n" : "rg\n");
    case 4: return out + (stroke ? "K\n" : "k\n");
    default: return {};
  }
}

// The resources for a built appearance: the form's default resources with
// `font` present, as Helvetica when they lack it or name a font that is not
// a simple one.
// The fonts built appearances use: the document's, and Helvetica loaded
// once for all the fields that need it.
struct BuildFonts {
  FontCache& cache;
  std::shared_ptr<const Font> helvetica;
};

Dict built_resources(const Document& doc, const Dict* dr, const std::string& font, BuildFonts& fonts,
                     std::shared_ptr<const Font>& chosen) {
  Dict res = dr ? *dr : Dict{};
  Object fd = dr ? dr->get_resolved(doc, "Font") : Object{};
  if (const Dict* fdict = fd.as_dict()) {
    Object f = fdict->get_resolved(doc, font);
    if (const Dict* d = f.as_dict()) {
      chosen = fonts.cache.get(doc, *fdict->get(font), *d);
      if (chosen && chosen->kind() == Font::Kind::Simple) return res;
    }
  }
  Dict helvetica;
  helvetica.entries = {{"Type", Object::make_name("Font")},
                       {"Subtype", Object::make_name("Type1")},
                       {"BaseFont", Object::make_name("Helvetica")},
                       {"Encoding", Object::make_name("WinAnsiEncoding")}};
  if (!fonts.helvetica) fonts.helvetica = Font::load(doc, helvetica);
  chosen = fonts.helvetica;
  Dict font_res = fd.as_dict() ? *fd.as_dict() : Dict{};
  font_res.entries.insert(font_res.entries.begin(), {font, Object::make_dict(std::move(helvetica))});
  res.entries.insert(res.entries.begin(), {"Font", Object::make_dict(std::move(font_res))});
  return res;
}

float text_width(const Font& font, std::string_view text) {
  std::vector<CMap::Code> codes;
  font.codes(text, codes);
  float w = 0;
  for (const CMap::Code& c : codes) w += font.advance(c);
  return w;
}

// The lines of a field value: one, or those split at line ends for a
// multiline field.
std::vector<std::string> value_lines(const std::string& text, bool multiline) {
  if (!multiline) return {text};
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// The widget's background (MK BG) and border (MK BC, drawn when a border
// style gives its width, 1 unless it says) over a w × h box; `border` is
// set to the border width.
std::string decoration(const Document& doc, const Dict& widget, float w, float h, float& border) {
  Object mk_holder = widget.get_resolved(doc, "MK");
  const Dict* mk = mk_holder.as_dict();
  std::string out;
  border = 0;
  if (std::string bg = colour_op(doc, mk, "BG", false); !bg.empty())
    out += bg + "0 0 " + number(w) + " " + number(h) + " re f\n";
  Object bs = widget.get_resolved(doc, "BS");
  std::string bc = colour_op(doc, mk, "BC", true);
  if (bc.empty() || !bs.as_dict()) return out;
  border = 1;
  if (bs.as_dict()->get("W")) border = float(bs.as_dict()->get_resolved(doc, "W").number());
  border = std::isfinite(border) ? std::clamp(border, 0.0f, std::min(w, h) / 2) : 1;
  if (border > 0) {
    out += bc + number(border) + " w " + number(border / 2) + " " + number(border / 2) + " " + number(w - border) +
           " " + number(h - border) + " re S\n";
  }
  return out;
}

// The size of an automatic-size value: as large as the box allows, 12 for
// a multiline field, smaller when the widest line would not fit.
float auto_size(const Font& font, const std::vector<std::string>& lines, bool multiline, float w, float h,
                float border) {
  float size = multiline ? 12 : h - 2 * border;
  float widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, text_width(font, l));
  if (widest > 0) size = std::min(size, (w - 2 * (border + 2)) / widest);
  return std::max(1.0f, std::floor(size));
}

// The text operators of a comb field's value: each character centred in
// its own of `cells` equal cells across the box.
std::string comb_text(const Font& font, std::string_view text, float size, float w, float h, int64_t cells) {
  std::string out;
  const float cell = w / float(cells);
  for (size_t i = 0; i < text.size() && int64_t(i) < cells; ++i) {
    float cw = text_width(font, text.substr(i, 1)) * size;
    out += "1 0 0 1 " + number(cell * float(i) + (cell - cw) / 2) + " " + number(h / 2 - 0.4f * size) + " Tm " +
           hex_string(text.substr(i, 1)) + " Tj\n";
  }
  return out;
}

// The value of a text field or combo box shown as plain text in the
// field's default appearance, left, centred or right as its quadding says,
// over its background and border; none for other fields and for password
// fields.
std::optional<Object> built_text_appearance(const Document& doc, const Dict& widget, const Dict* acroform,
                                            const std::array<float, 4>& rect, BuildFonts& fonts) {
  Object ft = inherited(doc, widget, "FT");
  int64_t ff = flags(inherited(doc, widget, "Ff"));
  if (!(ft.is_name("Tx") && !(ff & field_password)) && !(ft.is_name("Ch") && (ff & field_combo))) return std::nullopt;
  Object da = inherited(doc, widget, "DA");
  if (da.type != Object::Type::String && acroform) da = acroform->get_resolved(doc, "DA");
  Object q = inherited(doc, widget, "Q");
  if (!q.is_number() && acroform) q = acroform->get_resolved(doc, "Q");
  Object dr = acroform ? acroform->get_resolved(doc, "DR") : Object{};
  DefaultAppearance look = parse_da(da.str());
  std::shared_ptr<const Font> font;
  Dict resources = built_resources(doc, dr.as_dict(), look.font, fonts, font);
  if (!font) return std::nullopt;

  const float w = rect[2] - rect[0], h = rect[3] - rect[1];
  const bool multiline = ff & field_multiline;
  float border = 0;
  std::string content = decoration(doc, widget, w, h, border);
  std::vector<std::string> lines = value_lines(single_byte_text(inherited(doc, widget, "V").str()), multiline);
  float size = look.size > 0 ? look.size : auto_size(*font, lines, multiline, w, h, border);
  content += "/Tx BMC\nq\n" + number(border) + " " + number(border) + " " + number(w - 2 * border) + " " +
             number(h - 2 * border) + " re W n\nBT\n" + look.colour + "\n" + name_token(look.font) + " " +
             number(size) + " Tf\n";
  const int64_t quadding = flags(q);
  const int64_t cells = flags(inherited(doc, widget, "MaxLen"));
  const bool comb = (ff & field_comb) && ft.is_name("Tx") && !multiline && cells > 0 && cells <= 10000;
  if (comb) content += comb_text(*font, lines[0], size, w, h, cells);
  for (size_t i = 0; !comb && i < lines.size() && i < 1000; ++i) {
    if (lines[i].empty()) continue;
    float lw = text_width(*font, lines[i]) * size;
    float x = quadding == 1 ? (w - lw) / 2 : quadding == 2 ? w - border - 2 - lw : border + 2;
    // One line sits a little below the middle; several go down from the top.
    float y = multiline ? h - 3 - size * float(i + 1) : h / 2 - 0.4f * size;
    content += "1 0 0 1 " + number(x) + " " + number(y) + " Tm " + hex_string(lines[i]) + " Tj\n";
  }
  content += "ET\nQ\nEMC\n";

  Stream s;
  s.dict.entries = {{"Subtype", Object::make_name("Form")},
                    {"BBox", Object::make_array({Object::make_int(0), Object::make_int(0), Object::make_real(w),
                                                 Object::make_real(h)})},
                    {"Resources", Object::make_dict(std::move(resources))}};
  s.raw.assign(content.begin(), content.end());
  return Object::make_stream(std::move(s));
}

}  // namespace

std::vector<AnnotationAppearance> annotation_appearances(const Document& doc, const PageInfo& page, Intent intent,
                                                         FontCache& fonts) {
  std::vector<AnnotationAppearance> out;
  Object annots = page.dict->get_resolved(doc, "Annots");
  const Array* list = annots.as_array();
  if (!list) return out;
  Object root = doc.trailer.get_resolved(doc, "Root");
  Object acroform = root.as_dict() ? root.as_dict()->get_resolved(doc, "AcroForm") : Object{};
  const Dict* form_dict = acroform.as_dict();
  const bool need_appearances = form_dict && form_dict->get_resolved(doc, "NeedAppearances").boolean;
  BuildFonts build_fonts{fonts, nullptr};
  for (size_t i = 0; i < list->size() && i < max_annotations; ++i) {
    Object a = doc.deref((*list)[i]);
    const Dict* d = a.as_dict();
    if (!d || !visible(doc, *d, intent)) continue;
    auto rect = box_of(d->get_resolved(doc, "Rect"));
    if (!rect) continue;
    Object form = normal_appearance(doc, *d);
    if (d->get_resolved(doc, "Subtype").is_name("Widget") && (need_appearances || form.is_null())) {
      if (auto built = built_text_appearance(doc, *d, form_dict, *rect, build_fonts)) form = std::move(*built);
    }
    if (form.type != Object::Type::Stream) continue;
    if (auto m = placement(doc, form.stream->dict, *rect)) out.push_back({std::move(form), *m});
  }
  return out;
}

}  // namespace pdf

// Family resolution: keywords, well-known family files, the installed-font
// index, aliases of other platforms' families, generic lists and fallbacks.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/utf.h"
#include "font/installed.h"

namespace font {

namespace fs = std::filesystem;

namespace {

struct KnownFamily {
  const char* family;
  std::array<const char*, 4> files;  // regular, bold, italic, bold italic
};

// Well-known families and the Debian files that provide them. The metric twins
// of the common Windows faces stand under the Windows names.
constexpr KnownFamily kKnownFamilies[] = {
    {"arial", {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
               "LiberationSans-BoldItalic.ttf"}},
    {"times new roman", {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
                         "LiberationSerif-BoldItalic.ttf"}},
    {"courier new", {"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf",
                     "LiberationMono-BoldItalic.ttf"}},
    {"dejavu sans", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
    {"dejavu serif", {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"}},
    {"dejavu sans mono", {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                          "DejaVuSansMono-BoldOblique.ttf"}},
    {"noto sans", {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSans-Italic.ttf", "NotoSans-BoldItalic.ttf"}},
    {"noto serif", {"NotoSerif-Regular.ttf", "NotoSerif-Bold.ttf", "NotoSerif-Italic.ttf", "NotoSerif-BoldItalic.ttf"}},
    {"noto sans mono", {"NotoSansMono-Regular.ttf", "NotoSansMono-Bold.ttf", "NotoSansMono-Regular.ttf",
                        "NotoSansMono-Bold.ttf"}},
};

constexpr std::array<std::array<const char*, 3>, 3> kGenericLists = {{
    {"arial", "dejavu sans", "noto sans"},
    {"times new roman", "dejavu serif", "noto serif"},
    {"noto sans mono", "dejavu sans mono", "courier new"},
}};

struct Alias {
  const char* name;
  const char* family;  // nullptr: resolve to `generic`
  uint8_t generic;
};

constexpr Alias kAliases[] = {
    {"arimo", "arial", 0}, {"helvetica", "arial", 0}, {"liberation sans", "arial", 0},
    {"times", "times new roman", 0}, {"tinos", "times new roman", 0}, {"liberation serif", "times new roman", 0},
    {"courier", "courier new", 0}, {"cousine", "courier new", 0}, {"liberation mono", "courier new", 0},
    {"inter", nullptr, 0}, {"roboto", nullptr, 0}, {"ubuntu", nullptr, 0}, {"open sans", nullptr, 0},
    {"sf pro text", nullptr, 0}, {"san francisco", nullptr, 0}, {"lucida grande", nullptr, 0},
    {"helvetica neue", nullptr, 0}, {"sf pro display", nullptr, 0}, {"segoe ui", nullptr, 0},
    {"segoe ui variable", nullptr, 0}, {"tahoma", nullptr, 0}, {"verdana", nullptr, 0}, {"calibri", nullptr, 0},
    {"palatino", nullptr, 1}, {"georgia", nullptr, 1}, {"cambria", nullptr, 1},
    {"menlo", nullptr, 2}, {"monaco", nullptr, 2}, {"sf mono", nullptr, 2}, {"fira code", nullptr, 2},
    {"fira mono", nullptr, 2}, {"ubuntu mono", nullptr, 2}, {"roboto mono", nullptr, 2},
    {"jetbrains mono", nullptr, 2}, {"source code pro", nullptr, 2}, {"consolas", nullptr, 2},
    {"lucida console", nullptr, 2},
};

// The families of the languages that have faces of their own, for the
// generic classes: the language's standard face (sans-serif, also that of
// the keywords and names that find nothing), its serif and its monospaced
// face (null: monospace keeps the one every language has).
struct LanguageFamilies {
  FaceLanguage language;
  const char* standard;
  const char* serif;
  const char* monospace;
};

constexpr LanguageFamilies kLanguageFamilies[] = {
    {FaceLanguage::kJapanese, "noto sans cjk jp", "noto serif cjk jp", "noto sans mono cjk jp"},
    {FaceLanguage::kKorean, "noto sans cjk kr", "noto serif cjk kr", nullptr},
    {FaceLanguage::kSimplifiedChinese, "noto sans cjk sc", "noto serif cjk sc", nullptr},
    {FaceLanguage::kTraditionalChinese, "noto sans cjk tc", "noto serif cjk tc", nullptr},
    {FaceLanguage::kHongKongChinese, "noto sans cjk hk", "noto serif cjk hk", nullptr},
    {FaceLanguage::kDevanagari, "noto sans devanagari", "noto serif devanagari", nullptr},
};

// Debian files tried, in order, for characters the chosen face lacks. Noto
// Sans comes before DejaVu Sans, as the font configuration ranks them for
// a character both hold (U+FFFD, Latin extensions).
constexpr const char* kFallbackFiles[] = {
    "NotoSans-Regular.ttf", "DejaVuSans.ttf", "NotoSansSymbols-Regular.ttf", "NotoSansSymbols2-Regular.ttf",
    "NotoSansCJK-Regular.ttc", "NotoSansArabic-Regular.ttf",  "NotoSansHebrew-Regular.ttf",
    "NotoSansDevanagari-Regular.ttf", "NotoSansBengali-Regular.ttf", "NotoSansTamil-Regular.ttf",
    "NotoSansThai-Regular.ttf", "NotoSansArmenian-Regular.ttf", "NotoSansGeorgian-Regular.ttf",
    "NotoSansEthiopic-Regular.ttf", "NotoSansMath-Regular.ttf",
};

// The widths of the nine classes, in percent as font configuration counts
// them: the distance between two faces' widths is measured on these.
constexpr uint32_t kClassWidths[10] = {100, 50, 63, 75, 87, 100, 113, 125, 150, 200};

uint32_t class_width(uint16_t cls) { return kClassWidths[cls >= 1 && cls <= 9 ? cls : 5]; }

// Lower is better: the style decides first, then the weight (a lighter face
// than asked for after an equally far heavier one), then the width.
uint32_t style_score(const InstalledFace& f, bool bold, bool italic, uint8_t width) {
  uint32_t target = bold ? 700 : 400;
  uint32_t weight = (f.weight > target ? f.weight - target : target - f.weight) + (f.weight < target ? 50 : 0);
  uint32_t have = class_width(f.stretch), want = class_width(width);
  uint32_t wide = have > want ? have - want : want - have;
  return (f.italic == italic ? 0 : 1u << 24) + weight * 256 + wide;
}

const InstalledFace* best_face(const std::vector<const InstalledFace*>& candidates, bool bold, bool italic,
                               uint8_t width) {
  const InstalledFace* best = nullptr;
  uint32_t best_score = 0;
  for (const InstalledFace* f : candidates) {
    uint32_t s = style_score(*f, bold, italic, width);
    // The index is in path order, so the first of equal scores has the smaller path.
    if (!best || s < best_score) best = f, best_score = s;
  }
  return best;
}

std::optional<SystemFontFile> best_of(const std::vector<const InstalledFace*>& candidates, bool bold, bool italic,
                                      uint8_t width = 5) {
  const InstalledFace* best = best_face(candidates, bold, italic, width);
  if (!best) return std::nullopt;
  return SystemFontFile{best->path, best->face_index, best->weight >= 600, best->italic};
}

// The indexed faces whose family or typographic family is `name` (lower-cased).
std::vector<const InstalledFace*> family_members(const std::string& name) {
  ensure_font_scan();
  std::vector<const InstalledFace*> out;
  for (const InstalledFace& f : installed_faces())
    if (f.family_lower == name || (f.typographic_family_lower && *f.typographic_family_lower == name))
      out.push_back(&f);
  return out;
}

// The first font file named `name` under `dirs`, in folder order.
std::optional<fs::path> find_file(const std::vector<fs::path>& dirs, const std::string& name) {
  ensure_font_scan();
  const auto& files = installed_font_files();
  for (const fs::path& dir : dirs) {
    for (const fs::path& f : files) {
      // The last component, compared in place: most files differ in it.
      std::string_view p = f.native();
      if (p.size() <= name.size() || !p.ends_with(name) || p[p.size() - name.size() - 1] != '/') continue;
      auto rel = f.lexically_relative(dir);
      if (rel.empty() || *rel.begin() == "..") continue;
      std::error_code ec;
      auto status = fs::status(f, ec);
      if (!ec && fs::exists(status) && !fs::is_directory(status)) return f;
    }
  }
  return std::nullopt;
}

std::string normalise(const std::string& raw) {
  std::string s = trim_unicode_space(raw);
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == '\'' || s[a] == '"')) ++a;
  while (b > a && (s[b - 1] == '\'' || s[b - 1] == '"')) --b;
  s = lower_unicode(trim_unicode_space(s.substr(a, b - a)));
  std::string out, piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
    piece.clear();
  };
  for (size_t pos = 0; pos < s.size();) {
    size_t at = pos;
    char32_t c = base::next_utf8(s, pos);
    if (is_unicode_space(c)) flush();
    else piece.append(s, at, pos - at);
  }
  flush();
  return out;
}

// The file of a family the well-known table names, for the style.
std::optional<SystemFontFile> known_family_file(const KnownFamily& k, bool bold, bool italic) {
  int wanted = int(bold) + 2 * int(italic);
  int order[4] = {wanted, int(bold), 2 * int(italic), 0};
  auto dirs = font_dirs();
  for (int slot : order) {
    auto found = find_file(dirs, k.files[size_t(slot)]);
    if (!found) continue;
    int first = slot;
    for (int s = 0; s < 4; ++s)
      if (std::string(k.files[size_t(s)]) == k.files[size_t(slot)]) {
        first = s;
        break;
      }
    return SystemFontFile{*found, 0, (first & 1) != 0, (first & 2) != 0};
  }
  return std::nullopt;
}

// A narrower or wider face of the family of a well-known file, when the
// family has one nearer the width asked for than the file's own.
std::optional<SystemFontFile> other_width(const SystemFontFile& known, bool bold, bool italic, uint8_t width) {
  ensure_font_scan();
  const auto& faces = installed_faces();
  auto own = std::find_if(faces.begin(), faces.end(), [&](const InstalledFace& f) {
    return f.path == known.path && f.face_index == known.face_index;
  });
  if (own == faces.end()) return std::nullopt;
  const InstalledFace* best =
      best_face(family_members(own->typographic_family_lower.value_or(own->family_lower)), bold, italic, width);
  uint32_t want = class_width(width);
  auto distance = [&](const InstalledFace& f) {
    uint32_t have = class_width(f.stretch);
    return have > want ? have - want : want - have;
  };
  if (!best || best->italic != own->italic || distance(*best) >= distance(*own)) return std::nullopt;
  return SystemFontFile{best->path, best->face_index, best->weight >= 600, best->italic};
}

}  // namespace

uint8_t width_class(float stretch) {
  // Percentages between two classes go to the one nearer normal, as other
  // browsers on font configuration do: 90% is normal, 87.5% semi-condensed.
  constexpr float kBounds[4] = {50, 62.5f, 75, 87.5f};
  for (uint8_t i = 0; i < 4; ++i)
    if (stretch <= kBounds[i]) return uint8_t(i + 1);
  if (stretch < 112.5f) return 5;
  if (stretch < 125) return 6;
  if (stretch < 150) return 7;
  return stretch < 200 ? 8 : 9;
}

std::optional<SystemFontFile> find_installed_family(const std::string& name, bool bold, bool italic, uint8_t width) {
  for (const KnownFamily& k : kKnownFamilies) {
    if (name != k.family) continue;
    auto known = known_family_file(k, bold, italic);
    if (!known || width == 5) return known;
    return other_width(*known, bold, italic, width).value_or(*known);
  }
  return best_of(family_members(name), bold, italic, width);
}

std::optional<SystemFontFile> find_generic(uint8_t generic, bool bold, bool italic) {
  if (generic > 2) generic = 0;
  uint8_t order[3] = {generic, uint8_t(generic == 0 ? 1 : 0), uint8_t(generic == 2 ? 1 : 2)};
  for (uint8_t cls : order)
    for (const char* name : kGenericLists[cls])
      if (auto f = find_installed_family(name, bold, italic)) return f;
  ensure_font_scan();
  std::vector<const InstalledFace*> all;
  for (const InstalledFace& f : installed_faces()) all.push_back(&f);
  return best_of(all, bold, italic);
}

std::optional<SystemFontFile> find_family(const std::optional<std::string>& raw, uint8_t generic, bool bold,
                                          bool italic, uint8_t width) {
  if (!raw) return find_generic(generic, bold, italic);
  std::string name = normalise(*raw);
  if (name.empty()) return find_generic(generic, bold, italic);
  if (name == "serif" || name == "ui-serif") return find_generic(1, bold, italic);
  for (const char* k : {"sans-serif", "system-ui", "ui-sans-serif", "ui-rounded", "-apple-system", "blinkmacsystemfont"})
    if (name == k) return find_generic(0, bold, italic);
  if (name == "monospace" || name == "ui-monospace") return find_generic(2, bold, italic);
  if (auto f = find_installed_family(name, bold, italic, width)) return f;
  for (const Alias& a : kAliases) {
    if (name != a.name) continue;
    if (!a.family) return find_generic(a.generic, bold, italic);
    if (auto f = find_installed_family(a.family, bold, italic, width)) return f;
    return find_generic(generic, bold, italic);
  }
  return find_generic(generic, bold, italic);
}

namespace {

// The generic keywords browsers on this system answer, with their class; 3
// is the system's interface face. Other platforms' keywords (ui-serif,
// -apple-system, ...) name nothing here and are passed over.
std::optional<uint8_t> listed_generic(const std::string& name) {
  static constexpr std::pair<std::string_view, uint8_t> kGenerics[] = {
      {"sans-serif", 0}, {"serif", 1}, {"monospace", 2}, {"cursive", 1}, {"fantasy", 1},
      {"emoji", 1},      {"math", 1},  {"fangsong", 1},  {"system-ui", 3}};
  for (auto [n, g] : kGenerics)
    if (name == n) return g;
  return std::nullopt;
}

// The face an installed family or its metric twin gives, without falling
// back to a generic class.
std::optional<SystemFontFile> find_listed_family(const std::string& name, bool bold, bool italic, uint8_t width) {
  if (auto f = find_installed_family(name, bold, italic, width)) return f;
  for (const Alias& a : kAliases)
    if (name == a.name && a.family) return find_installed_family(a.family, bold, italic, width);
  return std::nullopt;
}

// The interface face, as the font configuration ranks sans-serif faces.
std::optional<SystemFontFile> find_system_ui(bool bold, bool italic) {
  for (const char* name : {"noto sans", "dejavu sans"})
    if (auto f = find_installed_family(name, bold, italic)) return f;
  return find_generic(0, bold, italic);
}

// The face of a language for a generic keyword (`keyword` its name, null
// for a list that found nothing): the installed family its table names.
std::optional<SystemFontFile> find_language_face(FaceLanguage language, const char* keyword, bool bold,
                                                 bool italic) {
  for (const LanguageFamilies& l : kLanguageFamilies) {
    if (l.language != language) continue;
    const std::string_view k = keyword ? keyword : "";
    if (k == "system-ui") return std::nullopt;
    const char* family = k == "serif" ? l.serif : k == "monospace" ? l.monospace : l.standard;
    if (!family) return std::nullopt;
    return find_installed_family(family, bold, italic);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SystemFontFile> find_family_list(const std::vector<std::string>& families, uint8_t generic, bool bold,
                                               bool italic, uint8_t width, FaceLanguage language) {
  std::optional<std::string> first;
  for (const std::string& raw : families) {
    const std::string name = normalise(raw);
    if (name.empty()) continue;
    if (std::optional<uint8_t> g = listed_generic(name)) {
      if (auto f = find_language_face(language, name.c_str(), bold, italic)) return f;
      return *g == 3 ? find_system_ui(bold, italic) : find_generic(*g, bold, italic);
    }
    if (auto f = find_listed_family(name, bold, italic, width)) return f;
    if (!first) first = name;
  }
  if (auto f = find_language_face(language, nullptr, bold, italic)) return f;
  return find_family(first, generic, bold, italic, width);
}

std::vector<SystemFontFile> fallback_font_files() {
  std::vector<SystemFontFile> out;
  auto dirs = system_font_dirs();
  for (const char* name : kFallbackFiles)
    if (auto f = find_file(dirs, name)) out.push_back(SystemFontFile{*f, 0, false, false});
  return out;
}

}  // namespace font

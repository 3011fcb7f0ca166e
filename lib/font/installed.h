// The installed fonts of the system: a process-wide index of every face in the
// font folders, family resolution by name and style, and the fallback fonts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace font {

struct InstalledFace {
  std::filesystem::path path;
  std::string family;
  std::string family_lower;
  std::optional<std::string> typographic_family;
  std::optional<std::string> typographic_family_lower;
  uint32_t face_index = 0;
  uint16_t weight = 400;
  uint16_t stretch = 5;
  bool italic = false;
};

struct SystemFontFile {
  std::filesystem::path path;
  uint32_t face_index = 0;
  bool bold = false;
  bool italic = false;
};

// The font folders scanned, in order: /usr/share/fonts, /usr/local/share/fonts,
// $XDG_DATA_HOME/fonts (else ~/.local/share/fonts) and ~/.fonts, or the
// folders given to set_font_dirs.
std::vector<std::filesystem::path> font_dirs();
// The system-wide folders only (where the fallback fonts are looked for), or
// the folders given to set_font_dirs.
std::vector<std::filesystem::path> system_font_dirs();
// Replaces the scanned folders (tests name their own), or restores the usual
// ones with nullopt; the next ensure_font_scan scans anew. Not for use while
// other threads read the index.
void set_font_dirs(std::optional<std::vector<std::filesystem::path>> dirs);

void ensure_font_scan();
const std::vector<InstalledFace>& installed_faces();
// Every font file found by the scan, in path order.
const std::vector<std::filesystem::path>& installed_font_files();

// The font files below `dirs`, in path order, and the faces read from a list
// of them. With `folders`, every folder read is added there, in walk order.
std::vector<std::filesystem::path> font_files_in(const std::vector<std::filesystem::path>& dirs,
                                                 std::vector<std::filesystem::path>* folders = nullptr);
std::vector<InstalledFace> read_font_files(const std::vector<std::filesystem::path>& files);
std::vector<InstalledFace> scan_installed_fonts(const std::vector<std::filesystem::path>& dirs,
                                                std::vector<std::filesystem::path>* files = nullptr);
void collect_font_files(const std::filesystem::path& folder, uint32_t depth,
                        std::vector<std::filesystem::path>& out,
                        std::vector<std::filesystem::path>* folders = nullptr);
// Sorts paths component by component and drops repeats.
void sort_paths(std::vector<std::filesystem::path>& paths);

// The OS/2 width class (1 ultra-condensed .. 5 normal .. 9 ultra-expanded) a
// font-stretch percentage asks installed faces for.
uint8_t width_class(float stretch);

// Family resolution. A named family's faces are matched on style, then
// weight, then the width class nearest `width`; the generic lists keep to
// their faces of normal width.
std::optional<SystemFontFile> find_family(const std::optional<std::string>& name, uint8_t generic, bool bold,
                                          bool italic, uint8_t width = 5);
// The writing systems whose content language gives the generic families
// faces of their own: text in Japanese is set in the Japanese face, its
// Latin letters too. kNone is every other language, and none given.
enum class FaceLanguage : uint8_t {
  kNone,
  kJapanese,
  kKorean,
  kSimplifiedChinese,
  kTraditionalChinese,
  kHongKongChinese,
  kDevanagari,
};
// The writing system of a BCP 47 language tag, in any case and with '-'
// or '_' between its subtags.
FaceLanguage face_language(std::string_view tag);

// The face for a CSS family list: the first name that is a generic keyword,
// an installed family or the metric twin of one; when none is, the first
// name alone (its alias, else the default `generic` class). Text of a
// `language` with faces of its own takes them for the generic keywords
// (but system-ui, and monospace where the language has no monospaced
// face) and for a list that names no installed family.
std::optional<SystemFontFile> find_family_list(const std::vector<std::string>& families, uint8_t generic, bool bold,
                                               bool italic, uint8_t width = 5,
                                               FaceLanguage language = FaceLanguage::kNone);
std::optional<SystemFontFile> find_generic(uint8_t generic, bool bold, bool italic);
std::optional<SystemFontFile> find_installed_family(const std::string& name, bool bold, bool italic,
                                                    uint8_t width = 5);
std::vector<SystemFontFile> fallback_font_files();

// Full Unicode lower-casing and whitespace trimming used for family names.
std::string lower_unicode(std::string_view s);
std::string trim_unicode_space(std::string_view s);
bool is_unicode_space(char32_t c);

}  // namespace font

// The writing system a content language asks the generic families' faces
// for: the language tag's script subtag, else the script its language and
// region are written in.
#include <algorithm>
#include <initializer_list>

#include "font/installed.h"

namespace font {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool letters(std::string_view s) { return std::all_of(s.begin(), s.end(), is_letter); }

// ASCII case-insensitive equality with a lower-case name.
bool same(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if ((s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] + 32) : s[i]) != lower[i]) return false;
  return true;
}

bool one_of(std::string_view s, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return same(s, n); });
}

// Traditional Chinese as Hong Kong writes it, else as Taiwan does.
FaceLanguage traditional(std::string_view region) {
  return one_of(region, {"hk", "mo"}) ? FaceLanguage::kHongKongChinese : FaceLanguage::kTraditionalChinese;
}

FaceLanguage of_script(std::string_view script, std::string_view region) {
  if (one_of(script, {"jpan", "hrkt", "hira", "kana"})) return FaceLanguage::kJapanese;
  if (one_of(script, {"kore", "hang"})) return FaceLanguage::kKorean;
  if (same(script, "hans")) return FaceLanguage::kSimplifiedChinese;
  if (same(script, "hant")) return traditional(region);
  if (same(script, "deva")) return FaceLanguage::kDevanagari;
  return FaceLanguage::kNone;
}

}  // namespace

FaceLanguage face_language(std::string_view tag) {
  auto next = [&tag]() {
    size_t end = tag.find_first_of("-_");
    std::string_view part = tag.substr(0, end);
    tag = end == std::string_view::npos ? std::string_view() : tag.substr(end + 1);
    return part;
  };
  const std::string_view language = next();
  if (language.size() < 2 || language.size() > 3 || !letters(language)) return FaceLanguage::kNone;
  // The subtags before the first singleton (extensions, private use): an
  // extended language (zh-yue), a script of four letters, then a region of
  // two letters or three digits.
  std::string_view extended, script, region;
  for (std::string_view p = next(); p.size() > 1; p = next()) {
    const bool alpha = letters(p);
    if (p.size() == 3 && alpha && script.empty() && region.empty() && extended.empty()) extended = p;
    else if (p.size() == 4 && alpha && script.empty() && region.empty()) script = p;
    else if (region.empty() && ((p.size() == 2 && alpha) || (p.size() == 3 && !alpha))) region = p;
  }
  if (!script.empty()) return of_script(script, region);
  const std::string_view spoken = same(language, "zh") && !extended.empty() ? extended : language;
  if (same(spoken, "ja")) return FaceLanguage::kJapanese;
  if (same(spoken, "ko")) return FaceLanguage::kKorean;
  if (one_of(spoken, {"hi", "mr", "ne", "sa", "mai", "kok"})) return FaceLanguage::kDevanagari;
  if (!one_of(spoken, {"zh", "cmn", "wuu", "hak", "nan", "gan", "min", "yue", "lzh"})) return FaceLanguage::kNone;
  if (one_of(region, {"tw", "hk", "mo"})) return traditional(region);
  if (same(spoken, "yue")) return FaceLanguage::kHongKongChinese;
  if (same(spoken, "lzh")) return FaceLanguage::kTraditionalChinese;
  return FaceLanguage::kSimplifiedChinese;
}

}  // namespace font

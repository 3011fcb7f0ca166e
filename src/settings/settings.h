// The user's preferences and their file "settings.tsv" in the profile folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

enum class Startup : uint8_t { Restore = 0, Newtab = 1 };
enum class MemorySaver : uint8_t { Off = 0, Balanced = 1, Maximum = 2 };
enum class ReaderTheme : uint8_t { Light = 0, Sepia = 1, Dark = 2 };
enum class Theme : uint8_t { System = 0, Light = 1, Dark = 2 };

struct SearchEngine {
  const char* key;
  const char* name;
  const char* query_prefix;  // the encoded query is appended
};
extern const std::array<SearchEngine, 6> kSearchEngines;

struct Settings {
  std::vector<std::string> password_never;
  std::optional<std::string> path;
  uint8_t engine = 0;
  uint32_t reader_size = 19;
  Startup startup = Startup::Restore;
  bool shields = true;
  bool gpc = true;
  bool http2 = true;
  bool http3 = false;
  bool passwords = true;
  MemorySaver memory_saver = MemorySaver::Balanced;
  ReaderTheme reader_theme = ReaderTheme::Light;
  Theme theme = Theme::System;

  // Defaults, then every line of the file at `path` (when present and readable).
  static Settings load(std::optional<std::string> path);
  // Feeds the text of a settings file through apply_pair / add_password_never.
  void read_text(std::string_view text);

  bool apply_pair(std::string_view key, std::string_view value);
  bool add_password_never(std::string_view site);
  // The whole file as save writes it.
  std::string to_text() const;
  // Writes the file through a temporary sibling; failures are silent.
  void save() const;
};

}  // namespace settings

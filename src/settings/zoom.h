// Per-site zoom factors and their file "zoom.tsv" in the profile folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zoom {

struct ZoomStore {
  std::optional<std::string> path;
  std::unordered_map<std::string, float> sites;

  static ZoomStore load(std::optional<std::string> path);
  void read_text(std::string_view text);
  // The stored factor of a site key, else 1.0.
  float get(std::string_view key) const;
  // Remembers `x` for a site (a factor within 0.001 of 1.0 forgets the site) and saves.
  // Private tabs never reach the store: callers skip this for them.
  void remember(const std::string& key, float x);
  // Lines sorted by key; keys holding a tab or line break are left out.
  std::string to_text() const;
  void save() const;
};

// The shortest decimal text that reads back as the same f32: 2, 1.1, 0.67.
std::string format_factor(float x);
// "Zoom 110%".
std::string status_text(float x);

}  // namespace zoom

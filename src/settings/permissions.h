// Remembered answers to the permission requests of pages, per site, and their file "permissions.tsv".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace permissions {

enum class PermissionKind : uint8_t { Notifications = 0, Geolocation = 1, Camera = 2, Microphone = 3, ClipboardRead = 4 };
enum class Decision : uint8_t { Allow = 0, Block = 1 };

// "push" is read as notifications; names are case-sensitive.
std::optional<PermissionKind> kind_from_name(std::string_view name);
const char* kind_name(PermissionKind kind);

struct PermissionTable {
  std::optional<std::string> file;
  // Ordered by site bytes, then kind number.
  std::map<std::pair<std::string, PermissionKind>, Decision> decisions;

  static PermissionTable load(std::optional<std::string> path);
  void read_text(std::string_view text);
  std::string to_text() const;
  // Writes the whole table through a temporary sibling; failures are silent.
  void save() const;
};

}  // namespace permissions

/*
 * Turns lines of site, permission and answer into a map and back. load reads the file if it can
 * and read_text keeps the lines that parse, skipping the rest; to_text writes the map in key order
 * and save replaces the file with it. Nothing here saves by itself, so a change to decisions
 * reaches the disk only when save is called.
 */
#include "settings/permissions.h"

#include <array>
#include <vector>

#include "base/file.h"
#include "settings/profile.h"

namespace permissions {
namespace {

constexpr size_t kMaxFileBytes = 16 << 20;
// Position is the enum value: kind_from_name casts the index to a PermissionKind and kind_name
// indexes with it, so the order must match the enum.
constexpr std::array<const char*, 5> kNames = {"notifications", "geolocation", "camera", "microphone",
                                               "clipboard-read"};

}  // namespace

std::optional<PermissionKind> kind_from_name(std::string_view name) {
  if (name == "push") return PermissionKind::Notifications;
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (name == kNames[i]) return PermissionKind(i);
  }
  return std::nullopt;
}

const char* kind_name(PermissionKind kind) { return kNames[size_t(kind)]; }

PermissionTable PermissionTable::load(std::optional<std::string> path) {
  PermissionTable t;
  t.file = std::move(path);
  if (t.file) {
    if (auto text = base::read_file(*t.file, kMaxFileBytes)) t.read_text(*text);
  }
  return t;
}

void PermissionTable::read_text(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    // Stops after three fields, so text behind a third tab is ignored: "site, camera, allow, x"
    // still reads as allow.
    for (size_t start = 0; fields.size() < 3;) {
      size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 3 || fields[0].empty()) continue;
    auto kind = kind_from_name(fields[1]);
    if (!kind) continue;
    if (fields[2] == "allow") {
      // Assignment lets a later line for the same site and kind replace an earlier one.
      decisions[{std::string(fields[0]), *kind}] = Decision::Allow;
    } else if (fields[2] == "block") {
      decisions[{std::string(fields[0]), *kind}] = Decision::Block;
    }
  }
}

std::string PermissionTable::to_text() const {
  std::string out;
  for (const auto& [key, decision] : decisions) {
    out.append(key.first).push_back('\t');
    out.append(kind_name(key.second)).push_back('\t');
    out.append(decision == Decision::Allow ? "allow" : "block").push_back('\n');
  }
  return out;
}

void PermissionTable::save() const {
  if (!file) return;
  (void)base::write_file_atomic(*file, to_text(), settings::temp_sibling(*file));
}

}  // namespace permissions

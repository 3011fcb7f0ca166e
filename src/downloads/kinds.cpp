// File types: which downloads may be opened with the desktop's default application.
#include <algorithm>
#include <span>
#include <filesystem>

#include "downloads/downloads.h"
#include "net/headers.h"

namespace downloads {
namespace {

// The extension after the last "." of the final path component, lower-cased;
// empty for names without one (a leading dot does not count).
std::string extension_of(std::string_view name) {
  std::string last = std::filesystem::path(name).filename().string();
  if (last.empty() || last == "..") return {};
  size_t dot = last.rfind('.');
  if (dot == std::string::npos || last.find_first_not_of('.') > dot) return {};
  return net::ascii_lowered(std::string_view(last).substr(dot + 1));
}

constexpr std::string_view kRisky[] = {
    "js",  "sh",  "exe", "msi", "bat", "cmd", "com", "scr", "pif",     "ps1",     "vbs",
    "vbe", "jse", "wsf", "wsh", "hta", "lnk", "jar", "run", "bin",     "deb",     "rpm",
    "app", "pkg", "dmg", "reg", "cpl", "msc", "url", "desktop", "command", "appimage",
};

// Documents, pictures, sound, video and archives: types whose usual
// applications show them without running anything they carry.
constexpr std::string_view kOpenable[] = {
    "pdf",  "txt",  "md",   "csv",  "png", "jpg",  "jpeg", "gif", "webp", "bmp", "avif", "ico",
    "mp3",  "ogg",  "oga",  "opus", "wav", "flac", "m4a",  "mp4", "m4v",  "webm", "mkv",  "mov",
    "zip",  "gz",   "tgz",  "tar",  "7z",  "xz",   "epub", "odt", "ods",  "odp", "docx", "xlsx",
    "pptx",
};

bool listed(std::span<const std::string_view> list, std::string_view ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

bool is_risky_type(std::string_view name) {
  std::string ext = extension_of(name);
  return !ext.empty() && listed(kRisky, ext);
}

bool may_open(std::string_view name) {
  std::string ext = extension_of(name);
  return !ext.empty() && listed(kOpenable, ext);
}

}  // namespace downloads

// The files the desktop reads about the browser: its desktop entry, its icons and the default-application lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace install {

struct InstallPaths;

// The desktop file name; the default-application lists name the browser by it.
inline constexpr const char* kDesktopFile = "larkspan.desktop";

// The types the browser offers to open, as the desktop entry lists them and
// as it is made their default handler.
const std::vector<std::string>& handled_types();

// The desktop entry: a web browser started with the installed executable,
// showing the icon "larkspan".
std::string desktop_entry(const InstallPaths& paths);

// The icon sizes installed into the hicolor theme, in pixels.
const std::vector<uint32_t>& icon_sizes();
// The browser's icon as a PNG file of `size` × `size` pixels.
std::string icon_png(uint32_t size);

// A mimeapps.list with the desktop file `desktop` taken out of every list of
// handlers in its "Default Applications" and "Added Associations" groups; a
// line left with no handler goes. Everything else stays as it was.
std::string without_handler(const std::string& mimeapps, const std::string& desktop);

}  // namespace install

// The desktop's colour-scheme setting, read from the user's settings database file rather than by a child process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The string stored under `key` (a full path such as
// "/org/gnome/desktop/interface/color-scheme") in a dconf database file's
// bytes; none when the key is absent, holds another type, or the bytes are
// not a well-formed database.
std::optional<std::string> dconf_string(std::string_view database, std::string_view key);

// The desktop's org.gnome.desktop.interface color-scheme, such as
// "prefer-dark" or "default". Read from the user's dconf database
// ($XDG_CONFIG_HOME/dconf/user, else ~/.config/dconf/user) when the answer
// rests on that file and the schema's default alone; where a dconf profile,
// another settings back end or other schema defaults may decide it, asks
// `gsettings`. None when nothing answers.
std::optional<std::string> desktop_color_scheme();

}  // namespace platform

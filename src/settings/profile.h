// The profile folder: where the browser keeps settings, history and the other per-user files.
#pragma once

#include <optional>
#include <string>

namespace settings {

// "larkspan" inside APPDATA when that is set, else inside $XDG_CONFIG_HOME
// (else ~/.config). The folder is created with mode 0700 when missing; absent
// when no base folder is known or the folder cannot be created.
std::optional<std::string> data_dir();

// `dir` joined with `name`, or absent when `dir` is absent.
std::optional<std::string> profile_file(const std::optional<std::string>& dir, const char* name);

// The sibling a profile file is written through before it is renamed over the
// file: settings.tsv -> settings.tsv.tmp.
std::string temp_sibling(const std::string& path);

}  // namespace settings

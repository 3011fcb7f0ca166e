// The profile folder: where the browser keeps settings, history and the other per-user files.
#pragma once

#include <optional>
#include <string>

namespace settings {

// "larkspan" inside APPDATA when that is set, else inside $XDG_CONFIG_HOME
// (else ~/.config). The folder and its missing parents are created with mode
// 0700; absent when no base folder is known, the folder cannot be created or
// written, or this run gave up the profile (disable_profile).
std::optional<std::string> data_dir();

// Where that folder is, whether or not it exists, without making it; absent
// when no base folder is known.
std::optional<std::string> profile_location();

// Why a profile folder is named but cannot be used, as a message for the user;
// absent when it works or none is named.
std::optional<std::string> profile_problem();

// From now on this process has no profile folder: nothing is read or written.
// For a run whose profile another browser holds.
void disable_profile();

// `dir` joined with `name`, or absent when `dir` is absent.
std::optional<std::string> profile_file(const std::optional<std::string>& dir, const char* name);

// The sibling a profile file is written through before it is renamed over the
// file: settings.tsv -> settings.tsv.tmp.
std::string temp_sibling(const std::string& path);

}  // namespace settings

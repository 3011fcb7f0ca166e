// Other programs the browser runs: started from an argument vector (never through a shell) and waited for on their own threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

// Starts `argv[0]`, looked up on PATH, with the given arguments; standard
// input and output are closed. The child is reaped by a thread of its own.
base::Result<void> spawn_detached(const std::vector<std::string>& argv);

// Runs `argv[0]`, looked up on PATH, to its end and answers what it wrote to
// standard output (at most `limit` bytes of it); none when it could not start
// or did not exit with status 0.
std::optional<std::string> run_capture(const std::vector<std::string>& argv, size_t limit = 65536);

// Opens a file or folder with the desktop's default application ("xdg-open").
base::Result<void> open_with_desktop(const std::string& path);

// Shows a desktop notification through "notify-send"; a click on it calls
// `clicked` with `id` from the notification's own thread. False when the
// helper could not start or too many notifications are still showing.
bool show_notification(uint32_t id, const std::string& title, const std::string& text,
                       std::function<void(uint32_t)> clicked);

enum class WaitResult : uint8_t { Exited = 0, Gone = 1, TimedOut = 2 };
// Waits until the process ends, at most `limit`: Exited when it ended in
// time, Gone when there was no such process, TimedOut when it still runs.
WaitResult wait_for_process(uint32_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Whether the program runs with administrator rights.
bool is_elevated();

enum class KnownFolder : uint8_t {
  ProgramFiles = 0, LocalAppData = 1, RoamingAppData = 2, CommonPrograms = 3, Programs = 4, System = 5
};
// The folder's path: the XDG base directories and their usual defaults.
std::optional<std::string> known_folder_path(KnownFolder folder);

}  // namespace platform

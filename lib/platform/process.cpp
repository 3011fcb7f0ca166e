/*
 * Starts programs with posix_spawnp, waits for processes and finds the usual folders. Every launch
 * goes through start, and the child it returns must then be reaped once, or it stays behind as a
 * zombie. run_capture reads and reaps on the calling thread; spawn_detached and show_notification
 * give that work to a detached thread and reap on the spot if the thread can't be made. The count
 * of live notifications is the only state shared between threads.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/thread.h"

extern char** environ;

namespace platform {
namespace {

// Live notification helpers; each holds a thread waiting for its child.
constexpr int kMaxNotifications = 16;
std::atomic<int> live_notifications{0};

struct Child {
  pid_t pid = 0;
  int out = -1;  // read end of its standard output, when captured
};

// On success the caller owns both the child, which it must reap, and, when capturing, the read end
// of the pipe; without capture `out` stays -1.
base::Result<Child> start(const std::vector<std::string>& argv, bool capture) {
  if (argv.empty()) return base::fail("no program");
  for (const std::string& a : argv) {
    // Arguments reach the child as C strings, so a NUL would silently cut one short.
    if (a.find('\0') != std::string::npos) return base::fail("embedded NUL in an argument");
  }
  int fds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of other programs started meanwhile; the copy that dup2
  // makes as descriptor 1 stays open in the child.
  if (capture && ::pipe2(fds, O_CLOEXEC) != 0) return base::fail(std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // The pointers lead into argv's own strings, which outlive the spawn call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read_all would never see the end of the output.
  if (capture) ::close(fds[1]);
  if (rc != 0) {
    if (capture) ::close(fds[0]);
    return base::fail(argv[0] + ": " + std::strerror(rc));
  }
  return Child{pid, fds[0]};
}

// Reads to the end of the output and closes fd. Bytes past `limit` are read and dropped, because a
// child blocked on a full pipe would never exit.
std::string read_all(int fd, size_t limit) {
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0 && out.size() < limit) out.append(buf, std::min(size_t(n), limit - out.size()));
  }
  ::close(fd);
  return out;
}

// Returns the raw wait status, to be taken apart with WIFEXITED and the like, or -1 when waitpid
// fails for a reason other than a signal.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

base::Result<void> spawn_detached(const std::vector<std::string>& argv) {
  auto child = start(argv, false);
  if (!child) return base::fail(child.error());
  pid_t pid = child->pid;
  auto waiter = base::spawn_thread("larkspan-child", 256 << 10, [pid] { reap(pid); });
  if (!waiter) {
    // The child is already running, so this still counts as success, but the caller now blocks
    // until the child ends.
    reap(pid);
    return {};
  }
  waiter->detach();
  return {};
}

std::optional<std::string> run_capture(const std::vector<std::string>& argv, size_t limit) {
  auto child = start(argv, true);
  if (!child) return std::nullopt;
  // Output is drained before the reap: the other way round, a child with more to write than the
  // pipe holds would wait for us while we wait for it.
  std::string out = read_all(child->out, limit);
  int status = reap(child->pid);
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

base::Result<void> open_with_desktop(const std::string& path) { return spawn_detached({"xdg-open", path}); }

bool show_notification(uint32_t id, const std::string& title, const std::string& text,
                       std::function<void(uint32_t)> clicked) {
  // Counting first and undoing it on refusal keeps two threads from both taking the last place.
  // With 16 live, fetch_add returns 16 and the call is refused.
  if (live_notifications.fetch_add(1) >= kMaxNotifications) {
    --live_notifications;
    return false;
  }
  // An empty body hides the bubble on some desktops; a title starting with a
  // hyphen must not read as an option.
  auto child = start({"notify-send", "--app-name=Larkspan", "--action=default=Open", "--wait", "--", title,
                      text.empty() ? " " : text},
                     true);
  if (!child) {
    --live_notifications;
    return false;
  }
  Child c = *child;
  auto waiter = base::spawn_thread("larkspan-notify", 256 << 10, [c, id, clicked = std::move(clicked)] {
    // With --wait the helper stays until the notification closes and prints the name of the chosen
    // action, so output starting with "default" means a click.
    std::string out = read_all(c.out, 4096);
    reap(c.pid);
    --live_notifications;
    if (out.starts_with("default") && clicked) clicked(id);
  });
  if (!waiter) {
    ::close(c.out);
    reap(c.pid);
    --live_notifications;
    return true;
  }
  waiter->detach();
  return true;
}

WaitResult wait_for_process(uint32_t pid, std::chrono::milliseconds limit) {
  // A pidfd also works for processes that are not our children, which waitpid can't wait for; it
  // turns readable when the process ends.
  int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
  if (fd < 0) return WaitResult::Gone;
  pollfd p{fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + limit;
  int rc = 0;
  for (;;) {
    // The time left is worked out anew on each turn, so signals that interrupt poll don't lengthen
    // the wait; a passed deadline becomes 0, a plain check.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    rc = ::poll(&p, 1, int(std::max<int64_t>(left.count(), 0)));
    if (rc >= 0 || errno != EINTR) break;
  }
  ::close(fd);
  return rc > 0 ? WaitResult::Exited : WaitResult::TimedOut;
}

bool is_elevated() { return ::geteuid() == 0; }

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset, so the fallback applies.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> home_path(const char* xdg, const char* fallback) {
  if (auto v = env(xdg)) return v;
  if (auto home = env("HOME")) return *home + fallback;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> known_folder_path(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::ProgramFiles: return home_path("XDG_DATA_HOME", "/.local/share");
    case KnownFolder::LocalAppData: return home_path("XDG_DATA_HOME", "/.local/share");
    case KnownFolder::RoamingAppData: return home_path("XDG_CONFIG_HOME", "/.config");
    case KnownFolder::CommonPrograms: return std::string("/usr/share/applications");
    case KnownFolder::Programs: {
      auto data = home_path("XDG_DATA_HOME", "/.local/share");
      return data ? std::optional(*data + "/applications") : std::nullopt;
    }
    case KnownFolder::System: return std::string("/usr/bin");
  }
  return std::nullopt;
}

}  // namespace platform

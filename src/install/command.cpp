/*
 * Runs helper programs and waits for processes to end, reporting trouble as a result with its
 * reason. run blocks until its own child has ended and been reaped, while wait_for_exit also
 * serves processes that are not children: it polls a process descriptor, or probes with signal 0
 * where the kernel offers none.
 */
#include "install/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace install {

base::Result<int> run(const std::vector<std::string>& argv, Output output) {
  if (argv.empty()) return base::fail("no program");
  std::vector<char*> args;
  for (const std::string& a : argv) {
    // The child gets C strings, so an argument would silently end at the NUL.
    if (a.find('\0') != std::string::npos) return base::fail("embedded NUL in an argument");
    // The pointers borrow from argv, which outlives the spawn call.
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child alone; this process keeps its own output.
  if (output == Output::Hidden) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return base::fail(argv[0] + ": " + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::fail(argv[0] + ": " + std::strerror(errno));
  }
  // A child killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path || program.empty() || program.find('/') != std::string::npos) return false;
  std::string_view rest(path);
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty PATH element, which POSIX reads as the current folder, is skipped.
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

namespace {

base::Result<void> not_ended(pid_t pid, std::chrono::milliseconds limit) {
  return base::fail("process " + std::to_string(pid) + " did not end within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
}

}  // namespace

base::Result<void> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  // kill gives zero and negative ids a meaning as process groups, so they are refused first.
  if (pid <= 0) return base::fail("no process " + std::to_string(pid));
  if (pid == ::getpid()) return base::fail("a process cannot wait for itself to end");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Time left is measured against a fixed deadline, so interrupted waits do not lengthen the
  // limit. It stops at 0 because poll takes a negative timeout as endless.
  auto left_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  };
  // A process descriptor turns readable when the process ends, even while
  // it waits to be reaped by its parent and is still listed.
  int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd ready{fd, POLLIN, 0};
    int rc = 0;
    while ((rc = ::poll(&ready, 1, left_ms())) < 0 && errno == EINTR) {
    }
    // The text is taken before close, which may change errno.
    std::string why = rc < 0 ? std::strerror(errno) : "";
    ::close(fd);
    if (rc < 0) return base::fail("cannot wait for process " + std::to_string(pid) + ": " + why);
    if (rc == 0) return not_ended(pid, limit);
    return {};
  }
  // errno still comes from pidfd_open here: no such process means it has already ended.
  if (errno == ESRCH) return {};
  // Kernels without process descriptors: the process is asked after every
  // tenth of a second (another user's answers EPERM while it lives).
  while (::kill(pid, 0) == 0 || errno == EPERM) {
    if (left_ms() == 0) return not_ended(pid, limit);
    // The last sleep is shortened to the deadline: a limit of 250 ms sleeps about 100, 100 and 50.
    std::this_thread::sleep_for(std::min(std::chrono::milliseconds(100), std::chrono::milliseconds(left_ms())));
  }
  return {};
}

}  // namespace install

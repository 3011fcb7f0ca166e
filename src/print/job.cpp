// Handing a PDF to the system's print command: "lp" found on PATH, started
// with an argument vector (never through a shell), its error output and
// exit status read once it ends, the file removed then.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "base/utf.h"
#include "print/job.h"

extern char** environ;

namespace print {

namespace {

// The first executable "lp" of PATH's folders; relative folders are never
// searched, so a page's download folder cannot stand in for the printer.
std::optional<std::string> find_lp() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = std::string(dir) + "/lp";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

base::Result<std::string> write_temporary(std::span<const uint8_t> pdf) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/larkspan-print-XXXXXX.pdf";
  int fd = ::mkstemps(pattern.data(), 4);  // made with mode 0600
  if (fd < 0) return base::fail(std::string("cannot make a file to print: ") + std::strerror(errno));
  size_t done = 0;
  while (done < pdf.size()) {
    ssize_t n = ::write(fd, pdf.data() + done, pdf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      return base::fail(std::string("cannot write the file to print: ") + std::strerror(error));
    }
    done += size_t(n);
  }
  ::close(fd);
  return pattern;
}

// What lp's error output keeps: room for any message it writes, and a
// bound on what a runaway one can take.
constexpr size_t kMaxErrorText = 4096;

// Reads lp's error output from `fd` until the pipe ends, or lp has exited
// and what it wrote is read (a process it left behind may hold the pipe
// open), and reaps lp. Gives its wait status and the text.
std::pair<int, std::string> wait_for(pid_t pid, int fd) {
  std::string text;
  int status = 0;
  bool exited = false, open = true;
  while (open && !(exited && text.size() >= kMaxErrorText)) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, exited ? 0 : 100);
    if (ready > 0) {
      char buffer[1024];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, std::min(size_t(n), kMaxErrorText - text.size()));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) open = false;
    } else if (ready == 0 && exited) {
      break;
    } else if (ready < 0 && errno != EINTR) {
      open = false;
    }
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
  }
  while (!exited && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return {status, text};
}

// The outcome of lp's run: what it wrote on failure, on one line, else
// how it ended.
base::Result<void> outcome_of(int status, std::string_view text) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string line;
  for (char c : base::sanitize_utf8(text)) {
    bool blank = (unsigned char)(c) < 0x20 || c == 0x7F;
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line.push_back(blank ? ' ' : c);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty()) return base::fail(line);
  if (WIFEXITED(status)) return base::fail("lp ended with status " + std::to_string(WEXITSTATUS(status)));
  return base::fail("lp was stopped by signal " + std::to_string(WTERMSIG(status)));
}

// Starts lp with its error output into a pipe; gives the pipe's reading end.
base::Result<int> spawn_lp(const std::string& lp, std::vector<std::string> args, pid_t& pid) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return base::fail(std::string("cannot start lp: ") + std::strerror(errno));
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  int error = ::posix_spawn(&pid, lp.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    return base::fail(std::string("cannot start lp: ") + std::strerror(error));
  }
  return ends[0];
}

}  // namespace

std::vector<std::string> print_command(std::string_view title, const std::string& file) {
  std::string clean;
  for (unsigned char c : title)
    if (c >= 0x20 && c != 0x7F) clean.push_back(char(c));
  if (clean.empty()) clean = "page";
  return {"lp", "-t", clean, "--", file};
}

base::Result<void> print_with_system(std::span<const uint8_t> pdf, std::string_view title, PrintDone done) {
  auto lp = find_lp();
  if (!lp) return base::fail("Printing needs the lp command, which is not installed");
  auto file = write_temporary(pdf);
  if (!file) return base::fail(file.error());
  pid_t pid = 0;
  auto errors = spawn_lp(*lp, print_command(title, *file), pid);
  if (!errors) {
    ::unlink(file->c_str());
    return base::fail(errors.error());
  }
  // lp copies the file to the spooler before it exits; the file stays
  // until then, whatever the outcome.
  std::thread([pid, fd = *errors, path = *file, done = std::move(done)] {
    auto [status, text] = wait_for(pid, fd);
    ::unlink(path.c_str());
    if (done) done(outcome_of(status, text));
  }).detach();
  return {};
}

}  // namespace print

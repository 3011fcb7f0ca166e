// Handing a PDF to the system's print command: "lp" found on PATH, started
// with an argument vector (never through a shell), the file removed once
// the command has taken it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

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

}  // namespace

std::vector<std::string> print_command(std::string_view title, const std::string& file) {
  std::string clean;
  for (unsigned char c : title)
    if (c >= 0x20 && c != 0x7F) clean.push_back(char(c));
  if (clean.empty()) clean = "page";
  return {"lp", "-t", clean, "--", file};
}

base::Result<void> print_with_system(std::span<const uint8_t> pdf, std::string_view title) {
  auto lp = find_lp();
  if (!lp) return base::fail("Printing needs the lp command, which is not installed");
  auto file = write_temporary(pdf);
  if (!file) return base::fail(file.error());
  std::vector<std::string> args = print_command(title, *file);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, lp->c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    ::unlink(file->c_str());
    return base::fail(std::string("cannot start lp: ") + std::strerror(error));
  }
  // lp copies the file to the spooler before it exits.
  std::thread([pid, path = *file] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::unlink(path.c_str());
  }).detach();
  return {};
}

}  // namespace print

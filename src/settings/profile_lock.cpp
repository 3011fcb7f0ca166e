/*
 * Decides which process owns a profile folder and passes addresses from later starts to that
 * owner. claim_profile tries a file lock first; the winner gets a ProfileLock whose thread accepts
 * connections on a Unix socket, while a loser with arguments connects to that socket and waits for
 * a confirmation. Received handoffs queue under a mutex until take_handoffs collects them, and the
 * wake callback tells the owner that some are there. The lock alone settles ownership; the socket
 * only carries messages.
 */
#include "settings/profile_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace settings {
namespace {

constexpr std::string_view kGreeting = "larkspan-open 1\n";
constexpr std::string_view kAccepted = "ok\n";
constexpr size_t kMaxHandoffBytes = size_t(1) << 20;
// With the 100 ms pause, a failing claim sleeps about three seconds in total, plus whatever time
// the handover attempts take.
constexpr int kClaimAttempts = 30;
constexpr auto kClaimPause = std::chrono::milliseconds(100);
constexpr int kReplyWaitMs = 5000;

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // An equal length is refused too, which keeps at least one zero byte of the cleared structure
  // behind the path as its terminator.
  if (path.size() >= sizeof a.sun_path) return std::nullopt;
  std::memcpy(a.sun_path, path.data(), path.size());
  return a;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // A peer that has closed makes send fail here instead of raising SIGPIPE, which would end the
    // process by default. send may also take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

// The listening socket of a new owner, or -1 when it cannot be made (the
// folder path is too long for a socket address, or binding fails).
int listen_on(const std::string& path) {
  auto address = socket_address(path);
  if (!address) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A socket left by a browser that crashed; the lock says none is running.
  ::unlink(path.c_str());
  // The mask keeps group and others out from the moment bind creates the socket file, before chmod
  // runs. It applies to the whole process, so it is put back straight after bind.
  mode_t old_mask = ::umask(0077);
  bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
  ::umask(old_mask);
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends `args` to the browser listening at `path`; true once it confirmed.
bool hand_over(const std::string& path, const Handoff& args) {
  auto address = socket_address(path);
  if (!address) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
  // Two arguments "a" and "b" become the greeting, a, NUL, b, NUL. No arguments give the greeting
  // alone, which read_handoff returns as an empty handoff, not as a failure.
  std::string message(kGreeting);
  for (const std::string& a : args) {
    message += a;
    message.push_back('\0');
  }
  // Closing the sending half marks the end of the message: read_handoff reads until recv returns 0
  // and would otherwise run into its timeout. The reply can still come back on the other half.
  ok = ok && send_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0;
  std::string reply;
  while (ok && reply.size() < kAccepted.size()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kReplyWaitMs) <= 0) break;
    char buf[16];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buf, size_t(n));
  }
  ::close(fd);
  return ok && reply == kAccepted;
}

// One handoff read from a connection: the greeting, then NUL-ended addresses.
std::optional<Handoff> read_handoff(int fd) {
  // Limits each recv to two seconds. A client that stays silent makes recv fail, and its handoff
  // is dropped, so the single listening thread can go on to the next connection.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    data.append(buf, size_t(n));
    if (data.size() > kMaxHandoffBytes) return std::nullopt;
  }
  if (!data.starts_with(kGreeting)) return std::nullopt;
  std::string_view rest = std::string_view(data).substr(kGreeting.size());
  Handoff args;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    // A last address without its NUL means the message was cut short, so the whole handoff is
    // rejected and no part of it is used.
    if (end == std::string_view::npos) return std::nullopt;
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return args;
}

// The kernel supplies the peer's user id, so the client cannot choose it in its message.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace

ProfileLock::ProfileLock(int lock_fd, int listen_fd, std::string socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {
  if (listen_fd_ < 0) return;
  // The thread uses the mutex, queue and callback at once. thread_ is declared last in the class,
  // so those members are already constructed.
  auto started = base::spawn_thread("profile-socket", 0, [this] { listen_loop(); });
  if (started) thread_ = std::move(*started);
}

ProfileLock::~ProfileLock() {
  if (listen_fd_ >= 0) {
    // Wakes the blocked accept, which then fails and ends the loop.
    ::shutdown(listen_fd_, SHUT_RDWR);
    // The join comes before the close so that the loop cannot use a descriptor number that has
    // been reused. The lock is released last: until then no new owner can have bound a socket at
    // the path being unlinked.
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void ProfileLock::listen_loop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These errors concern one call or one client. Others, including the one caused by the
      // destructor's shutdown, end the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::optional<Handoff> args;
    if (same_user(fd)) args = read_handoff(fd);
    if (args) {
      std::function<void()> wake;
      {
        std::lock_guard lock(mutex_);
        handoffs_.push_back(std::move(*args));
        // The callback is copied under the mutex and called after its release, so it may itself
        // call take_handoffs, which takes the same mutex. The confirmation goes out only once the
        // handoff is queued.
        wake = wake_;
      }
      if (wake) wake();
      (void)send_all(fd, kAccepted);
    }
    ::close(fd);
  }
}

std::vector<Handoff> ProfileLock::take_handoffs() {
  std::lock_guard lock(mutex_);
  return std::exchange(handoffs_, {});
}

void ProfileLock::set_wake(std::function<void()> wake) {
  bool pending;
  {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
    // Handoffs can arrive before a callback is set. They are announced now, on the calling thread,
    // or they would wait for the next one.
    pending = !handoffs_.empty();
  }
  if (pending && wake_) wake_();
}

ProfileClaim claim_profile(const std::string& dir, const std::optional<Handoff>& args) {
  std::string lock_path = dir + "/lock", socket_path = dir + "/socket";
  // The lock belongs to this open file, so O_CLOEXEC keeps programs started later from inheriting
  // it and holding it after the browser ends.
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  ProfileClaim claim;
  if (fd < 0) {
    // A folder where not even the lock can be made takes no writes either.
    claim.kind = ProfileClaim::Kind::Owner;
    claim.lock = std::make_unique<ProfileLock>(-1, -1, socket_path);
    return claim;
  }
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    // The kernel drops this lock when its holder exits, even by a crash, so a leftover lock file
    // does not block a start.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      claim.kind = ProfileClaim::Kind::Owner;
      // The new object takes over both descriptors. A listening socket of -1 still leaves this
      // process the owner, just without handoffs.
      claim.lock = std::make_unique<ProfileLock>(fd, listen_on(socket_path), socket_path);
      return claim;
    }
    // Without args there is nothing to hand over, so a held lock is reported as InUse at once,
    // with no retries.
    if ((errno != EWOULDBLOCK && errno != EINTR) || !args) break;
    // The owner may be between taking the lock and listening: try again shortly.
    if (hand_over(socket_path, *args)) {
      ::close(fd);
      claim.kind = ProfileClaim::Kind::HandedOver;
      return claim;
    }
    std::this_thread::sleep_for(kClaimPause);
  }
  ::close(fd);
  claim.message = args ? "Larkspan is already running with the profile in " + dir +
                             " and does not answer. Close it, then start Larkspan again."
                       : "the profile in " + dir + " is in use by another Larkspan";
  return claim;
}

}  // namespace settings

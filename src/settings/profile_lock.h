// One browser per profile folder: a lock the running browser holds, and a
// local socket through which a later start hands its addresses to it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/thread.h"

namespace settings {

// The addresses one later start was given; empty for a start without any
// (the running browser then opens a new tab).
using Handoff = std::vector<std::string>;

// Held by the browser that owns the profile folder, for the whole run. It
// listens on "socket" in the folder (mode 0600) and accepts handoffs only from
// processes of the same user. Dropping it stops listening, removes the socket
// and releases the lock.
class ProfileLock {
 public:
  ProfileLock(int lock_fd, int listen_fd, std::string socket_path);
  ~ProfileLock();
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

  // The handoffs received since the last call, oldest first.
  std::vector<Handoff> take_handoffs();
  // Called on the listening thread after each handoff (to wake the UI thread).
  void set_wake(std::function<void()> wake);

 private:
  void listen_loop();

  int lock_fd_ = -1, listen_fd_ = -1;
  std::string socket_path_;
  std::mutex mutex_;
  std::vector<Handoff> handoffs_;
  std::function<void()> wake_;
  base::Thread thread_;
};

struct ProfileClaim {
  enum class Kind { Owner, HandedOver, InUse };
  Kind kind = Kind::InUse;
  std::unique_ptr<ProfileLock> lock;  // Owner: keep it for the run
  std::string message;                // InUse: what to tell the user
};

// Takes the profile folder `dir` for this process. When another browser holds
// it, `args` (when given) go to that browser instead (HandedOver); without
// args, or when it cannot be reached, the answer is InUse with a message.
// Unless the answer is Owner, this process must not write the folder.
ProfileClaim claim_profile(const std::string& dir, const std::optional<Handoff>& args);

}  // namespace settings

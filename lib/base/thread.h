// Threads started with a name and a stack size.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace base {

// A joinable thread. Destroying a Thread that was neither joined nor detached
// detaches it.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  bool joinable() const { return started_; }
  void join();
  // Joins the thread if it ends by `deadline`; otherwise leaves it joinable
  // and returns false.
  bool join_until(std::chrono::steady_clock::time_point deadline);
  void detach();

 private:
  friend Result<Thread> spawn_thread(std::string name, size_t stack_size, std::function<void()> body,
                                     const cpu_set_t* cpus);
  pthread_t handle_{};
  bool started_ = false;
};

// Starts `body` on a new thread. Linux keeps at most 15 bytes of a thread name;
// longer names are cut at a character boundary. A stack size of 0 keeps the
// default. With `cpus`, the thread starts on one of them and is kept to them.
Result<Thread> spawn_thread(std::string name, size_t stack_size, std::function<void()> body,
                            const cpu_set_t* cpus = nullptr);

// The name of the calling thread as Linux keeps it.
std::string current_thread_name();

}  // namespace base

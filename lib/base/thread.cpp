/*
 * A started pthread is joined or detached at most once through its Thread. started_ tells whether
 * handle_ still has to be settled: join, a successful join_until and detach clear it, and a move
 * hands it to the new owner. spawn_thread passes the name and body in a heap-allocated Start,
 * which thread_entry takes over and frees after the body returns.
 */
#include "base/thread.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/utf.h"

namespace base {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_entry(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), started_(std::exchange(other.started_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // The thread held until now keeps running on its own; assignment does not wait for it.
    detach();
    handle_ = other.handle_;
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

Thread::~Thread() { detach(); }

void Thread::join() {
  if (!started_) return;
  pthread_join(handle_, nullptr);
  started_ = false;
}

bool Thread::join_until(std::chrono::steady_clock::time_point deadline) {
  if (!started_) return true;
  // The steady clock is CLOCK_MONOTONIC, the clock the join's time-out is read on.
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
  timespec until{};
  // A deadline at or before the clock's epoch leaves until at zero, so only a thread that has
  // already ended is joined. A deadline of 2.5 s gives tv_sec 2 and tv_nsec 500000000.
  if (since_epoch.count() > 0) {
    until.tv_sec = time_t(since_epoch.count() / 1'000'000'000);
    until.tv_nsec = long(since_epoch.count() % 1'000'000'000);
  }
  if (pthread_clockjoin_np(handle_, nullptr, CLOCK_MONOTONIC, &until) != 0) return false;
  started_ = false;
  return true;
}

void Thread::detach() {
  if (!started_) return;
  pthread_detach(handle_);
  started_ = false;
}

Result<Thread> spawn_thread(std::string name, size_t stack_size, std::function<void()> body, const cpu_set_t* cpus) {
  constexpr size_t kMaxName = 15;
  auto start = std::make_unique<Start>(Start{truncate_utf8(name, kMaxName), std::move(body)});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_size != 0) {
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    if (rc != 0) {
      pthread_attr_destroy(&attr);
      return fail("failed to set thread stack size: " + std::string(std::strerror(rc)));
    }
  }
  if (cpus) pthread_attr_setaffinity_np(&attr, sizeof *cpus, cpus);
  Thread thread;
  // start keeps ownership during the call, so a failed create still frees it on return.
  int rc = pthread_create(&thread.handle_, &attr, thread_entry, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail("failed to spawn thread " + name + ": " + std::strerror(rc));
  start.release();  // the new thread owns it now
  thread.started_ = true;
  return thread;
}

std::string current_thread_name() {
  // Fifteen bytes of name and the terminating zero.
  char buf[16] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

}  // namespace base

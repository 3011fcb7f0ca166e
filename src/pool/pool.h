// The shared worker pool that runs every blocking load off the UI thread, the
// UI wake-up, and the network-log line each loader records.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/thread.h"
#include "net/client.h"

namespace pool {

// A one-shot task owning all of its inputs.
using Job = std::move_only_function<void()>;

class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
 public:
  static constexpr int kWorkers = 8;
  static constexpr size_t kStackSize = 16u << 20;

  // A pool of up to `workers` workers, "larkspan-net-0" to "larkspan-net-7".
  // None runs at first: a job queued while every running worker is busy or
  // spoken for starts the next one, so a page that loads one file at a time
  // starts one thread, not eight.
  static std::shared_ptr<WorkerPool> start(int workers = kWorkers);

  void submit(Job job);         // background queue
  void submit_urgent(Job job);  // urgent queue, always taken first
  void submit_preconnect(std::shared_ptr<net::NetClient> client, net::Url url);

  // Ends the pool before the program exits: queued jobs are dropped, running
  // ones finish, and the workers are joined, so that no job still runs while
  // the process tears down its globals. A job still running kStopWait after
  // the call (one held in a name look-up or a connect, which nothing can cut
  // short) is left to the exit: its worker is detached. Not to be called from
  // a job.
  static constexpr std::chrono::milliseconds kStopWait{2000};
  void stop();

  // A job that stays long on its worker (a response body that streams for
  // as long as its server sends) steps out of the pool's count while it
  // runs, so that it holds none of the jobs queued behind it: another worker
  // may start in its place. At most kMaxSteppedOut jobs are out at once;
  // step_out is false past that, and a job that stepped out steps in again
  // when it ends.
  static constexpr size_t kMaxSteppedOut = 56;
  bool step_out();
  void step_in();

  // Takes jobs, urgent before background, until the pool stops.
  static void worker_loop(std::shared_ptr<WorkerPool> pool);

  // The workers running (started and not yet joined by stop), and those of
  // them waiting for a job.
  struct Workers {
    size_t started = 0;
    size_t idle = 0;
  };
  Workers workers();

 private:
  void push(std::deque<Job>& queue, Job job);
  void add_worker_locked();
  // Starts a worker when a queued job has none to take it and the count allows.
  void start_if_unserved_locked();
  // The next job; `first` on a worker's first call, which ends its start.
  Job take(bool first);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> urgent_;
  std::deque<Job> background_;
  std::vector<base::Thread> threads_;
  size_t max_workers_ = 0;
  size_t idle_ = 0;      // workers waiting in take()
  size_t starting_ = 0;  // workers started that have not yet called take()
  size_t stepped_out_ = 0;
  bool stopping_ = false;
};

// Wakes the UI thread: posts at most one wake-up until the UI thread has
// handled it, however many results arrive meanwhile.
class UiWaker {
 public:
  explicit UiWaker(std::function<void()> post) : post_(std::move(post)) {}
  void wake();
  // Called by the UI thread when it handles the wake-up, before draining.
  void handled();

 private:
  std::function<void()> post_;
  std::mutex mutex_;
  bool pending_ = false;
};

inline void wake(const std::shared_ptr<UiWaker>& waker) {
  if (waker) waker->wake();
}

// How one request ended; the variant order is fixed.
struct NetOk { uint16_t status; };
struct NetHttp { uint16_t status; };
struct NetBlocked {};
struct NetFailed { std::string message; };
struct NetUnsupported { std::string message; };
using NetOutcome = std::variant<NetOk, NetHttp, NetBlocked, NetFailed, NetUnsupported>;

// "Ok(200)", "Http(404)", "Blocked", "Failed(\"message\")".
std::string outcome_text(const NetOutcome& outcome);
// The text between double quotes, with quotes and backslashes escaped.
std::string debug_quoted(std::string_view s);

// One line of a tab's network log.
struct NetLogEntry {
  std::string url;
  NetOutcome outcome = NetBlocked{};
  const char* kind = "";
  uint64_t bytes = 0;
  std::optional<std::string> protocol;
  uint32_t elapsed_ms = 0;
  bool from_cache = false;

  static NetLogEntry from_fetch(std::string url_text, const char* kind,
                                std::chrono::steady_clock::time_point start,
                                const base::Result<net::Response>& result);
  // The entry of a request the content blocker refused.
  static NetLogEntry blocked(std::string url_text, const char* kind);
};

// Milliseconds from `start` to `now`, 0 when the clock reads earlier, saturating.
uint32_t elapsed_ms(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point now);

}  // namespace pool

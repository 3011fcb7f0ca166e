#include "pool/pool.h"

#include <cstdio>
#include <exception>
#include <limits>

#include "base/fatal.h"
#include "base/thread.h"

namespace pool {

std::shared_ptr<WorkerPool> WorkerPool::start(int workers) {
  auto pool = std::make_shared<WorkerPool>();
  pool->max_workers_ = workers > 0 ? size_t(workers) : 0;
  return pool;
}

// Called with the mutex held. A pool whose first worker cannot start cannot
// run anything, which ends the program as a failed start always has; a later
// worker that cannot start leaves its job to the workers already running.
void WorkerPool::add_worker_locked() {
  std::string name = "larkspan-net-" + std::to_string(threads_.size());
  auto thread = base::spawn_thread(std::move(name), kStackSize, [pool = shared_from_this()] { worker_loop(pool); });
  if (thread) {
    threads_.push_back(std::move(*thread));
    ++starting_;
  } else if (threads_.empty()) {
    base::fatal("cannot start a worker thread: " + thread.error());
  }
}

WorkerPool::Workers WorkerPool::workers() {
  std::lock_guard lock(mutex_);
  return {threads_.size(), idle_};
}

void WorkerPool::stop() {
  std::deque<Job> dropped_urgent, dropped_background;
  std::vector<base::Thread> threads;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    dropped_urgent.swap(urgent_);
    dropped_background.swap(background_);
    threads.swap(threads_);
  }
  ready_.notify_all();
  auto deadline = std::chrono::steady_clock::now() + kStopWait;
  for (base::Thread& t : threads) {
    if (!t.join_until(deadline)) t.detach();
  }
}

void WorkerPool::push(std::deque<Job>& queue, Job job) {
  {
    std::lock_guard lock(mutex_);
    queue.push_back(std::move(job));
    // Each queued job has an idle worker that will take it, or starts one.
    start_if_unserved_locked();
  }
  ready_.notify_one();
}

// A worker still starting counts as idle: it will take a job as soon as it
// runs, so a job queued meanwhile does not start yet another worker.
void WorkerPool::start_if_unserved_locked() {
  bool unserved = urgent_.size() + background_.size() > idle_ + starting_;
  if (!stopping_ && unserved && threads_.size() < max_workers_ + stepped_out_) add_worker_locked();
}

bool WorkerPool::step_out() {
  std::lock_guard lock(mutex_);
  if (stepped_out_ == kMaxSteppedOut) return false;
  ++stepped_out_;
  start_if_unserved_locked();
  return true;
}

void WorkerPool::step_in() {
  std::lock_guard lock(mutex_);
  if (stepped_out_ > 0) --stepped_out_;
}

void WorkerPool::submit(Job job) { push(background_, std::move(job)); }
void WorkerPool::submit_urgent(Job job) { push(urgent_, std::move(job)); }

void WorkerPool::submit_preconnect(std::shared_ptr<net::NetClient> client, net::Url url) {
  submit([client = std::move(client), url = std::move(url)] { net::preconnect(*client, url); });
}

Job WorkerPool::take(bool first) {
  std::unique_lock lock(mutex_);
  if (first) --starting_;
  ++idle_;
  ready_.wait(lock, [&] { return stopping_ || !urgent_.empty() || !background_.empty(); });
  --idle_;
  if (stopping_) return nullptr;
  auto& queue = urgent_.empty() ? background_ : urgent_;
  Job job = std::move(queue.front());
  queue.pop_front();
  return job;
}

void WorkerPool::worker_loop(std::shared_ptr<WorkerPool> pool) {
  for (bool first = true;; first = false) {
    Job job = pool->take(first);
    if (!job) return;
    // A job that fails ends alone: its worker goes on with the next one.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "larkspan: a background job failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "larkspan: a background job failed\n");
    }
  }
}

void UiWaker::wake() {
  {
    std::lock_guard lock(mutex_);
    if (pending_) return;
    pending_ = true;
  }
  post_();
}

void UiWaker::handled() {
  std::lock_guard lock(mutex_);
  pending_ = false;
}

namespace {

struct OutcomeText {
  std::string operator()(const NetOk& o) const { return "Ok(" + std::to_string(o.status) + ")"; }
  std::string operator()(const NetHttp& o) const { return "Http(" + std::to_string(o.status) + ")"; }
  std::string operator()(const NetBlocked&) const { return "Blocked"; }
  std::string operator()(const NetFailed& o) const { return "Failed(" + quoted(o.message) + ")"; }
  std::string operator()(const NetUnsupported& o) const {
    return "Unsupported(" + quoted(o.message) + ")";
  }
  static std::string quoted(const std::string& s) { return debug_quoted(s); }
};

}  // namespace

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string outcome_text(const NetOutcome& outcome) { return std::visit(OutcomeText{}, outcome); }

uint32_t elapsed_ms(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point now) {
  if (now < start) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
  if (ms > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(ms);
}

NetLogEntry NetLogEntry::from_fetch(std::string url_text, const char* kind,
                                    std::chrono::steady_clock::time_point start,
                                    const base::Result<net::Response>& result) {
  NetLogEntry entry;
  entry.url = std::move(url_text);
  entry.kind = kind;
  entry.elapsed_ms = pool::elapsed_ms(start, std::chrono::steady_clock::now());
  if (!result) {
    entry.outcome = NetFailed{result.error()};
    return entry;
  }
  uint16_t status = result->status;
  bool ok = (status >= 200 && status <= 299) || status == 304;
  entry.outcome = ok ? NetOutcome{NetOk{status}} : NetOutcome{NetHttp{status}};
  entry.bytes = result->body ? result->body->size() : 0;
  entry.from_cache = result->from_cache;
  // The response does not say which HTTP version carried it; the protocol
  // stays unknown rather than guessed.
  return entry;
}

NetLogEntry NetLogEntry::blocked(std::string url_text, const char* kind) {
  NetLogEntry entry;
  entry.url = std::move(url_text);
  entry.outcome = NetBlocked{};
  entry.kind = kind;
  return entry;
}

}  // namespace pool

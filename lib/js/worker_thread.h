// A dedicated worker's own thread: its engine, realm and event loop, its host
// (which reaches the network through the owner), and the synchronous requests
// through which it waits for its owner.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "base/channel.h"
#include "base/result.h"
#include "image/budget.h"
#include "webgl/memory_budget.h"
#include "js/worker_messages.h"
#include "net/csp.h"

namespace js {
namespace worker {

// The thread's stack, the engine's recursion budget and the heap a worker
// gets unless its creator was given another.
inline constexpr size_t kThreadStack = size_t(8) << 20;
inline constexpr uint64_t kEngineStack = uint64_t(4) << 20;
inline constexpr uint64_t kDefaultMemoryLimit = uint64_t(256) << 20;

// Its disconnection (close) tells the owner that the thread has ended.
using DoneChannel = base::Channel<int>;

// Everything a worker's thread starts from, moved into the thread.
struct WorkerStart {
  std::shared_ptr<Inbox> inbox;
  std::shared_ptr<DoneChannel> done;
  std::string url, base, origin, name;
  // The creator's origin as scripts see it ("null" for an opaque one).
  std::string creator_origin;
  // The scope of its broadcast channels: its owner's, or "null" for a data:
  // worker, whose opaque origin shares them with nobody.
  std::string broadcast_scope;
  std::optional<std::string> source;  // the script text, when the owner has it
  uint64_t memory_limit = kDefaultMemoryLimit;
  uint64_t max_stack_size = kEngineStack;
  std::chrono::nanoseconds script_time_limit = std::chrono::seconds(10);
  std::shared_ptr<std::atomic<bool>> terminate;
  QueueHandle owner;
  std::shared_ptr<std::atomic<uint32_t>> live_threads;
  // The page's tree of workers counts this thread from its start.
  std::shared_ptr<Activity> activity;
  std::shared_ptr<QueueBytes> bytes;
  uint32_t worker_depth = 0;
  bool module = false;
  bool secure_context = false;  // the owner's
  // A blob: or data: worker's policies: its owner's ('self' still naming
  // the owner), so that such a worker is no way around them.
  std::shared_ptr<const net::csp::Policies> content_security;
  // The pictures its scripts decode share the owner's image budget.
  std::shared_ptr<image::ImageBudget> image_budget;
  // Its canvases (OffscreenCanvas) share the owner's canvas budget.
  std::shared_ptr<image::SurfaceBudget> canvas_budget;
  // And its WebGL contexts the owner's WebGL memory.
  ::webgl::MemoryBudget webgl_budget;
};

// What the worker's host and its scope natives share on the worker's thread.
struct WorkerShared {
  std::shared_ptr<Inbox> inbox;
  QueueHandle owner;
  std::shared_ptr<std::atomic<bool>> terminate;
  std::shared_ptr<Activity> activity;
  std::shared_ptr<QueueBytes> bytes;
  // Messages that arrived while a synchronous request waited, in order.
  std::deque<PageToWorker> parked;
  uint64_t next_seq = 0;
  // Whose broadcast channels the worker's reach (see WorkerStart).
  std::string broadcast_scope;
  bool closed = false;

  bool terminated() const { return terminate->load(); }
  // The next message of the inbox, waiting at most `wait` (without limit
  // when none); taking it ends its count as on its way.
  std::optional<PageToWorker> receive(std::optional<std::chrono::nanoseconds> wait);
  // Blocks until the reply numbered `seq` comes; a Terminate ends the wait
  // with "the worker was terminated".
  base::Result<ReplyBody> await_reply(uint64_t seq);
};

// The thread body: every outcome is reported by messages to the owner.
void run_worker_realm(WorkerStart start);

// A GET through the owner, waiting for its answer.
base::Result<net::Response> fetch_via_page(WorkerShared& shared, net::Request request);

// The browser's own bound on worker threads, nested ones included: a start
// takes a place (false when none is left) and the thread's end gives it back.
inline constexpr uint32_t kMaxWorkerThreads = 64;
bool take_thread_place();
void give_thread_place();
uint32_t threads_running();

}  // namespace worker
}  // namespace js

// The messages between a realm and its dedicated workers: what a worker sends
// its owner (through the owner's inbound queue, tagged with the worker's id)
// and what the owner sends one worker (through that worker's inbox).
#pragma once

#include <cstdint>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "js/clone.h"
#include "js/host.h"
#include "js/ports.h"
#include "net/client.h"

namespace js {

struct LogLine;

namespace worker {

// ---- owner to worker ----

struct FetchError {
  std::string text;
};
// A blob the owner answered with: its bytes and type; none when it has no
// blob under the URL asked for.
struct BlobData {
  std::optional<std::pair<std::vector<uint8_t>, std::string>> blob;
};
using ReplyBody = std::variant<net::Response, FetchError, BlobData>;

namespace to_worker {
struct Message {
  clone::CloneRecord record;
  ports::Transferred ports;
  uint64_t bytes = 0;
};
struct Wake {};
struct Terminate {};
struct Reply {
  ReplyBody body;
  uint64_t seq = 0;
};
}  // namespace to_worker
using PageToWorker = std::variant<to_worker::Message, to_worker::Wake, to_worker::Terminate, to_worker::Reply>;

// A worker's inbox: any thread sends, the worker's thread receives. It is
// closed when the worker's thread ends, so later sends are dropped.
using Inbox = base::Channel<PageToWorker>;

// The work going on in one page's tree of workers: each worker thread that
// is not waiting idly counts one, and so does each message on its way to a
// worker or to an owner, until it is taken. Zero means that nothing in the
// tree will move again before the page does something.
using Activity = std::atomic<int32_t>;

// Sends `message` into `inbox`, counted as on its way.
inline bool send_counted(Inbox& inbox, Activity& activity, PageToWorker message) {
  activity.fetch_add(1);
  if (inbox.send(std::move(message))) return true;
  activity.fetch_sub(1);
  return false;
}

// The bytes of the messages on their way between one worker and its owner,
// each way: a send that would take either past the limit is refused, so a
// busy receiver cannot make its sender queue without end.
struct QueueBytes {
  explicit QueueBytes(uint64_t bound) : limit(bound) {}
  std::atomic<uint64_t> to_worker{0}, to_owner{0};
  const uint64_t limit;

  // Counts `n` more bytes on `way`, or answers false when they do not fit.
  bool reserve(std::atomic<uint64_t>& way, uint64_t n) const {
    uint64_t used = way.load();
    do {
      if (n > limit || used > limit - n) return false;
    } while (!way.compare_exchange_weak(used, used + n));
    return true;
  }
  static void release(std::atomic<uint64_t>& way, uint64_t n) { way.fetch_sub(n); }
};

// ---- worker to owner ----

namespace to_page {
struct Message {
  clone::CloneRecord record;
  ports::Transferred ports;
  uint64_t bytes = 0;
};
struct UncaughtError {
  std::string message, file;
  int32_t line = 0, column = 0;
  std::string text;  // the message and the stack
};
struct StartFailed {
  std::string text;
};
struct ConsoleLines {
  std::vector<std::pair<uint8_t, std::string>> lines;  // level, text
};
struct Fetch {
  net::Request request;
  FetchDone done;
};
// A fetch whose body streams into the worker's own stream as it arrives.
struct FetchStream {
  net::Request request;
  std::shared_ptr<BodyStream> body;
  FetchDone head;
};
struct FetchSync {
  std::shared_ptr<Inbox> reply;
  net::Request request;
  uint64_t seq = 0;
};
struct BlobRequest {
  std::shared_ptr<Inbox> reply;
  std::string url;
  uint64_t seq = 0;
};
struct Closed {};
}  // namespace to_page
using WorkerToPage = std::variant<to_page::Message, to_page::UncaughtError, to_page::StartFailed, to_page::ConsoleLines,
                                  to_page::Fetch, to_page::FetchSync, to_page::BlobRequest, to_page::Closed,
                                  to_page::FetchStream>;

// The owner realm's inbound queue, shared by all its workers: entries are
// taken whole by the owner's pump. The lock is held for one push or one drain.
// Each entry counts as activity until the owner says it has dealt with it.
struct MessageQueue {
  explicit MessageQueue(std::shared_ptr<Activity> counter) : activity(std::move(counter)) {}
  std::mutex mutex;
  std::deque<std::pair<int32_t, WorkerToPage>> entries;
  std::shared_ptr<Activity> activity;

  void push(int32_t id, WorkerToPage message) {
    activity->fetch_add(1);
    std::lock_guard lock(mutex);
    entries.emplace_back(id, std::move(message));
  }
  std::deque<std::pair<int32_t, WorkerToPage>> take() {
    std::lock_guard lock(mutex);
    return std::exchange(entries, {});
  }
  // The taken entries have been dealt with.
  void handled(size_t count) { activity->fetch_sub(static_cast<int32_t>(count)); }
};

// A worker's way to its owner: the queue, the owner's waker and its own id.
struct QueueHandle {
  std::shared_ptr<MessageQueue> queue;
  std::optional<Waker> waker;
  int32_t id = 0;

  // Appends the message, then wakes the owner's thread so that it pumps.
  void push(WorkerToPage message) const {
    queue->push(id, std::move(message));
    if (waker && *waker) (*waker)();
  }
};

}  // namespace worker
}  // namespace js

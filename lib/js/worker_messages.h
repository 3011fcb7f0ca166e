// The messages between a realm and its dedicated workers: what a worker sends
// its owner (through the owner's inbound queue, tagged with the worker's id)
// and what the owner sends one worker (through that worker's inbox).
#pragma once

#include <cstdint>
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

// ---- worker to owner ----

namespace to_page {
struct Message {
  clone::CloneRecord record;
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
                                  to_page::Fetch, to_page::FetchSync, to_page::BlobRequest, to_page::Closed>;

// The owner realm's inbound queue, shared by all its workers: entries are
// taken whole by the owner's pump. The lock is held for one push or one drain.
struct MessageQueue {
  std::mutex mutex;
  std::deque<std::pair<int32_t, WorkerToPage>> entries;

  std::deque<std::pair<int32_t, WorkerToPage>> take() {
    std::lock_guard lock(mutex);
    return std::exchange(entries, {});
  }
  bool empty() {
    std::lock_guard lock(mutex);
    return entries.empty();
  }
};

// A worker's way to its owner: the queue, the owner's waker and its own id.
struct QueueHandle {
  std::shared_ptr<MessageQueue> queue;
  std::optional<Waker> waker;
  int32_t id = 0;

  // Appends the message, then wakes the owner's thread so that it pumps.
  void push(WorkerToPage message) const {
    {
      std::lock_guard lock(queue->mutex);
      queue->entries.emplace_back(id, std::move(message));
    }
    if (waker && *waker) (*waker)();
  }
};

}  // namespace worker
}  // namespace js

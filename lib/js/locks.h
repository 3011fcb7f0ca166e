// Web locks: named locks of one origin, shared by every realm of it in the
// browser (pages, frames, workers, on whatever thread each runs). Requests of
// a name are granted in their order: shared ones together, an exclusive one
// alone. A realm learns of its grants from its client's notices, which it
// takes on its pump; the manager wakes it when one comes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/host.h"

namespace js::locks {

using RequestId = uint64_t;

enum class Mode : uint8_t { exclusive, shared };

// What happened to one of the realm's requests: granted; refused at once
// (an ifAvailable request that could not be granted then); or taken from
// it by another request's steal while it held the lock.
enum class Outcome : uint8_t { granted, not_available, stolen };

struct Notice {
  RequestId id;
  Outcome outcome;
};

// A realm's place in the manager: the scope whose locks it shares (origin
// and profile), the id query() reports for it, its notices and who is told
// when one comes.
class Client {
 public:
  Client(std::string scope, std::string client_id, std::optional<Waker> waker)
      : scope_(std::move(scope)), client_id_(std::move(client_id)), waker_(std::move(waker)) {}
  const std::string& scope() const { return scope_; }
  const std::string& client_id() const { return client_id_; }
  // Queues a notice; answers who is to be woken for it.
  std::optional<Waker> notify(Notice notice);
  // The notices waiting, oldest first.
  std::vector<Notice> take_all();
  bool pending();

 private:
  const std::string scope_;
  const std::string client_id_;
  const std::optional<Waker> waker_;
  std::mutex mutex_;
  std::vector<Notice> notices_;
};

struct Options {
  Mode mode = Mode::exclusive;
  bool if_available = false;
  bool steal = false;  // exclusive only, never with if_available
};

// Queues a request of the client for `name` in its scope; its outcome comes
// as a notice (a steal or a grantable ifAvailable request is granted at once,
// an ungrantable ifAvailable one refused at once).
RequestId request(const std::shared_ptr<Client>& client, std::string_view name, Options options);
// The held lock of the request is let go (or, were it still waiting, the
// request leaves the queue); the requests it held up are granted.
// Unknown and stolen ids are ignored.
void release(RequestId id);
// A waiting request leaves the queue; false when it is not waiting (held,
// stolen, refused or unknown).
bool abort(RequestId id);
// Every request of the client lets go or leaves its queue (its realm is going).
void release_all(const Client& client);

struct Entry {
  std::string name;
  Mode mode;
  std::string client_id;
};
struct Snapshot {
  std::vector<Entry> held;     // in the order they were granted
  std::vector<Entry> pending;  // in request order, name by name
};
// The locks held and requested in the scope.
Snapshot query(std::string_view scope);

// How many requests are held or waiting in the whole browser; for tests.
size_t count();

}  // namespace js::locks

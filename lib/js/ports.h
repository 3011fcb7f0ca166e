// Message ports: entangled pairs whose two ends may live in different realms
// on different threads. Each end has its own queue of cloned messages; its
// owner realm takes them on its pump once the end is started. An end moves
// to another realm by being transferred inside a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "js/clone.h"
#include "js/host.h"

namespace js::ports {

using PortId = uint64_t;

// The ends a message carries. Ends that were never taken into a realm (the
// message was dropped on its way) are closed when the list goes.
class Transferred {
 public:
  Transferred() = default;
  explicit Transferred(std::vector<PortId> ids) : ids_(std::move(ids)) {}
  Transferred(Transferred&& other) noexcept : ids_(std::exchange(other.ids_, {})) {}
  Transferred& operator=(Transferred&& other) noexcept;
  Transferred(const Transferred&) = delete;
  Transferred& operator=(const Transferred&) = delete;
  ~Transferred();

  bool empty() const { return ids_.empty(); }
  const std::vector<PortId>& ids() const { return ids_; }
  // Hands the ends over to whoever adopts them.
  std::vector<PortId> take() { return std::exchange(ids_, {}); }

 private:
  std::vector<PortId> ids_;
};

// One message waiting at an end.
struct Queued {
  clone::CloneRecord record;
  Transferred ports;
  uint64_t bytes = 0;
};

// Where an end's owner is told that something arrived for it.
struct Owner {
  std::optional<Waker> waker;
};

// A new entangled pair owned by one realm; `limit` bounds the bytes waiting
// at each end.
std::pair<PortId, PortId> make_pair(const Owner& owner, uint64_t limit);

enum class Posted { Sent, Dropped, Full };
// Queues the message at the partner of `from`. Without a partner (closed,
// never entangled) the message is dropped; past the partner's bound it is
// refused and left with the caller.
Posted post(PortId from, Queued& message);

// The partner of an end, 0 when it has none.
PortId partner(PortId id);
// Starts delivery at the end; true when messages are already waiting.
bool start(PortId id);
// Disentangles the end and forgets it, with what was queued at it.
void close(PortId id);
// The end is on its way to another realm: nobody is woken for it until it
// is adopted. Answers whether it was started.
bool detach(PortId id);
// The end now belongs to `owner`, started or waiting to be started.
void adopt(PortId id, const Owner& owner, bool started);
// Whether the end is known (not closed).
bool exists(PortId id);

// How many messages wait at a started end (0 for an end not started).
size_t waiting(PortId id);
// The oldest message waiting at a started end, taken out of its queue.
std::optional<Queued> take_one(PortId id);

// How many ends are known; for tests.
size_t count();

}  // namespace js::ports

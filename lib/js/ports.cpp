/*
 * Keeps every port end in one process-wide table and moves messages between the queues of
 * entangled ends. post puts a message in the partner's queue and wakes its owner if that end is
 * started; the owner then reads waiting and calls take_one. A transfer is a detach on the sending
 * side and an adopt on the receiving one, with the queue staying in place. Each function takes the
 * lock for itself, so another thread may close an end between two calls, and an unknown id is an
 * ordinary case throughout.
 */
#include "js/ports.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace js::ports {
namespace {

// `bytes` is the sum over `queue` and stays within `limit`: post adds to it and take_one
// subtracts. A `partner` of 0 means the other end is gone.
struct End {
  PortId partner = 0;
  std::deque<Queued> queue;
  uint64_t bytes = 0, limit = 0;
  bool started = false;
  Owner owner;
};

// All ends of the browser under one lock: it is held only to move a message
// or change an end, never while a script or a waker runs.
struct Registry {
  std::mutex mutex;
  std::unordered_map<PortId, End> ends;
  PortId next = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: threads may outlive main's statics
  return *r;
}

// Forgets the end; the ends its queued messages carried are collected in
// `orphans` so that they are closed too, after the lock is given back.
void forget(Registry& r, PortId id, std::vector<PortId>& orphans) {
  auto it = r.ends.find(id);
  if (it == r.ends.end()) return;
  // Only the link is cut: the surviving end keeps its queue, so messages that already reached it
  // can still be taken.
  if (auto peer = r.ends.find(it->second.partner); peer != r.ends.end()) peer->second.partner = 0;
  for (Queued& q : it->second.queue) {
    // Emptying each list first matters: a destructor that still found ids during the erase would
    // call close_all and lock the mutex this thread already holds.
    for (PortId p : q.ports.take()) orphans.push_back(p);
  }
  r.ends.erase(it);
}

void close_all(std::vector<PortId> ids) {
  Registry& r = registry();
  // Goes in rounds, because a closed end may have queued messages carrying ends that have queues
  // of their own.
  while (!ids.empty()) {
    std::vector<PortId> orphans;
    {
      std::lock_guard lock(r.mutex);
      for (PortId id : ids) forget(r, id, orphans);
    }
    ids = std::move(orphans);
  }
}

}  // namespace

Transferred& Transferred::operator=(Transferred&& other) noexcept {
  if (this != &other) {
    // The ends held so far were never adopted, so they are closed before the list is replaced.
    if (!ids_.empty()) close_all(std::move(ids_));
    ids_ = std::exchange(other.ids_, {});
  }
  return *this;
}

Transferred::~Transferred() {
  if (!ids_.empty()) close_all(std::move(ids_));
}

std::pair<PortId, PortId> make_pair(const Owner& owner, uint64_t limit) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  PortId a = ++r.next, b = ++r.next;
  r.ends[a] = End{b, {}, 0, limit, false, owner};
  r.ends[b] = End{a, {}, 0, limit, false, owner};
  return {a, b};
}

Posted post(PortId from, Queued& message) {
  Registry& r = registry();
  std::optional<Waker> wake;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.ends.find(from);
    if (it == r.ends.end()) return Posted::Dropped;
    auto peer = r.ends.find(it->second.partner);
    if (peer == r.ends.end()) return Posted::Dropped;
    End& to = peer->second;
    // Compares by subtraction so that a huge size cannot overflow the sum. With a limit of 100 and
    // 50 waiting, a message of 60 is refused since 50 > 100 - 60.
    if (message.bytes > to.limit || to.bytes > to.limit - message.bytes) return Posted::Full;
    to.bytes += message.bytes;
    to.queue.push_back(std::move(message));
    // The waker is copied under the lock and called after it is released, as the owner may change
    // meanwhile. An end not started wakes nobody; start reports what has gathered by then.
    if (to.started) wake = to.owner.waker;
  }
  if (wake && *wake) (*wake)();
  return Posted::Sent;
}

PortId partner(PortId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.ends.find(id);
  return it == r.ends.end() ? 0 : it->second.partner;
}

bool start(PortId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.ends.find(id);
  if (it == r.ends.end()) return false;
  it->second.started = true;
  return !it->second.queue.empty();
}

void close(PortId id) { close_all({id}); }

bool detach(PortId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.ends.find(id);
  if (it == r.ends.end()) return false;
  // Clearing the flag makes waiting and take_one treat the end as idle, while post can still queue
  // messages for the next owner.
  bool was = std::exchange(it->second.started, false);
  it->second.owner = Owner{};
  return was;
}

void adopt(PortId id, const Owner& owner, bool started) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.ends.find(id);
  if (it == r.ends.end()) return;
  it->second.owner = owner;
  it->second.started = started;
}

bool exists(PortId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.ends.contains(id);
}

size_t waiting(PortId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.ends.find(id);
  return it == r.ends.end() || !it->second.started ? 0 : it->second.queue.size();
}

std::optional<Queued> take_one(PortId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.ends.find(id);
  if (it == r.ends.end() || !it->second.started || it->second.queue.empty()) return std::nullopt;
  Queued q = std::move(it->second.queue.front());
  it->second.queue.pop_front();
  // Gives the room back to the sender's side: post measures new messages against this total.
  it->second.bytes -= q.bytes;
  return q;
}

size_t count() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.ends.size();
}

}  // namespace js::ports

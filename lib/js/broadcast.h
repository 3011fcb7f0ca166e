// Broadcast channels: named groups of channel objects of one origin, wherever
// in the browser their realms run (pages, frames, workers). A post reaches
// every other member of its group as the group stands at the post; each
// receiving realm takes its share from its mailbox on its pump, in the order
// of the posts.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/clone.h"
#include "js/host.h"

namespace js::broadcast {

using MemberId = uint64_t;

// A message as it reaches one realm: the clone and the realm's receivers,
// in the order they joined.
struct Delivery {
  clone::CloneRecord record;
  std::vector<MemberId> members;
  uint64_t bytes = 0;
};

// A realm's share of the browser's channels: the origin whose groups its
// channels join, the messages waiting for it and who is told when one comes.
// `limit` bounds the bytes waiting; a message past it is not delivered to
// this realm.
class Mailbox {
 public:
  Mailbox(std::string origin, std::optional<Waker> waker, uint64_t limit)
      : origin_(std::move(origin)), waker_(std::move(waker)), limit_(limit) {}
  const std::string& origin() const { return origin_; }
  // Queues the delivery; answers who is to be woken for it, none when it
  // does not fit or nobody is.
  std::optional<Waker> enqueue(Delivery delivery);
  // What waits now, oldest first.
  std::deque<Delivery> take_all();
  // Whether anything waits.
  bool pending();

 private:
  const std::string origin_;
  std::mutex mutex_;
  std::deque<Delivery> queue_;
  uint64_t bytes_ = 0;
  std::optional<Waker> waker_;
  uint64_t limit_;
};

// A new member of the group of `name` in the mailbox's origin; its
// messages go to `box`.
MemberId join(const std::shared_ptr<Mailbox>& box, std::string_view name);
// The member leaves its group; unknown ids are ignored.
void leave(MemberId id);
// Every member of `box` leaves (its realm is going).
void leave_all(const Mailbox& box);
// A copy of the record goes to every realm with another member of the
// sender's group, naming those members.
void post(MemberId from, const clone::CloneRecord& record);

// A deep copy of a record that carries no ports.
clone::CloneRecord copy_record(const clone::CloneRecord& record);

// How many members are known; for tests.
size_t count();

}  // namespace js::broadcast

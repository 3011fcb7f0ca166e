/*
 * Carries body bytes between two threads through one mutex-guarded vector. push appends to it,
 * blocking on room_ while a piecewise reader lags; read swaps the whole vector out and signals
 * room_, as gather and cancel also do. The end is recorded once in ended_, by finish or by a
 * gathered body that outgrew its limits. BodyStreams files the streams under handles without a
 * lock of its own, and its poll turns their state into settle counts and ready handles.
 */
#include "js/response/body_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "net/body.h"

namespace js {

namespace {

// How long a wait for room lasts before `stopping` is looked at again.
constexpr auto kRoomPatience = std::chrono::milliseconds(250);

}  // namespace

// An empty `held` is replaced by a private counter, so held_ can be used without a null check.
BodyStream::BodyStream(std::function<void()> wake, Held held)
    : wake_(std::move(wake)), held_(held ? std::move(held) : std::make_shared<std::atomic<uint64_t>>(0)) {}

// Bytes never read must still leave the count, which other streams share and which may outlive
// this one.
BodyStream::~BodyStream() { drop_held(buffer_.size()); }

void BodyStream::count_decoded() {
  std::lock_guard lock(mutex_);
  if (!decoded_) decoded_ = std::make_unique<net::DecodedRoom>();
}

bool BodyStream::push(const uint8_t* data, size_t size, const std::function<bool()>& stopping) {
  bool wake = false;
  const bool added = add(data, size, stopping, wake);
  // Called once add has let go of the mutex, so the callback may itself call read.
  if (wake && wake_) wake_();
  return added;
}

// Only the first bytes after a read need the realm woken: it has not read
// since the wake they bring, and a gathered body wakes it once, at its end
// (or when it breaks here).
bool BodyStream::add(const uint8_t* data, size_t size, const std::function<bool()>& stopping, bool& wake) {
  std::unique_lock lock(mutex_);
  if (!wait_for_room(lock, stopping)) return false;
  // wait_for_room also answers true when a cancel ended the wait.
  if (cancelled_) return false;
  // The limit itself is allowed: with 67,108,000 bytes buffered, 864 more fit and 865 break the
  // body.
  if (gathering_ && buffer_.size() + size > kMaxGathered) {
    error_ = "body too large";
    ended_ = wake = true;
    return false;
  }
  if (!room_for_decoded(lock, size, stopping)) {
    wake = ended_;
    return false;
  }
  wake = buffer_.empty() && !gathering_;
  buffer_.insert(buffer_.end(), data, data + size);
  held_->fetch_add(size);
  return true;
}

bool BodyStream::wait_for_room(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stopping) {
  // The incoming size is not counted, so a push can overshoot: at 4 MiB less one byte, 64 KiB more
  // still goes in.
  while (!cancelled_ && !gathering_ && (buffer_.size() >= kBufferLimit || held_->load() >= kHeldLimit)) {
    // Another stream's read lowers held_ without signalling this room_, so the timeout is what
    // notices it. `stopping` runs with the mutex held and must not call into this stream.
    if (room_.wait_for(lock, kRoomPatience) == std::cv_status::timeout && stopping && stopping()) return false;
  }
  return true;
}

bool BodyStream::room_for_decoded(std::unique_lock<std::mutex>& lock, size_t size,
                                  const std::function<bool()>& stopping) {
  if (!decoded_) return true;
  for (;;) {
    // Worked out anew on each turn, since a read during the wait takes the buffer and its capacity
    // away.
    const size_t need = buffer_.size() + size;
    if (need <= buffer_.capacity()) return true;
    const size_t doubled = std::min<size_t>(2 * buffer_.capacity(), kMaxGathered);
    // Doubling keeps regrowth rare; the exact need is the fallback. With capacity 1000, 900 bytes
    // buffered and 300 coming, it tries 2000, then 1200.
    if (grow_decoded(std::max(need, doubled)) || grow_decoded(need)) return true;
    if (cancelled_) return false;
    if (gathering_) {
      error_ = "decoded bodies too large";
      ended_ = true;
      return false;
    }
    // Room comes back as this reader or another body's lets go of bytes.
    if (room_.wait_for(lock, kRoomPatience) == std::cv_status::timeout && stopping && stopping()) return false;
  }
}

bool BodyStream::grow_decoded(size_t capacity) {
  // Only the growth is charged, so `capacity` must not be below the present one or the unsigned
  // difference wraps. The budget is asked before memory is allocated.
  if (!decoded_->take(capacity - buffer_.capacity())) return false;
  buffer_.reserve(capacity);
  return true;
}

void BodyStream::release_decoded() {
  if (decoded_) decoded_->release(decoded_->held());
}

void BodyStream::finish(std::optional<std::string> error) {
  {
    std::lock_guard lock(mutex_);
    // The first end stands: a finish after "body too large" neither replaces that error nor wakes
    // the realm again.
    if (ended_) return;
    ended_ = true;
    error_ = std::move(error);
  }
  if (wake_) wake_();
}

bool BodyStream::cancelled() {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::optional<BodyStream::Piece> BodyStream::read() {
  std::lock_guard lock(mutex_);
  // A gathered body comes whole or not at all; pieces come before the
  // error that broke the body after them.
  if (error_ && (gathering_ || buffer_.empty())) return Piece(*error_);
  if (!buffer_.empty() && (!gathering_ || ended_)) {
    std::vector<uint8_t> out;
    // The swap leaves buffer_ without capacity, in step with the budget room given back below.
    out.swap(buffer_);
    drop_held(out.size());
    release_decoded();
    room_.notify_all();
    return Piece(std::move(out));
  }
  if (ended_) return Piece(End{});
  return std::nullopt;
}

void BodyStream::gather(uint64_t expected) {
  std::lock_guard lock(mutex_);
  gathering_ = true;
  // An `expected` over the limit, or one the budget refuses, only skips the reservation; pushes
  // then grow the buffer as they come.
  if (expected > buffer_.capacity() && expected <= kMaxGathered && (!decoded_ || grow_decoded(expected))) {
    buffer_.reserve(expected);
  }
  // A push already waiting for room must see gathering_ and go on.
  room_.notify_all();
}

void BodyStream::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  // Subtracted before the clear, while the size is known; the destructor then subtracts zero.
  drop_held(buffer_.size());
  release_decoded();
  buffer_.clear();
  buffer_.shrink_to_fit();
  room_.notify_all();
}

bool BodyStream::settled() {
  std::lock_guard lock(mutex_);
  return ended_ || cancelled_;
}

bool BodyStream::readable() {
  std::lock_guard lock(mutex_);
  return ended_ || cancelled_ || (!buffer_.empty() && !gathering_);
}

BodyStreams::~BodyStreams() {
  for (auto& [handle, entry] : entries_) entry.stream->cancel();
}

int32_t BodyStreams::add(std::shared_ptr<BodyStream> stream) {
  do {
    // Tested before adding, as passing INT32_MAX would be signed overflow.
    counter_ = counter_ == INT32_MAX ? 1 : counter_ + 1;
  } while (entries_.contains(counter_));
  entries_.emplace(counter_, Entry{std::move(stream)});
  return counter_;
}

std::shared_ptr<BodyStream> BodyStreams::get(int32_t handle) const {
  auto at = entries_.find(handle);
  return at == entries_.end() ? nullptr : at->second.stream;
}

bool BodyStreams::cancel(int32_t handle) {
  auto at = entries_.find(handle);
  if (at == entries_.end()) return false;
  at->second.stream->cancel();
  // The entry is gone before poll could count it, so the result is how the caller learns of an
  // uncounted fetch.
  return release(handle);
}

bool BodyStreams::release(int32_t handle) {
  auto at = entries_.find(handle);
  if (at == entries_.end()) return false;
  bool counted = at->second.counted;
  entries_.erase(at);
  return counted;
}

void BodyStreams::wait(int32_t handle) {
  auto at = entries_.find(handle);
  if (at != entries_.end()) at->second.waiting = true;
}

BodyStreams::Settled BodyStreams::poll() {
  Settled out;
  for (auto& [handle, entry] : entries_) {
    if (entry.counted && entry.stream->settled()) {
      // Clearing the flag makes each fetch count once, though its entry stays until released or
      // cancelled.
      entry.counted = false;
      ++out.settled;
    }
    if (entry.waiting && entry.stream->readable()) {
      entry.waiting = false;
      out.ready.push_back(handle);
    }
  }
  return out;
}

}  // namespace js

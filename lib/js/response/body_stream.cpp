#include "js/response/body_stream.h"

#include <chrono>
#include <cstdint>

namespace js {

BodyStream::~BodyStream() { drop_held(buffer_.size()); }

bool BodyStream::push(const uint8_t* data, size_t size, const std::function<bool()>& stopping) {
  bool wake = false;
  if (!add(data, size, stopping, wake)) return false;
  if (wake && wake_) wake_();
  return true;
}

// Only the first bytes after a read need the realm woken: it has not read
// since the wake they bring, and a gathered body wakes it once, at its end.
bool BodyStream::add(const uint8_t* data, size_t size, const std::function<bool()>& stopping, bool& wake) {
  std::unique_lock lock(mutex_);
  while (!cancelled_ && !gathering_ && (buffer_.size() >= kBufferLimit || held_->load() >= kHeldLimit)) {
    if (room_.wait_for(lock, std::chrono::milliseconds(250)) == std::cv_status::timeout && stopping && stopping()) {
      return false;
    }
  }
  if (cancelled_) return false;
  if (gathering_ && buffer_.size() + size > kMaxGathered) {
    error_ = "body too large";
    ended_ = true;
    return false;
  }
  wake = buffer_.empty() && !gathering_;
  buffer_.insert(buffer_.end(), data, data + size);
  held_->fetch_add(size);
  return true;
}

void BodyStream::finish(std::optional<std::string> error) {
  {
    std::lock_guard lock(mutex_);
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
    out.swap(buffer_);
    drop_held(out.size());
    room_.notify_all();
    return Piece(std::move(out));
  }
  if (ended_) return Piece(End{});
  return std::nullopt;
}

void BodyStream::gather(uint64_t expected) {
  std::lock_guard lock(mutex_);
  gathering_ = true;
  if (expected > buffer_.size() && expected <= kMaxGathered) buffer_.reserve(expected);
  room_.notify_all();
}

void BodyStream::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  drop_held(buffer_.size());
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

#include "media/fetcher.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/thread.h"

namespace media {

// Shared by the fetcher and its thread, which may outlive it while a read
// is in progress.
struct ByteFetcher::State {
  std::mutex mutex;
  std::condition_variable changed;
  ReadAt read;  // called by the thread only
  std::optional<uint64_t> length;
  uint64_t start = 0;          // the resource position of bytes[0]
  std::vector<uint8_t> bytes;  // read so far from `start` on
  uint64_t taken = 0;          // the position up to which the player took bytes
  uint64_t generation = 0;     // counts restarts; a read begun before one is dropped
  bool ended = false;          // the bytes reach the end of the resource
  std::optional<ReadError> error;  // the read after the bytes failed
  bool stopped = false;

  uint64_t end() const { return start + bytes.size(); }
  bool at_end() const { return ended || (length && end() >= *length); }
  bool wants_more() const { return !at_end() && !error && end() < taken + kAheadBytes; }

  void restart(uint64_t position) {
    ++generation;
    start = taken = position;
    bytes.clear();
    ended = false;
    error.reset();
    changed.notify_all();
  }
  // Drops what lies well behind the player, a large piece at a time.
  void trim() {
    if (taken < start + 2 * kBehindBytes) return;
    uint64_t drop = taken - kBehindBytes - start;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(drop));
    start += drop;
  }
};

namespace {

void fetch_loop(const std::shared_ptr<ByteFetcher::State>& s) {
  std::vector<uint8_t> buffer(ByteFetcher::kReadBytes);
  std::unique_lock lock(s->mutex);
  while (true) {
    s->changed.wait(lock, [&] { return s->stopped || s->wants_more(); });
    if (s->stopped) return;
    uint64_t at = s->end();
    uint64_t generation = s->generation;
    lock.unlock();
    auto want = std::span<uint8_t>(buffer);
    if (s->length) want = want.first(static_cast<size_t>(std::min<uint64_t>(want.size(), *s->length - at)));
    auto got = s->read(at, want);
    lock.lock();
    if (s->stopped) return;
    if (generation != s->generation) continue;
    if (!got && got.error().interrupted) continue;
    if (!got) {
      s->error = got.error();
    } else if (*got == 0) {
      s->ended = true;
    } else {
      size_t n = std::min(*got, want.size());
      s->bytes.insert(s->bytes.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
    }
    s->changed.notify_all();
  }
}

}  // namespace

ByteFetcher::ByteFetcher(ReadAt read, std::optional<uint64_t> length)
    : state_(std::make_shared<State>()), length_(length) {
  state_->length = length;
  state_->read = std::move(read);
  auto thread = base::spawn_thread("media-read", 0, [s = state_] { fetch_loop(s); });
  started_ = thread.has_value();
  if (thread) thread->detach();
}

ByteFetcher::~ByteFetcher() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  state_->changed.notify_all();
}

std::optional<std::expected<size_t, ReadError>> ByteFetcher::read_at(uint64_t position, std::span<uint8_t> dest,
                                                                     std::chrono::milliseconds wait) {
  if (dest.empty()) return 0;
  auto deadline = std::chrono::steady_clock::now() + wait;
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  while (true) {
    if (position >= s.start && position < s.end()) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(dest.size(), s.end() - position));
      std::memcpy(dest.data(), s.bytes.data() + (position - s.start), n);
      s.taken = position + n;
      s.trim();
      s.changed.notify_all();
      return n;
    }
    if (s.length && position >= *s.length) return 0;
    if (position == s.end() && s.at_end()) return 0;
    if (position == s.end() && s.error) return std::unexpected(*s.error);
    if (position < s.start || position > s.end() + kSkipBytes || s.error) {
      // Far from what was read, or past a failed read: read again from here.
      s.restart(position);
    } else if (s.taken != position) {
      s.taken = position;
      s.changed.notify_all();
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    s.changed.wait_until(lock, deadline);
  }
}

bool ByteFetcher::ready(uint64_t position, uint64_t want) {
  std::lock_guard lock(state_->mutex);
  const State& s = *state_;
  if (s.length && position >= *s.length) return true;
  if (position < s.start || position > s.end()) return false;
  return s.end() - position >= want || s.at_end() || s.error.has_value();
}

}  // namespace media

// A response body on its way from the network thread that reads it to the
// realm whose script code reads it: a bounded buffer between the two, so that
// a reader that does not read stops the network reading instead of letting
// the bytes pile up, and a reader that gathers the whole body gets one buffer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace net {
class DecodedRoom;
}

namespace js {

class BodyStream {
 public:
  // The bytes held by all streams of one realm, together.
  using Held = std::shared_ptr<std::atomic<uint64_t>>;
  // Past this many held bytes in all a realm's streams wait too, so that a
  // page keeping many unread bodies does not hold the browser's memory.
  static constexpr uint64_t kHeldLimit = uint64_t{512} << 20;

  // `wake` (called on the network thread) tells the realm's thread that
  // bytes or the end arrived; `held` counts the bytes buffered here.
  explicit BodyStream(std::function<void()> wake = {}, Held held = {});
  ~BodyStream();
  BodyStream(const BodyStream&) = delete;
  BodyStream& operator=(const BodyStream&) = delete;

  // The bytes held for a reader that reads piece by piece before the network
  // thread waits: a few reads' worth, whatever the server sends.
  static constexpr size_t kBufferLimit = size_t{4} << 20;
  // The most a gathered body may grow to.
  static constexpr uint64_t kMaxGathered = uint64_t{64} << 20;

  // ---- the network side ----
  // Adds bytes of the body, after waiting while the buffer is full and the
  // reader reads piece by piece; `stopping` (looked at now and then while
  // waiting) ends the wait for a browser that is going away. False once the
  // reader cancelled, stopping holds, or a gathered body grew too large: the
  // network reading stops.
  bool push(const uint8_t* data, size_t size, const std::function<bool()>& stopping = {});
  // The bytes pushed from now on were decoded as they came: while held here
  // they take room from the budget shared by every decoded body, so that
  // many bodies gathered at once cannot hold more than it. A gathered body
  // the budget has no room for breaks; a body read piece by piece waits
  // for the room.
  void count_decoded();
  // The body ended, whole (no error) or broken.
  void finish(std::optional<std::string> error = std::nullopt);
  // Whether the reader cancelled: checked by the network side between reads.
  bool cancelled();

  // ---- the realm side ----
  // The next piece: all bytes buffered, or the end (true), or the error
  // text; none while nothing has arrived.
  struct End {};
  using Piece = std::variant<std::vector<uint8_t>, End, std::string>;
  std::optional<Piece> read();
  // From now on the body is gathered whole: no bound holds the network side
  // back, and the bytes join one buffer, which `expected` bytes are made room
  // for at once when the size is known.
  void gather(uint64_t expected);
  // The reader does not want the rest.
  void cancel();
  // Whether the body ended, whole or broken, or was cancelled.
  bool settled();
  // Whether read would give a piece, the end or an error now.
  bool readable();

 private:
  bool add(const uint8_t* data, size_t size, const std::function<bool()>& stopping, bool& wake);
  // Waits while the buffer is full for a reader reading piece by piece; false
  // when `stopping` ends the wait.
  bool wait_for_room(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stopping);
  // Makes room in the buffer for `size` more decoded bytes, taking what it
  // grows by from the budget (so that the room held is the buffer's
  // capacity), waiting for the room while the reader reads piece by piece;
  // false, with a gathered body broken, when there is none.
  bool room_for_decoded(std::unique_lock<std::mutex>& lock, size_t size, const std::function<bool()>& stopping);
  // Grows the buffer to `capacity` bytes if the budget has the room for it.
  bool grow_decoded(size_t capacity);
  // The buffer was handed out or dropped: its room goes back.
  void release_decoded();
  // The buffer's bytes leave the realm's count.
  void drop_held(size_t bytes) { held_->fetch_sub(bytes); }

  std::function<void()> wake_;
  Held held_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::vector<uint8_t> buffer_;
  std::optional<std::string> error_;
  bool ended_ = false;
  bool cancelled_ = false;
  bool gathering_ = false;
  std::unique_ptr<net::DecodedRoom> decoded_;  // set by count_decoded
};

// A realm's streams under small integer handles, with the count of those
// whose fetch has not settled yet. Streams still held when the table goes
// are cancelled, so that their network reading stops with the page.
class BodyStreams {
 public:
  BodyStreams() = default;
  BodyStreams(const BodyStreams&) = delete;
  BodyStreams& operator=(const BodyStreams&) = delete;
  ~BodyStreams();

  int32_t add(std::shared_ptr<BodyStream> stream);
  std::shared_ptr<BodyStream> get(int32_t handle) const;
  // The count of bytes the streams of this table hold, for new streams.
  const BodyStream::Held& held() const { return held_; }
  // Cancels the stream and forgets it; true when its fetch had not settled.
  bool cancel(int32_t handle);
  // Forgets a stream read to its end; true when its fetch had not settled
  // before (no settle call saw it).
  bool release(int32_t handle);
  // The reader of `handle` waits for the next piece.
  void wait(int32_t handle);
  // The number of fetches newly settled since the last call, and the handles
  // whose waiting reader now has something to read (no longer waiting).
  struct Settled {
    uint32_t settled = 0;
    std::vector<int32_t> ready;
  };
  Settled poll();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<BodyStream> stream;
    bool counted = true;
    bool waiting = false;
  };
  int32_t counter_ = 0;
  std::unordered_map<int32_t, Entry> entries_;
  BodyStream::Held held_ = std::make_shared<std::atomic<uint64_t>>(0);
};

}  // namespace js

// Response bodies waiting for script code, kept on the native side under small
// integer handles, and the status texts scripts see.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace js {

// Body bytes, shared without copying between the network thread that made
// them and the realm that holds them.
using BodyBytes = std::shared_ptr<const std::vector<uint8_t>>;

// A realm's table of bodies. Handles start at 1 and count up; after the
// largest 32-bit handle they start over at 1, passing over handles still held.
// The table is bounded: a page that keeps every response it ever fetched must
// not hold the browser's memory, so past kMaxBodies bodies or kMaxBytes bytes
// (each handle counted with its body's size) no further body is taken.
class BodyStore {
 public:
  static constexpr size_t kMaxBodies = 4096;
  static constexpr uint64_t kMaxBytes = uint64_t{512} << 20;

  BodyStore() = default;
  // A store whose next handle follows `last` (for a realm taking over a count).
  explicit BodyStore(int32_t last) : counter_(last) {}

  // Keeps `bytes` and answers its handle.
  int32_t add(BodyBytes bytes);
  // True when a body of `bytes` bytes still fits within the bounds.
  bool has_room(uint64_t bytes) const;
  // The body under `handle`, or none.
  BodyBytes get(int32_t handle) const;
  // The body under `handle`, no longer kept; none when there is none.
  BodyBytes take(int32_t handle);
  void release(int32_t handle) { take(handle); }
  size_t size() const { return bodies_.size(); }
  uint64_t bytes() const { return bytes_; }

 private:
  int32_t counter_ = 0;
  uint64_t bytes_ = 0;
  std::unordered_map<int32_t, BodyBytes> bodies_;
};

// The reason phrase of an HTTP status ("Not Found" for 404); empty for a
// status outside the known table.
std::string_view http_reason_phrase(uint16_t status);

}  // namespace js

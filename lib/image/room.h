// Room for decoded output that decoders running at the same time share.
#pragma once

#include <cstdint>

namespace image {

// A decoder takes room before its output grows; when `take` refuses, the
// decoder stops with its "too large" error, as at its own limit.
class OutputRoom {
 public:
  virtual bool take(uint64_t bytes) = 0;

 protected:
  ~OutputRoom() = default;
};

// The bytes the decoded pictures of one page may hold together.
inline constexpr uint64_t page_image_bytes = 536'870'912;

// A room of a fixed number of bytes, for a decode that shares none: what it
// takes is never given back, so one room serves one decode.
class FixedRoom final : public OutputRoom {
 public:
  explicit FixedRoom(uint64_t bytes = page_image_bytes) : left_(bytes) {}
  bool take(uint64_t bytes) override {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  uint64_t left_;
};

}  // namespace image

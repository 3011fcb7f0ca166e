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

}  // namespace image

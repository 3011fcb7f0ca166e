// Result<T>: a value or an English message explaining why there is none.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace base {

template <class T>
using Result = std::expected<T, std::string>;

// Builds the failure side of a Result: `return base::fail("png: bad signature");`
inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace base

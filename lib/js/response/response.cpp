/*
 * Keeps shared body bytes in a map with a running total of their sizes, and turns HTTP status
 * codes into phrases. add does not enforce the bounds, so has_room has to be asked first; take
 * lowers the total again.
 */
#include "js/response/response.h"

#include <limits>
#include <utility>

namespace js {

int32_t BodyStore::add(BodyBytes bytes) {
  // Wrapping past the largest handle must neither overflow nor hand script
  // code a handle that still names another body.
  do {
    counter_ = counter_ == std::numeric_limits<int32_t>::max() ? 1 : counter_ + 1;
  } while (bodies_.contains(counter_));
  // A null body counts as zero bytes but still uses up a handle.
  bytes_ += bytes ? bytes->size() : 0;
  bodies_.emplace(counter_, std::move(bytes));
  return counter_;
}

bool BodyStore::has_room(uint64_t bytes) const {
  // Checking `bytes` first keeps the subtraction from wrapping. With 500 MiB held, 12 MiB more
  // just fits the 512.
  return bodies_.size() < kMaxBodies && bytes <= kMaxBytes && bytes_ <= kMaxBytes - bytes;
}

BodyBytes BodyStore::get(int32_t handle) const {
  auto at = bodies_.find(handle);
  // Null can mean an unknown handle or a null body stored under a known one.
  return at == bodies_.end() ? nullptr : at->second;
}

BodyBytes BodyStore::take(int32_t handle) {
  auto node = bodies_.extract(handle);
  if (!node) return nullptr;
  // Uncounted here even if other owners still keep the bytes alive.
  if (node.mapped()) bytes_ -= node.mapped()->size();
  return std::move(node.mapped());
}

std::string_view http_reason_phrase(uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

}  // namespace js

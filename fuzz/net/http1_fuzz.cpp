// Response bytes from a server: the head parser and every body framing. The
// whole body read into its buffer must equal the body read a few bytes at a
// time, so no byte the buffer held before the read can slip into it.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "net/body.h"
#include "net/http1.h"

namespace {

// The body of the response in `data`, sent over a socket pair and read
// whole, or in pieces of 1 to 7 bytes; nullopt when the head or body fails.
std::optional<std::vector<uint8_t>> read_response(const uint8_t* data, size_t size, bool whole) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return std::nullopt;
  int buffer = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(fds[0], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fds[0]);
  net::ConnReader conn{net::Conn(net::Socket(fds[1]))};
  auto head = net::http1::read_response_head(conn);
  if (!head) return std::nullopt;
  auto pool = std::make_shared<net::IdlePool>();
  net::Http1Body http1{std::move(conn), net::http1::body_framing(*head), {"http", "fuzz", 80}, pool,
                       net::http1::keeps_alive(*head, net::http1::body_framing(*head)), false};
  net::Body body(std::move(http1));
  if (whole) {
    auto bytes = net::read_body_to_vec(body);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  }
  std::vector<uint8_t> out;
  for (size_t piece = 1;; piece = piece % 7 + 1) {
    uint8_t bytes[7];
    auto n = body.read(bytes, piece);
    if (!n) return std::nullopt;
    if (*n == 0) return out;
    if (out.size() + *n > net::kMaxBodyBytes) return std::nullopt;
    out.insert(out.end(), bytes, bytes + *n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100'000) return 0;
  auto whole = read_response(data, size, true);
  auto pieces = read_response(data, size, false);
  if (whole.has_value() != pieces.has_value() || (whole && *whole != *pieces)) std::abort();
  return 0;
}

// Response bytes from a server: the head parser and every body framing.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "net/body.h"
#include "net/http1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100'000) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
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
  if (!head) return 0;
  auto pool = std::make_shared<net::IdlePool>();
  net::Http1Body http1{std::move(conn), net::http1::body_framing(*head), {"http", "fuzz", 80}, pool,
                       net::http1::keeps_alive(*head), false};
  net::Body body(std::move(http1));
  auto bytes = net::read_body_to_vec(body);
  (void)bytes;
  return 0;
}

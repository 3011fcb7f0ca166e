// The HTTP/1.1 exchange: request head, response head, body framing and keep-alive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "net/body.h"
#include "net/headers.h"
#include "net/pool.h"

namespace net {

class NetClient;
struct Request;
struct Response;

namespace http1 {

// A response head as received: status, header fields (names lower-cased) and
// the version field of the status line.
struct ResponseHead {
  std::string version;
  uint16_t status = 0;
  Headers headers;
};

// The most lines one response head or trailer section may have, fields and
// ignored lines together: one that never ends fails with "too many headers"
// instead of holding its request for as long as the server sends.
inline constexpr size_t kMaxHeadLines = 1000;

// Reads one response head, skipping interim (1xx other than 101) responses.
base::Result<ResponseHead> read_response_head(ConnReader& conn);

// Whether the connection may be kept after a response with this head.
bool keeps_alive(const ResponseHead& head, const Framing& framing);
// The framing of the body that follows this head; `no_content` for an
// answer that has none whatever its head declares (one to HEAD).
Framing body_framing(const ResponseHead& head, bool no_content = false);

// The request head: request line, Host, the given fields (with "Connection:
// keep-alive" before the fifth) and the closing empty line.
std::string request_head(const Request& request, const Headers& fields);

// Gives a finished body's connection back to the pool, or closes it when it is
// not kept alive, still holds unread bytes, or its pool is gone.
void release_connection(Http1Body& body);

// Sends one request over a pooled or new connection and returns the response
// with a body that reads the rest from the connection.
base::Result<std::pair<Response, Body>> send_request(NetClient& client, const Request& request);

}  // namespace http1
}  // namespace net

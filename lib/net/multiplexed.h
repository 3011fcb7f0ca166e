// The HTTP/2 and HTTP/3 request paths. Each answers a response, an error, or
// "not handled" (nullopt), after which the request goes on over TCP.
#pragma once

#include <optional>

#include "base/result.h"

namespace net {

class NetClient;
struct Request;
struct Fetched;

namespace h2 {
// Sends the request on one of the origin's HTTP/2 connections (opening one
// when needed) and waits for the response head; nullopt when the origin does
// not speak HTTP/2. A request the server shows it never processed goes once
// more on another connection.
std::optional<base::Result<Fetched>> send_request(NetClient& client, const Request& request);
}  // namespace h2

namespace h3 {
// Sends the request over HTTP/3 when the origin advertises it: on a usable
// connection, or on one that wins a race against a TCP connection made at
// the same time. Nullopt: not eligible, TCP won, or the failure allows the
// request to go over TCP.
std::optional<base::Result<Fetched>> send_request(NetClient& client, const Request& request);
}  // namespace h3

}  // namespace net

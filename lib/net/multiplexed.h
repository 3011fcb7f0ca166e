// The HTTP/2 and HTTP/3 request paths. Each answers a response, an error, or
// "not handled" (nullopt), after which the request goes on over HTTP/1.1.
// HTTP/3 is not part of this build yet and always answers "not handled".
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
// nullopt: not handled.
std::optional<base::Result<Fetched>> send_request(NetClient& client, const Request& request);
}  // namespace h3

}  // namespace net

// The HTTP/2 and HTTP/3 request paths. Neither protocol is part of this build
// yet: both answer "not handled" and the request goes on over HTTP/1.1.
#pragma once

#include <optional>

#include "base/result.h"

namespace net {

class NetClient;
struct Request;
struct Fetched;

namespace h2 {
// nullopt: not handled.
std::optional<base::Result<Fetched>> send_request(NetClient& client, const Request& request);
}  // namespace h2

namespace h3 {
// nullopt: not handled.
std::optional<base::Result<Fetched>> send_request(NetClient& client, const Request& request);
}  // namespace h3

}  // namespace net

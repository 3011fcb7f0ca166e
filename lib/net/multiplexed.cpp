#include "net/multiplexed.h"

#include "net/client.h"

namespace net {

std::optional<base::Result<Fetched>> h2::send_request(NetClient&, const Request&) { return std::nullopt; }

std::optional<base::Result<Fetched>> h3::send_request(NetClient&, const Request&) { return std::nullopt; }

}  // namespace net

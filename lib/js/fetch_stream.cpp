// A script fetch whose body streams: the head goes to the caller as soon as
// it is in, then the body flows into the script's stream as it arrives.
#include <optional>
#include <vector>

#include "base/num.h"
#include "js/fetch_request.h"
#include "net/headers.h"
#include "net/pool.h"

namespace js {
namespace {

// Bytes a body is read in: large pieces from a fast server, any piece that
// arrives from a slow one.
constexpr size_t kStreamPiece = size_t{256} << 10;

// The body's length as its framing or its Content-Length field tells it.
std::optional<uint64_t> told_size(const net::Fetched& fetched) {
  if (auto size = fetched.body.known_size()) return size;
  auto field = net::find_header(fetched.response.headers, "content-length");
  return field ? base::parse_u64(*field) : std::nullopt;
}

// Reads the body into the stream until its end, an error, the reader's
// cancel or the browser going away. A body the cache may keep is stored
// once whole.
void feed_stream(net::NetClient& client, BodyStream& stream, net::Fetched& fetched,
                 std::optional<net::CacheSlot> slot) {
  auto stopping = [&client] { return client.idle_pool->sockets->cancelled(); };
  std::vector<uint8_t> piece(kStreamPiece);
  // When the body's length is told, a body too long for the cache is not
  // copied for it at all, and a copy that is kept is sized once instead of
  // growing (and copying itself) as pieces come.
  net::Bytes kept;
  if (fetched.body.decodes_as_read()) stream.count_decoded();
  if (auto size = told_size(fetched); slot && size) {
    if (*size > slot->max_bytes) slot.reset();
    else kept.reserve(*size);
  }
  for (;;) {
    if (stream.cancelled()) return;
    auto n = fetched.body.read(piece.data(), piece.size());
    if (!n) {
      stream.finish(fetched.response.url.host + ": " + n.error());
      return;
    }
    if (*n == 0) break;
    if (slot && kept.size() + *n > slot->max_bytes) {
      slot.reset();
      net::Bytes().swap(kept);
    }
    if (slot) kept.insert(kept.end(), piece.data(), piece.data() + *n);
    if (!stream.push(piece.data(), *n, stopping)) return;
  }
  stream.finish();
  if (!slot) return;
  fetched.response.body = std::make_shared<const net::Bytes>(std::move(kept));
  client.cache.store(slot->key, fetched.response, slot->lifetime);
}

}  // namespace

void fetch_streaming(net::NetClient& client, net::Request request, BodyStream& body, FetchDone head) {
  net::Request sent = request;
  auto fetched = net::fetch_stream(client, std::move(sent), true);
  if (!fetched) {
    body.finish(fetched.error());
    head(base::fail(fetched.error()));
    return;
  }
  std::optional<net::CacheSlot> slot = net::cache_slot(request, fetched->response);
  net::Response response = fetched->response;
  response.body = std::make_shared<const net::Bytes>();
  head(std::move(response));
  feed_stream(client, body, *fetched, std::move(slot));
}

}  // namespace js

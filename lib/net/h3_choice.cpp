// The HTTP/3 entry of the request dispatcher: whether a request goes over
// HTTP/3, which connection it takes, and the race against TCP while none is
// ready.
#include "base/thread.h"
#include "net/altsvc.h"
#include "net/client.h"
#include "net/dns.h"
#include "net/h2.h"
#include "net/h3_request.h"
#include "net/multiplexed.h"

namespace net::h3 {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRaceDeadline = std::chrono::seconds(60);
constexpr auto kRaceWait = std::chrono::milliseconds(100);

using Answer = std::optional<base::Result<Fetched>>;

// The usable connection of the entry, if any (the table's lock is held).
std::shared_ptr<Connection> usable_connection(H3Entry& entry) {
  if (entry.connection && is_usable(*entry.connection)) return entry.connection;
  return nullptr;
}

Answer send_on(NetClient& client, const Request& request, const std::shared_ptr<Connection>& connection) {
  auto fetched = exchange(request, multiplexed_header_list(client, request), connection);
  if (fetched) return std::move(*fetched);
  const H3Error& error = fetched.error();
  if (error.connection_failed) {
    // As after a failed handshake: later requests go over TCP until the
    // back-off ends, instead of trying a new QUIC connection at once.
    std::lock_guard lock(client.altsvc->mutex);
    altsvc::mark_broken(*client.altsvc, PoolKey::from_url(request.url), altsvc::Clock::now());
  }
  if (error.tcp_fallback) {
    if (trace_enabled()) {
      trace_line(request.url.host + ": HTTP/3 request failed (" + error.message + "), retrying over TCP");
    }
    return std::nullopt;
  }
  return base::fail(request.url.host + ": " + error.message);
}

// Starts the TCP connection raced against QUIC; false when no thread starts.
bool start_tcp_race(NetClient& client, const Url& url, const std::shared_ptr<RaceSlot>& slot) {
  auto idle = client.idle_pool;
  auto h2 = client.connections;
  auto altsvc = client.altsvc;
  const bool http2 = client.http2;
  auto thread = base::spawn_thread("tcp-race-" + url.host, 0, [idle, h2, altsvc, http2, slot, url] {
    race_tcp_thread(*idle, *h2, http2, *altsvc, *slot, url);
  });
  if (!thread) return false;
  thread->detach();
  return true;
}

// Waits for QUIC or TCP, whichever is ready first. A connection when QUIC
// won; nullopt with no answer when TCP won or time ran out.
std::variant<std::shared_ptr<Connection>, Answer> race(NetClient& client, const Request& request,
                                                        const PoolKey& key, uint64_t failures_before) {
  auto slot = std::make_shared<RaceSlot>();
  // Without a race thread the dispatcher's own TCP connect does the work.
  if (!start_tcp_race(client, request.url, slot)) return Answer();
  AltSvcState& table = *client.altsvc;
  const auto deadline = Clock::now() + kRaceDeadline;
  std::unique_lock lock(table.mutex);
  for (;;) {
    H3Entry& entry = table.connections[key];
    if (auto connection = usable_connection(entry)) {
      if (trace_enabled()) trace_line(request.url.host + ": QUIC won the race");
      return connection;
    }
    const bool quic_pending =
        entry.failed_attempts == failures_before && (entry.connecting || entry.connection != nullptr);
    std::optional<base::Result<void>> tcp;
    {
      std::lock_guard slot_lock(slot->mutex);
      tcp = slot->result;
    }
    if (tcp && *tcp) return Answer();
    if (tcp && !quic_pending) return Answer(base::fail(tcp->error()));
    if (Clock::now() >= deadline) return Answer();
    table.changed.wait_for(lock, kRaceWait);
  }
}

}  // namespace

std::optional<base::Result<Fetched>> send_request(NetClient& client, const Request& request) {
  const PoolKey key = PoolKey::from_url(request.url);
  AltSvcState& table = *client.altsvc;
  uint64_t failures_before = 0;
  std::shared_ptr<Connection> ready;
  {
    std::lock_guard lock(table.mutex);
    if (!altsvc::lookup(table, key, altsvc::Clock::now())) return std::nullopt;
    H3Entry& entry = table.connections[key];
    ready = usable_connection(entry);
    // A closed connection, or one told to go away, makes room for a new one;
    // a live one without stream credit stays.
    if (!ready && entry.connection &&
        (!entry.connection->transport->is_open() || entry.connection->session->facts().goaway_id)) {
      entry.connection.reset();
    }
    failures_before = entry.failed_attempts;
  }
  if (ready) return send_on(client, request, ready);
  spawn_h3_connect(client.altsvc, key, request.url.host);
  if (client.idle_pool->has(key)) return std::nullopt;
  if (client.http2 && h2::has_live_connection(*client.connections, key)) return std::nullopt;
  auto raced = race(client, request, key, failures_before);
  if (auto* answer = std::get_if<Answer>(&raced)) return std::move(*answer);
  return send_on(client, request, std::get<std::shared_ptr<Connection>>(raced));
}

}  // namespace net::h3

// HTTP/3 alternatives learnt from Alt-Svc response fields, the origins whose QUIC
// attempts failed (with an exponential back-off), and background QUIC attempts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/pool.h"

namespace net {

namespace h3 {
struct Connection;
}

struct AltSvcRecord {
  uint16_t port = 0;
  std::chrono::steady_clock::time_point expiry;
};

struct H3BrokenMark {
  std::chrono::steady_clock::time_point until;
  uint32_t failures = 0;
};

struct H3Entry {
  std::shared_ptr<h3::Connection> connection;
  uint64_t failed_attempts = 0;
  bool connecting = false;
};

// One client's Alt-Svc knowledge; every field is guarded by `mutex`, and waiters
// on `changed` are woken after every background attempt and every TCP race.
struct AltSvcState {
  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_map<PoolKey, AltSvcRecord, PoolKeyHash> records;
  std::unordered_map<PoolKey, H3BrokenMark, PoolKeyHash> broken;
  std::unordered_map<PoolKey, H3Entry, PoolKeyHash> connections;
  // Makes an HTTP/3 connection to a host and port (h3::connect; tests put a
  // scripted one here).
  std::function<base::Result<std::shared_ptr<h3::Connection>>(const std::string& host, uint16_t port)> connector;
};

namespace altsvc {

using Clock = std::chrono::steady_clock;

// The pieces of `text` between separators; separators inside double-quoted
// strings (with backslash escapes) do not count, and pieces keep their quotes.
std::vector<std::string> split_quoted(std::string_view text, char separator);

// The advertised HTTP/3 port of `key`, unless expired (then removed) or broken.
// The caller holds the state's mutex.
std::optional<uint16_t> lookup(AltSvcState& state, const PoolKey& key, Clock::time_point now);

// Applies one Alt-Svc field value of a response from `key` (caller holds the mutex).
void store(AltSvcState& state, const PoolKey& key, std::string_view value, Clock::time_point now);

// Counts a failed QUIC attempt: marks the origin broken for 300 s, doubling with
// every further failure up to 48 hours (caller holds the mutex).
void mark_broken(AltSvcState& state, const PoolKey& key, Clock::time_point now);

}  // namespace altsvc

// Starts a background QUIC attempt for an advertised origin unless one is running
// or a connection is open.
void spawn_h3_connect(const std::shared_ptr<AltSvcState>& state, const PoolKey& key, const std::string& host);

// The body of the "h3-connect-{host}" thread.
void h3_connect_thread(std::shared_ptr<AltSvcState> state, PoolKey key, std::string host, uint16_t port);

}  // namespace net

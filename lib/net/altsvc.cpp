/*
 * Turns Alt-Svc field values into per-origin port records and uses them to open HTTP/3 connections
 * on background threads. store writes the records, lookup answers from them unless a broken mark
 * is still running, and spawn_h3_connect acts on that answer. The thread reports back through the
 * same AltSvcState: success drops the mark, failure lengthens it. The functions in altsvc take no
 * lock themselves, while the two connect functions lock the mutex and so must be entered without
 * it.
 */
#include "net/altsvc.h"

#include <charconv>

#include "base/thread.h"
#include "net/ascii.h"
#include "net/dns.h"
#include "net/h3_request.h"

namespace net {
namespace altsvc {
namespace {

constexpr size_t kMaxAlternatives = 32;
constexpr uint64_t kDefaultLifetime = 86'400;
constexpr uint64_t kMaxLifetime = 2'592'000;
constexpr size_t kMaxRecords = 511;
constexpr size_t kMaxMarks = 512;



// Accepts one optional plus sign, then digits to the very end; empty text, trailing characters and
// values beyond 64 bits give nullopt.
std::optional<uint64_t> parse_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Alternative {
  std::string protocol;
  std::string host;  // lower case, brackets removed, may be empty
  uint16_t port = 0;
  uint64_t lifetime = kDefaultLifetime;
};

std::optional<Alternative> parse_alternative(std::string_view piece) {
  auto parts = split_quoted(piece, ';');
  std::string_view first = parts[0];
  size_t equals = first.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  Alternative alt;
  alt.protocol = std::string(trim_ascii(first.substr(0, equals)));
  std::string_view authority = trim_ascii(first.substr(equals + 1));
  if (alt.protocol.empty() || authority.size() < 2 || authority.front() != '"' || authority.back() != '"') {
    return std::nullopt;
  }
  authority = authority.substr(1, authority.size() - 2);
  // The last colon splits off the port, so "[::1]:443" yields host "::1" and port 443, and ":443"
  // yields an empty host.
  size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = parse_decimal(authority.substr(colon + 1));
  if (!port || *port == 0 || *port > 65535) return std::nullopt;
  alt.port = static_cast<uint16_t>(*port);
  alt.host = lower_ascii(strip_brackets(authority.substr(0, colon)));
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view param = parts[i];
    size_t eq = param.find('=');
    if (eq == std::string_view::npos || lower_ascii(trim_ascii(param.substr(0, eq))) != "ma") continue;
    std::string_view value = trim_ascii(param.substr(eq + 1));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    // An unreadable number leaves the lifetime as it was, a later "ma" overrides an earlier one,
    // and larger values are cut to 30 days.
    if (auto seconds = parse_decimal(value)) alt.lifetime = std::min(*seconds, kMaxLifetime);
  }
  return alt;
}

}  // namespace

std::vector<std::string> split_quoted(std::string_view text, char separator) {
  // Starting with one piece means even empty text returns one, which lets parse_alternative read
  // parts[0] unchecked.
  std::vector<std::string> pieces(1);
  bool quoted = false, escaped = false;
  for (char c : text) {
    if (quoted && escaped) {
      escaped = false;
    } else if (quoted && c == '\\') {
      escaped = true;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      pieces.emplace_back();
      continue;
    }
    pieces.back() += c;
  }
  return pieces;
}

std::optional<uint16_t> lookup(AltSvcState& state, const PoolKey& key, Clock::time_point now) {
  auto it = state.records.find(key);
  if (it == state.records.end()) return std::nullopt;
  if (it->second.expiry <= now) {
    state.records.erase(it);
    return std::nullopt;
  }
  auto mark = state.broken.find(key);
  // An expired mark is ignored but kept, so its failure count still lengthens the back-off if the
  // next attempt fails too.
  if (mark != state.broken.end() && mark->second.until > now) return std::nullopt;
  return it->second.port;
}

void store(AltSvcState& state, const PoolKey& key, std::string_view value, Clock::time_point now) {
  if (lower_ascii(trim_ascii(value)) == "clear") {
    state.records.erase(key);
    return;
  }
  const std::string origin_host(strip_brackets(key.host));
  std::optional<Alternative> chosen;
  auto pieces = split_quoted(value, ',');
  for (size_t i = 0; i < pieces.size() && i < kMaxAlternatives && !chosen; ++i) {
    auto alt = parse_alternative(pieces[i]);
    // The first h3 entry naming no host or the origin's own host wins; alternatives on other hosts
    // are passed over.
    if (alt && alt->protocol == "h3" && (alt->host.empty() || alt->host == lower_ascii(origin_host))) chosen = alt;
  }
  // A value with no usable h3 entry withdraws what was stored before, just as "ma=0" does.
  if (!chosen || chosen->lifetime == 0) {
    state.records.erase(key);
    return;
  }
  // Only a new key can need room. With 512 records held, expired ones go first, and if none had
  // expired the one closest to expiry is dropped.
  if (!state.records.contains(key) && state.records.size() > kMaxRecords) {
    std::erase_if(state.records, [&](const auto& r) { return r.second.expiry <= now; });
    if (state.records.size() > kMaxRecords) {
      auto earliest = std::min_element(state.records.begin(), state.records.end(), [](const auto& a, const auto& b) {
        return a.second.expiry < b.second.expiry;
      });
      state.records.erase(earliest);
    }
  }
  state.records[key] = AltSvcRecord{chosen->port, now + std::chrono::seconds(chosen->lifetime)};
}

void mark_broken(AltSvcState& state, const PoolKey& key, Clock::time_point now) {
  state.connections[key].failed_attempts += 1;
  uint32_t failures = 1;
  std::chrono::seconds backoff(300);
  if (auto it = state.broken.find(key); it != state.broken.end()) {
    // The old count is read before the purge below, which may erase this very mark. The first
    // failure gives 300 s; the second finds k = 1 and gives 600 s; k = 9 gives 153600 s, and from
    // k = 10 the cap applies.
    const uint32_t k = it->second.failures;
    failures = k + 1;
    backoff = k < 10 ? std::chrono::seconds(300LL << k) : std::chrono::seconds(172'800);
  }
  if (state.broken.size() >= kMaxMarks) {
    std::erase_if(state.broken, [&](const auto& m) { return m.second.until <= now; });
  }
  state.broken[key] = H3BrokenMark{now + backoff, failures};
}

}  // namespace altsvc

void spawn_h3_connect(const std::shared_ptr<AltSvcState>& state, const PoolKey& key, const std::string& host) {
  uint16_t port;
  {
    std::lock_guard lock(state->mutex);
    auto alternative = altsvc::lookup(*state, key, altsvc::Clock::now());
    if (!alternative) return;
    H3Entry& entry = state->connections[key];
    if (entry.connecting || (entry.connection && entry.connection->transport->is_open())) return;
    // Claimed under the same lock as the check, so two callers cannot both start an attempt for
    // one key.
    entry.connecting = true;
    port = *alternative;
  }
  // Started after the lock is released; the lambda copies its arguments and shares ownership of
  // the state, since the detached thread may outlive the caller.
  auto thread = base::spawn_thread("h3-connect-" + host, 0, [state, key, host, port] {
    h3_connect_thread(state, key, host, port);
  });
  if (thread) {
    thread->detach();
    return;
  }
  std::lock_guard lock(state->mutex);
  // No thread will run to clear the flag, and leaving it set would block every later attempt for
  // this key.
  state->connections[key].connecting = false;
}

void h3_connect_thread(std::shared_ptr<AltSvcState> state, PoolKey key, std::string host, uint16_t port) {
  // Connecting happens without the mutex, so a slow handshake does not hold up other users of the
  // state.
  auto connection = state->connector ? state->connector(host, port) : h3::connect(host, port);
  {
    std::lock_guard lock(state->mutex);
    H3Entry& entry = state->connections[key];
    entry.connecting = false;
    if (connection) {
      entry.connection = std::move(*connection);
      // Forgetting the mark also resets the back-off, so a later failure starts again at 300 s.
      state->broken.erase(key);
    } else {
      altsvc::mark_broken(*state, key, altsvc::Clock::now());
      if (trace_enabled()) trace_line(host + ": HTTP/3 unavailable, using TCP: " + connection.error());
    }
  }
  state->changed.notify_all();
}

}  // namespace net

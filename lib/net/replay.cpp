/*
 * Carries out one hop in one of three ways, chosen in replay::send by the mode it is given.
 * Replaying answers from a file and never reaches dispatch_request. Recording reads the whole raw
 * body, writes it out and builds the result from those same bytes, while a live hop leaves the
 * body streaming unless the caller wants it whole. Each way stores the response's cookies once the
 * result is in hand, but only the live one learns Alt-Svc. Writing and reading share record_key
 * and record_path, so changing either leaves existing records unfindable. The process-wide mode is
 * the only state kept here.
 */
#include "net/replay.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "base/file.h"
#include "base/utf.h"
#include "net/altsvc.h"
#include "net/http1.h"
#include "net/multiplexed.h"
#include "net/stats.h"

namespace net {
namespace {

// These feed both the record file names and the body hash in each key, so records made with other
// values would no longer be found.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Sixteen digits and the terminating NUL fill the 17 bytes exactly. Zero padding keeps the width
// fixed: 255 gives "00000000000000FF".
std::string hex16(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
  return text;
}

// Null means live. Once set, the pointer is never replaced or freed, so readers may keep it
// without a lock.
std::atomic<ReplayMode*> process_mode{nullptr};

// The bytes of a streaming body, with the caller-facing messages.
base::Result<Bytes> read_whole(const Request& request, Body& body) {
  // The "too large" text is matched exactly; any other error is passed on as worded, behind the
  // host name.
  auto bytes = read_body_to_vec(body);
  if (bytes) return bytes;
  if (bytes.error() == "too large") return base::fail(request.url.host + ": body too large");
  return base::fail(request.url.host + ": " + bytes.error());
}

// Decodes a whole raw body into the response. Held whole, it is held to the
// whole-body limit once decoded as well, whatever type its server claims: a
// megabyte of gzip would otherwise decode to a gigabyte (and take the budget
// every other decode in the process shares) for a script, font or worker
// source, where the same bytes sent plain are refused at the limit.
base::Result<void> settle_body(const Request& request, Response& response, Bytes raw) {
  auto decoded = decode_response_body(response.headers, std::move(raw), kMaxBodyBytes);
  if (!decoded) return base::fail(request.url.host + ": " + decoded.error());
  response.body = std::move(*decoded);
  return {};
}

// The response of a record made or read: decoded in memory with `whole_body`,
// else a memory body over the raw bytes.
base::Result<Fetched> from_raw(const Request& request, Response response, Bytes raw, bool whole_body) {
  // The bytes are handed on undecoded, as the live path hands on a streaming body.
  if (!whole_body) return Fetched{std::move(response), Body::memory(std::make_shared<const Bytes>(std::move(raw)))};
  if (auto settled = settle_body(request, response, std::move(raw)); !settled) return base::fail(settled.error());
  return Fetched{std::move(response), Body()};
}

// The key's scheme is fixed, so callers must have checked that the request is https. A URL without
// a port is filed under 443.
void learn_alt_svc(NetClient& client, const Request& request, const Headers& headers) {
  const PoolKey key{"https", request.url.host, request.url.port.value_or(443)};
  for (const auto& [name, value] : headers) {
    if (!equals_ignoring_ascii_case(name, "alt-svc")) continue;
    std::lock_guard lock(client.altsvc->mutex);
    altsvc::store(*client.altsvc, key, value, altsvc::Clock::now());
  }
}

void write_record(const std::filesystem::path& path, const std::string& key, const Response& response,
                  const Bytes& raw) {
  // The layout is the key, the status, one "name: value" line per header, an empty line, then the
  // raw body. The reader stops at the first empty line, so the body may hold any bytes, newlines
  // included.
  std::string text = key + "\n" + std::to_string(response.status) + "\n";
  for (const auto& [name, value] : response.headers) text += name + ": " + value + "\n";
  text += "\n";
  text.append(raw.begin(), raw.end());
  (void)base::write_file_atomic(path.string(), text);  // a record that cannot be written is skipped
}

base::Result<Fetched> replay_record(NetClient& client, const Request& request, bool whole_body,
                                    const std::filesystem::path& dir) {
  const std::string key = replay::record_key(request);
  auto text = base::read_file(replay::record_path(dir, key).string());
  if (!text) return base::fail("replay: not recorded: " + key);
  const size_t blank = text->find("\n\n");
  const auto bad = [&] { return base::fail("replay: bad record for " + key); };
  // Only the head must be UTF-8; the body after it may be binary.
  if (blank == std::string::npos || !base::is_valid_utf8(std::string_view(*text).substr(0, blank))) return bad();
  std::vector<std::string> lines;
  size_t start = 0;
  // In "K\n200\n\nhi" the blank is at 5: the passes take 0 to 1 ("K") and 2 to 5 ("200"), then
  // start is 6 and the loop ends. The body begins at blank + 2, which is 7.
  while (start <= blank) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos || end > blank) end = blank;
    std::string line = text->substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  // File names are only hashes of keys, so the stored key is compared in full to keep a colliding
  // record from answering the wrong request.
  if (lines.size() < 2 || lines[0] != key) return bad();
  std::string_view status = lines[1];
  // from_chars does not accept a leading plus sign, so one is dropped first.
  if (status.starts_with('+')) status.remove_prefix(1);
  uint16_t code = 0;
  auto [end, ec] = std::from_chars(status.data(), status.data() + status.size(), code);
  // The number must fill the line and fit 16 bits: "200x" stops short of the end and "70000" is
  // out of range, so both make the record bad.
  if (status.empty() || ec != std::errc() || end != status.data() + status.size()) return bad();
  Response response;
  response.url = request.url;
  response.status = code;
  for (size_t i = 2; i < lines.size(); ++i) {
    // Splits at the first ": ", so a value may contain the same pair again. A line without it is
    // skipped rather than failing the record.
    size_t colon = lines[i].find(": ");
    if (colon != std::string::npos) response.headers.emplace_back(lines[i].substr(0, colon), lines[i].substr(colon + 2));
  }
  Bytes raw(text->begin() + static_cast<ptrdiff_t>(blank) + 2, text->end());
  auto fetched = from_raw(request, std::move(response), std::move(raw), whole_body);
  if (fetched) store_response_cookies(client, request, fetched->response.headers);
  return fetched;
}

}  // namespace

void set_replay_mode(ReplayMode::Kind kind, const std::filesystem::path& dir) {
  if (process_mode.load()) return;
  if (kind == ReplayMode::Kind::Record) {
    // A folder that cannot be made is not reported; the hops still go out and their records are
    // skipped.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
  }
  auto* mode = new ReplayMode{kind, dir};  // lives until the process ends
  // Two threads can both get past the check above. The exchange lets one publish its mode, and the
  // other deletes its own, which nobody has seen.
  ReplayMode* expected = nullptr;
  if (!process_mode.compare_exchange_strong(expected, mode)) delete mode;
}

const ReplayMode* replay_mode() { return process_mode.load(); }

base::Result<Fetched> send_with_replay(NetClient& client, const Request& request, bool whole_body) {
  return replay::send(client, request, whole_body, replay_mode());
}

// An empty result from HTTP/3 or HTTP/2 passes the request on to the next protocol; a filled one
// is returned as it is, with nothing further tried. Schemes other than https go straight to
// HTTP/1.1.
base::Result<Fetched> dispatch_request(NetClient& client, const Request& request) {
  if (request.url.scheme == "https" && client.http3) {
    if (auto handled = h3::send_request(client, request)) return std::move(*handled);
  }
  if (request.url.scheme == "https" && client.http2) {
    if (auto handled = h2::send_request(client, request)) return std::move(*handled);
  }
  auto sent = http1::send_request(client, request);
  if (!sent) return base::fail(sent.error());
  return Fetched{std::move(sent->first), std::move(sent->second)};
}

namespace replay {

uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = kFnvOffset;
  // The unsigned type matters: a signed char above 0x7F would sign-extend and change the hash
  // between platforms.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  return hash;
}

std::string record_key(const Request& request) {
  Url url = request.url;
  url.fragment.reset();
  // A missing body gives sixteen zeros, while a present but empty one gives the FNV offset,
  // "CBF29CE484222325", so the two have separate records. Request headers take no part, so
  // requests differing only there share one.
  const uint64_t body_hash = request.body ? fnv1a(*request.body) : 0;
  return std::string(method_of(request)) + " " + url.serialize() + " " + hex16(body_hash);
}

std::filesystem::path record_path(const std::filesystem::path& dir, std::string_view key) {
  return dir / hex16(fnv1a(key));
}

base::Result<Fetched> send(NetClient& client, const Request& request, bool whole_body, const ReplayMode* mode) {
  // Counted before the mode is looked at, so replayed and failed hops count too.
  stats::requests.fetch_add(1);
  if (mode && mode->kind == ReplayMode::Kind::Replay) return replay_record(client, request, whole_body, mode->dir);
  auto fetched = dispatch_request(client, request);
  if (!fetched) return fetched;
  if (mode) {  // record: the raw body goes to the file, the result is built from it
    auto raw = read_whole(request, fetched->body);
    if (!raw) return base::fail(raw.error());
    const std::string key = record_key(request);
    // Must come before from_raw, which moves the response and the raw bytes away.
    write_record(record_path(mode->dir, key), key, fetched->response, *raw);
    auto result = from_raw(request, std::move(fetched->response), std::move(*raw), whole_body);
    if (result) store_response_cookies(client, request, result->response.headers);
    return result;
  }
  if (whole_body) {
    auto raw = read_whole(request, fetched->body);
    if (!raw) return base::fail(raw.error());
    // The stream has been read to its end, so an empty body replaces it and the content goes into
    // the response.
    fetched->body = Body();
    if (auto settled = settle_body(request, fetched->response, std::move(*raw)); !settled) {
      return base::fail(settled.error());
    }
  }
  // Reached only after any whole-body decoding has worked, so a hop that fails there stores no
  // cookies. A streaming response stores them before its body is read.
  store_response_cookies(client, request, fetched->response.headers);
  if (client.http3 && request.url.scheme == "https") learn_alt_svc(client, request, fetched->response.headers);
  return fetched;
}

}  // namespace replay
}  // namespace net

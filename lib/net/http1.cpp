/*
 * Sends one request over HTTP/1.1 and reads the head of its answer. send_request takes a kept
 * connection or opens one, writes the request, skips interim heads and works out from the final
 * head how the body ends and whether the connection can be kept. The connection then moves into
 * the body, and release_connection gives it back to the pool or closes it. Field names are lowered
 * when a head is read, and the later lookups rely on that.
 */
#include "net/http1.h"

#include <algorithm>
#include <charconv>

#include "net/ascii.h"
#include "net/client.h"

namespace net::http1 {
namespace {

constexpr size_t kMaxHeaders = 500;



// An unsigned decimal with an optional leading "+" that fits `T`.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  T value{};
  // Fails on a number out of range for `T`: "70000" doesn't fit uint16_t, so as a status it is
  // refused.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

const std::string* first_field(const ResponseHead& head, std::string_view name) {
  for (const auto& [n, v] : head.headers) {
    if (n == name) return &v;
  }
  return nullptr;
}

base::Result<ResponseHead> read_one_head(ConnReader& conn) {
  auto line = conn.read_line();
  if (!line) return base::fail(line.error());
  if (!line->starts_with("HTTP/")) return base::fail("not HTTP");
  ResponseHead head;
  size_t blank = line->find(' ');
  head.version = line->substr(0, blank);
  // "HTTP/1.1 200 OK" leaves "200 OK" here and 200 as the status. Without a blank the rest is
  // empty, which fails as a bad status.
  std::string_view rest = blank == std::string::npos ? std::string_view() : std::string_view(*line).substr(blank + 1);
  auto status = parse_unsigned<uint16_t>(rest.substr(0, rest.find(' ')));
  if (!status) return base::fail("bad status");
  head.status = *status;
  for (size_t lines = 1;; ++lines) {
    auto field = conn.read_line();
    if (!field) return base::fail(field.error());
    if (field->empty()) return head;
    // Counts lines without a colon too, which kMaxHeaders doesn't see because they are dropped.
    if (lines > kMaxHeadLines) return base::fail("too many headers");
    // A CR not ending the line, or a NUL, becomes a blank: left in a value
    // it would split the field on any later hop or text that breaks lines
    // at CR, or cut it short where text ends at NUL.
    std::replace_if(field->begin(), field->end(), [](char c) { return c == '\r' || c == '\0'; }, ' ');
    size_t colon = field->find(':');
    if (colon == std::string::npos) continue;
    head.headers.emplace_back(lower_ascii(trim_ascii(std::string_view(*field).substr(0, colon))),
                              std::string(trim_ascii(std::string_view(*field).substr(colon + 1))));
    if (head.headers.size() > kMaxHeaders) return base::fail("too many headers");
  }
}

}  // namespace

base::Result<ResponseHead> read_response_head(ConnReader& conn) {
  for (int interim = 0;;) {
    auto head = read_one_head(conn);
    // 101 counts as final, since the connection leaves HTTP/1.1 after it and no further head
    // follows. Of 103 then 200, only the 200 head is returned.
    if (!head || head->status < 100 || head->status > 199 || head->status == 101) return head;
    if (++interim > kMaxInterimResponses) return base::fail("too many interim responses");
  }
}

bool keeps_alive(const ResponseHead& head, const Framing& framing) {
  bool keep_alive = head.version != "HTTP/1.0";
  if (const std::string* connection = first_field(head, "connection")) {
    std::string value = lower_ascii(*connection);
    // "close" is looked for first, so it wins when both words are present.
    if (value.find("close") != std::string::npos) {
      keep_alive = false;
    } else if (value.find("keep-alive") != std::string::npos) {
      keep_alive = true;
    }
  }
  // A body that ends with the connection leaves nothing to reuse.
  return keep_alive && framing.state != Framing::State::UntilClose;
}

Framing body_framing(const ResponseHead& head, bool no_content) {
  using State = Framing::State;
  // The order of the tests is the rule here: a 204 or 304 has no body whatever its fields declare,
  // and chunked coding overrides a Content-Length.
  if (no_content || head.status == 204 || head.status == 304) return {State::Done, 0};
  if (const std::string* coding = first_field(head, "transfer-encoding")) {
    if (lower_ascii(*coding).find("chunked") != std::string::npos) return {State::ChunkSize, 0};
  }
  if (const std::string* length = first_field(head, "content-length")) {
    if (auto n = parse_unsigned<uint64_t>(trim_ascii(*length))) return {State::Length, *n};
  }
  return {State::UntilClose, 0};
}

void release_connection(Http1Body& body) {
  body.framing.state = Framing::State::Done;
  if (!body.conn) return;
  // Moved out and reset first, so a second call finds no connection and returns.
  ConnReader conn = std::move(*body.conn);
  body.conn.reset();
  auto pool = body.pool.lock();
  // Unread bytes would be taken for the start of the next answer. The pool is held weakly and may
  // be gone by now.
  if (!body.keep_alive || conn.has_unread() || !pool) return;  // dropped: closed
  pool->put(body.key, std::move(conn));
}

// A Content-Length isn't added here, so the one for a body has to be among `fields`.
std::string request_head(const Request& request, const Headers& fields) {
  std::string head;
  head.reserve(512);
  head += method_of(request);
  head += ' ';
  head += request.url.request_target();
  head += " HTTP/1.1\r\nHost: " + request.url.host;
  if (request.url.port) head += ":" + std::to_string(*request.url.port);
  head += "\r\n";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i == 4) head += "Connection: keep-alive\r\n";
    head += fields[i].first + ": " + fields[i].second + "\r\n";
  }
  head += "\r\n";
  return head;
}

namespace {

// Writes the request and reads the response head on one connection.
base::Result<ResponseHead> exchange(ConnReader& conn, const std::string& head, const Request& request) {
  auto written = conn.write_all(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  if (written && request.body) {
    written = conn.write_all(reinterpret_cast<const uint8_t*>(request.body->data()), request.body->size());
  }
  if (!written) return base::fail(written.error());
  return read_response_head(conn);
}

bool given_up(const Request& request) { return request.abort && request.abort->cancelled(); }

base::Result<ResponseHead> aborted() { return base::fail(std::string(kAbortedText)); }

// Puts the connection's socket in the request's abort set while the head is
// awaited; false when the request was given up already.
bool watch_abort(const Request& request, const ConnReader& conn, std::optional<SocketTicket>& ticket) {
  if (!request.abort) return true;
  ticket = SocketTicket::join(request.abort, conn.conn().fd());
  return ticket.has_value();
}

}  // namespace

base::Result<std::pair<Response, Body>> send_request(NetClient& client, const Request& request) {
  const PoolKey key = PoolKey::from_url(request.url);
  const std::string head = request_head(request, build_request_headers(client, request));
  // Held from before the pool is asked until the head is in; an early return gives it up as well.
  std::optional<IdlePool::Turn> turn(client.idle_pool->wait_turn(key));
  std::optional<ConnReader> conn = client.idle_pool->take(key);
  bool from_pool = conn.has_value();
  if (!conn) {
    auto opened = open_connection(key, client.idle_pool->sockets, request.abort);
    if (!opened) return base::fail(opened.error());
    conn.emplace(std::move(*opened));
  }
  // Dropped before its connection closes, and once the head is in.
  std::optional<SocketTicket> watch;
  auto response_head = watch_abort(request, *conn, watch) ? exchange(*conn, head, request) : aborted();
  // A kept connection the server closed meanwhile is replaced once; only for
  // a request that may be repeated, since another may already have done its
  // work on the server.
  if (!response_head && from_pool && is_idempotent_method(request) && !given_up(request)) {
    // The ticket was made for the old socket, so it has to go before emplace destroys that
    // connection.
    watch.reset();
    auto opened = open_connection(key, client.idle_pool->sockets, request.abort);
    if (!opened) return base::fail(opened.error());
    conn.emplace(std::move(*opened));
    from_pool = false;
    response_head = watch_abort(request, *conn, watch) ? exchange(*conn, head, request) : aborted();
  }
  watch.reset();
  turn.reset();
  // Asked before the error is looked at, so an abort is reported as such and not as the read
  // failure it may have caused; it also discards a head that did arrive.
  if (given_up(request)) return base::fail(std::string(kAbortedText));
  if (!response_head) return base::fail(request.url.host + ": " + response_head.error());

  const Framing framing = body_framing(*response_head, answer_has_no_content(request, response_head->status));
  // keeps_alive has to run before the headers are moved into the response below.
  Http1Body body{std::move(conn), framing, key, client.idle_pool, keeps_alive(*response_head, framing), from_pool};
  Response response;
  response.url = request.url;
  response.status = response_head->status;
  response.headers = std::move(response_head->headers);
  const auto state = body.framing.state;
  // With nothing to read, the connection is released at once. An empty chunked body doesn't
  // qualify, as its closing chunk is still unread.
  if (state == Framing::State::Done || (state == Framing::State::Length && body.framing.remaining == 0)) {
    release_connection(body);
  }
  return std::pair<Response, Body>(std::move(response), Body(std::move(body)));
}

}  // namespace net::http1

/*
 * Runs one HTTP request over an open QUIC connection and turns the reply stream into a status, its
 * fields and a body read on demand. exchange() opens a stream, writes the request and pulls frames
 * through an H3Body up to the final head; the same H3Body then goes to the caller, whose reads
 * continue where the head stopped. Frame headers and field sections are parsed from one buffer, in
 * which the bytes from pos_ to fill_ are received but not yet consumed. A fault either closes the
 * whole connection (connection_error) or gives up one stream (message_error), and the flags of
 * H3Error tell the dispatcher whether TCP may take the request over.
 */
#include "net/h3_request.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "net/client.h"
#include "net/headers.h"
#include "net/qpack.h"
#include "net/stats.h"

namespace net::h3 {

namespace {

constexpr size_t kFillStep = 16384;
constexpr size_t kMaxDataFrame = 65536;
// Passed to each write_stream call, so a long upload gets this time per write, not for the whole
// body.
constexpr uint64_t kWriteTimeoutSeconds = 30;
constexpr uint64_t kControlWriteTimeoutSeconds = 5;
// Frames of unknown types and empty DATA frames are read and dropped. A
// server sending them without end would hold the request past every size
// limit; they may pass the body's bytes by this much.
constexpr uint64_t kMaxIgnoredBytes = 65'536;

std::unexpected<H3Error> failure(H3Error error) { return std::unexpected(std::move(error)); }

// The status of a response head, its other fields kept in order; the reason
// when the head is malformed.
std::expected<std::pair<uint16_t, Headers>, std::string> validate_head(Headers fields) {
  if (auto reason = malformed_fields(fields, FieldSection::Head)) return std::unexpected(std::string(*reason));
  std::optional<std::string> status;
  Headers kept;
  for (auto& field : fields) {
    if (field.first == ":status") {
      status = std::move(field.second);
    } else {
      kept.push_back(std::move(field));
    }
  }
  if (!status || status->size() != 3 ||
      !std::all_of(status->begin(), status->end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (*status)[0] == '0') {
    // "099" and "20" fail here, "200" passes; the digit check also keeps the stoi below from
    // throwing, and the result lies in 100 to 999.
    return std::unexpected("missing or bad :status");
  }
  return std::pair<uint16_t, Headers>{static_cast<uint16_t>(std::stoi(*status)), std::move(kept)};
}

// Counts 32 bytes per field on top of its name and value, the way HTTP/3 defines the section size
// a peer may limit: ":method" with "GET" counts 7 + 3 + 32 = 42.
uint64_t field_list_size(const Headers& fields) {
  uint64_t size = 0;
  for (const auto& [name, value] : fields) size += name.size() + value.size() + 32;
  return size;
}

// Writes the HEADERS frame and the body's DATA frames. A reset with
// H3_NO_ERROR asks for no more of the body: the response still comes.
std::expected<void, quic::StreamError> send_request(Transport& transport, uint64_t id, const Headers& fields,
                                                    std::string_view body) {
  std::vector<uint8_t> frame;
  auto section = encode_field_section(fields);
  put_frame_header(frame, kHeaders, section.size());
  frame.insert(frame.end(), section.begin(), section.end());
  // With no body the HEADERS write also ends the stream, as the loop below does not run.
  auto written = transport.write_stream(id, frame, body.empty(), kWriteTimeoutSeconds);
  for (size_t sent = 0; written && sent < body.size();) {
    const size_t n = std::min(kMaxDataFrame, body.size() - sent);
    frame.clear();
    put_frame_header(frame, kData, n);
    written = transport.write_stream(id, frame, false, kWriteTimeoutSeconds);
    if (!written) break;
    auto payload = std::span(reinterpret_cast<const uint8_t*>(body.data()) + sent, n);
    // Advanced before the write so that the last payload, and only that one, carries the end of
    // the stream. A body of 100000 bytes goes out as frames of 65536 and 34464, the second with
    // the end.
    sent += n;
    written = transport.write_stream(id, payload, sent == body.size(), kWriteTimeoutSeconds);
  }
  if (!written && written.error().kind == quic::StreamError::Kind::kReset && written.error().reset_code == kNoError) {
    return {};
  }
  return written;
}

}  // namespace

H3Error from_quic_error(const quic::StreamError& error) {
  H3Error out{"HTTP/3: " + error.to_string()};
  switch (error.kind) {
    case quic::StreamError::Kind::kReset:
      out.rejected = error.reset_code == kRequestRejected;
      out.tcp_fallback = out.rejected;
      break;
    case quic::StreamError::Kind::kConnectionClosed: {
      const quic::QuicError& e = error.error;
      // TCP may take over when this side closed, when the peer closed without an error, or when
      // the close came from the transport and not from HTTP/3. An HTTP/3 error sent by the peer
      // stays an error of the request.
      out.tcp_fallback = !e.peer || e.code == kNoError || !e.application;
      // Set for transport failures alone, as it makes the dispatcher put HTTP/3 to the origin on
      // back-off. A transport close by the peer with code 0 allows TCP for this request without
      // that back-off.
      out.connection_failed = !e.application && !(e.peer && e.code == 0);
      break;
    }
    case quic::StreamError::Kind::kTimedOut:
    case quic::StreamError::Kind::kUnknownStream:
      break;
  }
  return out;
}

// The answer may be stale by the time a stream is opened, so exchange() still handles a connection
// that has no credit left.
bool is_usable(Connection& connection) {
  if (!connection.transport->can_open_bidi_stream()) return false;
  return !connection.session->facts().goaway_id;
}

base::Result<void> open_control_stream(Transport& transport) {
  auto opened = transport.open_uni_stream();
  if (!opened) return base::fail(from_quic_error(opened.error()).message);
  if (!*opened) return base::fail("HTTP/3: the server allows no unidirectional streams");
  const auto preface = control_stream_preface();
  // Written without an end: HTTP/3 requires the control stream to stay open as long as the
  // connection.
  auto written = transport.write_stream(**opened, preface, false, kControlWriteTimeoutSeconds);
  if (!written) return base::fail(from_quic_error(written.error()).message);
  return {};
}

H3Body::H3Body(std::shared_ptr<Connection> connection, uint64_t stream_id)
    : connection_(std::move(connection)), stream_id_(stream_id) {
  buffer_.reserve(kFillStep);
}

H3Body::~H3Body() {
  // finished_ alone does not mean success, since message_error() and a stream cut off inside DATA
  // set it too. A body dropped before its end is cancelled, so the server need not send the rest.
  connection_->transport->abandon_stream(stream_id_, finished_ && !error_ ? kNoError : kRequestCancelled);
}

H3Error H3Body::connection_error(uint64_t code, std::string_view reason) {
  connection_->transport->close(code, reason);
  return H3Error{"HTTP/3: " + std::string(reason)};
}

H3Error H3Body::message_error(std::string_view reason) {
  connection_->transport->abandon_stream(stream_id_, kMessageError);
  finished_ = true;
  return H3Error{"HTTP/3: malformed response: " + std::string(reason)};
}

// Adds bytes behind the unconsumed ones; nullopt means there are more, Ended that the stream is
// over. With pos_ 15 and fill_ 20, the 5 bytes left move to the front, the buffer grows to 5 +
// 16384 and the read lands at offset 5. The move invalidates spans into buffer_, and bytes past
// fill_ are not data.
std::expected<std::optional<H3Body::Ended>, H3Error> H3Body::fill() {
  if (end_of_stream_) return Ended{};
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(pos_));
  fill_ -= pos_;
  pos_ = 0;
  buffer_.resize(fill_ + kFillStep);
  auto n = connection_->transport->read_stream(stream_id_, std::span(buffer_).subspan(fill_, kFillStep));
  if (!n) return failure(from_quic_error(n.error()));
  if (*n == 0) {
    end_of_stream_ = true;
    return Ended{};
  }
  fill_ += *n;
  return std::nullopt;
}

std::expected<std::variant<H3Body::FrameHeader, H3Body::CleanEnd>, H3Error> H3Body::next_frame_header() {
  // pos_ moves only once both varints are complete, so a header split between reads is parsed
  // again from its start after fill(). The bytes 00 40 64 are a DATA header of length 100, with
  // last_header_size_ 3.
  for (;;) {
    auto bytes = std::span<const uint8_t>(buffer_).subspan(0, fill_);
    size_t at = pos_;
    auto type = read_varint(bytes, at);
    auto length = type ? read_varint(bytes, at) : std::nullopt;
    if (length) {
      last_header_size_ = at - pos_;
      pos_ = at;
      return FrameHeader{*type, *length};
    }
    auto filled = fill();
    if (!filled) return failure(std::move(filled.error()));
    if (*filled) {
      // The stream may end only between frames; leftover bytes are a header cut short.
      if (!has_unconsumed()) return CleanEnd{};
      return failure(connection_error(kFrameError, "stream ended inside a frame header"));
    }
  }
}

std::expected<void, H3Error> H3Body::ignore_frame(const FrameHeader& frame) {
  const uint64_t count = last_header_size_ + (frame.type == kData ? 0 : frame.length);
  // The subtraction cannot wrap: ignored_ grows only after passing this check, and delivered_
  // never shrinks. The header counts too, so that frames without payload also use up the
  // allowance.
  if (count > delivered_ + kMaxIgnoredBytes - ignored_) {
    return failure(connection_error(kExcessiveLoad, "too many bytes of frames without content"));
  }
  ignored_ += count;
  return {};
}

// Drops the bytes as they arrive, so a long frame does not have to fit in the buffer.
std::expected<void, H3Error> H3Body::skip(uint64_t count) {
  for (;;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, fill_ - pos_));
    pos_ += n;
    count -= n;
    if (count == 0) return {};
    auto filled = fill();
    if (!filled) return failure(std::move(filled.error()));
    if (*filled) return failure(connection_error(kFrameError, "stream ended inside a frame"));
  }
}

std::expected<Headers, H3Error> H3Body::read_field_section(uint64_t length) {
  // Checked before any filling, as the loop below buffers the whole section.
  if (length > kMaxFieldSectionSize) return failure(connection_error(kExcessiveLoad, "header section too large"));
  while (fill_ - pos_ < length) {
    auto filled = fill();
    if (!filled) return failure(std::move(filled.error()));
    if (*filled) return failure(connection_error(kFrameError, "stream ended inside a frame"));
  }
  // Points into buffer_, so it must be decoded before the next fill().
  auto payload = std::span<const uint8_t>(buffer_).subspan(pos_, static_cast<size_t>(length));
  pos_ += payload.size();
  auto fields = decode_field_section(payload);
  if (!fields) return failure(connection_error(kQpackDecompressionFailed, fields.error()));
  return std::move(*fields);
}

std::expected<void, H3Error> check_request_stream_frame(H3Body& body, uint64_t type) {
  switch (type) {
    // The bare numbers are HTTP/2 frame types (PRIORITY, PING, WINDOW_UPDATE, CONTINUATION) that
    // HTTP/3 reserves. Unknown types pass, and the callers skip them.
    case 0x02: case kCancelPush: case kSettings: case 0x06: case kGoaway: case 0x08: case 0x09: case kMaxPushId:
      return failure(body.connection_error(kFrameUnexpected, "frame not allowed on a request stream"));
    case kPushPromise:
      return failure(body.connection_error(kIdError, "PUSH_PROMISE without MAX_PUSH_ID"));
    default:
      return {};
  }
}

size_t H3Body::take(uint8_t* out, size_t size) {
  const size_t n = std::min(size, fill_ - pos_);
  std::memcpy(out, buffer_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::expected<size_t, H3Error> H3Body::read_data(uint8_t* out, size_t size) {
  // Both limits are above zero here, as read() returns early for size 0 and read_frames() checks
  // remaining_; a read of 0 bytes below therefore means the end of the stream. The cap at
  // remaining_ keeps the next frame's header out of the caller's memory.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, size));
  size_t k = 0;
  if (has_unconsumed()) {
    k = take(out, n);
  } else {
    // Nothing buffered: the payload goes straight into the caller's memory.
    auto read = connection_->transport->read_stream(stream_id_, std::span(out, n));
    if (!read) return failure(from_quic_error(read.error()));
    if (*read == 0) {
      end_of_stream_ = true;
      connection_->transport->abandon_stream(stream_id_, kMessageError);
      finished_ = true;
      return failure(H3Error{"HTTP/3: malformed response: stream ended inside DATA"});
    }
    k = *read;
  }
  // A read may return less than asked: with 100 bytes remaining and 30 buffered it gives 30, and
  // the next call asks the transport for up to 70.
  remaining_ -= k;
  delivered_ += k;
  if (content_length && delivered_ > *content_length) return failure(message_error("more data than Content-Length"));
  stats::body_bytes.fetch_add(k);
  return k;
}

std::expected<size_t, H3Error> H3Body::read_frames(uint8_t* out, size_t size) {
  for (;;) {
    // The state lasts between calls, so a read resumes inside the DATA frame where the last one
    // stopped.
    if (state_ == State::kInsideData && remaining_ > 0) return read_data(out, size);
    if (state_ == State::kSkipping && remaining_ > 0) {
      if (auto skipped = skip(remaining_); !skipped) return failure(std::move(skipped.error()));
    }
    state_ = State::kBetweenFrames;
    auto next = next_frame_header();
    if (!next) return failure(std::move(next.error()));
    if (std::holds_alternative<CleanEnd>(*next)) {
      // Without a content_length any clean end is complete.
      if (content_length && delivered_ != *content_length) {
        return failure(message_error("body shorter than Content-Length"));
      }
      finished_ = true;
      return 0;
    }
    const FrameHeader frame = std::get<FrameHeader>(*next);
    if (auto allowed = check_request_stream_frame(*this, frame.type); !allowed) return failure(std::move(allowed.error()));
    // The trailers close the message: neither body nor another head follows.
    if (trailers_seen_ && (frame.type == kData || frame.type == kHeaders)) {
      return failure(connection_error(kFrameUnexpected, "frame after the trailers"));
    }
    if (frame.type == kData) {
      if (frame.length == 0) {
        if (auto counted = ignore_frame(frame); !counted) return failure(std::move(counted.error()));
      }
      // An empty frame leaves remaining_ at 0, so the loop goes on to the next header; returning 0
      // here would look like the end of the body.
      state_ = State::kInsideData;
      remaining_ = frame.length;
    } else if (frame.type == kHeaders) {
      // Trailers are checked like a head and then dropped.
      auto trailers = read_field_section(frame.length);
      if (!trailers) return failure(std::move(trailers.error()));
      if (auto reason = malformed_fields(*trailers, FieldSection::Trailers)) return failure(message_error(*reason));
      trailers_seen_ = true;
    } else {
      // Counted before it is skipped, so a frame over the allowance is refused without reading its
      // payload.
      if (auto counted = ignore_frame(frame); !counted) return failure(std::move(counted.error()));
      state_ = State::kSkipping;
      remaining_ = frame.length;
    }
  }
}

std::expected<size_t, std::string> H3Body::read(uint8_t* out, size_t size) {
  // The error first: a body given up on a fault never reads as complete.
  if (error_) return std::unexpected(*error_);
  // A 0 for an empty `out` does not mean that the body has ended.
  if (size == 0 || finished_) return 0;
  auto n = read_frames(out, size);
  if (!n) {
    // Kept so that every later read fails with the same text.
    error_ = n.error().message;
    return std::unexpected(*error_);
  }
  return *n;
}

namespace {

// Reads frames up to the final response head.
std::expected<std::pair<uint16_t, Headers>, H3Error> read_head(H3Body& body) {
  for (int interim = 0;;) {
    auto next = body.next_frame_header();
    if (!next) return failure(std::move(next.error()));
    if (std::holds_alternative<H3Body::CleanEnd>(*next)) {
      return failure(H3Error{"HTTP/3: stream ended before the response headers"});
    }
    const auto frame = std::get<H3Body::FrameHeader>(*next);
    if (auto allowed = check_request_stream_frame(body, frame.type); !allowed) return failure(std::move(allowed.error()));
    if (frame.type == kData) return failure(body.connection_error(kFrameUnexpected, "DATA before HEADERS"));
    if (frame.type != kHeaders) {
      // Nothing is delivered before the head, so the allowance here is the bare kMaxIgnoredBytes:
      // an unknown frame of 10 bytes with a 2-byte header uses 12 of it.
      if (auto counted = body.ignore_frame(frame); !counted) return failure(std::move(counted.error()));
      if (auto skipped = body.skip(frame.length); !skipped) return failure(std::move(skipped.error()));
      continue;
    }
    auto fields = body.read_field_section(frame.length);
    if (!fields) return failure(std::move(fields.error()));
    auto head = validate_head(std::move(*fields));
    if (!head) return failure(body.message_error(head.error()));
    // Interim (1xx) heads are dropped and the loop waits for the next; exactly
    // kMaxInterimResponses of them are let through.
    if (head->first >= 200) return std::move(*head);
    if (++interim > kMaxInterimResponses) return failure(body.message_error("too many interim responses"));
  }
}

}  // namespace

std::expected<Fetched, H3Error> exchange(const Request& request, const Headers& fields,
                                         const std::shared_ptr<Connection>& connection) {
  Transport& transport = *connection->transport;
  auto opened = transport.open_bidi_stream();
  if (!opened) return failure(from_quic_error(opened.error()));
  if (!*opened) return failure(H3Error{"HTTP/3: no stream credit", true});
  const uint64_t id = **opened;
  stats::h3_streams.fetch_add(1);
  // Created before the first write, so that each early return below abandons the stream through
  // the destructor.
  auto body = std::make_shared<H3Body>(connection, id);

  const auto limit = connection->session->facts().max_field_section_size;
  if (limit && field_list_size(fields) > *limit) {
    return failure(H3Error{"HTTP/3: request headers exceed the server's limit"});
  }
  // From the first write on the server may act on the request. A request
  // that may not be repeated goes again over TCP only when the server shows
  // it did not process it: a rejection, or a GOAWAY below its stream.
  auto may_retry = [&](H3Error error) {
    if (!is_idempotent_method(request) && !error.rejected) {
      const auto goaway = connection->session->facts().goaway_id;
      // Only ever withdraws the fallback. For a POST on stream 8, a GOAWAY with id 8 shows it was
      // not processed and leaves the flag alone; with id 12 the server may have acted on it, so
      // the flag is cleared.
      if (!goaway || *goaway > id) error.tcp_fallback = false;
    }
    return failure(std::move(error));
  };
  const std::string_view upload = request.body ? std::string_view(*request.body) : std::string_view();
  if (auto sent = send_request(transport, id, fields, upload); !sent) return may_retry(from_quic_error(sent.error()));

  auto head = read_head(*body);
  if (!head) return may_retry(std::move(head.error()));
  auto& [status, headers] = *head;
  // An answer without content may still declare a length, which must not be held against the DATA.
  if (!answer_has_no_content(request, status)) body->content_length = declared_length(headers);

  Fetched fetched;
  fetched.response.url = request.url;
  fetched.response.status = status;
  fetched.response.headers = std::move(headers);
  // A declared length keeps the body even when the stream has already ended, so that reading it
  // reports the missing bytes instead of passing for an empty response.
  if (body->has_unconsumed() || !body->ended() || body->content_length.value_or(0) != 0) {
    fetched.body = Body(std::move(body));
  } else {
    body->finish();
  }
  return fetched;
}

}  // namespace net::h3

// Streams of a connection: look-ups and creation, received stream frames,
// flow-control credit and the removal of finished streams.
#include "net/quic_connection.h"

namespace net::quic {
namespace {

constexpr uint64_t kStreamWindow = 6291456;
constexpr uint64_t kServerUniWindow = 65536;
constexpr uint64_t kServerUniStreams = 16;

// The two low bits of an ID give its kind: 0 is a client's bidirectional stream, 1 a server's, 2 a
// client's unidirectional stream and 3 a server's.
bool server_initiated(uint64_t id) { return (id & 1) != 0; }
bool unidirectional(uint64_t id) { return (id & 2) != 0; }

}  // namespace

// The counter yields the IDs 0, 4, 8 and so on. At the peer's limit the result is empty and the
// counter stays put, so a later call can succeed once the limit has risen.
std::optional<uint64_t> Connection::open_bidi_stream() {
  if (bidi_opened_ >= peer_bidi_limit_) return std::nullopt;
  const uint64_t id = 4 * bidi_opened_++;
  Stream& s = streams[id];
  s.send.emplace();
  // The peer's parameters are named from its own side, where a stream opened here is a remote one.
  s.send_credit = peer_params.initial_max_stream_data_bidi_remote;
  s.receive.emplace();
  s.receive_limit = s.receive_window = kStreamWindow;
  return id;
}

std::optional<uint64_t> Connection::open_uni_stream() {
  if (uni_opened_ >= peer_uni_limit_) return std::nullopt;
  // Yields 2, 6, 10 and so on. These streams get no receive buffer, which the other methods take
  // as a finished receiving side.
  const uint64_t id = 4 * uni_opened_++ + 2;
  Stream& s = streams[id];
  s.send.emplace();
  s.send_credit = peer_params.initial_max_stream_data_uni;
  return id;
}

// Finds the stream for incoming data and opens server streams on first sight. A null result is not
// an error: the stream existed and has been removed, so callers ignore the late frame.
std::expected<Stream*, QuicError> Connection::stream_for_data(uint64_t id) {
  if (server_initiated(id) && !unidirectional(id)) {
    return std::unexpected(transport_error(kStreamLimitError, "server opened a bidirectional stream"));
  }
  if (server_initiated(id)) {
    // With 16 streams the highest accepted ID is 63.
    if (id >= 4 * kServerUniStreams) return std::unexpected(transport_error(kStreamLimitError, "too many server streams"));
    // A frame for a stream also opens all lower ones of its kind: a first frame on 11 creates 3, 7
    // and 11. The counter only moves forward, so a removed stream is not created again.
    for (; next_server_uni_ <= id / 4; ++next_server_uni_) {
      Stream& s = streams[4 * next_server_uni_ + 3];
      s.receive.emplace();
      s.receive_limit = s.receive_window = kServerUniWindow;
    }
  } else if (unidirectional(id)) {
    return std::unexpected(transport_error(kStreamStateError, "data on a send-only stream"));
  } else if (id / 4 >= bidi_opened_) {
    return std::unexpected(transport_error(kStreamStateError, "data on an unopened stream"));
  }
  auto it = streams.find(id);
  return it == streams.end() ? nullptr : &it->second;
}

// Unlike stream_for_data this creates nothing. The sending flag says that the frame concerns the
// sending side here, which a server's unidirectional stream does not have.
std::expected<Stream*, QuicError> Connection::stream_for_control(uint64_t id, bool sending) {
  if (server_initiated(id) && !unidirectional(id)) {
    return std::unexpected(transport_error(kStreamLimitError, "server opened a bidirectional stream"));
  }
  if (server_initiated(id)) {
    if (sending) return std::unexpected(transport_error(kStreamStateError, "frame for a receive-only stream"));
  } else if (id / 4 >= (unidirectional(id) ? uni_opened_ : bidi_opened_)) {
    return std::unexpected(transport_error(kStreamStateError, "frame for an unopened stream"));
  }
  auto it = streams.find(id);
  return it == streams.end() ? nullptr : &it->second;
}

std::optional<QuicError> Connection::on_stream(const Frame& f) {
  auto found = stream_for_data(f.stream_id);
  if (!found) return found.error();
  Stream* s = *found;
  if (!s || s->peer_reset) return std::nullopt;
  if (f.offset + f.data.size() > s->receive_limit) {
    return transport_error(kFlowControlError, "stream flow control exceeded");
  }
  if (!s->receive) return std::nullopt;
  auto growth = s->receive->insert(f.offset, f.data, f.flag);
  if (!growth) {
    return growth.error() == RecvBuffer::Error::kFinalSize
               ? transport_error(kFinalSizeError, "stream final size changed")
               : transport_error(kProtocolViolation, "stream data too fragmented");
  }
  uint64_t released = 0;
  // After a stop request the data is thrown away, but its size is still returned as credit below;
  // otherwise the connection window would slowly leak.
  if (s->stop_sending != Stream::Pending::kNone) released = s->receive->discard();
  received_total_ += *growth;
  if (received_total_ > receive_limit_) return transport_error(kFlowControlError, "connection flow control exceeded");
  if (released > 0) on_consumed(f.stream_id, released);
  // Data on server streams goes to the handler at once, while data on streams opened here stays in
  // the buffer.
  if (server_initiated(f.stream_id)) {
    if (auto e = deliver_stream_data(f.stream_id)) return e;
  }
  reap_stream(f.stream_id);
  return std::nullopt;
}

// Checks the final size against the limits and against what has already arrived, then drops the
// buffered data and settles the flow-control account as if the whole stream had been received.
std::optional<QuicError> Connection::on_reset_stream(const Frame& f) {
  auto found = stream_for_data(f.stream_id);
  if (!found) return found.error();
  Stream* s = *found;
  if (!s || s->peer_reset) return std::nullopt;
  if (f.offset > s->receive_limit) return transport_error(kFlowControlError, "final size beyond flow control");
  if (!s->receive) return std::nullopt;
  RecvBuffer& r = *s->receive;
  // A final size may be repeated but not changed, and it cannot lie below data already seen.
  if ((r.final_size && *r.final_size != f.offset) || f.offset < r.highest) {
    return transport_error(kFinalSizeError, "RESET_STREAM changed the final size");
  }
  const uint64_t previous_highest = r.highest;
  r.final_size = f.offset;
  r.highest = f.offset;
  const uint64_t released = r.discard();
  s->peer_reset = true;
  s->peer_reset_code = f.code;
  // The peer spent connection credit up to the final size even if some bytes never arrived. With
  // 1000 as the highest offset and a final size of 5000, another 4000 are counted.
  received_total_ += f.offset - previous_highest;
  if (received_total_ > receive_limit_) return transport_error(kFlowControlError, "connection flow control exceeded");
  on_consumed(f.stream_id, released);
  if ((f.stream_id & 3) == 3 && handler_) {
    if (auto failure = handler_->on_reset(f.stream_id)) {
      return QuicError{failure->message, failure->code, true, true, false};
    }
  }
  reap_stream(f.stream_id);
  return std::nullopt;
}

// Answers the request by queueing a reset that echoes the peer's code. A repeated request is
// ignored, and a reset already under way keeps its own code and size.
std::optional<QuicError> Connection::on_stop_sending(const Frame& f) {
  auto found = stream_for_control(f.stream_id, true);
  if (!found) return found.error();
  Stream* s = *found;
  if (!s || s->peer_stopped) return std::nullopt;
  s->peer_stopped = f.code;
  if (s->reset == Stream::Pending::kNone) {
    s->reset = Stream::Pending::kPending;
    s->reset_code = f.code;
    s->reset_final_size = s->send ? s->send->next : 0;
  }
  return std::nullopt;
}

std::optional<QuicError> Connection::deliver_stream_data(uint64_t id) {
  auto it = streams.find(id);
  if (it == streams.end() || !it->second.receive) return std::nullopt;
  RecvBuffer& r = *it->second.receive;
  // With no bytes ready, the call goes on only if the end has been reached, so that an end without
  // data is still reported.
  if (r.contiguous_size() == 0 && !(r.final_size && r.consumed == *r.final_size)) return std::nullopt;
  // An end already handed over is not reported twice.
  const bool had_end = r.finished();
  Bytes bytes = r.take_contiguous();
  const bool end = r.finished();
  if (bytes.empty() && had_end) return std::nullopt;
  if (handler_) {
    if (auto failure = handler_->on_data(id, bytes, end)) {
      return QuicError{failure->message, failure->code, true, true, false};
    }
  }
  // Credit is returned after the handler has accepted the bytes; a handler failure returns before
  // this.
  on_consumed(id, bytes.size());
  return std::nullopt;
}

// Renews credit once less than half a window is left, which avoids an update for every read. With
// a window and limit of 1000, consuming 501 leaves 499 and moves the limit to 1501.
void Connection::on_consumed(uint64_t id, uint64_t n) {
  if (n == 0) return;
  consumed_total_ += n;
  const uint64_t room = receive_limit_ > consumed_total_ ? receive_limit_ - consumed_total_ : 0;
  if (room < receive_window_ / 2) {
    receive_limit_ = consumed_total_ + receive_window_;
    max_data_pending_ = true;
  }
  auto it = streams.find(id);
  // A stream whose final size is known gets no new credit of its own, though the connection's
  // share above has been renewed.
  if (it == streams.end() || !it->second.receive || it->second.receive->final_size) return;
  Stream& s = it->second;
  const uint64_t consumed = s.receive->consumed;
  const uint64_t stream_room = s.receive_limit > consumed ? s.receive_limit - consumed : 0;
  if (stream_room < s.receive_window / 2) {
    s.receive_limit = consumed + s.receive_window;
    s.credit_pending = true;
  }
}

// Removes a stream once both directions are finished. It is called wherever one of the conditions
// may have become true, and afterwards pointers and references to the stream may be invalid.
void Connection::reap_stream(uint64_t id) {
  auto it = streams.find(id);
  if (it == streams.end()) return;
  const Stream& s = it->second;
  // Streams opened here stay until they are marked released, even when both sides are done; server
  // streams need no such mark.
  if ((id & 3) != 3 && !s.released) return;
  // After a reset only its acknowledgement counts. Without one, the end must have been requested
  // and everything sent must be acknowledged.
  const bool send_done = s.reset != Stream::Pending::kNone ? s.reset_acked : (!s.send || (s.send->end_requested && s.send->all_acked()));
  const bool receive_done = s.peer_reset || !s.receive || s.receive->finished();
  if (send_done && receive_done && s.stop_sending != Stream::Pending::kPending) streams.erase(it);
}

}  // namespace net::quic

// A scripted HTTP/3 server for the tests: an in-memory transport whose
// streams answer with prepared bytes, and helpers that build frames.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/h3_request.h"
#include "net/qpack.h"

namespace h3test {

using Bytes = std::vector<uint8_t>;
using net::quic::StreamError;

// One scripted request stream: the server's bytes, delivered in pieces of at
// most `piece` bytes, then the end, or the error when one is set.
struct ScriptedStream {
  Bytes response;
  size_t piece = 7;
  std::optional<StreamError> read_error;   // instead of the end
  std::optional<StreamError> write_error;  // on the write numbered `fail_write`
  size_t fail_write = 0;

  size_t offset = 0;
  size_t writes = 0;
  Bytes written;
  bool end_written = false;
  std::optional<uint64_t> abandoned;
};

inline ScriptedStream scripted(Bytes response, size_t piece = 7) {
  ScriptedStream s;
  s.response = std::move(response);
  s.piece = piece;
  return s;
}

// A connection whose every stream runs a script: those in `streams` by id,
// any other bidirectional stream the script `next`.
class ScriptedTransport : public net::h3::Transport {
 public:
  std::expected<std::optional<uint64_t>, StreamError> open_bidi_stream() override {
    std::lock_guard lock(mutex);
    if (closed) return std::unexpected(StreamError{StreamError::Kind::kConnectionClosed, {"closed"}});
    if (credit == 0 || refuse_streams) return std::optional<uint64_t>();
    --credit;
    const uint64_t id = 4 * opened++;
    if (!streams.contains(id)) streams[id] = next;
    return id;
  }
  std::expected<std::optional<uint64_t>, StreamError> open_uni_stream() override {
    std::lock_guard lock(mutex);
    if (closed) return std::unexpected(StreamError{StreamError::Kind::kConnectionClosed, {"closed"}});
    if (uni_credit == 0) return std::optional<uint64_t>();
    --uni_credit;
    const uint64_t id = 4 * uni_opened++ + 2;
    streams[id] = ScriptedStream{};
    return id;
  }
  std::expected<void, StreamError> write_stream(uint64_t id, std::span<const uint8_t> bytes, bool end,
                                                uint64_t) override {
    std::lock_guard lock(mutex);
    ScriptedStream& s = streams.at(id);
    if (s.write_error && s.writes++ == s.fail_write) return std::unexpected(*s.write_error);
    s.written.insert(s.written.end(), bytes.begin(), bytes.end());
    s.end_written = end;
    return {};
  }
  std::expected<size_t, StreamError> read_stream(uint64_t id, std::span<uint8_t> out) override {
    std::lock_guard lock(mutex);
    ScriptedStream& s = streams.at(id);
    const size_t n = std::min({out.size(), s.piece, s.response.size() - s.offset});
    if (n == 0 && s.read_error) return std::unexpected(*s.read_error);
    std::copy_n(s.response.begin() + s.offset, n, out.begin());
    s.offset += n;
    return n;
  }
  void abandon_stream(uint64_t id, uint64_t code) override {
    std::lock_guard lock(mutex);
    if (!streams.at(id).abandoned) streams.at(id).abandoned = code;
  }
  void close(uint64_t code, std::string_view reason) override {
    std::lock_guard lock(mutex);
    if (!closed) closed = std::pair<uint64_t, std::string>{code, std::string(reason)};
  }
  bool can_open_bidi_stream() override {
    std::lock_guard lock(mutex);
    return !closed && credit > 0;
  }
  bool is_open() override {
    std::lock_guard lock(mutex);
    return !closed;
  }

  std::mutex mutex;
  std::map<uint64_t, ScriptedStream> streams;
  ScriptedStream next;
  uint64_t credit = 100;
  uint64_t uni_credit = 3;
  uint64_t opened = 0;
  uint64_t uni_opened = 0;
  bool refuse_streams = false;  // credit is announced, yet no stream opens
  std::optional<std::pair<uint64_t, std::string>> closed;
};


inline Bytes frame(uint64_t type, const Bytes& payload) {
  Bytes out;
  net::h3::put_frame_header(out, type, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
inline Bytes headers_frame(const net::Headers& fields) { return frame(0x01, net::h3::encode_field_section(fields)); }
inline Bytes data_frame(std::string_view text) { return frame(0x00, Bytes(text.begin(), text.end())); }
inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline const Bytes ok_head = headers_frame({{":status", "200"}});

}  // namespace h3test

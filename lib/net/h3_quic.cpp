// HTTP/3 on the QUIC transport: the stream calls of a QUIC connection as the
// request layer uses them, the server's unidirectional streams handed to the
// session, and the connect that puts both together.

#include "net/h3_request.h"
#include "net/quic.h"
#include "net/stats.h"

namespace net::h3 {

namespace {

// Reads the server's unidirectional streams for the QUIC receive thread.
class SessionStreams final : public quic::UniStreamHandler {
 public:
  explicit SessionStreams(std::shared_ptr<Session> session) : streams_(std::move(session)) {}
  std::optional<quic::AppError> on_data(uint64_t id, std::span<const uint8_t> bytes, bool end) override {
    return convert(streams_.on_data(id, bytes, end));
  }
  std::optional<quic::AppError> on_reset(uint64_t id) override { return convert(streams_.on_reset(id)); }

 private:
  static std::optional<quic::AppError> convert(std::optional<ConnectionError> error) {
    if (!error) return std::nullopt;
    return quic::AppError{error->code, std::move(error->reason)};
  }
  h3::UniStreamHandler streams_;
};

class QuicTransport final : public Transport {
 public:
  explicit QuicTransport(std::shared_ptr<quic::QuicConn> conn) : conn_(std::move(conn)) {}

  std::expected<std::optional<uint64_t>, quic::StreamError> open_bidi_stream() override {
    return opened(shared().open_bidi_stream());
  }
  std::expected<std::optional<uint64_t>, quic::StreamError> open_uni_stream() override {
    return opened(shared().open_uni_stream());
  }
  std::expected<void, quic::StreamError> write_stream(uint64_t id, std::span<const uint8_t> bytes, bool end,
                                                      uint64_t timeout_seconds) override {
    return shared().write_stream(id, bytes, end, timeout_seconds);
  }
  std::expected<size_t, quic::StreamError> read_stream(uint64_t id, std::span<uint8_t> out) override {
    return shared().read_stream(id, out);
  }
  void abandon_stream(uint64_t id, uint64_t code) override { shared().abandon_stream(id, code); }
  void close(uint64_t code, std::string_view reason) override { shared().close(code, reason); }
  bool can_open_bidi_stream() override { return shared().can_open_bidi_stream(); }
  bool is_open() override { return shared().is_open(); }

 private:
  quic::Shared& shared() { return *conn_->connection(); }
  // A stream that did not open: the close error when the connection is closing.
  std::expected<std::optional<uint64_t>, quic::StreamError> opened(std::optional<uint64_t> id) {
    if (id) return id;
    if (auto error = shared().close_error()) {
      return std::unexpected(quic::StreamError{quic::StreamError::Kind::kConnectionClosed, std::move(*error)});
    }
    return std::optional<uint64_t>();
  }

  std::shared_ptr<quic::QuicConn> conn_;  // the last reference closes the connection
};

}  // namespace

base::Result<std::shared_ptr<Connection>> connect(const std::string& host, uint16_t port) {
  auto session = std::make_shared<Session>();
  auto shared = quic::handshake(host, port, std::make_shared<SessionStreams>(session));
  if (!shared) return base::fail(shared.error());
  auto transport = std::make_shared<QuicTransport>(std::make_shared<quic::QuicConn>(std::move(*shared)));
  if (auto control = open_control_stream(*transport); !control) {
    transport->close(0, "");
    return base::fail(host + ": " + control.error());
  }
  stats::h3_connections.fetch_add(1);
  return std::make_shared<Connection>(Connection{std::move(transport), std::move(session)});
}

}  // namespace net::h3

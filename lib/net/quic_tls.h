// The TLS 1.3 handshake of a QUIC client connection, run by GnuTLS without its
// record layer: handshake bytes and traffic secrets per encryption level.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/quic_crypto.h"

struct gnutls_session_int;

namespace net::quic {

// What the session produced, in order: handshake bytes to send at a level
// (0 Initial, 1 Handshake, 2 Application), or the secrets of a new level.
struct TlsEvent {
  int level = 0;
  bool keys = false;
  std::vector<uint8_t> data;  // handshake bytes
  std::vector<uint8_t> read_secret, write_secret;
  Suite suite = Suite::kAes128Gcm;
};

class TlsSession {
 public:
  // A client session for `server_name` (a DNS name or an IP literal) that
  // sends `transport_params` in its ClientHello.
  static base::Result<std::unique_ptr<TlsSession>> create(const std::string& server_name,
                                                          std::vector<uint8_t> transport_params);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Runs the handshake as far as it goes; failure text and alert on error.
  struct Failure {
    std::string message;
    std::optional<uint8_t> alert;
  };
  std::optional<Failure> advance();
  // Hands the peer's handshake bytes of `level` to the session and advances.
  std::optional<Failure> read_handshake(int level, std::span<const uint8_t> bytes);
  // Takes the events queued since the last call.
  std::deque<TlsEvent> take_events();
  bool in_progress() const { return !complete_; }
  std::optional<std::string> alpn() const;
  const std::optional<std::vector<uint8_t>>& peer_params() const { return peer_params_; }

  // Called from the GnuTLS hooks.
  void on_secret(int gnutls_level, const void* read, const void* write, size_t size);
  void on_handshake_data(int gnutls_level, const void* data, size_t size);
  void on_alert(uint8_t description) { alert_ = description; }
  void on_peer_params(const uint8_t* data, size_t size) { peer_params_.emplace(data, data + size); }
  const std::vector<uint8_t>& own_params() const { return own_params_; }
  int verify();

 private:
  TlsSession(gnutls_session_int* session, std::string server_name, std::vector<uint8_t> params);
  Suite suite() const;

  gnutls_session_int* session_;
  std::string server_name_;
  std::vector<uint8_t> own_params_;
  std::optional<std::vector<uint8_t>> peer_params_;
  std::deque<TlsEvent> events_;
  std::optional<uint8_t> alert_;
  unsigned verify_status_ = 0;  // of the peer's chain, once checked
  bool complete_ = false;
};

}  // namespace net::quic

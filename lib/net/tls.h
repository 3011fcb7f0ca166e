// TLS client sessions over TCP: the shared client configurations (versions, suites,
// groups, signature schemes, ALPN, resumption), the trust anchors, and the stream.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/dns.h"

struct gnutls_session_int;
struct gnutls_certificate_credentials_st;
struct mbuffer_st;

namespace net {

// DER certificates trusted as roots: the system bundle, then the certificates of
// the files named by LARKSPAN_CA_FILE and then SSL_CERT_FILE.
struct TrustAnchors {
  std::vector<std::vector<uint8_t>> certificates;
};

// The DER bodies of every complete "CERTIFICATE" PEM block of `text`, in order.
std::vector<std::vector<uint8_t>> pem_certificates(std::string_view text);

// The process-wide anchors, built on the first call.
std::shared_ptr<const TrustAnchors> trust_anchors();

class TlsConfig;

// A client configuration with the given ALPN list, verifying against trust_anchors().
std::shared_ptr<TlsConfig> build_tls_config(std::vector<std::string> alpn);
// The three shared variants: "http/1.1"; "h2", "http/1.1"; "h3".
std::shared_ptr<TlsConfig> tls_config_http1();
std::shared_ptr<TlsConfig> tls_config_h2();
std::shared_ptr<TlsConfig> tls_config_h3();
// What a QUIC handshake shares with the TCP sessions of a configuration: its
// credentials, and the check of a peer chain for `server_name` (0 when trusted;
// `status` gets the verification status bits).
gnutls_certificate_credentials_st* tls_credentials(const TlsConfig& config);
int tls_verify_peer(TlsConfig& config, gnutls_session_int* session, const std::string& server_name,
                    unsigned& status);

// Whether `host` can be a DNS server name (letters, digits, "-", "_", dotted labels).
bool is_valid_dns_name(std::string_view host);

// The text of a TLS library error code. A server certificate the check
// refused (not chaining to an anchor, expired, for another name) is told as
// "certificate refused: " and the details (`detail`, else the code's text).
std::string tls_error_text(int code, std::string_view detail = {});
// The text of a failed handshake's code, a refused chain told with the
// reasons its verification status bits give.
std::string handshake_error_text(int code, unsigned verify_status);
// Whether a failure message tells of a refused server certificate, however
// the layers above worded the rest of it.
bool is_certificate_failure(std::string_view message);

// A TLS client session together with the TCP socket it runs over.
class TlsStream {
 public:
  TlsStream(Socket socket, gnutls_session_int* session, std::shared_ptr<TlsConfig> config,
            std::string server_name, std::string store_key);
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;
  ~TlsStream();

  // Plaintext bytes read; 0 at the end of the stream, also when the peer closed
  // without the closing alert. When the caller knows the peer will send
  // `due` plaintext bytes more, receives sleep until the records that must
  // carry them have come (as Conn::read's do, with `patience_ms`), rather than
  // waking at every arriving segment.
  base::Result<size_t> read(uint8_t* out, size_t size, size_t due = 0, int patience_ms = -1);
  // Appends up to `size` plaintext bytes to `out` straight from the decrypted
  // record; 0 at the end of the stream, as read.
  base::Result<size_t> append(std::vector<uint8_t>& out, size_t size, size_t due = 0, int patience_ms = -1);
  // Writes every byte; with a deadline, a send that finds no room in the
  // socket waits only until then, and the write fails as "timed out".
  base::Result<void> write_all(const uint8_t* data, size_t size,
                               std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  std::optional<std::string> alpn() const;
  bool resumed() const;
  int fd() const { return socket_.fd(); }
  // Keeps the session in the configuration's store for a later resumption.
  void remember_session();
  // The socket transport of the session; a receive or send time-out is noted.
  // Under a write's deadline a send takes what fits without blocking.
  // The session asks for each record's header and then its body: one receive
  // takes in up to 64 KiB (256 KiB while a long body is due), which serves
  // several records.
  ssize_t push(const void* data, size_t size);
  ssize_t pull(void* data, size_t size);
  // Waits up to `ms` milliseconds for input to pull: above 0 when there is some.
  int wait_input(unsigned ms);
  // Received bytes the session has not handed out yet, encrypted or decrypted.
  bool has_pending_input() const;
  bool timed_out() const { return timed_out_; }
  // With a deadline, a receive that finds nothing queued waits only until
  // then and is noted as timed out, however the bytes before it trickled in.
  void set_read_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) { read_deadline_ = deadline; }
  // Checks the server's certificate chain against the trust anchors and the
  // server name while the handshake runs: 0 when it is trusted.
  int verify_server();
  // The outcome of verify_server (verification status bits; 0 when trusted).
  unsigned verify_status() const { return verify_status_; }

 private:
  // The decrypted bytes of the record being handed out, receiving the next
  // record when the last one is all taken; empty at the end of the stream.
  base::Result<std::span<const uint8_t>> plaintext(size_t due, int patience_ms);
  // Before receiving for `needed` bytes of a record, sleeps until the bytes
  // sure to come are queued; whether the socket's read timeout passed.
  bool wait_for_records(size_t needed);
  base::Result<void> write_records(const uint8_t* data, size_t size);

  Socket socket_;
  gnutls_session_int* session_;
  std::shared_ptr<TlsConfig> config_;
  std::string server_name_;
  std::string store_key_;
  unsigned verify_status_ = 0;
  bool session_saved_ = false;
  bool timed_out_ = false;
  std::optional<std::chrono::steady_clock::time_point> write_deadline_;  // during write_all
  std::optional<std::chrono::steady_clock::time_point> read_deadline_;   // during the handshake
  std::unique_ptr<uint8_t[]> input_;  // received, not yet pulled
  size_t input_room_ = 0;
  size_t input_pos_ = 0;
  size_t input_end_ = 0;
  size_t plaintext_due_ = 0;  // plaintext the peer will send, during a read
  int patience_ms_ = -1;
  mbuffer_st* record_ = nullptr;  // decrypted, not yet all handed out
  size_t record_taken_ = 0;
};

namespace tls {

// Runs the client handshake for `host` (as the URL stores it) over a connected
// socket, failing as "timed out" when it takes longer than `handshake_time`
// (a server trickling its handshake never trips the socket's read timeout).
// Every failure closes the socket.
base::Result<std::unique_ptr<TlsStream>> connect(std::string_view host, uint16_t port, Socket socket,
                                                 std::shared_ptr<TlsConfig> config,
                                                 std::chrono::milliseconds handshake_time = std::chrono::seconds(30));

}  // namespace tls
}  // namespace net

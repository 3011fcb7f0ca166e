/*
 * Drives a GnuTLS client handshake for QUIC without giving GnuTLS a socket. create() configures
 * the session and installs hooks, which find their TlsSession again through the session's user
 * pointer. The first advance() needs no peer input, since a client speaks first; after that
 * read_handshake() feeds in peer bytes and runs the handshake further. While it runs, the hooks
 * queue outgoing handshake bytes and traffic secrets in events_, in the order they arise, and
 * take_events() drains that queue. Peer parameters, the alert and the verification status are kept
 * as members for getters and failure texts.
 */
#include "net/quic_tls.h"

#include <gnutls/gnutls.h>

#include <cerrno>

#include "base/fatal.h"
#include "net/dns.h"
#include "net/tls.h"
#include "net/tls_library.h"

namespace net::quic {
namespace {

// TLS 1.3 only, without the middlebox compatibility records QUIC forbids, and
// only the AEADs the packet protection implements.
constexpr const char* kQuicPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "%DISABLE_TLS13_COMPAT_MODE";
// Code point of the quic_transport_parameters TLS extension, from RFC 9001.
constexpr int kTransportParamsExtension = 0x39;

// The priority cache is built once, on first use, and shared by later sessions. It is not freed,
// so a session can hold on to it for the life of the process.
gnutls_priority_t quic_priorities() {
  static gnutls_priority_t value = [] {
    gnutls_priority_t p = nullptr;
    if (gnutls_priority_init(&p, kQuicPriorities, nullptr) < 0) base::fatal("quic tls priorities");
    return p;
  }();
  return value;
}

// Valid once create() has set the pointer. The TlsSession lives on the heap and cannot be copied,
// so its address stays the same while GnuTLS holds it.
TlsSession* owner(gnutls_session_t session) { return static_cast<TlsSession*>(gnutls_session_get_ptr(session)); }

int secret_hook(gnutls_session_t session, gnutls_record_encryption_level_t level, const void* read,
                const void* write, size_t size) {
  owner(session)->on_secret(level, read, write, size);
  return 0;
}

// Despite the word read, GnuTLS calls this with handshake bytes the session wants sent; they are
// read out of the session, not from the peer.
int read_hook(gnutls_session_t session, gnutls_record_encryption_level_t level, gnutls_handshake_description_t,
              const void* data, size_t size) {
  owner(session)->on_handshake_data(level, data, size);
  return 0;
}

// Runs when the session wants to send an alert. The code is stored and later travels in Failure,
// because there is no record layer to carry it.
int alert_hook(gnutls_session_t session, gnutls_record_encryption_level_t, gnutls_alert_level_t,
               gnutls_alert_description_t description) {
  owner(session)->on_alert(static_cast<uint8_t>(description));
  return 0;
}

int params_receive(gnutls_session_t session, const unsigned char* data, size_t size) {
  owner(session)->on_peer_params(data, size);
  return 0;
}

// GnuTLS expects the number of bytes added, or a negative error code, which is passed on
// unchanged.
int params_send(gnutls_session_t session, gnutls_buffer_t out) {
  const auto& params = owner(session)->own_params();
  int rc = gnutls_buffer_append_data(out, params.data(), params.size());
  return rc < 0 ? rc : static_cast<int>(params.size());
}

// A nonzero result makes GnuTLS abort the handshake.
int verify_hook(gnutls_session_t session) { return owner(session)->verify(); }

// The session never moves records over a transport of its own.
ssize_t no_push(gnutls_transport_ptr_t, const void*, size_t size) { return static_cast<ssize_t>(size); }
// Reports no data yet, as a nonblocking socket would, because returning 0 would mean end of
// stream.
ssize_t no_pull(gnutls_transport_ptr_t, void*, size_t) {
  errno = EAGAIN;
  return -1;
}

// GnuTLS levels: initial, early, handshake, application.
int space_of(int gnutls_level) {
  switch (gnutls_level) {
    case GNUTLS_ENCRYPTION_LEVEL_HANDSHAKE: return 1;
    case GNUTLS_ENCRYPTION_LEVEL_APPLICATION: return 2;
    default: return 0;
  }
}

// Inverse of space_of() for 0, 1 and 2.
gnutls_record_encryption_level_t level_of(int space) {
  switch (space) {
    case 1: return GNUTLS_ENCRYPTION_LEVEL_HANDSHAKE;
    case 2: return GNUTLS_ENCRYPTION_LEVEL_APPLICATION;
    default: return GNUTLS_ENCRYPTION_LEVEL_INITIAL;
  }
}

}  // namespace

base::Result<std::unique_ptr<TlsSession>> TlsSession::create(const std::string& server_name,
                                                             std::vector<uint8_t> transport_params) {
  if (const auto& failure = tls_load_failure()) return base::fail("no TLS library: " + *failure);
  gnutls_session_t session = nullptr;
  int rc = gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NO_SIGNAL);
  if (rc < 0) return base::fail(gnutls_strerror(rc));
  // From here the object owns the session, so each error return below also releases it through the
  // destructor.
  std::unique_ptr<TlsSession> out(new TlsSession(session, server_name, std::move(transport_params)));
  gnutls_session_set_ptr(session, out.get());
  rc = gnutls_priority_set(session, quic_priorities());
  auto config = tls_config_h3();
  // Each setup step runs only while rc is not negative, so the first error survives to the check
  // below.
  if (rc >= 0) rc = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, tls_credentials(*config));
  // Server Name Indication carries DNS names, not addresses, so an IP literal is left out here.
  // verify() still gets it through server_name_.
  if (rc >= 0 && !parse_ip_literal(server_name, 0)) {
    rc = gnutls_server_name_set(session, GNUTLS_NAME_DNS, server_name.data(), server_name.size());
  }
  gnutls_datum_t h3{reinterpret_cast<unsigned char*>(const_cast<char*>("h3")), 2};
  if (rc >= 0) rc = gnutls_alpn_set_protocols(session, &h3, 1, 0);
  if (rc >= 0) {
    // The extension goes out in the ClientHello and is accepted back in EncryptedExtensions, so
    // peer_params() stays empty until that message has been processed.
    rc = gnutls_session_ext_register(session, "quic_transport_parameters", kTransportParamsExtension,
                                     GNUTLS_EXT_TLS, params_receive, params_send, nullptr, nullptr, nullptr,
                                     GNUTLS_EXT_FLAG_TLS | GNUTLS_EXT_FLAG_CLIENT_HELLO | GNUTLS_EXT_FLAG_EE);
  }
  if (rc < 0) return base::fail(gnutls_strerror(rc));
  gnutls_session_set_verify_function(session, verify_hook);
  gnutls_handshake_set_secret_function(session, secret_hook);
  gnutls_handshake_set_read_function(session, read_hook);
  gnutls_alert_set_read_function(session, alert_hook);
  gnutls_transport_set_push_function(session, no_push);
  gnutls_transport_set_pull_function(session, no_pull);
  return out;
}

TlsSession::TlsSession(gnutls_session_int* session, std::string server_name, std::vector<uint8_t> params)
    : session_(session), server_name_(std::move(server_name)), own_params_(std::move(params)) {}

TlsSession::~TlsSession() { gnutls_deinit(session_); }

int TlsSession::verify() { return tls_verify_peer(*tls_config_h3(), session_, server_name_, verify_status_); }

Suite TlsSession::suite() const {
  switch (gnutls_cipher_get(session_)) {
    case GNUTLS_CIPHER_AES_256_GCM: return Suite::kAes256Gcm;
    case GNUTLS_CIPHER_CHACHA20_POLY1305: return Suite::kChacha20Poly1305;
    default: return Suite::kAes128Gcm;
  }
}

void TlsSession::on_secret(int gnutls_level, const void* read, const void* write, size_t size) {
  // Early data is not used. Without this return, space_of() would file the early secret under
  // level 0.
  if (gnutls_level == GNUTLS_ENCRYPTION_LEVEL_EARLY) return;
  const int level = space_of(gnutls_level);
  // The two directions of a level may come in one call or in two.
  TlsEvent* event = nullptr;
  // Only the newest event is considered, to keep the queue in order. If handshake bytes were
  // queued between the two directions, the second gets its own event, and the other secret in each
  // is empty.
  if (!events_.empty() && events_.back().keys && events_.back().level == level) event = &events_.back();
  if (!event) {
    events_.push_back(TlsEvent{level, true, {}, {}, {}, suite()});
    event = &events_.back();
  }
  const auto* r = static_cast<const uint8_t*>(read);
  const auto* w = static_cast<const uint8_t*>(write);
  if (r) event->read_secret.assign(r, r + size);
  if (w) event->write_secret.assign(w, w + size);
}

void TlsSession::on_handshake_data(int gnutls_level, const void* data, size_t size) {
  const int level = space_of(gnutls_level);
  const auto* p = static_cast<const uint8_t*>(data);
  // Adjacent bytes of one level are joined. A keys event or a change of level starts a new event,
  // so bytes never move across a key change.
  if (!events_.empty() && !events_.back().keys && events_.back().level == level) {
    events_.back().data.insert(events_.back().data.end(), p, p + size);
    return;
  }
  events_.push_back(TlsEvent{level, false, std::vector<uint8_t>(p, p + size), {}, {}, Suite::kAes128Gcm});
}

// An empty result means either finished or waiting for peer bytes; in_progress() tells which.
std::optional<TlsSession::Failure> TlsSession::advance() {
  if (complete_) return std::nullopt;
  const int rc = gnutls_handshake(session_);
  if (rc == 0) {
    complete_ = true;
    return std::nullopt;
  }
  if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED || !gnutls_error_is_fatal(rc)) return std::nullopt;
  return Failure{handshake_error_text(rc, verify_status_), alert_};
}

// The bytes must be in the session before advance(), which would otherwise find nothing new to
// process.
std::optional<TlsSession::Failure> TlsSession::read_handshake(int level, std::span<const uint8_t> bytes) {
  const int rc = gnutls_handshake_write(session_, level_of(level), bytes.data(), bytes.size());
  if (rc < 0) return Failure{handshake_error_text(rc, verify_status_), alert_};
  return advance();
}

std::deque<TlsEvent> TlsSession::take_events() { return std::exchange(events_, {}); }

std::optional<std::string> TlsSession::alpn() const {
  // The name belongs to the session and has an explicit length, so it is copied into a string by
  // size.
  gnutls_datum_t protocol{};
  if (gnutls_alpn_get_selected_protocol(session_, &protocol) < 0) return std::nullopt;
  return std::string(reinterpret_cast<char*>(protocol.data), protocol.size);
}

}  // namespace net::quic

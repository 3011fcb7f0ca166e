/*
 * Runs TLS client connections over sockets with GnuTLS, from loading the trust anchors to handing
 * out decrypted bytes. tls::connect builds a session and a TlsStream, and GnuTLS then calls back
 * into that stream to send, receive, poll and verify. A TlsConfig is shared by its connections and
 * holds the credentials and the stored sessions, each under its own lock. Received bytes pass
 * through a read-ahead buffer into GnuTLS and come out one decrypted packet at a time, which the
 * stream holds until it is used up.
 */
#include "net/tls.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <algorithm>
#include <map>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "base/duration.h"
#include "base/fatal.h"
#include "base/file.h"
#include "base/utf.h"
#include "net/ascii.h"
#include "net/base64.h"
#include "net/stats.h"
#include "net/tls_library.h"

namespace net {
namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// TLS 1.3 and 1.2 only; the nine AEAD suites, three groups and the signature
// schemes in order of preference (GnuTLS names the TLS 1.2 form of each ECDSA
// scheme separately; both share one code point).
constexpr const char* kPriorities =
    "NONE:+VERS-TLS1.3:+VERS-TLS1.2:"
    "+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:+AEAD:+ECDHE-ECDSA:+ECDHE-RSA:"
    "+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:"
    "+SIGN-ECDSA-SECP384R1-SHA384:+SIGN-ECDSA-SHA384:+SIGN-ECDSA-SECP256R1-SHA256:+SIGN-ECDSA-SHA256:"
    "+SIGN-EDDSA-ED25519:"
    "+SIGN-RSA-PSS-RSAE-SHA512:+SIGN-RSA-PSS-RSAE-SHA384:+SIGN-RSA-PSS-RSAE-SHA256:"
    "+SIGN-RSA-PSS-SHA512:+SIGN-RSA-PSS-SHA384:+SIGN-RSA-PSS-SHA256:"
    "+SIGN-RSA-SHA512:+SIGN-RSA-SHA384:+SIGN-RSA-SHA256:+COMP-NULL:+CTYPE-X509";

// Bytes one receive from the socket may take in ahead of the session's asking;
// more while a long body is due, so that it wakes the reader less often.
constexpr size_t kReadAhead = 65'536;
constexpr size_t kLongReadAhead = 262'144;

// The most plaintext one record carries.
constexpr size_t kMaxRecordPlaintext = 16'384;

// Sessions kept for resumption: up to 32 server names with up to 8 each.
constexpr size_t kStoredNames = 32;
constexpr size_t kSessionsPerName = 8;

// Adds nothing, and reports nothing, when the variable is unset, the file cannot be read or its
// text is not UTF-8.
void append_file_certificates(const char* variable, TrustAnchors& anchors) {
  const char* path = std::getenv(variable);
  if (!path) return;
  auto text = base::read_file(path);
  if (!text) return;
  if (!base::is_valid_utf8(*text)) return;
  for (auto& der : pem_certificates(*text)) anchors.certificates.push_back(std::move(der));
}

}  // namespace

// Text outside the markers is ignored. A block that does not decode is skipped and the scan goes
// on after it, while a begin marker without an end marker stops the scan and keeps what was found
// so far.
std::vector<std::vector<uint8_t>> pem_certificates(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::vector<std::vector<uint8_t>> out;
  size_t pos = 0;
  for (;;) {
    size_t begin = text.find(kBegin, pos);
    if (begin == std::string_view::npos) break;
    begin += kBegin.size();
    size_t end = text.find(kEnd, begin);
    if (end == std::string_view::npos) break;
    if (auto der = base64_decode(text.substr(begin, end - begin))) out.emplace_back(der->begin(), der->end());
    pos = end + kEnd.size();
  }
  return out;
}

// Built by the first caller and shared until exit, so later changes to the files or the
// environment variables have no effect on a running process.
std::shared_ptr<const TrustAnchors> trust_anchors() {
  static const std::shared_ptr<const TrustAnchors> anchors = [] {
    auto built = std::make_shared<TrustAnchors>();
    // An unreadable system bundle is no error here: the list then holds only what the two
    // variables add.
    if (auto bundle = base::read_file(kSystemBundle)) built->certificates = pem_certificates(*bundle);
    append_file_certificates("LARKSPAN_CA_FILE", *built);
    append_file_certificates("SSL_CERT_FILE", *built);
    return built;
  }();
  return anchors;
}

namespace {

// One DER element taken from the front of `rest`: its tag and its contents.
struct DerElement {
  uint8_t tag = 0;
  std::span<const uint8_t> whole;     // tag, length and contents
  std::span<const uint8_t> contents;
};

// Moves `rest` past the element only on success; on failure it is left as it was.
std::optional<DerElement> take_der(std::span<const uint8_t>& rest) {
  if (rest.size() < 2) return std::nullopt;
  size_t length = rest[1];
  size_t header = 2;
  if (length & 0x80) {
    const size_t count = length & 0x7F;
    // A count of 0 is the indefinite form, which DER does not allow, and four length bytes are the
    // most accepted.
    if (count == 0 || count > 4 || rest.size() < header + count) return std::nullopt;
    length = 0;
    // The length bytes are big-endian: 30 82 01 0A has a count of 2 and gives 1 << 8 | 10 = 266,
    // after a header of 4 bytes.
    for (size_t i = 0; i < count; ++i) length = length << 8 | rest[header + i];
    header += count;
  }
  // The header is known to fit by now, so the subtraction cannot wrap; without this test the spans
  // below could run past the input.
  if (length > rest.size() - header) return std::nullopt;
  DerElement element{rest[0], rest.first(header + length), rest.subspan(header, length)};
  rest = rest.subspan(header + length);
  return element;
}

// The issuer and subject names of a DER certificate, as their encoded bytes.
struct CertificateNames {
  // Both names are views into the certificate's bytes, not copies, and last only as long as those
  // bytes do.
  std::string_view issuer;
  std::string_view subject;
};

std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Steps through the certificate's fields in their fixed order up to the subject, and gives none as
// soon as one is missing or a checked tag differs. No signature or date is looked at.
std::optional<CertificateNames> certificate_names(std::span<const uint8_t> der) {
  constexpr uint8_t kSequence = 0x30;
  auto certificate = take_der(der);
  if (!certificate || certificate->tag != kSequence) return std::nullopt;
  std::span<const uint8_t> rest = certificate->contents;
  auto tbs = take_der(rest);
  if (!tbs || tbs->tag != kSequence) return std::nullopt;
  rest = tbs->contents;
  // [0] version (absent in version 1), serial number, signature algorithm.
  auto field = take_der(rest);
  // With a version present the next element is the serial number; without one, `field` already
  // holds it. The take after this passes over the signature algorithm.
  if (field && field->tag == 0xA0) field = take_der(rest);
  if (!field || !take_der(rest)) return std::nullopt;
  auto issuer = take_der(rest);
  // The last take here passes over the validity period, which stands between issuer and subject.
  if (!issuer || issuer->tag != kSequence || !take_der(rest)) return std::nullopt;
  auto subject = take_der(rest);
  if (!subject || subject->tag != kSequence) return std::nullopt;
  // The names keep their tag and length, so an issuer matches a subject only when the two
  // encodings are equal byte for byte.
  return CertificateNames{as_text(issuer->whole), as_text(subject->whole)};
}

// The anchors by the encoded bytes of their subject names, so that a
// configuration parses only the anchors a server's chain can lead to.
struct AnchorIndex {
  // Keeps the certificates alive as long as the index: the keys of by_subject point into their
  // bytes, and its values are positions in their list.
  std::shared_ptr<const TrustAnchors> anchors = trust_anchors();
  std::unordered_multimap<std::string_view, size_t> by_subject;

  // A certificate given twice (SSL_CERT_FILE often names the system bundle
  // again) is indexed once.
  AnchorIndex() {
    const auto& all = anchors->certificates;
    for (size_t i = 0; i < all.size(); ++i) {
      auto names = certificate_names(all[i]);
      // An anchor whose names cannot be read is left out, so no lookup finds it and it never
      // reaches the credentials.
      if (!names) continue;
      auto [begin, end] = by_subject.equal_range(names->subject);
      // Different certificates may share a subject, so the whole encodings are compared and only
      // an exact repeat is dropped.
      const bool seen = std::any_of(begin, end, [&](const auto& entry) { return all[entry.second] == all[i]; });
      if (!seen) by_subject.emplace(names->subject, i);
    }
  }
};

// Built on first use, so the cost of walking through all the anchors falls on the first
// verification that looks up a name.
const AnchorIndex& anchor_index() {
  static const AnchorIndex index;
  return index;
}

}  // namespace

// One client configuration: credentials holding the trust anchors, the priority
// list, the ALPN protocols and a private store of sessions to resume. Parsing
// every anchor up front costs more than a short download, so the credentials
// take in only the anchors whose subject names a certificate of a chain being
// verified, and keep them for later chains.
class TlsConfig {
 public:
  // Without the TLS library the config stays empty; connections fail before they use it.
  explicit TlsConfig(std::vector<std::string> alpn) : alpn_(std::move(alpn)) {
    if (tls_load_failure()) return;
    if (gnutls_certificate_allocate_credentials(&credentials_) < 0 ||
        gnutls_priority_init(&priorities_, kPriorities, nullptr) < 0) {
      base::fatal("tls versions");
    }
  }
  ~TlsConfig() {
    // Without the library both handles are still null and there is nothing to free.
    if (tls_load_failure()) return;
    gnutls_priority_deinit(priorities_);
    gnutls_certificate_free_credentials(credentials_);
  }

  gnutls_certificate_credentials_t credentials() const { return credentials_; }
  gnutls_priority_t priorities() const { return priorities_; }
  const std::vector<std::string>& alpn() const { return alpn_; }

  // Hands out the newest session and removes it, so no two connections offer the same stored
  // entry. The key keeps its place in order_ even when its list becomes empty.
  std::optional<std::vector<uint8_t>> take_session(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(key);
    if (it == sessions_.end() || it->second.empty()) return std::nullopt;
    auto data = std::move(it->second.back());
    it->second.pop_back();
    return data;
  }

  // Verifies the peer chain of `session` for `server_name` against the trust
  // anchors: a gnutls error code, with the verification status in `status`.
  int verify(gnutls_session_t session, const std::string& server_name, unsigned& status) {
    unsigned count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
    // The credentials' trust list is only read here, under this lock.
    std::lock_guard lock(trust_mutex_);
    // A chain of a leaf issued by A and of A issued by R looks up the leaf's own name, A and R.
    // The issuer finds a root the server left out; the subject finds an anchor that is itself in
    // the chain.
    for (unsigned i = 0; i < count; ++i) {
      if (auto names = certificate_names({chain[i].data, chain[i].size})) {
        add_anchors_named(names->issuer);
        add_anchors_named(names->subject);
      }
    }
    auto* host = reinterpret_cast<unsigned char*>(const_cast<char*>(server_name.c_str()));
    // With a size of 0 the host is read up to its terminating null, which c_str() provides.
    gnutls_typed_vdata_st data{GNUTLS_DT_DNS_HOSTNAME, host, 0};
    // A result of 0 means only that the check was carried out; the chain is accepted when `status`
    // is 0 as well.
    return gnutls_certificate_verify_peers(session, &data, 1, &status);
  }

  void put_session(const std::string& key, std::vector<uint8_t> data) {
    std::lock_guard lock(mutex_);
    auto& list = sessions_[key];
    list.push_back(std::move(data));
    // Each call adds one session, so dropping one is enough to keep the limit: a ninth session
    // pushes out the oldest.
    if (list.size() > kSessionsPerName) list.pop_front();
    // Moves the key to the back, so order_ runs from the least to the most recently stored name
    // without repeats. A 33rd name then evicts the front one with all its sessions; taking a
    // session does not count as use.
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    order_.push_back(key);
    if (order_.size() > kStoredNames) {
      sessions_.erase(order_.front());
      order_.pop_front();
    }
  }

 private:
  // Adds the anchors whose subject is `name` that the credentials lack yet.
  void add_anchors_named(std::string_view name) {
    const AnchorIndex& index = anchor_index();
    auto [begin, end] = index.by_subject.equal_range(name);
    for (auto it = begin; it != end; ++it) {
      // The position is noted before the certificate is handed over, so one that fails to parse is
      // not tried again, and no anchor is added anew for each chain.
      if (!added_.insert(it->second).second) continue;
      const auto& der = index.anchors->certificates[it->second];
      gnutls_datum_t datum{const_cast<unsigned char*>(der.data()), static_cast<unsigned>(der.size())};
      // A certificate that does not parse is skipped.
      gnutls_certificate_set_x509_trust_mem(credentials_, &datum, GNUTLS_X509_FMT_DER);
    }
  }

  gnutls_certificate_credentials_t credentials_ = nullptr;
  gnutls_priority_t priorities_ = nullptr;
  std::vector<std::string> alpn_;
  // Guards the trust list in credentials_ and added_, which have to change together.
  std::mutex trust_mutex_;
  std::unordered_set<size_t> added_;  // anchors in the credentials
  // Guards sessions_ and order_, which hold the same keys. It is separate from trust_mutex_, so
  // storing a session does not wait for a verification.
  std::mutex mutex_;
  std::map<std::string, std::deque<std::vector<uint8_t>>> sessions_;
  std::deque<std::string> order_;
};

std::shared_ptr<TlsConfig> build_tls_config(std::vector<std::string> alpn) {
  return std::make_shared<TlsConfig>(std::move(alpn));
}

// Each of these three functions keeps one config for the whole process. Its connections share
// stored sessions, but a session saved under one protocol list is not offered under another.
std::shared_ptr<TlsConfig> tls_config_http1() {
  static const auto config = build_tls_config({"http/1.1"});
  return config;
}

// Offers both protocols, so TlsStream::alpn() has to be asked which one the server took.
std::shared_ptr<TlsConfig> tls_config_h2() {
  static const auto config = build_tls_config({"h2", "http/1.1"});
  return config;
}

std::shared_ptr<TlsConfig> tls_config_h3() {
  static const auto config = build_tls_config({"h3"});
  return config;
}

bool is_valid_dns_name(std::string_view host) {
  // One trailing dot is allowed, as in a fully qualified name; a second one leaves an empty label,
  // which fails below.
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  // The bound includes host.size() so that the empty label after a last dot is still seen: "a.."
  // is trimmed to "a.", and the second round starts at 2, finds nothing and refuses it.
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) dot = host.size();
    std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      // Underscores pass, but bytes outside ASCII do not, so an international name has to arrive
      // in its xn-- form.
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_';
      if (!ok) return false;
    }
    start = dot + 1;
  }
  return true;
}

namespace {

// tls_error_text writes this phrase and is_certificate_failure looks for it, so both depend on the
// same wording.
constexpr std::string_view kCertificateRefused = "certificate refused: ";

}  // namespace

// `detail` is used only for the two certificate codes; for other codes it is ignored and the
// library's own text is returned.
std::string tls_error_text(int code, std::string_view detail) {
  if (code != GNUTLS_E_CERTIFICATE_ERROR && code != GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
    return gnutls_strerror(code);
  }
  std::string text(kCertificateRefused);
  text += detail.empty() ? std::string_view(gnutls_strerror(code)) : detail;
  return text;
}

bool is_certificate_failure(std::string_view message) {
  // The connections put "TLS: " before the text of a failed handshake.
  for (size_t at = message.find(kCertificateRefused); at != std::string_view::npos;
       at = message.find(kCertificateRefused, at + 1)) {
    // The phrase counts only right after "TLS: ", as in "example.org: TLS: certificate refused:
    // ...". Each occurrence is tried, since an earlier one may stand elsewhere in the message.
    if (message.substr(0, at).ends_with("TLS: ")) return true;
  }
  return false;
}

namespace {

// The transport pointer in this and the next two callbacks is the TlsStream that tls::connect
// registered, so the stream must stay at one address while its session lives.
ssize_t push_no_signal(gnutls_transport_ptr_t stream, const void* data, size_t size) {
  return static_cast<TlsStream*>(stream)->push(data, size);
}

ssize_t pull(gnutls_transport_ptr_t stream, void* data, size_t size) {
  return static_cast<TlsStream*>(stream)->pull(data, size);
}

int pull_timeout(gnutls_transport_ptr_t stream, unsigned ms) {
  return static_cast<TlsStream*>(stream)->wait_input(ms);
}

int verify_server(gnutls_session_t session) {
  return static_cast<TlsStream*>(gnutls_session_get_ptr(session))->verify_server();
}

}  // namespace

// Turns the status bits into readable reasons, since the code alone says only that verification
// failed. If they cannot be printed, the general text for the code is used.
std::string handshake_error_text(int code, unsigned verify_status) {
  if (code != GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) return tls_error_text(code);
  gnutls_datum_t text{};
  if (gnutls_certificate_verification_status_print(verify_status, GNUTLS_CRT_X509, &text, 0) < 0) {
    return tls_error_text(code);
  }
  std::string out(reinterpret_cast<char*>(text.data), text.size);
  // GnuTLS allocated the text and leaves it to the caller to free, so it is copied into `out`
  // first.
  gnutls_free(text.data);
  return tls_error_text(code, out);
}

// Takes ownership of `session`, which the destructor frees, and shares the config so that the
// credentials outlive the session using them.
TlsStream::TlsStream(Socket socket, gnutls_session_int* session, std::shared_ptr<TlsConfig> config,
                     std::string server_name, std::string store_key)
    : socket_(std::move(socket)), session_(session), config_(std::move(config)),
      server_name_(std::move(server_name)), store_key_(std::move(store_key)) {}

TlsStream::~TlsStream() {
  // The order matters: the held packet goes first, then the session is saved while it still
  // exists, and only then is it freed. The socket and the config are members and so go after all
  // of this.
  if (record_) gnutls_packet_deinit(record_);
  remember_session();
  gnutls_deinit(session_);
}

// Stores the session at most once per stream. An attempt that comes before there is anything to
// save leaves session_saved_ unset, so the destructor can try again.
void TlsStream::remember_session() {
  if (session_saved_) return;
  // TLS 1.3 sessions resume only from a ticket the server sent after the handshake.
  bool tls13 = gnutls_protocol_get_version(session_) == GNUTLS_TLS1_3;
  if (tls13 && !(gnutls_session_get_flags(session_) & GNUTLS_SFLAGS_SESSION_TICKET)) return;
  gnutls_datum_t data{};
  if (gnutls_session_get_data2(session_, &data) < 0) return;
  session_saved_ = true;
  config_->put_session(store_key_, std::vector<uint8_t>(data.data, data.data + data.size));
  gnutls_free(data.data);
}

// TlsConfig is defined in this source file, so this function and the next let other code use its
// credentials and its verification without seeing the class.
gnutls_certificate_credentials_st* tls_credentials(const TlsConfig& config) { return config.credentials(); }

int tls_verify_peer(TlsConfig& config, gnutls_session_int* session, const std::string& server_name,
                    unsigned& status) {
  status = 0;
  // A failed call means the chain could not be checked; a nonzero status means it was checked and
  // refused. The two get different codes, because only the second has status bits to explain.
  if (config.verify(session, server_name, status) < 0) return GNUTLS_E_CERTIFICATE_ERROR;
  return status == 0 ? 0 : GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR;
}

// Runs during the handshake, where a nonzero result makes GnuTLS abort it. The status stays in
// verify_status_ for the error text that tls::connect builds.
int TlsStream::verify_server() {
  verify_status_ = 0;
  const int rc = config_->verify(session_, server_name_, verify_status_);
  if (rc < 0) return GNUTLS_E_CERTIFICATE_ERROR;
  return verify_status_ == 0 ? 0 : GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR;
}

ssize_t TlsStream::push(const void* data, size_t size) {
  if (!write_deadline_) {
    // Without a deadline the socket's own settings decide how long this blocks. MSG_NOSIGNAL turns
    // a write to a closed connection into an error instead of a SIGPIPE.
    ssize_t n = ::send(socket_.fd(), data, size, MSG_NOSIGNAL);
    timed_out_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    return n;
  }
  for (;;) {
    // Rounding up makes 0.4 ms left a wait of 1 ms, where rounding down would give 0 and end the
    // wait early. A deadline already past is clamped to 0, which still tests the socket once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*write_deadline_ - std::chrono::steady_clock::now());
    const int wait_ms = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    pollfd p{socket_.fd(), POLLOUT, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      timed_out_ = true;
      // GnuTLS reads errno after a -1, and EAGAIN becomes GNUTLS_E_AGAIN, which write_records
      // pairs with timed_out_.
      errno = EAGAIN;
      return -1;
    }
    // Writable need not mean room for all of `data`, so a blocking send could outlast the
    // deadline; this one takes what fits and returns.
    ssize_t n = ::send(socket_.fd(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    const bool no_room = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (!no_room || wait_ms == 0) {
      timed_out_ = no_room;
      return n;
    }
  }
}

ssize_t TlsStream::pull(void* data, size_t size) {
  // Buffered bytes are handed over without looking at the deadline; it matters only when the
  // socket has to be read.
  if (input_pos_ == input_end_ && read_deadline_) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*read_deadline_ - std::chrono::steady_clock::now());
      pollfd p{socket_.fd(), POLLIN, 0};
      // Once the deadline has passed the socket is not polled at all, so the read times out even
      // if bytes are queued.
      const int ready = left.count() <= 0 ? 0 : ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        timed_out_ = true;
        errno = EAGAIN;
        return -1;
      }
      break;
    }
  }
  if (input_pos_ == input_end_) {
    auto receive = [&](void* into, size_t room, int flags) {
      ssize_t n = ::recv(socket_.fd(), into, room, flags);
      timed_out_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      return n;
    };
    // A request this large goes straight into GnuTLS's memory, which saves a copy through the
    // buffer.
    if (size >= kReadAhead) return receive(data, size, 0);
    const size_t room = plaintext_due_ > kReadAhead ? kLongReadAhead : kReadAhead;
    // The buffer grows but does not shrink. It is empty at this point, so replacing it loses no
    // bytes.
    if (input_room_ < room) {
      input_ = std::make_unique_for_overwrite<uint8_t[]>(room);
      input_room_ = room;
    }
    // After the read timeout, what is queued is still taken.
    ssize_t n = receive(input_.get(), input_room_, wait_for_records(size) ? MSG_DONTWAIT : 0);
    // On end of stream or an error the two positions stay equal, so the buffer still counts as
    // empty.
    if (n <= 0) return n;
    input_pos_ = 0;
    input_end_ = static_cast<size_t>(n);
  }
  // May return less than was asked for; GnuTLS calls again for the rest.
  const size_t count = std::min(size, input_end_ - input_pos_);
  std::memcpy(data, input_.get() + input_pos_, count);
  input_pos_ += count;
  return static_cast<ssize_t>(count);
}

bool TlsStream::wait_for_records(size_t needed) {
  // The record being received carries at most one record's worth of the
  // plaintext due; the records after it carry the rest, in at least as many
  // bytes, after the `needed` bytes this record still lacks. The last record
  // is received as it comes.
  if (plaintext_due_ <= kMaxRecordPlaintext) return false;
  // With 100,000 bytes due, 83,616 belong to later records; if the current one lacks 5, the wait
  // is for 83,621 bytes. The cap below keeps it from waiting for more than the buffer can take in.
  const size_t later = plaintext_due_ - kMaxRecordPlaintext;
  return wait_for_bytes(socket_.fd(), std::min(input_room_, needed + later), patience_ms_);
}

int TlsStream::wait_input(unsigned ms) {
  // Bytes already read ahead are no longer in the socket, so polling it could wait for input that
  // is here.
  if (input_pos_ < input_end_) return 1;
  pollfd p{socket_.fd(), POLLIN, 0};
  // A larger value would turn negative in the cast, and poll takes a negative time as waiting
  // forever.
  return ::poll(&p, 1, ms == GNUTLS_INDEFINITE_TIMEOUT ? -1 : static_cast<int>(std::min<unsigned>(ms, INT_MAX)));
}

// Input can be waiting in three places a poll of the socket does not show: the read-ahead buffer,
// GnuTLS itself and the held record. A used-up record stays held until the next read, so its
// remaining bytes are compared.
bool TlsStream::has_pending_input() const {
  if (input_pos_ < input_end_ || gnutls_record_check_pending(session_) > 0) return true;
  if (!record_) return false;
  gnutls_datum_t data{};
  gnutls_packet_get(record_, &data, nullptr);
  return record_taken_ < data.size;
}

// Returns the unread part of the held record, or receives the next one. The span points into that
// packet and ends with it; the caller must add what it uses to record_taken_, or the same bytes
// come again.
base::Result<std::span<const uint8_t>> TlsStream::plaintext(size_t due, int patience_ms) {
  gnutls_datum_t data{};
  if (record_) {
    gnutls_packet_get(record_, &data, nullptr);
    if (record_taken_ < data.size) return std::span<const uint8_t>(data.data + record_taken_, data.size - record_taken_);
    gnutls_packet_deinit(record_);
    record_ = nullptr;
  }
  for (;;) {
    timed_out_ = false;
    gnutls_packet_t record = nullptr;
    // These hints reach pull() through members, as GnuTLS calls it in between. Clearing
    // plaintext_due_ afterwards keeps other receives from waiting for a body.
    plaintext_due_ = due;
    patience_ms_ = patience_ms;
    ssize_t n = gnutls_record_recv_packet(session_, &record);
    plaintext_due_ = 0;
    if (n > 0 && record) {
      record_ = record;
      record_taken_ = 0;
      gnutls_packet_get(record_, &data, nullptr);
      return std::span<const uint8_t>(data.data, data.size);
    }
    if (record) gnutls_packet_deinit(record);
    // An empty span marks the end of the stream, whether the peer sent a close alert or just
    // closed the connection.
    if (n >= 0 || n == GNUTLS_E_PREMATURE_TERMINATION) return std::span<const uint8_t>();
    // "Again" also follows a handled post-handshake message (a session ticket);
    // only a socket time-out ends the read.
    if (n == GNUTLS_E_AGAIN && timed_out_) return base::fail("timed out");
    if (!gnutls_error_is_fatal(static_cast<int>(n))) continue;
    return base::fail(gnutls_strerror(static_cast<int>(n)));
  }
}

// Gives at most the rest of one record: from a record of 16,384 bytes, two reads of 10,000 return
// 10,000 and then 6,384. For a nonzero `size`, 0 means the end of the stream.
base::Result<size_t> TlsStream::read(uint8_t* out, size_t size, size_t due, int patience_ms) {
  auto data = plaintext(due, patience_ms);
  if (!data) return base::fail(data.error());
  const size_t count = std::min(size, data->size());
  std::memcpy(out, data->data(), count);
  record_taken_ += count;
  return count;
}

base::Result<size_t> TlsStream::append(std::vector<uint8_t>& out, size_t size, size_t due, int patience_ms) {
  auto data = plaintext(due, patience_ms);
  if (!data) return base::fail(data.error());
  const size_t count = std::min(size, data->size());
  // Inserting from the record copies once, with no need to grow and zero-fill the vector first as
  // read() would.
  out.insert(out.end(), data->begin(), data->begin() + static_cast<ptrdiff_t>(count));
  record_taken_ += count;
  return count;
}

base::Result<void> TlsStream::write_all(const uint8_t* data, size_t size,
                                        std::optional<std::chrono::steady_clock::time_point> deadline) {
  // The deadline is one point in time for the whole buffer, not a time per record, and is cleared
  // on success and failure alike so that later sends do not inherit it.
  write_deadline_ = deadline;
  auto written = write_records(data, size);
  write_deadline_.reset();
  return written;
}

base::Result<void> TlsStream::write_records(const uint8_t* data, size_t size) {
  while (size > 0) {
    timed_out_ = false;
    // One call sends at most one record and returns how much it took, so 40,000 bytes usually go
    // out as 16,384, 16,384 and 7,232. After a failure, earlier records may already have been
    // sent.
    ssize_t n = gnutls_record_send(session_, data, size);
    if (n == GNUTLS_E_AGAIN && timed_out_) return base::fail("timed out");
    // GnuTLS wants an interrupted send repeated with the same arguments, so `data` and `size` stay
    // unchanged here.
    if (n == GNUTLS_E_INTERRUPTED || n == GNUTLS_E_AGAIN) continue;
    if (n < 0) return base::fail(gnutls_strerror(static_cast<int>(n)));
    if (n == 0) return base::fail("failed to write whole buffer");
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// None when no protocol was agreed on, for instance because the server ignored the offer.
std::optional<std::string> TlsStream::alpn() const {
  gnutls_datum_t protocol{};
  if (gnutls_alpn_get_selected_protocol(session_, &protocol) < 0) return std::nullopt;
  return std::string(reinterpret_cast<char*>(protocol.data), protocol.size);
}

bool TlsStream::resumed() const { return gnutls_session_is_resumed(session_) != 0; }

namespace tls {

base::Result<std::unique_ptr<TlsStream>> connect(std::string_view host, uint16_t port, Socket socket,
                                                 std::shared_ptr<TlsConfig> config,
                                                 std::chrono::milliseconds handshake_time) {
  const std::string name(strip_brackets(host));
  const bool is_ip = parse_ip_literal(name, 0).has_value();
  if (!is_ip && !is_valid_dns_name(name)) return base::fail("bad server name: invalid dns name");
  // Has to come before the first GnuTLS call, as the config is empty too when the library did not
  // load.
  if (const auto& failure = tls_load_failure()) return base::fail("no TLS library: " + *failure);

  gnutls_session_t session = nullptr;
  int rc = gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NO_SIGNAL);
  if (rc < 0) return base::fail(gnutls_strerror(rc));
  // The port is part of the key, so two services on one host do not get each other's sessions.
  const std::string store_key = name + ":" + std::to_string(port);
  // From here on the stream owns the session, so each return below frees it. It lives on the heap
  // because the callbacks keep its raw address, which must not change when the result is moved to
  // the caller.
  auto stream = std::make_unique<TlsStream>(std::move(socket), session, config, name, store_key);
  gnutls_priority_set(session, config->priorities());
  // The session keeps only a pointer to the credentials, which is why the stream holds the config.
  gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, config->credentials());
  // The server name extension carries DNS names only, so it is left out for an address.
  if (!is_ip) gnutls_server_name_set(session, GNUTLS_NAME_DNS, name.data(), name.size());
  gnutls_session_set_ptr(session, stream.get());
  gnutls_session_set_verify_function(session, verify_server);
  std::vector<gnutls_datum_t> protocols;
  for (const auto& p : config->alpn()) {
    protocols.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(p.data())),
                         static_cast<unsigned>(p.size())});
  }
  gnutls_alpn_set_protocols(session, protocols.data(), protocols.size(), 0);
  // The saved session leaves the store even if this connection fails. If GnuTLS does not accept
  // the data, the result is ignored and a full handshake follows.
  if (auto saved = config->take_session(store_key)) {
    gnutls_session_set_data(session, saved->data(), saved->size());
  }
  gnutls_transport_set_ptr(session, stream.get());
  gnutls_transport_set_push_function(session, push_no_signal);
  gnutls_transport_set_pull_function(session, pull);
  gnutls_transport_set_pull_timeout_function(session, pull_timeout);

  stats::tls_handshakes.fetch_add(1);
  const auto start = std::chrono::steady_clock::now();
  // One deadline covers the reads of the whole handshake, so a server that sends a little at a
  // time cannot extend it.
  stream->set_read_deadline(start + handshake_time);
  for (;;) {
    rc = gnutls_handshake(session);
    // GNUTLS_E_AGAIN is not fatal, so it is the timed_out() test that ends the loop at the
    // deadline.
    if (rc >= 0 || (rc == GNUTLS_E_AGAIN && stream->timed_out()) || gnutls_error_is_fatal(rc)) break;
  }
  stream->set_read_deadline(std::nullopt);
  if (rc < 0) {
    std::string text = rc == GNUTLS_E_AGAIN ? "timed out" : handshake_error_text(rc, stream->verify_status());
    // The "TLS: " before the text is what is_certificate_failure looks for.
    return base::fail(std::string(host) + ": TLS: " + text);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  stats::tls_micros.fetch_add(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  // Before TLS 1.3 the session can be resumed as soon as the handshake is done. A TLS 1.3 ticket
  // arrives with later reads, so that session is left for the destructor to save.
  if (gnutls_protocol_get_version(session) != GNUTLS_TLS1_3) stream->remember_session();
  if (trace_enabled()) {
    auto alpn = stream->alpn();
    // The protocol name comes back as raw bytes, so it is made valid UTF-8 before it goes into the
    // trace.
    std::string shown = alpn ? "Some(\"" + base::sanitize_utf8(*alpn) + "\")" : "None";
    trace_line(std::string(host) + " tls " + base::format_duration(elapsed) + " alpn " + shown);
  }
  return stream;
}

}  // namespace tls
}  // namespace net

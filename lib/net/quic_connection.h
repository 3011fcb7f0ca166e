// The protocol state of one QUIC client connection, used under the lock of its
// Shared block: packet-number spaces, keys, streams, recovery and timers.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "net/quic.h"
#include "net/quic_buffers.h"
#include "net/quic_crypto.h"
#include "net/quic_tls.h"
#include "net/quic_wire.h"

namespace net::quic {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

enum class ConnState : uint32_t { kHandshaking = 0, kEstablished = 1, kClosing = 2, kClosed = 3 };

inline constexpr size_t kMaxDatagram = 1200;

// The error of a connection ended by the server's stateless reset: closed at
// once, without a CONNECTION_CLOSE.
QuicError stateless_reset_error();

// A retransmittable frame a sent packet carried.
struct SentFrame {
  enum Kind : uint8_t { kCrypto, kStream, kMaxData, kMaxStreamData, kResetStream, kStopSending, kRetireCid };
  Kind kind = kCrypto;
  bool end = false;
  uint64_t stream_id = 0;  // also: the sequence number of RETIRE_CONNECTION_ID
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct SentPacket {
  std::vector<SentFrame> frames;
  Instant sent_at;
  uint64_t size = 0;
  bool ack_eliciting = false;
  bool in_flight = true;
};

struct Keys {
  DirectionKeys send;
  DirectionKeys receive;
};

struct Space {
  std::optional<uint64_t> largest_acked;
  RecvBuffer crypto_receive;
  RangeSet received;
  SendBuffer crypto_send;
  std::optional<Instant> loss_time;
  std::optional<Instant> last_ack_eliciting_sent;
  std::optional<Instant> largest_received_at;
  std::optional<Instant> ack_deadline;
  std::optional<Keys> keys;
  uint64_t next_packet_number = 0;
  std::map<uint64_t, SentPacket> sent;
  uint64_t ack_eliciting_in_flight = 0;
  uint32_t unacked_ack_eliciting = 0;
  uint32_t probes = 0;
  bool discarded = false;
  bool ack_needed = false;
};

struct Stream {
  std::optional<uint64_t> peer_stopped;
  bool peer_reset = false;
  uint64_t peer_reset_code = 0;
  std::optional<RecvBuffer> receive;
  std::optional<SendBuffer> send;
  enum class Pending : uint8_t { kSent = 0, kPending = 1, kNone = 2 };
  Pending stop_sending = Pending::kNone;
  uint64_t stop_sending_code = 0;
  Pending reset = Pending::kNone;
  uint64_t reset_code = 0;
  uint64_t reset_final_size = 0;
  bool reset_acked = false;
  uint64_t send_credit = 0;
  uint64_t receive_limit = 0;
  uint64_t receive_window = 0;
  bool credit_pending = false;
  bool released = false;
};

struct PeerCid {
  uint64_t sequence = 0;
  Bytes cid;
  std::optional<std::array<uint8_t, 16>> reset_token;
};

struct BufferedPacket {
  Bytes bytes;
  int space = 0;
  size_t pn_offset = 0;
  std::optional<Bytes> source_cid;
};

// One packet being assembled by the send path.
struct OutPacket {
  Bytes payload;
  std::vector<SentFrame> frames;
  uint64_t packet_number = 0;
  size_t pn_length = 1;
  size_t header_size = 0;
  bool ack_eliciting = false;
  bool padded = false;
  int space = 0;
};

// Where the send path puts datagrams: the connected socket, or a test's own list.
class DatagramSink {
 public:
  virtual ~DatagramSink() = default;
  // 0 on success, else the errno of the failed send.
  virtual int send(std::span<const uint8_t> datagram) = 0;
};

class Connection {
 public:
  Connection(std::unique_ptr<TlsSession> tls, std::array<uint8_t, 8> local_cid, std::array<uint8_t, 8> dcid,
             Instant now, std::shared_ptr<UniStreamHandler> handler);

  // Receiving (the receive thread, lock held).
  void process_datagram(Instant now, std::span<uint8_t> datagram);
  std::optional<QuicError> process_packet(Instant now, int space, std::span<uint8_t> packet, size_t pn_offset,
                                          std::optional<Bytes> source_cid);
  std::expected<bool, QuicError> process_frames(Instant now, int space, std::span<const uint8_t> payload);
  std::optional<QuicError> handle_frame(Instant now, int space, const Frame& frame);
  void close_with_error(QuicError error);

  // TLS glue.
  void drive_tls();
  std::optional<QuicError> apply_transport_params(std::span<const uint8_t> bytes);

  // Sending.
  void flush(DatagramSink& sink, Instant now);

  // Streams.
  std::optional<uint64_t> open_bidi_stream();
  std::optional<uint64_t> open_uni_stream();
  // The server's limit leaves room for another bidirectional stream.
  bool has_bidi_credit() const { return bidi_opened_ < peer_bidi_limit_; }
  void on_consumed(uint64_t stream_id, uint64_t n);
  void reap_stream(uint64_t stream_id);

  // Recovery and timers.
  void detect_lost(Instant now, int space);
  void set_loss_timer(Instant now);
  void discard_space(int space);
  Instant idle_deadline() const;
  std::optional<Instant> next_deadline() const;
  // Runs whichever timer has passed (idle, handshake, loss detection).
  void on_timer(Instant now);

  ConnState state = ConnState::kHandshaking;
  QuicError error;
  std::array<Space, 3> spaces;
  std::unordered_map<uint64_t, Stream> streams;
  TransportParams peer_params;
  std::optional<Instant> armed_deadline;  // the deadline the timer thread waits for

  // RTT and congestion.
  Duration latest_rtt{0};
  std::optional<Duration> smoothed_rtt;
  Duration rtt_variance{0};
  Duration min_rtt{0};
  uint64_t congestion_window = 12000;
  uint64_t ssthresh = ~uint64_t{0};
  uint64_t bytes_in_flight = 0;
  std::optional<Instant> recovery_start;
  uint32_t pto_count = 0;
  bool handshake_confirmed = false;

  // Packets of the current send key after which the client updates its keys,
  // set below the AEAD's confidentiality limit with the 1-RTT keys (tests lower it).
  uint64_t key_update_after = ~uint64_t{0};

  // Test access.
  const Bytes& local_cid() const { return local_cid_; }
  const Bytes& destination_cid() const { return dcid_; }
  const Bytes& retry_token() const { return retry_token_; }
  int key_phase() const { return key_phase_; }
  uint64_t key_updates() const { return key_updates_; }
  Suite one_rtt_suite() const { return one_rtt_suite_; }

 private:
  friend class ConnectionTest;
  // Receiving.
  void split_datagram(Instant now, std::span<uint8_t> datagram);
  void replay_early(Instant now);
  void on_version_negotiation(std::span<const uint8_t> packet, std::span<const uint8_t> dcid,
                              std::span<const uint8_t> scid, size_t offset);
  void on_retry(std::span<const uint8_t> packet, std::span<const uint8_t> scid, size_t offset);
  std::optional<QuicError> on_decrypt_failure(bool reset);
  bool is_stateless_reset(std::span<const uint8_t> packet) const;
  PacketKey* receive_key(int space, uint8_t first, uint64_t pn, bool& next_key);
  void commit_peer_key_update(uint64_t pn);
  void arm_ack(Instant now, int space, uint64_t pn, bool ack_eliciting);

  // Frames.
  std::optional<QuicError> on_ack(Instant now, int space, const Frame& f);
  std::optional<QuicError> on_crypto(int space, const Frame& f);
  std::optional<QuicError> on_stream(const Frame& f);
  std::optional<QuicError> on_reset_stream(const Frame& f);
  std::optional<QuicError> on_stop_sending(const Frame& f);
  std::optional<QuicError> on_new_connection_id(const Frame& f);
  std::optional<QuicError> deliver_stream_data(uint64_t stream_id);
  std::optional<QuicError> check_handshake_done();
  std::expected<Stream*, QuicError> stream_for_data(uint64_t id);
  std::expected<Stream*, QuicError> stream_for_control(uint64_t id, bool sending);
  void install_one_rtt(const TlsEvent& event);

  // Recovery.
  void rtt_sample(Instant now, Instant sent_at, uint64_t ack_delay, int space);
  void on_packet_acked(const SentPacket& packet, int space);
  void on_frame_lost(int space, const SentFrame& frame);
  void congestion_event(Instant now, Instant latest_lost_sent);
  std::optional<std::pair<Instant, int>> pto_time_and_space(Instant now) const;
  Duration pto_base() const;
  void on_loss_timer(Instant now);

  // Sending.
  bool assemble(Instant now, int space, size_t used, std::vector<OutPacket>& datagram);
  bool wants_ack_now(Instant now, int space, bool blocked, bool has_content) const;
  bool has_content(int space) const;
  void write_ack(Instant now, int space, OutPacket& packet, size_t room);
  void write_control_frames(OutPacket& packet, size_t room);
  void write_crypto(int space, OutPacket& packet, size_t room);
  void write_streams(OutPacket& packet, size_t room);
  size_t header_size(int space, size_t pn_length) const;
  // Whether an Initial packet to a destination ID of `dcid_size` bytes that
  // carries a token of `token_size` bytes leaves room for a frame in a datagram.
  bool initial_has_room(size_t dcid_size, size_t token_size) const;
  bool seal_packet(Instant now, OutPacket& packet, Bytes& datagram);
  void build_closing(Instant now, DatagramSink& sink);
  void maybe_update_keys();

  std::unique_ptr<TlsSession> tls_;
  int write_level_ = 0;
  std::vector<uint8_t> read_secret_, write_secret_;  // current 1-RTT secrets
  Suite one_rtt_suite_ = Suite::kAes128Gcm;

  Bytes local_cid_;
  Bytes dcid_;
  Bytes original_dcid_;
  Bytes retry_token_;
  std::optional<Bytes> server_scid_;
  std::optional<Bytes> retry_scid_;
  std::vector<PeerCid> peer_cids_;
  std::vector<uint64_t> retire_queue_;
  uint64_t dcid_sequence_ = 0;
  uint64_t largest_retire_prior_to_ = 0;
  std::vector<std::array<uint8_t, 8>> path_responses_;
  std::vector<BufferedPacket> early_;

  Instant created_;
  Instant last_activity_;
  Duration idle_timeout_ = std::chrono::seconds(30);
  Duration handshake_timeout_ = std::chrono::seconds(10);
  Duration peer_max_ack_delay_ = std::chrono::milliseconds(25);
  std::optional<Instant> loss_timer_;

  // 1-RTT keys.
  std::unique_ptr<HeaderKey> hp_send_, hp_receive_;
  std::unique_ptr<PacketKey> send_key_, receive_key_, next_send_key_, next_receive_key_, previous_receive_key_;
  uint64_t phase_first_pn_ = 0;
  int key_phase_ = 2;
  uint64_t sent_with_key_ = 0;          // packets sealed with the current send key
  std::optional<uint64_t> phase_first_sent_;  // first packet number sent in the current phase
  bool phase_acked_ = false;            // a packet of the current phase was acknowledged
  bool own_update_unconfirmed_ = false;  // the peer has not answered our key update yet
  uint64_t key_updates_ = 0;

  // Streams and flow control.
  uint64_t bidi_opened_ = 0, uni_opened_ = 0, next_server_uni_ = 0;
  uint64_t peer_bidi_limit_ = 0, peer_uni_limit_ = 0;
  uint64_t send_limit_ = 0, new_bytes_sent_ = 0;
  uint64_t receive_limit_ = 16777216, receive_window_ = 16777216;
  uint64_t received_total_ = 0, consumed_total_ = 0;
  bool max_data_pending_ = false;
  uint64_t last_served_stream_ = 0;
  std::shared_ptr<UniStreamHandler> handler_;

  uint64_t failed_decryptions_ = 0;
  bool authenticated_ = false;
  bool ack_eliciting_sent_since_receive_ = false;
  bool handshake_acked_ = false;
  Bytes datagram_;
};

}  // namespace net::quic

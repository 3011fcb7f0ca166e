// The receiving half of a connection: datagrams split into packets, header
// protection and decryption, Version Negotiation and Retry, the TLS glue.
#include <algorithm>
#include <cstring>

#include "base/utf.h"
#include "net/quic_connection.h"

namespace net::quic {

// The first destination ID is kept in original_dcid_ even after dcid_ changes, because Version
// Negotiation, Retry and the server's transport parameters are all checked against it. dcid_
// itself may be replaced by a Retry, by the server's first Initial or by a retired connection ID.
Connection::Connection(std::unique_ptr<TlsSession> tls, std::array<uint8_t, 8> local_cid,
                       std::array<uint8_t, 8> dcid, Instant now, std::shared_ptr<UniStreamHandler> handler)
    : tls_(std::move(tls)),
      local_cid_(local_cid.begin(), local_cid.end()),
      dcid_(dcid.begin(), dcid.end()),
      original_dcid_(dcid_),
      created_(now),
      last_activity_(now),
      handler_(std::move(handler)) {
  // Both sides derive the Initial keys from the destination ID, so packets can be protected before
  // TLS yields any secret. The client secret is used for sending and the server secret for
  // receiving.
  const auto secrets = initial_secrets(dcid_);
  spaces[0].keys = Keys{keys_from_secret(Suite::kAes128Gcm, secrets.client),
                        keys_from_secret(Suite::kAes128Gcm, secrets.server)};
}

// The first error wins: a later call while closing or closed changes nothing. e.send_close is read
// before e is moved into error, so those two steps must keep their order.
void Connection::close_with_error(QuicError e) {
  if (state == ConnState::kClosing || state == ConnState::kClosed) return;
  for (auto& [id, stream] : streams) stream.send.reset();
  state = e.send_close ? ConnState::kClosing : ConnState::kClosed;
  error = std::move(e);
  loss_timer_.reset();
}

void Connection::process_datagram(Instant now, std::span<uint8_t> datagram) {
  if (state != ConnState::kHandshaking && state != ConnState::kEstablished) return;
  split_datagram(now, datagram);
}

// Walks the packets coalesced into one datagram. Header fields that do not fit end the walk
// silently, since nothing has been authenticated yet; only an error from process_packet, or a
// stateless reset, closes the connection.
void Connection::split_datagram(Instant now, std::span<uint8_t> datagram) {
  size_t pos = 0;
  while (pos < datagram.size()) {
    auto rest = datagram.subspan(pos);
    if ((rest[0] & 0x80) == 0) {
      // A server that lost its state answers with a stateless reset, whose
      // bytes where our connection ID would be are unpredictable.
      if ((rest[0] & 0x40) == 0 || rest.size() <= local_cid_.size() ||
          !std::equal(local_cid_.begin(), local_cid_.end(), rest.begin() + 1)) {
        if (is_stateless_reset(rest)) close_with_error(stateless_reset_error());
        return;
      }
      // A short header carries no length, so the packet runs to the end of the datagram and the
      // loop ends after it. With the 8-byte local ID the packet number starts at offset 9.
      if (auto e = process_packet(now, 2, rest, 1 + local_cid_.size(), std::nullopt)) {
        close_with_error(*e);
        return;
      }
      break;
    }
    // Bytes 1 to 4 hold the version, byte 5 the destination ID length d, and byte 6 + d the source
    // ID length s. With d = 8 and s = 8, the source ID fills bytes 15 to 22 and the next field
    // starts at 23. Each length is checked before the bytes behind it are read.
    if (rest.size() < 6) return;
    const size_t d = rest[5];
    if (6 + d >= rest.size()) return;
    const size_t s = rest[6 + d];
    if (7 + d + s > rest.size()) return;
    const uint32_t version = (uint32_t{rest[1]} << 24) | (uint32_t{rest[2]} << 16) | (uint32_t{rest[3]} << 8) | rest[4];
    auto dcid = rest.subspan(6, d);
    auto scid = rest.subspan(7 + d, s);
    if (version == 0) {
      on_version_negotiation(rest, dcid, scid, 7 + d + s);
      return;
    }
    if (version != 1) return;
    if ((rest[0] & 0x40) == 0 || d > 20 || s > 20) return;
    // Type 0 is Initial, 1 is 0-RTT, 2 is Handshake and 3 is Retry. A Retry has no length field
    // and takes up the rest of the datagram.
    const int type = (rest[0] >> 4) & 3;
    if (type == 3) {
      on_retry(rest, scid, 7 + d + s);
      return;
    }
    Reader r{rest, 7 + d + s};
    uint64_t token_length = 0;
    if (type == 0) {
      auto t = r.varint();
      if (!t || !r.bytes(*t)) return;
      token_length = *t;
    }
    auto length = r.varint();
    // The length covers packet number, payload and tag. Twenty bytes are the least that header
    // protection needs: up to 4 for the packet number, then the 16-byte sample.
    if (!length || *length > r.left() || *length < 20) return;
    const size_t pn_offset = r.pos;
    const size_t end = pn_offset + *length;
    // A packet that is not for us is stepped over rather than ending the walk, because its length
    // is known and a usable packet may follow. Once the server's source ID is known, long headers
    // must repeat it; an Initial with a token is ignored too.
    const bool skip = !std::equal(dcid.begin(), dcid.end(), local_cid_.begin(), local_cid_.end()) || type == 1 ||
                      (server_scid_ && !std::equal(scid.begin(), scid.end(), server_scid_->begin(), server_scid_->end())) ||
                      (type == 0 && token_length > 0);
    if (!skip) {
      // The span stops at this packet's end, so its tag is found in the last 16 bytes and not in
      // the next coalesced packet.
      if (auto e = process_packet(now, type == 0 ? 0 : 1, rest.first(end), pn_offset, Bytes(scid.begin(), scid.end()))) {
        close_with_error(*e);
        return;
      }
    }
    pos += std::max<size_t>(end, 1);
  }
  replay_early(now);
}

// Retries packets that arrived before their keys, as when a Handshake packet overtakes the Initial
// that completes its key exchange. It runs after a datagram has been walked, when new keys may
// have been installed.
void Connection::replay_early(Instant now) {
  if (early_.empty()) return;
  // The list is swapped out first because the loop, and process_packet itself, may append to
  // early_ while the old entries are being visited.
  auto list = std::exchange(early_, {});
  for (size_t i = 0; i < list.size(); ++i) {
    if (state == ConnState::kClosing || state == ConnState::kClosed) return;
    auto& p = list[i];
    const bool ready = p.space == 2 ? key_phase_ != 2 : spaces[p.space].keys.has_value();
    if (!ready) {
      // A packet still without keys goes back in its old order, unless its space has been
      // discarded and the keys can no longer come.
      if (p.space == 2 || !spaces[p.space].discarded) early_.push_back(std::move(p));
      continue;
    }
    if (auto e = process_packet(now, p.space, p.bytes, p.pn_offset, std::move(p.source_cid))) {
      close_with_error(*e);
      return;
    }
  }
}

QuicError stateless_reset_error() { return QuicError{"stateless reset", 0, false, false, false}; }

bool Connection::is_stateless_reset(std::span<const uint8_t> packet) const {
  // The smallest short-header packet that can end in a token.
  if (packet.size() < 21) return false;
  auto token = packet.last(16);
  // Every token is compared in full, so the time taken tells nothing of how
  // close a guess came.
  bool found = false;
  for (const auto& cid : peer_cids_) {
    // An ID has no token until one is known: the ID from the server's first Initial gets its token
    // from the transport parameters, later ones bring theirs in NEW_CONNECTION_ID.
    if (!cid.reset_token) continue;
    uint8_t diff = 0;
    // The differences are OR-ed together, so diff stays zero only if all 16 bytes match.
    for (size_t i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(token[i] ^ (*cid.reset_token)[i]);
    found |= diff == 0;
  }
  return found;
}

// A packet ending in a known reset token closes the connection and is not counted. Other failures
// add up over all spaces and key phases, as a key update does not clear the counter; an error
// results only when the count exceeds the limit of the current 1-RTT key.
std::optional<QuicError> Connection::on_decrypt_failure(bool reset) {
  if (reset) return stateless_reset_error();
  ++failed_decryptions_;
  if (key_phase_ != 2 && receive_key_ && failed_decryptions_ > receive_key_->integrity_limit()) {
    return transport_error(kAeadLimitReached, "AEAD integrity limit");
  }
  return std::nullopt;
}

// Picks the key for a packet, or returns null when it must be dropped. next_key tells the caller
// that the packet, if it opens, starts the peer's key update. The caller must already have checked
// that the space has keys.
PacketKey* Connection::receive_key(int space, uint8_t first, uint64_t pn, bool& next_key) {
  next_key = false;
  if (space != 2) return spaces[space].keys->receive.packet.get();
  const int bit = (first >> 2) & 1;
  if (bit == key_phase_) return receive_key_.get();
  // The other phase bit can mean the phase before or the one after. If the current phase began at
  // packet 80, packet 50 is a late one under the previous key, while packet 90 points to an
  // update. While our own update is unconfirmed, the peer may still be sending with the old key,
  // so the previous key is right whatever the number.
  if (previous_receive_key_ && (pn < phase_first_pn_ || own_update_unconfirmed_)) return previous_receive_key_.get();
  if (own_update_unconfirmed_) return nullptr;
  // The secrets move one step forward when the next keys are made. Keeping those keys until they
  // are used stops a second packet with the flipped bit from advancing the secrets again.
  if (!next_receive_key_) {
    if (read_secret_.empty()) return nullptr;
    read_secret_ = next_secret(one_rtt_suite_, read_secret_);
    write_secret_ = next_secret(one_rtt_suite_, write_secret_);
    next_receive_key_ = packet_key_from_secret(one_rtt_suite_, read_secret_);
    next_send_key_ = packet_key_from_secret(one_rtt_suite_, write_secret_);
  }
  next_key = true;
  return next_receive_key_.get();
}

// Called only after a packet has opened with the next key, so a forged phase bit cannot switch
// keys. The send key moves along with the receive key, which makes our replies use the new phase
// too. The old receive key stays for packets numbered below pn.
void Connection::commit_peer_key_update(uint64_t pn) {
  send_key_ = std::move(next_send_key_);
  previous_receive_key_ = std::move(receive_key_);
  receive_key_ = std::move(next_receive_key_);
  key_phase_ ^= 1;
  phase_first_pn_ = pn;
  // The count belongs to one key, so it starts again with the new one.
  sent_with_key_ = 0;
  phase_first_sent_.reset();
  phase_acked_ = false;
  ++key_updates_;
}

// Removes protection in place, authenticates, then handles the frames. nullopt covers both a
// handled and a dropped packet; an error means the connection must close. Nothing from the packet
// may change the connection's keys, IDs or receive state until open succeeds.
std::optional<QuicError> Connection::process_packet(Instant now, int space, std::span<uint8_t> packet,
                                                    size_t pn_offset, std::optional<Bytes> source_cid) {
  const bool short_header = space == 2 && (packet[0] & 0x80) == 0;
  Space& sp = spaces[space];
  if (sp.discarded) return std::nullopt;
  // Whether the packet ends in a reset token, taken before header protection
  // is removed in place: a short reset has its token where the packet
  // number would be. It counts only if the packet does not open.
  const bool reset = short_header && is_stateless_reset(packet);
  if (packet.size() < pn_offset + 20) return reset ? std::optional(stateless_reset_error()) : std::nullopt;
  // Key phase 2 means the 1-RTT keys are not installed yet; after that it is 0 or 1.
  const bool have_keys = space == 2 ? key_phase_ != 2 : sp.keys.has_value();
  if (!have_keys) {
    // The bytes are copied because the datagram buffer belongs to the caller, and this happens
    // before unmasking so that the replay starts from the packet as received. At most 16 wait;
    // further ones are dropped as if lost.
    if (early_.size() < 16) early_.push_back({Bytes(packet.begin(), packet.end()), space, pn_offset, source_cid});
    return std::nullopt;
  }
  HeaderKey* hp = space == 2 ? hp_receive_.get() : sp.keys->receive.header.get();
  // The sample is taken as if the packet number had 4 bytes, since its real length is still
  // masked. The size check above keeps these 16 bytes inside the packet.
  const auto mask = hp->mask(packet.data() + pn_offset + 4);
  // A short header masks its low five bits, including the key phase; a long header masks the low
  // four. The length in the lowest two bits can be read only after this step: bits 01 mean a
  // 2-byte number.
  packet[0] ^= mask[0] & (short_header ? 0x1f : 0x0f);
  const size_t pn_length = (packet[0] & 3) + 1;
  uint64_t truncated = 0;
  for (size_t i = 0; i < pn_length; ++i) {
    packet[pn_offset + i] ^= mask[1 + i];
    truncated = (truncated << 8) | packet[pn_offset + i];
  }
  const size_t header_length = pn_offset + pn_length;
  // Ranges are half-open, so the end of the last one is the number after the highest received.
  // decode_packet_number uses it to restore the high bits the header leaves out.
  const uint64_t expected = sp.received.empty() ? 0 : sp.received.ranges().back().end;
  const uint64_t pn = decode_packet_number(expected, truncated, pn_length);
  if (packet.size() - header_length < 16) return reset ? std::optional(stateless_reset_error()) : std::nullopt;
  bool next_key = false;
  PacketKey* key = receive_key(space, packet[0], pn, next_key);
  if (!key) return reset ? std::optional(stateless_reset_error()) : std::nullopt;
  auto body = packet.subspan(header_length);
  // The unmasked header is passed as the associated data, so altered header bits also make this
  // fail.
  if (!key->open(pn, packet.first(header_length), body)) return on_decrypt_failure(reset);
  const uint8_t reserved = short_header ? 0x18 : 0x0c;
  // The reserved bits are judged only after authentication; before it, damage in transit could
  // have closed the connection.
  if (packet[0] & reserved) return transport_error(kProtocolViolation, "reserved header bits set");
  // Duplicates are dropped before their frames can act twice. arm_ack keeps only the highest
  // entries, so once the set is full a number below its lowest range can no longer be told from a
  // duplicate and is dropped as well.
  if (sp.received.contains(pn) || (sp.received.size() >= 64 && pn < sp.received.ranges().front().start)) {
    return std::nullopt;
  }
  if (space == 2) {
    if (next_key) commit_peer_key_update(pn);
    else if (own_update_unconfirmed_ && ((packet[0] >> 2) & 1) == key_phase_) {
      // The first packet from the peer in the new phase confirms our own update. Its number
      // becomes the boundary that receive_key uses to tell older packets from a further update.
      own_update_unconfirmed_ = false;
      phase_first_pn_ = pn;
    }
  }
  // The first Initial that opens fixes the server's ID: it becomes our destination and is stored
  // as sequence 0. The value is copied twice before the move, so the order matters.
  if (space == 0 && source_cid && !server_scid_) {
    dcid_ = *source_cid;
    peer_cids_.push_back({0, *source_cid, std::nullopt});
    server_scid_ = std::move(source_cid);
  }
  authenticated_ = true;
  auto eliciting = process_frames(now, space, body.first(body.size() - 16));
  if (!eliciting) return eliciting.error();
  // A frame may have closed the connection or discarded this space, and then there is nothing left
  // to acknowledge.
  if (state == ConnState::kClosing || state == ConnState::kClosed || sp.discarded) return std::nullopt;
  arm_ack(now, space, pn, *eliciting);
  return std::nullopt;
}

// Records the packet and decides when an ACK is due. It runs after the frames were handled, so a
// packet that caused an error is never recorded as received.
void Connection::arm_ack(Instant now, int space, uint64_t pn, bool ack_eliciting) {
  Space& sp = spaces[space];
  const bool first = sp.received.empty();
  // Must be read before the insert below, which could make pn itself the largest.
  const uint64_t largest_before = first ? 0 : sp.received.ranges().back().end - 1;
  sp.received.insert(pn, pn + 1);
  sp.received.keep_highest(64);
  if (first || pn > largest_before) sp.largest_received_at = now;
  const bool in_order = first || pn == largest_before + 1;
  if (ack_eliciting) {
    ++sp.unacked_ack_eliciting;
    sp.ack_needed = true;
    // Only one in-order 1-RTT packet may wait, for up to 25 ms. If 9 was the largest, packet 10
    // waits; packet 12 leaves a gap and is acknowledged at once, as is a second ack-eliciting
    // packet or any ack-eliciting one in the handshake spaces.
    if (space == 2 && in_order && sp.unacked_ack_eliciting == 1) {
      if (!sp.ack_deadline) sp.ack_deadline = now + std::chrono::milliseconds(25);
    } else {
      sp.ack_deadline = now;
    }
  }
  last_activity_ = now;
  ack_eliciting_sent_since_receive_ = false;
}

void Connection::on_version_negotiation(std::span<const uint8_t> packet, std::span<const uint8_t> dcid,
                                        std::span<const uint8_t> scid, size_t offset) {
  // Version Negotiation is not authenticated, so it counts only before any packet has opened, and
  // only if it echoes both connection IDs.
  if (authenticated_) return;
  auto versions = packet.subspan(offset);
  if (versions.empty() || versions.size() % 4 != 0) return;
  if (!std::equal(dcid.begin(), dcid.end(), local_cid_.begin(), local_cid_.end())) return;
  if (!std::equal(scid.begin(), scid.end(), original_dcid_.begin(), original_dcid_.end())) return;
  for (size_t i = 0; i < versions.size(); i += 4) {
    // A server that lists version 1 would have had no reason to refuse it, so such a packet is
    // ignored.
    if (versions[i] == 0 && versions[i + 1] == 0 && versions[i + 2] == 0 && versions[i + 3] == 1) return;
  }
  close_with_error(QuicError{"server does not support QUIC version 1", 0, false, false, false});
}

void Connection::on_retry(std::span<const uint8_t> packet, std::span<const uint8_t> scid, size_t offset) {
  if (packet.size() < offset + 16) return;
  auto token = packet.subspan(offset, packet.size() - offset - 16);
  // retry_scid_ doubles as the mark that a Retry was accepted, which limits the connection to one.
  if (authenticated_ || retry_scid_ || scid.empty() || token.empty() || original_dcid_.size() > 20) return;
  const auto tag = retry_integrity_tag(original_dcid_, packet.first(packet.size() - 16));
  if (!std::equal(tag.begin(), tag.end(), packet.end() - 16)) return;
  // Every later Initial carries the token. One too long to leave room for the
  // ClientHello in a datagram would hold the handshake until its timer ends:
  // the attempt fails now instead, with nothing more sent.
  if (!initial_has_room(scid.size(), token.size())) {
    close_with_error(QuicError{"Retry token too long", 0, false, false, false});
    return;
  }
  // The server now derives its Initial keys from the ID it chose, so ours must be derived from it
  // again.
  const auto secrets = initial_secrets(scid);
  Space& initial = spaces[0];
  initial.keys = Keys{keys_from_secret(Suite::kAes128Gcm, secrets.client),
                      keys_from_secret(Suite::kAes128Gcm, secrets.server)};
  dcid_.assign(scid.begin(), scid.end());
  retry_scid_ = dcid_;
  retry_token_.assign(token.begin(), token.end());
  for (auto& [pn, sent] : initial.sent) {
    // The subtraction is capped at the current total, so the unsigned count cannot wrap below
    // zero.
    if (sent.in_flight) bytes_in_flight -= std::min(bytes_in_flight, sent.size);
  }
  initial.sent.clear();
  initial.ack_eliciting_in_flight = 0;
  initial.loss_time.reset();
  initial.last_ack_eliciting_sent.reset();
  // Everything sent so far is queued again from the start: with base 0 and next 300, the same 300
  // bytes go out in Initials carrying the token.
  initial.crypto_send.retransmit(initial.crypto_send.base, initial.crypto_send.next - initial.crypto_send.base,
                                 false);
  pto_count = 0;
  set_loss_timer(Clock::now());
}

// Sets up the 1-RTT state from its first secrets. The secrets are kept because each key update
// derives from them, while the header keys stay the same across updates. The update threshold is
// at most three quarters of the key's limit, so 1000 gives 750; dividing first avoids overflow
// with a very large limit.
void Connection::install_one_rtt(const TlsEvent& event) {
  one_rtt_suite_ = event.suite;
  read_secret_ = event.read_secret;
  write_secret_ = event.write_secret;
  auto send = keys_from_secret(event.suite, write_secret_);
  auto receive = keys_from_secret(event.suite, read_secret_);
  hp_send_ = std::move(send.header);
  hp_receive_ = std::move(receive.header);
  send_key_ = std::move(send.packet);
  receive_key_ = std::move(receive.packet);
  next_send_key_.reset();
  next_receive_key_.reset();
  previous_receive_key_.reset();
  phase_first_pn_ = 0;
  key_phase_ = 0;
  // A margin below the AEAD's limit leaves room for the update to be answered.
  key_update_after = std::min(key_update_after, send_key_->confidentiality_limit() / 4 * 3);
}

// Carries out what TLS produced, in order: handshake bytes go to the CRYPTO stream of their level,
// and secrets become keys. The write secret comes first in Keys because it is the sending side.
void Connection::drive_tls() {
  for (auto& event : tls_->take_events()) {
    if (!event.keys) {
      if (!event.data.empty()) spaces[event.level].crypto_send.write(event.data);
      continue;
    }
    if (event.read_secret.empty() || event.write_secret.empty()) continue;
    if (event.level == 1) {
      spaces[1].keys = Keys{keys_from_secret(event.suite, event.write_secret),
                            keys_from_secret(event.suite, event.read_secret)};
      write_level_ = std::max(write_level_, 1);
    } else if (event.level == 2 && key_phase_ == 2) {
      install_one_rtt(event);
      write_level_ = 2;
    }
  }
}

// The connection IDs seen in unprotected headers are compared with those the server states inside
// the TLS handshake, which exposes any tampering. Presence must match too: a Retry ID is an error
// if no Retry was accepted, and so is a missing one after a Retry.
std::optional<QuicError> Connection::apply_transport_params(std::span<const uint8_t> bytes) {
  auto parsed = parse_transport_params(bytes);
  if (!parsed) return parsed.error();
  auto& p = *parsed;
  const auto fail = [](const char* m) { return transport_error(kTransportParameterError, m); };
  if (!p.original_destination_connection_id || *p.original_destination_connection_id != original_dcid_) {
    return fail("original_destination_connection_id mismatch");
  }
  if (p.initial_source_connection_id.has_value() != server_scid_.has_value() ||
      (server_scid_ && *p.initial_source_connection_id != *server_scid_)) {
    return fail("initial_source_connection_id mismatch");
  }
  if (p.retry_source_connection_id.has_value() != retry_scid_.has_value() ||
      (retry_scid_ && *p.retry_source_connection_id != *retry_scid_)) {
    return fail("retry_source_connection_id mismatch");
  }
  for (auto& cid : peer_cids_) {
    if (cid.sequence == 0) cid.reset_token = p.stateless_reset_token;
  }
  send_limit_ = p.initial_max_data;
  peer_bidi_limit_ = p.initial_max_streams_bidi;
  peer_uni_limit_ = p.initial_max_streams_uni;
  peer_max_ack_delay_ = std::chrono::milliseconds(p.max_ack_delay);
  // Compared in milliseconds: the server's value may be up to 2^62, which
  // in nanoseconds would wrap, even to below zero.
  const auto ours = std::chrono::duration_cast<std::chrono::milliseconds>(idle_timeout_).count();
  // Zero means the server sets no idle timeout. The smaller value wins: with 30000 ms here, 10000
  // from the server lowers it, while 60000 or 0 leaves it alone.
  if (p.max_idle_timeout != 0 && p.max_idle_timeout < static_cast<uint64_t>(ours)) {
    idle_timeout_ = std::chrono::milliseconds(p.max_idle_timeout);
  }
  peer_params = std::move(p);
  return std::nullopt;
}

// Returns whether any frame calls for an acknowledgement. Frames take effect one by one, so those
// before a bad frame have already been applied when the error is returned.
std::expected<bool, QuicError> Connection::process_frames(Instant now, int space, std::span<const uint8_t> payload) {
  if (payload.empty()) return std::unexpected(transport_error(kProtocolViolation, "packet without frames"));
  bool eliciting = false;
  Reader in{payload};
  Frame frame;
  while (in.left() > 0) {
    if (auto e = decode_frame(in, frame)) return std::unexpected(*e);
    if (space != 2 && !allowed_in_long_header(frame)) {
      return std::unexpected(transport_error(kProtocolViolation, "frame not allowed in this packet type"));
    }
    eliciting |= is_ack_eliciting(frame.type);
    if (auto e = handle_frame(now, space, frame)) return std::unexpected(*e);
    if (state == ConnState::kClosing || state == ConnState::kClosed) break;
  }
  return eliciting;
}

std::optional<QuicError> Connection::on_crypto(int space, const Frame& f) {
  Space& sp = spaces[space];
  // Limits how far data may run ahead of what TLS has taken: with 1000 bytes consumed, a frame may
  // end at 67536 - 1000 = 66536 at most.
  if (f.offset + f.data.size() > sp.crypto_receive.consumed + 65536) {
    return transport_error(kCryptoBufferExceeded, "CRYPTO data exceeds the buffer");
  }
  if (!sp.crypto_receive.insert(f.offset, f.data, false)) return transport_error(kProtocolViolation, "bad CRYPTO data");
  // Data behind a gap stays buffered until the missing bytes arrive.
  if (sp.crypto_receive.contiguous_size() == 0) return std::nullopt;
  Bytes bytes = sp.crypto_receive.take_contiguous();
  // After the handshake only session tickets arrive, which this client does not keep.
  if (!tls_->in_progress()) return std::nullopt;
  if (auto failure = tls_->read_handshake(space, bytes)) {
    // TLS failures use the code 0x100 plus the alert, so alert 40 gives 0x128; without an alert,
    // 80 (internal error) is used.
    return QuicError{"TLS: " + failure->message, 0x100u + failure->alert.value_or(80), false, true, false};
  }
  drive_tls();
  return check_handshake_done();
}

// Called after each piece of handshake data, but it passes the first check only once, when TLS has
// finished. The server's limits are applied before the state changes to established.
std::optional<QuicError> Connection::check_handshake_done() {
  if (state != ConnState::kHandshaking || tls_->in_progress()) return std::nullopt;
  if (tls_->alpn() != "h3") return QuicError{"server did not select h3", 0x178, false, true, false};
  if (!tls_->peer_params()) return transport_error(kTransportParameterError, "missing transport parameters");
  if (auto e = apply_transport_params(*tls_->peer_params())) return e;
  state = ConnState::kEstablished;
  return std::nullopt;
}

// For this frame stream_id holds the sequence number and offset the "retire prior to" value. A
// repeated frame with the same ID is harmless; the same sequence with another ID is an error.
std::optional<QuicError> Connection::on_new_connection_id(const Frame& f) {
  if (dcid_.empty()) return transport_error(kProtocolViolation, "NEW_CONNECTION_ID with zero-length IDs");
  const Bytes cid(f.data.begin(), f.data.end());
  for (const auto& existing : peer_cids_) {
    if (existing.sequence == f.stream_id) {
      if (existing.cid != cid) return transport_error(kProtocolViolation, "connection ID sequence reused");
      return std::nullopt;
    }
  }
  // An earlier frame already retired this sequence, so the late arrival is queued for retirement
  // and never used.
  if (f.stream_id < largest_retire_prior_to_) {
    retire_queue_.push_back(f.stream_id);
  } else {
    std::array<uint8_t, 16> token;
    std::copy(f.token.begin(), f.token.end(), token.begin());
    peer_cids_.push_back({f.stream_id, cid, token});
  }
  if (f.offset > largest_retire_prior_to_) {
    largest_retire_prior_to_ = f.offset;
    for (auto it = peer_cids_.begin(); it != peer_cids_.end();) {
      if (it->sequence < largest_retire_prior_to_) {
        retire_queue_.push_back(it->sequence);
        it = peer_cids_.erase(it);
      } else {
        ++it;
      }
    }
    // If the ID in use was just retired, sending moves to the lowest remaining sequence.
    if (dcid_sequence_ < largest_retire_prior_to_ && !peer_cids_.empty()) {
      auto lowest = std::min_element(peer_cids_.begin(), peer_cids_.end(),
                                     [](const PeerCid& a, const PeerCid& b) { return a.sequence < b.sequence; });
      dcid_sequence_ = lowest->sequence;
      dcid_ = lowest->cid;
    }
  }
  // Checked after retirement, so with four IDs held, a frame that adds a fifth and retires one is
  // accepted.
  if (peer_cids_.size() > 4) return transport_error(kConnectionIdLimitError, "too many connection IDs");
  if (retire_queue_.size() > 64) return transport_error(kProtocolViolation, "too many retired connection IDs");
  return std::nullopt;
}

std::optional<QuicError> Connection::handle_frame(Instant now, int space, const Frame& f) {
  switch (f.type) {
    case FrameType::kAck: return on_ack(now, space, f);
    case FrameType::kCrypto: return on_crypto(space, f);
    case FrameType::kStream: return on_stream(f);
    case FrameType::kResetStream: return on_reset_stream(f);
    case FrameType::kStopSending: return on_stop_sending(f);
    case FrameType::kNewConnectionId: return on_new_connection_id(f);
    case FrameType::kMaxData:
      // Limits only grow: packets can arrive out of order, and an older frame must not take back
      // credit.
      send_limit_ = std::max(send_limit_, f.offset);
      return std::nullopt;
    case FrameType::kMaxStreamData: {
      auto s = stream_for_control(f.stream_id, true);
      if (!s) return s.error();
      // The lookup may succeed without a stream, in which case the frame is ignored.
      if (*s) (*s)->send_credit = std::max((*s)->send_credit, f.offset);
      return std::nullopt;
    }
    case FrameType::kMaxStreams:
      if (f.flag) peer_bidi_limit_ = std::max(peer_bidi_limit_, f.offset);
      else peer_uni_limit_ = std::max(peer_uni_limit_, f.offset);
      return std::nullopt;
    case FrameType::kStreamDataBlocked: {
      auto s = stream_for_control(f.stream_id, false);
      if (!s) return s.error();
      return std::nullopt;
    }
    case FrameType::kRetireConnectionId:
      if (f.stream_id != 0) return transport_error(kProtocolViolation, "retired a connection ID we never issued");
      return std::nullopt;
    case FrameType::kPathChallenge:
      // At most four answers are queued, so a flood of challenges cannot grow the list.
      if (path_responses_.size() < 4) {
        std::array<uint8_t, 8> data;
        std::copy(f.data.begin(), f.data.end(), data.begin());
        path_responses_.push_back(data);
      }
      return std::nullopt;
    case FrameType::kConnectionClose: {
      std::string reason = base::sanitize_utf8(
          std::string_view(reinterpret_cast<const char*>(f.data.data()), std::min<size_t>(f.data.size(), 256)));
      if (reason.empty()) reason = "connection closed";
      close_with_error(QuicError{std::move(reason), f.code, f.flag, false, true});
      return std::nullopt;
    }
    case FrameType::kHandshakeDone:
      // A repeated frame does nothing. The timer is set after the Handshake space is discarded so
      // that it no longer reflects packets from there.
      if (!handshake_confirmed) {
        handshake_confirmed = true;
        discard_space(1);
        set_loss_timer(now);
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace net::quic

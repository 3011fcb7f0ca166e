// The send path: datagrams of coalesced packets, the frames each packet
// carries, padding, and packet sealing.
#include <algorithm>
#include <cerrno>

#include "net/quic_connection.h"

namespace net::quic {
namespace {

constexpr size_t kTag = 16;
// Header and payload are measured against this limit, so the tag of the last packet still fits in
// the datagram.
constexpr size_t kRoomLimit = kMaxDatagram - kTag;  // 1184
// Least payload room for which a packet is opened. write_streams relies on it: at 24 bytes, with
// an 8-byte stream ID, 24 - 17 - 1 leaves 6 bytes of data, so its subtraction cannot wrap.
constexpr size_t kMinRoom = 24;

bool unreachable(int error) { return error == ECONNREFUSED || error == ECONNRESET || error == EHOSTUNREACH; }

size_t packet_size(const OutPacket& p) { return p.header_size + p.payload.size() + kTag; }

}  // namespace

// Must agree byte for byte with what seal_packet writes, because the payload room is computed from
// it. The 9 bytes of a long header are the first byte, four of version, two connection ID lengths
// and a two-byte Length field.
size_t Connection::header_size(int space, size_t pn_length) const {
  const size_t ids = dcid_.size() + local_cid_.size();
  if (space == 0) return 9 + ids + varint_size(retry_token_.size()) + retry_token_.size() + pn_length;
  if (space == 1) return 9 + ids + pn_length;
  return 1 + dcid_.size() + pn_length;
}

// Reckons with the longest packet number, 4 bytes, so the answer holds for later packets too. The
// first comparison guards the unsigned subtraction in the second.
bool Connection::initial_has_room(size_t dcid_size, size_t token_size) const {
  const size_t header = 9 + dcid_size + local_cid_.size() + varint_size(token_size) + token_size + 4;
  return header <= kRoomLimit && kRoomLimit - header >= kMinRoom;
}

bool Connection::has_content(int space) const {
  const Space& sp = spaces[space];
  // CRYPTO data is not subject to flow control, so both credits are passed as unlimited.
  if (sp.crypto_send.has_pending(~uint64_t{0}, ~uint64_t{0}) || sp.probes > 0) return true;
  // The first two spaces report content even when they have none, so an ACK needed there is not
  // held back to wait for data.
  if (space != 2) return true;
  if (state != ConnState::kEstablished) return false;
  if (max_data_pending_ || !retire_queue_.empty() || !path_responses_.empty()) return true;
  // Stops at zero instead of wrapping when the limit has been used up.
  const uint64_t credit = send_limit_ > new_bytes_sent_ ? send_limit_ - new_bytes_sent_ : 0;
  for (const auto& [id, s] : streams) {
    if (s.credit_pending || s.reset == Stream::Pending::kPending || s.stop_sending == Stream::Pending::kPending) {
      return true;
    }
    if (s.send && s.reset == Stream::Pending::kNone && s.send->has_pending(credit, s.send_credit)) return true;
  }
  return false;
}

// Builds the frame aside and appends it only if it fits whole. Otherwise the ACK state is left
// alone and a later packet can try again.
void Connection::write_ack(Instant now, int space, OutPacket& packet, size_t room) {
  Space& sp = spaces[space];
  const auto& ranges = sp.received.ranges();
  if (ranges.empty()) return;
  // The newest 32 ranges are reported, walking back from the end of the list, which keeps the
  // frame small when reception is badly fragmented.
  const size_t count = std::min<size_t>(ranges.size(), 32);
  uint64_t delay = 0;
  if (space == 2 && sp.largest_received_at && now > *sp.largest_received_at) {
    // The delay is sent in units of 8 microseconds, so 800 microseconds are written as 100.
    delay = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - *sp.largest_received_at).count()) >> 3;
  }
  Bytes frame;
  frame.push_back(0x02);
  const auto& top = ranges.back();
  put_varint(frame, top.end - 1);
  put_varint(frame, delay);
  put_varint(frame, count - 1);
  put_varint(frame, top.end - 1 - top.start);
  uint64_t previous_start = top.start;
  for (size_t i = 1; i < count; ++i) {
    const auto& r = ranges[ranges.size() - 1 - i];
    // Range ends are exclusive, and gaps and lengths are written one less than their counts. For
    // [0,3) and [5,8) the frame says largest 7 and length 2, then gap 5 - 2 - 2 = 1 for the two
    // missing packets 3 and 4, then length 2.
    put_varint(frame, previous_start - (r.end - 1) - 2);
    put_varint(frame, r.end - 1 - r.start);
    previous_start = r.start;
  }
  if (frame.size() > room - packet.payload.size()) return;
  packet.payload.insert(packet.payload.end(), frame.begin(), frame.end());
  // Cleared only after the frame is in the packet, so that an ACK that did not fit remains due.
  sp.ack_needed = false;
  sp.unacked_ack_eliciting = 0;
  sp.ack_deadline.reset();
}

// Writes each kind of frame in turn and returns when one kind cannot be finished, so later kinds
// do not overtake it. Pending marks are cleared as frames are written, and packet.frames remembers
// what on_frame_lost must set again.
void Connection::write_control_frames(OutPacket& packet, size_t room) {
  auto left = [&] { return room - packet.payload.size(); };
  // One type byte and 8 bytes of data. The response is not added to packet.frames, so it is not
  // repeated if the packet is lost.
  while (!path_responses_.empty() && left() >= 9) {
    packet.payload.push_back(0x1b);
    packet.payload.insert(packet.payload.end(), path_responses_.front().begin(), path_responses_.front().end());
    path_responses_.erase(path_responses_.begin());
    packet.ack_eliciting = true;
  }
  if (!path_responses_.empty()) return;
  // One type byte and a varint of at most 8 bytes.
  if (max_data_pending_ && left() >= 9) {
    packet.payload.push_back(0x10);
    put_varint(packet.payload, receive_limit_);
    max_data_pending_ = false;
    packet.frames.push_back({SentFrame::kMaxData});
    packet.ack_eliciting = true;
  }
  while (!retire_queue_.empty() && left() >= 9) {
    packet.payload.push_back(0x19);
    put_varint(packet.payload, retire_queue_.front());
    packet.frames.push_back({SentFrame::kRetireCid, false, retire_queue_.front()});
    retire_queue_.erase(retire_queue_.begin());
    packet.ack_eliciting = true;
  }
  if (!retire_queue_.empty()) return;
  // IDs are collected first because reap_stream at the end of the loop may erase entries, which
  // must not happen while the map is being walked.
  std::vector<uint64_t> ids;
  for (const auto& [id, s] : streams) {
    if (s.credit_pending || s.reset == Stream::Pending::kPending || s.stop_sending == Stream::Pending::kPending) {
      ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end());
  for (uint64_t id : ids) {
    if (left() < 27) return;
    Stream& s = streams[id];
    if (s.reset == Stream::Pending::kPending) {
      packet.payload.push_back(0x04);
      put_varint(packet.payload, id);
      put_varint(packet.payload, s.reset_code);
      put_varint(packet.payload, s.reset_final_size);
      s.reset = Stream::Pending::kSent;
      packet.frames.push_back({SentFrame::kResetStream, false, id});
    }
    if (s.stop_sending == Stream::Pending::kPending) {
      packet.payload.push_back(0x05);
      put_varint(packet.payload, id);
      put_varint(packet.payload, s.stop_sending_code);
      s.stop_sending = Stream::Pending::kSent;
      packet.frames.push_back({SentFrame::kStopSending, false, id});
    }
    if (s.credit_pending) {
      // The mark is dropped even when no frame follows: a stream that was stopped here or reset by
      // the peer has no use for more credit.
      s.credit_pending = false;
      if (s.stop_sending == Stream::Pending::kNone && !s.peer_reset) {
        packet.payload.push_back(0x11);
        put_varint(packet.payload, id);
        put_varint(packet.payload, s.receive_limit);
        packet.frames.push_back({SentFrame::kMaxStreamData, false, id});
      }
    }
    packet.ack_eliciting = true;
    // A pending STOP_SENDING keeps a finished stream alive, and it may just have been written. The
    // reference s must not be used after this call.
    reap_stream(id);
  }
}

void Connection::write_crypto(int space, OutPacket& packet, size_t room) {
  SendBuffer& buffer = spaces[space].crypto_send;
  while (room - packet.payload.size() >= 16) {
    const size_t r = room - packet.payload.size();
    // Reserves the type byte, up to 8 bytes of offset and a length of one or two bytes. With 16
    // bytes left this allows 6 bytes of data; from 64 bytes on, one more is kept for the longer
    // length.
    auto chunk = buffer.next_chunk(r - 10 - (r >= 64 ? 1 : 0), ~uint64_t{0}, ~uint64_t{0});
    // An empty chunk must end the loop, as it would make no progress.
    if (!chunk || chunk->length == 0) return;
    packet.payload.push_back(0x06);
    put_varint(packet.payload, chunk->offset);
    put_varint(packet.payload, chunk->length);
    const size_t at = packet.payload.size();
    packet.payload.resize(at + chunk->length);
    buffer.copy(chunk->offset, chunk->length, packet.payload.data() + at);
    packet.frames.push_back({SentFrame::kCrypto, false, 0, chunk->offset, chunk->length});
    packet.ack_eliciting = true;
  }
}

// Shares packets among streams in turn: each packet starts with the stream after the one served
// last, so a large transfer cannot starve the others.
void Connection::write_streams(OutPacket& packet, size_t room) {
  std::vector<uint64_t> ids;
  for (const auto& [id, s] : streams) {
    if (s.send && s.reset == Stream::Pending::kNone) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  // With streams 0, 4 and 8 and 4 served last, the order becomes 8, 0, 4.
  std::rotate(ids.begin(), std::upper_bound(ids.begin(), ids.end(), last_served_stream_), ids.end());
  for (uint64_t id : ids) {
    Stream& s = streams[id];
    while (room - packet.payload.size() >= kMinRoom) {
      const size_t r = room - packet.payload.size();
      // Takes off the type, the ID, the longest offset and the length field. With 100 bytes left
      // and stream 4 that is 100 - 10 - 2 = 88 bytes of data.
      const size_t maximum = r - (1 + varint_size(id) + 8) - (r > 63 ? 2 : 1);
      // Worked out anew for each chunk, because the connection credit is shared and the previous
      // chunk may have used some of it.
      const uint64_t credit = send_limit_ > new_bytes_sent_ ? send_limit_ - new_bytes_sent_ : 0;
      auto chunk = s.send->next_chunk(maximum, credit, s.send_credit);
      if (!chunk) break;
      // Both types carry an explicit offset and length, so further frames can follow; the lowest
      // bit marks the end of the stream.
      packet.payload.push_back(chunk->end ? 0x0f : 0x0e);
      put_varint(packet.payload, id);
      put_varint(packet.payload, chunk->offset);
      put_varint(packet.payload, chunk->length);
      const size_t at = packet.payload.size();
      packet.payload.resize(at + chunk->length);
      s.send->copy(chunk->offset, chunk->length, packet.payload.data() + at);
      packet.frames.push_back({SentFrame::kStream, chunk->end, id, chunk->offset, chunk->length});
      packet.ack_eliciting = true;
      // Repeated bytes were charged against the connection limit when first sent, so only fresh
      // ones count.
      if (chunk->fresh) new_bytes_sent_ += chunk->length;
      last_served_stream_ = id;
      // A chunk without data carries just the end, and nothing more can follow it on this stream.
      if (chunk->length == 0) break;
    }
    if (room - packet.payload.size() < kMinRoom) return;
  }
}

// Decides whether an ACK goes into the packet now or waits for company. An ACK without a deadline,
// or with one that has passed, goes at once; otherwise it travels with other content.
bool Connection::wants_ack_now(Instant now, int space, bool blocked, bool content) const {
  const Space& sp = spaces[space];
  // A probe in the first two spaces repeats the ACK even if none is due, since the earlier one may
  // have been lost.
  const bool candidate = sp.ack_needed || (space != 2 && sp.probes > 0 && !sp.received.empty());
  if (!candidate) return false;
  if (!sp.ack_deadline || *sp.ack_deadline <= now) return true;
  // With the window closed no data can accompany the ACK, so in the application space it waits for
  // its deadline.
  if (blocked) return space != 2;
  return content;
}

// Assembles the packet of one space into `datagram`; false when no more
// packets fit in this datagram.
bool Connection::assemble(Instant now, int space, size_t used, std::vector<OutPacket>& datagram) {
  Space& sp = spaces[space];
  // A phase of 2 means there are no application keys to send with yet. As this is the last space,
  // the datagram ends here; a space skipped on the next line lets the following one have its turn.
  if (space == 2 && key_phase_ == 2) return false;
  if (sp.discarded || (space != 2 && !sp.keys)) return true;
  const size_t pn_length = packet_number_length(sp.next_packet_number, sp.largest_acked);
  const size_t header = header_size(space, pn_length);
  // The first test protects the subtraction in the second from wrapping.
  if (used + header > kRoomLimit || kRoomLimit - used - header < kMinRoom) return false;
  const size_t room = kRoomLimit - used - header;
  // The window must have room for a whole datagram, whatever this packet will hold. Probes are
  // exempt, or a full window could never be cleared after its packets were lost.
  const bool blocked = bytes_in_flight + kMaxDatagram > congestion_window && sp.probes == 0;
  OutPacket packet;
  packet.space = space;
  // The number is only noted here and is used up in seal_packet, so a packet that turns out empty
  // leaves no gap.
  packet.packet_number = sp.next_packet_number;
  packet.pn_length = pn_length;
  packet.header_size = header;
  packet.payload.reserve(room);
  const bool content = has_content(space);
  if (wants_ack_now(now, space, blocked, content)) {
    write_ack(now, space, packet, room);
  } else if (space == 2 && blocked && sp.ack_needed) {
    return false;
  }
  if (!blocked) {
    // Control frames go first, then CRYPTO data, then streams, so bulk data takes just the room
    // that is left.
    if (space == 2 && state == ConnState::kEstablished) write_control_frames(packet, room);
    // Every probe repeats the CRYPTO data not yet acknowledged, not only the
    // first: a server ignores an Initial without the ClientHello, so a lost
    // first probe would otherwise cost a whole, doubled probe time-out.
    if (sp.probes > 0 && !sp.crypto_send.has_pending(~uint64_t{0}, ~uint64_t{0})) {
      sp.crypto_send.retransmit(sp.crypto_send.base, sp.crypto_send.next - sp.crypto_send.base, false);
    }
    write_crypto(space, packet, room);
    if (space == 2 && state == ConnState::kEstablished) write_streams(packet, room);
    if (sp.probes > 0 && !packet.ack_eliciting && packet.payload.size() < room) {
      packet.payload.push_back(0x01);
      packet.ack_eliciting = true;
    }
    // Every ack-eliciting packet sent while probes are due is one of them,
    // whether it carries data or a bare PING: the window holds back the rest.
    if (sp.probes > 0 && packet.ack_eliciting) --sp.probes;
  }
  // An empty packet is dropped but the answer is still true, so that the next space can use the
  // datagram.
  if (packet.payload.empty()) return true;
  datagram.push_back(std::move(packet));
  return true;
}

// Appends one protected packet to the datagram and then records it for recovery. The header is
// written in the clear, the payload sealed with that header as associated data, and the header
// masked last, since the mask is taken from the ciphertext.
bool Connection::seal_packet(Instant now, OutPacket& packet, Bytes& datagram) {
  Space& sp = spaces[packet.space];
  HeaderKey* hp = nullptr;
  PacketKey* key = nullptr;
  if (packet.space == 2) {
    if (key_phase_ == 2) return false;
    hp = hp_send_.get();
    key = send_key_.get();
  } else {
    if (!sp.keys) return false;
    hp = sp.keys->send.header.get();
    key = sp.keys->send.packet.get();
  }
  const size_t start = datagram.size();
  const uint64_t pn = packet.packet_number;
  if (packet.space == 2) {
    datagram.push_back(static_cast<uint8_t>(0x40 | (key_phase_ << 2) | (packet.pn_length - 1)));
    datagram.insert(datagram.end(), dcid_.begin(), dcid_.end());
  } else {
    datagram.push_back(static_cast<uint8_t>(0xc0 | (packet.space == 0 ? 0x00 : 0x20) | (packet.pn_length - 1)));
    datagram.insert(datagram.end(), {0, 0, 0, 1});
    datagram.push_back(static_cast<uint8_t>(dcid_.size()));
    datagram.insert(datagram.end(), dcid_.begin(), dcid_.end());
    datagram.push_back(static_cast<uint8_t>(local_cid_.size()));
    datagram.insert(datagram.end(), local_cid_.begin(), local_cid_.end());
    if (packet.space == 0) {
      put_varint(datagram, retry_token_.size());
      datagram.insert(datagram.end(), retry_token_.begin(), retry_token_.end());
    }
    const uint64_t length = std::min<uint64_t>(packet.pn_length + packet.payload.size() + kTag, 16383);
    // The length is written as a two-byte varint even when one byte would do, because header_size
    // counts two. A length of 1162, or 0x048a, becomes 0x44 0x8a.
    datagram.push_back(static_cast<uint8_t>(0x40 | (length >> 8)));
    datagram.push_back(static_cast<uint8_t>(length));
  }
  const size_t pn_offset = datagram.size() - start;
  // Writes the low bytes of the number, highest first: 0x1234 with a length of 2 gives 0x12 0x34.
  for (size_t i = packet.pn_length; i-- > 0;) datagram.push_back(static_cast<uint8_t>(pn >> (8 * i)));
  const size_t header_length = datagram.size() - start;
  datagram.insert(datagram.end(), packet.payload.begin(), packet.payload.end());
  // Room for the tag must be made before the pointer is taken, as growing the vector may move its
  // storage.
  datagram.resize(datagram.size() + kTag);
  uint8_t* p = datagram.data() + start;
  key->seal(pn, std::span<const uint8_t>(p, header_length),
            std::span<uint8_t>(p + header_length, packet.payload.size()), p + header_length + packet.payload.size());
  // The sample starts 4 bytes after the start of the packet number, whatever its real length,
  // because the receiver does not know that length yet.
  const auto mask = hp->mask(p + pn_offset + 4);
  // A short header hides its five low bits, key phase included; a long header hides four.
  p[0] ^= mask[0] & (packet.space == 2 ? 0x1f : 0x0f);
  for (size_t i = 0; i < packet.pn_length; ++i) p[pn_offset + i] ^= mask[1 + i];
  // Advanced once the number has been used, so that no two packets share a nonce under the same
  // key.
  ++sp.next_packet_number;
  if (packet.space == 2) {
    ++sent_with_key_;
    // on_ack compares against this to learn whether the peer has acknowledged the current key
    // phase.
    if (!phase_first_sent_) phase_first_sent_ = pn;
  }
  // A packet with nothing but an ACK is neither tracked nor counted against the window; padding is
  // enough to make it count.
  const bool recorded = packet.ack_eliciting || packet.padded;
  if (recorded) {
    SentPacket sent{std::move(packet.frames), now, datagram.size() - start, packet.ack_eliciting, true};
    bytes_in_flight += sent.size;
    if (packet.ack_eliciting) {
      sp.last_ack_eliciting_sent = now;
      ++sp.ack_eliciting_in_flight;
      // Only the first ack-eliciting packet while this flag is clear moves the idle deadline, so a
      // run of unanswered probes cannot keep a dead connection open.
      if (!ack_eliciting_sent_since_receive_) {
        ack_eliciting_sent_since_receive_ = true;
        last_activity_ = now;
      }
    }
    sp.sent.emplace(pn, std::move(sent));
  }
  // Sending the first Handshake packet ends the Initial space. An Initial packet earlier in the
  // same datagram is already sealed, and its bytes leave the flight count here.
  if (packet.space == 1 && !spaces[0].discarded) discard_space(0);
  // Must follow the discard, so that the timer no longer considers the dropped Initial packets.
  if (recorded) set_loss_timer(now);
  return true;
}

// Pads the packets of a datagram: every packet number with its payload spans
// at least 4 bytes for the header-protection sample, and a datagram with an
// Initial packet fills 1200 bytes.
static void pad(std::vector<OutPacket>& packets) {
  size_t total = 0;
  bool initial = false;
  for (auto& p : packets) {
    while (p.payload.size() + p.pn_length < 4) {
      p.payload.push_back(0);
      p.padded = true;
    }
    total += packet_size(p);
    initial |= p.space == 0;
  }
  if (initial && total < kMaxDatagram) {
    // The last packet takes all the filler: a datagram of 300 bytes adds 900 zero bytes, each of
    // them a PADDING frame, to its payload.
    packets.back().payload.resize(packets.back().payload.size() + kMaxDatagram - total, 0);
    packets.back().padded = true;
  }
}

// Puts one closing packet for each space that has keys into a single datagram, so that the peer
// can read the close with whichever keys it holds.
void Connection::build_closing(Instant now, DatagramSink& sink) {
  std::vector<OutPacket> packets;
  for (int space = 0; space < 3; ++space) {
    const Space& sp = spaces[space];
    if (sp.discarded || (space == 2 ? key_phase_ == 2 : !sp.keys)) continue;
    OutPacket p;
    p.space = space;
    p.packet_number = sp.next_packet_number;
    p.pn_length = packet_number_length(sp.next_packet_number, sp.largest_acked);
    p.header_size = header_size(space, p.pn_length);
    const auto* reason = reinterpret_cast<const uint8_t*>(error.message.data());
    // An application's code and reason are not revealed before the application keys are in use;
    // the earlier spaces carry a general transport code with no reason.
    if (space != 2 && error.application) {
      put_connection_close(p.payload, false, kApplicationError, {});
    } else {
      put_connection_close(p.payload, error.application, error.code, std::span(reason, error.message.size()));
    }
    packets.push_back(std::move(p));
  }
  // Set before anything can return, so the close is attempted once even if there are no keys or
  // sealing fails.
  state = ConnState::kClosed;
  if (packets.empty()) return;
  pad(packets);
  Bytes datagram;
  for (auto& p : packets) {
    // The closing packets are not recorded for recovery.
    p.ack_eliciting = false;
    p.padded = false;
    if (!seal_packet(now, p, datagram)) return;
  }
  sink.send(datagram);
}

// Called by flush between datagrams. It replaces the packet keys in both directions and leaves the
// header key alone.
void Connection::maybe_update_keys() {
  // Starts a key update well before the AEAD's confidentiality limit, once the
  // handshake is confirmed and the peer acknowledged a packet of this phase.
  if (key_phase_ == 2 || !handshake_confirmed || own_update_unconfirmed_ || !phase_acked_) return;
  if (sent_with_key_ < key_update_after) return;
  // The next keys may already be there. If not, both secrets move on together, so the two
  // directions stay in the same generation.
  if (!next_send_key_) {
    read_secret_ = next_secret(one_rtt_suite_, read_secret_);
    write_secret_ = next_secret(one_rtt_suite_, write_secret_);
    next_receive_key_ = packet_key_from_secret(one_rtt_suite_, read_secret_);
    next_send_key_ = packet_key_from_secret(one_rtt_suite_, write_secret_);
  }
  send_key_ = std::move(next_send_key_);
  // The old receive key is set aside before it is overwritten, so packets of the previous phase
  // that arrive late can still be opened.
  previous_receive_key_ = std::move(receive_key_);
  receive_key_ = std::move(next_receive_key_);
  key_phase_ ^= 1;
  // One past the highest number received so far, or 0 if nothing has arrived.
  phase_first_pn_ = spaces[2].received.empty() ? 0 : spaces[2].received.ranges().back().end;
  own_update_unconfirmed_ = true;
  sent_with_key_ = 0;
  // The new phase starts with no packet sent or acknowledged; seal_packet and on_ack fill these in
  // again, and until then another update is held off.
  phase_first_sent_.reset();
  phase_acked_ = false;
  ++key_updates_;
}

// Sends datagrams until no space has anything left to say or the window holds the rest back. The
// state is looked at again in each round, so an error raised while sending leads to the closing
// datagram or to the end of the loop.
void Connection::flush(DatagramSink& sink, Instant now) {
  for (;;) {
    if (state == ConnState::kClosing) {
      build_closing(now, sink);
      return;
    }
    if (state == ConnState::kClosed) return;
    maybe_update_keys();
    std::vector<OutPacket> packets;
    size_t used = 0;
    for (int space = 0; space < 3; ++space) {
      const size_t before = packets.size();
      if (!assemble(now, space, used, packets)) break;
      // Counts header, payload and tag of the packet just added, so the next space sees the room
      // that really remains.
      if (packets.size() > before) used += packet_size(packets.back());
    }
    if (packets.empty()) return;
    pad(packets);
    datagram_.clear();
    for (auto& p : packets) {
      if (!seal_packet(now, p, datagram_)) {
        close_with_error(transport_error(kInternalError, "packet encryption failed"));
        // A partly built datagram is thrown away, and the next round acts on the new state.
        datagram_.clear();
        break;
      }
    }
    if (datagram_.empty()) continue;
    const int failure = sink.send(datagram_);
    // Before the connection is established, an unreachable port ends the attempt early instead of
    // waiting for the time-out. Other send failures are left to loss detection, like packets lost
    // on the way.
    if (failure && unreachable(failure) && state != ConnState::kEstablished) {
      close_with_error(QuicError{"UDP port unreachable", 0, false, false, false});
    }
  }
}

}  // namespace net::quic

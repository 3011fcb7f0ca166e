// Acknowledgements received, RTT, loss detection, congestion control, probe
// time-outs and the connection's timers.
#include <algorithm>

#include "net/quic_connection.h"

namespace net::quic {
namespace {

using std::chrono::milliseconds;
using std::chrono::microseconds;

// Stands in for the smoothed RTT until the first sample, in loss detection as well as in the probe
// time-out.
constexpr Duration kInitialRtt = milliseconds(333);
// Floor for the loss delay and for the variance term of pto_base, so that a near-zero RTT cannot
// shrink either of them to nothing.
constexpr Duration kGranularity = milliseconds(1);

}  // namespace

// Works in a fixed order: newly acknowledged packets leave sp.sent, the RTT is sampled, their
// frames are credited, and then detect_lost judges the remaining packets with the fresh RTT. The
// timer comes last because it depends on all of that. In this frame f.offset holds the largest
// acknowledged number and f.code the raw ACK delay.
std::optional<QuicError> Connection::on_ack(Instant now, int space, const Frame& f) {
  Space& sp = spaces[space];
  // next_packet_number has not been used yet, so an ACK equal to it is refused too.
  if (f.offset >= sp.next_packet_number) return transport_error(kProtocolViolation, "ACK of an unsent packet");
  sp.largest_acked = std::max(sp.largest_acked.value_or(0), f.offset);
  if (sp.sent.empty()) return std::nullopt;
  std::vector<std::pair<uint64_t, SentPacket>> acked;
  for (const auto& range : f.ranges) {
    // The ordered map is searched from the start of the range, so the cost follows the packets
    // still tracked and not the width the peer claims. A repeated ACK finds nothing here and
    // returns below without touching the RTT or the backoff.
    auto it = sp.sent.lower_bound(range.smallest);
    while (it != sp.sent.end() && it->first <= range.largest) {
      acked.emplace_back(it->first, std::move(it->second));
      it = sp.sent.erase(it);
    }
  }
  if (acked.empty()) return std::nullopt;
  for (const auto& [pn, packet] : acked) {
    // The reported delay belongs to the largest acknowledged packet, so a sample needs that very
    // packet to be newly acknowledged and ack-eliciting.
    if (pn == f.offset && packet.ack_eliciting) rtt_sample(now, packet.sent_at, f.code, space);
  }
  for (const auto& [pn, packet] : acked) {
    if (space == 1) handshake_acked_ = true;
    // A number at or above the first one sealed in this key phase proves that the peer could read
    // the current key; maybe_update_keys waits for this.
    if (space == 2 && phase_first_sent_ && pn >= *phase_first_sent_) phase_acked_ = true;
    on_packet_acked(packet, space);
  }
  detect_lost(now, space);
  // An Initial ACK leaves the backoff in place until the handshake is confirmed, because the
  // server may still be held by its limit on bytes to an unvalidated address.
  if (space != 0 || handshake_confirmed) pto_count = 0;
  set_loss_timer(now);
  return std::nullopt;
}

void Connection::on_packet_acked(const SentPacket& packet, int space) {
  Space& sp = spaces[space];
  if (packet.in_flight) {
    // The clamp keeps the unsigned counter from wrapping below zero.
    bytes_in_flight -= std::min(bytes_in_flight, packet.size);
    // Packets sent before the current recovery period began do not grow the window, since they say
    // nothing about the reduced rate.
    if (!recovery_start || packet.sent_at > *recovery_start) {
      // Below ssthresh the window grows by the bytes acknowledged. Above it growth is about one
      // packet per window: with a window of 12000, a packet of 1200 adds 1200 * 1200 / 12000 = 120
      // bytes.
      if (congestion_window < ssthresh) congestion_window += packet.size;
      else congestion_window += packet.size * 1200 / congestion_window;
    }
  }
  if (packet.ack_eliciting && sp.ack_eliciting_in_flight > 0) --sp.ack_eliciting_in_flight;
  for (const auto& frame : packet.frames) {
    switch (frame.kind) {
      case SentFrame::kCrypto: sp.crypto_send.acknowledge(frame.offset, frame.length); break;
      case SentFrame::kStream: {
        auto it = streams.find(frame.stream_id);
        if (it != streams.end() && it->second.send) {
          it->second.send->acknowledge(frame.offset, frame.length);
          // The end of a stream is tracked apart from its bytes, since a frame may carry the end
          // with no data. Clearing end_lost cancels a resend when an earlier copy had been
          // declared lost.
          if (frame.end) {
            it->second.send->end_acked = true;
            it->second.send->end_lost = false;
          }
        }
        // This acknowledgement may have been the last thing the stream waited for. The call can
        // erase the stream, so the iterator above must not be used after it.
        reap_stream(frame.stream_id);
        break;
      }
      case SentFrame::kResetStream: {
        auto it = streams.find(frame.stream_id);
        if (it != streams.end() && it->second.reset != Stream::Pending::kNone) it->second.reset_acked = true;
        reap_stream(frame.stream_id);
        break;
      }
      default: break;
    }
  }
}

void Connection::rtt_sample(Instant now, Instant sent_at, uint64_t ack_delay, int space) {
  latest_rtt = std::max<Duration>(now - sent_at, Duration{0});
  Duration delay{0};
  if (space == 2) {
    const uint64_t exponent = std::min<uint64_t>(peer_params.ack_delay_exponent, 20);
    // Clamping before the shift keeps a huge delay from losing its high bits. With exponent 3, a
    // field of 100 becomes 800 microseconds.
    const uint64_t micros = std::min<uint64_t>(ack_delay, (uint64_t{1} << 40) >> exponent) << exponent;
    delay = microseconds(std::min<uint64_t>(micros, uint64_t{1} << 40));
    if (handshake_confirmed) delay = std::min<Duration>(delay, peer_max_ack_delay_);
  }
  // The first sample is taken as it is, without subtracting the ACK delay, and half of it becomes
  // the variance.
  if (!smoothed_rtt) {
    min_rtt = latest_rtt;
    smoothed_rtt = latest_rtt;
    rtt_variance = latest_rtt / 2;
    return;
  }
  min_rtt = std::min(min_rtt, latest_rtt);
  // The delay is subtracted only if the result stays at or above min_rtt. With a minimum of 50 ms
  // and a sample of 60 ms, a delay of 8 ms gives 52, while a delay of 15 ms leaves 60.
  const Duration adjusted = latest_rtt >= min_rtt + delay ? latest_rtt - delay : latest_rtt;
  const Duration diff = *smoothed_rtt > adjusted ? *smoothed_rtt - adjusted : adjusted - *smoothed_rtt;
  // The variance must be updated before smoothed_rtt, as diff is measured against the old average.
  // From an average of 100 and a variance of 20, a sample of 60 gives (60 + 40) / 4 = 25 and then
  // (700 + 60) / 8 = 95.
  rtt_variance = (3 * rtt_variance + diff) / 4;
  smoothed_rtt = (7 * *smoothed_rtt + adjusted) / 8;
}

// Considers packets up to the largest acknowledged one. Each is either declared lost by age or by
// distance, or contributes to a rebuilt loss_time, the moment when the earliest survivor will
// count as lost.
void Connection::detect_lost(Instant now, int space) {
  Space& sp = spaces[space];
  if (!sp.largest_acked) return;
  const Duration base = std::max(latest_rtt, smoothed_rtt.value_or(kInitialRtt));
  const Duration loss_delay = std::max<Duration>(base * 9 / 8, kGranularity);
  // Near the clock's epoch the subtraction would go below zero, so no packet is lost by age then.
  const std::optional<Instant> lost_before =
      now.time_since_epoch() >= loss_delay ? std::optional<Instant>(now - loss_delay) : std::nullopt;
  sp.loss_time.reset();
  std::vector<SentPacket> lost;
  for (auto it = sp.sent.begin(); it != sp.sent.end() && it->first <= *sp.largest_acked;) {
    const bool by_time = lost_before && it->second.sent_at <= *lost_before;
    // With 10 as the largest acknowledged, 7 and everything below it is lost at once, while 8 and
    // 9 wait for the time limit.
    const bool by_count = *sp.largest_acked >= it->first + 3;
    if (by_time || by_count) {
      lost.push_back(std::move(it->second));
      it = sp.sent.erase(it);
      continue;
    }
    const Instant when = it->second.sent_at + loss_delay;
    sp.loss_time = sp.loss_time ? std::min(*sp.loss_time, when) : when;
    ++it;
  }
  std::optional<Instant> latest_lost;
  for (const auto& packet : lost) {
    if (packet.in_flight) {
      bytes_in_flight -= std::min(bytes_in_flight, packet.size);
      latest_lost = latest_lost ? std::max(*latest_lost, packet.sent_at) : packet.sent_at;
    }
    if (packet.ack_eliciting && sp.ack_eliciting_in_flight > 0) --sp.ack_eliciting_in_flight;
    for (const auto& frame : packet.frames) on_frame_lost(space, frame);
  }
  // A batch of losses causes one congestion event, judged by the send time of its newest in-flight
  // packet.
  if (latest_lost) congestion_event(now, *latest_lost);
}

void Connection::congestion_event(Instant now, Instant latest_lost_sent) {
  // Losses among packets sent up to the start of recovery belong to a reduction already made, so
  // the window is not halved again for them.
  if (recovery_start && latest_lost_sent <= *recovery_start) return;
  recovery_start = now;
  // The window never falls below two datagrams of 1200 bytes. Setting ssthresh to the same value
  // makes later growth linear.
  congestion_window = std::max<uint64_t>(congestion_window / 2, 2400);
  ssthresh = congestion_window;
}

// Sends nothing itself: it marks the content as pending, and the write functions later build a new
// frame from the values current at that time.
void Connection::on_frame_lost(int space, const SentFrame& frame) {
  auto stream = [&]() -> Stream* {
    auto it = streams.find(frame.stream_id);
    return it == streams.end() ? nullptr : &it->second;
  };
  switch (frame.kind) {
    case SentFrame::kCrypto: spaces[space].crypto_send.retransmit(frame.offset, frame.length, false); break;
    case SentFrame::kStream: {
      Stream* s = stream();
      // Once a reset is under way, lost stream data is no longer repeated.
      if (s && s->send && s->reset == Stream::Pending::kNone) s->send->retransmit(frame.offset, frame.length, frame.end);
      break;
    }
    case SentFrame::kMaxData: max_data_pending_ = true; break;
    case SentFrame::kMaxStreamData: {
      Stream* s = stream();
      // This may also clear the flag: a stream whose final size is known needs no more credit.
      if (s) s->credit_pending = s->receive && !s->receive->final_size;
      break;
    }
    case SentFrame::kResetStream: {
      Stream* s = stream();
      if (s && s->reset != Stream::Pending::kNone && !s->reset_acked) s->reset = Stream::Pending::kPending;
      break;
    }
    case SentFrame::kStopSending: {
      Stream* s = stream();
      if (s && s->stop_sending != Stream::Pending::kNone && !s->peer_reset && s->receive && !s->receive->finished()) {
        s->stop_sending = Stream::Pending::kPending;
      }
      break;
    }
    case SentFrame::kRetireCid:
      // For this kind of frame stream_id holds the queued connection ID number, not a stream.
      if (retire_queue_.size() < 64) retire_queue_.push_back(frame.stream_id);
      break;
  }
}

Duration Connection::pto_base() const {
  const Duration srtt = smoothed_rtt.value_or(kInitialRtt);
  // Without a sample the result is 333 + 666 = 999 ms.
  const Duration var4 = smoothed_rtt ? 4 * rtt_variance : 2 * kInitialRtt;
  return srtt + std::max(var4, kGranularity);
}

std::optional<std::pair<Instant, int>> Connection::pto_time_and_space(Instant now) const {
  // The cap limits the backoff factor to 65536, which keeps the multiplication in range however
  // often the timer fires.
  const uint32_t shift = std::min<uint32_t>(pto_count, 16);
  const Duration duration = pto_base() * (uint64_t{1} << shift);
  const bool any = std::any_of(spaces.begin(), spaces.end(), [](const Space& s) { return s.ack_eliciting_in_flight > 0; });
  // With nothing in flight the time runs from now, and the probe goes to the Handshake space once
  // it has keys, otherwise to the Initial space.
  if (!any) return std::make_pair(now + duration, spaces[1].keys ? 1 : 0);
  std::optional<std::pair<Instant, int>> best;
  for (int i = 0; i < 3; ++i) {
    const Space& sp = spaces[i];
    if (sp.ack_eliciting_in_flight == 0 || !sp.last_ack_eliciting_sent) continue;
    Instant t = *sp.last_ack_eliciting_sent + duration;
    if (i == 2) {
      // Application data does not drive the probe timer before the handshake is confirmed, since
      // the peer may be unable to acknowledge it yet.
      if (!handshake_confirmed) continue;
      t += peer_max_ack_delay_ * (uint64_t{1} << shift);
    }
    if (!best || t < best->first) best = std::make_pair(t, i);
  }
  return best;
}

// A pending loss time takes precedence over the probe time-out, even when the latter would come
// sooner.
void Connection::set_loss_timer(Instant now) {
  std::optional<Instant> earliest;
  for (const auto& sp : spaces) {
    if (sp.loss_time && (!earliest || *sp.loss_time < *earliest)) earliest = sp.loss_time;
  }
  if (earliest) {
    loss_timer_ = earliest;
    return;
  }
  const bool any = std::any_of(spaces.begin(), spaces.end(), [](const Space& s) { return s.ack_eliciting_in_flight > 0; });
  // The timer stays armed with nothing in flight until a Handshake packet is acknowledged: a
  // server that has reached its amplification limit can send no more until it hears from the
  // client.
  if (any || (!handshake_confirmed && !handshake_acked_)) {
    auto pto = pto_time_and_space(now);
    loss_timer_ = pto ? std::optional<Instant>(pto->first) : std::nullopt;
    return;
  }
  loss_timer_.reset();
}

void Connection::on_loss_timer(Instant now) {
  std::optional<std::pair<Instant, int>> earliest;
  for (int i = 0; i < 3; ++i) {
    const auto& t = spaces[i].loss_time;
    if (t && (!earliest || *t < earliest->first)) earliest = std::make_pair(*t, i);
  }
  if (earliest && earliest->first <= now) {
    detect_lost(now, earliest->second);
    set_loss_timer(now);
    return;
  }
  const bool any = std::any_of(spaces.begin(), spaces.end(), [](const Space& s) { return s.ack_eliciting_in_flight > 0; });
  if (!any) {
    spaces[spaces[1].keys ? 1 : 0].probes = 1;
  } else if (auto pto = pto_time_and_space(now)) {
    Space& sp = spaces[pto->second];
    sp.probes = 2;
    // Data is queued again but the packets stay in sp.sent and in flight. A late ACK still counts,
    // and a probe time-out alone does not reduce the window.
    for (const auto& [pn, packet] : sp.sent) {
      for (const auto& frame : packet.frames) {
        if (frame.kind == SentFrame::kCrypto || frame.kind == SentFrame::kStream) on_frame_lost(pto->second, frame);
      }
    }
  }
  ++pto_count;
  set_loss_timer(now);
}

void Connection::discard_space(int space) {
  Space& sp = spaces[space];
  if (sp.discarded) return;
  // These packets can no longer be acknowledged or declared lost, so their bytes must leave the
  // flight count before the records are dropped.
  for (const auto& [pn, packet] : sp.sent) {
    if (packet.in_flight) bytes_in_flight -= std::min(bytes_in_flight, packet.size);
  }
  // The packet number survives the reset, so the counter does not start again from zero.
  const uint64_t next = sp.next_packet_number;
  sp = Space{};
  sp.next_packet_number = next;
  sp.discarded = true;
  pto_count = 0;
}

Instant Connection::idle_deadline() const {
  // The idle time is at least three probe time-outs plus ACK delays, which leaves a slow path time
  // to answer.
  const Duration floor = 3 * (pto_base() + peer_max_ack_delay_);
  return last_activity_ + std::max(idle_timeout_, floor);
}

std::optional<Instant> Connection::next_deadline() const {
  if (state == ConnState::kClosing || state == ConnState::kClosed) return std::nullopt;
  Instant d = idle_deadline();
  if (loss_timer_) d = std::min(d, *loss_timer_);
  if (spaces[2].ack_needed && spaces[2].ack_deadline) d = std::min(d, *spaces[2].ack_deadline);
  if (state == ConnState::kHandshaking) d = std::min(d, created_ + handshake_timeout_);
  return d;
}

// Deadlines are tested in order of severity and a call made too early does nothing. An expired ACK
// deadline is not handled here; the next flush notices it through wants_ack_now.
void Connection::on_timer(Instant now) {
  if (state != ConnState::kHandshaking && state != ConnState::kEstablished) return;
  if (now >= idle_deadline()) {
    close_with_error(QuicError{"idle timeout", 0, false, false, false});
  } else if (state == ConnState::kHandshaking && now >= created_ + handshake_timeout_) {
    close_with_error(QuicError{"handshake timed out", 0, false, true, false});
  } else if (loss_timer_ && *loss_timer_ <= now) {
    on_loss_timer(now);
  }
}

}  // namespace net::quic

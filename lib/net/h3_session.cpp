#include "net/h3_session.h"

#include <algorithm>

#include "net/quic_wire.h"

namespace net::h3 {

namespace {

enum StreamType : uint64_t { kControlStream = 0x00, kPushStream = 0x01, kEncoderStream = 0x02, kDecoderStream = 0x03 };

enum Setting : uint64_t { kQpackMaxTableCapacity = 0x01, kMaxFieldSectionSize = 0x06, kQpackBlockedStreams = 0x07 };

constexpr size_t kMaxSettingsPerFrame = 65;
// The QPACK decoder stream's instructions carry at most eight continuation
// bytes; a longer integer is refused.
constexpr size_t kMaxInstructionContinuations = 8;
constexpr size_t kMaxUnfinishedInstruction = 11;

std::optional<ConnectionError> fail(uint64_t code, std::string reason) {
  return ConnectionError{code, std::move(reason)};
}

bool is_http2_only_frame(uint64_t type) { return type == 0x02 || type == 0x06 || type == 0x08 || type == 0x09; }

}  // namespace

std::optional<uint64_t> read_varint(std::span<const uint8_t> data, size_t& pos) {
  quic::Reader reader{data, pos};
  auto value = reader.varint();
  if (value) pos = reader.pos;
  return value;
}

void put_varint(std::vector<uint8_t>& out, uint64_t value) { quic::put_varint(out, value); }

void put_frame_header(std::vector<uint8_t>& out, uint64_t type, uint64_t length) {
  put_varint(out, type);
  put_varint(out, length);
}

std::vector<uint8_t> control_stream_preface() {
  // The field section size goes out as a four-byte integer, as many servers
  // expect of a fixed preface.
  return {kControlStream, kSettings, 9,    kQpackMaxTableCapacity, 0, kMaxFieldSectionSize, 0x80, 0x04, 0x00, 0x00,
          kQpackBlockedStreams, 0};
}

std::optional<ConnectionError> UniStreamHandler::on_data(uint64_t stream_id, std::span<const uint8_t> bytes,
                                                         bool end) {
  auto found = streams_.find(stream_id);
  State state = found == streams_.end() ? State{Pending{}} : std::move(found->second);
  if (found != streams_.end()) streams_.erase(found);

  if (auto* pending = std::get_if<Pending>(&state)) {
    size_t used = 0;
    while (used < bytes.size()) {
      pending->type_bytes.push_back(bytes[used++]);
      if (pending->type_bytes.size() == varint_length(pending->type_bytes[0])) break;
    }
    if (!pending->type_bytes.empty() && pending->type_bytes.size() == varint_length(pending->type_bytes[0])) {
      size_t pos = 0;
      const uint64_t type = *read_varint(pending->type_bytes, pos);
      if (auto error = start_stream(stream_id, type, state)) return error;
    }
    bytes = bytes.subspan(used);
  }
  if (auto* control = std::get_if<Control>(&state)) {
    if (auto error = on_control(*control, bytes)) return error;
  } else if (std::holds_alternative<Encoder>(state)) {
    // Only "Set Dynamic Table Capacity 0" fits a table of capacity 0.
    if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0x20; })) {
      return fail(kQpackEncoderStreamError, "dynamic table use on the QPACK encoder stream");
    }
  } else if (auto* decoder = std::get_if<Decoder>(&state)) {
    if (auto error = on_decoder(*decoder, bytes)) return error;
  }

  const bool critical = std::holds_alternative<Control>(state) || std::holds_alternative<Encoder>(state) ||
                        std::holds_alternative<Decoder>(state);
  if (end && critical) return fail(kClosedCriticalStream, "critical stream closed");
  if (!end) streams_.emplace(stream_id, std::move(state));
  return std::nullopt;
}

std::optional<ConnectionError> UniStreamHandler::on_reset(uint64_t stream_id) {
  if (stream_id == control_id_ || stream_id == encoder_id_ || stream_id == decoder_id_) {
    return fail(kClosedCriticalStream, "critical stream reset");
  }
  streams_.erase(stream_id);
  return std::nullopt;
}

std::optional<ConnectionError> UniStreamHandler::start_stream(uint64_t stream_id, uint64_t type, State& state) {
  auto claim = [&](std::optional<uint64_t>& slot) -> std::optional<ConnectionError> {
    if (slot) return fail(kStreamCreationError, "duplicate critical stream");
    slot = stream_id;
    return std::nullopt;
  };
  switch (type) {
    case kControlStream:
      state = Control{};
      return claim(control_id_);
    case kPushStream:
      // The client never allows pushes (it sends no MAX_PUSH_ID).
      return fail(kIdError, "push stream without MAX_PUSH_ID");
    case kEncoderStream:
      state = Encoder{};
      return claim(encoder_id_);
    case kDecoderStream:
      state = Decoder{};
      return claim(decoder_id_);
    default:
      state = Ignored{};
      return std::nullopt;
  }
}

std::optional<ConnectionError> UniStreamHandler::on_control(Control& control, std::span<const uint8_t> bytes) {
  const size_t dropped = static_cast<size_t>(std::min<uint64_t>(control.skip, bytes.size()));
  control.skip -= dropped;
  control.buffer.insert(control.buffer.end(), bytes.begin() + dropped, bytes.end());
  size_t pos = 0;
  for (;;) {
    size_t at = pos;
    auto type = read_varint(control.buffer, at);
    auto length = type ? read_varint(control.buffer, at) : std::nullopt;
    if (!length) break;
    {
      std::lock_guard lock(session_->mutex_);
      if (*type != kSettings && !session_->facts_.settings_received) {
        return fail(kMissingSettings, "control stream must start with SETTINGS");
      }
    }
    if (*type == kSettings || *type == kGoaway) {
      if (*length > kMaxControlFrame) return fail(kExcessiveLoad, "control frame too large");
      if (control.buffer.size() - at < *length) break;
      auto payload = std::span<const uint8_t>(control.buffer).subspan(at, static_cast<size_t>(*length));
      if (auto error = on_control_frame(*type, payload)) return error;
      pos = at + payload.size();
      continue;
    }
    if (*type == kData || *type == kHeaders || is_http2_only_frame(*type) || *type == kPushPromise ||
        *type == kMaxPushId) {
      return fail(kFrameUnexpected, "frame not allowed on the control stream");
    }
    if (*type == kCancelPush) return fail(kIdError, "CANCEL_PUSH without MAX_PUSH_ID");
    // Unknown and reserved frames are skipped: what is buffered of them goes
    // now, the rest as it arrives.
    const uint64_t held = std::min<uint64_t>(*length, control.buffer.size() - at);
    control.skip = *length - held;
    pos = at + static_cast<size_t>(held);
  }
  control.buffer.erase(control.buffer.begin(), control.buffer.begin() + static_cast<ptrdiff_t>(pos));
  return std::nullopt;
}

std::optional<ConnectionError> UniStreamHandler::on_control_frame(uint64_t type, std::span<const uint8_t> payload) {
  return type == kSettings ? on_settings(payload) : on_goaway(payload);
}

std::optional<ConnectionError> UniStreamHandler::on_settings(std::span<const uint8_t> payload) {
  std::lock_guard lock(session_->mutex_);
  Session::Facts& facts = session_->facts_;
  if (facts.settings_received) return fail(kFrameUnexpected, "second SETTINGS frame");
  std::vector<uint64_t> seen;
  std::optional<uint64_t> field_section_size;
  size_t pos = 0;
  while (pos < payload.size()) {
    auto id = read_varint(payload, pos);
    auto value = id ? read_varint(payload, pos) : std::nullopt;
    if (!value) return fail(kFrameError, "truncated SETTINGS");
    if (seen.size() == kMaxSettingsPerFrame || std::find(seen.begin(), seen.end(), *id) != seen.end()) {
      return fail(kSettingsError, "duplicate setting");
    }
    seen.push_back(*id);
    if (*id >= 0x02 && *id <= 0x05) return fail(kSettingsError, "HTTP/2 setting in HTTP/3");
    if (*id == kMaxFieldSectionSize) field_section_size = *value;
  }
  facts.max_field_section_size = field_section_size;
  facts.settings_received = true;
  return std::nullopt;
}

std::optional<ConnectionError> UniStreamHandler::on_goaway(std::span<const uint8_t> payload) {
  size_t pos = 0;
  auto id = read_varint(payload, pos);
  if (!id || pos != payload.size()) return fail(kFrameError, "bad GOAWAY");
  std::lock_guard lock(session_->mutex_);
  Session::Facts& facts = session_->facts_;
  if (*id % 4 != 0 || (facts.goaway_id && *id > *facts.goaway_id)) return fail(kIdError, "bad GOAWAY stream ID");
  facts.goaway_id = *id;
  return std::nullopt;
}

std::optional<ConnectionError> UniStreamHandler::on_decoder(Decoder& decoder, std::span<const uint8_t> bytes) {
  decoder.buffer.insert(decoder.buffer.end(), bytes.begin(), bytes.end());
  size_t pos = 0;
  while (pos < decoder.buffer.size()) {
    const uint8_t first = decoder.buffer[pos];
    // A table of capacity 0 is never acknowledged into: only Stream
    // Cancellation (pattern 01) can come.
    if ((first & 0xC0) != 0x40) return fail(kQpackDecoderStreamError, "unexpected QPACK decoder instruction");
    size_t end = pos + 1;
    if ((first & 0x3F) == 0x3F) {
      for (size_t continuations = 1;; ++continuations) {
        if (continuations > kMaxInstructionContinuations) {
          return fail(kQpackDecoderStreamError, "integer too long");
        }
        if (end >= decoder.buffer.size()) {
          if (decoder.buffer.size() - pos >= kMaxUnfinishedInstruction) {
            return fail(kQpackDecoderStreamError, "integer too long");
          }
          end = 0;
          break;
        }
        if ((decoder.buffer[end++] & 0x80) == 0) break;
      }
      if (end == 0) break;
    }
    pos = end;
  }
  decoder.buffer.erase(decoder.buffer.begin(), decoder.buffer.begin() + static_cast<ptrdiff_t>(pos));
  return std::nullopt;
}

}  // namespace net::h3

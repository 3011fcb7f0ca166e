/*
 * Turns WebM bytes that arrive in pieces of any size into an initialization event and frame
 * events. WebmParser::parse appends the bytes to input_, calls step until an element is incomplete
 * or an error comes up, then drops the consumed prefix. step first finishes a pending skip, then
 * closes a used-up cluster, then reads one element header and hands it to in_cluster or top_level.
 * The EBML header has to come first and Tracks before the first Cluster. A frame whose duration is
 * unknown waits in its track until the next frame of that track or the end of the cluster.
 */
#include "media/webm_parser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/utf.h"

namespace media::mse {
namespace {

// IDs are written with their length marker bits, just as read_element_header returns them, so 0xA3
// is a one-byte ID and 0x4282 a two-byte one.
enum : uint32_t {
  kEbml = 0x1A45DFA3, kDocType = 0x4282, kSegment = 0x18538067, kInfo = 0x1549A966, kTimecodeScale = 0x2AD7B1,
  kDuration = 0x4489, kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackType = 0x83,
  kCodecId = 0x86, kCodecPrivate = 0x63A2, kDefaultDuration = 0x23E383, kContentEncodings = 0x6D80,
  kVideo = 0xE0, kPixelWidth = 0xB0, kPixelHeight = 0xBA, kAudio = 0xE1, kSamplingFrequency = 0xB5,
  kChannels = 0x9F, kCluster = 0x1F43B675, kTimecode = 0xE7, kSimpleBlock = 0xA3, kBlockGroup = 0xA0,
  kBlock = 0xA1, kBlockDuration = 0x9B, kReferenceBlock = 0xFB, kCues = 0x1C53BB6B, kAttachments = 0x1941A469,
  kChapters = 0x1043A770, kSeekHead = 0x114D9B74, kTags = 0x1254C367, kCrc32 = 0xBF, kVoid = 0xEC,
};

// Times stay within 62 bits so that later sums and differences fit int64_t: kTimeMax + kTimeMax is
// 2^63 - 2, and kTimeMax - kTimeMin is 2^63 - 1.
constexpr int64_t kTimeMin = -(int64_t{1} << 62);
constexpr int64_t kTimeMax = (int64_t{1} << 62) - 1;

// These IDs end a cluster of unknown size and are an error inside one of known size. kCrc32 and
// kVoid are left out because they may also stand inside a cluster, where in_cluster skips them.
bool is_top_level(uint32_t id) {
  switch (id) {
    case kEbml: case kSegment: case kInfo: case kTracks: case kCluster: case kCues: case kAttachments:
    case kChapters: case kSeekHead: case kTags: return true;
    default: return false;
  }
}

std::string hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

// A variable-size integer: its value without the marker bit and its length;
// none with `error` unset when the bytes end first.
std::optional<std::pair<uint64_t, size_t>> read_vint(std::span<const uint8_t> bytes, std::optional<std::string>& error) {
  if (bytes.empty()) return std::nullopt;
  // A zero byte has no marker bit, so the length would come out as nine bytes, more than the eight
  // allowed.
  if (bytes[0] == 0) {
    error = "WebM: invalid variable-size integer";
    return std::nullopt;
  }
  // The leading zeros give the length: 0x40 has one, so the integer takes two bytes. The mask
  // below then removes the marker, and 0x40 0x02 reads as 2.
  size_t length = static_cast<size_t>(std::countl_zero(bytes[0])) + 1;
  if (bytes.size() < length) return std::nullopt;
  uint64_t v = bytes[0] & (0xFFu >> length);
  for (size_t i = 1; i < length; ++i) v = (v << 8) | bytes[i];
  return std::pair{v, length};
}

// The body is a view into the parsed bytes, not a copy, so it must not outlive them.
struct Child {
  uint32_t id = 0;
  std::span<const uint8_t> body;
};

// Splits one level of an element that is already whole; nested masters need another call on their
// body. Children are appended to `out` in stream order, and those read before an error stay there.
std::optional<std::string> parse_children(std::span<const uint8_t> body, std::vector<Child>& out) {
  size_t at = 0;
  while (at < body.size()) {
    std::optional<std::string> error;
    auto h = webm::read_element_header(body.subspan(at), error);
    if (error) return error;
    // The body is complete, so a header cut short here is an error and not a reason to wait for
    // more bytes.
    if (!h) return "WebM: truncated element";
    if (!h->size) return "WebM: unknown size inside an element";
    // The size is compared with what is left, not added to the position, so a huge size cannot
    // wrap around. The header was read from these same bytes, which keeps the subtraction from
    // going below zero.
    if (*h->size > body.size() - at - h->length) return "WebM: truncated element";
    out.push_back(Child{h->id, body.subspan(at + h->length, static_cast<size_t>(*h->size))});
    at += h->length + static_cast<size_t>(*h->size);
  }
  return std::nullopt;
}

// With duplicates the first child wins. The pointer goes into the vector and holds as long as that
// is not changed.
const Child* find(const std::vector<Child>& children, uint32_t id) {
  for (const auto& c : children) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Big-endian, with an empty body reading as 0. More than eight bytes would shift the top ones out,
// hence the limit.
std::optional<std::string> read_uint(std::span<const uint8_t> body, uint64_t& out) {
  if (body.size() > 8) return "WebM: integer too long";
  out = 0;
  for (uint8_t b : body) out = (out << 8) | b;
  return std::nullopt;
}

// A big-endian float of 0, 4 or 8 bytes, where an empty body means 0. NaN and infinity pass
// through, so the callers test for them.
std::optional<std::string> read_float(std::span<const uint8_t> body, double& out) {
  uint64_t bits = 0;
  for (uint8_t b : body) bits = (bits << 8) | b;
  if (body.empty()) {
    out = 0;
  } else if (body.size() == 4) {
    out = std::bit_cast<float>(static_cast<uint32_t>(bits));
  } else if (body.size() == 8) {
    out = std::bit_cast<double>(bits);
  } else {
    return "WebM: bad float";
  }
  return std::nullopt;
}

// An unsigned child, `fallback` when absent.
std::optional<std::string> uint_child(const std::vector<Child>& kids, uint32_t id, uint64_t fallback,
                                      uint64_t& out, bool* present = nullptr) {
  // The fallback stands in for a missing child only; a child that is there with an empty body
  // gives 0. `present` lets the caller tell a missing child from a zero one.
  const Child* c = find(kids, id);
  if (present) *present = c != nullptr;
  if (!c) {
    out = fallback;
    return std::nullopt;
  }
  return read_uint(c->body, out);
}

// value × TimecodeScale / 1000 microseconds, clamped.
int64_t scaled_micros(__int128 value, uint64_t scale) {
  // Multiplying before dividing keeps the part of the scale below a microsecond: value 2 at scale
  // 1500 gives 3, not 2. At the default scale of 1'000'000 one unit is 1000 microseconds.
  __int128 v = value * static_cast<__int128>(scale) / 1000;
  return static_cast<int64_t>(std::clamp<__int128>(v, kTimeMin, kTimeMax));
}

std::optional<Codec> codec_for(std::string_view id) {
  static constexpr std::pair<std::string_view, Codec> kCodecs[] = {
      {"V_VP8", Codec::Vp8},    {"V_VP9", Codec::Vp9},       {"V_AV1", Codec::Av1},
      {"V_MPEG4/ISO/AVC", Codec::H264}, {"V_MPEGH/ISO/HEVC", Codec::H265}, {"A_OPUS", Codec::Opus},
      {"A_VORBIS", Codec::Vorbis}, {"A_FLAC", Codec::Flac}, {"A_MPEG/L3", Codec::Mp3}};
  for (auto [name, codec] : kCodecs) {
    if (id == name) return codec;
  }
  // AAC is matched by prefix, since its ID may carry a profile suffix; the IDs in the table must
  // match exactly.
  if (id.starts_with("A_AAC")) return Codec::Aac;
  return std::nullopt;
}

// One TrackEntry on its way through on_tracks: `track` stays in the parser as its running state,
// `config` goes out in the initialization event. When `ignored` is set, the other two are not
// filled in.
struct Entry {
  WebmTrack track;
  TrackConfig config;
  bool ignored = false;
};

std::optional<std::string> read_track_entry(std::span<const uint8_t> body, Entry& out) {
  std::vector<Child> kids;
  if (auto e = parse_children(body, kids)) return e;
  uint64_t number = 0, type = 0;
  bool has_number = false, has_type = false;
  if (auto e = uint_child(kids, kTrackNumber, 0, number, &has_number)) return e;
  if (!has_number) return "WebM: track without a number";
  if (auto e = uint_child(kids, kTrackType, 0, type, &has_type)) return e;
  // Tracks that are neither video (1) nor audio (2), such as subtitles, are passed over. This
  // comes before the codec checks, so their codecs cannot make the whole segment fail.
  if (!has_type || (type != 1 && type != 2)) {
    out.ignored = true;
    return std::nullopt;
  }
  bool video = type == 1;
  if (find(kids, kContentEncodings)) return "WebM: encrypted or compressed tracks are not supported";
  std::string codec_id;
  if (const Child* c = find(kids, kCodecId)) {
    // The ID ends up in error messages, so it is made valid UTF-8 first. Trailing NUL padding is
    // then removed, as it would defeat the exact comparison in codec_for.
    codec_id = base::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(c->body.data()), c->body.size()));
    while (!codec_id.empty() && codec_id.back() == '\0') codec_id.pop_back();
  }
  auto codec = codec_for(codec_id);
  if (!codec) return "WebM: unsupported codec " + codec_id;
  if (is_video(*codec) != video) return "WebM: codec " + codec_id + " in a track of the wrong type";
  TrackConfig& config = out.config;
  config.track_id = number;
  config.is_video = video;
  config.codec = *codec;
  if (const Child* c = find(kids, kCodecPrivate)) config.codec_private.assign(c->body.begin(), c->body.end());
  uint64_t default_ns = 0;
  if (auto e = uint_child(kids, kDefaultDuration, 0, default_ns)) return e;
  // Nanoseconds become microseconds, so 20'833'333 is stored as 20'833. A zero or missing value
  // leaves the default unset, and on_block then has to find the duration in another way.
  if (default_ns != 0) out.track.default_duration = default_ns / 1000;
  out.track.largest_duration = default_ns / 1000;
  if (const Child* v = find(kids, kVideo)) {
    std::vector<Child> vk;
    if (auto e = parse_children(v->body, vk)) return e;
    uint64_t w = 0, h = 0;
    if (auto e = uint_child(vk, kPixelWidth, 0, w)) return e;
    if (auto e = uint_child(vk, kPixelHeight, 0, h)) return e;
    // Oversized dimensions are capped, not refused, and a missing one reads as 0.
    config.width = static_cast<uint32_t>(std::min<uint64_t>(w, 65'535));
    config.height = static_cast<uint32_t>(std::min<uint64_t>(h, 65'535));
  }
  if (const Child* a = find(kids, kAudio)) {
    std::vector<Child> ak;
    if (auto e = parse_children(a->body, ak)) return e;
    // 8000 Hz and one channel apply when the Audio element is there but leaves them out. Without
    // an Audio element the config keeps its own initial values.
    double rate = 8000;
    if (const Child* f = find(ak, kSamplingFrequency)) {
      if (auto e = read_float(f->body, rate)) return e;
    }
    uint64_t channels = 1;
    if (auto e = uint_child(ak, kChannels, 1, channels)) return e;
    // Converting NaN, infinity or an out-of-range double to an integer is undefined, so the rate
    // is tested and clamped before the cast.
    config.sample_rate = std::isfinite(rate) ? static_cast<uint32_t>(std::clamp(rate, 0.0, 1'000'000.0)) : 0;
    config.channels = static_cast<uint32_t>(std::min<uint64_t>(channels, 255));
  }
  out.track.number = number;
  out.track.is_video = video;
  out.track.codec = *codec;
  return std::nullopt;
}

}  // namespace

namespace webm {

std::optional<ElementHeader> read_element_header(std::span<const uint8_t> bytes, std::optional<std::string>& error) {
  if (bytes.empty()) return std::nullopt;
  // A first byte below 0x10 would mean an ID of more than four bytes, which does not fit the
  // 32-bit `id`.
  if (bytes[0] < 0x10) {
    error = "WebM: invalid element ID";
    return std::nullopt;
  }
  size_t id_length = static_cast<size_t>(std::countl_zero(bytes[0])) + 1;
  if (bytes.size() < id_length) return std::nullopt;
  ElementHeader h;
  // Unlike in read_vint, the marker bits stay in the value, because the ID constants include them.
  for (size_t i = 0; i < id_length; ++i) h.id = (h.id << 8) | bytes[i];
  auto size = read_vint(bytes.subspan(id_length), error);
  if (!size) return std::nullopt;
  auto [value, size_length] = *size;
  // A size with all its value bits set means unknown: the single byte 0xFF gives 127, which equals
  // 2^7 - 1. `size` is then left empty.
  uint64_t all_ones = size_length == 8 ? (uint64_t{1} << 56) - 1 : (uint64_t{1} << (7 * size_length)) - 1;
  if (value != all_ones) h.size = value;
  h.length = id_length + size_length;
  return h;
}

std::optional<std::string> split_lacing(std::span<const uint8_t> payload, int lacing,
                                        std::vector<std::span<const uint8_t>>& frames) {
  constexpr const char* kBad = "WebM: bad lacing";
  if (payload.empty()) return kBad;
  // The first byte holds the number of frames less one. The last frame's size is not stored, so
  // `sizes` gets count - 1 entries and the last frame takes whatever is left.
  size_t count = size_t{payload[0]} + 1;
  size_t at = 1;
  std::vector<uint64_t> sizes;
  if (lacing == 2) {
    size_t rest = payload.size() - 1;
    // All frames are equally long, so the rest must divide evenly: 12 bytes after a count byte of
    // 2 make three frames of 4 bytes.
    if (rest % count != 0) return kBad;
    sizes.assign(count - 1, rest / count);
  } else if (lacing == 1) {
    // Each size is a sum of bytes that ends with the first one below 255: 255, 45 is 300. An exact
    // 255 is therefore written as 255, 0.
    for (size_t i = 0; i + 1 < count; ++i) {
      uint64_t size = 0;
      while (true) {
        if (at >= payload.size()) return kBad;
        uint8_t b = payload[at++];
        size += b;
        if (b != 255) break;
      }
      sizes.push_back(size);
    }
  } else {
    if (count > 1) {
      std::optional<std::string> error;
      auto first = read_vint(payload.subspan(at), error);
      if (error) return error;
      if (!first) return kBad;
      at += first->second;
      sizes.push_back(first->first);
      int64_t previous = static_cast<int64_t>(std::min<uint64_t>(first->first, uint64_t{1} << 62));
      for (size_t i = 1; i + 1 < count; ++i) {
        auto raw = read_vint(payload.subspan(at), error);
        if (error) return error;
        if (!raw) return kBad;
        at += raw->second;
        // Sizes after the first are stored as differences, shifted by a bias to make them
        // unsigned. For one byte the bias is 63, so after a frame of 100 bytes a raw 60 means -3,
        // which makes the next frame 97 bytes.
        int64_t bias = (int64_t{1} << (7 * raw->second - 1)) - 1;
        int64_t next = 0;
        if (__builtin_add_overflow(previous, static_cast<int64_t>(raw->first) - bias, &next) || next < 0) return kBad;
        sizes.push_back(static_cast<uint64_t>(next));
        previous = next;
      }
    }
  }
  frames.clear();
  for (uint64_t size : sizes) {
    // The stored sizes come from the stream and are checked one by one against the bytes left, so
    // `at` does not pass the end and the subtraction cannot wrap.
    if (size > payload.size() - at) return kBad;
    frames.push_back(payload.subspan(at, static_cast<size_t>(size)));
    at += static_cast<size_t>(size);
  }
  frames.push_back(payload.subspan(at));
  return std::nullopt;
}

uint64_t opus_packet_duration(std::span<const uint8_t> packet) {
  if (packet.empty()) return 0;
  uint8_t t = packet[0];
  // The top five bits of the first byte choose the frame length and the low two say how the frames
  // are counted. The result is in microseconds.
  unsigned c = t >> 3;
  uint64_t frame = 0;
  if (c >= 16) {
    static constexpr uint64_t kCelt[] = {2'500, 5'000, 10'000, 20'000};
    frame = kCelt[c & 3];
  } else if (c >= 12) {
    frame = (c & 1) ? 20'000 : 10'000;
  } else {
    static constexpr uint64_t kSilk[] = {10'000, 20'000, 40'000, 60'000};
    frame = kSilk[c & 3];
  }
  // Count code 0 is one frame, 1 and 2 are two, and 3 takes the count from the low six bits of the
  // second byte. With first byte 0xFF and second byte 3 that is three frames of 20'000, so 60'000.
  // A missing second byte gives 0.
  uint64_t frames = (t & 3) == 0 ? 1 : (t & 3) < 3 ? 2 : (packet.size() > 1 ? packet[1] & 0x3F : 0);
  return frame * frames;
}

}  // namespace webm

std::optional<std::string> WebmParser::parse(std::span<const uint8_t> bytes, std::vector<DemuxEvent>& out) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  std::optional<std::string> error;
  Step next = Step::Continue;
  while (!error && next == Step::Continue) error = step(next, out);
  // The prefix is removed after the loop because the element bodies are views into input_. An
  // incomplete element stays at the front and is read again from its header on the next call.
  input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(consumed_));
  consumed_ = 0;
  return error;
}

// Drops the buffered bytes and held frames without emitting them. Track list, timecode scale and
// the two seen flags are kept, so the next bytes may start directly with a cluster.
void WebmParser::reset() {
  input_.clear();
  consumed_ = 0;
  skip_ = 0;
  cluster_ = Cluster::Outside;
  cluster_timecode_.reset();
  for (WebmTrack& t : tracks_) t.pending.reset();
}

void WebmParser::end_cluster(std::vector<DemuxEvent>& out) {
  cluster_ = Cluster::Outside;
  cluster_timecode_.reset();
  for (WebmTrack& t : tracks_) {
    if (!t.pending) continue;
    FrameEvent f = std::move(*t.pending);
    t.pending.reset();
    // No later frame is there to measure against, so the longest duration seen on the track is
    // used. A track that has none yet gets 63 ms for video or 23 ms for audio.
    f.duration = t.largest_duration >= 1 ? static_cast<int64_t>(std::min<uint64_t>(t.largest_duration, kTimeMax))
                 : t.is_video         ? 63'000
                                      : 23'000;
    out.emplace_back(std::move(f));
  }
}

std::optional<std::span<const uint8_t>> WebmParser::whole(uint32_t id, std::optional<uint64_t> size, size_t header,
                                                          std::optional<std::string>& error) {
  if (!size) {
    error = "WebM: unknown size where a size is required";
    return std::nullopt;
  }
  // Checked before looking at how much has arrived, so an oversized element fails as soon as its
  // header is read instead of being buffered up to its end.
  if (*size > kMaxElement) {
    error = "WebM: element " + hex(id) + " too large (" + std::to_string(*size) + " bytes)";
    return std::nullopt;
  }
  size_t available = input_.size() - consumed_;
  if (available - header < *size) return std::nullopt;
  return std::span<const uint8_t>(input_).subspan(consumed_ + header, static_cast<size_t>(*size));
}

std::optional<std::string> WebmParser::step(Step& next, std::vector<DemuxEvent>& out) {
  size_t available = input_.size() - consumed_;
  // Skipped bytes are thrown away as they arrive, so such elements are neither buffered nor bound
  // by kMaxElement. With 1000 to skip and 300 at hand, 300 are consumed and the parser waits.
  if (skip_ > 0) {
    uint64_t n = std::min<uint64_t>(skip_, available);
    if (cluster_ == Cluster::KnownSize) {
      if (n > cluster_left_) return "WebM: element overruns its cluster";
      cluster_left_ -= n;
    }
    consumed_ += static_cast<size_t>(n);
    skip_ -= n;
    if (skip_ > 0) next = Step::NeedMore;
    return std::nullopt;
  }
  // A cluster of known size closes with its last byte, without waiting for another element, so its
  // held frames come out at once. This must come before the next header is read, which would
  // otherwise count as part of the cluster.
  if (cluster_ == Cluster::KnownSize && cluster_left_ == 0) {
    end_cluster(out);
    return std::nullopt;
  }
  std::optional<std::string> error;
  auto h = webm::read_element_header(std::span<const uint8_t>(input_).subspan(consumed_), error);
  if (error) return error;
  if (!h) {
    next = Step::NeedMore;
    return std::nullopt;
  }
  if (cluster_ != Cluster::Outside) {
    if (!is_top_level(h->id)) return in_cluster(h->id, h->size, h->length, next, out);
    // Only a cluster of unknown size may be ended by a top-level element. In that case the held
    // frames go out first and the same header then goes on to top_level.
    if (cluster_ == Cluster::KnownSize) return "WebM: element " + hex(h->id) + " inside a cluster";
    end_cluster(out);
  }
  return top_level(h->id, h->size, h->length, next, out);
}

std::optional<std::string> WebmParser::top_level(uint32_t id, std::optional<uint64_t> size, size_t header, Step& next,
                                                 std::vector<DemuxEvent>& out) {
  if (!ebml_seen_ && id != kEbml) return "WebM: the stream does not start with an EBML header";
  std::optional<std::string> error;
  switch (id) {
    case kEbml: case kInfo: case kTracks: {
      // Nothing is consumed while the body is incomplete, so the next call starts from the same
      // header again.
      auto body = whole(id, size, header, error);
      if (error) return error;
      if (!body) {
        next = Step::NeedMore;
        return std::nullopt;
      }
      if (id == kEbml) {
        std::vector<Child> kids;
        if (auto e = parse_children(*body, kids)) return e;
        const Child* doc = find(kids, kDocType);
        // A missing DocType counts as "matroska", which is accepted like "webm".
        std::string_view type = doc ? std::string_view(reinterpret_cast<const char*>(doc->body.data()), doc->body.size())
                                    : std::string_view("matroska");
        if (type != "webm" && type != "matroska") return "WebM: unknown DocType";
        ebml_seen_ = true;
      } else if (id == kInfo) {
        if (auto e = on_info(*body)) return e;
      } else if (auto e = on_tracks(*body, out)) {
        return e;
      }
      consumed_ += header + body->size();
      return std::nullopt;
    }
    case kSegment:
      // Only the header is consumed: the parser does not track the Segment's end, and its children
      // are handled as further top-level elements. Its size may thus be unknown.
      consumed_ += header;
      return std::nullopt;
    case kCluster:
      if (!tracks_seen_) return "WebM: media segment before the initialization segment";
      // cluster_left_ counts down the body only when the size is known; for an unknown size it
      // stays 0 and is not consulted.
      cluster_ = size ? Cluster::KnownSize : Cluster::UnknownSize;
      cluster_left_ = size.value_or(0);
      cluster_timecode_.reset();
      consumed_ += header;
      return std::nullopt;
    case kCues: case kAttachments: case kChapters: case kSeekHead: case kTags: case kCrc32: case kVoid:
      if (!size) return "WebM: unknown size at the top level";
      consumed_ += header;
      skip_ = *size;
      return std::nullopt;
    default:
      return "WebM: unexpected element " + hex(id);
  }
}

std::optional<std::string> WebmParser::in_cluster(uint32_t id, std::optional<uint64_t> size, size_t header, Step& next,
                                                  std::vector<DemuxEvent>& out) {
  // The header is compared first so that the subtraction cannot wrap. With 10 bytes left and a
  // header of 2, a size of 9 is refused.
  if (cluster_ == Cluster::KnownSize && size && (header > cluster_left_ || *size > cluster_left_ - header)) {
    return "WebM: element overruns its cluster";
  }
  if (id != kSimpleBlock && id != kBlockGroup && id != kTimecode) {
    if (!size) return "WebM: unknown size in a cluster";
    consumed_ += header;
    // Only the header is charged to the cluster here; step charges the body as it skips it.
    if (cluster_ == Cluster::KnownSize) cluster_left_ -= header;
    skip_ = *size;
    return std::nullopt;
  }
  std::optional<std::string> error;
  auto body = whole(id, size, header, error);
  if (error) return error;
  if (!body) {
    next = Step::NeedMore;
    return std::nullopt;
  }
  if (id == kTimecode) {
    uint64_t tc = 0;
    if (auto e = read_uint(*body, tc)) return e;
    cluster_timecode_ = tc;
  } else if (id == kSimpleBlock) {
    // A SimpleBlock carries its key flag in its own flags byte, so the group argument is unused
    // for it and no block duration exists.
    if (auto e = on_block(*body, true, false, std::nullopt, out)) return e;
  } else {
    std::vector<Child> kids;
    if (auto e = parse_children(*body, kids)) return e;
    const Child* block = find(kids, kBlock);
    if (!block) return "WebM: BlockGroup without a Block";
    std::optional<uint64_t> duration;
    if (const Child* d = find(kids, kBlockDuration)) {
      uint64_t v = 0;
      if (auto e = read_uint(d->body, v)) return e;
      duration = v;
    }
    // A Block in a group has no key flag of its own; it is a key frame when the group refers to no
    // other block.
    if (auto e = on_block(block->body, false, !find(kids, kReferenceBlock), duration, out)) return e;
  }
  size_t length = header + body->size();
  consumed_ += length;
  if (cluster_ == Cluster::KnownSize) cluster_left_ -= length;
  return std::nullopt;
}

std::optional<std::string> WebmParser::on_info(std::span<const uint8_t> body) {
  std::vector<Child> kids;
  if (auto e = parse_children(body, kids)) return e;
  bool has_scale = false;
  uint64_t scale = 0;
  if (auto e = uint_child(kids, kTimecodeScale, 0, scale, &has_scale)) return e;
  if (has_scale && scale == 0) return "WebM: zero TimecodeScale";
  double duration = 0;
  if (const Child* d = find(kids, kDuration)) {
    if (auto e = read_float(d->body, duration)) return e;
  }
  // Set before the duration is worked out, which depends on it. An Info without a scale keeps the
  // one in force.
  if (has_scale) timecode_scale_ = scale;
  if (std::isfinite(duration) && duration > 0) {
    // Duration counts timecode units and is stored in seconds: 10'000 at a scale of 1'000'000
    // gives 10.
    duration_ = duration * static_cast<double>(timecode_scale_) / 1e9;
  } else {
    duration_.reset();
  }
  return std::nullopt;
}

std::optional<std::string> WebmParser::on_tracks(std::span<const uint8_t> body, std::vector<DemuxEvent>& out) {
  std::vector<Child> kids;
  if (auto e = parse_children(body, kids)) return e;
  // Everything is gathered in locals and put in place at the end, so a faulty Tracks element
  // leaves the previous tracks as they were.
  std::vector<WebmTrack> tracks;
  InitSegmentEvent init;
  // Takes the duration known so far, so an Info that comes after Tracks does not change this
  // event.
  init.duration = duration_;
  for (const Child& c : kids) {
    if (c.id != kTrackEntry) continue;
    Entry entry;
    if (auto e = read_track_entry(c.body, entry)) return e;
    if (entry.ignored) continue;
    for (const WebmTrack& t : tracks) {
      if (t.number == entry.track.number) return "WebM: two tracks with one number";
    }
    tracks.push_back(std::move(entry.track));
    init.tracks.push_back(std::move(entry.config));
  }
  if (tracks.empty()) return "WebM: no audio or video track";
  tracks_ = std::move(tracks);
  tracks_seen_ = true;
  out.emplace_back(std::move(init));
  return std::nullopt;
}

std::optional<std::string> WebmParser::on_block(std::span<const uint8_t> body, bool simple, bool group_key,
                                                std::optional<uint64_t> block_duration, std::vector<DemuxEvent>& out) {
  std::optional<std::string> error;
  auto number = read_vint(body, error);
  if (error) return error;
  // After the track number come two bytes of relative time and one of flags.
  if (!number || body.size() - number->second < 3) return "WebM: truncated block";
  size_t at = number->second;
  auto found = std::find_if(tracks_.begin(), tracks_.end(), [&](const WebmTrack& t) { return t.number == number->first; });
  // Blocks of unlisted tracks, including those ignored in on_tracks, are dropped without an error.
  if (found == tracks_.end()) return std::nullopt;
  WebmTrack& track = *found;
  if (!cluster_timecode_) return "WebM: block before the cluster's Timecode";
  // The offset is signed: 0xFFF6 is -10, so in a cluster at 1000 the block starts at 990.
  int16_t relative = static_cast<int16_t>((body[at] << 8) | body[at + 1]);
  uint8_t flags = body[at + 2];
  std::span<const uint8_t> payload = body.subspan(at + 3);
  int lacing = (flags >> 1) & 3;
  std::vector<std::span<const uint8_t>> frames;
  if (lacing == 0) {
    frames.push_back(payload);
  } else if (auto e = webm::split_lacing(payload, lacing, frames)) {
    return e;
  }
  int64_t time = scaled_micros(static_cast<__int128>(*cluster_timecode_) + relative, timecode_scale_);
  std::optional<int64_t> laced_duration;
  if (block_duration) {
    // The duration covers the whole block and is shared out: 60 ms over three frames is 20'000
    // microseconds each. `frames` holds at least one entry here, even if it is empty.
    laced_duration = scaled_micros(*block_duration, timecode_scale_) / static_cast<int64_t>(frames.size());
  }
  // Audio frames all count as key frames. The frames of a laced block share one flag.
  bool key = !track.is_video || (simple ? (flags & 0x80) != 0 : group_key);
  auto raise = [&](uint64_t d) { track.largest_duration = std::max(track.largest_duration, d); };
  for (auto bytes : frames) {
    // The sources are tried in order: the block's own duration, the Opus packet, the track
    // default. If none applies, the frame is held.
    std::optional<int64_t> duration = laced_duration;
    if (!duration && track.codec == Codec::Opus && !bytes.empty()) {
      uint64_t d = webm::opus_packet_duration(bytes);
      // An Opus duration of 0 or above 120 ms is not used, and the track default gets its turn.
      if (d > 0 && d <= 120'000) duration = static_cast<int64_t>(d);
    }
    if (!duration && track.default_duration) {
      duration = static_cast<int64_t>(std::min<uint64_t>(*track.default_duration, kTimeMax));
    }
    // A held frame gets the gap to this one as its duration: held at 40'000 with this one at
    // 73'000, it lasts 33'000. It goes out first, which keeps the frames of a track in stream
    // order.
    if (track.pending) {
      FrameEvent f = std::move(*track.pending);
      track.pending.reset();
      if (time > f.pts) {
        f.duration = time - f.pts;
        raise(static_cast<uint64_t>(f.duration));
      } else {
        // When time does not move forward there is no gap to measure, so the longest known
        // duration is used, and at least 1.
        track.largest_duration = std::max<uint64_t>(track.largest_duration, 1);
        f.duration = static_cast<int64_t>(std::min<uint64_t>(track.largest_duration, kTimeMax));
      }
      out.emplace_back(std::move(f));
    }
    FrameEvent f;
    f.data.assign(bytes.begin(), bytes.end());
    f.track_id = track.number;
    f.pts = f.dts = time;
    f.key = key;
    if (duration) {
      f.duration = std::max<int64_t>(*duration, 0);
      raise(static_cast<uint64_t>(f.duration));
      // The next frame of the same block starts where this one ends; the block stores a time for
      // its first frame only.
      time = std::min(time + f.duration, kTimeMax);
      out.emplace_back(std::move(f));
    } else {
      track.pending = std::move(f);
    }
  }
  return std::nullopt;
}

}  // namespace media::mse

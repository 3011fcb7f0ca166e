/*
 * Turns fragmented MP4 bytes, handed over in pieces of any size, into init segment and frame
 * events. Mp4Parser::parse appends the bytes to input_ and runs step until a box is incomplete or
 * an error comes back. A moov fills tracks_, a moof turns its runs into pending_ samples with
 * absolute stream positions, and the mdat after it cuts those samples out as frames, so the three
 * must arrive in that order. Functions that return an optional string answer none for success and
 * the error text otherwise. Box bodies are views into input_, so what outlives a step is copied.
 */
#include "media/mp4_parser.h"

#include <algorithm>
#include <limits>

namespace media::mse {
namespace {

constexpr const char* kTruncated = "MP4: truncated box";

// Takes a literal of exactly four characters and its terminator, first character in the top byte:
// "moov" gives 0x6D6F6F76. The cast to uint8_t keeps a character above 0x7F from sign-extending
// over the other bytes.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Reads big-endian fields of a box body; a read past the end leaves the
// reader failed and answers 0.
class BodyReader {
 public:
  // A start past the end fails the reader at once, which keeps at_ <= body_.size() true for each
  // reader that has not failed.
  explicit BodyReader(std::span<const uint8_t> body, size_t at = 0) : body_(body), at_(at) {
    if (at > body.size()) failed_ = true;
  }
  // Takes at most 8 bytes; more would shift the first ones out of v. Failure is sticky, so callers
  // read several fields in a row and check ok() once before they use them.
  uint64_t uint(size_t n) {
    if (!has(n)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | body_[at_ + i];
    at_ += n;
    return v;
  }
  uint8_t u8() { return static_cast<uint8_t>(uint(1)); }
  uint16_t u16() { return static_cast<uint16_t>(uint(2)); }
  uint32_t u32() { return static_cast<uint32_t>(uint(4)); }
  uint64_t u64() { return uint(8); }
  void skip(size_t n) {
    if (has(n)) at_ += n;
  }
  std::span<const uint8_t> slice(size_t n) {
    if (!has(n)) return {};
    auto s = body_.subspan(at_, n);
    at_ += n;
    return s;
  }
  std::span<const uint8_t> rest() const { return failed_ ? std::span<const uint8_t>{} : body_.subspan(at_); }
  size_t remaining() const { return failed_ ? 0 : body_.size() - at_; }
  bool ok() const { return !failed_; }

 private:
  // The subtraction cannot wrap because at_ never passes the end while failed_ is false. Comparing
  // n with what is left, rather than at_ + n with the size, also holds for a huge n taken from the
  // stream.
  bool has(size_t n) {
    if (failed_ || body_.size() - at_ < n) {
      failed_ = true;
      return false;
    }
    return true;
  }
  std::span<const uint8_t> body_;
  size_t at_ = 0;
  bool failed_ = false;
};

const mp4::Box* find_child(const std::vector<mp4::Box>& boxes, uint32_t type) {
  for (const auto& b : boxes) {
    if (b.type == type) return &b;
  }
  return nullptr;
}

// The first child of `type` among the children of `body`.
std::optional<std::string> require_child(std::span<const uint8_t> body, uint32_t type, std::span<const uint8_t>& out) {
  // Parses the entire body before searching, so a malformed sibling is an error even when the
  // wanted box comes first.
  std::vector<mp4::Box> boxes;
  if (auto e = mp4::parse_boxes(body, boxes)) return e;
  const mp4::Box* b = find_child(boxes, type);
  if (!b) return "MP4: missing " + mp4::type_text(type);
  out = b->body;
  return std::nullopt;
}

// Ticks of `timescale` as microseconds, truncated toward zero; none when the
// result does not fit.
std::optional<int64_t> to_micros(__int128 ticks, uint32_t timescale) {
  // In 128 bits the product of any 64-bit tick count and a million fits. The timescale must not be
  // 0; read_trak refuses such a track before its samples get here.
  __int128 v = ticks * 1'000'000 / timescale;
  if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) return std::nullopt;
  return static_cast<int64_t>(v);
}

struct MicroTimes {
  int64_t pts = 0, dts = 0, duration = 0;
};

// Ticks to microseconds, rounded down.
__int128 floor_micros(__int128 ticks, uint32_t timescale) {
  __int128 v = ticks * 1'000'000;
  __int128 q = v / timescale;
  // Division truncates toward zero, so a negative remainder means the quotient was rounded up: -1
  // tick at timescale 3 gives -333333 with remainder -1, corrected to -333334.
  return v % timescale < 0 ? q - 1 : q;
}

// A sample's times in microseconds. The duration is the distance between its
// start and end each rounded down, so a frame ends on the microsecond its end
// falls in and the next frame starts where it ends: durations rounded on
// their own would lose up to a microsecond per frame.
std::optional<MicroTimes> micro_times(const PendingSample& s, uint32_t timescale) {
  auto pts = to_micros(s.pts, timescale);
  auto dts = to_micros(s.dts, timescale);
  // With timescale 30000 and 1001 ticks per frame the ends fall at 33366, 66733 and 100100, so the
  // durations are 33366, 33367 and 33367 and add up to the exact end.
  __int128 duration = floor_micros(static_cast<__int128>(s.pts) + s.duration, timescale) -
                      floor_micros(s.pts, timescale);
  if (!pts || !dts || duration > std::numeric_limits<int64_t>::max()) return std::nullopt;
  return MicroTimes{*pts, *dts, static_cast<int64_t>(duration)};
}

// Top-level boxes that carry nothing for playback; consumed as they arrive.
bool is_skipped_box(uint32_t type) {
  // Mp4Parser::step fails on a top-level type that is neither listed here nor moov, moof or mdat,
  // so a further type to be ignored has to be added to this list.
  static constexpr uint32_t kSkipped[] = {fourcc("emsg"), fourcc("free"), fourcc("ftyp"), fourcc("meta"),
                                          fourcc("mfra"), fourcc("pdin"), fourcc("prft"), fourcc("sidx"),
                                          fourcc("skip"), fourcc("ssix"), fourcc("styp"), fourcc("udta"),
                                          fourcc("uuid")};
  return std::find(std::begin(kSkipped), std::end(kSkipped), type) != std::end(kSkipped);
}

// The movie header's timescale and duration (in that timescale); a duration
// of 0 or all ones is unknown.
struct MovieHeader {
  uint32_t timescale = 0;
  uint64_t duration = 0;
};

std::optional<std::string> read_mvhd(std::span<const uint8_t> mvhd, MovieHeader& out) {
  if (mvhd.size() < 4) return kTruncated;
  BodyReader r(mvhd);
  uint8_t version = r.u8();
  r.skip(3);
  // Version 1 stores the creation and modification times and the duration in 64 bits, other
  // versions in 32. That changes both the bytes to skip before the timescale and the all-ones
  // value to test for.
  if (version == 1) {
    r.skip(16);
    out.timescale = r.u32();
    out.duration = r.u64();
    if (out.duration == UINT64_MAX) out.duration = 0;
  } else {
    r.skip(8);
    out.timescale = r.u32();
    out.duration = r.u32();
    if (out.duration == UINT32_MAX) out.duration = 0;
  }
  if (!r.ok()) return kTruncated;
  return std::nullopt;
}

// The whole fragmented movie's duration from mvex's mehd box (movie
// timescale); 0 when unknown.
std::optional<std::string> read_mehd(std::span<const uint8_t> mehd, uint64_t& duration) {
  BodyReader r(mehd);
  uint8_t version = r.u8();
  r.skip(3);
  // The all-ones test below must use the same width as this read: 0xFFFFFFFF means unknown in a
  // 32-bit field but is an ordinary length in a 64-bit one.
  duration = version == 1 ? r.u64() : r.u32();
  if (!r.ok()) return kTruncated;
  if (duration == (version == 1 ? UINT64_MAX : UINT32_MAX)) duration = 0;
  return std::nullopt;
}

// A fragmented file's moov holds no samples, so its mvhd duration is often
// 0 and the movie's length is in mehd; mehd wins when both are known.
std::optional<double> movie_duration(const MovieHeader& mvhd, uint64_t fragment_duration) {
  uint64_t duration = fragment_duration != 0 ? fragment_duration : mvhd.duration;
  if (duration == 0 || mvhd.timescale == 0) return std::nullopt;
  return static_cast<double>(duration) / mvhd.timescale;
}

// A track's sample defaults from the moov. In on_moof a tfhd value replaces them for one traf, and
// a per-sample trun value replaces both.
struct Trex {
  uint32_t duration = 0, size = 0, flags = 0;
};

// An empty track together with a success return tells on_moov to pass over the trak; config is
// then not to be used.
struct TrakResult {
  std::optional<Mp4Track> track;  // none: ignored trak
  TrackConfig config;
};

std::optional<std::string> read_sample_entry(const mp4::Box& entry, bool video, TrackConfig& config) {
  BodyReader r(entry.body);
  if (video) {
    // Skips the fixed fields before the picture size; with the 50 bytes after it the fixed part is
    // 78 bytes long, and the child boxes start right behind it.
    r.skip(24);
    config.width = r.u16();
    config.height = r.u16();
    r.skip(50);
  } else {
    r.skip(8);
    uint16_t version = r.u16();
    r.skip(6);
    config.channels = r.u16();
    r.skip(6);
    // The rate is a 16.16 fixed-point number, so the upper half holds whole hertz: 0xBB800000
    // gives 48000.
    config.sample_rate = r.u32() >> 16;
    // Sound entries of versions 1 and 2 carry 16 or 36 more bytes before their child boxes.
    // Without the skip these bytes would be parsed as box headers.
    if (version == 1) r.skip(16);
    if (version == 2) r.skip(36);
  }
  if (!r.ok()) return kTruncated;
  std::span<const uint8_t> children = r.rest();
  std::span<const uint8_t> child;
  // For codecs whose setup box is mandatory: a missing box fails the whole moov. The codec is set
  // only after the box is found, and its body is copied because child points into the parser's
  // input.
  auto with_child = [&](const char (&name)[5], Codec codec) -> std::optional<std::string> {
    if (auto e = require_child(children, fourcc(name), child)) return e;
    config.codec = codec;
    config.codec_private.assign(child.begin(), child.end());
    return std::nullopt;
  };
  uint32_t t = entry.type;
  if (t == fourcc("avc1") || t == fourcc("avc3")) return with_child("avcC", Codec::H264);
  if (t == fourcc("hvc1") || t == fourcc("hev1")) return with_child("hvcC", Codec::H265);
  // VP8, VP9 and FLAC entries are accepted without looking at their child boxes, so codec_private
  // stays empty for them.
  if (t == fourcc("vp08")) {
    config.codec = Codec::Vp8;
    return std::nullopt;
  }
  if (t == fourcc("vp09")) {
    config.codec = Codec::Vp9;
    return std::nullopt;
  }
  if (t == fourcc("fLaC")) {
    config.codec = Codec::Flac;
    return std::nullopt;
  }
  if (t == fourcc("av01")) {
    config.codec = Codec::Av1;
    std::vector<mp4::Box> boxes;
    if (auto e = mp4::parse_boxes(children, boxes)) return e;
    // Unlike avcC and hvcC this box is optional; without it the track is kept with an empty
    // codec_private.
    if (const mp4::Box* b = find_child(boxes, fourcc("av1C"))) config.codec_private.assign(b->body.begin(), b->body.end());
    return std::nullopt;
  }
  if (t == fourcc("mp4a")) {
    if (auto e = require_child(children, fourcc("esds"), child)) return e;
    mp4::Esds esds;
    if (auto e = mp4::parse_esds(child, esds)) return e;
    switch (esds.object_type) {
      case 0x40: case 0x66: case 0x67: case 0x68: config.codec = Codec::Aac; break;
      case 0x69: case 0x6B: config.codec = Codec::Mp3; break;
      default: {
        char text[8];
        std::snprintf(text, sizeof text, "%#x", esds.object_type);
        // The "%#x" format writes zero as a bare 0 without the prefix, so that value gets its own
        // text.
        return std::string("MP4: unsupported audio object type ") + (esds.object_type ? text : "0x0");
      }
    }
    config.codec_private = std::move(esds.decoder_specific);
    return std::nullopt;
  }
  if (t == fourcc("Opus")) {
    if (auto e = require_child(children, fourcc("dOps"), child)) return e;
    config.codec = Codec::Opus;
    // Replaces the rate read from the sample entry, since Opus decoders work at 48 kHz; the input
    // rate in dOps only travels on inside the header built from it.
    config.sample_rate = 48'000;
    return mp4::opus_head_from_dops(child, config.codec_private);
  }
  if (t == fourcc("enca") || t == fourcc("encv")) return "MP4: encrypted media is not supported";
  return "MP4: unsupported sample entry '" + mp4::type_text(t) + "'";
}

// The track's edit offset: the media time of the first edit that shows
// media, less the empty edits (media time -1) before it. An empty edit delays
// the track by its duration, given in the movie's timescale.
std::optional<std::string> edit_offset(const std::vector<mp4::Box>& trak, uint32_t movie_timescale,
                                       uint32_t timescale, int64_t& out) {
  out = 0;
  const mp4::Box* edts = find_child(trak, fourcc("edts"));
  if (!edts) return std::nullopt;
  std::vector<mp4::Box> kids;
  // A malformed edts is treated like a missing one: the offset stays 0 and the track remains
  // playable.
  if (mp4::parse_boxes(edts->body, kids)) return std::nullopt;
  const mp4::Box* elst = find_child(kids, fourcc("elst"));
  if (!elst) return std::nullopt;
  BodyReader r(elst->body);
  uint8_t version = r.u8();
  r.skip(3);
  // Looks at no more than 64 entries, so a large count in the box cannot prolong the loop.
  uint32_t count = std::min<uint32_t>(r.u32(), 64);
  __int128 empty = 0;  // in movie ticks
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    uint64_t segment_duration = 0;
    int64_t media_time = 0;
    if (version == 1) {
      segment_duration = r.u64();
      media_time = static_cast<int64_t>(r.u64());
    } else {
      segment_duration = r.u32();
      media_time = static_cast<int32_t>(r.u32());
    }
    r.skip(4);
    if (!r.ok()) break;
    if (media_time == -1) empty += segment_duration;
    // Empty edits, and any other negative media time, are passed over; the first entry with a time
    // of 0 or more decides the offset and ends the search.
    if (media_time < 0) continue;
    // Converts the delay from movie to track ticks: 500 empty ticks at movie timescale 1000 are
    // 24000 at track timescale 48000. With media_time 1024 the offset is -22976, and on_moof
    // subtracts it, which moves the samples later. Without a movie timescale the delay counts as
    // 0.
    __int128 delay = movie_timescale == 0 ? 0 : empty * timescale / movie_timescale;
    __int128 offset = static_cast<__int128>(media_time) - delay;
    // Only the lower bound needs a test: media_time fits in 64 bits and the delay is never
    // negative, so the offset cannot exceed the upper bound.
    if (offset < std::numeric_limits<int64_t>::min()) return "MP4: decode time overflow";
    out = static_cast<int64_t>(offset);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> read_trak(std::span<const uint8_t> body, uint32_t movie_timescale, TrakResult& out) {
  std::vector<mp4::Box> trak;
  if (auto e = mp4::parse_boxes(body, trak)) return e;
  std::span<const uint8_t> tkhd, mdia, mdhd, hdlr, minf, stbl, stsd;
  if (auto e = require_child(body, fourcc("tkhd"), tkhd)) return e;
  BodyReader th(tkhd);
  uint8_t th_version = th.u8();
  // Skips the flags and two times, of 8 bytes each in version 1 (3 + 16) and of 4 otherwise (3 +
  // 8), to reach the track ID.
  th.skip(th_version == 1 ? 19 : 11);
  uint32_t track_id = th.u32();
  if (!th.ok()) return kTruncated;
  if (auto e = require_child(body, fourcc("mdia"), mdia)) return e;
  if (auto e = require_child(mdia, fourcc("mdhd"), mdhd)) return e;
  BodyReader mh(mdhd);
  uint8_t mh_version = mh.u8();
  mh.skip(3 + (mh_version == 1 ? 16 : 8));
  uint32_t timescale = mh.u32();
  if (!mh.ok()) return kTruncated;
  // Each later conversion to microseconds divides by this value.
  if (timescale == 0) return "MP4: zero timescale";
  if (auto e = require_child(mdia, fourcc("hdlr"), hdlr)) return e;
  BodyReader hr(hdlr);
  hr.skip(8);
  uint32_t handler = hr.u32();
  if (!hr.ok()) return kTruncated;
  // Returns before minf is required, so subtitle, hint and other tracks cannot fail the moov over
  // sample tables this parser does not understand. Their tkhd, mdhd and hdlr must still be
  // readable.
  if (handler != fourcc("vide") && handler != fourcc("soun")) return std::nullopt;
  bool video = handler == fourcc("vide");
  if (auto e = require_child(mdia, fourcc("minf"), minf)) return e;
  if (auto e = require_child(minf, fourcc("stbl"), stbl)) return e;
  if (auto e = require_child(stbl, fourcc("stsd"), stsd)) return e;
  BodyReader sr(stsd);
  sr.skip(4);
  uint32_t entries = sr.u32();
  if (!sr.ok()) return kTruncated;
  std::vector<mp4::Box> sample_entries;
  if (auto e = mp4::parse_boxes(sr.rest(), sample_entries)) return e;
  if (entries == 0 || sample_entries.empty()) return "MP4: empty sample description";
  out.config = TrackConfig{};
  out.config.track_id = track_id;
  out.config.is_video = video;
  // Only the first sample description is used, whatever number of entries the box lists.
  if (auto e = read_sample_entry(sample_entries.front(), video, out.config)) return e;
  // The handler chose which entry layout was read, so a codec of the other kind means that the
  // fields were taken from the wrong places.
  if (is_video(out.config.codec) != video) return "MP4: codec in a track of the wrong type";
  if (!video) out.config.width = out.config.height = 0;
  if (video) out.config.sample_rate = out.config.channels = 0;
  Mp4Track track;
  track.track_id = track_id;
  track.timescale = timescale;
  track.is_video = video;
  if (auto e = edit_offset(trak, movie_timescale, timescale, track.edit_offset)) return e;
  out.track = track;
  return std::nullopt;
}

}  // namespace

namespace mp4 {

// The inverse of fourcc, for error messages.
std::string type_text(uint32_t type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((type >> shift) & 0xFF));
  return s;
}

// Has three outcomes: a header, none with error set for bytes that cannot be a box, and none
// without error when more bytes are needed. Callers must test error before they take an empty
// result as a short input.
std::optional<BoxHeader> read_box_header(std::span<const uint8_t> bytes, std::optional<std::string>& error) {
  if (bytes.size() < 8) return std::nullopt;
  BodyReader r(bytes);
  BoxHeader h;
  uint32_t size = r.u32();
  h.type = r.u32();
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t c = (h.type >> shift) & 0xFF;
    // Types are printable ASCII, plus 0xA9, which begins some QuickTime metadata types. The test
    // needs only the first 8 bytes, so data of another format is refused before its supposed size
    // is waited for.
    if ((c < 0x20 || c > 0x7E) && c != 0xA9) {
      error = "MP4: not an ISO BMFF stream";
      return std::nullopt;
    }
  }
  h.size = size;
  // A size of 1 announces a 64-bit size behind the type, which makes the header 16 bytes long. A
  // size of 0 is passed on as it is: parse_boxes lets the box run to the end of its parent, while
  // step refuses it.
  if (size == 1) {
    if (bytes.size() < 16) return std::nullopt;
    h.size = r.u64();
    h.header = 16;
  }
  // Ensures that a box covers at least its own header, so the loops over boxes always move forward
  // and size - header cannot wrap.
  if (h.size != 0 && h.size < h.header) {
    error = "MP4: box smaller than its header";
    return std::nullopt;
  }
  return h;
}

// Adds to out without clearing it. The boxes are views into body and live only as long as its
// bytes; a tail shorter than 8 bytes is ignored.
std::optional<std::string> parse_boxes(std::span<const uint8_t> body, std::vector<Box>& out) {
  size_t at = 0;
  while (body.size() - at >= 8) {
    std::optional<std::string> error;
    auto h = read_box_header(body.subspan(at), error);
    if (error) return error;
    if (!h) return kTruncated;  // a 64-bit size that does not fit
    uint64_t size = h->size == 0 ? body.size() - at : h->size;
    if (size > body.size() - at) return kTruncated;
    out.push_back(Box{h->type, body.subspan(at + h->header, size - h->header)});
    at += size;
  }
  return std::nullopt;
}

std::optional<std::string> parse_esds(std::span<const uint8_t> body, Esds& out) {
  if (body.size() < 6) return kTruncated;
  // Starts behind the version and flags bytes.
  BodyReader r(body, 4);
  // A descriptor: its tag and its size (one to four bytes of seven bits).
  auto descriptor = [&](uint8_t& tag) -> std::optional<uint32_t> {
    tag = r.u8();
    uint32_t size = 0;
    // The top bit of each size byte says that another follows: 0x81 0x00 gives 128, and 0x80 0x80
    // 0x80 0x22 gives 34, a padded form of a small size.
    for (int i = 0; i < 4; ++i) {
      uint8_t b = r.u8();
      size = (size << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    if (!r.ok()) return std::nullopt;
    return size;
  };
  uint8_t tag = 0;
  if (!descriptor(tag)) return kTruncated;
  if (tag != 3) return "MP4: bad esds";
  r.skip(2);
  uint8_t flags = r.u8();
  // The three flag bits each add an optional field, in this order: 2 bytes, a string with a length
  // byte in front, 2 bytes. All must be passed to land on the next descriptor's tag.
  if (flags & 0x80) r.skip(2);
  if (flags & 0x40) r.skip(r.u8());
  if (flags & 0x20) r.skip(2);
  if (!r.ok()) return kTruncated;
  if (!descriptor(tag)) return kTruncated;
  if (tag != 4) return "MP4: bad esds";
  out.object_type = r.u8();
  r.skip(12);
  if (!r.ok()) return kTruncated;
  out.decoder_specific.clear();
  if (r.remaining() > 0) {
    // Looks at the tag on a copy, so descriptor can read it again from r. With any tag other than
    // 5 the setup data stays empty, which is not an error.
    BodyReader peek = r;
    if (peek.u8() == 5) {
      auto size = descriptor(tag);
      if (!size) return kTruncated;
      auto dsi = r.slice(*size);
      if (!r.ok()) return kTruncated;
      out.decoder_specific.assign(dsi.begin(), dsi.end());
    }
  }
  return std::nullopt;
}

// Rewrites the dOps body as an OpusHead header. dOps stores its numbers big-endian and OpusHead
// little-endian, hence the swapped indices; the leading version byte is replaced by 1.
std::optional<std::string> opus_head_from_dops(std::span<const uint8_t> body, std::vector<uint8_t>& out) {
  if (body.size() < 11) return kTruncated;
  uint8_t channels = body[1];
  out.assign({'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, channels});
  out.insert(out.end(), {body[3], body[2]});                      // pre-skip
  out.insert(out.end(), {body[7], body[6], body[5], body[4]});    // input sample rate
  out.insert(out.end(), {body[9], body[8]});                      // output gain
  out.push_back(body[10]);                                        // mapping family
  if (body[10] != 0) {
    // A mapping family other than 0 adds the stream count, the coupled count and one mapping byte
    // per channel: 6 channels need 8 more bytes, so a body of at least 19.
    size_t extra = size_t{channels} + 2;
    if (body.size() - 11 < extra) return kTruncated;
    out.insert(out.end(), body.begin() + 11, body.begin() + 11 + static_cast<ptrdiff_t>(extra));
  }
  return std::nullopt;
}

}  // namespace mp4

// Events from the boxes before a failing one stay in out. Bytes are erased from input_ once at the
// end, not per box, so the views used by a step stay valid and consumed_ is 0 between calls.
std::optional<std::string> Mp4Parser::parse(std::span<const uint8_t> bytes, std::vector<DemuxEvent>& out) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  std::optional<std::string> error;
  Step next = Step::Continue;
  while (!error && next == Step::Continue) error = step(next, out);
  input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(consumed_));
  stream_offset_ += consumed_;
  consumed_ = 0;
  return error;
}

void Mp4Parser::reset() {
  // Unparsed bytes still count as part of the stream, so later box positions stay in step with the
  // bytes received. tracks_ and moov_seen_ are kept: a moof may follow without a new moov, but the
  // next byte must begin a box.
  stream_offset_ += input_.size();
  input_.clear();
  consumed_ = 0;
  skip_ = 0;
  pending_.clear();
  in_segment_ = false;
}

std::optional<std::string> Mp4Parser::step(Step& next, std::vector<DemuxEvent>& out) {
  size_t available = input_.size() - consumed_;
  // A skipped box may span many appends; its bytes are dropped as they come instead of being
  // collected. When exactly the remaining bytes are present, skip_ reaches 0 and the next step
  // asks for more.
  if (skip_ > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(skip_, available));
    consumed_ += n;
    skip_ -= n;
    if (skip_ > 0) next = Step::NeedMore;
    return std::nullopt;
  }
  std::span<const uint8_t> rest(input_.data() + consumed_, available);
  std::optional<std::string> error;
  auto h = mp4::read_box_header(rest, error);
  if (error) return error;
  if (!h) {
    next = Step::NeedMore;
    return std::nullopt;
  }
  if (h->size == 0) return "MP4: boxes that run to the end of the stream are not supported";
  bool whole_box = h->type == fourcc("moov") || h->type == fourcc("moof") || h->type == fourcc("mdat");
  if (!whole_box && !is_skipped_box(h->type)) return "MP4: unexpected top-level box '" + mp4::type_text(h->type) + "'";
  // These boxes are collected in input_ until complete, so the limit bounds the memory a declared
  // size can claim.
  if (whole_box && h->size > kMaxBox) return "MP4: " + mp4::type_text(h->type) + " box too large";
  // An mdat with no pending samples, for example one whose moof described only ignored tracks,
  // holds nothing to cut out. skip_ takes the full size because the header has not been consumed
  // yet.
  if (!whole_box || (h->type == fourcc("mdat") && pending_.empty())) {
    skip_ = h->size;
    return std::nullopt;
  }
  // Nothing is consumed here, so the next parse call reads the same header again.
  if (available < h->size) {
    next = Step::NeedMore;
    return std::nullopt;
  }
  // Must be computed before consumed_ moves past the box; sample positions are measured against
  // this start.
  uint64_t start = stream_offset_ + consumed_;
  // Processing reads the box in place; the input is not changed before the
  // next step.
  std::span<const uint8_t> box = rest.first(static_cast<size_t>(h->size));
  consumed_ += box.size();
  std::span<const uint8_t> body = box.subspan(h->header);
  if (h->type == fourcc("moov")) return on_moov(body, out);
  if (h->type == fourcc("moof")) return on_moof(body, start);
  return on_mdat(box, start, h->header, out);
}

std::optional<std::string> Mp4Parser::on_moov(std::span<const uint8_t> body, std::vector<DemuxEvent>& out) {
  std::vector<mp4::Box> boxes;
  if (auto e = mp4::parse_boxes(body, boxes)) return e;
  InitSegmentEvent init;
  MovieHeader movie;
  // A missing mvhd is tolerated: the timescale stays 0, which makes the duration unknown and the
  // empty edits count as no delay.
  if (const mp4::Box* mvhd = find_child(boxes, fourcc("mvhd"))) {
    if (auto e = read_mvhd(mvhd->body, movie)) return e;
  }
  uint64_t fragment_duration = 0;
  std::vector<std::pair<uint32_t, Trex>> defaults;
  if (const mp4::Box* mvex = find_child(boxes, fourcc("mvex"))) {
    std::vector<mp4::Box> kids;
    if (auto e = mp4::parse_boxes(mvex->body, kids)) return e;
    for (const auto& k : kids) {
      if (k.type == fourcc("mehd")) {
        if (auto e = read_mehd(k.body, fragment_duration)) return e;
      }
      if (k.type != fourcc("trex")) continue;
      if (k.body.size() < 24) return kTruncated;
      BodyReader r(k.body, 4);
      uint32_t id = r.u32();
      r.skip(4);
      // Members of a braced list are evaluated left to right, so the three reads match the order
      // duration, size, flags in the box.
      Trex t{r.u32(), r.u32(), r.u32()};
      defaults.emplace_back(id, t);
    }
  }
  std::vector<Mp4Track> tracks;
  for (const auto& b : boxes) {
    if (b.type != fourcc("trak")) continue;
    TrakResult trak;
    if (auto e = read_trak(b.body, movie.timescale, trak)) return e;
    if (!trak.track) continue;
    Mp4Track& t = *trak.track;
    for (const auto& known : tracks) {
      // A traf names its track by ID alone, so a second track with the same ID could never be
      // found.
      if (known.track_id == t.track_id) return "MP4: two tracks with one ID";
    }
    for (const auto& [id, d] : defaults) {
      if (id == t.track_id) {
        t.default_duration = d.duration;
        t.default_size = d.size;
        t.default_flags = d.flags;
        break;
      }
    }
    tracks.push_back(t);
    init.tracks.push_back(std::move(trak.config));
  }
  if (tracks.empty()) return "MP4: no audio or video track";
  init.duration = movie_duration(movie, fragment_duration);
  // Replaces the track list only after the whole moov was read, so a failed one leaves the earlier
  // tracks in place. tracks_ and the event's tracks have the same order.
  tracks_ = std::move(tracks);
  moov_seen_ = true;
  out.emplace_back(std::move(init));
  return std::nullopt;
}

std::optional<std::string> Mp4Parser::on_moof(std::span<const uint8_t> body, uint64_t start) {
  if (!moov_seen_) return "MP4: media segment before the initialization segment";
  in_segment_ = true;
  // Samples wait for one mdat only: a further moof before it discards them.
  pending_.clear();
  std::vector<mp4::Box> boxes;
  if (auto e = mp4::parse_boxes(body, boxes)) return e;
  uint64_t cursor = start;
  for (const auto& traf : boxes) {
    if (traf.type != fourcc("traf")) continue;
    std::span<const uint8_t> tfhd;
    if (auto e = require_child(traf.body, fourcc("tfhd"), tfhd)) return e;
    if (tfhd.size() < 8) return kTruncated;
    BodyReader h(tfhd);
    uint32_t flags = h.u32() & 0xFFFFFF;
    uint32_t track_id = h.u32();
    auto found = std::find_if(tracks_.begin(), tracks_.end(), [&](const Mp4Track& t) { return t.track_id == track_id; });
    // Fragments of tracks that on_moov passed over are ignored rather than refused.
    if (found == tracks_.end()) continue;
    const Mp4Track& track = *found;
    // The base for data offsets is the explicit position if given, else the moof's start if
    // flagged, else the place where the traf handled before this one ended; the first one begins
    // at the moof.
    uint64_t base = cursor;
    if (flags & 0x000001) {
      base = h.u64();
    } else if (flags & 0x020000) {
      base = start;
    }
    // Optional tfhd fields follow each other in the order of their flag bits, so an unused one
    // must still be skipped for the next to be read correctly.
    if (flags & 0x000002) h.skip(4);
    uint32_t default_duration = flags & 0x000008 ? h.u32() : track.default_duration;
    uint32_t default_size = flags & 0x000010 ? h.u32() : track.default_size;
    uint32_t default_flags = flags & 0x000020 ? h.u32() : track.default_flags;
    if (!h.ok()) return kTruncated;
    std::vector<mp4::Box> kids;
    if (auto e = mp4::parse_boxes(traf.body, kids)) return e;
    uint64_t decode_time = 0;
    if (const mp4::Box* tfdt = find_child(kids, fourcc("tfdt"))) {
      BodyReader r(tfdt->body);
      // The comma expressions read the version first, then pass the flags, then take a 64-bit or
      // 32-bit time. Without a tfdt the traf's decode times start at 0.
      decode_time = r.u8() == 1 ? (r.skip(3), r.u64()) : (r.skip(3), r.u32());
      if (!r.ok()) return kTruncated;
    }
    if (decode_time > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return "MP4: decode time overflow";
    int64_t dts = static_cast<int64_t>(decode_time);
    // cursor and dts both run on across the truns of this traf: a trun without a data offset
    // continues where the previous one's data ended.
    cursor = base;
    for (const auto& trun : kids) {
      if (trun.type != fourcc("trun")) continue;
      BodyReader r(trun.body);
      uint32_t word = r.u32();
      uint8_t version = word >> 24;
      uint32_t tflags = word & 0xFFFFFF;
      uint32_t count = r.u32();
      if (!r.ok()) return kTruncated;
      if (tflags & 0x000001) {
        int64_t offset = static_cast<int32_t>(r.u32());
        if (!r.ok()) return kTruncated;
        uint64_t target = 0;
        // The offset is signed and counts from base, not from cursor: base 1000 with offset 200
        // gives 1200, and with -200 gives 800. An offset that would lead below 0 or past 64 bits
        // is refused.
        bool bad = offset < 0 ? static_cast<uint64_t>(-offset) > base : __builtin_add_overflow(base, uint64_t(offset), &target);
        if (bad) return "MP4: bad data offset";
        cursor = offset < 0 ? base - static_cast<uint64_t>(-offset) : target;
      }
      std::optional<uint32_t> first_flags;
      if (tflags & 0x000004) first_flags = r.u32();
      if (!r.ok()) return kTruncated;
      // Counts the 4-byte fields each sample carries: flags 0x300 give 2, so 10 samples need 80
      // bytes. With no such fields only kMaxSamples limits the count, since all values come from
      // defaults.
      uint64_t fields = 0;
      for (uint32_t bit : {0x100u, 0x200u, 0x400u, 0x800u}) fields += (tflags & bit) ? 1 : 0;
      // The count is bounded by the bytes that carry its fields, and the
      // samples of the whole moof by kMaxSamples.
      if (count > kMaxSamples || uint64_t{count} * 4 * fields > trun.body.size() ||
          pending_.size() + count > kMaxSamples) {
        return "MP4: truncated trun";
      }
      pending_.reserve(pending_.size() + count);
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t duration = tflags & 0x100 ? r.u32() : default_duration;
        uint32_t size = tflags & 0x200 ? r.u32() : default_size;
        // Per-sample flags win over the first-sample flags, which apply to sample 0 of this trun
        // alone; the others take the default. This lets a run mark just its first frame as a key
        // frame.
        uint32_t sflags = tflags & 0x400 ? r.u32() : (i == 0 && first_flags ? *first_flags : default_flags);
        int64_t cto = 0;
        if (tflags & 0x800) {
          uint32_t raw = r.u32();
          // Version 0 offsets are unsigned, later ones signed: 0xFFFFFFFF is 4294967295 in the
          // first case and -1 in the second.
          cto = version != 0 ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw);
        }
        if (!r.ok()) return "MP4: truncated trun";
        PendingSample s;
        s.track = static_cast<uint64_t>(found - tracks_.begin());
        s.duration = duration;
        s.position = cursor;
        s.size = size;
        // Bit 0x00010000 marks a sample that is not a sync sample. Audio samples count as key
        // frames whatever their flags say.
        s.key = !track.is_video || !(sflags & 0x00010000);
        int64_t pts = 0;
        // The edit offset shifts the stored times only, while the running dts stays in media time.
        // With dts 0, a composition offset of 1024 and an edit offset of 1024, the sample gets pts
        // 0 and dts -1024. Each sum is checked because the values come from the stream.
        if (__builtin_sub_overflow(dts, track.edit_offset, &s.dts) || __builtin_add_overflow(dts, cto, &pts) ||
            __builtin_sub_overflow(pts, track.edit_offset, &s.pts) || __builtin_add_overflow(dts, int64_t{duration}, &dts)) {
          return "MP4: decode time overflow";
        }
        // The result is dropped here; the conversion is tried so that unusable times fail at the
        // moof, before its mdat is waited for.
        if (!micro_times(s, track.timescale)) return "MP4: decode time overflow";
        if (__builtin_add_overflow(cursor, uint64_t{size}, &cursor)) return "MP4: bad data offset";
        pending_.push_back(s);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> Mp4Parser::on_mdat(std::span<const uint8_t> box, uint64_t start, size_t header,
                                              std::vector<DemuxEvent>& out) {
  uint64_t body_start = start + header;
  uint64_t body_end = start + box.size();
  for (const PendingSample& s : pending_) {
    // The order of the tests matters: body_end - s.position is evaluated only once the position is
    // known not to lie past the end, so it cannot wrap. Every pending sample must fit in this
    // single mdat; an empty sample may sit exactly at its end.
    if (s.position < body_start || s.position > body_end || body_end - s.position < s.size) {
      return "MP4: sample outside its mdat";
    }
    const Mp4Track& track = tracks_[s.track];
    auto times = micro_times(s, track.timescale);
    if (!times) return "MP4: decode time overflow";
    // The index counts from the start of the box, header included, because box does too.
    size_t at = static_cast<size_t>(s.position - start);
    FrameEvent f;
    // The frame gets its own copy, since parse erases these input bytes before it returns.
    f.data.assign(box.begin() + static_cast<ptrdiff_t>(at), box.begin() + static_cast<ptrdiff_t>(at + s.size));
    f.track_id = track.track_id;
    f.pts = times->pts;
    f.dts = times->dts;
    f.duration = times->duration;
    f.key = s.key;
    out.emplace_back(std::move(f));
  }
  // Clearing the list makes a second mdat behind the same moof a skipped box in step.
  pending_.clear();
  in_segment_ = false;
  return std::nullopt;
}

}  // namespace media::mse

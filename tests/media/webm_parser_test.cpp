// The WebM parser on elements built here: the header checks, Info and
// Tracks, blocks with and without durations, lacing, cluster bounds and
// splits at every byte.
#include "media/webm_parser.h"

#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>

namespace media::mse {
namespace {

using Bytes = std::vector<uint8_t>;

// The helpers below return finished bytes, so nesting their calls through cat nests the elements.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// IDs are written with their length marker included and without leading zero bytes: 0xA3 gives one
// byte and 0x4282 two. Once a byte is out, later zero bytes are kept.
Bytes id_bytes(uint32_t id) {
  Bytes out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (id >> shift || !out.empty()) out.push_back(static_cast<uint8_t>(id >> shift));
  }
  return out;
}
// An element with an 8-byte size, or an unknown size.
Bytes el(uint32_t id, const Bytes& body, bool unknown = false) {
  // The first byte 0x01 announces an 8-byte size whose value fills the other seven bytes, so a
  // 3-byte body gives 01 00 00 00 00 00 00 03. All value bits set means an unknown size.
  Bytes size = {0x01};
  for (int i = 6; i >= 0; --i) size.push_back(unknown ? 0xFF : static_cast<uint8_t>(body.size() >> (8 * i)));
  return cat({id_bytes(id), size, body});
}
// The value takes eight big-endian bytes even when small, the longest integer the parser accepts:
// Failures has nine refused.
Bytes uint_el(uint32_t id, uint64_t v) {
  Bytes body;
  for (int i = 7; i >= 0; --i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return el(id, body);
}
// The eight bytes are the IEEE 754 bits of the double, highest byte first.
Bytes float_el(uint32_t id, double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  Bytes body;
  for (int i = 7; i >= 0; --i) body.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return el(id, body);
}
Bytes str_el(uint32_t id, std::string s) { return el(id, Bytes(s.begin(), s.end())); }

Bytes ebml(std::string doc = "webm") { return el(0x1A45DFA3, str_el(0x4282, doc)); }
// The type is 1 for video and 2 for audio. Failures passes 2 with a video codec, and 17 to get a
// track that is neither.
Bytes video_track(uint64_t number, std::string codec = "V_VP9", uint64_t type = 1) {
  return el(0xAE, cat({uint_el(0xD7, number), uint_el(0x83, type), str_el(0x86, codec),
                       el(0xE0, cat({uint_el(0xB0, 160), uint_el(0xBA, 120)}))}));
}
Bytes audio_track(uint64_t number, std::string codec = "A_OPUS") {
  return el(0xAE, cat({uint_el(0xD7, number), uint_el(0x83, 2), str_el(0x86, codec), str_el(0x63A2, "head"),
                       el(0xE1, cat({float_el(0xB5, 48000.0), uint_el(0x9F, 2)}))}));
}
Bytes tracks(std::initializer_list<Bytes> entries) { return el(0x1654AE6B, cat(entries)); }
// The scale is in nanoseconds per tick, so the default makes one tick a millisecond. It applies to
// the duration and to cluster and block times.
Bytes info(double duration, uint64_t scale = 1'000'000) {
  return el(0x1549A966, cat({uint_el(0x2AD7B1, scale), float_el(0x4489, duration)}));
}
// The track number is a one-byte variable-size integer with its marker bit 0x80, so it must stay
// below 128. The time is signed, 16 bits, high byte first and relative to the cluster: -5 becomes
// FF FB.
Bytes block(uint32_t id, uint8_t track, int16_t time, uint8_t flags, const Bytes& payload) {
  return el(id, cat({Bytes{static_cast<uint8_t>(0x80 | track), static_cast<uint8_t>(uint16_t(time) >> 8),
                           static_cast<uint8_t>(time & 0xFF), flags},
                     payload}));
}
// Flag 0x80 marks a key frame. The lacing bits stay clear, so the payload is one frame.
Bytes simple(uint8_t track, int16_t time, bool key, const Bytes& payload) {
  return block(0xA3, track, time, key ? 0x80 : 0, payload);
}
// The Timecode goes first because the parser refuses a block that comes before it.
Bytes cluster(uint64_t timecode, std::initializer_list<Bytes> children, bool unknown = false) {
  return el(0x1F43B675, cat({uint_el(0xE7, timecode), cat(children)}), unknown);
}
// The Segment has an unknown size and an empty body here, so whatever is appended after it counts
// as its content.
Bytes header(std::initializer_list<Bytes> entries) {
  return cat({ebml(), el(0x18538067, {}, true), tracks(entries)});
}

struct Outcome {
  std::optional<std::string> error;
  std::vector<DemuxEvent> events;
};
// A piece of 0 means the whole input in one call. Feeding stops at the first error, and events
// gathered before it stay in the outcome.
Outcome run(const Bytes& bytes, size_t piece = 0) {
  WebmParser p;
  Outcome o;
  if (piece == 0) piece = bytes.size();
  for (size_t at = 0; at < bytes.size() && !o.error; at += piece) {
    o.error = p.parse(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)), o.events);
  }
  return o;
}
// Keeps the order in which the parser gave the frames out, which is not always the order of their
// blocks.
std::vector<FrameEvent> frames(const Outcome& o) {
  std::vector<FrameEvent> out;
  for (const auto& e : o.events) {
    if (auto* f = std::get_if<FrameEvent>(&e)) out.push_back(*f);
  }
  return out;
}

TEST(WebmParser, ReadsTracksAndClustersSplitAnywhere) {
  Bytes stream = cat({ebml(), el(0x18538067, {}, true), info(12345.0), tracks({video_track(1), audio_track(2)}),
                      cluster(0, {simple(1, 0, true, {1, 2}), simple(2, 0, true, {0xFC, 0}), simple(1, 33, false, {3})}),
                      cluster(66, {simple(1, 0, false, {4})}, true), el(0x1C53BB6B, Bytes(3, 0))});
  Outcome whole = run(stream);
  ASSERT_FALSE(whole.error) << *whole.error;
  // The init segment must be the first event, since std::get throws on another kind.
  auto& init = std::get<InitSegmentEvent>(whole.events[0]);
  // 12345 ticks of 1,000,000 ns are 12.345 seconds.
  EXPECT_EQ(init.duration, 12.345);
  ASSERT_EQ(init.tracks.size(), 2u);
  EXPECT_EQ(init.tracks[0].codec, Codec::Vp9);
  EXPECT_EQ(init.tracks[0].width, 160u);
  EXPECT_EQ(init.tracks[1].codec, Codec::Opus);
  EXPECT_EQ(init.tracks[1].sample_rate, 48000u);
  EXPECT_EQ(init.tracks[1].channels, 2u);
  EXPECT_EQ(init.tracks[1].codec_private, (Bytes{'h', 'e', 'a', 'd'}));
  auto f = frames(whole);
  ASSERT_EQ(f.size(), 4u);
  // The Opus frame lasts 20 ms by its TOC byte and comes at once; video
  // frames wait for the next one to learn their duration.
  EXPECT_EQ(f[0].track_id, 2u);
  EXPECT_EQ(f[0].duration, 20'000);
  EXPECT_EQ(f[1].data, (Bytes{1, 2}));
  // The next block of this track is at 33 ms, so the first one lasts 33 - 0.
  EXPECT_EQ(f[1].duration, 33'000);
  EXPECT_TRUE(f[1].key);
  EXPECT_EQ(f[2].pts, 33'000);
  EXPECT_EQ(f[2].duration, 33'000);  // at the cluster's end: the largest duration
  EXPECT_FALSE(f[2].key);
  EXPECT_EQ(f[3].pts, 66'000);  // the unknown-size cluster ends at the Cues
  // Pieces of one byte put a split inside each ID, size and payload. The frames must not depend on
  // where the input was cut.
  for (size_t piece : {1, 5, 64}) {
    Outcome split = run(stream, piece);
    ASSERT_FALSE(split.error) << piece;
    auto g = frames(split);
    ASSERT_EQ(g.size(), f.size()) << piece;
    for (size_t i = 0; i < f.size(); ++i) {
      EXPECT_EQ(g[i].pts, f[i].pts);
      EXPECT_EQ(g[i].data, f[i].data);
    }
  }
}

TEST(WebmParser, BlockTimesDurationsAndKeys) {
  // An audio frame of unknown duration: 23 ms at the cluster's end.
  auto f = frames(run(cat({header({audio_track(2, "A_VORBIS")}), cluster(0, {simple(2, 0, false, {7})})})));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].duration, 23'000);
  EXPECT_TRUE(f[0].key);
  // A negative relative time; a BlockGroup's duration split over three laced
  // frames; a ReferenceBlock makes it a non-key frame.
  Bytes group = el(0xA0, cat({block(0xA1, 1, 0, 0x04, {2, 1, 1, 1, 1, 1, 1}), uint_el(0x9B, 30), uint_el(0xFB, 0)}));
  // The frame at 100 - 5 = 95 ms lasts until the group at 100 ms. Flag 0x04 is fixed-size lacing:
  // the leading 2 means three frames, which share six bytes and 30 ms, giving two bytes and 10 ms
  // each at 100, 110 and 120 ms.
  f = frames(run(cat({header({video_track(1)}), cluster(100, {simple(1, -5, true, {9}), group})})));
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].pts, 95'000);
  EXPECT_EQ(f[0].duration, 5'000);
  EXPECT_EQ(f[1].pts, 100'000);
  EXPECT_EQ(f[1].duration, 10'000);
  EXPECT_EQ(f[3].pts, 120'000);
  EXPECT_FALSE(f[3].key);
  EXPECT_EQ(f[1].data, (Bytes{1, 1}));
}

TEST(WebmParser, Lacing) {
  // The spans point into the input, which must outlive them. The vector is reused, and the sizes
  // of 3 below hold because each call starts it afresh.
  std::vector<std::span<const uint8_t>> out;
  // The first byte is the frame count less one, and ten bytes do not divide into three equal
  // frames.
  Bytes fixed_bad = {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(webm::split_lacing(fixed_bad, 2, out), "WebM: bad lacing");
  // A Xiph size is a run of bytes ending at the first one below 255: 255 + 1 = 256, then 3. The
  // last frame has no stated size and takes the two bytes left.
  Bytes xiph = {2, 255, 1, 3};
  xiph.resize(xiph.size() + 256 + 3 + 2, 0xAA);
  ASSERT_FALSE(webm::split_lacing(xiph, 1, out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].size(), 256u);
  EXPECT_EQ(out[1].size(), 3u);
  EXPECT_EQ(out[2].size(), 2u);
  // EBML lacing: 4 bytes, then 4 + (0x5F - 63) = 36, then the rest.
  Bytes ebml_laced = {2, 0x84, 0x80 | 0x5F};
  ebml_laced.resize(ebml_laced.size() + 4 + 36 + 1, 0);
  ASSERT_FALSE(webm::split_lacing(ebml_laced, 3, out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].size(), 36u);
  EXPECT_EQ(out[2].size(), 1u);
  Bytes negative = {2, 0x81, 0x80};  // 1 - 63 < 0
  EXPECT_EQ(webm::split_lacing(negative, 3, out), "WebM: bad lacing");
  // Two frames, the first said to be 16 bytes long, with one byte left to hold both.
  Bytes too_long = {1, 0x90, 0};
  EXPECT_EQ(webm::split_lacing(too_long, 3, out), "WebM: bad lacing");
  // Empty input lacks even the count byte.
  EXPECT_EQ(webm::split_lacing({}, 1, out), "WebM: bad lacing");
  EXPECT_EQ(webm::opus_packet_duration(Bytes{0xFC}), 20'000u);
  EXPECT_EQ(webm::opus_packet_duration(Bytes{0x03, 0x03}), 30'000u);
}

TEST(WebmParser, Failures) {
  Bytes head = header({video_track(1)});
  struct Case {
    Bytes bytes;
    std::string error;
  } cases[] = {
      {cluster(0, {}), "WebM: the stream does not start with an EBML header"},
      {ebml("mkv"), "WebM: unknown DocType"},
      {cat({ebml(), el(0xEC, {}, true)}), "WebM: unknown size at the top level"},
      {cat({ebml(), cluster(0, {})}), "WebM: media segment before the initialization segment"},
      {cat({ebml(), tracks({video_track(1, "V_VP8", 2)})}), "WebM: codec V_VP8 in a track of the wrong type"},
      {cat({ebml(), tracks({video_track(1, "V_XYZ")})}), "WebM: unsupported codec V_XYZ"},
      {cat({ebml(), tracks({video_track(1), video_track(1)})}), "WebM: two tracks with one number"},
      {cat({ebml(), tracks({video_track(1, "V_VP9", 17)})}), "WebM: no audio or video track"},
      {cat({ebml(), el(0x1549A966, uint_el(0x2AD7B1, 0))}), "WebM: zero TimecodeScale"},
      {cat({ebml(), el(0x12345678, {})}), "WebM: unexpected element 0x12345678"},
      {cat({head, el(0x1F43B675, el(0xA3, Bytes(4, 0x81)))}), "WebM: block before the cluster's Timecode"},
      {cat({head, cluster(0, {el(0xA3, {0x81, 0})})}), "WebM: truncated block"},
      {cat({head, cluster(0, {block(0xA3, 1, 0, 0x84, {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})})}), "WebM: bad lacing"},
      {cat({head, cluster(0, {el(0xA0, uint_el(0x9B, 1))})}), "WebM: BlockGroup without a Block"},
      {cat({head, cluster(0, {cluster(1, {})})}), "WebM: element 0x1f43b675 inside a cluster"},
      {cat({head, el(0xA3, {})}), "WebM: unexpected element 0xa3"},
      {cat({Bytes{0x05}}), "WebM: invalid element ID"},
      {cat({head, Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x00}}), "WebM: invalid variable-size integer"},
      {cat({ebml(), el(0x1549A966, el(0x2AD7B1, Bytes(9, 0)))}), "WebM: integer too long"},
      {cat({ebml(), el(0x1549A966, el(0x4489, Bytes(3, 0)))}), "WebM: bad float"},
      {cat({ebml(), el(0x1654AE6B, Bytes{0xAE, 0x85, 0xD7})}), "WebM: truncated element"},
  };
  // A stream that parses reads as "none", so a missing error shows up as a plain mismatch. Each
  // row must fail with its own fault first, which is why the cluster rows start with a valid head.
  for (const Case& c : cases) EXPECT_EQ(run(c.bytes).error.value_or("none"), c.error);
  // A cluster whose Void child reaches past its end.
  Bytes inner = cat({uint_el(0xE7, 0), el(0xEC, Bytes(20, 0))});
  // The one-byte size 0x80 | 12 declares 12 bytes, while inner takes 17 + 29 = 46.
  Bytes short_cluster = cat({id_bytes(0x1F43B675), Bytes{0x80 | 12}, inner});
  EXPECT_EQ(run(cat({head, short_cluster})).error, "WebM: element overruns its cluster");
  // A huge element is refused before it is buffered.
  Bytes huge = cat({id_bytes(0x1654AE6B), Bytes{0x01, 0, 0, 0, 0x10, 0, 0, 0}});
  // Only the ID and size are sent. A parser that waited for the body would report no error here.
  EXPECT_EQ(run(cat({ebml(), huge})).error, "WebM: element 0x1654ae6b too large (268435456 bytes)");
}

TEST(WebmParser, InfoAfterTracksAndResetKeepTheTracks) {
  Outcome o = run(cat({ebml(), tracks({video_track(1)}), info(5000.0)}));
  ASSERT_FALSE(o.error);
  // The init event goes out as soon as Tracks is read, so a duration that comes later is not in
  // it.
  EXPECT_FALSE(std::get<InitSegmentEvent>(o.events[0]).duration);
  WebmParser p;
  std::vector<DemuxEvent> events;
  Bytes c = cluster(0, {simple(1, 0, true, {1})});
  // Cutting three bytes leaves the only block incomplete, so the parser is inside the cluster and
  // has no frame to give.
  ASSERT_FALSE(p.parse(cat({header({video_track(1)}), Bytes(c.begin(), c.end() - 3)}), events));
  EXPECT_TRUE(p.in_media_segment());
  p.reset();
  EXPECT_FALSE(p.in_media_segment());
  // No header is sent again: the cluster is understood only because reset kept the tracks while
  // dropping the half-read data.
  ASSERT_FALSE(p.parse(cluster(40, {simple(1, 0, true, {5})}), events));
  auto f = frames(Outcome{std::nullopt, events});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].pts, 40'000);
  // A lone video frame has neither a successor nor an earlier duration to borrow, so it gets the
  // fallback of 63 ms.
  EXPECT_EQ(f[0].duration, 63'000);
}

}  // namespace
}  // namespace media::mse

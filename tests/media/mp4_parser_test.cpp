// The fragmented-MP4 parser on boxes built here: initialization segments,
// fragments, splits at every byte, and crafted counts, offsets and times
// that must fail instead of overflowing or allocating without bound.
#include "media/mp4_parser.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace media::mse {
namespace {

using Bytes = std::vector<uint8_t>;

// The low n bytes of v, highest byte first: be(160, 2) gives 0x00 0xA0. Higher bytes are dropped
// silently, and n must not exceed 8, the width of v.
Bytes be(uint64_t v, int n) {
  Bytes out;
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The size field counts its own 8 header bytes, so an empty body gives a size of 8. `type` must
// have at least four characters, as exactly four are copied.
Bytes box(const char* type, const Bytes& body) {
  return cat({be(body.size() + 8, 4), Bytes(type, type + 4), body});
}
// The version fills the top byte and the flags the lower 24 bits: full(1, 0xF01) is 0x01000F01.
// Flags wider than 24 bits would spill into the version.
Bytes full(uint8_t version, uint32_t flags) { return be((uint64_t{version} << 24) | flags, 4); }

// The tests fill this by position, so the order of the fields matters. `timescale` is the track's
// own, separate from the movie's in mvhd, and `object_type` takes effect only for an mp4a entry.
struct TrackSpec {
  uint32_t id = 1;
  const char* handler = "vide";
  const char* entry = "avc1";
  uint32_t timescale = 1000;
  Bytes edts = {};  // an edts box, or empty
  uint8_t object_type = 0x40;
};

Bytes sample_entry(const TrackSpec& t) {
  bool video = std::string(t.handler) == "vide";
  // The fixed part of a sample entry is 78 bytes for video and 28 for audio; the codec's child box
  // follows it, so a wrong padding count would shift that box. The audio rate is 16.16 fixed
  // point, hence the shift by 16.
  Bytes head = video ? cat({Bytes(24, 0), be(160, 2), be(120, 2), Bytes(50, 0)})
                     : cat({Bytes(8, 0), be(0, 2), Bytes(6, 0), be(2, 2), Bytes(6, 0), be(48000u << 16, 4)});
  // Entries other than avc1 and mp4a keep this empty, which lets the tests build encrypted or
  // unknown entries without a codec box.
  Bytes child;
  std::string e = t.entry;
  if (e == "avc1") child = box("avcC", {1, 0x42, 0, 0x1E, 0xFF});
  if (e == "mp4a") {
    Bytes dsi = {0x11, 0x90};
    // Descriptor lengths leave out their own tag and length bytes. Here 13 bytes of fields, the
    // 2-byte header of the inner descriptor and its 2 bytes make 17. One length byte is enough, as
    // all lengths stay below 128.
    Bytes dcd = cat({Bytes{4, static_cast<uint8_t>(13 + 2 + dsi.size()), t.object_type}, Bytes(12, 0), Bytes{5, 2}, dsi});
    // 3 bytes of ID and flags plus the 19 bytes of `dcd` give a length of 22.
    child = box("esds", cat({Bytes(4, 0), Bytes{3, static_cast<uint8_t>(3 + dcd.size()), 0, 1, 0}, dcd}));
  }
  return box(t.entry, cat({head, child}));
}

Bytes trak(const TrackSpec& t) {
  Bytes tkhd = box("tkhd", cat({full(0, 3), Bytes(8, 0), be(t.id, 4), Bytes(60, 0)}));
  Bytes mdhd = box("mdhd", cat({full(0, 0), Bytes(8, 0), be(t.timescale, 4), be(0, 4), Bytes(4, 0)}));
  Bytes hdlr = box("hdlr", cat({full(0, 0), be(0, 4), Bytes(t.handler, t.handler + 4), Bytes(13, 0)}));
  Bytes stsd = box("stsd", cat({full(0, 0), be(1, 4), sample_entry(t)}));
  Bytes minf = box("minf", box("stbl", stsd));
  // An empty `edts` adds no bytes, so the trak then has no edit list at all.
  return box("trak", cat({tkhd, t.edts, box("mdia", cat({mdhd, hdlr, minf}))}));
}

// The version 0 layout with 32-bit times. The duration counts in this movie timescale, so 2000 at
// 1000 is 2 s; the parser tests also use 0 and all ones for an unknown length.
Bytes mvhd(uint32_t timescale, uint32_t duration) {
  return box("mvhd", cat({full(0, 0), Bytes(8, 0), be(timescale, 4), be(duration, 4), Bytes(80, 0)}));
}

// `mvex_head` goes before the trex boxes (an mehd box, say).
Bytes init_segment(std::vector<TrackSpec> tracks, Bytes header = mvhd(1000, 2000), Bytes mvex_head = {}) {
  Bytes moov = header;
  Bytes mvex = mvex_head;
  for (const auto& t : tracks) {
    moov = cat({moov, trak(t)});
    // Every track needs its trex, which holds the defaults for samples whose fragment gives no
    // values: duration 40, size 0 and flags 0x10000, not a key frame.
    mvex = cat({mvex, box("trex", cat({full(0, 0), be(t.id, 4), be(1, 4), be(40, 4), be(0, 4), be(0x10000, 4)}))});
  }
  return cat({box("ftyp", {'i', 's', 'o', '5', 0, 0, 0, 0}), box("moov", cat({moov, box("mvex", mvex)}))});
}

// Also filled by position. Flags of 0 make a key frame and the default 0x10000 does not. `cto`
// holds raw bits: whether 0xFFFFFC00 reads as negative depends on the trun version.
struct Sample {
  uint32_t duration = 40, size = 4, flags = 0x10000;
  uint32_t cto = 0;
};

// A moof of one traf whose trun carries every per-sample field, then its mdat
// holding sample i as `size` bytes of value i.
Bytes fragment(uint32_t track, uint64_t decode_time, const std::vector<Sample>& samples, uint8_t version = 0) {
  Bytes entries;
  uint64_t data = 0;
  for (const Sample& s : samples) {
    entries = cat({entries, be(s.duration, 4), be(s.size, 4), be(s.flags, 4), be(s.cto, 4)});
    data += s.size;
  }
  auto build = [&](uint32_t offset) {
    // 0xF01 announces a data offset and all four per-sample fields, which must match the order in
    // which `entries` was written: duration, size, flags, composition offset.
    Bytes trun = box("trun", cat({full(version, 0xF01), be(samples.size(), 4), be(offset, 4), entries}));
    // Flag 0x020000 makes data offsets count from the start of the moof, so a fragment can stand
    // anywhere in a stream.
    Bytes traf = box("traf", cat({box("tfhd", cat({full(0, 0x020000), be(track, 4)})),
                                  box("tfdt", cat({full(1, 0), be(decode_time, 8)})), trun}));
    return box("moof", cat({box("mfhd", cat({full(0, 0), be(1, 4)})), traf}));
  };
  Bytes moof = build(0);
  // The offset can only be known once the moof has been measured. It has a fixed width, so the
  // second build is as long as the first. For one sample the moof takes 104 bytes and the offset
  // is 112, past the 8-byte mdat header.
  moof = build(static_cast<uint32_t>(moof.size() + 8));
  Bytes mdat;
  for (size_t i = 0; i < samples.size(); ++i) mdat.insert(mdat.end(), samples[i].size, static_cast<uint8_t>(i));
  return cat({moof, box("mdat", mdat)});
}

// A moof whose one traf holds the given trun bodies (flags and all).
Bytes moof_with_truns(std::vector<Bytes> truns, Bytes tfhd_body = cat({full(0, 0x020000), be(1, 4)})) {
  // No tfdt and no mfhd are written, and the default tfhd counts offsets from the moof; tests of
  // explicit positions pass their own tfhd body.
  Bytes traf = box("tfhd", tfhd_body);
  for (const Bytes& t : truns) traf = cat({traf, box("trun", t)});
  return box("moof", box("traf", traf));
}

struct Outcome {
  std::optional<std::string> error;
  std::vector<DemuxEvent> events;
};

// Feeds a fresh parser, so no state carries over between runs. `piece` is the number of bytes per
// call, with 0 for everything at once.
Outcome run(const Bytes& bytes, size_t piece = 0) {
  Mp4Parser p;
  Outcome o;
  if (piece == 0) piece = bytes.size();
  // Stops at the first error and keeps the events collected before it. Empty input leaves `piece`
  // at 0, but then the loop never starts.
  for (size_t at = 0; at < bytes.size() && !o.error; at += piece) {
    o.error = p.parse(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)), o.events);
  }
  return o;
}

// Returns copies, so it can be called on the temporary result of run().
std::vector<FrameEvent> frames(const Outcome& o) {
  std::vector<FrameEvent> out;
  for (const auto& e : o.events) {
    if (auto* f = std::get_if<FrameEvent>(&e)) out.push_back(*f);
  }
  return out;
}

TEST(Mp4Parser, ReadsAnInitSegmentAndFragmentsSplitAnywhere) {
  Bytes stream = cat({init_segment({TrackSpec{}, TrackSpec{2, "soun", "mp4a", 48000}}),
                      fragment(1, 1000, {{40, 5, 0}, {40, 3, 0x10000, 40}}), fragment(2, 48000, {{1024, 6}})});
  Outcome whole = run(stream);
  ASSERT_FALSE(whole.error) << *whole.error;
  ASSERT_EQ(whole.events.size(), 4u);
  auto& init = std::get<InitSegmentEvent>(whole.events[0]);
  EXPECT_EQ(init.duration, 2.0);
  ASSERT_EQ(init.tracks.size(), 2u);
  EXPECT_EQ(init.tracks[0].codec, Codec::H264);
  EXPECT_EQ(init.tracks[0].codec_private, (Bytes{1, 0x42, 0, 0x1E, 0xFF}));
  EXPECT_EQ(init.tracks[0].width, 160u);
  EXPECT_EQ(init.tracks[1].codec, Codec::Aac);
  EXPECT_EQ(init.tracks[1].codec_private, (Bytes{0x11, 0x90}));
  EXPECT_EQ(init.tracks[1].sample_rate, 48000u);
  EXPECT_EQ(init.tracks[1].channels, 2u);
  auto f = frames(whole);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].data, Bytes(5, 0));
  EXPECT_EQ(f[0].dts, 1'000'000);
  EXPECT_TRUE(f[0].key);
  EXPECT_EQ(f[1].data, Bytes(3, 1));
  // Decode time 1000 plus the first sample's 40 gives dts 1040; the composition offset of 40 makes
  // pts 1080, all in ms at a timescale of 1000.
  EXPECT_EQ(f[1].pts, 1'080'000);
  EXPECT_EQ(f[1].dts, 1'040'000);
  EXPECT_FALSE(f[1].key);
  EXPECT_EQ(f[2].track_id, 2u);
  // 1024 ticks of 48000 are 21333.3 microseconds, with the fraction dropped.
  EXPECT_EQ(f[2].duration, 21'333);
  EXPECT_TRUE(f[2].key);  // audio
  // Pieces of one byte put a split at every position, inside sizes, types and sample data alike; 7
  // and 100 make the cuts drift across the boxes.
  for (size_t piece : {1, 7, 100}) {
    Outcome split = run(stream, piece);
    ASSERT_FALSE(split.error) << piece;
    ASSERT_EQ(frames(split).size(), 3u) << piece;
    EXPECT_EQ(frames(split)[1].data, f[1].data);
    EXPECT_EQ(frames(split)[2].pts, f[2].pts);
  }
}

TEST(Mp4Parser, WaitsInsideABoxAndReportsTheMediaSegment) {
  Bytes stream = cat({init_segment({TrackSpec{}}), fragment(1, 0, {{}})});
  Mp4Parser p;
  std::vector<DemuxEvent> events;
  size_t init_size = init_segment({TrackSpec{}}).size();
  // Five bytes of the moof are less than its 8-byte header, so its type is not yet known and no
  // media segment has begun.
  ASSERT_FALSE(p.parse(std::span(stream).first(init_size + 5), events));
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(p.in_media_segment());
  // Leaves out the last 5 bytes of the stream. The mdat is 12 bytes long, so even its header is
  // one byte short: the moof is complete, but its sample cannot be given out yet.
  ASSERT_FALSE(p.parse(std::span(stream).subspan(init_size + 5, stream.size() - init_size - 10), events));
  EXPECT_TRUE(p.in_media_segment());
  EXPECT_EQ(events.size(), 1u);
  ASSERT_FALSE(p.parse(std::span(stream).last(5), events));
  EXPECT_FALSE(p.in_media_segment());
  EXPECT_EQ(events.size(), 2u);
  // After a reset the tracks stay: the next fragment plays on.
  p.reset();
  ASSERT_FALSE(p.parse(fragment(1, 400, {{}}), events));
  EXPECT_EQ(events.size(), 3u);
}

TEST(Mp4Parser, TimesFollowTheEditListTimescaleAndTrunVersion) {
  // The first edit is empty but lasts 0, so it delays nothing; the second starts at media time
  // 1024, which is subtracted from the decode time of 1024 to give 0.
  Bytes edts = box("edts", box("elst", cat({full(0, 0), be(2, 4), be(0, 4), be(0xFFFFFFFF, 4), be(1 << 16, 4),
                                             be(0, 4), be(1024, 4), be(1 << 16, 4)})));
  TrackSpec edited{1, "vide", "avc1", 90000, edts};
  // In a version 1 trun 0xFFFFFC00 is a signed -1024, so the frame is shown before time 0.
  auto f = frames(run(cat({init_segment({edited}), fragment(1, 1024, {{3003, 4, 0, 0xFFFFFC00}}, 1)})));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].dts, 0);
  EXPECT_EQ(f[0].pts, -1024 * 1'000'000 / 90000);
  EXPECT_EQ(f[0].duration, 33366);
  f = frames(run(cat({init_segment({TrackSpec{}}), fragment(1, 0, {{40, 4, 0, 0xFFFFFC00}}, 0)})));
  ASSERT_EQ(f.size(), 1u);
  // In version 0 the same bits are unsigned, 4294966272 ticks, which are milliseconds here.
  EXPECT_EQ(f[0].pts, int64_t{4'294'966'272} * 1000);
}

// A fragmented file's moov often says 0 in mvhd and keeps the movie's
// length in mehd, in the movie's timescale.
TEST(Mp4Parser, DurationComesFromMehdWhenTheMovieHeaderHasNone) {
  // Version 1 has 64-bit times and duration: 1200 at a timescale of 600 is 2.0 s.
  Bytes mvhd_v1 = box("mvhd", cat({full(1, 0), Bytes(16, 0), be(600, 4), be(1200, 8), Bytes(80, 0)}));
  // A nonzero mehd wins even over a length in mvhd (3.0 against 2.0), and a zero one falls back to
  // mvhd. All ones means unknown, and a movie timescale of 0 gives no duration instead of a
  // division by zero.
  struct Case {
    Bytes mvhd, mvex_head;
    std::optional<double> duration;
  } cases[] = {
      {mvhd(1000, 0), box("mehd", cat({full(0, 0), be(6549, 4)})), 6.549},
      {mvhd(1000, 0), box("mehd", cat({full(1, 0), be(2500, 8)})), 2.5},
      {mvhd(1000, 2000), box("mehd", cat({full(0, 0), be(3000, 4)})), 3.0},
      {mvhd(1000, 2000), box("mehd", cat({full(0, 0), be(0, 4)})), 2.0},
      {mvhd(1000, 0), box("mehd", cat({full(0, 0), be(0xFFFFFFFF, 4)})), std::nullopt},
      {mvhd(1000, 0), {}, std::nullopt},
      {mvhd(0, 0), box("mehd", cat({full(0, 0), be(6549, 4)})), std::nullopt},
      {mvhd_v1, box("mehd", cat({full(0, 0), be(900, 4)})), 1.5},
      {mvhd_v1, {}, 2.0},
  };
  for (const Case& c : cases) {
    Outcome o = run(init_segment({TrackSpec{}}, c.mvhd, c.mvex_head));
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(std::get<InitSegmentEvent>(o.events[0]).duration, c.duration);
  }
  // An mehd that ends after its version and flags is an error, not a missing duration.
  EXPECT_EQ(run(init_segment({TrackSpec{}}, mvhd(1000, 0), box("mehd", full(0, 0)))).error, "MP4: truncated box");
}

// An empty edit (media time -1) before the edit that shows media delays the
// track by its duration, given in the movie's timescale.
TEST(Mp4Parser, EmptyEditsDelayTheirTrack) {
  // Version 0 entries have 32-bit fields and version 1 entries 64-bit ones, so the -1 of an empty
  // edit is all ones in the matching width. The last field is a rate of 1.0 in 16.16 fixed point.
  auto entry0 = [](uint32_t duration, uint32_t media_time) { return cat({be(duration, 4), be(media_time, 4), be(1 << 16, 4)}); };
  auto entry1 = [](uint64_t duration, uint64_t media_time) { return cat({be(duration, 8), be(media_time, 8), be(1 << 16, 4)}); };
  auto edts = [](uint8_t version, uint32_t count, Bytes entries) {
    return box("edts", box("elst", cat({full(version, 0), be(count, 4), entries})));
  };
  // The movie timescale is 1000 and the track's 90000, so the sample sits at 100 ms. In the second
  // case the empty edits add 50 + 45 ms and the media time of 4500 ticks takes off 50, giving 145
  // ms. Mixing up the two timescales would change every nonzero delay.
  struct Case {
    Bytes edts;
    int64_t dts;  // microseconds, of a sample at decode time 9000 of 90000
  } cases[] = {
      {edts(0, 2, cat({entry0(95, 0xFFFFFFFF), entry0(0, 0)})), 195'000},
      {edts(0, 3, cat({entry0(50, 0xFFFFFFFF), entry0(45, 0xFFFFFFFF), entry0(0, 4500)})), 145'000},
      {edts(1, 2, cat({entry1(95, UINT64_MAX), entry1(0, 9000)})), 95'000},
      {edts(0, 2, cat({entry0(0, 0xFFFFFFFF), entry0(0, 9000)})), 0},
      {edts(0, 1, entry0(95, 0xFFFFFFFF)), 100'000},  // no edit shows media
      {edts(0, 2, cat({entry0(95, 0xFFFFFFFE), entry0(0, 0)})), 100'000},  // other negatives do not delay
  };
  for (const Case& c : cases) {
    TrackSpec edited{1, "vide", "avc1", 90000, c.edts};
    auto f = frames(run(cat({init_segment({edited}), fragment(1, 9000, {{3003, 4, 0, 0}})})));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].dts, c.dts);
    EXPECT_EQ(f[0].pts, c.dts);
  }
  // A delay that would push the offset below the signed range fails.
  TrackSpec far{1, "vide", "avc1", 0xFFFFFFFF,
                edts(1, 2, cat({entry1(uint64_t{1} << 62, UINT64_MAX), entry1(0, 0)}))};
  EXPECT_EQ(run(init_segment({far}, mvhd(1, 0))).error, "MP4: decode time overflow");
}

// Each frame ends on the microsecond where the next begins, even where the
// timescale's ticks fall between microseconds (512 ticks of 12288 per frame).
TEST(Mp4Parser, FramesEndWhereTheNextBegins) {
  TrackSpec track{1, "vide", "avc1", 12288};
  // 512 ticks are 41666.67 microseconds, and the constant offset of 1024 ticks moves all frames by
  // two frame lengths.
  auto f = frames(run(cat({init_segment({track}), fragment(1, 0, std::vector<Sample>(24, Sample{512, 4, 0, 1024}))})));
  ASSERT_EQ(f.size(), 24u);
  // Rounding each duration by itself would leave gaps: frame 8 runs from 416666 to 458333, which
  // is 41667, while its 512 ticks alone cut down to 41666. The end has to be rounded as a time and
  // the start subtracted from it.
  for (size_t i = 0; i + 1 < f.size(); ++i) EXPECT_EQ(f[i].pts + f[i].duration, f[i + 1].pts) << i;
  EXPECT_EQ(f[8].pts, 416'666);  // 10/24 s
  EXPECT_EQ(f[8].pts + f[8].duration, 458'333);  // 11/24 s
  EXPECT_EQ(f[23].pts + f[23].duration, 1'083'333);
}

TEST(Mp4Parser, InitSegmentVariants) {
  // No duration for an all-ones mvhd; a text trak is skipped but checked.
  Outcome o = run(init_segment({TrackSpec{7, "text", "avc1"}, TrackSpec{}}, mvhd(1000, 0xFFFFFFFF)));
  ASSERT_FALSE(o.error) << *o.error;
  auto& init = std::get<InitSegmentEvent>(o.events[0]);
  EXPECT_FALSE(init.duration);
  EXPECT_EQ(init.tracks.size(), 1u);
  struct Case {
    std::vector<TrackSpec> tracks;
    // Null means the segment must parse. The one such case has object type 0x6B, which is why the
    // loop then expects Mp3.
    const char* error;
  } cases[] = {
      {{TrackSpec{1, "text", "avc1", 0}, TrackSpec{}}, "MP4: zero timescale"},
      {{TrackSpec{2, "soun", "mp4a", 48000, {}, 0x6B}}, nullptr},
      {{TrackSpec{2, "soun", "mp4a", 48000, {}, 0x20}}, "MP4: unsupported audio object type 0x20"},
      {{TrackSpec{1, "soun", "avc1"}}, "MP4: codec in a track of the wrong type"},
      {{TrackSpec{1, "vide", "encv"}}, "MP4: encrypted media is not supported"},
      {{TrackSpec{1, "vide", "xyz1"}}, "MP4: unsupported sample entry 'xyz1'"},
      {{TrackSpec{}, TrackSpec{}}, "MP4: two tracks with one ID"},
      {{TrackSpec{1, "text"}}, "MP4: no audio or video track"},
  };
  for (const Case& c : cases) {
    Outcome r = run(init_segment(c.tracks));
    EXPECT_EQ(r.error, c.error ? std::optional<std::string>(c.error) : std::nullopt);
    if (!c.error) {
      EXPECT_EQ(std::get<InitSegmentEvent>(r.events[0]).tracks[0].codec, Codec::Mp3);
    }
  }
}

TEST(Mp4Parser, MalformedTopLevelBoxes) {
  Bytes init = init_segment({TrackSpec{}});
  // A size of 1 announces a 64-bit size after the type, making the header 16 bytes, so 12 is too
  // small. A size of 0 means up to the end of the stream. The 200 MiB mdat is refused from its
  // header alone, before any of its body arrives.
  struct Case {
    Bytes bytes;
    const char* error;
  } cases[] = {
      {cat({be(1, 4), Bytes{'f', 'r', 'e', 'e'}, be(12, 8)}), "MP4: box smaller than its header"},
      {cat({be(8, 4), Bytes{'f', 'r', 0x01, 'e'}}), "MP4: not an ISO BMFF stream"},
      {cat({be(200u << 20, 4), Bytes{'m', 'd', 'a', 't'}}), "MP4: mdat box too large"},
      {cat({be(0, 4), Bytes{'f', 'r', 'e', 'e'}}), "MP4: boxes that run to the end of the stream are not supported"},
      {box("abcd", {}), "MP4: unexpected top-level box 'abcd'"},
      {fragment(1, 0, {{}}), "MP4: media segment before the initialization segment"},
      {cat({init, box("moof", box("traf", box("tfdt", be(0, 8))))}), "MP4: missing tfhd"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.bytes).error, c.error);
  // Skipped boxes are consumed as they come, whatever their size.
  Mp4Parser p;
  std::vector<DemuxEvent> events;
  // A free box of 2^40 bytes, of which just the 16-byte header is sent; the next call passes 1 MiB
  // of its body, and the box is still open when the test ends.
  ASSERT_FALSE(p.parse(cat({be(1, 4), Bytes{'f', 'r', 'e', 'e'}, be(uint64_t{1} << 40, 8)}), events));
  ASSERT_FALSE(p.parse(Bytes(1 << 20, 0), events));
  EXPECT_TRUE(events.empty());
}

TEST(Mp4Parser, SampleCountsAreBoundedByTheirBytesAndInTotal) {
  Bytes init = init_segment({TrackSpec{}});
  // Without flag 0x1 there is no data offset, and with flags 0 the samples take all values from
  // defaults. The count then costs no bytes, so the size of the box cannot bound it.
  auto trun = [](uint32_t flags, uint32_t count, Bytes rest = {}) { return cat({full(0, flags), be(count, 4), rest}); };
  struct Case {
    Bytes moof;
    const char* what;
  } cases[] = {
      // Per-sample sizes announced for more samples than the box holds.
      {moof_with_truns({trun(0x200, 1000, Bytes(40, 0))}), "sizes for 10 of 1000"},
      // Counts carried by no bytes at all: one above the limit, then the
      // limit reached by several truns together.
      {moof_with_truns({trun(0, Mp4Parser::kMaxSamples + 1)}), "one trun above the limit"},
      {moof_with_truns({trun(0, 600'000), trun(0, 600'000)}), "two truns above the limit"},
      {moof_with_truns({trun(0, 0xFFFFFFFF)}), "the largest count"},
  };
  // All of these report a truncated trun. The pair of 600'000 shows that the limit covers the
  // truns together, since each of them alone stays under it.
  for (const Case& c : cases) {
    Outcome o = run(cat({init, c.moof}));
    EXPECT_EQ(o.error, "MP4: truncated trun") << c.what;
  }
  // At the limit the samples are taken (default sizes of 0 bytes each).
  auto empty_samples_at = [](uint64_t base) { return cat({full(0, 0x000011), be(1, 4), be(base, 8), be(0, 4)}); };
  // The base offset has a fixed width, so a moof built with base 0 and small counts is as long as
  // the real one. The real base is then the mdat body: initialization segment, moof and 8 header
  // bytes.
  size_t moof_size = moof_with_truns({trun(0, 1), trun(0, 1)}, empty_samples_at(0)).size();
  Bytes moof = moof_with_truns({trun(0, 500'000), trun(0, 548'576)}, empty_samples_at(init.size() + moof_size + 8));
  Outcome o = run(cat({init, moof, box("mdat", {})}));
  EXPECT_FALSE(o.error);
  // 500'000 + 548'576 is exactly the limit, which is still allowed; the samples are empty, so an
  // empty mdat is enough to hold them.
  EXPECT_EQ(frames(o).size(), Mp4Parser::kMaxSamples);
}

TEST(Mp4Parser, PositionsAndDecodeTimesAreCheckedForOverflow) {
  Bytes init = init_segment({TrackSpec{}});
  auto trun = [](uint32_t flags, Bytes rest) { return cat({full(0, flags), be(1, 4), rest}); };
  auto tfhd_base = [](uint64_t base) { return cat({full(0, 0x000001), be(1, 4), be(base, 8)}); };
  // Two samples with the same duration, so the parser must advance the decode time past the first;
  // a large start or a large duration can each overflow it.
  auto tfdt_moof = [&](uint64_t decode_time, uint32_t duration) {
    Bytes traf = cat({box("tfhd", cat({full(0, 0x020000), be(1, 4)})), box("tfdt", cat({full(1, 0), be(decode_time, 8)})),
                      box("trun", cat({full(0, 0x100), be(2, 4), be(duration, 4), be(duration, 4)}))});
    return box("moof", box("traf", traf));
  };
  struct Case {
    Bytes moof;
    const char* error;
  } cases[] = {
      {moof_with_truns({trun(0x201, cat({be(0, 4), be(16, 4)}))}, tfhd_base(UINT64_MAX - 8)), "MP4: bad data offset"},
      {moof_with_truns({trun(0x001, be(0x7FFFFFFF, 4))}, tfhd_base(UINT64_MAX - 8)), "MP4: bad data offset"},
      {moof_with_truns({trun(0x001, be(static_cast<uint32_t>(-100), 4))}, tfhd_base(10)), "MP4: bad data offset"},
      {tfdt_moof(UINT64_MAX, 1), "MP4: decode time overflow"},
      {tfdt_moof(INT64_MAX - 1, 0xFFFFFFFF), "MP4: decode time overflow"},
  };
  // The base near UINT64_MAX would wrap once 16 sample bytes or the largest positive offset are
  // added, and base 10 with offset -100 falls below 0. A decode time of UINT64_MAX does not fit a
  // signed value, while INT64_MAX - 1 fits but overflows when a duration is added.
  for (const Case& c : cases) EXPECT_EQ(run(cat({init, c.moof, box("mdat", Bytes(64, 0))})).error, c.error);
  // Ticks that are valid but too large for microseconds.
  EXPECT_EQ(run(cat({init, tfdt_moof(INT64_MAX / 2, 40), box("mdat", Bytes(64, 0))})).error,
            "MP4: decode time overflow");
  // Data placed before the mdat's body.
  Bytes f = fragment(1, 0, {{}});
  // Cuts off the mdat, 8 header bytes and one sample of 4.
  Bytes moof_only(f.begin(), f.end() - 12);
  // The trun's offset still points 8 bytes past the moof. The empty free box fills those 8 bytes,
  // so the sample would start on the mdat's header instead of its body.
  EXPECT_EQ(run(cat({init, moof_only, box("free", {}), box("mdat", Bytes(4, 0))})).error,
            "MP4: sample outside its mdat");
}

TEST(Mp4Parser, EsdsAndDops) {
  mp4::Esds esds;
  // After the 4 bytes of version and flags the outer descriptor must have tag 3; tag 4 in its
  // place is refused.
  EXPECT_EQ(mp4::parse_esds(Bytes{0, 0, 0, 0, 4, 0}, esds), "MP4: bad esds");
  // The descriptor announces 5 bytes but only 2 follow.
  EXPECT_EQ(mp4::parse_esds(Bytes{0, 0, 0, 0, 3, 5, 0, 1}, esds), "MP4: truncated box");
  Bytes head;
  ASSERT_FALSE(mp4::opus_head_from_dops(Bytes{0, 2, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0, 0}, head));
  // The dOps box stores numbers highest byte first and OpusHead lowest first, so 0x01 0x38 comes
  // out as 0x38 0x01, and the rate 48000 as 0x80 0xBB 0 0. The version also changes from 0 to 1.
  EXPECT_EQ(head, (Bytes{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 0x01, 0x80, 0xBB, 0, 0, 0, 0, 0}));
  // A nonzero mapping family needs a channel mapping table after it, and the single byte left is
  // too short for one.
  EXPECT_EQ(mp4::opus_head_from_dops(Bytes{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, head), "MP4: truncated box");
}

}  // namespace
}  // namespace media::mse

/*
 * Turns appended container bytes into timed frames per track, and answers which times are
 * buffered, how large the video is and what can be evicted. An append runs through the parser,
 * whose events either set up tracks and their configurations or place one frame on the timeline,
 * in decode order. Everything in the shared state is guarded by the source's lock, so the static
 * methods take an id and look the buffer up again under that lock. Appends, evictions, removals
 * and changes of duration or end state wake waiting readers after the lock is released. An
 * initialization segment has to come before frames, since frames are matched to the tracks it
 * makes.
 */
#include "media/media_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/backend.h"

namespace media {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Seconds to microseconds, rounded half away from zero and kept within
// ±2^61 so that sums with container timestamps stay meaningful; NaN is 0.
int64_t to_micros(double seconds) {
  // This test has to come first: clamping leaves NaN as it is, and converting NaN to an integer is
  // undefined.
  if (std::isnan(seconds)) return 0;
  constexpr double kLimit = 2305843009213693952.0;  // 2^61
  double v = std::round(seconds * 1e6);
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

// Overflow needs both operands to have the same sign, so the sign of `b` alone tells which limit
// to return.
int64_t add_saturating(int64_t a, int64_t b) {
  int64_t out;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? kMax : kMin;
}

double seconds(int64_t micros) { return static_cast<double>(micros) / 1e6; }

// Shared by every source in the process, and sources have separate locks, so it is atomic to keep
// each frame's serial unique.
std::atomic<uint64_t> g_next_serial{1};

// A codec outside this list is refused even when a decoder for it exists.
bool codec_bufferable(Codec c) {
  switch (c) {
    case Codec::H264: case Codec::H265: case Codec::Vp8: case Codec::Vp9:
    case Codec::Av1: case Codec::Aac: case Codec::Opus:
      return decoder_available(c);
    default:
      return false;
  }
}

// An audio-only type admits no video codec: H264 passes for Mp4 in general but not for audio-only
// Mp4. Containers other than these two admit nothing.
bool codec_allowed(Container k, bool audio_only, Codec c) {
  using C = Codec;
  auto any = [c](std::initializer_list<Codec> list) { return std::find(list.begin(), list.end(), c) != list.end(); };
  if (k == Container::Mp4) {
    return audio_only ? any({C::Aac, C::Opus}) : any({C::H264, C::H265, C::Vp9, C::Av1, C::Aac, C::Opus});
  }
  if (k == Container::WebM) return audio_only ? c == C::Opus : any({C::Vp8, C::Vp9, C::Av1, C::Opus});
  return false;
}

uint64_t buffered_bytes(const SourceBuffer& sb) {
  uint64_t sum = 0;
  for (const Track& t : sb.tracks) sum += t.buffered_bytes;
  return sum;
}

size_t frame_count(const SourceBuffer& sb) {
  size_t sum = 0;
  for (const Track& t : sb.tracks) sum += t.frames.size();
  return sum;
}

void reset_all_tracks(SourceBuffer& sb) {
  for (Track& t : sb.tracks) t.reset_decode_sequence();
}

// The first initialization segment makes the tracks; later ones must keep
// the same number of audio and video tracks and may bring new configurations.
base::Result<void> process_init(MediaSource::State& state, SourceBuffer& sb, const mse::InitSegmentEvent& init,
                                double duration_at_start, mse::AppendOutcome& outcome) {
  // All codecs are checked before any track is touched, so a segment refused here leaves the
  // buffer as it was.
  for (const TrackConfig& c : init.tracks) {
    if (!codec_bufferable(c.codec)) return base::fail("no decoder for " + std::string(codec_name(c.codec)));
  }
  if (!sb.first_init_received) {
    for (const TrackConfig& c : init.tracks) {
      Track t;
      t.configs.emplace_back(state.next_config_id++, c);
      t.container_track_id = c.track_id;
      t.is_video = c.is_video;
      sb.tracks.push_back(std::move(t));
    }
    sb.first_init_received = true;
    outcome.first_init_segment = true;
    // Only a duration still unset (NaN) when the append began is taken from the segment; a segment
    // that gives none makes it infinite.
    if (std::isnan(duration_at_start)) {
      state.duration = init.duration.value_or(kInf);
      outcome.duration = state.duration;
    }
    return {};
  }
  // Audio and video are counted separately, so swapping an audio track for a video one fails
  // although the total is the same. Nothing has been changed yet at this point.
  for (bool video : {false, true}) {
    auto configs = std::count_if(init.tracks.begin(), init.tracks.end(), [&](auto& c) { return c.is_video == video; });
    auto tracks = std::count_if(sb.tracks.begin(), sb.tracks.end(), [&](auto& t) { return t.is_video == video; });
    if (configs != tracks) return base::fail("initialization segment track count changed");
  }
  // Pairs the nth video configuration with the nth video track, and likewise for audio, whatever
  // order the segment lists them in. The equal counts checked above keep `track` from running past
  // the end.
  for (bool video : {false, true}) {
    auto track = sb.tracks.begin();
    for (const TrackConfig& c : init.tracks) {
      if (c.is_video != video) continue;
      while (track->is_video != video) ++track;
      // The container may number its tracks anew; frames that follow are matched by this id.
      track->container_track_id = c.track_id;
      const TrackConfig& newest = track->configs.back().second;
      bool same = newest.codec == c.codec && newest.codec_private == c.codec_private && newest.width == c.width &&
                  newest.height == c.height;
      if (!same) {
        // Each configuration is stored beside its id, not found by index, so dropping the oldest
        // leaves the ids of the others unchanged.
        if (track->configs.size() >= Track::kMaxConfigs) track->configs.erase(track->configs.begin());
        track->configs.emplace_back(state.next_config_id++, c);
      }
      ++track;
    }
  }
  return {};
}

// Timestamps, discontinuities, the append window and overlaps of one frame,
// which is then stored in decode order; `stored_end` keeps the greatest end of
// the frames stored.
base::Result<void> process_frame(SourceBuffer& sb, mse::FrameEvent& f, std::optional<int64_t>& stored_end) {
  auto found = std::find_if(sb.tracks.begin(), sb.tracks.end(),
                            [&](const Track& t) { return t.container_track_id == f.track_id; });
  // Frames of an unknown track or with a negative duration are skipped without failing the append.
  if (found == sb.tracks.end() || f.duration < 0) return {};
  Track& track = *found;
  int64_t pts, dts;
  // Runs at most twice: a discontinuity clears `last_dts` on all tracks, so the second pass, which
  // recomputes the times with the new group start, leaves at the `last_dts` test.
  while (true) {
    if (sb.sequence_mode && sb.group_start) {
      // Chooses the offset that puts this frame at the group start: with a start of 10 s and a
      // frame at 2 s the offset becomes 8 s. The start is then cleared, so later frames keep that
      // offset.
      sb.timestamp_offset = *sb.group_start - seconds(f.pts);
      sb.group_end = *sb.group_start;
      for (Track& t : sb.tracks) t.need_random_access = true;
    }
    if (sb.sequence_mode) sb.group_start.reset();
    int64_t offset = to_micros(sb.timestamp_offset);
    pts = add_saturating(f.pts, offset);
    dts = add_saturating(f.dts, offset);
    if (!track.last_dts) break;
    // The difference of two 64-bit times may not fit in 64 bits, hence the wider type. A frame
    // continues the sequence if it is decoded no earlier than the last one and at most two
    // durations later: after 1000000 with duration 40000, 1080000 continues and 1080001 starts a
    // new group.
    __int128 gap = static_cast<__int128>(dts) - *track.last_dts;
    if (gap >= 0 && gap <= static_cast<__int128>(track.last_frame_duration) * 2) break;
    if (sb.sequence_mode) {
      // In sequence mode the next pass moves the frame to the end of the group so far, closing the
      // gap; otherwise the frame keeps its own time and the group end moves to it.
      sb.group_start = sb.group_end;
    } else {
      sb.group_end = seconds(pts);
    }
    reset_all_tracks(sb);
  }
  // Frames shorter than the microsecond the times are kept in would end
  // where they start: each frame lasts at least one, so a zero-length frame
  // never counts as ending before a frame of its own group starts, which
  // would remove that frame (and the key frame others depend on).
  int64_t duration = std::max<int64_t>(f.duration, 1);
  int64_t end = add_saturating(pts, duration);
  int64_t w0 = to_micros(sb.window_start);
  std::optional<int64_t> w1;
  if (!std::isinf(sb.window_end)) w1 = to_micros(sb.window_end);
  // Video that starts before the window is dropped whole, while audio reaching into it is cut.
  // With the window at 1000000, audio at 990000 lasting 20000 is stored at 1000000 lasting 10000;
  // its data is kept complete.
  if (pts < w0) {
    if (track.is_video || end <= w0) {
      track.need_random_access = true;
      return {};
    }
    pts = w0;
    duration = end - w0;
    dts = std::max(dts, w0);
  }
  if (w1 && end > *w1) {
    // Later frames may depend on the one dropped, so the track takes nothing more until a key
    // frame.
    track.need_random_access = true;
    return {};
  }
  if (track.need_random_access) {
    if (!f.key) return {};
    track.need_random_access = false;
  }
  // Within a group, only the stretch from the highest end so far to this frame's end is cleared. A
  // reordered frame starting below that end removes nothing, so a group does not erase its own
  // frames: after frames covering 0–40 and 120–160, one at 40–80 leaves both in place. The first
  // frame of a group clears just its own span.
  if (track.highest_end) {
    if (*track.highest_end <= pts) Track::remove_range(track, *track.highest_end, end);
  } else {
    Track::remove_range(track, pts, std::max(end, add_saturating(pts, 1)));
  }
  // Checked after overlapped frames are gone, so replaced data makes room first. The limit is
  // twice the quota; the quota itself is applied by `evict`.
  if (frame_count(sb) >= SourceBuffer::kMaxFrames || buffered_bytes(sb) + f.data.size() > 2 * sb.quota) {
    return base::fail("source buffer full");
  }
  CodedFrame frame;
  // The length has to be read before the data is moved out on the next line.
  frame.length = f.data.size();
  frame.data = std::make_shared<const std::vector<uint8_t>>(std::move(f.data));
  frame.pts = pts;
  frame.dts = dts;
  frame.duration = duration;
  frame.serial = g_next_serial.fetch_add(1);
  frame.config_id = track.configs.back().first;
  frame.key = f.key;
  // Keeps frames sorted by decode time, which `remove_range` and `evict` rely on to find dependent
  // frames. Among equal times the new frame goes last, preserving append order.
  auto at = std::upper_bound(track.frames.begin(), track.frames.end(), dts,
                             [](int64_t d, const CodedFrame& c) { return d < c.dts; });
  track.frames.insert(at, frame);
  track.buffered_bytes += frame.length;
  track.largest_frame_duration = std::max(track.largest_frame_duration, duration);
  track.highest_pts = std::max(track.highest_pts.value_or(pts), pts);
  track.last_dts = dts;
  track.last_frame_duration = duration;
  track.highest_end = std::max(track.highest_end.value_or(end), end);
  sb.group_end = std::max(sb.group_end, seconds(end));
  stored_end = std::max(stored_end.value_or(end), end);
  return {};
}

// Frames stored past the duration lengthen it to their end, so the duration
// always covers what is buffered.
void grow_duration(MediaSource::State& state, int64_t stored_end, mse::AppendOutcome& outcome) {
  double end = seconds(stored_end);
  // An infinite duration is never exceeded, so it stays infinite.
  if (std::isnan(state.duration) || end <= state.duration) return;
  state.duration = end;
  outcome.duration = end;
}

}  // namespace

// ---- ranges ----

TimeRanges TimeRanges::from_micros(const MicroRanges& r) {
  TimeRanges out;
  for (auto [s, e] : r) out.ranges.emplace_back(seconds(s), seconds(e));
  return out;
}

// Walks both lists once, advancing whichever range ends first; both must be sorted and free of
// overlaps. {0–10, 20–30} with {5–25} gives {5–10, 20–25}. Ranges that merely touch yield nothing.
MicroRanges TimeRanges::intersect(const MicroRanges& a, const MicroRanges& b) {
  MicroRanges out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int64_t s = std::max(a[i].first, b[j].first);
    int64_t e = std::min(a[i].second, b[j].second);
    if (s < e) out.emplace_back(s, e);
    if (a[i].second < b[j].second) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

// ---- Track ----

void Track::reset_decode_sequence() {
  last_dts.reset();
  last_frame_duration = 0;
  highest_end.reset();
  need_random_access = true;
}

// Removes frames starting in [start, end) and, going on in decode order, those after them up to
// the next key frame, since they can't be decoded without what was removed. With key frames at 0
// and 120 and others at 40 and 80, removing 40–80 also drops 80 but keeps 120.
void Track::remove_range(Track& track, int64_t start, int64_t end) {
  // Appending at the end of the timeline usually stops here, without a walk over all frames.
  if (start >= end || !track.highest_pts || *track.highest_pts < start) return;
  std::vector<CodedFrame> kept;
  kept.reserve(track.frames.size());
  bool removing_group = false;
  uint64_t freed = 0;
  for (CodedFrame& f : track.frames) {
    bool inside = f.pts >= start && f.pts < end;
    if (inside || (removing_group && !f.key)) {
      freed += f.length;
      removing_group = true;
      continue;
    }
    removing_group = false;
    kept.push_back(std::move(f));
  }
  track.frames = std::move(kept);
  track.buffered_bytes -= freed;
  track.highest_pts.reset();
  for (const CodedFrame& f : track.frames) track.highest_pts = std::max(track.highest_pts.value_or(f.pts), f.pts);
}

MicroRanges Track::ranges(const Track& track) {
  MicroRanges spans;
  spans.reserve(track.frames.size());
  for (const CodedFrame& f : track.frames) spans.emplace_back(f.pts, add_saturating(f.pts, f.duration));
  std::sort(spans.begin(), spans.end());
  // Gaps of up to twice the longest frame seen are bridged, so small timing errors don't split a
  // range. With a longest frame of 40000, a range ending at 100000 joins a frame at 180000 but not
  // one at 180001.
  int64_t tolerance = std::max<int64_t>(add_saturating(track.largest_frame_duration, track.largest_frame_duration), 1);
  MicroRanges out;
  for (auto [s, e] : spans) {
    if (!out.empty() && s <= add_saturating(out.back().second, tolerance)) {
      // Spans are sorted by start, so one may lie wholly inside the range before it; the maximum
      // keeps that range from shrinking.
      out.back().second = std::max(out.back().second, e);
    } else {
      out.emplace_back(s, e);
    }
  }
  return out;
}

// ---- SourceBuffer ----

base::Result<mse::AppendOutcome> SourceBuffer::append(MediaSource& ms, uint32_t id, std::span<const uint8_t> bytes) {
  base::Result<mse::AppendOutcome> result;
  {
    auto lock = ms.lock();
    MediaSource::State& state = ms.state();
    SourceBuffer* sb = state.find(id);
    if (!sb) return base::fail("source buffer removed");
    double duration_at_start = state.duration;
    std::vector<mse::DemuxEvent> events;
    std::optional<int64_t> stored_end;
    if (auto error = sb->parser->parse(bytes, events)) {
      sb->parser->reset();
      result = base::fail(*error);
    } else {
      for (mse::DemuxEvent& event : events) {
        base::Result<void> step;
        if (auto* init = std::get_if<mse::InitSegmentEvent>(&event)) {
          step = process_init(state, *sb, *init, duration_at_start, *result);
        } else {
          step = process_frame(*sb, std::get<mse::FrameEvent>(event), stored_end);
        }
        if (!step) {
          sb->parser->reset();
          result = base::fail(step.error());
          break;
        }
      }
      if (result && stored_end) grow_duration(state, *stored_end, *result);
    }
  }
  // Called with the lock released, so that wakers can take it themselves.
  ms.wake();
  return result;
}

// Drops the parser's partial input and restores an unlimited append window, but keeps the stored
// frames. In sequence mode the next frame continues from the group end.
void SourceBuffer::abort(MediaSource& ms, uint32_t id) {
  auto lock = ms.lock();
  SourceBuffer* sb = ms.state().find(id);
  if (!sb) return;
  sb->parser->reset();
  sb->window_start = 0;
  sb->window_end = kInf;
  if (sb->sequence_mode) sb->group_start = sb->group_end;
  reset_all_tracks(*sb);
}

bool SourceBuffer::change_type(MediaSource& ms, uint32_t id, std::string_view mime) {
  if (!mse_type_supported(mime)) return false;
  auto type = parse_media_type(mime);
  auto lock = ms.lock();
  SourceBuffer* sb = ms.state().find(id);
  if (!sb || !type) return false;
  // The new parser is made before the old one is replaced, so a failure leaves the buffer working
  // as before. The tracks stay, so the next initialization segment must match their counts.
  auto parser = ms.new_parser(type->container);
  if (!parser) return false;
  sb->parser = std::move(parser);
  reset_all_tracks(*sb);
  return true;
}

void SourceBuffer::set_mode(MediaSource& ms, uint32_t id, bool sequence) {
  auto lock = ms.lock();
  SourceBuffer* sb = ms.state().find(id);
  if (!sb) return;
  sb->sequence_mode = sequence;
  // The first frame appended after this is placed at the end of the last group.
  if (sequence) sb->group_start = sb->group_end;
}

void SourceBuffer::set_timestamp_offset(MediaSource& ms, uint32_t id, double offset) {
  auto lock = ms.lock();
  SourceBuffer* sb = ms.state().find(id);
  if (!sb) return;
  sb->timestamp_offset = offset;
  // In sequence mode the value serves as the next group start, and `process_frame` works out the
  // actual offset from the next frame.
  if (sb->sequence_mode) sb->group_start = offset;
}

// Affects frames appended from now on; those already stored are not cut.
void SourceBuffer::set_append_window(MediaSource& ms, uint32_t id, double start, double end) {
  auto lock = ms.lock();
  SourceBuffer* sb = ms.state().find(id);
  if (!sb) return;
  sb->window_start = start;
  sb->window_end = end;
}

bool SourceBuffer::in_media_segment(MediaSource& ms, uint32_t id) {
  auto lock = ms.lock();
  SourceBuffer* sb = ms.state().find(id);
  return sb && sb->parser->in_media_segment();
}

// Makes room for `bytes` more within the quota and tells whether they fit. It frees data behind
// the playback position first, and data well ahead only if that is not enough. With a quota of
// 100, 90 held and 30 asked for, 20 must go.
bool SourceBuffer::evict(MediaSource& ms, uint32_t id, double bytes, double now_seconds) {
  bool answer = false;
  {
    auto lock = ms.lock();
    SourceBuffer* sb = ms.state().find(id);
    if (!sb) return false;
    answer = [&] {
      uint64_t n = 0;
      // Converting a double of 2^64 or more to an integer is undefined, so such values are capped;
      // NaN and negative values stay 0.
      if (bytes >= 18446744073709551616.0) {
        n = std::numeric_limits<uint64_t>::max();
      } else if (bytes > 0) {
        n = static_cast<uint64_t>(bytes);
      }
      // More than the whole quota can't fit even in an empty buffer. Past this test `n` is small
      // enough for the sum below.
      if (n > sb->quota) return false;
      uint64_t held = buffered_bytes(*sb);
      uint64_t need = n + held > sb->quota ? n + held - sb->quota : 0;
      if (need == 0) return true;
      int64_t now = to_micros(now_seconds);
      auto free_bytes = [&](Track& t, int64_t start, int64_t end) {
        uint64_t before = t.buffered_bytes;
        Track::remove_range(t, start, end);
        uint64_t freed = before - t.buffered_bytes;
        need = freed >= need ? 0 : need - freed;
      };
      for (Track& t : sb->tracks) {
        if (need == 0) break;
        // The newest key frame at or before `now` is needed to decode the current picture, so
        // nothing from it on is removed in this pass.
        std::optional<int64_t> k;
        for (const CodedFrame& f : t.frames) {
          if (f.key && f.pts <= now) k = std::max(k.value_or(f.pts), f.pts);
        }
        if (!k) continue;
        int64_t cut = *k;
        uint64_t walked = 0;
        // Stops at the first key frame with enough data before it, to keep as much as possible.
        // With groups of 10 bytes at 0, 2, 4 and 6 s, `now` at 7 s and 15 needed, the cut falls at
        // 4 s and frees 20.
        for (const CodedFrame& f : t.frames) {
          if (f.pts >= cut) break;
          if (f.key && walked >= need) {
            cut = f.pts;
            break;
          }
          walked += f.length;
        }
        free_bytes(t, kMin, cut);
      }
      if (need == 0) return true;
      for (Track& t : sb->tracks) {
        std::vector<int64_t> keys;
        for (const CodedFrame& f : t.frames) {
          if (f.key && f.pts > now) keys.push_back(f.pts);
        }
        // The rest of the current group and the first whole group after it are kept, so a track
        // needs a second key frame ahead before it can give anything up.
        if (keys.size() < 2) continue;
        std::sort(keys.begin(), keys.end());
        int64_t cut = keys[1];
        uint64_t walked = 0;
        // Walks back from the end in decode order to the latest key frame that frees enough; if
        // none does, everything from the second key frame ahead goes.
        for (auto f = t.frames.rbegin(); f != t.frames.rend() && f->pts >= cut; ++f) {
          walked += f->length;
          if (f->key && walked >= need) {
            cut = f->pts;
            break;
          }
        }
        free_bytes(t, cut, kMax);
        // The frames that the next append would continue from are gone, so it has to start with a
        // key frame.
        t.reset_decode_sequence();
        if (need == 0) return true;
      }
      return false;
    }();
  }
  ms.wake();
  return answer;
}

void SourceBuffer::remove(MediaSource& ms, uint32_t id, double start_seconds, double end_seconds) {
  {
    auto lock = ms.lock();
    SourceBuffer* sb = ms.state().find(id);
    if (!sb) return;
    int64_t start = to_micros(start_seconds);
    int64_t end = std::isinf(end_seconds) && end_seconds > 0 ? kMax : to_micros(end_seconds);
    for (Track& t : sb->tracks) {
      // Extends the removal to the first key frame at or after `end`, or to the end of the track
      // if there is none, because frames before it depend on removed ones. Removing 1–3 s with key
      // frames at 0, 2 and 4 s clears 1–4 s.
      int64_t cut = kMax;
      for (const CodedFrame& f : t.frames) {
        if (f.key && f.pts >= end) cut = std::min(cut, f.pts);
      }
      Track::remove_range(t, start, cut);
      t.reset_decode_sequence();
    }
  }
  ms.wake();
}

namespace {

// The intersection of the tracks' ranges. Once the stream has ended, every
// track's last range reaches the SourceBuffer's highest end time, so a track
// that ends early does not cut the others short.
MicroRanges buffer_ranges(const SourceBuffer& sb, bool ended) {
  if (sb.tracks.empty()) return {};
  std::optional<int64_t> highest = ended ? SourceBuffer::highest_end(sb) : std::nullopt;
  std::optional<MicroRanges> out;
  for (const Track& t : sb.tracks) {
    MicroRanges r = Track::ranges(t);
    // A track with no frames keeps its empty list even at the end, which makes the whole
    // intersection empty.
    if (highest && !r.empty()) r.back().second = *highest;
    out = out ? TimeRanges::intersect(*out, r) : r;
  }
  return *out;
}

}  // namespace

MicroRanges SourceBuffer::buffered(MediaSource& ms, uint32_t id) {
  auto lock = ms.lock();
  SourceBuffer* sb = ms.state().find(id);
  return sb ? buffer_ranges(*sb, ms.state().ended) : MicroRanges{};
}

// Ranges come sorted and merged, so each track's last one holds its greatest end.
std::optional<int64_t> SourceBuffer::highest_end(const SourceBuffer& sb) {
  std::optional<int64_t> out;
  for (const Track& t : sb.tracks) {
    MicroRanges r = Track::ranges(t);
    if (!r.empty()) out = std::max(out.value_or(r.back().second), r.back().second);
  }
  return out;
}

// ---- MediaSource ----

SourceBuffer* MediaSource::State::find(uint32_t id) {
  for (SourceBuffer& sb : buffers) {
    if (sb.id == id) return &sb;
  }
  return nullptr;
}

MediaSource::MediaSource(ParserFactory factory) : factory_(std::move(factory)) {
  // NaN marks a duration not set yet, which the first initialization segment may fill in.
  state_.duration = std::numeric_limits<double>::quiet_NaN();
}

std::shared_ptr<MediaSource> MediaSource::create(ParserFactory factory) {
  return std::make_shared<MediaSource>(std::move(factory));
}

// Returns the new buffer's id, -1 when the type is unsupported or has no parser, or -2 when the
// source has no room for another buffer. The buffer has no tracks until its first initialization
// segment.
int64_t MediaSource::add_source_buffer(std::string_view mime) {
  if (!mse_type_supported(mime)) return -1;
  auto type = parse_media_type(mime);
  std::lock_guard lock(mutex_);
  if (state_.buffers.size() >= kMaxSourceBuffers) return -2;
  SourceBuffer sb;
  sb.parser = factory_(type->container);
  if (!sb.parser) return -1;
  sb.quota = type->audio_only ? SourceBuffer::kAudioQuota : SourceBuffer::kQuota;
  sb.window_end = kInf;
  sb.id = state_.next_buffer_id++;
  state_.buffers.push_back(std::move(sb));
  return state_.buffers.back().id;
}

void MediaSource::remove_source_buffer(uint32_t id) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(state_.buffers, [id](const SourceBuffer& sb) { return sb.id == id; });
  }
  wake();
}

void MediaSource::set_duration(double seconds) {
  {
    std::lock_guard lock(mutex_);
    state_.duration = seconds;
  }
  wake();
}

void MediaSource::set_ended(bool ended) {
  {
    std::lock_guard lock(mutex_);
    state_.ended = ended;
  }
  wake();
}

// Picks the first video and first audio track across all buffers, as pairs of buffer id and track
// index, with video first.
std::vector<std::pair<uint32_t, size_t>> MediaSource::select_tracks() {
  std::lock_guard lock(mutex_);
  std::optional<std::pair<uint32_t, size_t>> video, audio;
  for (const SourceBuffer& sb : state_.buffers) {
    for (size_t i = 0; i < sb.tracks.size(); ++i) {
      auto& slot = sb.tracks[i].is_video ? video : audio;
      if (!slot) slot.emplace(sb.id, i);
    }
  }
  std::vector<std::pair<uint32_t, size_t>> out;
  if (video) out.push_back(*video);
  if (audio) out.push_back(*audio);
  return out;
}

std::optional<std::pair<uint32_t, uint32_t>> MediaSource::video_size() {
  // `select_tracks` takes the lock itself, so it must run before it is taken here. A buffer may be
  // removed in between, which is why id and index are checked again below.
  auto chosen = select_tracks();
  std::lock_guard lock(mutex_);
  for (auto [id, index] : chosen) {
    SourceBuffer* sb = state_.find(id);
    if (!sb || index >= sb->tracks.size() || !sb->tracks[index].is_video) continue;
    const TrackConfig& c = sb->tracks[index].configs.back().second;
    if (c.width && c.height) return std::pair(c.width, c.height);
    return std::nullopt;
  }
  return std::nullopt;
}

TimeRanges MediaSource::buffered() {
  std::lock_guard lock(mutex_);
  std::optional<int64_t> highest;
  for (const SourceBuffer& sb : state_.buffers) {
    if (!sb.first_init_received) continue;
    if (auto h = SourceBuffer::highest_end(sb)) highest = std::max(highest.value_or(*h), *h);
  }
  if (!highest) return {};
  // Starts from 0 up to the highest end of any buffer and narrows it by each buffer in turn.
  // Buffers still waiting for their first initialization segment are left out rather than emptying
  // the result.
  MicroRanges out{{0, *highest}};
  for (const SourceBuffer& sb : state_.buffers) {
    if (!sb.first_init_received) continue;
    MicroRanges r = buffer_ranges(sb, state_.ended);
    // After the end, a buffer that stops slightly early doesn't shorten the result: with video to
    // 10 s and audio to 9.9 s, both count as reaching 10 s.
    if (state_.ended && !r.empty()) r.back().second = *highest;
    out = TimeRanges::intersect(out, r);
  }
  return TimeRanges::from_micros(out);
}

// The greatest frame end and the greatest frame start, in that order, in seconds; each is 0 when
// nothing is buffered.
std::array<double, 2> MediaSource::highest_times() {
  std::lock_guard lock(mutex_);
  std::optional<int64_t> end, pts;
  for (const SourceBuffer& sb : state_.buffers) {
    if (auto h = SourceBuffer::highest_end(sb)) end = std::max(end.value_or(*h), *h);
    for (const Track& t : sb.tracks) {
      if (t.highest_pts) pts = std::max(pts.value_or(*t.highest_pts), *t.highest_pts);
    }
  }
  return {end ? seconds(*end) : 0.0, pts ? seconds(*pts) : 0.0};
}

void MediaSource::wake() {
  wake_counter_.fetch_add(1);
  wake_counter_.notify_all();
  // Wakers run from a copy, outside `wakers_mutex_`, so one may add or remove wakers without a
  // deadlock. The shared pointers keep a function alive if it is removed meanwhile.
  std::vector<std::shared_ptr<std::function<void()>>> copy;
  {
    std::lock_guard lock(wakers_mutex_);
    for (auto& [id, waker] : wakers_) copy.push_back(waker);
  }
  for (auto& waker : copy) (*waker)();
}

uint64_t MediaSource::add_waker(std::function<void()> waker) {
  uint64_t id = next_waker_id_.fetch_add(1);
  std::lock_guard lock(wakers_mutex_);
  wakers_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(waker)));
  return id;
}

// A `wake` already under way on another thread may still call this waker after it was removed.
void MediaSource::remove_waker(uint64_t id) {
  std::lock_guard lock(wakers_mutex_);
  std::erase_if(wakers_, [id](const auto& w) { return w.first == id; });
}

bool mse_type_supported(std::string_view mime) {
  auto type = parse_media_type(mime);
  if (!type || (type->container != Container::Mp4 && type->container != Container::WebM)) return false;
  // The type must name its codecs; a bare container type is refused, as is one where any single
  // codec is unknown, not allowed in that container or without a decoder.
  if (!mse_available() || !type->codecs || type->codecs->empty()) return false;
  for (const auto& c : *type->codecs) {
    if (!c || !codec_allowed(type->container, type->audio_only, *c) || !decoder_available(*c)) return false;
  }
  return true;
}

}  // namespace media

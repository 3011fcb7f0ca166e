// What the byte-stream parsers of MediaSource hand over: the track
// configurations of an initialization segment, coded frames, and the parser
// interface that SourceBuffer feeds appended bytes through.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "media/reader.h"
#include "media/types.h"

namespace media {

// What an initialization segment says about one track.
struct TrackConfig {
  std::vector<uint8_t> codec_private;  // avcC/hvcC/av1C body, AudioSpecificConfig, OpusHead, CodecPrivate
  uint64_t track_id = 0;               // MP4 track_ID, WebM TrackNumber
  uint32_t width = 0, height = 0;      // video; 0 for audio
  uint32_t sample_rate = 0, channels = 0;  // audio; 0 for video
  bool is_video = false;
  Codec codec = Codec::H264;

  bool operator==(const TrackConfig&) const = default;
};

// One buffered frame. The bytes are never changed once stored, so holders may
// keep them after the MediaSource is unlocked.
struct CodedFrame {
  std::shared_ptr<const std::vector<uint8_t>> data;
  uint64_t length = 0;
  int64_t pts = 0, dts = 0, duration = 0;  // microseconds
  uint64_t serial = 0;                     // unique per stored frame, from 1 on
  uint32_t config_id = 0;                  // the track's newest configuration when stored
  bool key = false;
};

namespace mse {

struct InitSegmentEvent {
  std::optional<double> duration;    // seconds
  std::vector<TrackConfig> tracks;   // container order
};

struct FrameEvent {
  std::vector<uint8_t> data;
  uint64_t track_id = 0;
  int64_t pts = 0, dts = 0, duration = 0;  // microseconds
  bool key = false;
};

// The output unit of both parsers.
using DemuxEvent = std::variant<InitSegmentEvent, FrameEvent>;

// An incremental container parser. It keeps the bytes it could not use yet
// (an incomplete box or element) and continues with them on the next call.
class Parser {
 public:
  virtual ~Parser() = default;

  // Adds `bytes` to the unparsed input and parses as far as the input goes,
  // appending events in stream order. Answers the error message on failure;
  // events appended before a failure are discarded by the caller.
  virtual std::optional<std::string> parse(std::span<const uint8_t> bytes, std::vector<DemuxEvent>& out) = 0;

  // Drops the unparsed input and leaves any media segment; what the last
  // initialization segment said stays.
  virtual void reset() = 0;

  // Between the start of a media segment and its end.
  virtual bool in_media_segment() const = 0;
};

// A fresh parser for the container: MP4 and WebM have one, others none.
std::unique_ptr<Parser> make_parser(Container container);

}  // namespace mse
}  // namespace media

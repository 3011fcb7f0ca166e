// The incremental fragmented-MP4 parser of SourceBuffers: an initialization
// segment (moov) and media segments (moof + mdat), fed in pieces of any size,
// become track configurations and coded frames.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/mse_types.h"

namespace media::mse {

struct Mp4Track {
  int64_t edit_offset = 0;  // track timescale
  uint32_t track_id = 0;
  uint32_t timescale = 1;   // never 0
  uint32_t default_duration = 0, default_size = 0, default_flags = 0;  // from trex
  bool is_video = false;
};

struct PendingSample {
  uint64_t track = 0;       // index into the track list
  int64_t dts = 0, pts = 0; // track timescale, edit offset applied
  uint64_t duration = 0;
  uint64_t position = 0;    // absolute stream position of the data
  uint32_t size = 0;
  bool key = false;
};

class Mp4Parser final : public Parser {
 public:
  // moov, moof and a needed mdat are buffered whole up to this size.
  static constexpr uint64_t kMaxBox = 128ull << 20;
  // Samples one moof may announce, over all its truns.
  static constexpr uint64_t kMaxSamples = 1'048'576;

  std::optional<std::string> parse(std::span<const uint8_t> bytes, std::vector<DemuxEvent>& out) override;
  void reset() override;
  bool in_media_segment() const override { return in_segment_; }

 private:
  enum class Step { Continue, NeedMore };
  std::optional<std::string> step(Step& next, std::vector<DemuxEvent>& out);
  std::optional<std::string> on_moov(std::span<const uint8_t> body, std::vector<DemuxEvent>& out);
  std::optional<std::string> on_moof(std::span<const uint8_t> body, uint64_t start);
  std::optional<std::string> on_mdat(std::span<const uint8_t> box, uint64_t start, size_t header,
                                     std::vector<DemuxEvent>& out);

  std::vector<uint8_t> input_;
  size_t consumed_ = 0;
  std::vector<Mp4Track> tracks_;
  std::vector<PendingSample> pending_;
  uint64_t stream_offset_ = 0;
  uint64_t skip_ = 0;
  bool moov_seen_ = false;
  bool in_segment_ = false;
};

namespace mp4 {

struct BoxHeader {
  uint64_t size = 0;  // 0: to the end of the container
  uint32_t type = 0;
  size_t header = 8;
};
struct Box {
  uint32_t type = 0;
  std::span<const uint8_t> body;
};

// None with `error` unset when more bytes are needed.
std::optional<BoxHeader> read_box_header(std::span<const uint8_t> bytes, std::optional<std::string>& error);
// The child boxes of a body, in order.
std::optional<std::string> parse_boxes(std::span<const uint8_t> body, std::vector<Box>& out);
std::string type_text(uint32_t type);

struct Esds {
  uint8_t object_type = 0;
  std::vector<uint8_t> decoder_specific;
};
std::optional<std::string> parse_esds(std::span<const uint8_t> body, Esds& out);
std::optional<std::string> opus_head_from_dops(std::span<const uint8_t> body, std::vector<uint8_t>& out);

}  // namespace mp4
}  // namespace media::mse

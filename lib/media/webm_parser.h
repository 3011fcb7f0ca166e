// The incremental WebM parser of SourceBuffers: the EBML header, Info and
// Tracks (the initialization segment) and Clusters of blocks (media
// segments), fed in pieces of any size, become track configurations and
// coded frames.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/mse_types.h"

namespace media::mse {

struct WebmTrack {
  std::optional<uint64_t> default_duration;  // microseconds
  std::optional<FrameEvent> pending;         // the last frame, its duration not known yet
  uint64_t number = 0;
  uint64_t largest_duration = 0;             // microseconds
  bool is_video = false;
  Codec codec = Codec::Vp9;
};

class WebmParser final : public Parser {
 public:
  // Info, Tracks and each block are buffered whole up to this size.
  static constexpr uint64_t kMaxElement = 64ull << 20;

  std::optional<std::string> parse(std::span<const uint8_t> bytes, std::vector<DemuxEvent>& out) override;
  void reset() override;
  bool in_media_segment() const override { return cluster_ != Cluster::Outside; }

 private:
  enum class Cluster { Outside, UnknownSize, KnownSize };
  enum class Step { Continue, NeedMore };
  std::optional<std::string> step(Step& next, std::vector<DemuxEvent>& out);
  std::optional<std::string> top_level(uint32_t id, std::optional<uint64_t> size, size_t header, Step& next,
                                       std::vector<DemuxEvent>& out);
  std::optional<std::string> in_cluster(uint32_t id, std::optional<uint64_t> size, size_t header, Step& next,
                                        std::vector<DemuxEvent>& out);
  std::optional<std::string> on_info(std::span<const uint8_t> body);
  std::optional<std::string> on_tracks(std::span<const uint8_t> body, std::vector<DemuxEvent>& out);
  std::optional<std::string> on_block(std::span<const uint8_t> body, bool simple, bool group_key,
                                      std::optional<uint64_t> block_duration, std::vector<DemuxEvent>& out);
  void end_cluster(std::vector<DemuxEvent>& out);
  // The body of a whole element at the consumed position; none with no error
  // when more bytes are needed.
  std::optional<std::span<const uint8_t>> whole(uint32_t id, std::optional<uint64_t> size, size_t header,
                                                std::optional<std::string>& error);

  std::optional<double> duration_;
  std::optional<uint64_t> cluster_timecode_;
  Cluster cluster_ = Cluster::Outside;
  uint64_t cluster_left_ = 0;
  std::vector<uint8_t> input_;
  size_t consumed_ = 0;
  std::vector<WebmTrack> tracks_;
  uint64_t skip_ = 0;
  uint64_t timecode_scale_ = 1'000'000;
  bool ebml_seen_ = false;
  bool tracks_seen_ = false;
};

namespace webm {

struct ElementHeader {
  uint32_t id = 0;
  std::optional<uint64_t> size;  // none: unknown size
  size_t length = 0;             // of the id and the size
};
// None with `error` unset when more bytes are needed.
std::optional<ElementHeader> read_element_header(std::span<const uint8_t> bytes, std::optional<std::string>& error);

// The frames of a laced block payload (lacing 1 Xiph, 2 fixed-size, 3 EBML).
std::optional<std::string> split_lacing(std::span<const uint8_t> payload, int lacing,
                                        std::vector<std::span<const uint8_t>>& frames);

// The duration of an Opus packet from its TOC byte; 0 for an empty packet.
uint64_t opus_packet_duration(std::span<const uint8_t> packet);

}  // namespace webm
}  // namespace media::mse

// The decoding side of a player: a resource opened through our own reader
// (no other input reaches the demuxer), its best video and audio streams
// decoded in presentation order, pictures turned into 0xFFRRGGBB frames and
// sound into interleaved stereo float samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "media/reader.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace media {

// Interleaved stereo float samples at kOutputRate, starting at `time`.
struct AudioChunk {
  double time = 0;
  std::vector<float> samples;
};

class Decoder {
 public:
  static constexpr int kOutputRate = 48'000;
  static constexpr int64_t kProbeBytes = 5'000'000;
  static constexpr unsigned kMaxStreams = 16;

  // Opens the resource; `abort` set by another thread ends a blocked open.
  static base::Result<std::unique_ptr<Decoder>> open(std::unique_ptr<MediaReader> reader,
                                                     std::shared_ptr<std::atomic<bool>> abort, bool want_audio);
  ~Decoder();

  bool has_video() const { return video_ != nullptr; }
  bool has_audio() const { return audio_ != nullptr; }
  double duration() const { return duration_; }  // NaN when unknown
  std::optional<std::pair<uint32_t, uint32_t>> video_size() const;
  double frame_duration() const { return frame_duration_; }

  // Reads and decodes one packet; false at the end of the resource, with
  // every decoder drained. A read or decode failure is kept in error().
  bool step();
  bool at_end() const { return eof_; }
  const std::optional<std::string>& error() const { return error_; }
  // The last text the reader failed with.
  const std::optional<std::string>& read_error() const { return read_error_; }

  // Decoded pictures, oldest first, by presentation time.
  std::deque<AVFrame*>& pictures() { return pictures_; }
  double picture_time(const AVFrame* f) const;
  // The picture as pixels; false when it cannot be converted.
  bool convert(const AVFrame* f, std::vector<uint32_t>& out, uint32_t& w, uint32_t& h);
  void drop_front_picture();

  std::deque<AudioChunk>& sound() { return sound_; }
  // Sound is resampled so that it plays at `rate` times its speed.
  void set_audio_rate(double rate);
  double sound_decoded_until() const { return sound_until_; }

  // Moves to the key frame at or before t and forgets what was decoded.
  bool seek(double t);

 private:
  Decoder() = default;
  void receive_video();
  void receive_audio();
  bool open_resampler();

  std::unique_ptr<MediaReader> reader_;
  std::shared_ptr<std::atomic<bool>> abort_;
  uint64_t io_position_ = 0;
  std::optional<std::string> read_error_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int video_index_ = -1, audio_index_ = -1;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  double audio_rate_ = 1.0;
  double duration_ = 0;
  double frame_duration_ = 0.04;
  bool eof_ = false;
  std::optional<std::string> error_;
  std::deque<AVFrame*> pictures_;
  std::deque<AudioChunk> sound_;
  double sound_until_ = 0;

  friend int decoder_read(void*, uint8_t*, int);
  friend int64_t decoder_seek(void*, int64_t, int);
  friend int decoder_interrupted(void*);
};

}  // namespace media

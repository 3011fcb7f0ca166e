// The decoding side of a player: a resource opened through our own reader
// (no other input reaches the demuxer), its best video and audio streams
// decoded in presentation order, pictures turned into premultiplied
// 0xAARRGGBB frames (opaque unless the stream carries alpha) and sound into
// interleaved stereo float samples.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "image/image.h"
#include "media/fetcher.h"
#include "media/reader.h"
#include "media/types.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace media {

class MediaSource;
class MseFeed;
class Tempo;
struct TrackConfig;

// Interleaved stereo float samples at kOutputRate, starting at `time`.
struct AudioChunk {
  double time = 0;
  std::vector<float> samples;
};

class Decoder {
 public:
  static constexpr int kOutputRate = 48'000;
  // Sound sampled more slowly is not decoded (its stream is left out).
  static constexpr int kMinSampleRate = 3'000;
  static constexpr int64_t kProbeBytes = 5'000'000;
  static constexpr unsigned kMaxStreams = 16;
  static constexpr uint64_t kMaxHeldBytes = 134'217'728;

  // Opens the resource, read ahead on a thread of its own; `abort` set by
  // another thread ends a blocked open or read.
  static base::Result<std::unique_ptr<Decoder>> open(ReadAt read, std::optional<uint64_t> length,
                                                     std::shared_ptr<std::atomic<bool>> abort);
  // Decodes the chosen tracks of a MediaSource. Answers an error when no
  // track's codec can be decoded; call once mse_ready() holds.
  static base::Result<std::unique_ptr<Decoder>> open_mse(std::shared_ptr<MediaSource> source);
  // Every SourceBuffer (at least one) has had its first initialization segment.
  static bool mse_ready(MediaSource& source);
  ~Decoder();

  bool has_video() const { return video_ != nullptr; }
  bool has_audio() const { return audio_ != nullptr; }
  double duration() const;  // NaN when unknown
  // The resource turned out to end at `seconds` (not from a MediaSource).
  void set_duration(double seconds) { duration_ = seconds; }
  std::optional<std::pair<uint32_t, uint32_t>> video_size() const;
  double frame_duration() const { return frame_duration_; }

  // Reads and decodes one packet; false at the end of the resource, with
  // every decoder drained. A read or decode failure is kept in error(), and
  // nothing is read after it.
  // A packet of a kind not wanted is read but kept undecoded until a step
  // wants its kind; false also when only such packets are left. Packets
  // kept past the held limit (in bytes) end the resource with an error:
  // its tracks lie too far apart in the file to play together.
  // From a MediaSource only the wanted kinds are read, and false also means
  // that their data is not there yet: the call then waits for the
  // MediaSource to change, at most kFeedWait, and waiting() holds.
  bool step(bool want_video = true, bool want_audio = true);
  static constexpr std::chrono::milliseconds kFeedWait{20};
  bool waiting() const { return waiting_; }
  void set_held_limit(uint64_t bytes) { held_limit_ = bytes; }
  // While bytes are late, a read waits in slices of kByteWait and calls the
  // hook after each; a hook answering false ends the read, and the step then
  // returns false with nothing ended (the caller seeks or closes next).
  static constexpr std::chrono::milliseconds kByteWait{20};
  void set_wait_hook(std::function<bool()> hook) { wait_hook_ = std::move(hook); }
  // The next `want` bytes (or all up to the end) are read ahead already.
  bool bytes_ready(uint64_t want) const;
  // Bytes a second of the resource takes, when its length and duration are known.
  std::optional<uint64_t> bytes_per_second() const;
  bool from_media_source() const { return feed_ != nullptr; }
  // Seconds; the whole resource for a local file.
  std::vector<std::pair<double, double>> buffered(bool network) const;
  bool at_end() const { return eof_; }
  const std::optional<std::string>& error() const { return error_; }
  // The error is the data's: a demuxer or a decoder refused it.
  bool decode_failed() const { return decode_failed_; }
  // The last text the reader failed with.
  const std::optional<std::string>& read_error() const { return read_error_; }

  // Decoded pictures, oldest first, by presentation time.
  std::deque<AVFrame*>& pictures() { return pictures_; }
  double picture_time(const AVFrame* f) const;
  // The picture as premultiplied pixels of its own size, in `out`'s buffer;
  // false when it cannot be converted. A picture that image::check_dimensions
  // refuses, or of more pixels than the picture limit, is not converted and
  // ends the resource with the decoding error "video decoding failed: image
  // too large".
  bool convert(const AVFrame* f, image::Image& out);
  void set_picture_limit(uint64_t pixels) { picture_limit_ = pixels; }
  void drop_front_picture();

  std::deque<AudioChunk>& sound() { return sound_; }
  // Sound is made to play at `rate` times its speed: keeping its pitch, or
  // resampled (higher when faster) without `preserve_pitch`.
  void set_audio_rate(double rate, bool preserve_pitch);
  double sound_decoded_until() const { return sound_until_; }
  // The end of the latest picture or sound decoded since the open or the
  // last seek, in seconds.
  double decoded_until() const { return decoded_until_; }

  // Moves to the key frame at or before t and forgets what was decoded.
  bool seek(double t);

 private:
  Decoder() = default;
  void receive_video();
  void receive_audio();
  void keep_sound(double time, std::vector<float> samples);
  void fail_decode(const char* what, int code);
  bool admit_picture(size_t width, size_t height);
  bool open_resampler();
  bool step_feed(bool want_video, bool want_audio);
  // Sends the packet of the `read`th successful read (0 from a MediaSource).
  void send(AVCodecContext* codec, AVPacket* packet, bool video, uint64_t read);
  void drain();
  // A packet of a kind not wanted now waits, still compressed, until that
  // kind is wanted: decoded at once, its pictures or sound would stay in
  // memory as far ahead of the other kind as the file places it.
  struct Held {
    AVPacket* packet;
    uint64_t read;  // the successful read that gave it
  };
  // Keeps the packet read; false when there is no memory for that.
  bool hold(bool video);
  std::optional<Held> take_held(bool video, bool audio);
  // Sends a held packet to its decoder and frees it; false when a decoder
  // failure of an earlier packet ends the resource instead.
  bool send_held(Held held);
  // A decoder failure counts as the resource's error once a packet was read
  // after the one that failed; the last packet may fail, as a cut-off
  // resource's does. True when the failure became the error.
  bool take_earlier_failure();
  void forget_held();
  // The end of the resource once nothing is held: its error, if any, and
  // what the decoders still hold.
  void finish();
  // Opens the decoder of the feed's stream for a configuration of its
  // track (none: the newest); false when it cannot be decoded.
  bool reopen_stream(bool video, std::optional<uint32_t> config_id);

  std::unique_ptr<ByteFetcher> fetcher_;
  std::shared_ptr<std::atomic<bool>> abort_;
  std::function<bool()> wait_hook_;
  bool interrupted_ = false;  // the hook ended the last read
  uint64_t io_position_ = 0;
  std::optional<std::string> read_error_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int video_index_ = -1, audio_index_ = -1;
  double video_tb_ = 0, audio_tb_ = 0;  // seconds per timestamp unit
  // From a MediaSource: the feed, its stream of each kind (-1: none), the
  // configuration each decoder was opened with, and where each stands.
  std::unique_ptr<MseFeed> feed_;
  std::shared_ptr<MediaSource> source_;
  int feed_video_ = -1, feed_audio_ = -1;
  uint32_t video_config_ = 0, audio_config_ = 0;
  int64_t video_dts_ = INT64_MIN, audio_dts_ = INT64_MIN;
  bool video_ended_ = false, audio_ended_ = false;
  bool waiting_ = false;
  AVPacket* packet_ = nullptr;
  std::deque<Held> held_video_, held_audio_;
  uint64_t held_bytes_ = 0;
  uint64_t held_limit_ = kMaxHeldBytes;
  uint64_t picture_limit_ = image::max_image_pixels;
  uint64_t reads_ = 0;         // successful reads since the open
  uint64_t sending_read_ = 0;  // of the packet being decoded
  uint64_t failed_read_ = 0;   // of the packet whose decoding failed
  // The demuxer ended, with this error for the resource, while packets
  // were held.
  bool demuxed_to_end_ = false;
  std::optional<std::string> end_error_;
  bool end_decode_failed_ = false;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  double audio_rate_ = 1.0;
  bool preserve_pitch_ = true;
  // Changing the speed with the pitch kept: the filter, where the sound it
  // was given ends and where the sound out of it starts, in media time.
  std::unique_ptr<Tempo> tempo_;
  double tempo_in_ = 0, tempo_out_ = 0;
  double duration_ = 0;
  double frame_duration_ = 0.04;
  bool eof_ = false;
  std::optional<std::string> error_;
  bool decode_failed_ = false;
  // A decoder's refusal not counted yet (see fail_decode).
  std::optional<std::string> pending_failure_;
  bool bytes_ended_ = false;  // a read during the last packet's reached the end
  double decoded_until_ = 0;
  std::deque<AVFrame*> pictures_;
  std::deque<AudioChunk> sound_;
  double sound_until_ = 0;

  friend int decoder_read(void*, uint8_t*, int);
  friend int64_t decoder_seek(void*, int64_t, int);
  friend int decoder_interrupted(void*);
};

}  // namespace media

// The sound device of one player: plays stereo float samples placed on the
// media timeline, applies the volume as it plays, and tells the media time
// of what it is playing, which clocks playback.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

namespace media {

class AudioOutput {
 public:
  // None when there is no sound output (see audio_output_present).
  static std::unique_ptr<AudioOutput> open();
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Starts or stops the device; stopped, the position stands.
  void set_running(bool running);
  // Forgets the queued samples: the device plays from media time `at` on,
  // each of its frames `rate` / 48,000 media seconds.
  void restart(double at, double rate);
  // The media time of the sound being played; it advances with the device
  // also when nothing is queued (the device then plays silence).
  double position() const;
  // Queues interleaved stereo samples that start at media time `time`: the
  // time between the queued sound and them is filled with silence, and the
  // part of them the queue already covers is dropped.
  void queue(double time, std::span<const float> samples);
  // Where the queued sound ends, in media time.
  double queued_until() const;
  // 0 to 1, heard from the device's next buffer on.
  void set_gain(float gain);

 private:
  AudioOutput() = default;
  static void fill(void* self, uint8_t* stream, int bytes);
  double interpolated() const;  // with the lock held

  using Clock = std::chrono::steady_clock;
  uint32_t device_ = 0;
  double buffer_seconds_ = 0;  // of one device buffer, in device time
  mutable std::mutex mutex_;
  std::deque<float> samples_;
  double head_ = 0;       // media time of the first queued sample
  double step_ = 0;       // media seconds per device frame
  double heard_ = 0;      // media time of the buffer the device took last
  Clock::time_point heard_at_ = Clock::now();
  bool taken_ = false;  // the device took a buffer since the last start or restart
  bool running_ = false;
  float gain_ = 1;
};

}  // namespace media

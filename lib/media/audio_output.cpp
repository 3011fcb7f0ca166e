#include "media/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "media/backend.h"

namespace media {

namespace {

constexpr int kRate = 48'000;
constexpr int kBufferFrames = 1024;

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open() {
  if (!audio_output_present()) return nullptr;
  std::unique_ptr<AudioOutput> out(new AudioOutput());
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = fill;
  want.userdata = out.get();
  SDL_AudioSpec have{};
  out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (out->device_ == 0) return nullptr;
  out->buffer_seconds_ = static_cast<double>(have.samples) / have.freq;
  out->step_ = 1.0 / kRate;
  return out;
}

AudioOutput::~AudioOutput() {
  if (device_) SDL_CloseAudioDevice(device_);
}

// Called on SDL's audio thread for every buffer the device needs: queued
// samples at the current gain, silence where none are queued. The media
// time moves on by the whole buffer either way.
void AudioOutput::fill(void* self, uint8_t* stream, int bytes) {
  auto* out = static_cast<AudioOutput*>(self);
  auto* dest = reinterpret_cast<float*>(stream);
  size_t wanted = static_cast<size_t>(bytes) / sizeof(float);
  std::lock_guard lock(out->mutex_);
  size_t n = std::min(wanted, out->samples_.size() & ~size_t{1});
  std::transform(out->samples_.begin(), out->samples_.begin() + static_cast<std::ptrdiff_t>(n), dest,
                 [gain = out->gain_](float s) { return s * gain; });
  out->samples_.erase(out->samples_.begin(), out->samples_.begin() + static_cast<std::ptrdiff_t>(n));
  std::fill(dest + n, dest + wanted, 0.0f);
  out->heard_ = out->head_;
  out->heard_at_ = Clock::now();
  out->taken_ = true;
  out->head_ += static_cast<double>(wanted / 2) * out->step_;
}

double AudioOutput::interpolated() const {
  if (!running_ || !taken_) return heard_;
  double since = std::chrono::duration<double>(Clock::now() - heard_at_).count();
  return heard_ + std::min(since, buffer_seconds_) * step_ * kRate;
}

void AudioOutput::set_running(bool running) {
  {
    std::lock_guard lock(mutex_);
    if (running == running_) return;
    heard_ = interpolated();
    running_ = running;
    // The position stands until the device takes its next buffer.
    taken_ = false;
  }
  SDL_PauseAudioDevice(device_, running ? 0 : 1);
}

void AudioOutput::restart(double at, double rate) {
  std::lock_guard lock(mutex_);
  samples_.clear();
  head_ = heard_ = at;
  step_ = rate / kRate;
  taken_ = false;
}

double AudioOutput::position() const {
  std::lock_guard lock(mutex_);
  return interpolated();
}

double AudioOutput::queued_until() const {
  std::lock_guard lock(mutex_);
  return head_ + static_cast<double>(samples_.size() / 2) * step_;
}

void AudioOutput::queue(double time, std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  double end = head_ + static_cast<double>(samples_.size() / 2) * step_;
  // Frames between the end of the queue and the samples' start: silence
  // when positive, frames already covered when negative.
  auto gap = static_cast<int64_t>(std::lround((time - end) / step_));
  if (gap > 0) {
    samples_.insert(samples_.end(), static_cast<size_t>(gap) * 2, 0.0f);
  } else if (gap < 0) {
    size_t skip = std::min(samples.size(), static_cast<size_t>(-gap) * 2);
    samples = samples.subspan(skip);
  }
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

void AudioOutput::set_gain(float gain) {
  std::lock_guard lock(mutex_);
  gain_ = std::clamp(gain, 0.0f, 1.0f);
}

}  // namespace media

// Changing the speed of sound without changing its pitch: interleaved stereo
// float samples at 48 kHz through FFmpeg's tempo filter.
#pragma once

#include <memory>
#include <span>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace media {

class Tempo {
 public:
  // None when the filter cannot be set up; `rate` is 0.0625 to 16.
  static std::unique_ptr<Tempo> make(double rate);
  ~Tempo();
  Tempo(const Tempo&) = delete;
  Tempo& operator=(const Tempo&) = delete;

  // Takes `in` and appends the sound that is ready to `out`, 1 / rate times
  // as long as what went in once the filter's own delay is filled. False
  // when the filter failed.
  bool push(std::span<const float> in, std::vector<float>& out);
  // Appends the sound the filter still holds, at the end of the stream.
  void flush(std::vector<float>& out);

 private:
  Tempo() = default;
  void take(std::vector<float>& out);

  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* frame_ = nullptr;
  int64_t pts_ = 0;
};

}  // namespace media

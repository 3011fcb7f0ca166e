/*
 * Runs sound through an FFmpeg filter graph made of a source, one or more tempo filters in a row
 * and a sink. Each push wraps its samples in a frame, feeds the source and drains whatever the
 * sink has ready, so output can lag behind input. Flushing ends the input and drains the rest,
 * after which nothing more can be pushed.
 */
#include "media/tempo.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace media {

namespace {

// The source's argument string in make repeats this number, as sample rate and as time base, and
// has to change with it.
constexpr int kRate = 48'000;
// One tempo filter changes the speed by 0.5 to 100 times; slower rates chain
// halving filters before it.
constexpr double kSlowest = 0.5;

AVFilterContext* add(AVFilterGraph* graph, const char* filter, const std::string& name, const std::string& args) {
  AVFilterContext* ctx = nullptr;
  const AVFilter* f = avfilter_get_by_name(filter);
  if (!f || avfilter_graph_create_filter(&ctx, f, name.c_str(), args.c_str(), nullptr, graph) < 0) return nullptr;
  return ctx;
}

}  // namespace

// On an early return the destructor frees what was built so far. The graph owns its filters, so
// they are not freed one by one.
std::unique_ptr<Tempo> Tempo::make(double rate) {
  std::unique_ptr<Tempo> t(new Tempo());
  t->graph_ = avfilter_graph_alloc();
  t->frame_ = av_frame_alloc();
  if (!t->graph_ || !t->frame_) return nullptr;
  t->source_ = add(t->graph_, "abuffer", "in",
                   "sample_rate=48000:sample_fmt=flt:channel_layout=stereo:time_base=1/48000");
  t->sink_ = add(t->graph_, "abuffersink", "out", "");
  if (!t->source_ || !t->sink_) return nullptr;
  AVFilterContext* last = t->source_;
  // A rate of 0.2 becomes 0.4 and then 0.8 behind two halving filters, and 0.5 * 0.5 * 0.8 is 0.2
  // again. A rate of 0 would stay 0 however often it is divided, hence the first test.
  for (int i = 0; rate > 0 && rate < kSlowest; ++i, rate /= kSlowest) {
    AVFilterContext* half = add(t->graph_, "atempo", "half" + std::to_string(i), "tempo=0.5");
    if (!half || avfilter_link(last, 0, half, 0) < 0) return nullptr;
    last = half;
  }
  AVFilterContext* tempo = add(t->graph_, "atempo", "tempo", "tempo=" + std::to_string(rate));
  if (!tempo || avfilter_link(last, 0, tempo, 0) < 0 || avfilter_link(tempo, 0, t->sink_, 0) < 0) return nullptr;
  if (avfilter_graph_config(t->graph_, nullptr) < 0) return nullptr;
  return t;
}

Tempo::~Tempo() {
  av_frame_free(&frame_);
  avfilter_graph_free(&graph_);
}

bool Tempo::push(std::span<const float> in, std::vector<float>& out) {
  int frames = static_cast<int>(in.size() / 2);
  if (frames == 0) return true;
  AVFrame* f = av_frame_alloc();
  if (!f) return false;
  f->format = AV_SAMPLE_FMT_FLT;
  f->sample_rate = kRate;
  f->nb_samples = frames;
  f->pts = pts_;
  av_channel_layout_default(&f->ch_layout, 2);
  bool ok = av_frame_get_buffer(f, 0) >= 0;
  if (ok) {
    std::memcpy(f->data[0], in.data(), static_cast<size_t>(frames) * 2 * sizeof(float));
    ok = av_buffersrc_add_frame(source_, f) >= 0;  // takes the frame's data
  }
  av_frame_free(&f);
  // Counted in frames to fit the time base: 4800 frames move it on by 0.1 s.
  pts_ += frames;
  if (ok) take(out);
  return ok;
}

void Tempo::flush(std::vector<float>& out) {
  if (av_buffersrc_add_frame(source_, nullptr) >= 0) take(out);
}

void Tempo::take(std::vector<float>& out) {
  // A negative result means that the sink needs more input, has reached the end or has failed;
  // each ends the loop.
  while (av_buffersink_get_frame(sink_, frame_) >= 0) {
    if (frame_->format == AV_SAMPLE_FMT_FLT && frame_->ch_layout.nb_channels == 2) {
      auto* s = reinterpret_cast<const float*>(frame_->data[0]);
      out.insert(out.end(), s, s + static_cast<size_t>(frame_->nb_samples) * 2);
    }
    av_frame_unref(frame_);
  }
}

}  // namespace media

#include "media/engine.h"

#include "media/av_codec.h"
#include "media/media_source.h"
#include "media/mse_feed.h"
#include "media/tempo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

// Only the containers a page may play; nothing named inside a media file
// (a reference, a playlist entry, a concat list) is ever opened.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,mp3,aac,wav,flac";

int decoder_read(void* opaque, uint8_t* buf, int size) {
  auto* d = static_cast<Decoder*>(opaque);
  while (true) {
    if (d->abort_ && d->abort_->load()) {
      d->interrupted_ = true;
      return AVERROR_EXIT;
    }
    auto got = d->fetcher_->read_at(d->io_position_, std::span<uint8_t>(buf, static_cast<size_t>(size)),
                                    Decoder::kByteWait);
    if (!got) {
      // Late bytes: the player serves its commands meanwhile.
      d->waiting_ = true;
      if (d->wait_hook_ && !d->wait_hook_()) {
        d->interrupted_ = true;
        return AVERROR_EXIT;
      }
      continue;
    }
    if (!*got) {
      d->read_error_ = got->error().text;
      return AVERROR(EIO);
    }
    if (**got == 0) {
      d->bytes_ended_ = true;
      return AVERROR_EOF;
    }
    d->io_position_ += **got;
    return static_cast<int>(**got);
  }
}

int64_t decoder_seek(void* opaque, int64_t offset, int whence) {
  auto* d = static_cast<Decoder*>(opaque);
  auto length = d->fetcher_->length();
  if (whence & AVSEEK_SIZE) return length ? static_cast<int64_t>(*length) : AVERROR(ENOSYS);
  whence &= ~AVSEEK_FORCE;
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(d->io_position_);
  } else if (whence == SEEK_END) {
    if (!length) return AVERROR(ENOSYS);
    base = static_cast<int64_t>(*length);
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return AVERROR(EINVAL);
  d->io_position_ = static_cast<uint64_t>(target);
  return target;
}

int decoder_interrupted(void* opaque) {
  auto* d = static_cast<Decoder*>(opaque);
  return d->abort_ && d->abort_->load() ? 1 : 0;
}

namespace {

// The demuxer may not open anything by name.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A VP8 or VP9 stream whose container says it carries an alpha plane
// (WebM's alpha mode 1) has it decoded by libvpx's decoders, the only ones
// that read it; any other stream, or a library without them, gets the
// codec's default decoder.
const AVCodec* stream_decoder(const AVStream* stream) {
  AVCodecID id = stream->codecpar->codec_id;
  const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
  if (alpha && std::strcmp(alpha->value, "1") == 0 && (id == AV_CODEC_ID_VP8 || id == AV_CODEC_ID_VP9)) {
    if (const AVCodec* c = avcodec_find_decoder_by_name(id == AV_CODEC_ID_VP8 ? "libvpx" : "libvpx-vp9")) return c;
  }
  return avcodec_find_decoder(id);
}

AVCodecContext* open_codec(AVStream* stream) {
  const AVCodec* codec = stream_decoder(stream);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  ctx->thread_count = 2;
  ctx->pkt_timebase = stream->time_base;
  if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

double frame_seconds(const AVFrame* f, double base) {
  int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  return ts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(ts) * base;
}

// MediaSource frames carry microseconds.
constexpr AVRational kMicros = {1, 1'000'000};

// A decoder for a track configuration, its private data as extradata.
AVCodecContext* open_codec(const TrackConfig& config) {
  const AVCodec* codec = avcodec_find_decoder(codec_id(config.codec));
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  ctx->thread_count = 2;
  ctx->pkt_timebase = kMicros;
  if (!config.codec_private.empty()) {
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(config.codec_private.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx->extradata) {
      avcodec_free_context(&ctx);
      return nullptr;
    }
    std::memcpy(ctx->extradata, config.codec_private.data(), config.codec_private.size());
    ctx->extradata_size = static_cast<int>(config.codec_private.size());
  }
  if (config.is_video) {
    ctx->width = static_cast<int>(config.width);
    ctx->height = static_cast<int>(config.height);
  } else {
    ctx->sample_rate = static_cast<int>(config.sample_rate);
    if (config.channels > 0) av_channel_layout_default(&ctx->ch_layout, static_cast<int>(config.channels));
  }
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

}  // namespace

base::Result<std::unique_ptr<Decoder>> Decoder::open(ReadAt read, std::optional<uint64_t> length,
                                                     std::shared_ptr<std::atomic<bool>> abort) {
  std::unique_ptr<Decoder> d(new Decoder());
  d->fetcher_ = std::make_unique<ByteFetcher>(std::move(read), length);
  if (!d->fetcher_->started()) return base::fail("cannot start media read thread");
  d->abort_ = std::move(abort);
  constexpr int kIoBuffer = 65'536;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  d->io_ = avio_alloc_context(buffer, kIoBuffer, 0, d.get(), decoder_read, nullptr,
                              d->fetcher_->length() ? decoder_seek : nullptr);
  if (!d->io_) return base::fail("out of memory");
  d->io_->seekable = d->fetcher_->length() ? AVIO_SEEKABLE_NORMAL : 0;
  d->format_ = avformat_alloc_context();
  if (!d->format_) return base::fail("out of memory");
  d->format_->pb = d->io_;
  d->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  d->format_->format_whitelist = av_strdup(kFormatWhitelist);
  d->format_->protocol_whitelist = av_strdup("none");
  d->format_->io_open = refuse_open;
  d->format_->probesize = kProbeBytes;
  d->format_->max_streams = kMaxStreams;
  d->format_->interrupt_callback = {decoder_interrupted, d.get()};
  int rc = avformat_open_input(&d->format_, "media", nullptr, nullptr);
  if (rc < 0) {
    d->format_ = nullptr;  // freed by the failed open
    if (d->read_error_) return base::fail("read failed: " + *d->read_error_);
    return base::fail("unsupported media: " + av_message(rc));
  }
  rc = avformat_find_stream_info(d->format_, nullptr);
  if (rc < 0) return base::fail("unsupported media: " + av_message(rc));
  d->video_index_ = av_find_best_stream(d->format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  d->audio_index_ = av_find_best_stream(d->format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d->video_index_ >= 0) {
    AVStream* s = d->format_->streams[d->video_index_];
    d->video_ = open_codec(s);
    d->video_tb_ = av_q2d(s->time_base);
    AVRational fps = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
    if (fps.num > 0 && fps.den > 0) d->frame_duration_ = av_q2d(av_inv_q(fps));
  }
  if (d->audio_index_ >= 0) {
    d->audio_tb_ = av_q2d(d->format_->streams[d->audio_index_]->time_base);
    d->audio_ = open_codec(d->format_->streams[d->audio_index_]);
    if (d->audio_ && !d->open_resampler()) avcodec_free_context(&d->audio_);
  }
  if (!d->video_ && !d->audio_) return base::fail("unsupported media: no stream can be decoded");
  d->duration_ = d->format_->duration == AV_NOPTS_VALUE
                     ? std::nan("")
                     : static_cast<double>(d->format_->duration) / AV_TIME_BASE;
  d->packet_ = av_packet_alloc();
  d->frame_ = av_frame_alloc();
  if (!d->packet_ || !d->frame_) return base::fail("out of memory");
  return d;
}

Decoder::~Decoder() {
  forget_held();
  for (AVFrame* f : pictures_) av_frame_free(&f);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(sws_);
  swr_free(&swr_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  if (format_) avformat_close_input(&format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

std::optional<std::pair<uint32_t, uint32_t>> Decoder::video_size() const {
  if (!video_ || video_->width <= 0 || video_->height <= 0) return std::nullopt;
  return std::pair{static_cast<uint32_t>(video_->width), static_cast<uint32_t>(video_->height)};
}

// Sound comes out at kOutputRate, through the tempo filter when the speed
// changes with the pitch kept; otherwise resampled to play at the speed.
bool Decoder::open_resampler() {
  swr_free(&swr_);
  // Each packet's sound is resampled whole: at a few samples a second, one
  // packet of a few kilobytes would come out as gigabytes.
  if (audio_->sample_rate < kMinSampleRate) return false;
  tempo_.reset();
  tempo_in_ = std::nan("");
  if (audio_rate_ != 1 && preserve_pitch_) tempo_ = Tempo::make(audio_rate_);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  int out_rate = tempo_ ? kOutputRate : static_cast<int>(std::lround(kOutputRate / audio_rate_));
  int rc = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, out_rate, &audio_->ch_layout, audio_->sample_fmt,
                               audio_->sample_rate, 0, nullptr);
  if (rc < 0) return false;
  // Mono sound plays at full level on both sides, not 3 dB lower.
  if (audio_->ch_layout.nb_channels == 1) {
    const double both[] = {1.0, 1.0};
    swr_set_matrix(swr_, both, 1);
  }
  return swr_init(swr_) >= 0;
}

void Decoder::set_audio_rate(double rate, bool preserve_pitch) {
  if (rate == audio_rate_ && preserve_pitch == preserve_pitch_) return;
  audio_rate_ = rate;
  preserve_pitch_ = preserve_pitch;
  if (audio_ && !open_resampler()) avcodec_free_context(&audio_);
}

// Decoding stops at the first packet or frame a decoder refuses: a damaged
// resource fails rather than playing on as if it were whole. The packet the
// end of a cut-off resource cut short is refused too; that is no damage, so
// a resource's refusal counts once a packet follows it. From a MediaSource
// the decoders refuse the first frames after a change of configuration (a
// changed codec): they play on there, as before.
void Decoder::fail_decode(const char* what, int code) {
  if (feed_ || pending_failure_) return;
  pending_failure_ = std::string(what) + ": " + av_message(code);
  failed_read_ = sending_read_;
}

bool Decoder::step(bool want_video, bool want_audio) {
  if (eof_) return false;
  if (error_) return false;
  if (feed_) return step_feed(want_video, want_audio);
  if (auto held = take_held(want_video, want_audio)) return send_held(*held);
  if (demuxed_to_end_) {
    // Held packets of a kind not wanted wait for it, however long: the end
    // comes once they are decoded too.
    if (held_video_.empty() && held_audio_.empty()) finish();
    return false;
  }
  waiting_ = interrupted_ = bytes_ended_ = false;
  int rc = av_read_frame(format_, packet_);
  if (rc < 0 && interrupted_) {
    // Cut short for a seek or a close: the demuxer's reader may read again.
    io_->error = 0;
    io_->eof_reached = 0;
    return false;
  }
  if (rc < 0) {
    // A failed read ends the resource with an error, whatever the demuxer
    // made of it: a cut-off resource never plays as if complete.
    // A demuxer that finds the data invalid before the bytes end found them
    // damaged; one that fails at their end found the resource cut off,
    // which ends it.
    if (read_error_) {
      end_error_ = "read failed: " + *read_error_;
    } else if (rc == AVERROR_INVALIDDATA && !bytes_ended_) {
      end_error_ = "demuxing failed: " + av_message(rc);
      end_decode_failed_ = true;
    }
    demuxed_to_end_ = true;
    return step(want_video, want_audio);
  }
  ++reads_;
  if (take_earlier_failure()) {
    av_packet_unref(packet_);
    return false;
  }
  const bool video = packet_->stream_index == video_index_ && video_;
  const bool audio = packet_->stream_index == audio_index_ && audio_;
  if (video || audio) {
    const bool wanted = video ? want_video : want_audio;
    if (!wanted && held_bytes_ + uint64_t(packet_->size) > held_limit_) {
      error_ = "demuxing failed: one track lies too far ahead of the other in the file";
      decode_failed_ = true;
      av_packet_unref(packet_);
      return false;
    }
    if (wanted || !hold(video)) send(video ? video_ : audio_, packet_, video, reads_);
  }
  av_packet_unref(packet_);
  return true;
}

bool Decoder::take_earlier_failure() {
  if (!pending_failure_ || failed_read_ >= reads_) return false;
  error_ = std::exchange(pending_failure_, std::nullopt);
  decode_failed_ = true;
  return true;
}

bool Decoder::hold(bool video) {
  AVPacket* kept = av_packet_alloc();
  if (!kept) return false;
  av_packet_move_ref(kept, packet_);
  held_bytes_ += uint64_t(kept->size);
  (video ? held_video_ : held_audio_).push_back(Held{kept, reads_});
  return true;
}

std::optional<Decoder::Held> Decoder::take_held(bool video, bool audio) {
  for (auto* held : {video ? &held_video_ : nullptr, audio ? &held_audio_ : nullptr}) {
    if (!held || held->empty()) continue;
    Held h = held->front();
    held->pop_front();
    held_bytes_ -= uint64_t(h.packet->size);
    return h;
  }
  return std::nullopt;
}

bool Decoder::send_held(Held held) {
  const bool video = held.packet->stream_index == video_index_;
  const bool failed = take_earlier_failure();
  if (!failed) send(video ? video_ : audio_, held.packet, video, held.read);
  av_packet_free(&held.packet);
  return !failed;
}

void Decoder::forget_held() {
  for (auto* held : {&held_video_, &held_audio_}) {
    for (Held& h : *held) av_packet_free(&h.packet);
    held->clear();
  }
  held_bytes_ = 0;
  demuxed_to_end_ = end_decode_failed_ = false;
  end_error_.reset();
}

void Decoder::finish() {
  if (take_earlier_failure()) return;
  if (end_error_) {
    error_ = std::exchange(end_error_, std::nullopt);
    decode_failed_ = end_decode_failed_;
  }
  drain();
  pending_failure_.reset();
  eof_ = true;
}

void Decoder::receive_video() {
  if (!video_) return;
  int rc = 0;
  while ((rc = avcodec_receive_frame(video_, frame_)) == 0) {
    AVFrame* kept = av_frame_clone(frame_);
    av_frame_unref(frame_);
    if (!kept) continue;
    // Pictures come out in presentation order; keep them sorted anyway.
    double t = picture_time(kept);
    decoded_until_ = std::max(decoded_until_, t + frame_duration_);
    auto it = pictures_.end();
    while (it != pictures_.begin() && picture_time(*(it - 1)) > t) --it;
    pictures_.insert(it, kept);
  }
  if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) fail_decode("video decoding failed", rc);
}

void Decoder::receive_audio() {
  if (!audio_) return;
  int rc = 0;
  while ((rc = avcodec_receive_frame(audio_, frame_)) == 0) {
    double t = frame_seconds(frame_, audio_tb_);
    int out_max = swr_get_out_samples(swr_, frame_->nb_samples);
    std::vector<float> samples(static_cast<size_t>(std::max(out_max, 0)) * 2);
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(samples.data())};
    int n = swr_convert(swr_, out, out_max, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    if (n > 0) {
      samples.resize(static_cast<size_t>(n) * 2);
      double end = t + static_cast<double>(frame_->nb_samples) / frame_->sample_rate;
      keep_sound(t, std::move(samples));
      sound_until_ = end;
      decoded_until_ = std::max(decoded_until_, end);
    }
    av_frame_unref(frame_);
  }
  if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) fail_decode("audio decoding failed", rc);
}

// Keeps sound that starts at media time `time`; through the tempo filter
// its time is where the filter's sound stands, started again where the
// sound given to it jumps (a gap, a seek).
void Decoder::keep_sound(double time, std::vector<float> samples) {
  if (tempo_) {
    constexpr double kJoin = 0.05;
    if (!(std::abs(time - tempo_in_) <= kJoin)) {
      tempo_ = Tempo::make(audio_rate_);
      tempo_out_ = time;
    }
    tempo_in_ = time + static_cast<double>(samples.size() / 2) / kOutputRate;
    std::vector<float> out;
    if (!tempo_ || !tempo_->push(samples, out)) {
      // No filter to be had: the sound from here on is resampled instead.
      preserve_pitch_ = false;
      open_resampler();
      return;
    }
    time = tempo_out_;
    tempo_out_ += static_cast<double>(out.size() / 2) / kOutputRate * audio_rate_;
    samples = std::move(out);
  }
  if (!samples.empty()) sound_.push_back(AudioChunk{time, std::move(samples)});
}

double Decoder::picture_time(const AVFrame* f) const {
  return frame_seconds(f, video_tb_);
}

void Decoder::drop_front_picture() {
  if (pictures_.empty()) return;
  AVFrame* f = pictures_.front();
  pictures_.pop_front();
  av_frame_free(&f);
}

// A picture beyond the limits of every decoded image (or beyond the picture
// limit) ends the resource with a decoding error before any room is made
// for it.
bool Decoder::admit_picture(size_t width, size_t height) {
  auto fits = image::check_dimensions(width, height);
  if (fits && *fits <= picture_limit_) return true;
  if (fits) fits = base::fail("image too large");
  if (!error_) {
    error_ = "video decoding failed: " + fits.error();
    decode_failed_ = true;
  }
  return false;
}

// The scaler's converters write whole blocks of pixels, past the end of a
// row whose width is not a multiple of the block, and want aligned rows: the
// picture's own buffer is made one row and the alignment larger, the scaler
// writes aligned, padded rows into it, and the rows are then moved down in
// place to lie without padding (each row's new place lies at or before its
// old one, so moving them in order overwrites nothing not yet moved).
bool Decoder::convert(const AVFrame* f, image::Image& out) {
  if (f->width <= 0 || f->height <= 0) return false;
  const size_t width = static_cast<size_t>(f->width), height = static_cast<size_t>(f->height);
  if (!admit_picture(width, height)) return false;
  auto format = static_cast<AVPixelFormat>(f->format);
  sws_ = sws_getCachedContext(sws_, f->width, f->height, format, f->width, f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
  if (!sws_) return false;
  constexpr size_t kAlign = 64;
  const size_t row = (width * 4 + kAlign - 1) / kAlign * kAlign;
  image::Pixels& pixels = out.pixels;
  pixels.resize((row * (height + 1) + kAlign) / 4);
  uint8_t* base = reinterpret_cast<uint8_t*>(pixels.data());
  const size_t skip = (kAlign - reinterpret_cast<uintptr_t>(base) % kAlign) % kAlign;
  uint8_t* dst[] = {base + skip, nullptr, nullptr, nullptr};
  int stride[] = {static_cast<int>(row), 0, 0, 0};
  if (sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, stride) <= 0) return false;
  if (skip != 0 || row != width * 4) {
    for (size_t y = 0; y < height; ++y) std::memmove(base + y * width * 4, base + skip + y * row, width * 4);
  }
  pixels.resize(width * height);  // sws_scale wrote every pixel
  // Narrow pictures' padding is much of their buffer: it is given back.
  if (pixels.capacity() - pixels.size() > pixels.size() / 16) pixels.shrink_to_fit();
  out.width = static_cast<uint32_t>(width);
  out.height = static_cast<uint32_t>(height);
  // B, G, R, A bytes: straight 0xAARRGGBB. A format without alpha comes out
  // with alpha 255; one with alpha is premultiplied as pictures are.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!desc) {
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
  } else if (desc->flags & AV_PIX_FMT_FLAG_ALPHA) {
    for (uint32_t& p : out.pixels) p = image::premultiply_argb(p);
  }
  return true;
}

bool Decoder::seek(double t) {
  int64_t ts = static_cast<int64_t>(std::max(t, 0.0) * AV_TIME_BASE);
  int rc = 0;
  if (feed_) {
    feed_->seek(ts);
    video_dts_ = audio_dts_ = INT64_MIN;
    video_ended_ = audio_ended_ = false;
  } else {
    interrupted_ = false;
    io_->error = 0;
    io_->eof_reached = 0;
    rc = avformat_seek_file(format_, -1, INT64_MIN, ts, ts, 0);
    if (rc < 0) rc = av_seek_frame(format_, -1, ts, AVSEEK_FLAG_BACKWARD);
  }
  forget_held();
  for (AVFrame* f : pictures_) av_frame_free(&f);
  pictures_.clear();
  sound_.clear();
  sound_until_ = decoded_until_ = t;
  pending_failure_.reset();
  if (video_) avcodec_flush_buffers(video_);
  if (audio_) {
    avcodec_flush_buffers(audio_);
    open_resampler();
  }
  eof_ = false;
  return rc >= 0;
}

// ---- playing from a MediaSource ----

bool Decoder::mse_ready(MediaSource& source) {
  auto lock = source.lock();
  const auto& buffers = source.state().buffers;
  return !buffers.empty() && std::all_of(buffers.begin(), buffers.end(), [](const SourceBuffer& sb) {
    return sb.first_init_received;
  });
}

base::Result<std::unique_ptr<Decoder>> Decoder::open_mse(std::shared_ptr<MediaSource> source) {
  std::unique_ptr<Decoder> d(new Decoder());
  auto tracks = source->select_tracks();
  std::vector<bool> video;
  {
    auto lock = source->lock();
    for (auto [id, index] : tracks) {
      SourceBuffer* sb = source->state().find(id);
      video.push_back(sb && index < sb->tracks.size() && sb->tracks[index].is_video);
    }
  }
  d->source_ = source;
  d->feed_ = std::make_unique<MseFeed>(std::move(source), std::move(tracks));
  d->video_tb_ = d->audio_tb_ = av_q2d(kMicros);
  for (size_t i = 0; i < video.size(); ++i) (video[i] ? d->feed_video_ : d->feed_audio_) = static_cast<int>(i);
  // Each decoder starts with its track's newest configuration; frames of
  // another one reopen it.
  if (d->feed_video_ >= 0) d->reopen_stream(true, std::nullopt);
  if (d->feed_audio_ >= 0) d->reopen_stream(false, std::nullopt);
  if (!d->video_ && !d->audio_) return base::fail("unsupported media: no stream can be decoded");
  d->packet_ = av_packet_alloc();
  d->frame_ = av_frame_alloc();
  if (!d->packet_ || !d->frame_) return base::fail("out of memory");
  return d;
}

bool Decoder::reopen_stream(bool video, std::optional<uint32_t> config_id) {
  auto stream = static_cast<size_t>(video ? feed_video_ : feed_audio_);
  auto config = config_id ? feed_->config(stream, *config_id) : feed_->newest_config(stream);
  AVCodecContext*& ctx = video ? video_ : audio_;
  if (ctx) {
    // What the old decoder still holds comes out first.
    avcodec_send_packet(ctx, nullptr);
    video ? receive_video() : receive_audio();
    avcodec_free_context(&ctx);
  }
  if (!config) return false;
  ctx = open_codec(config->second);
  (video ? video_config_ : audio_config_) = config->first;
  if (!video && ctx && !open_resampler()) avcodec_free_context(&ctx);
  return ctx != nullptr;
}

void Decoder::send(AVCodecContext* codec, AVPacket* packet, bool video, uint64_t read) {
  sending_read_ = read;
  int rc = avcodec_send_packet(codec, packet);
  if (rc == AVERROR(EAGAIN)) {
    video ? receive_video() : receive_audio();
    rc = avcodec_send_packet(codec, packet);
  }
  if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
    fail_decode(video ? "video decoding failed" : "audio decoding failed", rc);
  }
  video ? receive_video() : receive_audio();
}

// The end: what the decoders and the tempo filter hold comes out.
void Decoder::drain() {
  sending_read_ = reads_;
  if (video_) avcodec_send_packet(video_, nullptr);
  if (audio_) avcodec_send_packet(audio_, nullptr);
  receive_video();
  receive_audio();
  if (tempo_) {
    std::vector<float> tail;
    tempo_->flush(tail);
    if (!tail.empty()) sound_.push_back(AudioChunk{tempo_out_, std::move(tail)});
  }
}

// One frame from the wanted stream that is furthest behind; when none has
// one, a short wait for the MediaSource to change.
bool Decoder::step_feed(bool want_video, bool want_audio) {
  waiting_ = false;
  uint64_t seen = feed_->signal().generation();
  struct Candidate {
    bool video;
    int64_t dts;
  };
  std::vector<Candidate> order;
  if (video_ && !video_ended_) order.push_back({true, video_dts_});
  if (audio_ && !audio_ended_) order.push_back({false, audio_dts_});
  if (order.empty()) {
    drain();
    eof_ = true;
    return false;
  }
  std::sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) { return a.dts < b.dts; });
  for (const Candidate& c : order) {
    if (!(c.video ? want_video : want_audio) && order.size() > 1) continue;
    FeedResult r = feed_->next_frame(static_cast<size_t>(c.video ? feed_video_ : feed_audio_));
    if (std::holds_alternative<FeedEnd>(r)) {
      (c.video ? video_ended_ : audio_ended_) = true;
      continue;
    }
    auto* f = std::get_if<FeedFrame>(&r);
    if (!f) continue;
    if (f->config_id != (c.video ? video_config_ : audio_config_) && !reopen_stream(c.video, f->config_id)) {
      // A configuration that cannot be decoded ends this kind of data.
      (c.video ? video_ended_ : audio_ended_) = true;
      return true;
    }
    AVCodecContext* codec = c.video ? video_ : audio_;
    (c.video ? video_dts_ : audio_dts_) = f->dts;
    if (av_new_packet(packet_, static_cast<int>(std::min<size_t>(f->data->size(), INT_MAX - 64))) < 0) return true;
    std::memcpy(packet_->data, f->data->data(), static_cast<size_t>(packet_->size));
    packet_->pts = f->pts;
    packet_->dts = f->dts;
    packet_->duration = f->duration;
    packet_->time_base = kMicros;
    if (f->key) packet_->flags |= AV_PKT_FLAG_KEY;
    send(codec, packet_, c.video, 0);
    av_packet_unref(packet_);
    return true;
  }
  if ((!video_ || video_ended_) && (!audio_ || audio_ended_)) {
    drain();
    eof_ = true;
    return false;
  }
  waiting_ = true;
  feed_->signal().wait(seen, kFeedWait);
  return false;
}

bool Decoder::bytes_ready(uint64_t want) const {
  return !fetcher_ || fetcher_->ready(io_position_, want);
}

std::optional<uint64_t> Decoder::bytes_per_second() const {
  auto length = fetcher_ ? fetcher_->length() : std::nullopt;
  if (!length || !std::isfinite(duration_) || duration_ <= 0) return std::nullopt;
  return static_cast<uint64_t>(static_cast<double>(*length) / duration_);
}

double Decoder::duration() const {
  if (!source_) return duration_;
  auto lock = source_->lock();
  return source_->state().duration;
}

std::vector<std::pair<double, double>> Decoder::buffered(bool network) const {
  if (source_) return source_->buffered().ranges;
  double d = duration();
  if (network || !std::isfinite(d)) return {};
  return {{0.0, d}};
}

}  // namespace media

#include "media/player.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>

#include "media/audio_output.h"
#include "media/backend.h"
#include "media/engine.h"
#include "media/media_source.h"

namespace media {

std::string_view error_code_name(MediaErrorCode code) {
  switch (code) {
    case MediaErrorCode::Aborted: return "Aborted";
    case MediaErrorCode::Network: return "Network";
    case MediaErrorCode::Decode: return "Decode";
    default: return "SrcNotSupported";
  }
}

namespace {

using Clock = std::chrono::steady_clock;
using Event = PlayerEvent;

// How far ahead of the clock sound is queued to the device, in media seconds.
constexpr double kSoundLead = 0.25;
// Data that ends this much before the stated duration ends the resource.
constexpr double kCutShort = 0.1;
// At most this many packets are read in one pass of the loop.
constexpr int kPacketsPerPass = 64;

// The outcome of the thread's start, which the opener waits for.
struct Startup {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<std::optional<std::string>> result;  // none: still starting; inner none: success
  void finish(std::optional<std::string> message) {
    {
      std::lock_guard lock(mutex);
      result = std::move(message);
    }
    ready.notify_all();
  }
};

// Reads a local file at positions.
ReadAt file_reader(int fd) {
  auto shared_fd = std::shared_ptr<int>(new int(fd), [](int* p) {
    close(*p);
    delete p;
  });
  return [shared_fd](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, ReadError> {
    ssize_t n = pread(*shared_fd, buf.data(), buf.size(), static_cast<off_t>(pos));
    if (n < 0) return std::unexpected(ReadError{errno == EINTR, std::strerror(errno)});
    return static_cast<size_t>(n);
  };
}

base::Result<BytesSource> resolve(PlayerSource source) {
  if (auto* bytes = std::get_if<BytesSource>(&source)) return std::move(*bytes);
  if (std::holds_alternative<MseSource>(source)) return base::fail("a MediaSource is not read as bytes");
  std::string path = std::get<FileSource>(source).path;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  if (!ec) path = absolute.string();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail("cannot open " + path + ": " + std::strerror(errno));
  off_t end = lseek(fd, 0, SEEK_END);
  BytesSource out{file_reader(fd), std::nullopt, false};
  if (end >= 0) out.length = static_cast<uint64_t>(end);
  return out;
}

class EngineThread {
 public:
  EngineThread(std::shared_ptr<PlayerShared> shared, std::shared_ptr<base::Channel<PlayerCommand>> commands,
               PlayerEventSink sink)
      : shared_(std::move(shared)), commands_(std::move(commands)), sink_(std::move(sink)) {}

  std::optional<std::string> start(PlayerSource source, std::shared_ptr<std::atomic<bool>> abort);
  void run();

 private:
  // ---- the clock: the sound device's position where there is one; else
  // media time runs from `base_pos_` at `rate_` while running ----
  double now() const {
    if (audio_) return audio_->position();
    if (!running_) return base_pos_;
    return base_pos_ + std::chrono::duration<double>(Clock::now() - base_wall_).count() * rate_;
  }
  void rebase(double pos) {
    base_pos_ = pos;
    base_wall_ = Clock::now();
    if (audio_) audio_->restart(pos, rate_);
  }
  void set_running(bool run) {
    if (run == running_) return;
    if (!audio_) rebase(now());
    running_ = run;
    if (audio_) audio_->set_running(run);
  }

  bool handle(const PlayerCommand& c);
  bool serve_while_reading();
  bool starving() const;
  void resume_bytes();
  bool wait_for_tracks();
  void on_metadata();
  void on_first_data();
  void check_stall();
  void play();
  void seek(double t, bool announce);
  bool settle_seek(double t);
  void advance();
  void feed(double until);
  bool show_picture(double at, bool force);
  void queue_sound(double until);
  void finish_if_ended();
  void periodic();
  void publish();
  void fail(std::string message, MediaErrorCode code);
  void open_audio();
  void apply_gain() {
    if (audio_) audio_->set_gain(muted_ ? 0.0f : static_cast<float>(std::clamp(volume_, 0.0, 1.0)));
  }
  void emit(Event::Kind kind) { events_.push_back(Event{kind, {}, MediaErrorCode::SrcNotSupported, seek_number_}); }

  std::shared_ptr<PlayerShared> shared_;
  std::shared_ptr<base::Channel<PlayerCommand>> commands_;
  PlayerEventSink sink_;
  std::unique_ptr<Decoder> decoder_;
  std::shared_ptr<MediaSource> media_source_;
  // Commands taken before a MediaSource's metadata, run after it.
  std::vector<PlayerCommand> early_;
  // Commands taken while a read waited for late bytes that need the decoder,
  // run once the read has returned; `interrupt_` when one of them cuts the
  // read short (a seek, or a play that restarts from the end).
  std::vector<PlayerCommand> deferred_;
  bool interrupt_ = false;
  bool closing_ = false;
  bool network_ = false;
  // Playing while the data at the position is missing (from a MediaSource,
  // or bytes late from the network): the clock stands until it comes.
  bool stalled_ = false;
  // A seek into a MediaSource range not buffered yet: its time, and whether
  // "seeked" is announced when it completes.
  std::optional<std::pair<double, bool>> pending_seek_;
  // The sound device, when the resource has sound and the machine a device.
  std::unique_ptr<AudioOutput> audio_;

  double base_pos_ = 0;
  Clock::time_point base_wall_ = Clock::now();
  bool running_ = false;
  double rate_ = 1.0;
  bool preserve_pitch_ = true;
  double volume_ = 1.0;
  bool muted_ = false;
  bool loop_ = false;
  bool play_intent_ = false;
  bool metadata_ = false;
  bool have_data_ = false;
  bool ended_ = false;
  uint32_t seek_number_ = 0;  // of the latest Seek command taken
  uint64_t taken_ = 0;
  uint64_t sequence_ = 0;
  std::optional<std::pair<uint32_t, uint32_t>> size_;
  std::vector<Event> events_;
  Clock::time_point last_timeupdate_ = Clock::now();
  Clock::time_point last_buffered_ = Clock::now();
};

std::optional<std::string> EngineThread::start(PlayerSource source, std::shared_ptr<std::atomic<bool>> abort) {
  if (auto* mse = std::get_if<MseSource>(&source)) {
    if (!mse->source) return "no MediaSource";
    media_source_ = mse->source;
    return std::nullopt;
  }
  auto bytes = resolve(std::move(source));
  if (!bytes) return bytes.error();
  network_ = bytes->network;
  auto decoder = Decoder::open(std::move(bytes->read), bytes->length, std::move(abort));
  if (!decoder) return decoder.error();
  decoder_ = std::move(*decoder);
  open_audio();
  return std::nullopt;
}

// Sound is played when there is a device for it; without one it is decoded
// all the same (it tells where the data ends) and playback runs on the clock.
void EngineThread::open_audio() {
  if (!decoder_->has_audio()) return;
  audio_ = AudioOutput::open();
  if (!audio_) return;
  audio_->restart(now(), rate_);
  apply_gain();
}

void EngineThread::run() {
  if (media_source_ && !wait_for_tracks()) {
    for (Event& e : std::exchange(events_, {})) sink_(std::move(e));
    // A failed open leaves the thread waiting for the close only.
    while (commands_->recv_timeout(std::chrono::milliseconds(100)) || !commands_->is_closed()) {
    }
    return;
  }
  if (!media_source_) decoder_->set_wait_hook([this] { return serve_while_reading(); });
  on_metadata();
  for (const PlayerCommand& c : std::exchange(early_, {})) handle(c);
  while (!closing_) {
    interrupt_ = false;
    for (const PlayerCommand& c : std::exchange(deferred_, {})) handle(c);
    auto wait = std::chrono::milliseconds(size_ && running_ ? 5 : 30);
    auto c = commands_->recv_timeout(wait);
    if (!c && commands_->is_closed()) break;
    while (c && !closing_) {
      if (!handle(*c)) closing_ = true;
      c = commands_->try_recv();
    }
    if (closing_) break;
    periodic();
    for (Event& e : std::exchange(events_, {})) sink_(std::move(e));
  }
  {
    std::lock_guard lock(shared_->frame_mutex);
    shared_->frame.reset();
  }
  audio_.reset();
  decoder_.reset();
}

// Waits, taking commands, until a MediaSource's SourceBuffers all had an
// initialization segment, and opens the decoders; false on close or failure.
bool EngineThread::wait_for_tracks() {
  while (!Decoder::mse_ready(*media_source_)) {
    auto c = commands_->recv_timeout(std::chrono::milliseconds(30));
    if (!c && commands_->is_closed()) return false;
    for (; c; c = commands_->try_recv()) {
      if (c->kind == PlayerCommand::Close) return false;
      early_.push_back(*c);
    }
  }
  auto decoder = Decoder::open_mse(media_source_);
  if (!decoder) {
    std::lock_guard lock(shared_->state_mutex);
    shared_->state.error = std::pair{decoder.error(), MediaErrorCode::SrcNotSupported};
    events_.push_back(Event{Event::Error, decoder.error(), MediaErrorCode::SrcNotSupported});
    return false;
  }
  decoder_ = std::move(*decoder);
  if (decoder_->has_audio()) open_audio();
  return true;
}

// Metadata is known once the decoder opened; the first picture follows.
void EngineThread::on_metadata() {
  metadata_ = true;
  size_ = decoder_->video_size();
  {
    std::lock_guard lock(shared_->state_mutex);
    shared_->state.video_size = size_;
    shared_->state.duration = decoder_->duration();
    shared_->state.ready_state = 1;
  }
  emit(Event::DurationChange);
  if (size_) emit(Event::Resize);
  emit(Event::LoadedMetadata);
  if (decoder_->has_video()) {
    feed(0);
    show_picture(0, true);
  } else if (decoder_->from_media_source() || decoder_->has_audio()) {
    feed(0);
  }
  // The data may come later: from a MediaSource, or when the bytes are late.
  bool decodes = decoder_->from_media_source() || decoder_->has_video() || decoder_->has_audio();
  if (!decodes || shared_->latest_frame() || !decoder_->sound().empty() || decoder_->at_end()) {
    on_first_data();
  }
  publish();
  for (Event& e : std::exchange(events_, {})) sink_(std::move(e));
}

// A play asked for before the data came starts the clock now.
void EngineThread::on_first_data() {
  have_data_ = true;
  emit(Event::LoadedData);
  emit(Event::CanPlay);
  emit(Event::CanPlayThrough);
  if (play_intent_ && !running_ && !stalled_ && !pending_seek_) {
    set_running(true);
    emit(Event::Playing);
  }
}

// The clock stops when the data at the position is missing, and runs on
// (with "canplay" and "playing") when it arrives. Bytes late from the
// network stop it from inside the read (serve_while_reading).
void EngineThread::check_stall() {
  if (pending_seek_) {
    auto [t, announce] = *pending_seek_;
    if (!settle_seek(t)) return;
    pending_seek_.reset();
    if (announce) emit(Event::Seeked);
    if (play_intent_ && !stalled_ && !running_) {
      set_running(true);
      emit(Event::Playing);
    }
    return;
  }
  if (!have_data_) {
    feed(now());
    if (decoder_->has_video() ? show_picture(now(), true) : !decoder_->sound().empty() || decoder_->at_end()) {
      on_first_data();
    }
    return;
  }
  if (!decoder_->from_media_source()) return resume_bytes();
  bool starving = !decoder_->at_end() && decoder_->waiting() &&
                  (decoder_->has_video() ? decoder_->pictures().empty()
                                         : decoder_->sound().empty() && decoder_->sound_decoded_until() < now());
  if (running_ && starving && !stalled_) {
    stalled_ = true;
    set_running(false);
    emit(Event::Waiting);
  } else if (stalled_ && !starving) {
    stalled_ = false;
    emit(Event::CanPlay);
    if (play_intent_) {
      set_running(true);
      emit(Event::Playing);
    }
  } else if (stalled_) {
    feed(now());
  }
}

// Called by a read that waits for late bytes, every few milliseconds: takes
// the commands that do not need the decoder at once and keeps the others for
// when the read returns, stops the clock once the decoded data has run out,
// and publishes. False ends the read: a close, or a command that moves the
// position.
bool EngineThread::serve_while_reading() {
  while (!interrupt_ && !closing_) {
    auto c = commands_->try_recv();
    if (!c) break;
    // A rate change restarts the sound from the clock's position.
    bool needs_decoder = c->kind == PlayerCommand::Seek || (c->kind == PlayerCommand::Play && ended_) ||
                         (c->kind == PlayerCommand::Rate && decoder_->has_audio());
    if (c->kind == PlayerCommand::Close) {
      closing_ = true;
    } else if (needs_decoder) {
      deferred_.push_back(*c);
      interrupt_ = true;
    } else {
      handle(*c);
    }
  }
  if (closing_ || interrupt_) return false;
  if (running_ && have_data_ && !stalled_ && starving()) {
    stalled_ = true;
    set_running(false);
    emit(Event::Waiting);
  }
  publish();
  for (Event& e : std::exchange(events_, {})) sink_(std::move(e));
  return true;
}

// Nothing decoded is left to present at the clock's position.
bool EngineThread::starving() const {
  if (decoder_->at_end()) return false;
  if (decoder_->has_video()) {
    auto& pics = decoder_->pictures();
    return pics.empty() || decoder_->picture_time(pics.back()) < now();
  }
  return decoder_->sound().empty() && decoder_->sound_decoded_until() < now();
}

// Stalled on late bytes: the clock runs again once about a second of the
// resource is read ahead (or all of it), so that a slow source does not
// stop and start it at every packet.
void EngineThread::resume_bytes() {
  if (!stalled_) return;
  constexpr uint64_t kLeast = 16'384, kMost = 1'048'576;
  uint64_t want = std::clamp<uint64_t>(decoder_->bytes_per_second().value_or(kMost / 4), kLeast, kMost);
  if (!decoder_->at_end() && !decoder_->bytes_ready(want)) return;
  feed(now());
  if (closing_ || interrupt_ || starving()) return;
  stalled_ = false;
  emit(Event::CanPlay);
  emit(Event::CanPlayThrough);
  if (play_intent_) {
    set_running(true);
    emit(Event::Playing);
  }
}

bool EngineThread::handle(const PlayerCommand& c) {
  if (c.kind == PlayerCommand::Close) return false;
  ++taken_;
  switch (c.kind) {
    case PlayerCommand::Play: play(); break;
    case PlayerCommand::Pause:
      play_intent_ = false;
      // Stalled, the clock already stands; the pause is announced all the same.
      if (running_ || stalled_) {
        set_running(false);
        emit(Event::Pause);
      }
      stalled_ = false;
      break;
    case PlayerCommand::Seek:
      ended_ = false;
      seek_number_ = c.number;
      seek(c.value, true);
      break;
    case PlayerCommand::Volume:
      volume_ = c.value;
      apply_gain();
      break;
    case PlayerCommand::Muted:
      muted_ = c.flag;
      apply_gain();
      break;
    case PlayerCommand::Loop: loop_ = c.flag; break;
    case PlayerCommand::Rate: {
      if (c.value == rate_ && c.flag == preserve_pitch_) break;
      double at = now();
      rate_ = c.value;
      preserve_pitch_ = c.flag;
      decoder_->set_audio_rate(rate_, preserve_pitch_);
      rebase(at);
      // Sound already decoded plays at the old speed; start it again from now.
      if (audio_) {
        decoder_->seek(at);
        if (decoder_->has_video()) feed(at);
      }
      break;
    }
    case PlayerCommand::Close: break;
  }
  return true;
}

void EngineThread::play() {
  play_intent_ = true;
  if (ended_) {
    ended_ = false;
    seek(0, true);
  }
  if (!running_ && !stalled_ && have_data_ && !pending_seek_) {
    set_running(true);
    emit(Event::Playing);
  }
}

// Moves to t: the picture shown at t is decoded (even while paused) before
// "seeked" is announced.
void EngineThread::seek(double t, bool announce) {
  if (!std::isfinite(t)) return;
  double d = decoder_->duration();
  t = std::max(t, 0.0);
  if (std::isfinite(d)) t = std::min(t, d);
  decoder_->seek(t);
  rebase(t);
  pending_seek_.reset();
  if (!settle_seek(t)) {
    // Nothing is buffered at t yet: the seek completes when data comes.
    pending_seek_ = std::pair{t, announce};
    set_running(false);
    return;
  }
  if (announce) emit(Event::Seeked);
}

// Decodes up to the picture showing at t and drops sound before it; false
// when a MediaSource has no data there yet.
bool EngineThread::settle_seek(double t) {
  if (decoder_->has_video()) {
    // Drop pictures that end before t, keep the one showing at t.
    auto& pics = decoder_->pictures();
    while (true) {
      while (pics.size() < 2 && decoder_->step()) {
      }
      if (pics.size() >= 2 && decoder_->picture_time(pics[1]) <= t + 1e-6) {
        decoder_->drop_front_picture();
        continue;
      }
      break;
    }
    if (pics.empty() && !decoder_->at_end()) return false;
    show_picture(t, true);
  } else if (decoder_->has_audio() && decoder_->sound().empty() && !decoder_->at_end()) {
    decoder_->step();
    if (decoder_->sound().empty() && !decoder_->at_end()) return false;
  }
  // Sound before t is not played.
  auto& sound = decoder_->sound();
  while (!sound.empty() && sound.front().time + static_cast<double>(sound.front().samples.size() / 2) /
                                                    Decoder::kOutputRate * rate_ <= t) {
    sound.pop_front();
  }
  return true;
}

// Reads packets until pictures for `until` and sound up to the lead exist.
void EngineThread::feed(double until) {
  for (int i = 0; i < kPacketsPerPass; ++i) {
    bool need_picture = decoder_->has_video() &&
                        (decoder_->pictures().size() < 2 ||
                         decoder_->picture_time(decoder_->pictures().back()) < until);
    bool need_sound = decoder_->has_audio() && decoder_->sound_decoded_until() < until + kSoundLead;
    if (!need_picture && !need_sound) break;
    if (!decoder_->step(need_picture, need_sound)) break;
  }
}

// Publishes the latest picture due at `at`, dropping late ones; `force`
// shows the first one even when it is not yet due.
bool EngineThread::show_picture(double at, bool force) {
  auto& pics = decoder_->pictures();
  while (pics.size() >= 2 && decoder_->picture_time(pics[1]) <= at) decoder_->drop_front_picture();
  if (pics.empty() || (!force && decoder_->picture_time(pics.front()) > at)) return false;
  auto picture = std::make_shared<image::Image>();
  double time = decoder_->picture_time(pics.front());
  bool ok = decoder_->convert(pics.front(), *picture);
  decoder_->drop_front_picture();
  if (!ok) return false;
  uint32_t w = picture->width, h = picture->height;
  {
    std::lock_guard lock(shared_->frame_mutex);
    shared_->frame = VideoFrame{std::move(picture), time, ++sequence_, w, h};
  }
  if (!size_ || *size_ != std::pair{w, h}) {
    size_ = std::pair{w, h};
    std::lock_guard lock(shared_->state_mutex);
    shared_->state.video_size = size_;
    emit(Event::Resize);
  }
  emit(Event::NewFrame);
  return true;
}

// Hands the device the sound that starts before `until`, in its place on
// the media timeline (gaps become silence, sound already past is dropped);
// without a device it is dropped.
void EngineThread::queue_sound(double until) {
  auto& sound = decoder_->sound();
  while (!sound.empty() && sound.front().time < until) {
    if (audio_) audio_->queue(sound.front().time, sound.front().samples);
    sound.pop_front();
  }
}

void EngineThread::advance() {
  double t = now();
  feed(t);
  if (decoder_->has_video()) show_picture(t, false);
  if (decoder_->has_audio()) queue_sound(t + kSoundLead);
  finish_if_ended();
}

// The end: the clock has passed the duration, or the end of the data when
// that comes sooner, with the whole resource read. A looping element goes
// back to the start as a seek, announced.
void EngineThread::finish_if_ended() {
  // A resource cut off by a failed read does not end: it failed.
  if (decoder_->error() || !decoder_->at_end() || !decoder_->pictures().empty()) return;
  double d = decoder_->duration();
  double end = std::isfinite(d) ? d : decoder_->decoded_until();
  // Data that stops short of the stated duration ends there, and the
  // duration becomes what it really is.
  bool cut = !decoder_->from_media_source() && decoder_->decoded_until() < end - kCutShort;
  if (cut) end = decoder_->decoded_until();
  if (now() < end) return;
  if (cut) {
    decoder_->set_duration(end);
    emit(Event::DurationChange);
  }
  if (loop_) {
    seek(0, true);
    return;
  }
  set_running(false);
  rebase(end);
  ended_ = true;
  play_intent_ = false;
  emit(Event::Pause);
  emit(Event::Ended);
}

void EngineThread::fail(std::string message, MediaErrorCode code) {
  std::lock_guard lock(shared_->state_mutex);
  if (shared_->state.error) return;
  shared_->state.error = std::pair{message, code};
  events_.push_back(Event{Event::Error, std::move(message), code});
}

void EngineThread::periodic() {
  if (running_) advance();
  check_stall();
  if (decoder_->error()) {
    set_running(false);
    play_intent_ = false;
    fail(*decoder_->error(), decoder_->decode_failed() ? MediaErrorCode::Decode : MediaErrorCode::Network);
  }
  bool has_timeupdate = std::any_of(events_.begin(), events_.end(), [](const Event& e) { return e.kind == Event::TimeUpdate; });
  auto t = Clock::now();
  if (has_timeupdate) {
    last_timeupdate_ = t;
  } else if (running_ && !ended_ && t - last_timeupdate_ >= std::chrono::milliseconds(250)) {
    last_timeupdate_ = t;
    emit(Event::TimeUpdate);
  }
  publish();
}

void EngineThread::publish() {
  double d = decoder_->duration();
  double pos = now();
  if (std::isfinite(d)) pos = std::min(pos, d);
  auto t = Clock::now();
  bool ranges = !events_.empty() || t - last_buffered_ > std::chrono::milliseconds(250);
  std::lock_guard lock(shared_->state_mutex);
  PlayerState& s = shared_->state;
  s.ready_state = stalled_ ? 2 : have_data_ ? 4 : (metadata_ ? 1 : 0);
  s.duration = d;
  if (ranges) {
    last_buffered_ = t;
    s.buffered.clear();
    if (s.ready_state > 0) s.buffered = decoder_->buffered(network_);
  }
  if (shared_->commands_sent.load() == taken_) {
    s.paused = stalled_ ? !play_intent_ : !running_;
    s.ended = ended_;
    s.seeking = pending_seek_.has_value();
    s.position = pos;
  } else if (!s.seeking) {
    s.position = pos;
  }
}

std::string shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::expected<Player, OpenError> Player::open(PlayerSource source, PlayerEventSink sink,
                                              std::chrono::milliseconds limit,
                                              std::shared_ptr<const std::atomic<bool>> cancel) {
  if (const auto& failure = backend_failure()) return std::unexpected(OpenError{"no media backend: " + *failure});
  Player p;
  p.shared_ = std::make_shared<PlayerShared>();
  p.commands_ = std::make_shared<base::Channel<PlayerCommand>>();
  auto startup = std::make_shared<Startup>();
  auto abort = std::make_shared<std::atomic<bool>>(false);
  p.abort_ = abort;
  auto engine = std::make_shared<EngineThread>(p.shared_, p.commands_, std::move(sink));
  auto body = [engine, startup, abort, source = std::make_shared<PlayerSource>(std::move(source))]() mutable {
    auto failure = engine->start(std::move(*source), abort);
    bool ok = !failure;
    startup->finish(std::move(failure));
    if (ok && !abort->load()) engine->run();
    engine.reset();
  };
  auto thread = base::spawn_thread("media-engine", 0, std::move(body));
  if (!thread) return std::unexpected(OpenError{"cannot start media thread: " + thread.error()});
  p.thread_ = std::move(*thread);
  std::unique_lock lock(startup->mutex);
  auto deadline = Clock::now() + limit;
  auto cancelled = [&] { return cancel && cancel->load(); };
  while (!startup->result && !cancelled() && Clock::now() < deadline) {
    startup->ready.wait_until(lock, std::min(deadline, Clock::now() + Decoder::kByteWait));
  }
  if (!startup->result) {
    // The thread's read gives up at its next look at the flag, and the
    // thread then ends by itself.
    abort->store(true);
    p.commands_->close();
    p.thread_.detach();
    return std::unexpected(OpenError{cancelled() ? "media open cancelled" : "media open timed out"});
  }
  if (*startup->result) {
    lock.unlock();
    p.thread_.join();
    return std::unexpected(OpenError{**startup->result});
  }
  return p;
}

Player::~Player() {
  if (!commands_) return;
  abort_->store(true);
  commands_->send(PlayerCommand{PlayerCommand::Close});
  commands_->close();
  if (thread_.joinable()) thread_.join();
}

void Player::send(PlayerCommand command) {
  if (command.kind != PlayerCommand::Close) shared_->commands_sent.fetch_add(1);
  commands_->send(command);
}

void Player::play() {
  {
    std::lock_guard lock(shared_->state_mutex);
    shared_->state.paused = false;
    shared_->state.ended = false;
  }
  send({PlayerCommand::Play});
}

void Player::pause() {
  {
    std::lock_guard lock(shared_->state_mutex);
    shared_->state.paused = true;
  }
  send({PlayerCommand::Pause});
}

void Player::seek(double t, uint32_t number) {
  if (!std::isfinite(t)) return;
  t = std::max(t, 0.0);
  {
    std::lock_guard lock(shared_->state_mutex);
    PlayerState& s = shared_->state;
    s.ended = false;
    s.seeking = true;
    s.position = std::isfinite(s.duration) ? std::min(t, s.duration) : t;
  }
  send({PlayerCommand::Seek, t, false, number});
}

std::expected<void, OpenError> Player::set_rate(double rate, bool preserve_pitch) {
  if (!std::isfinite(rate) || rate < 0.0625 || rate > 16) {
    return std::unexpected(OpenError{"unsupported playback rate " + shortest(rate)});
  }
  send({PlayerCommand::Rate, rate, preserve_pitch});
  return {};
}

void Player::set_volume(double volume) { send({PlayerCommand::Volume, volume}); }
void Player::set_muted(bool muted) { send({PlayerCommand::Muted, 0, muted}); }
void Player::set_loop(bool loop) { send({PlayerCommand::Loop, 0, loop}); }

}  // namespace media

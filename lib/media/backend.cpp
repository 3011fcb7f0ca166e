#include "media/backend.h"

#include "base/shared_library.h"
#include "media/av_library.h"
#include "sdl/sdl_library.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// ALSA's error handler, which would print its complaints (no card, no
// configuration) on standard error.
extern "C" {
static void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}
}

namespace media {
namespace {

// SDL's device probe reaches ALSA on a machine without a sound server; a
// machine without a sound card is no error to report, so ALSA is told to keep
// its messages to itself before SDL first asks it.
void quiet_alsa() {
  void* alsa = base::open_library("libasound.so.2");
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  auto set_handler = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(quiet_alsa_error);
}

// The demuxers every supported container needs, by FFmpeg's names.
constexpr const char* kDemuxers[] = {"mov", "matroska", "ogg", "mp3", "aac", "wav", "flac"};

std::optional<std::string> load_backend() {
  if (std::getenv("LARKSPAN_MEDIA_DISABLE")) return "disabled by LARKSPAN_MEDIA_DISABLE";
  if (const auto& failure = av_load_failure()) return *failure;
  for (const char* name : kDemuxers) {
    if (!av_find_input_format(name)) return std::string(name) + " demuxer not found";
  }
  av_log_set_level(AV_LOG_QUIET);
  return std::nullopt;
}

}  // namespace

const std::optional<std::string>& backend_failure() {
  static const std::optional<std::string> failure = load_backend();
  return failure;
}

bool backend_status() { return !backend_failure().has_value(); }

bool mse_available() { return backend_status(); }

bool audio_output_present() {
  static const bool present = [] {
    const char* sink = std::getenv("LARKSPAN_AUDIO_SINK");
    if (sink && std::strcmp(sink, "fake") == 0) return false;
    if (!backend_status() || sdl::load_failure()) return false;
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (dev == 0) return false;
    SDL_CloseAudioDevice(dev);
    return true;
  }();
  return present;
}

}  // namespace media

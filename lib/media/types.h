// Which media types can be played: MIME types with their codecs parameter,
// answered as canPlayType answers ("", "maybe" or "probably").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/reader.h"

namespace media {

// Numbered as the track configurations store them.
enum class Codec : uint8_t { H264, H265, Vp8, Vp9, Av1, Theora, Aac, Mp3, Opus, Vorbis, Flac, Pcm };

std::string_view codec_name(Codec c);
bool is_video(Codec c);

struct MediaType {
  Container container = Container::Unknown;
  bool audio_only = false;
  // None without a codecs parameter; an entry is none for an unknown codec.
  std::optional<std::vector<std::optional<Codec>>> codecs;
};

// None for an essence that names no supported container.
std::optional<MediaType> parse_media_type(std::string_view text);

// One entry of a codecs parameter, such as "avc1.42E01E" or "mp4a.40.2".
std::optional<Codec> parse_codec(std::string_view entry);

// Whether a decoder for the codec is present.
bool decoder_available(Codec c);

// "", "maybe" or "probably". Answers are cached by the exact text; the cache
// holds at most kTypeCacheSize answers, the oldest dropped first. No thread is
// started and no decoder is opened.
inline constexpr size_t kTypeCacheSize = 256;
std::string can_play_type(std::string_view text);

// How many answers the cache holds now.
size_t type_cache_size();

}  // namespace media

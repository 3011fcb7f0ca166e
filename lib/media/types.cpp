/*
 * Answers whether a media type such as video/mp4 with a codecs parameter can be played. The text
 * is split into a container and a list of codecs, and these are checked against what the container
 * may carry and which decoders are present. Finished answers go into a cache shared by all threads
 * under one mutex, so a repeated question skips the decoder lookup.
 */
#include "media/types.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/av_codec.h"
#include "media/backend.h"

namespace media {
namespace {

// The result points into the caller's text and lives no longer than that does.
std::string_view trim(std::string_view s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only, so the outcome does not depend on the locale.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out;
}

struct Essence {
  std::string_view name;
  Container container;
  bool audio_only;
};

// Names are in lower case because the essence is lowered before it is compared; an upper-case
// entry would never match.
constexpr Essence kEssences[] = {
    {"video/mp4", Container::Mp4, false},        {"audio/mp4", Container::Mp4, true},
    {"audio/m4a", Container::Mp4, true},         {"audio/x-m4a", Container::Mp4, true},
    {"video/webm", Container::WebM, false},      {"audio/webm", Container::WebM, true},
    {"video/x-matroska", Container::Matroska, false}, {"audio/x-matroska", Container::Matroska, true},
    {"video/ogg", Container::Ogg, false},        {"application/ogg", Container::Ogg, false},
    {"audio/ogg", Container::Ogg, true},         {"audio/mpeg", Container::Mp3, true},
    {"audio/mp3", Container::Mp3, true},         {"audio/mpeg3", Container::Mp3, true},
    {"audio/x-mpeg", Container::Mp3, true},      {"audio/aac", Container::Aac, true},
    {"audio/aacp", Container::Aac, true},        {"audio/x-aac", Container::Aac, true},
    {"audio/wav", Container::Wav, true},         {"audio/wave", Container::Wav, true},
    {"audio/x-wav", Container::Wav, true},       {"audio/vnd.wave", Container::Wav, true},
    {"audio/flac", Container::Flac, true},       {"audio/x-flac", Container::Flac, true},
};

// Indexed by the numeric value of Codec, so the order has to follow the enum.
constexpr std::string_view kCodecNames[] = {"H264", "H265", "Vp8",  "Vp9",    "Av1",  "Theora",
                                            "Aac",  "Mp3",  "Opus", "Vorbis", "Flac", "Pcm"};

// The codecs a container may carry.
bool container_carries(Container k, Codec c) {
  using C = Codec;
  auto any = [c](std::initializer_list<Codec> list) { return std::find(list.begin(), list.end(), c) != list.end(); };
  switch (k) {
    case Container::Mp4: return any({C::H264, C::H265, C::Vp9, C::Av1, C::Aac, C::Mp3, C::Opus, C::Flac});
    case Container::WebM: return any({C::Vp8, C::Vp9, C::Av1, C::Opus, C::Vorbis});
    case Container::Matroska: return true;
    case Container::Ogg: return any({C::Theora, C::Vorbis, C::Opus, C::Flac});
    case Container::Mp3: return c == C::Mp3;
    case Container::Aac: return c == C::Aac;
    case Container::Wav: return c == C::Pcm;
    case Container::Flac: return c == C::Flac;
    default: return false;
  }
}

// The answer from the decoders present: "probably" when every listed codec
// fits the container and can be decoded, "maybe" without a codecs parameter.
std::string decide(const MediaType& t) {
  if (!t.codecs) return "maybe";
  // A codecs parameter that lists nothing is refused, unlike a missing one.
  if (t.codecs->empty()) return "";
  for (const auto& c : *t.codecs) {
    // The null test comes first because the later ones dereference the entry. An audio-only type
    // refuses video codecs even where the container carries them: audio/mp4 with avc1 gives an
    // empty answer.
    if (!c || !container_carries(t.container, *c) || (t.audio_only && is_video(*c)) || !decoder_available(*c)) {
      return "";
    }
  }
  return "probably";
}

struct AnswerCache {
  std::mutex mutex;
  std::deque<std::pair<std::string, std::string>> answers;  // oldest first
};

AnswerCache& answer_cache() {
  static AnswerCache cache;
  return cache;
}

}  // namespace

std::string_view codec_name(Codec c) { return kCodecNames[static_cast<size_t>(c)]; }

// Holds as long as the enum places the video codecs first, with Theora as the last of them.
bool is_video(Codec c) { return static_cast<uint8_t>(c) <= static_cast<uint8_t>(Codec::Theora); }

// For most codecs only the part before the first dot counts, so "avc1.42E01E" is H264 whatever its
// profile. For mp4a the next part decides: "mp4a.40.2" yields "40" and is Aac, "mp4a.6B" is
// lowered to "6b" and is Mp3.
std::optional<Codec> parse_codec(std::string_view entry) {
  std::string text = lowered(trim(entry));
  std::string_view s(text);
  size_t dot = s.find('.');
  std::string_view first = s.substr(0, dot);
  struct Row {
    std::string_view name;
    Codec codec;
  };
  static constexpr Row kRows[] = {
      {"avc1", Codec::H264}, {"avc2", Codec::H264}, {"avc3", Codec::H264},     {"avc4", Codec::H264},
      {"hev1", Codec::H265}, {"hvc1", Codec::H265}, {"vp8", Codec::Vp8},       {"vp08", Codec::Vp8},
      {"vp9", Codec::Vp9},   {"vp09", Codec::Vp9},  {"av01", Codec::Av1},      {"theora", Codec::Theora},
      {"opus", Codec::Opus}, {"vorbis", Codec::Vorbis}, {"flac", Codec::Flac}, {"mp3", Codec::Mp3},
      {"1", Codec::Pcm},
  };
  for (const Row& r : kRows) {
    if (first == r.name) return r.codec;
  }
  if (first != "mp4a") return std::nullopt;
  // A bare "mp4a" is taken as Aac, while an object type not listed below gives no codec.
  if (dot == std::string_view::npos) return Codec::Aac;
  std::string_view rest = s.substr(dot + 1);
  std::string_view oti = rest.substr(0, rest.find('.'));
  if (oti == "40" || oti == "66" || oti == "67" || oti == "68") return Codec::Aac;
  if (oti == "69" || oti == "6b") return Codec::Mp3;
  return std::nullopt;
}

std::optional<MediaType> parse_media_type(std::string_view text) {
  size_t semi = text.find(';');
  std::string essence = lowered(trim(text.substr(0, semi)));
  const Essence* found = nullptr;
  for (const Essence& e : kEssences) {
    if (e.name == essence) found = &e;
  }
  if (!found) return std::nullopt;
  MediaType t{found->container, found->audio_only, std::nullopt};
  // Each round cuts the text behind the last semicolon and looks for the next one; npos means that
  // the current parameter was the last. Parameters other than codecs are skipped, and the first
  // codecs parameter ends the search.
  while (semi != std::string_view::npos) {
    text.remove_prefix(semi + 1);
    semi = text.find(';');
    std::string_view part = text.substr(0, semi);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos || lowered(trim(part.substr(0, eq))) != "codecs") continue;
    std::string_view value = trim(part.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Set before any entry is read, so that an empty value still counts as a codecs parameter that
    // is present.
    t.codecs.emplace();
    while (true) {
      size_t comma = value.find(',');
      std::string_view entry = trim(value.substr(0, comma));
      // An unknown codec is stored as an empty optional instead of being left out, since decide
      // must refuse the whole type because of it. Blank entries, as after a trailing comma, are
      // dropped.
      if (!entry.empty()) t.codecs->push_back(parse_codec(entry));
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
    break;
  }
  return t;
}

// The backend is asked first, so no FFmpeg function is called here when its status is false.
bool decoder_available(Codec c) { return backend_status() && avcodec_find_decoder(codec_id(c)) != nullptr; }

std::string can_play_type(std::string_view text) {
  auto type = parse_media_type(text);
  // These refusals are not cached, so a later call asks for the backend's status afresh.
  if (!type || !backend_status()) return "";
  AnswerCache& cache = answer_cache();
  {
    std::lock_guard lock(cache.mutex);
    for (const auto& [asked, answer] : cache.answers) {
      // Compared as the exact text: a different case or spacing is a question of its own.
      if (asked == text) return answer;
    }
  }
  // Worked out without the lock, so that a slow decoder lookup does not hold up other threads. Two
  // threads asking the same new question at once may therefore both store it.
  std::string answer = decide(*type);
  std::lock_guard lock(cache.mutex);
  // The entry added first goes, however often it was asked for; a hit does not move it.
  if (cache.answers.size() >= kTypeCacheSize) cache.answers.pop_front();
  cache.answers.emplace_back(std::string(text), answer);
  return answer;
}

size_t type_cache_size() {
  std::lock_guard lock(answer_cache().mutex);
  return answer_cache().answers.size();
}

}  // namespace media

// Test clips made at test time with the ffmpeg tool from known patterns, and
// the reference pictures ffmpeg decodes from them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/reader.h"

namespace media::testing_clips {

inline bool have_ffmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

// One folder per test run, shared with the processes death tests start
// (they find it in the environment, or inherit it when forked); only the
// process that made it removes it.
inline std::filesystem::path clip_dir() {
  struct Dir {
    std::filesystem::path path;
    pid_t owner = -1;
    ~Dir() {
      std::error_code ec;
      if (owner == getpid()) std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir = [] {
    if (const char* given = std::getenv("LARKSPAN_TEST_CLIPS")) return Dir{given, -1};
    auto d = std::filesystem::temp_directory_path() / ("larkspan-media-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    setenv("LARKSPAN_TEST_CLIPS", d.c_str(), 1);
    return Dir{d, getpid()};
  }();
  return dir.path;
}

// A 2 s clip of the testsrc2 pattern (160x120, 25 frames a second) with a
// 440 Hz tone; `kind` is "mp4" (H.264/AAC), "webm" (VP9/Opus), "wav" (the
// tone only) or "ogg" (Vorbis, tone only). Made once per process.
inline std::string make_clip(const std::string& kind) {
  auto path = clip_dir() / ("clip." + kind);
  if (std::filesystem::exists(path)) return path.string();
  std::string video = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 ";
  std::string audio = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 ";
  std::string codecs = kind == "mp4"    ? video + audio + "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac "
                       : kind == "webm" ? video + audio + "-c:v libvpx-vp9 -deadline realtime -g 25 -c:a libopus "
                       : kind == "ogg"  ? audio + "-c:a libvorbis "
                                        : audio + "-c:a pcm_s16le ";
  std::string cmd = "ffmpeg -v error -y " + codecs + "'" + path.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return path.string();
}

// A clip named `name` that ffmpeg makes from `args` (its inputs, filters and
// codecs), once per process.
inline std::string make_clip_from(const std::string& name, const std::string& args) {
  auto path = clip_dir() / name;
  if (std::filesystem::exists(path)) return path.string();
  std::string cmd = "ffmpeg -v error -y " + args + " '" + path.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return path.string();
}

// The clip of make_clip("mp4") remuxed into fragments (an empty moov, one
// moof and mdat per key frame), as MediaSource streams carry it.
inline std::string fragmented_mp4() {
  auto path = clip_dir() / "fragmented.mp4";
  if (!std::filesystem::exists(path)) {
    std::string cmd = "ffmpeg -v error -y -i '" + make_clip("mp4") +
                      "' -c copy -movflags frag_keyframe+empty_moov+default_base_moof '" + path.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  return path.string();
}

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// A reader of the bytes given, as a decoder reads a resource.
inline ReadAt bytes_reader(std::vector<uint8_t> data) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(data));
  return [bytes](uint64_t at, std::span<uint8_t> buffer) -> std::expected<size_t, ReadError> {
    if (at >= bytes->size()) return 0;
    size_t n = std::min(buffer.size(), size_t(bytes->size() - at));
    std::memcpy(buffer.data(), bytes->data() + at, n);
    return n;
  };
}

inline ReadAt file_reader(const std::string& path) { return bytes_reader(read_file(path)); }

// Frame number n of a clip as ffmpeg decodes it: 0xFFRRGGBB pixels.
inline std::vector<uint32_t> reference_frame(const std::string& clip, int n) {
  auto out = clip_dir() / ("ref-" + std::filesystem::path(clip).filename().string() + "-" + std::to_string(n));
  std::string cmd = "ffmpeg -v error -y -i '" + clip + "' -vf 'select=eq(n\\," + std::to_string(n) +
                    ")' -frames:v 1 -f rawvideo -pix_fmt bgra '" + out.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<uint32_t> pixels(bytes.size() / 4);
  std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
  for (uint32_t& p : pixels) p |= 0xFF000000u;
  return pixels;
}

// The mean difference of the colour channels of two pictures.
inline double mean_difference(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
    }
  }
  return sum / (3.0 * a.size());
}

}  // namespace media::testing_clips

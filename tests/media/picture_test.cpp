// Decoded pictures turned into pixels: clips of odd, even and
// non-multiple-of-16 widths come out whole, as ffmpeg decodes them, without
// the scaler writing past the picture (run under a memory checker too).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "clips.h"
#include "media/engine.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace media {
namespace {

// A 1 s clip of the testsrc pattern at the size (odd sides too), without sound.
std::string sized_clip(const std::string& kind, int width, int height) {
  auto path = testing_clips::clip_dir() / (std::to_string(width) + "x" + std::to_string(height) + "." + kind);
  if (std::filesystem::exists(path)) return path.string();
  std::string codec = kind == "mp4" ? "-c:v libx264 -pix_fmt yuv420p " : "-c:v libvpx-vp9 -deadline realtime ";
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                    std::to_string(height) + ":rate=10:duration=1 " + codec + "'" + path.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return path.string();
}

ReadAt file_reader(const std::string& path) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(testing_clips::read_file(path));
  return [bytes](uint64_t at, std::span<uint8_t> buffer) -> std::expected<size_t, ReadError> {
    if (at >= bytes->size()) return 0;
    size_t n = std::min(buffer.size(), size_t(bytes->size() - at));
    std::memcpy(buffer.data(), bytes->data() + at, n);
    return n;
  };
}

TEST(MediaPicture, EveryWidthConvertsWhole) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  struct Size {
    int width, height;
  } sizes[] = {{2, 2}, {17, 9}, {200, 120}, {298, 200}, {300, 200}, {321, 41}, {600, 100}};
  for (std::string kind : {"mp4", "webm"}) {
    for (Size size : sizes) {
      // x264 needs even sides.
      if (kind == "mp4" && (size.width % 2 || size.height % 2)) continue;
      const std::string clip = sized_clip(kind, size.width, size.height);
      const std::string name = kind + " " + std::to_string(size.width) + "x" + std::to_string(size.height);
      auto decoder = Decoder::open(file_reader(clip), std::filesystem::file_size(clip),
                                   std::make_shared<std::atomic<bool>>(false));
      ASSERT_TRUE(decoder) << name << ": " << decoder.error();
      Decoder& d = **decoder;
      int converted = 0;
      image::Image picture;
      while (d.step() || !d.pictures().empty()) {
        while (!d.pictures().empty()) {
          ASSERT_TRUE(d.convert(d.pictures().front(), picture)) << name;
          ASSERT_EQ(picture.width, uint32_t(size.width)) << name;
          ASSERT_EQ(picture.height, uint32_t(size.height)) << name;
          ASSERT_EQ(picture.pixels.size(), size_t(size.width) * size.height) << name;
          if (converted++ == 0) {
            EXPECT_LT(testing_clips::mean_difference(picture.pixels, testing_clips::reference_frame(clip, 0)), 3)
                << name;
          }
          d.drop_front_picture();
        }
        if (d.at_end()) break;
      }
      EXPECT_EQ(converted, 10) << name;
    }
  }
}

}  // namespace
}  // namespace media

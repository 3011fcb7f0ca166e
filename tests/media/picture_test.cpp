// Decoded pictures turned into pixels: clips of odd, even and
// non-multiple-of-16 widths come out whole, as ffmpeg decodes them, without
// the scaler writing past the picture (run under a memory checker too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>

#include "clips.h"
#include "media/engine.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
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

using testing_clips::file_reader;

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

// The scaler's own output for the picture, through rows padded far beyond
// any block it writes, copied out row by row; premultiplied when the format
// carries alpha.
std::vector<uint32_t> scaled_directly(const AVFrame* f) {
  const size_t width = size_t(f->width), height = size_t(f->height);
  const size_t row = (width * 4 + 1023) / 1024 * 1024;
  std::vector<uint8_t> rows(row * (height + 2) + 1024);
  uint8_t* first = rows.data() + (1024 - reinterpret_cast<uintptr_t>(rows.data()) % 1024) % 1024;
  auto format = static_cast<AVPixelFormat>(f->format);
  SwsContext* sws = sws_getCachedContext(nullptr, f->width, f->height, format, f->width, f->height,
                                         AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  EXPECT_TRUE(sws);
  if (!sws) return {};
  uint8_t* dst[] = {first, nullptr, nullptr, nullptr};
  int stride[] = {int(row), 0, 0, 0};
  EXPECT_GT(sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride), 0);
  sws_freeContext(sws);
  std::vector<uint32_t> out(width * height);
  for (size_t y = 0; y < height; ++y) std::memcpy(&out[y * width], first + y * row, width * 4);
  if (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_ALPHA) {
    for (uint32_t& p : out) p = image::premultiply_argb(p);
  }
  return out;
}

// Pictures are converted in their own buffer, its padded rows moved together
// in place: every pixel is the scaler's, for seeded sizes of every width
// class, with and without alpha, converted into a fresh picture and into one
// that held a larger or smaller picture before; the buffer keeps little of
// its padding.
TEST(MediaPicture, ConvertedInPlaceAsTheScalerWritesThem) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  std::mt19937 random(20270102);
  struct Clip {
    int width, height;
    bool alpha;
  };
  std::vector<Clip> clips = {{64, 32, false}, {16, 2, false}, {48, 10, true}};
  for (int i = 0; i < 5; ++i) {
    // The alpha encoder keeps only even sides.
    const bool alpha = i % 2 == 1;
    const int width = int(random() % 400) + 2, height = int(random() % 60) + 2;
    clips.push_back({alpha ? width & ~1 : width, alpha ? height & ~1 : height, alpha});
  }
  image::Image reused;
  for (const Clip& c : clips) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string name = size + (c.alpha ? " alpha" : "");
    const std::string codec =
        c.alpha ? "-c:v libvpx -pix_fmt yuva420p -auto-alt-ref 0 -metadata:s:v alpha_mode=1" : "-c:v libvpx-vp9";
    // Alpha of 0.6 everywhere: the pixels are premultiplied.
    const std::string filter = c.alpha ? ",format=rgba,colorchannelmixer=aa=0.6,format=yuva420p" : "";
    const std::string clip = testing_clips::make_clip_from(
        "inplace-" + size + (c.alpha ? "-alpha" : "") + ".webm",
        "-f lavfi -i testsrc=size=" + size + ":rate=10:duration=0.3" + filter + " " + codec + " -deadline realtime");
    auto decoder = Decoder::open(file_reader(clip), std::filesystem::file_size(clip),
                                 std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(decoder) << name << ": " << decoder.error();
    Decoder& d = **decoder;
    int converted = 0;
    while (d.step() || !d.pictures().empty()) {
      while (!d.pictures().empty()) {
        const AVFrame* f = d.pictures().front();
        std::vector<uint32_t> expected = scaled_directly(f);
        image::Image fresh;
        ASSERT_TRUE(d.convert(f, fresh)) << name;
        ASSERT_TRUE(d.convert(f, reused)) << name;
        for (const image::Image* got : {&fresh, &reused}) {
          ASSERT_EQ(got->width, uint32_t(c.width)) << name;
          ASSERT_EQ(got->height, uint32_t(c.height)) << name;
          ASSERT_TRUE(std::equal(got->pixels.begin(), got->pixels.end(), expected.begin(), expected.end()))
              << name << " frame " << converted;
          // The padding the scaler wrote into is not kept beyond a sixteenth.
          EXPECT_LE(got->pixels.capacity() - got->pixels.size(), got->pixels.size() / 16) << name;
        }
        const bool opaque = std::all_of(expected.begin(), expected.end(), [](uint32_t p) { return p >> 24 == 255; });
        EXPECT_EQ(opaque, !c.alpha) << name;
        ++converted;
        d.drop_front_picture();
      }
      if (d.at_end()) break;
    }
    EXPECT_EQ(converted, 3) << name;
    EXPECT_FALSE(d.error()) << name;
  }
}

// A picture of more pixels than the limit is not converted: the resource
// ends there with a decoding error, and nothing is read after it. One at
// the limit converts, and so does every later one.
TEST(MediaPicture, PictureBeyondTheLimitEndsTheResource) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  std::mt19937 random(7);
  const int width = int(random() % 300) + 2, height = int(random() % 200) + 2;
  const std::string clip = sized_clip("webm", width, height);
  const uint64_t pixels = uint64_t(width) * height;
  struct Case {
    uint64_t limit;
    bool converts;
  } cases[] = {{pixels, true}, {pixels + 1, true}, {pixels - 1, false}, {1, false}};
  for (Case c : cases) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + " limit " + std::to_string(c.limit);
    auto decoder = Decoder::open(file_reader(clip), std::filesystem::file_size(clip),
                                 std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(decoder) << name << ": " << decoder.error();
    Decoder& d = **decoder;
    d.set_picture_limit(c.limit);
    int converted = 0;
    image::Image picture;
    while (d.step() || !d.pictures().empty()) {
      while (!d.pictures().empty()) {
        if (d.convert(d.pictures().front(), picture)) ++converted;
        d.drop_front_picture();
      }
      if (d.at_end() || d.error()) break;
    }
    if (c.converts) {
      EXPECT_EQ(converted, 10) << name;
      EXPECT_FALSE(d.error()) << name;
      continue;
    }
    EXPECT_EQ(converted, 0) << name;
    ASSERT_TRUE(d.error()) << name;
    EXPECT_EQ(*d.error(), "video decoding failed: image too large") << name;
    EXPECT_TRUE(d.decode_failed()) << name;
    EXPECT_FALSE(d.step()) << name;
    EXPECT_TRUE(picture.pixels.empty()) << name;
  }
}

}  // namespace
}  // namespace media

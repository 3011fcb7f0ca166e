// MIME type parsing and the canPlayType answers.
#include "media/types.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "media/av_library.h"
#include "media/backend.h"
#include "media/player.h"

namespace media {
namespace {

TEST(ParseCodec, Table) {
  struct Case {
    std::string_view entry;
    std::optional<Codec> want;
  } cases[] = {
      {"avc1.42E01E", Codec::H264}, {" AVC3.64001f ", Codec::H264}, {"hvc1.1.6.L93.B0", Codec::H265},
      {"vp8", Codec::Vp8},          {"vp09.00.10.08", Codec::Vp9},  {"av01.0.04M.08", Codec::Av1},
      {"opus", Codec::Opus},        {"vorbis", Codec::Vorbis},      {"1", Codec::Pcm},
      {"mp4a", Codec::Aac},         {"mp4a.40", Codec::Aac},        {"mp4a.40.2", Codec::Aac},
      {"mp4a.69", Codec::Mp3},      {"mp4a.6B", Codec::Mp3},        {"mp4a.4", std::nullopt},
      {"mp4a.400", std::nullopt},   {"avc", std::nullopt},          {"", std::nullopt},
  };
  // Case and surrounding blanks do not matter, as " AVC3.64001f " shows. The part after mp4a must
  // match as a whole: 40 is AAC, while 4 and 400 are nothing.
  for (const Case& c : cases) EXPECT_EQ(parse_codec(c.entry), c.want) << c.entry;
}

TEST(ParseMediaType, EssenceAndCodecs) {
  // The bare foo is skipped, and the first codecs parameter wins: the later vp9 neither replaces
  // the list nor adds to it, so its size stays 2.
  auto t = parse_media_type(" VIDEO/MP4 ; foo ; Codecs = \"avc1.42E01E, mp4a.40.2\"; codecs=vp9");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->container, Container::Mp4);
  EXPECT_FALSE(t->audio_only);
  ASSERT_TRUE(t->codecs);
  ASSERT_EQ(t->codecs->size(), 2u);
  EXPECT_EQ((*t->codecs)[0], Codec::H264);
  EXPECT_EQ((*t->codecs)[1], Codec::Aac);

  // An empty list is kept apart from no list at all. CanPlayType depends on this: video/mp4 alone
  // answers "maybe", but with an empty codecs list it answers "".
  auto empty = parse_media_type("audio/webm; codecs=\"\"");
  ASSERT_TRUE(empty && empty->codecs);
  EXPECT_TRUE(empty->codecs->empty());
  EXPECT_TRUE(empty->audio_only);
  EXPECT_FALSE(parse_media_type("audio/webm")->codecs);
  EXPECT_FALSE(parse_media_type("video/quicktime"));
  EXPECT_FALSE(parse_media_type(""));
}

TEST(CanPlayType, Answers) {
  // Without a backend can_play_type answers "" for supported types too, so the test stops here and
  // prints the reason instead of failing row by row.
  ASSERT_TRUE(backend_status()) << backend_failure().value_or("");
  struct Case {
    std::string_view type, want;
  } cases[] = {
      {"video/mp4", "maybe"},
      {"video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\"", "probably"},
      {"video/webm; codecs=\"vp9, opus\"", "probably"},
      {"video/webm; codecs=\"vp8, vorbis\"", "probably"},
      {"audio/ogg; codecs=opus", "probably"},
      {"audio/mpeg", "maybe"},
      {"audio/wav; codecs=1", "probably"},
      {"video/webm; codecs=avc1.42E01E", ""},  // not a WebM codec
      {"audio/mp4; codecs=avc1.42E01E", ""},   // a video codec in an audio type
      {"video/mp4; codecs=mp4a.4", ""},        // an unknown codec
      {"video/mp4; codecs=\"\"", ""},
      {"video/quicktime", ""},
      {"text/plain", ""},
  };
  // A known container with no codecs parameter gives "maybe". Naming codecs gives "probably" if
  // they all fit the container and the audio or video kind, and one misfit turns the answer into
  // "".
  for (const Case& c : cases) EXPECT_EQ(can_play_type(c.type), c.want) << c.type;
}

TEST(CanPlayType, TheCacheIsBounded) {
  // Each number makes a new type string, so a thousand entries compete for kTypeCacheSize places.
  for (int i = 0; i < 1000; ++i) can_play_type("video/mp4; codecs=avc1." + std::to_string(i));
  EXPECT_EQ(type_cache_size(), kTypeCacheSize);
  // This string was already asked in the loop. The answer must be the same whether it is still
  // cached or has to be worked out again.
  EXPECT_EQ(can_play_type("video/mp4; codecs=avc1.7"), "probably");
}

// The backend is decided once per process, so the switch is tried in a
// fresh one.
TEST(BackendDeathTest, DisabledByTheEnvironment) {
  // The threadsafe style runs the test binary anew for the child. A plain fork would inherit a
  // backend decision already made by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Expectations failing in the child would not reach the parent, so the child folds its checks
  // into one exit code.
  EXPECT_EXIT(
      {
        setenv("LARKSPAN_MEDIA_DISABLE", "", 1);
        bool ok = !backend_status() && backend_failure() == "disabled by LARKSPAN_MEDIA_DISABLE" &&
                  can_play_type("video/mp4") == "" && type_cache_size() == 0 && !audio_output_present();
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The FFmpeg libraries are opened by name on first use: a folder that lacks
// one leaves the backend missing with the first absent library named, and
// every media answer says so instead of calling into nothing.
TEST(BackendDeathTest, MissingLibrariesLeaveTheBackendMissing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart. The child runs this test again from its start under
  // its own id, so it fills a folder of its own.
  fs::path dir = fs::temp_directory_path() / ("larkspan-avlibs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    std::vector<const char*> present;
    std::string failure;
  };
  auto names = av_sonames();
  // The cases below use names[0] and names[1].
  ASSERT_GE(names.size(), 2u);
  // The libraries are tried in the order of av_sonames: an empty folder reports the first name,
  // and a folder with only the first reports the second.
  const Case cases[] = {
      {{}, std::string(names[0]) + " not found"},
      {{names[0]}, std::string(names[1]) + " not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    // Links left by the previous case would change which library is missing first.
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    // The links lead to the installed x86-64 libraries, so the second case needs the first library
    // to be present there.
    for (const char* soname : c.present) fs::create_symlink(fs::path("/usr/lib/x86_64-linux-gnu") / soname, dir / soname);
    // The player is given a path that does not exist, yet the error must name the backend: that
    // check comes before any trouble with the file.
    EXPECT_EXIT(
        {
          setenv("LARKSPAN_MEDIA_LIBRARY_DIR", dir.c_str(), 1);
          bool ok = !backend_status() && backend_failure() == c.failure && can_play_type("video/mp4") == "" &&
                    !decoder_available(Codec::H264) && !audio_output_present();
          auto player = Player::open(FileSource{"/nonexistent.mp4"}, [](PlayerEvent) {});
          ok = ok && !player && player.error().message == "no media backend: " + c.failure;
          std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
  fs::remove_all(dir);
}

TEST(BackendDeathTest, FakeAudioSinkMeansNoOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Unlike the cases above, the backend itself must work here, and only the audio output is
  // reported absent.
  EXPECT_EXIT(
      {
        setenv("LARKSPAN_AUDIO_SINK", "fake", 1);
        std::exit(backend_status() && !audio_output_present() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace media

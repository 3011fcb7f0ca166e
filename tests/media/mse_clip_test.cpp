// The MP4 and WebM parsers on clips ffmpeg makes at test time, appended in
// random pieces: every frame's track, times, key flag and bytes must equal
// what ffprobe reports for the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "clips.h"
#include "media/mse_types.h"

namespace media::mse {
namespace {

using testing_clips::fragmented_mp4;
using testing_clips::make_clip;
using testing_clips::read_file;

// Two sides are reduced to this struct and compared with its defaulted equality. `probe` runs
// ffprobe twice, first for time bases and then for packets, and groups the results by track
// number. The test feeds the same bytes to a parser in random pieces, collects its events and
// groups the frames the same way. Payloads are compared by size and Adler-32 rather than byte by
// byte, so `adler32` here must agree with ffprobe's hash.
struct Packet {
  int64_t pts = 0, dts = 0;  // microseconds
  uint32_t size = 0, adler = 0;
  bool key = false;
  bool operator==(const Packet&) const = default;
};

// Returns what the command writes to stdout. The exit status is dropped and a failed popen gives
// an empty string, so a failing ffprobe shows up later as a wrong track count.
std::string run_command(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Takes the value up to the next '|' or the line's end: "time_base" in "index=0|time_base=1/1000"
// gives "1/1000". An absent key gives "".
std::string field(const std::string& line, const std::string& key) {
  auto at = line.find(key + "=");
  if (at == std::string::npos) return "";
  auto end = line.find('|', at);
  return line.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

// The 128-bit product keeps large tick counts from overflowing before the division, which
// truncates toward zero: 1024 ticks at 1/48000 give 21333. The test compares for exact equality,
// so the parser's rounding must match.
int64_t micros(int64_t ticks, int64_t num, int64_t den) {
  return static_cast<int64_t>(static_cast<__int128>(ticks) * 1'000'000 * num / den);
}

// ffprobe's packets per stream (keyed by stream index + 1, the track
// number ffmpeg writes), in file order.
std::map<uint64_t, std::vector<Packet>> probe(const std::string& path) {
  std::map<int, std::pair<int64_t, int64_t>> bases;
  std::istringstream streams(run_command("ffprobe -v error -show_entries stream=index,time_base -of compact=p=0 '" +
                                         path + "'"));
  for (std::string line; std::getline(streams, line);) {
    std::string tb = field(line, "time_base");
    auto slash = tb.find('/');
    if (slash == std::string::npos) continue;
    bases[std::stoi(field(line, "index"))] = {std::stoll(tb.substr(0, slash)), std::stoll(tb.substr(slash + 1))};
  }
  std::map<uint64_t, std::vector<Packet>> out;
  std::istringstream packets(run_command(
      "ffprobe -v error -show_entries packet=stream_index,pts,dts,size,flags,data_hash -show_data_hash adler32 "
      "-of compact=p=0 '" + path + "'"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(packets, line);) {
    // Side data of a packet continues its line on the next one.
    if (line.starts_with("|") && !lines.empty()) {
      lines.back() += line;
    } else {
      lines.push_back(line);
    }
  }
  // Parsing waits until all lines are read, because a continuation may still add fields to the
  // line before it.
  for (const std::string& line : lines) {
    int index = std::stoi(field(line, "stream_index"));
    // Relies on the first ffprobe run having listed this stream; the default entry would have a
    // zero denominator.
    auto [num, den] = bases[index];
    Packet p;
    p.pts = micros(std::stoll(field(line, "pts")), num, den);
    p.dts = micros(std::stoll(field(line, "dts")), num, den);
    p.size = static_cast<uint32_t>(std::stoul(field(line, "size")));
    // Skips the eight characters of "adler32:" and reads the rest as hex.
    p.adler = static_cast<uint32_t>(std::stoul(field(line, "data_hash").substr(8), nullptr, 16));
    p.key = field(line, "flags").find('K') != std::string::npos;
    out[static_cast<uint64_t>(index) + 1].push_back(p);
  }
  return out;
}

// Both sums stay below 65521, so each fits in 16 bits. The single byte 97 gives a = b = 98, hence
// 0x00620062; empty data gives 1.
uint32_t adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

TEST(MseClips, ParsersAgreeWithFfprobeOnRandomSplits) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  std::mt19937 rng(51);
  for (auto [path, container] : {std::pair{fragmented_mp4(), Container::Mp4}, std::pair{make_clip("webm"), Container::WebM}}) {
    auto expected = probe(path);
    ASSERT_EQ(expected.size(), 2u) << path;
    std::vector<uint8_t> bytes = read_file(path);
    for (int round = 0; round < 3; ++round) {
      auto parser = make_parser(container);
      ASSERT_TRUE(parser);
      std::vector<DemuxEvent> events;
      // The first round uses pieces of 1 to 16 bytes, so headers and payloads are cut at many
      // points; later rounds mix in large pieces.
      std::uniform_int_distribution<size_t> piece(1, round == 0 ? 16 : 40'000);
      for (size_t at = 0; at < bytes.size();) {
        size_t n = std::min(piece(rng), bytes.size() - at);
        auto error = parser->parse(std::span(bytes).subspan(at, n), events);
        ASSERT_FALSE(error) << path << ": " << *error;
        at += n;
      }
      std::map<uint64_t, std::vector<Packet>> got;
      size_t inits = 0;
      for (const DemuxEvent& e : events) {
        if (const auto* init = std::get_if<InitSegmentEvent>(&e)) {
          ++inits;
          ASSERT_EQ(init->tracks.size(), 2u);
          EXPECT_EQ(init->tracks[0].width, 160u);
          EXPECT_EQ(init->tracks[1].sample_rate, 48000u);
          continue;
        }
        const auto& f = std::get<FrameEvent>(e);
        // Grouping by track leaves the interleaving between tracks unchecked, but keeps the order
        // within each one.
        got[f.track_id].push_back(Packet{f.pts, f.dts, static_cast<uint32_t>(f.data.size()), adler32(f.data), f.key});
      }
      EXPECT_EQ(inits, 1u);
      for (auto& [track, packets] : expected) {
        // ffmpeg moves Opus timestamps back by the track's CodecDelay, which
        // the parser leaves to the decoder: WebM sound starts 7 ms later here.
        if (container == Container::WebM && track == 2 && round == 0) {
          ASSERT_FALSE(packets.empty());
          // `expected` outlives the rounds, so the shift is made once: the first pts goes from
          // -7000 to 0, and a second pass would find a delay of 0.
          int64_t delay = -packets[0].pts;
          EXPECT_EQ(delay, 7'000);
          for (Packet& p : packets) {
            p.pts += delay;
            p.dts += delay;
          }
        }
        // Equal sizes must hold before the loop indexes both vectors; a track the parser never
        // produced counts as empty here.
        ASSERT_EQ(got[track].size(), packets.size()) << path << " track " << track;
        for (size_t i = 0; i < packets.size(); ++i) {
          ASSERT_EQ(got[track][i], packets[i]) << path << " track " << track << " frame " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace media::mse

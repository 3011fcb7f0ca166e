// Demuxing throughput of the MediaSource parsers against FFmpeg's own
// demuxers on the same bytes: a 20 s 640x360 H.264/AAC fragmented MP4 and a
// VP9/Opus WebM made by the ffmpeg tool when the program starts, parsed in
// 64 KiB appends (ours) or read packet by packet from memory (FFmpeg's).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "check.h"
#include "media/mse_types.h"

namespace {

// Returns the whole clip in memory, encoding it only if no file of that name is in the temp
// directory. A file left by an earlier run is reused as it is, so a change to the ffmpeg arguments
// shows only once that file is deleted.
std::vector<uint8_t> clip(bool webm) {
  auto path = std::filesystem::temp_directory_path() / (webm ? "larkspan-demux-bench.webm" : "larkspan-demux-bench.mp4");
  if (!std::filesystem::exists(path)) {
    std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=20 -f lavfi -i "
                      "sine=frequency=440:sample_rate=48000:duration=20 " +
                      std::string(webm ? "-c:v libvpx-vp9 -deadline realtime -b:v 2M -g 30 -c:a libopus "
                                       : "-c:v libx264 -preset veryfast -b:v 2M -g 30 -c:a aac "
                                         "-movflags frag_keyframe+empty_moov+default_base_moof ") +
                      "'" + path.string() + "'";
    bench::check(std::system(cmd.c_str()) == 0, "ffmpeg makes the clip");
  }
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Frames our parser hands over for the whole clip.
size_t parse_all(media::Container container, const std::vector<uint8_t>& bytes) {
  // One parser takes every append, since a 64 KiB cut can fall in the middle of a frame and the
  // rest arrives with the next call.
  auto parser = media::mse::make_parser(container);
  std::vector<media::mse::DemuxEvent> events;
  size_t frames = 0;
  constexpr size_t kAppend = 65'536;
  // The last append is whatever remains: 150,000 bytes go in as 65,536, 65,536 and 18,928.
  for (size_t at = 0; at < bytes.size(); at += kAppend) {
    events.clear();
    auto error = parser->parse(std::span(bytes).subspan(at, std::min(kAppend, bytes.size() - at)), events);
    bench::check(!error, "the clip parses");
    // Other kinds of event are skipped, so that the total can be compared with FFmpeg's packet
    // count.
    for (const auto& e : events) frames += std::holds_alternative<media::mse::FrameEvent>(e) ? 1 : 0;
  }
  return frames;
}

// The read position over borrowed bytes, shared by the two callbacks below; the vector must
// outlive it.
struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

// FFmpeg's read callback: copies up to size bytes and advances. The position never passes the end,
// so the subtraction cannot wrap.
int read_memory(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<Memory*>(opaque);
  size_t n = std::min(static_cast<size_t>(size), m->bytes->size() - m->at);
  // FFmpeg expects AVERROR_EOF at the end, not a count of 0.
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buf, m->bytes->data() + m->at, n);
  m->at += n;
  return static_cast<int>(n);
}

// FFmpeg's seek callback. With 1,000 bytes, SEEK_END and offset -100 move to 900; a target equal
// to the size is allowed, and the next read then reports the end.
int64_t seek_memory(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(opaque);
  // A size query, which must leave the position alone.
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(m->bytes->size());
  whence &= ~AVSEEK_FORCE;
  int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(m->at) : whence == SEEK_END ? static_cast<int64_t>(m->bytes->size()) : 0;
  if (base + offset < 0 || base + offset > static_cast<int64_t>(m->bytes->size())) return AVERROR(EINVAL);
  m->at = static_cast<size_t>(base + offset);
  return base + offset;
}

// Packets FFmpeg's demuxer reads from the same bytes in memory.
size_t ffmpeg_all(const std::vector<uint8_t>& bytes) {
  Memory m{&bytes};
  auto* buffer = static_cast<uint8_t*>(av_malloc(65'536));
  AVIOContext* io = avio_alloc_context(buffer, 65'536, 0, &m, read_memory, nullptr, seek_memory);
  AVFormatContext* fmt = avformat_alloc_context();
  // Set before opening, so that FFmpeg reads through the callbacks and needs no file name.
  fmt->pb = io;
  bench::check(avformat_open_input(&fmt, nullptr, nullptr, nullptr) == 0, "FFmpeg opens the clip");
  AVPacket* pkt = av_packet_alloc();
  size_t packets = 0;
  while (av_read_frame(fmt, pkt) >= 0) {
    ++packets;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  // Closing the input leaves a caller's own I/O context alone, so it is freed here. The buffer is
  // taken from io because FFmpeg may have replaced the one first allocated.
  av_freep(&io->buffer);
  avio_context_free(&io);
  return packets;
}

void run(benchmark::State& state, bool webm, bool ours) {
  // Both clips are loaded on the first call, whichever benchmark makes it, and kept for the later
  // ones.
  static const std::vector<uint8_t> mp4 = clip(false), wm = clip(true);
  const auto& bytes = webm ? wm : mp4;
  auto container = webm ? media::Container::WebM : media::Container::Mp4;
  // Checked outside the timed loop, so that neither side can look fast by dropping frames.
  bench::check(parse_all(container, bytes) == ffmpeg_all(bytes), "both read the same number of frames");
  // Each iteration also pays for creating and destroying its demuxer.
  for (auto _ : state) benchmark::DoNotOptimize(ours ? parse_all(container, bytes) : ffmpeg_all(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Mp4Parser(benchmark::State& s) { run(s, false, true); }
void BM_Mp4Ffmpeg(benchmark::State& s) { run(s, false, false); }
void BM_WebmParser(benchmark::State& s) { run(s, true, true); }
void BM_WebmFfmpeg(benchmark::State& s) { run(s, true, false); }
BENCHMARK(BM_Mp4Parser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp4Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebmParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebmFfmpeg)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Opens FFmpeg's libraries at run time and defines the FFmpeg functions the media code links
 * against. One macro list is expanded twice, to declare the slots of Table and to look each of
 * them up in load(). The first call to reach loaded(), from av_load_failure() or from a forwarder,
 * runs load() and keeps its result, good or bad, for the rest of the process. The extern "C"
 * functions at the end go through api() to the slot of the same name and return its result
 * unchanged. They report no load failure themselves, so av_load_failure() has to be asked first,
 * as load_backend() does.
 */
#include "media/av_library.h"

#include "base/shared_library.h"


#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavfilter/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

// The media code calls FFmpeg through its ordinary declarations; this file
// defines each of those functions as a forwarder into a table that dlopen and
// dlsym fill, so the program imports none of FFmpeg's libraries and pays for
// loading them only when a page first asks for media.

namespace media {
namespace {

// By their sonames, in the order they are opened: each after those it needs.
enum Lib { AvUtil, SwResample, SwScale, AvCodec, AvFormat, AvFilter, kLibs };
// Indexed by Lib, so the entries must stay in the enum's order. AV_STRINGIFY expands the version
// macro before quoting it, and the adjacent literals join: with major version 59 the AvCodec entry
// is "libavcodec.so.59". An enumerator added without its entry here still compiles and leaves a
// null pointer at the end.
constexpr std::array<const char*, kLibs> kSonames = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR),
};

// Every entry point the media code uses, with the library that defines it.
#define LARKSPAN_AV_FUNCTIONS(X)                                                                        \
  X(AvUtil, av_channel_layout_default) X(AvUtil, av_dict_get) X(AvUtil, av_frame_alloc) X(AvUtil, av_frame_clone)               \
  X(AvUtil, av_frame_free) X(AvUtil, av_frame_get_buffer) X(AvUtil, av_frame_unref) X(AvUtil, av_freep)  \
  X(AvUtil, av_log_set_level)                                                                           \
  X(AvUtil, av_malloc) X(AvUtil, av_mallocz) X(AvUtil, av_pix_fmt_desc_get) X(AvUtil, av_strdup)         \
  X(AvUtil, av_strerror)                                                                                \
  X(SwResample, swr_alloc_set_opts2) X(SwResample, swr_convert) X(SwResample, swr_free)                  \
  X(SwResample, swr_get_out_samples) X(SwResample, swr_init) X(SwResample, swr_set_matrix)               \
  X(SwScale, sws_freeContext) X(SwScale, sws_getCachedContext) X(SwScale, sws_scale)                     \
  X(AvCodec, av_new_packet) X(AvCodec, av_packet_alloc) X(AvCodec, av_packet_free)                       \
  X(AvCodec, av_packet_move_ref) X(AvCodec, av_packet_unref)                                            \
  X(AvCodec, avcodec_alloc_context3) X(AvCodec, avcodec_find_decoder)                                   \
  X(AvCodec, avcodec_find_decoder_by_name)                                                              \
  X(AvCodec, avcodec_flush_buffers) X(AvCodec, avcodec_free_context) X(AvCodec, avcodec_open2)           \
  X(AvCodec, avcodec_parameters_to_context) X(AvCodec, avcodec_receive_frame)                            \
  X(AvCodec, avcodec_send_packet) X(AvFormat, av_find_best_stream) X(AvFormat, av_find_input_format)     \
  X(AvFormat, av_read_frame) X(AvFormat, av_seek_frame) X(AvFormat, avformat_alloc_context)              \
  X(AvFormat, avformat_close_input) X(AvFormat, avformat_find_stream_info)                               \
  X(AvFormat, avformat_open_input) X(AvFormat, avformat_seek_file) X(AvFormat, avio_alloc_context)       \
  X(AvFormat, avio_context_free) X(AvFilter, av_buffersink_get_frame) X(AvFilter, av_buffersrc_add_frame)  \
  X(AvFilter, avfilter_get_by_name) X(AvFilter, avfilter_graph_alloc)                                   \
  X(AvFilter, avfilter_graph_create_filter) X(AvFilter, avfilter_graph_config)                          \
  X(AvFilter, avfilter_graph_free) X(AvFilter, avfilter_link)

// One function pointer per entry of the list, named like the function it reaches. After a failed
// load some or all slots are still null, so the table is of use only when Loaded's failure is
// empty.
struct Table {
// The type comes from FFmpeg's own declaration, so a slot cannot drift from the headers. The
// leading :: makes decltype look at the global function and not at the member being declared.
// X(AvUtil, av_malloc) becomes decltype(&::av_malloc) av_malloc = nullptr; the library argument
// matters only in load().
#define LARKSPAN_AV_SLOT(lib, name) decltype(&::name) name = nullptr;
  LARKSPAN_AV_FUNCTIONS(LARKSPAN_AV_SLOT)
#undef LARKSPAN_AV_SLOT
};

using Loaded = base::LoadedLibrary<Table>;

// Opens the libraries in order and looks up the entry points in the list's
// order; the first missing one names the failure.
Loaded load() {
  Loaded out;
  std::array<void*, kLibs> handles{};
  // The order matters beyond the error text: a library that needs libavutil finds it already
  // loaded under its soname, so with LARKSPAN_MEDIA_LIBRARY_DIR set it gets that folder's copy and
  // not one from the system's search path.
  for (size_t i = 0; i < kLibs; ++i) {
    handles[i] = base::open_library(kSonames[i], "LARKSPAN_MEDIA_LIBRARY_DIR");
    if (!handles[i]) {
      // With libavcodec missing, i is 3: the three libraries before it have been opened, no entry
      // point has been looked up, and the failure reads "libavcodec.so.59 not found" for a build
      // against major version 59.
      out.failure = std::string(kSonames[i]) + " not found";
      return out;
    }
  }
// The lookup uses the handle of the library named in the list, so an entry filed under the wrong
// library can fail the whole load. The return leaves load() itself: slots before the missing one
// are filled, those after it stay null.
#define LARKSPAN_AV_LOOKUP(lib, name) \
  if (!base::bind(out, handles[lib], #name, out.table.name)) return out;
  // Nothing in load() closes a handle, on success either: the pointers now in the table are valid
  // only while the libraries stay mapped.
  LARKSPAN_AV_FUNCTIONS(LARKSPAN_AV_LOOKUP)
#undef LARKSPAN_AV_LOOKUP
  return out;
}

// The function-local static makes the load happen once even when several threads ask first
// together; the others wait for it. A failure is kept too, so a library installed later is not
// noticed until the program restarts.
const Loaded& loaded() {
  static const Loaded value = load();
  return value;
}

// The table for a forwarder; every caller checks the backend first.
const Table& api() { return base::table_of(loaded(), "media library"); }

}  // namespace

// Triggers the load when nothing has yet. The reference points into the static result, so callers
// may keep it.
const std::optional<std::string>& av_load_failure() { return loaded().failure; }

// Loads nothing, so the names can be listed even where the libraries are absent. The span views a
// constant with static storage and does not go stale.
std::span<const char* const> av_sonames() { return kSonames; }

}  // namespace media

using media::api;

extern "C" {

// From here on, each definition must repeat the header's parameter types exactly, since a function
// with C linkage cannot be overloaded and a mismatch does not compile. The call inside goes to the
// table's member, not back to the function itself. To use another FFmpeg function, add it both to
// the list and here.
void av_channel_layout_default(AVChannelLayout* ch_layout, int nb_channels) {
  api().av_channel_layout_default(ch_layout, nb_channels);
}
AVDictionaryEntry* av_dict_get(const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags) {
  return api().av_dict_get(m, key, prev, flags);
}
AVFrame* av_frame_alloc(void) { return api().av_frame_alloc(); }
AVFrame* av_frame_clone(const AVFrame* src) { return api().av_frame_clone(src); }
void av_frame_free(AVFrame** frame) { api().av_frame_free(frame); }
int av_frame_get_buffer(AVFrame* frame, int align) { return api().av_frame_get_buffer(frame, align); }
void av_frame_unref(AVFrame* frame) { api().av_frame_unref(frame); }
// The untyped argument is the address of the caller's pointer, not the pointer: av_freep frees
// what it points to and sets it to null. Passing the pointer itself would compile.
void av_freep(void* ptr) { api().av_freep(ptr); }
// load_backend() calls this once its demuxer checks have passed; the level holds for the whole
// process, not for one decoder.
void av_log_set_level(int level) { api().av_log_set_level(level); }
void* av_malloc(size_t size) { return api().av_malloc(size); }
void* av_mallocz(size_t size) { return api().av_mallocz(size); }
const AVPixFmtDescriptor* av_pix_fmt_desc_get(enum AVPixelFormat pix_fmt) { return api().av_pix_fmt_desc_get(pix_fmt); }
char* av_strdup(const char* s) { return api().av_strdup(s); }
int av_strerror(int errnum, char* errbuf, size_t errbuf_size) { return api().av_strerror(errnum, errbuf, errbuf_size); }

int swr_alloc_set_opts2(SwrContext** ps, AVChannelLayout* out_ch_layout, enum AVSampleFormat out_sample_fmt,
                        int out_sample_rate, AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt,
                        int in_sample_rate, int log_offset, void* log_ctx) {
  // The output settings come before the input ones and have the same types, so a swapped pair
  // would still compile.
  return api().swr_alloc_set_opts2(ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt,
                                   in_sample_rate, log_offset, log_ctx);
}
int swr_convert(SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count) {
  return api().swr_convert(s, out, out_count, in, in_count);
}
void swr_free(SwrContext** s) { api().swr_free(s); }
int swr_get_out_samples(SwrContext* s, int in_samples) { return api().swr_get_out_samples(s, in_samples); }
int swr_init(SwrContext* s) { return api().swr_init(s); }
int swr_set_matrix(SwrContext* s, const double* matrix, int stride) { return api().swr_set_matrix(s, matrix, stride); }

void sws_freeContext(SwsContext* c) { api().sws_freeContext(c); }
SwsContext* sws_getCachedContext(SwsContext* context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW,
                                 int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                                 SwsFilter* dstFilter, const double* param) {
  return api().sws_getCachedContext(context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter,
                                    dstFilter, param);
}
int sws_scale(SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH,
              uint8_t* const dst[], const int dstStride[]) {
  return api().sws_scale(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

// The packet functions live in libavcodec, not in libavutil with the frame functions, hence their
// AvCodec tag in the list.
int av_new_packet(AVPacket* pkt, int size) { return api().av_new_packet(pkt, size); }
AVPacket* av_packet_alloc(void) { return api().av_packet_alloc(); }
void av_packet_free(AVPacket** pkt) { api().av_packet_free(pkt); }
void av_packet_move_ref(AVPacket* dst, AVPacket* src) { api().av_packet_move_ref(dst, src); }
void av_packet_unref(AVPacket* pkt) { api().av_packet_unref(pkt); }
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) { return api().avcodec_alloc_context3(codec); }
// A null result passes straight through. load_backend() checks demuxers but no decoders, so a
// working backend does not promise a decoder for every id.
const AVCodec* avcodec_find_decoder(enum AVCodecID id) { return api().avcodec_find_decoder(id); }
const AVCodec* avcodec_find_decoder_by_name(const char* name) { return api().avcodec_find_decoder_by_name(name); }
void avcodec_flush_buffers(AVCodecContext* avctx) { api().avcodec_flush_buffers(avctx); }
void avcodec_free_context(AVCodecContext** avctx) { api().avcodec_free_context(avctx); }
int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
  return api().avcodec_open2(avctx, codec, options);
}
int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par) {
  return api().avcodec_parameters_to_context(codec, par);
}
int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame) { return api().avcodec_receive_frame(avctx, frame); }
int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt) { return api().avcodec_send_packet(avctx, avpkt); }

int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                        const AVCodec** decoder_ret, int flags) {
  return api().av_find_best_stream(ic, type, wanted_stream_nb, related_stream, decoder_ret, flags);
}
// The first forwarder load_backend() reaches, right after av_load_failure() has reported no
// failure.
const AVInputFormat* av_find_input_format(const char* short_name) { return api().av_find_input_format(short_name); }
int av_read_frame(AVFormatContext* s, AVPacket* pkt) { return api().av_read_frame(s, pkt); }
int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags) {
  return api().av_seek_frame(s, stream_index, timestamp, flags);
}
AVFormatContext* avformat_alloc_context(void) { return api().avformat_alloc_context(); }
void avformat_close_input(AVFormatContext** s) { api().avformat_close_input(s); }
int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
  return api().avformat_find_stream_info(ic, options);
}
int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options) {
  return api().avformat_open_input(ps, url, fmt, options);
}
int avformat_seek_file(AVFormatContext* s, int stream_index, int64_t min_ts, int64_t ts, int64_t max_ts, int flags) {
  // The three timestamps share one type, so the compiler would not notice a change in their order:
  // lower bound, target, upper bound.
  return api().avformat_seek_file(s, stream_index, min_ts, ts, max_ts, flags);
}
AVIOContext* avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int64_t (*seek)(void* opaque, int64_t offset, int whence)) {
  // FFmpeg gets the callbacks as they are and calls them directly, without passing through the
  // table.
  return api().avio_alloc_context(buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek);
}
void avio_context_free(AVIOContext** s) { api().avio_context_free(s); }

// libavfilter is required like the rest: without it the load fails and backend_status() is false,
// even for media that needs no filter graph.
int av_buffersink_get_frame(AVFilterContext* ctx, AVFrame* frame) { return api().av_buffersink_get_frame(ctx, frame); }
int av_buffersrc_add_frame(AVFilterContext* ctx, AVFrame* frame) { return api().av_buffersrc_add_frame(ctx, frame); }
const AVFilter* avfilter_get_by_name(const char* name) { return api().avfilter_get_by_name(name); }
AVFilterGraph* avfilter_graph_alloc(void) { return api().avfilter_graph_alloc(); }
int avfilter_graph_create_filter(AVFilterContext** filt_ctx, const AVFilter* filt, const char* name, const char* args,
                                 void* opaque, AVFilterGraph* graph_ctx) {
  return api().avfilter_graph_create_filter(filt_ctx, filt, name, args, opaque, graph_ctx);
}
int avfilter_graph_config(AVFilterGraph* graphctx, void* log_ctx) { return api().avfilter_graph_config(graphctx, log_ctx); }
void avfilter_graph_free(AVFilterGraph** graph) { api().avfilter_graph_free(graph); }
int avfilter_link(AVFilterContext* src, unsigned srcpad, AVFilterContext* dst, unsigned dstpad) {
  return api().avfilter_link(src, srcpad, dst, dstpad);
}

}  // extern "C"

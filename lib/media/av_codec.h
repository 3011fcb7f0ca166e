// The FFmpeg codec id of each codec the media code knows, for the files that open FFmpeg decoders.
#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "media/types.h"

namespace media {

inline AVCodecID codec_id(Codec c) {
  switch (c) {
    case Codec::H264: return AV_CODEC_ID_H264;
    case Codec::H265: return AV_CODEC_ID_HEVC;
    case Codec::Vp8: return AV_CODEC_ID_VP8;
    case Codec::Vp9: return AV_CODEC_ID_VP9;
    case Codec::Av1: return AV_CODEC_ID_AV1;
    case Codec::Theora: return AV_CODEC_ID_THEORA;
    case Codec::Aac: return AV_CODEC_ID_AAC;
    case Codec::Mp3: return AV_CODEC_ID_MP3;
    case Codec::Opus: return AV_CODEC_ID_OPUS;
    case Codec::Vorbis: return AV_CODEC_ID_VORBIS;
    case Codec::Flac: return AV_CODEC_ID_FLAC;
    case Codec::Pcm: return AV_CODEC_ID_PCM_S16LE;
  }
  return AV_CODEC_ID_NONE;
}

}  // namespace media

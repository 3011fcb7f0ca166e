// Feeds a parser the input in pieces whose sizes come from the first bytes,
// resetting it after each failure as SourceBuffer does, and checks what it
// hands over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/mse_types.h"

inline void feed_parser(media::mse::Parser& parser, const uint8_t* data, size_t size) {
  if (size < 2) return;
  size_t piece = (size_t{data[0]} << 8 | data[1]) + 1;
  std::span<const uint8_t> input(data + 2, size - 2);
  std::vector<media::mse::DemuxEvent> events;
  size_t tracks = 0;
  for (size_t at = 0; at < input.size(); at += piece) {
    events.clear();
    auto error = parser.parse(input.subspan(at, std::min(piece, input.size() - at)), events);
    for (const auto& e : events) {
      if (const auto* init = std::get_if<media::mse::InitSegmentEvent>(&e)) {
        if (init->tracks.empty()) __builtin_trap();
        tracks = init->tracks.size();
      } else {
        const auto& f = std::get<media::mse::FrameEvent>(e);
        if (tracks == 0 || f.duration < 0 || f.data.size() > input.size()) __builtin_trap();
      }
    }
    if (error) parser.reset();
    if (error && parser.in_media_segment()) __builtin_trap();
  }
}

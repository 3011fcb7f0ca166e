// The WebVTT file parser and the cue text parser over arbitrary text: every
// cue's region index names a parsed region, cue text trees stay within their
// depth and size bounds, and the input read as cue text alone parses too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/webvtt.h"

namespace {

namespace vtt = media::vtt;

// Depth of the tree below `n`, counting `n`; node count into `nodes`.
size_t depth_of(const vtt::Node& n, size_t& nodes) {
  size_t deepest = 0;
  for (const auto& c : n.children) {
    nodes++;
    size_t d = depth_of(*c, nodes);
    if (d > deepest) deepest = d;
  }
  return deepest + 1;
}

void check_tree(std::string_view text) {
  auto root = vtt::parse_cue_text(text);
  size_t nodes = 0;
  if (depth_of(*root, nodes) > vtt::kMaxDepth + 3 || nodes > vtt::kMaxNodes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto file = vtt::parse(text)) {
    for (const vtt::Cue& cue : file->cues) {
      if (cue.region && *cue.region >= file->regions.size()) std::abort();
      check_tree(cue.text);
    }
  }
  check_tree(text);
  if (auto t = vtt::parse_timestamp(text)) (void)vtt::format_timestamp(*t);
  return 0;
}

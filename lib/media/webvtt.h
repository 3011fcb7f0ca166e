// WebVTT text tracks: the file parser (header, cues with their timings and
// settings, regions, style blocks skipped) and the cue text parser that turns
// a cue's payload into a tree of spans, styles, voices, ruby and timestamps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media::vtt {

struct Region {
  std::string id;
  double width = 100;
  uint32_t lines = 3;
  double anchor_x = 0, anchor_y = 100;            // regionAnchor, percent
  double viewport_x = 0, viewport_y = 100;        // viewportAnchor, percent
  bool scroll_up = false;
};

enum class Vertical : uint8_t { Horizontal, Rl, Lr };
enum class LineAlign : uint8_t { Start, Center, End };
enum class PositionAlign : uint8_t { LineLeft, Center, LineRight, Auto };
enum class Align : uint8_t { Start, Center, End, Left, Right };

struct Cue {
  std::string id;
  double start = 0, end = 0;
  std::string text;  // the payload as written, lines joined by LF
  Vertical vertical = Vertical::Horizontal;
  std::optional<double> line;  // none: "auto"
  bool snap_to_lines = true;
  LineAlign line_align = LineAlign::Start;
  std::optional<double> position;  // none: "auto"
  PositionAlign position_align = PositionAlign::Auto;
  double size = 100;
  Align align = Align::Center;
  std::optional<size_t> region;  // index into File::regions
};

struct File {
  std::vector<Region> regions;
  std::vector<Cue> cues;
};

// None when the text does not begin with the WEBVTT signature. Line ends may
// be LF, CR LF or CR; NUL becomes U+FFFD.
std::optional<File> parse(std::string_view utf8);

// "[hh:]mm:ss.ttt" as the whole text; minutes and seconds below 60.
std::optional<double> parse_timestamp(std::string_view text);

// Cue text as a tree.
enum class NodeKind : uint8_t { Root, Text, Class, Italic, Bold, Underline, Ruby, RubyText, Voice, Language, Timestamp };

struct Node {
  NodeKind kind = NodeKind::Root;
  std::string text;                  // Text: the characters; Voice: the name; Language: the language tag
  std::vector<std::string> classes;  // elements
  double time = 0;                   // Timestamp
  std::vector<std::unique_ptr<Node>> children;
};

// Parses a cue's text (tags, character references, timestamps) into a tree
// whose root holds the top-level nodes. Depth and node count are bounded so
// that hostile input cannot exhaust the stack or memory: past the bounds,
// further tags are read as if absent.
inline constexpr size_t kMaxDepth = 64;
inline constexpr size_t kMaxNodes = 1 << 16;
std::unique_ptr<Node> parse_cue_text(std::string_view utf8);

// "hh:mm:ss.ttt" with at least two digits of hours.
std::string format_timestamp(double seconds);

}  // namespace media::vtt

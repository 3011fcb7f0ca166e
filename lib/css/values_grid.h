// Grid value grammars: track lists, line names, template areas and line placement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "css/values_length.h"

namespace css {

struct ComponentValue;

struct GridTrack {
  enum Tag : int32_t {
    Invalid = -1,
    MinMax = 0,  // min, max, fit-content flag
    Fixed = 14,
    Flex = 15,
    Auto = 16,
    MinContent = 17,
    MaxContent = 18,
    MinMaxFlex = 19,  // min, fr
    AutoRepeat = 21,  // size, flag
  };
  int32_t tag = Invalid;
  Length min, max;  // MinMax; Fixed and AutoRepeat use `min`; MinMaxFlex uses `min`
  float fr = 0;     // Flex, MinMaxFlex
  // MinMax: 1 fit-content, or with an auto max the keyword it stands for
  // (0 auto, 2 max-content, 3 min-content); AutoRepeat: bit 0 clear when
  // the track was a fixed breadth, bit 1 set for auto-fit.
  uint8_t flag = 0;
};
using GridTrackList = std::vector<GridTrack>;

// One list of names per grid line; empty when no line has a name.
struct GridLineNames {
  std::vector<std::vector<std::shared_ptr<const std::string>>> lines;
  static std::shared_ptr<const GridLineNames> empty();
};

// An area row: one cell per entry, an empty name for a run of ".".
using AreaRow = std::vector<std::string>;
using AreaRows = std::vector<AreaRow>;

std::optional<GridTrackList> parse_grid_track_list(std::span<const ComponentValue* const> values,
                                                   bool nested);
GridTrack parse_grid_track_size(const ComponentValue& value);
// A single track breadth: auto, min-content, max-content, n fr or a
// non-negative length-percentage.
GridTrack parse_track_size(const ComponentValue& value);
std::shared_ptr<const GridLineNames> parse_grid_line_names(
    std::span<const ComponentValue* const> values);
std::optional<AreaRow> split_area_row(std::string_view text);
bool follows_no_area_string(std::span<const ComponentValue* const> values, size_t index);
// The line-name groups of a track list (one per line), walking repeat().
void parse_line_name_groups(std::span<const ComponentValue* const> values,
                            std::vector<std::vector<std::shared_ptr<const std::string>>>& groups,
                            std::vector<std::shared_ptr<const std::string>>& current, bool nested);

struct GridLinePlacement {
  enum Kind : uint16_t { Auto = 0, Line = 1, Span = 2, Invalid = 0xffff };
  uint16_t kind = Auto;
  int16_t value = 0;
  bool operator==(const GridLinePlacement&) const = default;
};
struct GridLine {
  enum State : uint8_t { Plain = 0, Span = 1, Auto = 2 };
  std::shared_ptr<const std::string> name;
  int16_t number = 0;
  uint8_t state = Auto;
};
GridLinePlacement parse_grid_line_placement(std::span<const ComponentValue* const> values);
GridLine parse_grid_line(std::span<const ComponentValue* const> values);
GridLine grid_end_from_start(const GridLine& start);
std::shared_ptr<const std::string> grid_area_name(std::span<const ComponentValue* const> values);
std::optional<std::vector<GridLinePlacement>> parse_grid_line_groups(
    const std::vector<std::vector<const ComponentValue*>>& groups);

}  // namespace css

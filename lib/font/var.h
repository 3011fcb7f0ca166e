// Variable fonts: the validated variation tables of a face (fvar, avar, gvar,
// HVAR, MVAR, GDEF) and the arithmetic of glyph and item variations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "font/face.h"

namespace font {

struct Axis {
  uint32_t tag = 0;
  float min = 0, def = 0, max = 0;
  bool hidden = false;
};

struct NamedInstance {
  uint16_t subfamily_name_id = 0;
  std::vector<float> coords;
};

struct GvarInfo {
  uint16_t axis_count = 0;
  uint16_t shared_tuple_count = 0;
  uint64_t shared_tuples = 0;
  uint16_t glyph_count = 0;
  bool long_offsets = false;
  uint64_t offsets = 0;
  uint64_t data = 0;
  uint64_t end = 0;
};

struct HvarInfo {
  uint64_t store = 0;
  std::optional<uint64_t> mapping;
  uint64_t end = 0;
};

struct MvarInfo {
  uint64_t start = 0, end = 0;
  uint16_t record_size = 0, record_count = 0;
  std::optional<uint64_t> store;
};

namespace var {

// The scalars of one region list's regions at one set of coordinates, each
// worked out the first time a delta needs it: a delta's columns may name
// the same regions over and over, and each scalar reads every axis.
struct RegionMemo {
  uint64_t list = 0;
  std::vector<float> coords;
  std::vector<float> scalars;  // by region index
  std::vector<uint8_t> known;  // 0 not yet, 1 worked out, 2 unusable
};

// The memos of a face's variation stores (advances, metrics and kerning
// each have one), shared by the face's callers one at a time.
struct SharedRegionMemo {
  std::mutex lock;
  // The memo of the store at `store`; a fifth store takes the place of the
  // one least recently taken.
  RegionMemo& of(uint64_t store);

 private:
  struct Kept {
    uint64_t store = UINT64_MAX;
    uint64_t used = 0;
    RegionMemo memo;
  };
  std::array<Kept, 4> kept_;
  uint64_t clock_ = 0;
};

}  // namespace var

struct Variations {
  std::vector<Axis> axes;
  std::vector<NamedInstance> instances;
  std::vector<std::vector<std::pair<float, float>>> avar;  // one map per axis, or empty
  std::optional<GvarInfo> gvar;
  std::optional<HvarInfo> hvar;
  std::optional<MvarInfo> mvar;
  std::optional<uint64_t> gdef_var_store;
  // The region scalars of the advance and metrics deltas last asked for.
  std::shared_ptr<var::SharedRegionMemo> region_memo = std::make_shared<var::SharedRegionMemo>();
};

std::optional<Variations> parse_variations(std::span<const uint8_t> data, uint64_t directory, Range fvar);

namespace var {

struct Point {
  float x = 0, y = 0;
};

// Point numbers of a tuple: nullopt inside means "all points".
struct PointNumbers {
  bool all = false;
  std::vector<uint16_t> numbers;
  uint64_t size = 0;  // bytes read
};
std::optional<PointNumbers> read_point_numbers(std::span<const uint8_t> d, uint64_t pos, uint64_t end);
// Appends `count` deltas; answers the bytes read, nothing on failure.
std::optional<uint64_t> read_packed_deltas(std::span<const uint8_t> d, uint64_t end, uint64_t pos, size_t count,
                                           std::vector<float>& out);
void infer_deltas(std::span<const Point> points, std::span<float> dx, std::span<float> dy,
                  std::span<const uint8_t> touched, std::span<const uint64_t> ends);

// Adds the glyph's variation deltas at `coords` to `out` (which starts as a copy
// of `points`). False when the glyph has no usable variation data.
bool apply_gvar(const GvarInfo& gvar, std::span<const uint8_t> d, uint16_t glyph, std::span<const float> coords,
                std::span<const Point> points, std::span<const uint64_t> ends, std::span<Point> out,
                uint32_t* budget = nullptr);

// The delta of item (outer, inner) of the ItemVariationStore at `store`; with
// `memo`, region scalars worked out for the same list and coordinates before
// are taken from it, and those worked out now are kept there.
std::optional<float> item_delta(std::span<const uint8_t> d, uint64_t store, uint32_t outer, uint32_t inner,
                                std::span<const float> coords, RegionMemo* memo = nullptr);
std::optional<float> region_scalar(std::span<const uint8_t> d, uint64_t region_list, uint32_t region,
                                   std::span<const float> coords);
// Scalars of every region of ItemVariationData `vsindex` (empty on failure).
std::vector<float> region_scalars(std::span<const uint8_t> d, std::optional<uint64_t> store, uint32_t vsindex,
                                  std::span<const float> coords);

}  // namespace var
}  // namespace font

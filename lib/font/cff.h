// CFF and CFF2 font programs: INDEX and DICT reading, font dicts, FDSelect,
// the Type 2 charstring interpreter, charsets and glyph names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "font/face.h"

namespace font::cff {

struct Index {
  uint64_t offsets = 0;  // position of the offset array
  uint64_t data_base = 0;  // the byte before the first element
  uint64_t end = 0;
  uint32_t count = 0;
  uint8_t off_size = 0;
};

struct PrivateInfo {
  std::optional<Index> subrs;
  uint16_t vsindex = 0;
};

struct Table {
  bool is_cff2 = false;
  bool is_cid = false;
  uint64_t table_start = 0;
  uint64_t charset = 0;
  uint64_t encoding = 0;
  Index char_strings;
  Index global_subrs;
  Index strings;
  std::optional<PrivateInfo> private_info;
  std::optional<uint64_t> fd_select;
  std::vector<PrivateInfo> font_dicts;
  std::optional<uint64_t> var_store;
  double font_matrix_scale = 0.001;
};

std::optional<Table> parse(std::span<const uint8_t> d, uint64_t start);
std::optional<Table> parse_cff2(std::span<const uint8_t> d, uint64_t start, uint64_t length);
std::optional<Index> read_index(std::span<const uint8_t> d, uint64_t pos);
std::optional<Index> read_index_cff2(std::span<const uint8_t> d, uint64_t pos);
std::optional<Range> index_get(std::span<const uint8_t> d, const Index& index, uint32_t i);
std::optional<uint8_t> fd_select(const Table& t, std::span<const uint8_t> d, uint16_t glyph);

// Runs the glyph's charstring into `sink`: true when it drew something.
bool draw_glyph(const Table& t, std::span<const uint8_t> d, uint16_t glyph, std::span<const float> coords,
                OutlineSink& sink);
// Marks by number the global and the local subroutines the glyph's
// charstring calls, directly or through others (the marks are as long as
// the subroutine INDEXes); false when the charstring does not run through.
bool mark_subrs(const Table& t, std::span<const uint8_t> d, uint16_t glyph, std::vector<uint8_t>& global,
                std::vector<uint8_t>& local);

// One SID per glyph.
std::vector<uint16_t> charset(const Table& t, std::span<const uint8_t> d);
// The standard string of a SID below 391.
const char* standard_string(uint16_t sid);

}  // namespace font::cff

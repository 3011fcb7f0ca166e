// CMaps: splitting strings into character codes by code-space ranges, codes
// to CIDs (encoding CMaps) and codes to Unicode text (ToUnicode maps).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace pdf {

class CMap {
 public:
  struct Code {
    uint32_t code = 0;
    uint8_t bytes = 1;
  };

  // Parses CMap program text; an empty map when nothing is recognised.
  static CMap parse(std::span<const uint8_t> data);
  // Identity-H / Identity-V: two-byte codes that are their own CIDs.
  static CMap identity();

  // The code starting at `pos`, advancing it (at least one byte).
  Code next(std::span<const uint8_t> s, size_t& pos) const;
  std::optional<uint32_t> cid(Code c) const;
  // UTF-8 text of a code, or none.
  std::optional<std::string> unicode(Code c) const;
  bool empty() const { return ranges_.empty() && chars_.empty() && !identity_; }
  bool has_codespace() const { return !codespace_.empty(); }

 private:
  struct Space {
    uint32_t lo, hi;
    uint8_t bytes;
  };
  struct Range {
    uint32_t lo, hi;
    uint8_t bytes;
    uint32_t cid;        // CID ranges
    std::u32string dst;  // bf ranges: the text of `lo`, its last character counting up
  };
  std::vector<Space> codespace_;
  std::vector<Range> ranges_;
  std::unordered_map<uint64_t, std::u32string> chars_;  // (bytes << 32 | code) → text
  std::unordered_map<uint64_t, uint32_t> cid_chars_;
  bool identity_ = false;
  bool cid_map_ = false;
};

}  // namespace pdf

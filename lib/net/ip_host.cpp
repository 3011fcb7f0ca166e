/*
 * Turns the ways of writing an IP address into one text. A bracketed host is parsed into eight
 * pieces and printed again; any other host is split at its dots, and its last label decides
 * whether it is treated as an IPv4 address or returned as a name. Parse failures travel up as
 * nullopt, which canonical() passes on and comparable() replaces with the host as given. No state
 * is kept between calls.
 */
#include "net/ip_host.h"

#include <array>
#include <cstdint>
#include <vector>

namespace net::ip_host {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives at least one part, so callers may use back() unchecked. Empty labels are kept: "a..b"
// gives "a", "" and "b", and a trailing dot gives an empty last part.
std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One IPv4 part: decimal, octal after a leading "0", hex after "0x"; values
// past 2^32 saturate there, which every caller refuses.
std::optional<uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    // A bare "0x" leaves nothing to read and so counts as 0. A single "0" is too short for either
    // prefix and stays decimal.
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char c : part) {
    int digit = radix == 16 ? hex_value(c) : is_digit(c) ? c - '0' : -1;
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    // Capping at each digit keeps the product small, at most 2^32 * 16 + 15, so a part of any
    // length cannot overflow 64 bits.
    value = std::min<uint64_t>(value * radix + static_cast<unsigned>(digit), uint64_t{1} << 32);
  }
  return value;
}

// True when the last label (a trailing empty one aside) is a number, which
// makes the host an IPv4 address or no host at all.
bool ends_in_number(std::vector<std::string_view> parts) {
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Digits alone are enough here, even where ipv4_number refuses them: "09" is bad octal, yet it
  // must count as a number so that the host is rejected and not taken for a name.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> ipv4(std::vector<std::string_view> parts) {
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const size_t n = numbers.size();
  // The last part fills all bytes the earlier parts leave. In "127.1" n is 2, so the last part may
  // use three bytes and must be below 2^24; a lone number must be below 2^32, which also refuses
  // the capped value.
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - n)))) return std::nullopt;
  uint64_t address = numbers.back();
  // For "127.1" this adds 127 << 24 to 1, which prints as 127.0.0.1.
  for (size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// The eight 16-bit pieces of an IPv6 literal (without brackets), or none.
std::optional<std::array<uint16_t, 8>> ipv6_pieces(std::string_view in) {
  std::array<uint16_t, 8> pieces{};
  size_t index = 0, pos = 0;
  std::optional<size_t> compress;
  // Past the end this yields NUL, which is no digit, dot or colon, so the parser can look ahead
  // without a bounds check.
  auto at = [&](size_t i) { return i < in.size() ? in[i] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    pos = 2;
    // The "::" takes up one zero piece itself, and compress holds the index just after it, where
    // the pieces to be moved to the end begin.
    compress = ++index;
  }
  while (pos < in.size()) {
    if (index == 8) return std::nullopt;
    if (in[pos] == ':') {
      if (compress) return std::nullopt;
      ++pos;
      compress = ++index;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && hex_value(at(pos)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[pos]));
      ++pos;
      ++length;
    }
    if (at(pos) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0 || index > 6) return std::nullopt;
      // The digits were just read as hex, so the parser steps back and reads them again as
      // decimal.
      pos -= length;
      unsigned seen = 0;
      while (pos < in.size()) {
        std::optional<unsigned> part;
        if (seen > 0) {
          if (in[pos] != '.' || seen >= 4) return std::nullopt;
          ++pos;
        }
        if (!is_digit(at(pos))) return std::nullopt;
        while (is_digit(at(pos))) {
          unsigned d = static_cast<unsigned>(in[pos] - '0');
          if (part && *part == 0) return std::nullopt;  // no leading zeros
          part = part.value_or(0) * 10 + d;
          if (*part > 255) return std::nullopt;
          ++pos;
        }
        // Two decimal numbers share a piece: 192 and 168 give 0xC0A8, and the index moves on after
        // the second and the fourth.
        pieces[index] = static_cast<uint16_t>(pieces[index] * 0x100 + *part);
        ++seen;
        if (seen == 2 || seen == 4) ++index;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(pos) == ':') {
      ++pos;
      // A single colon at the end is refused, since another piece has to follow it; in "1::" the
      // second colon follows and is handled at the top of the loop.
      if (pos >= in.size()) return std::nullopt;
    } else if (pos < in.size()) {
      return std::nullopt;
    }
    pieces[index++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after the "::" to the end, last one first. "1::2" is parsed as 1, 0, 2 with
    // compress 2 and index 3, so one swap exchanges pieces 2 and 7 and leaves zeros between.
    size_t swaps = index - *compress;
    index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(pieces[index], pieces[*compress + swaps - 1]);
      --index;
      --swaps;
    }
  } else if (index != 8) {
    return std::nullopt;
  }
  return pieces;
}

// Lower-case hex pieces with the first longest run of two or more zero
// pieces written as "::".
std::string ipv6_text(const std::array<uint16_t, 8>& pieces) {
  // A best of 8 matches no piece, so nothing is compressed unless a run is longer than 1. The
  // strict comparison below keeps the first of two equal runs.
  size_t best = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best) {
      // After an earlier piece its own colon is already written, so one more completes the "::";
      // at the start both are needed.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned nibble = (pieces[i] >> shift) & 0xF;
      // Leading zeros are dropped, but the last nibble is written regardless, so a zero piece
      // reads "0".
      if (nibble || started || shift == 0) {
        out += kHex[nibble];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  return out + "]";
}

}  // namespace

std::optional<std::string> canonical(std::string_view host) {
  if (host.starts_with('[')) {
    if (!host.ends_with(']') || host.size() < 2) return std::nullopt;
    auto pieces = ipv6_pieces(host.substr(1, host.size() - 2));
    if (!pieces) return std::nullopt;
    return ipv6_text(*pieces);
  }
  if (host.empty()) return std::string();
  std::vector<std::string_view> parts = split_dots(host);
  // Only the last label matters: "1.2.example" is a name and comes back as it is.
  if (!ends_in_number(parts)) return std::string(host);
  return ipv4(std::move(parts));
}

std::string comparable(std::string_view host) { return canonical(host).value_or(std::string(host)); }

}  // namespace net::ip_host

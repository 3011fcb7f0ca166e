/*
 * Turns a PDF stream's raw bytes into usable data by running its filters in their listed order,
 * each output being the next input. decode_stream reads names and parameters from the stream
 * dictionary, following references through the document, and picks a decoder from namespace
 * filter; those work on plain bytes and keep no state between calls. Flate and LZW output also
 * passes through unpredict when a predictor above 1 is set. An image codec ends the chain: its
 * data leaves still encoded, with the codec's name and parameters, and decode_data refuses such a
 * stream.
 */
#include "pdf/filter.h"

#include <algorithm>
#include <cstdlib>

#include "image/inflate.h"
#include "pdf/document.h"

namespace pdf {
namespace filter {
namespace {

int hexv(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

base::Result<std::vector<uint8_t>> too_large() { return base::fail("pdf: stream output too large"); }

}  // namespace

base::Result<std::vector<uint8_t>> flate(std::span<const uint8_t> in, uint64_t limit) {
  // Writers often break the zlib wrapper (a bad header or checksum, a cut
  // stream): decode the raw DEFLATE data behind the two header bytes and
  // keep what came out before any error.
  if (in.size() < 2) return base::fail("pdf: flate stream too short");
  // A zlib header has 8 in its low nibble and, as a big-endian number, divides by 31: 0x78 0x9C is
  // 30876 = 31 * 996. Otherwise decoding starts at byte 0.
  bool header = (in[0] & 0x0F) == 8 && (uint32_t(in[0]) << 8 | in[1]) % 31 == 0;
  std::vector<uint8_t> out;
  auto used = image::inflate::inflate_into(header ? in.subspan(2) : in, out, limit);
  if (!used) {
    // The limit error is told apart by its wording, so the text "too large" must stay in the
    // inflater's message. Any other error counts as success once some bytes came out.
    if (used.error().find("too large") != std::string::npos) return too_large();
    if (out.empty()) return base::fail(used.error());
  }
  return out;
}

// Code 256 resets the table and 257 ends the data, so new entries start at 258. An entry is stored
// as a link to its prefix, which keeps adding one cheap however long its string is.
base::Result<std::vector<uint8_t>> lzw(std::span<const uint8_t> in, bool early_change, uint64_t limit) {
  std::vector<uint8_t> out;
  // The table: each entry is its prefix entry and its last byte.
  std::vector<uint32_t> prefix(4096);
  std::vector<uint8_t> last(4096), first(4096);
  std::vector<uint32_t> length(4096);
  for (uint32_t i = 0; i < 256; ++i) {
    last[i] = first[i] = uint8_t(i);
    length[i] = 1;
  }
  // All ones in `prev` means no code came before, as at the start or after a reset; the next code
  // then adds no entry.
  uint32_t next = 258, width = 9, prev = 0xFFFFFFFF;
  uint64_t bits = 0;
  uint32_t have = 0;
  size_t pos = 0;
  std::vector<uint8_t> scratch;
  while (true) {
    while (have < width && pos < in.size()) {
      bits = bits << 8 | in[pos++];
      have += 8;
    }
    if (have < width) break;
    // `bits` still holds consumed bits above the lowest `have`; the mask cuts them off.
    uint32_t code = uint32_t(bits >> (have - width)) & ((1u << width) - 1);
    have -= width;
    if (code == 256) {
      next = 258;
      width = 9;
      prev = 0xFFFFFFFF;
      continue;
    }
    if (code == 257) break;
    uint32_t entry;
    if (code < next) {
      entry = code;
      // The new entry is the previous string plus the first byte of this one. A full table of 4096
      // stays as it is until code 256.
      if (prev != 0xFFFFFFFF && next < 4096) {
        prefix[next] = prev;
        last[next] = first[code];
        first[next] = first[prev];
        length[next] = length[prev] + 1;
        ++next;
      }
    } else if (code == next && prev != 0xFFFFFFFF && next < 4096) {
      // The code names the entry being made right now, so its last byte must equal its first.
      // Codes 65, 258 give "A", then "AA".
      prefix[next] = prev;
      last[next] = first[prev];
      first[next] = first[prev];
      length[next] = length[prev] + 1;
      entry = next++;
    } else {
      break;  // a code that does not exist yet: the data is broken
    }
    uint32_t n = length[entry];
    if (out.size() + n > limit) return too_large();
    size_t at = out.size();
    out.resize(at + n);
    // The links run from the last byte to the first, so the string is filled in backwards.
    for (uint32_t e = entry, k = n; k > 0; e = prefix[e]) out[at + --k] = last[e];
    prev = entry;
    // With early change the width grows one code sooner: to 10 bits when `next` is 511 rather than
    // 512.
    uint32_t bump = next + (early_change ? 1 : 0);
    if (bump >= 512 && width == 9) width = 10;
    if (bump >= 1024 && width == 10) width = 11;
    if (bump >= 2048 && width == 11) width = 12;
  }
  return out;
}

base::Result<std::vector<uint8_t>> ascii85(std::span<const uint8_t> in, uint64_t limit) {
  std::vector<uint8_t> out;
  uint32_t group[5];
  int n = 0;
  size_t i = 0;
  if (in.size() >= 2 && in[0] == '<' && in[1] == '~') i = 2;
  // Turns `count` digits into `count` - 1 bytes. Missing digits count as 84, the highest, so that
  // the cut-off value does not round down: "5l" gives 65, while zeros would give 64. Five digits
  // can exceed 32 bits, hence the 64-bit sum.
  auto flush = [&](int count) {
    uint64_t v = 0;
    for (int k = 0; k < 5; ++k) v = v * 85 + (k < count ? group[k] : 84);
    for (int k = 0; k < count - 1; ++k) out.push_back(uint8_t(v >> (24 - 8 * k)));
  };
  for (; i < in.size(); ++i) {
    uint8_t c = in[i];
    if (c == '~') break;
    // Shorthand for four zero bytes, valid only between groups; inside one it falls through to the
    // error.
    if (c == 'z' && n == 0) {
      out.insert(out.end(), 4, 0);
    } else if (c >= '!' && c <= 'u') {
      group[n++] = c - '!';
      if (n == 5) {
        flush(5);
        n = 0;
      }
    } else if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0)) {
      return base::fail("pdf: bad ASCII85 data");
    }
    if (out.size() > limit) return too_large();
  }
  // A single leftover digit carries less than a byte and is dropped.
  if (n > 1) flush(n);
  return out;
}

base::Result<std::vector<uint8_t>> ascii_hex(std::span<const uint8_t> in, uint64_t limit) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (uint8_t c : in) {
    if (c == '>') break;
    int v = hexv(c);
    if (v < 0) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0) continue;
      return base::fail("pdf: bad ASCIIHex data");
    }
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(uint8_t(hi << 4 | v));
      hi = -1;
      if (out.size() > limit) return too_large();
    }
  }
  // An odd last digit is taken as if 0 followed: "7>" gives 0x70.
  if (hi >= 0) out.push_back(uint8_t(hi << 4));
  return out;
}

base::Result<std::vector<uint8_t>> run_length(std::span<const uint8_t> in, uint64_t limit) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < in.size()) {
    uint8_t n = in[i++];
    if (n == 128) break;
    if (n < 128) {
      // A literal run is cut to the bytes that remain.
      size_t count = std::min<size_t>(size_t(n) + 1, in.size() - i);
      out.insert(out.end(), in.begin() + ptrdiff_t(i), in.begin() + ptrdiff_t(i + count));
      i += count;
    } else {
      if (i >= in.size()) break;
      // Length byte 254 repeats the next byte 257 - 254 = 3 times.
      out.insert(out.end(), 257 - n, in[i++]);
    }
    if (out.size() > limit) return too_large();
  }
  return out;
}

// Undoes the row prediction applied before compression. Predictor 2 adds the left neighbour in
// place; for any higher value the tag byte leading each row picks the method, not the predictor
// number.
base::Result<std::vector<uint8_t>> unpredict(std::vector<uint8_t> in, int predictor, int colors, int bits,
                                             int columns) {
  if (predictor < 2) return in;
  colors = std::clamp(colors, 1, 32);
  bits = std::clamp(bits, 1, 16);
  columns = std::clamp(columns, 1, 1 << 24);
  // Distance in bytes to the same sample one pixel to the left, at least 1 for pixels smaller than
  // a byte.
  const size_t bpp = std::max<size_t>(1, (size_t(colors) * bits + 7) / 8);
  const size_t row = (size_t(colors) * bits * columns + 7) / 8;
  if (predictor == 2) {
    if (bits != 8) return in;  // other depths are rare; the data stays as it is
    // Going left to right matters: the neighbour added must already be restored. An incomplete
    // last row stays unchanged.
    for (size_t r = 0; r + row <= in.size(); r += row)
      for (size_t i = bpp; i < row; ++i) in[r + i] = uint8_t(in[r + i] + in[r + i - bpp]);
    return in;
  }
  std::vector<uint8_t> out;
  out.reserve(in.size() / (row + 1) * row + row);
  // The row above the first one counts as zeros.
  std::vector<uint8_t> prior(row, 0), cur(row);
  for (size_t r = 0; r < in.size(); r += row + 1) {
    uint8_t type = in[r];
    // The last row may be cut short: it is decoded padded with zeros, but only the `avail` bytes
    // present are output.
    size_t avail = std::min(row, in.size() - r - 1);
    std::fill(cur.begin(), cur.end(), 0);
    std::copy_n(in.begin() + ptrdiff_t(r + 1), avail, cur.begin());
    for (size_t i = 0; i < row; ++i) {
      // Left, above and upper left; `cur` is restored in place, so `a` is already a final value.
      uint32_t a = i >= bpp ? cur[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      switch (type) {
        case 1: cur[i] = uint8_t(cur[i] + a); break;
        case 2: cur[i] = uint8_t(cur[i] + b); break;
        case 3: cur[i] = uint8_t(cur[i] + (a + b) / 2); break;
        // Paeth: takes the neighbour nearest to a + b - c, ties going to a, then b. For a = 10, b
        // = 20, c = 15 the estimate is 15, so c is used.
        case 4: {
          int p = int(a) + int(b) - int(c);
          int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
          cur[i] = uint8_t(cur[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
          break;
        }
        // Tag 0 and unknown tags leave the row as stored.
        default: break;
      }
    }
    out.insert(out.end(), cur.begin(), cur.begin() + ptrdiff_t(avail));
    prior.swap(cur);
  }
  return out;
}

}  // namespace filter

namespace {

// Gives the fallback unless `params` is a dictionary with an integer under `key`. Clamping comes
// before the cast so that huge values fit an int.
int param_int(const Document& doc, const Object& params, std::string_view key, int fallback) {
  const Dict* d = params.as_dict();
  if (!d) return fallback;
  Object v = d->get_resolved(doc, key);
  return v.type == Object::Type::Integer ? int(std::clamp<int64_t>(v.integer, -1 << 30, 1 << 30)) : fallback;
}

}  // namespace

// Without a filter the raw bytes come back unchanged. `work`, when given, grows by the output of
// each decoding step, including steps that fail on the limit.
base::Result<DecodedStream> decode_stream(const Document& doc, const Stream& stream, uint64_t limit, uint64_t* work) {
  DecodedStream out;
  Object filters = stream.dict.get_resolved(doc, "Filter");
  Object params = stream.dict.get_resolved(doc, "DecodeParms");
  if (params.is_null()) params = stream.dict.get_resolved(doc, "DP");
  if (filters.is_null()) filters = stream.dict.get_resolved(doc, "F");
  Array names, parms;
  if (filters.type == Object::Type::Name) {
    names.push_back(filters);
    parms.push_back(params);
  } else if (const Array* a = filters.as_array()) {
    names = *a;
    // Parameters pair with filters by index; a filter without a partner gets a null object, and so
    // the defaults.
    if (const Array* p = params.as_array()) parms = *p;
  }
  std::vector<uint8_t> data = stream.raw;
  if (names.size() > 32) return base::fail("pdf: too many filters");
  for (size_t i = 0; i < names.size(); ++i) {
    Object name = doc.deref(names[i]);
    Object parm = i < parms.size() ? doc.deref(parms[i]) : Object{};
    std::string_view f = name.str();
    base::Result<std::vector<uint8_t>> next = base::fail("");
    if (f == "FlateDecode" || f == "Fl") next = filter::flate(data, limit);
    else if (f == "LZWDecode" || f == "LZW") next = filter::lzw(data, param_int(doc, parm, "EarlyChange", 1) != 0, limit);
    else if (f == "ASCII85Decode" || f == "A85") next = filter::ascii85(data, limit);
    else if (f == "ASCIIHexDecode" || f == "AHx") next = filter::ascii_hex(data, limit);
    else if (f == "RunLengthDecode" || f == "RL") next = filter::run_length(data, limit);
    else if (f == "Crypt") continue;  // the Identity crypt filter; others are applied when read
    else if (f == "DCTDecode" || f == "DCT" || f == "JPXDecode" || f == "CCITTFaxDecode" || f == "CCF" ||
             f == "JBIG2Decode") {
      // Short names become the long ones, so callers need to compare only one spelling. Filters
      // listed after the codec are not run.
      out.image_filter = f == "DCT" ? "DCTDecode" : f == "CCF" ? "CCITTFaxDecode" : std::string(f);
      out.image_params = parm;
      break;
    } else {
      return base::fail("pdf: unsupported filter " + std::string(f));
    }
    // Counted before the error return: output that hit the limit cost that much decoding even
    // though it is discarded.
    if (work) *work += next ? next->size() : next.error().find("too large") != std::string::npos ? limit : 0;
    if (!next) return base::fail(next.error());
    if (f == "FlateDecode" || f == "Fl" || f == "LZWDecode" || f == "LZW") {
      int predictor = param_int(doc, parm, "Predictor", 1);
      if (predictor > 1) {
        next = filter::unpredict(std::move(*next), predictor, param_int(doc, parm, "Colors", 1),
                                 param_int(doc, parm, "BitsPerComponent", 8), param_int(doc, parm, "Columns", 1));
        if (!next) return base::fail(next.error());
      }
    }
    data = std::move(*next);
  }
  out.data = std::move(data);
  return out;
}

// For callers that need plain bytes: image data would still be encoded here, so it is an error.
base::Result<std::vector<uint8_t>> decode_data(const Document& doc, const Stream& stream, uint64_t limit,
                                               uint64_t* work) {
  auto d = decode_stream(doc, stream, limit, work);
  if (!d) return base::fail(d.error());
  if (!d->image_filter.empty()) return base::fail("pdf: image filter in a data stream");
  return std::move(d->data);
}

}  // namespace pdf

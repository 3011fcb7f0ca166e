// The structure checks of a written PDF that the PDF writer's fuzz targets
// share: every cross-reference offset at its object, every stream as long
// as its /Length says, and each page's content with balanced q/Q and BT/ET
// and finite numbers. Readers reject files that break these.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "image/inflate.h"

namespace pdf_check {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "pdfwrite invariant broken: %s\n", what);
  std::abort();
}

inline size_t find(std::string_view s, std::string_view what, size_t from = 0) { return s.find(what, from); }

inline uint64_t number_at(std::string_view s, size_t at, size_t* end = nullptr) {
  uint64_t v = 0;
  size_t i = at;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + uint64_t(s[i++] - '0');
  if (i == at) fail("number expected");
  if (end) *end = i;
  return v;
}

// The cross-reference table: each in-use entry's offset starts "N 0 obj".
inline void check_xref(std::string_view pdf) {
  size_t sx = pdf.rfind("startxref\n");
  if (sx == std::string_view::npos) fail("no startxref");
  uint64_t xref = number_at(pdf, sx + 10);
  if (xref >= pdf.size() || pdf.substr(xref, 5) != "xref\n") fail("startxref does not point at xref");
  size_t at = xref + 5, end;
  if (number_at(pdf, at, &end) != 0) fail("xref does not start at 0");
  uint64_t count = number_at(pdf, end + 1, &end);
  at = end + 1;
  if (pdf.substr(at, 20) != "0000000000 65535 f \n") fail("xref entry 0");
  for (uint64_t k = 1; k < count; ++k) {
    size_t line = at + 20 * k;
    if (line + 20 > pdf.size() || pdf.substr(line + 10, 10) != " 00000 n \n") fail("xref entry syntax");
    uint64_t offset = number_at(pdf, line);
    std::string head = std::to_string(k) + " 0 obj\n";
    if (offset >= pdf.size() || pdf.substr(offset, head.size()) != head) fail("xref offset not at its object");
  }
  if (pdf.substr(at + 20 * count, 8) != "trailer\n") fail("no trailer after xref");
}

// Tokens of a content stream: q/Q and BT/ET balanced, BT not nested, strings closed.
inline void check_content(std::string_view c) {
  int q = 0;
  bool text = false;
  size_t i = 0;
  auto delimiter = [](char ch) { return std::strchr(" \t\r\n\f[]<>()/{}%", ch) != nullptr || ch == 0; };
  while (i < c.size()) {
    char ch = c[i];
    if (ch == '<') {
      size_t close = c.find('>', i);
      if (close == std::string_view::npos) fail("hex string not closed");
      for (size_t k = i + 1; k < close; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(c[k])) && !std::isspace(static_cast<unsigned char>(c[k])))
          fail("bad hex digit");
      i = close + 1;
      continue;
    }
    if (ch == '(') fail("literal string in content");
    if (delimiter(ch)) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < c.size() && !delimiter(c[i])) ++i;
    std::string_view tok = c.substr(start, i - start);
    if (tok == "q") {
      if (text) fail("q inside BT");
      ++q;
    } else if (tok == "Q") {
      if (text) fail("Q inside BT");
      if (--q < 0) fail("Q without q");
    } else if (tok == "BT") {
      if (text) fail("nested BT");
      text = true;
    } else if (tok == "ET") {
      if (!text) fail("ET without BT");
      text = false;
    } else if (tok == "nan" || tok == "inf" || tok == "-nan" || tok == "-inf") {
      fail("non-finite number");
    }
  }
  if (q != 0) fail("q without Q");
  if (text) fail("BT without ET");
}

// Every stream: "/Length N>>\nstream\n", N bytes, "\nendstream"; page
// contents (the streams without a /Type or /Subtype, /Length1 or
// /ToUnicode role) are inflated and checked as content.
inline void check_streams(std::string_view pdf, const std::vector<uint64_t>& contents) {
  size_t at = 0;
  while ((at = find(pdf, ">>\nstream\n", at)) != std::string_view::npos) {
    size_t len_key = pdf.rfind("/Length ", at);
    if (len_key == std::string_view::npos) fail("stream without /Length");
    size_t end;
    uint64_t length = number_at(pdf, len_key + 8, &end);
    if (end != at) fail("/Length is not the dictionary's last entry");
    size_t data = at + 10;
    if (data + length + 10 > pdf.size() || pdf.substr(data + length, 10) != "\nendstream") fail("stream length");
    size_t obj = pdf.rfind(" 0 obj\n", at);
    size_t line = pdf.rfind('\n', obj);
    uint64_t number = number_at(pdf, line == std::string_view::npos ? 0 : line + 1);
    for (uint64_t c : contents) {
      if (c != number) continue;
      auto raw = reinterpret_cast<const uint8_t*>(pdf.data() + data);
      auto plain = image::inflate::zlib_decompress({raw, size_t(length)}, 1u << 28, 0);
      if (!plain) fail("content does not inflate");
      check_content({reinterpret_cast<const char*>(plain->data()), plain->size()});
    }
    at = data + length;
  }
}

inline std::vector<uint64_t> content_numbers(std::string_view pdf) {
  std::vector<uint64_t> out;
  for (size_t at = 0; (at = find(pdf, "/Contents ", at)) != std::string_view::npos; at += 10)
    out.push_back(number_at(pdf, at + 10));
  return out;
}

inline void save(const std::vector<uint8_t>& pdf) {
  static const char* dir = std::getenv("PDFWRITE_FUZZ_SAVE");
  static unsigned serial = 0;
  if (!dir) return;
  std::string path = std::string(dir) + "/" + std::to_string(serial++) + ".pdf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
}

// The whole file: its header, cross-reference table and streams.
inline void check(const std::vector<uint8_t>& pdf) {
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  if (text.substr(0, 9) != "%PDF-1.7\n") fail("header");
  check_xref(text);
  check_streams(text, content_numbers(text));
  save(pdf);
}

}  // namespace pdf_check

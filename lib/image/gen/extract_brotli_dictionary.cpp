// Build-time tool: copies the Brotli static dictionary (122,784 bytes of
// words of 4 to 24 letters) out of Debian's libbrotlicommon into a C++ source
// file, so the decoder carries the data without anyone typing it in.
// Usage: extract_brotli_dictionary OUTPUT.cpp
#include <cstdint>
#include <cstdio>
#include <cstring>

// The layout libbrotlicommon returns from BrotliGetDictionary().
struct LibraryDictionary {
  uint8_t size_bits_by_length[32];
  uint32_t offsets_by_length[32];
  size_t data_size;
  const uint8_t* data;
};
extern "C" const LibraryDictionary* BrotliGetDictionary();

namespace {

constexpr size_t kSize = 122784;
// Words per length, as powers of two (lengths 4 to 24).
constexpr uint8_t kSizeBits[25] = {0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10,
                                   9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};

// Checks that the library's tables describe the dictionary we expect, so a
// changed layout can never slip through as garbage data.
bool plausible(const LibraryDictionary* d) {
  if (!d || d->data_size != kSize || !d->data) return false;
  uint32_t offset = 0;
  for (int len = 4; len <= 24; ++len) {
    if (d->size_bits_by_length[len] != kSizeBits[len] || d->offsets_by_length[len] != offset) return false;
    offset += static_cast<uint32_t>(len) << kSizeBits[len];
  }
  return offset == kSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  const LibraryDictionary* d = BrotliGetDictionary();
  if (!plausible(d)) {
    std::fprintf(stderr, "extract_brotli_dictionary: libbrotlicommon's dictionary is not the expected one\n");
    return 1;
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f, "// Generated at build time from libbrotlicommon; do not edit.\n");
  std::fprintf(f, "#include <cstdint>\nnamespace image::brotli {\nextern const uint8_t kDictionary[%zu];\n", kSize);
  std::fprintf(f, "const uint8_t kDictionary[%zu] = {\n", kSize);
  for (size_t i = 0; i < kSize; ++i) std::fprintf(f, "%u,%s", d->data[i], i % 32 == 31 ? "\n" : "");
  std::fprintf(f, "};\n}  // namespace image::brotli\n");
  return std::fclose(f) == 0 ? 0 : 1;
}

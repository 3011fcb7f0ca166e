/*
 * Turns pictures held in memory into files that outside tools can read, runs those tools through
 * the shell, and parses what they write back. A test usually passes the result of synthetic to
 * write_pnm, starts an encoder or decoder with run, and loads the output with read_pnm. Both PNM
 * functions go through the whole-file helpers read_file and write_file. The only shared state is
 * the scratch path, fixed on the first call.
 */
#include "reference_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace reftools {

namespace {

// A folder made in the temporary directory and removed with its contents when
// the test process ends.
struct ScratchDir {
  std::string path = std::filesystem::temp_directory_path().string();
  bool made = false;
  ScratchDir() {
    std::string tmpl = path + "/larkspan-image-XXXXXX";
    // mkdtemp fills in the X characters in place, so it needs a writable string. If it fails, path
    // stays the system temporary directory, and made keeps the destructor from deleting that.
    made = mkdtemp(tmpl.data()) != nullptr;
    if (made) path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (made) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& scratch_dir() {
  static const ScratchDir dir;
  return dir.path;
}

bool run(const std::string& command) {
  int status = std::system((command + " 2>/dev/null").c_str());
  // A shell that cannot find the command exits with 127, so a missing tool also gives false.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool have_tool(const std::string& tool) { return run("command -v " + tool + " >/dev/null"); }

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, which read_pnm turns into nullopt.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Raster synthetic(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed) {
  Raster r{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels)};
  uint32_t state = seed * 2654435761u + 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps, so a seed gives the same picture everywhere. The state advances
      // once per pixel, so its channels share one noise value.
      state = state * 1664525u + 1013904223u;
      uint32_t noise = state >> 27;  // 0..31
      // Blocks of 11 by 7 pixels; every third one along a row or column is inverted. With seed 0,
      // x 0 to 10 in the top row is inside and x 11 to 32 is not.
      bool inside = (x / 11 + y / 7 + seed) % 3 == 0;
      for (uint32_t c = 0; c < channels; ++c) {
        uint32_t v = (x * (60 + 40 * c) / (width + 1) + y * (200 - 50 * c) / (height + 1) +
                      c * 37 + seed * 13) & 0xFF;
        if (inside) v = 255 - v;
        // Alpha replaces the gradient and its inversion: a horizontal ramp, 40 lower on every
        // fifth row before wrapping.
        if (c == 3 && channels == 4) v = (x * 255 / (width + 1) + (y % 5 == 0 ? 0 : 40)) & 0xFF;
        v = (v + noise) & 0xFF;
        r.samples[(size_t(y) * width + x) * channels + c] = static_cast<uint8_t>(v);
      }
    }
  }
  return r;
}

void write_pnm(const std::string& path, const Raster& r, const char* tuple_type) {
  std::ostringstream head;
  if (r.channels == 1)
    head << "P5\n" << r.width << " " << r.height << "\n255\n";
  else if (r.channels == 3)
    head << "P6\n" << r.width << " " << r.height << "\n255\n";
  else
    head << "P7\nWIDTH " << r.width << "\nHEIGHT " << r.height << "\nDEPTH " << r.channels
         << "\nMAXVAL 255\nTUPLTYPE " << tuple_type << "\nENDHDR\n";
  std::string h = head.str();
  std::vector<uint8_t> bytes(h.begin(), h.end());
  bytes.insert(bytes.end(), r.samples.begin(), r.samples.end());
  write_file(path, bytes);
}

std::optional<Raster> read_pnm(const std::string& path) {
  std::vector<uint8_t> b = read_file(path);
  size_t p = 0;
  auto token = [&]() {
    std::string t;
    while (p < b.size()) {
      if (b[p] == '#') {
        while (p < b.size() && b[p] != '\n') ++p;
      } else if (isspace(b[p])) {
        // Leaves p on the delimiter, so that the caller skips exactly one byte and a first sample
        // that looks like whitespace survives. For "P5\n2 1\n255\n", p stops at 10 and the samples
        // start at 11.
        if (!t.empty()) break;
        ++p;
      } else {
        t += static_cast<char>(b[p++]);
      }
    }
    return t;
  };
  Raster r;
  std::string magic = token();
  if (magic == "P5" || magic == "P6") {
    r.channels = magic == "P5" ? 1 : 3;
    r.width = std::stoul(token());
    r.height = std::stoul(token());
    if (token() != "255") return std::nullopt;
    ++p;  // the single whitespace byte after the header
  } else if (magic == "P7") {
    // An empty token means the data ended before ENDHDR. The MAXVAL test consumes its value even
    // when it matches.
    for (std::string t = token(); t != "ENDHDR" && !t.empty(); t = token()) {
      if (t == "WIDTH") r.width = std::stoul(token());
      else if (t == "HEIGHT") r.height = std::stoul(token());
      else if (t == "DEPTH") r.channels = std::stoul(token());
      else if (t == "MAXVAL" && token() != "255") return std::nullopt;
      else if (t == "TUPLTYPE") token();
    }
    // After a header cut short, this moves p past the end, and the size check below rejects the
    // file.
    ++p;
  } else {
    return std::nullopt;
  }
  size_t n = size_t(r.width) * r.height * r.channels;
  if (b.size() < p + n) return std::nullopt;
  r.samples.assign(b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(p + n));
  return r;
}

}  // namespace reftools

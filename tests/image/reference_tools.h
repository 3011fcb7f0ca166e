// Test helpers for differential tests against Debian's reference image tools:
// a scratch folder, running a tool, synthetic source pictures and PNM/PAM files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reftools {

// Interleaved 8-bit samples, `channels` per pixel (1 grey, 3 RGB, 4 RGBA or CMYK).
struct Raster {
  uint32_t width = 0, height = 0, channels = 0;
  std::vector<uint8_t> samples;
};

// A per-process scratch folder, created on first use and removed with its
// contents when the process ends.
const std::string& scratch_dir();

// True when `tool` is on PATH.
bool have_tool(const std::string& tool);

// Runs a shell command line; true when it exits with status 0.
bool run(const std::string& command);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// A deterministic picture with smooth gradients, hard edges and some noise, so
// that encoders produce varied coefficients. `seed` varies the pattern.
Raster synthetic(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed);

// Writes P5 (1 channel), P6 (3) or P7 PAM (4, tuple type RGB_ALPHA or CMYK).
void write_pnm(const std::string& path, const Raster& raster, const char* tuple_type = "RGB_ALPHA");
// Reads P5, P6 or P7 with 8-bit samples.
std::optional<Raster> read_pnm(const std::string& path);

}  // namespace reftools

// Ends the test when a reference tool is missing: a failure under CI (the
// set-up installs the tools), a skip elsewhere.
#define REFTOOLS_REQUIRE(tool)                                                     \
  do {                                                                             \
    if (!::reftools::have_tool(tool)) {                                            \
      if (std::getenv("CI") != nullptr) FAIL() << "reference tool missing: " << tool; \
      GTEST_SKIP() << "reference tool missing: " << tool;                         \
    }                                                                              \
  } while (0)

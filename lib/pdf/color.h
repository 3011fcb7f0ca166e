// Colour spaces of PDF content: device, calibrated and ICC-based spaces by
// their component count, Lab, Indexed, Separation and DeviceN through their
// tint transforms, and Pattern; conversion of components to RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pdf/function.h"
#include "pdf/object.h"

namespace pdf {

struct ColorSpace {
  enum class Kind : uint8_t { Gray, RGB, CMYK, Lab, Indexed, Tint, Pattern };
  Kind kind = Kind::Gray;
  int components = 1;
  std::shared_ptr<const ColorSpace> base;  // Indexed, Tint, Pattern (may be null)
  std::vector<uint8_t> lookup;             // Indexed
  int hival = 0;
  std::shared_ptr<const Function> tint;
  float white[3] = {0.9505f, 1.0f, 1.089f};  // Lab white point
  float range[4] = {-100, 100, -100, 100};   // Lab a* and b* ranges

  // Reads a colour space object (a name or an array); `named` resolves
  // resource names. Null when it is unknown.
  static std::shared_ptr<const ColorSpace> load(const Document& doc, const Object& o, const Dict* named, int depth = 0);
  static std::shared_ptr<const ColorSpace> device(int components);

  // Components to 0x00RRGGBB.
  uint32_t to_rgb(std::span<const float> c) const;
  // The initial colour's components.
  std::vector<float> initial() const;
  // The default Decode range of component i for samples of `bits` bits.
  std::pair<float, float> decode_range(int i, int bits) const;
};

}  // namespace pdf

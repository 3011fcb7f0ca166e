// PDF functions: sampled (type 0), exponential (2), stitching (3) and
// PostScript calculator (4), as used by shadings and colour spaces.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "pdf/object.h"

namespace pdf {

class Function {
 public:
  virtual ~Function() = default;
  // Evaluates at `in`; `out` receives the outputs (clipped to the range).
  virtual void eval(std::span<const float> in, std::vector<float>& out) const = 0;
  // A function object, or an array of one-output functions; null when
  // malformed.
  static std::shared_ptr<const Function> load(const Document& doc, const Object& o, int depth = 0);
};

}  // namespace pdf

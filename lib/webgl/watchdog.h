// watchdog: a bound on the time one WebGL operation keeps the thread waiting
// for the driver's shader work, as a GPU watchdog bounds a GPU's. Every loop
// of a translated shader reads the context's stop word now and then; when an
// operation runs past the bound, a watchdog thread writes the word, the loops
// end at their next look, the operation returns and the context is lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>

namespace webgl {

class WebGlContext;

inline constexpr std::chrono::milliseconds kGpuTimeLimit{5000};

// The most vertices one draw may ask of the driver, counted as vertices per
// instance times instances. The stop word reaches only loops, and the
// software driver shades and sets up a draw's vertices on the calling thread
// without a look at anything: at this many one-pixel points on screen it
// runs for about the time bound above, and a draw asking for more loses the
// context before the driver sees it, as a GPU watchdog would lose it.
inline constexpr uint64_t kDrawVertexBudget = uint64_t(1) << 24;

// Watches one operation of `context` for as long as it lives; a context
// without a stop word, or none of whose shaders loops, is not watched. When
// the watchdog fired meanwhile, the end of the scope marks the context lost.
class GpuWatch {
 public:
  explicit GpuWatch(WebGlContext& context);
  ~GpuWatch();
  GpuWatch(const GpuWatch&) = delete;
  GpuWatch& operator=(const GpuWatch&) = delete;

  // One watched operation: the word to write and when.
  struct Armed {
    uint32_t* stop_word;
    std::chrono::steady_clock::time_point deadline;
    bool fired = false;
  };

 private:
  WebGlContext& context_;
  std::list<Armed>::iterator armed_;
  bool watching_ = false;
};

}  // namespace webgl

#include "webgl/watchdog.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/thread.h"
#include "webgl/context.h"
#include "webgl/enums.h"

namespace webgl {
namespace {

using Clock = std::chrono::steady_clock;

// The one watchdog thread of the process, started with the first watch. It
// sleeps until the earliest deadline of the watched operations and writes
// the stop word of each one still running then. An operation that starts
// while the thread sleeps towards an earlier time does not wake it, so
// back-to-back operations cost two lock round trips each.
class Watchdog {
 public:
  std::list<GpuWatch::Armed>::iterator arm(uint32_t* word, Clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    if (!started_) {
      auto thread = base::spawn_thread("webgl-watchdog", 0, [this] { run(); }, nullptr);
      if (thread) thread->detach();
      started_ = thread.has_value();
    }
    armed_.push_front({word, deadline});
    armed_since_wake_ = true;
    if (deadline < wake_) wake_up_.notify_one();
    return armed_.begin();
  }

  void disarm(std::list<GpuWatch::Armed>::iterator it) {
    std::lock_guard lock(mutex_);
    armed_.erase(it);
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Clock::time_point now = Clock::now();
      // After a watch the thread keeps waking once a period, so the next
      // watches need not wake it; after a period without one it sleeps until
      // woken.
      wake_ = armed_since_wake_ ? now + period_ : Clock::time_point::max();
      armed_since_wake_ = false;
      for (GpuWatch::Armed& a : armed_) {
        if (a.fired) continue;
        if (a.deadline <= now) {
          std::atomic_ref<uint32_t>(*a.stop_word).store(1, std::memory_order_release);
          a.fired = true;
        } else {
          wake_ = std::min(wake_, a.deadline);
        }
      }
      if (wake_ == Clock::time_point::max()) {
        wake_up_.wait(lock);
      } else {
        wake_up_.wait_until(lock, wake_);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_up_;
  std::list<GpuWatch::Armed> armed_;
  Clock::time_point wake_ = Clock::time_point::max();
  Clock::duration period_ = kGpuTimeLimit;
  bool armed_since_wake_ = false;
  bool started_ = false;
};

// Never destroyed: the detached thread may still wait on it at exit.
Watchdog& watchdog() {
  static Watchdog* w = new Watchdog();
  return *w;
}

constexpr uint32_t kMaxVertexShaderStorageBlocks = 0x90D6;
constexpr uint32_t kMaxFragmentShaderStorageBlocks = 0x90DA;

}  // namespace

// The word is made 0, bound as shader storage buffer 0 (WebGL has no shader
// storage, so no page binding can replace it) and mapped persistently and
// coherently: the watchdog thread writes it while the driver runs shaders.
void WebGlContext::open_stop_word() {
  if (!gl.buffer_storage || !gl.map_buffer_range || !gl.bind_buffer_base || !gl.get_integerv) return;
  for (uint32_t pname : {kMaxVertexShaderStorageBlocks, kMaxFragmentShaderStorageBlocks}) {
    int32_t blocks[64] = {};
    gl.get_integerv(pname, blocks);
    if (blocks[0] < 1) return;
  }
  const uint32_t flags = gl::MAP_READ_BIT | gl::MAP_WRITE_BIT | gl::MAP_PERSISTENT_BIT | gl::MAP_COHERENT_BIT;
  const uint32_t zero = 0;
  uint32_t name = 0;
  gl.gen_buffers(1, &name);
  gl.bind_buffer_raw(gl::SHADER_STORAGE_BUFFER, name);
  gl.buffer_storage(gl::SHADER_STORAGE_BUFFER, sizeof zero, &zero, flags);
  void* word = gl.map_buffer_range(gl::SHADER_STORAGE_BUFFER, 0, sizeof zero, flags);
  if (word) gl.bind_buffer_base(gl::SHADER_STORAGE_BUFFER, 0, name);
  gl.bind_buffer_raw(gl::SHADER_STORAGE_BUFFER, 0);
  if (!word) {
    gl.delete_buffers(1, &name);
    return;
  }
  stop_buffer = name;
  stop_word = static_cast<uint32_t*>(word);
}

GpuWatch::GpuWatch(WebGlContext& context) : context_(context) {
  if (!context.stop_word || !context.runs_loops) return;
  armed_ = watchdog().arm(context.stop_word, Clock::now() + context.gpu_time_limit);
  watching_ = true;
}

GpuWatch::~GpuWatch() {
  if (!watching_) return;
  watchdog().disarm(armed_);
  if (std::atomic_ref<uint32_t>(*context_.stop_word).load(std::memory_order_acquire) != 0 &&
      !context_.is_lost()) {
    context_.mark_lost();
  }
}

}  // namespace webgl

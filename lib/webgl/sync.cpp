/*
 * Implements WebGL 2 fences, queries and transform feedback objects on top of the driver's own.
 * Pages hold ids from next_object_id, and the maps syncs, queries and transform_feedbacks lead
 * from an id to a record with the driver's handle. Running queries are tracked in active_queries
 * by slot, and a query's result is held back until frame_counter has moved past the frame in which
 * it ended. For transform feedback, the context's own fields describe the bound object and the
 * records describe the others, so binding and deleting have to swap state between the two.
 */
#include <cmath>

#include "webgl/context.h"
#include "webgl/enums.h"

namespace webgl {
namespace {

constexpr uint32_t SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
constexpr uint32_t WAIT_FAILED = 0x911D;
constexpr uint32_t ANY_SAMPLES_PASSED = 0x8C2F;
constexpr uint32_t ANY_SAMPLES_PASSED_CONSERVATIVE = 0x8D6A;
constexpr uint32_t PRIMITIVES_WRITTEN = 0x8C88;
constexpr uint32_t TRANSFORM_FEEDBACK = 0x8E22;
// Once the map holds more fences than this, fence_sync gives one up for each new one, so a page
// that never deletes its fences cannot pile them up without end.
constexpr size_t kMaxSyncs = 10000;

bool is_query_target(uint32_t t) {
  return t == ANY_SAMPLES_PASSED || t == ANY_SAMPLES_PASSED_CONSERVATIVE || t == PRIMITIVES_WRITTEN;
}
// The two sample targets share one slot.
uint32_t slot_of(uint32_t t) { return t == PRIMITIVES_WRITTEN ? PRIMITIVES_WRITTEN : ANY_SAMPLES_PASSED; }

}  // namespace

uint32_t WebGlContext::fence_sync(uint32_t condition, uint32_t flags) {
  if (!require_webgl2()) return 0;
  if (condition != SYNC_GPU_COMMANDS_COMPLETE) return WEBGL_ERROR(*this, gl::INVALID_ENUM), 0u;
  if (flags != 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE), 0u;
  // With no driver entry point, or when the driver returns no fence, the result is 0 and no error
  // is raised here.
  if (!gl.fence_sync) return 0;
  GLsync fence = gl.fence_sync(SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!fence) return 0;
  if (syncs.size() > kMaxSyncs) {
    // The driver's fence is deleted before its record is erased, since the record holds the
    // handle. The page's id for it is then unknown, and later waits on it raise INVALID_VALUE.
    if (gl.delete_sync) gl.delete_sync(syncs.begin()->second.fence);
    syncs.erase(syncs.begin());
  }
  uint32_t id = next_object_id();
  syncs[id] = SyncRecord{fence};
  return id;
}

uint32_t WebGlContext::client_wait_sync(uint32_t sync, uint32_t flags, double timeout) {
  GpuWatch watch(*this);
  if (!require_webgl2()) return WAIT_FAILED;
  if (flags != 0 && flags != 1) return WEBGL_ERROR(*this, gl::INVALID_VALUE), WAIT_FAILED;
  // Blocking waits are not offered: a positive timeout is refused, and the driver is polled with a
  // timeout of 0.
  if (timeout > 0) return WEBGL_ERROR(*this, gl::INVALID_OPERATION), WAIT_FAILED;
  auto it = syncs.find(sync);
  if (it == syncs.end()) return WEBGL_ERROR(*this, gl::INVALID_VALUE), WAIT_FAILED;
  if (!gl.client_wait_sync) return WAIT_FAILED;
  return gl.client_wait_sync(it->second.fence, flags, 0);
}

void WebGlContext::wait_sync(uint32_t sync, uint32_t flags, double timeout) {
  if (!require_webgl2()) return;
  // -1 is the only timeout accepted, and writing the test as a negated equality refuses NaN too.
  if (flags != 0 || !(timeout == -1.0)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  auto it = syncs.find(sync);
  if (it == syncs.end()) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // The all-ones value is GL's "timeout ignored", the only timeout glWaitSync takes.
  if (gl.wait_sync) gl.wait_sync(it->second.fence, 0, ~uint64_t(0));
}

GlValue WebGlContext::get_sync_parameter(uint32_t sync, uint32_t pname) {
  if (!require_webgl2()) return {};
  auto it = syncs.find(sync);
  if (it == syncs.end()) return WEBGL_ERROR(*this, gl::INVALID_VALUE), GlValue{};
  switch (pname) {
    case 0x9112: return int64_t(0x9116);
    // fence_sync accepts no other condition, so the answer is known without asking the driver.
    case 0x9113: return int64_t(SYNC_GPU_COMMANDS_COMPLETE);
    case 0x9114: {
      // Zeroed first, so the answer is 0 if the driver has no entry point to fill it.
      GLint v[4] = {};
      GLsizei n = 0;
      if (gl.get_synciv) gl.get_synciv(it->second.fence, 0x9114, 1, &n, v);
      return int64_t(v[0]);
    }
    case 0x9115: return int64_t(0);
    default: WEBGL_ERROR(*this, gl::INVALID_ENUM); return {};
  }
}

void WebGlContext::delete_sync(uint32_t sync) {
  if (!make_current()) return;
  auto it = syncs.find(sync);
  // Deleting an unknown or already deleted id does nothing and raises no error.
  if (it == syncs.end()) return;
  if (gl.delete_sync) gl.delete_sync(it->second.fence);
  syncs.erase(it);
}

bool WebGlContext::is_sync(uint32_t sync) { return make_current() && syncs.contains(sync); }

uint32_t WebGlContext::create_query() {
  if (!require_webgl2()) return 0;
  uint32_t name = 0;
  gl.gen_queries(1, &name);
  if (name == 0) return 0;
  uint32_t id = next_object_id();
  // The target starts at 0, meaning never begun; begin_query sets it, and is_query answers false
  // until then.
  queries[id] = QueryRecord{name, 0, std::nullopt};
  return id;
}

void WebGlContext::delete_query(uint32_t query) {
  if (!make_current()) return;
  auto it = queries.find(query);
  if (it == queries.end()) return;
  // An active query is ended before its name goes, so the driver's slot
  // is free again for the next beginQuery.
  for (auto slot = active_queries.begin(); slot != active_queries.end();) {
    if (slot->second == query) {
      // The query is ended with the target stored in its record, which is the one it was begun
      // with.
      if (gl.end_query) gl.end_query(it->second.target);
      slot = active_queries.erase(slot);
    } else {
      ++slot;
    }
  }
  if (it->second.gl_name && gl.delete_queries) gl.delete_queries(1, &it->second.gl_name);
  queries.erase(it);
}

bool WebGlContext::is_query(uint32_t query) {
  if (!make_current()) return false;
  auto it = queries.find(query);
  return it != queries.end() && it->second.target != 0;
}

void WebGlContext::begin_query(uint32_t target, uint32_t query) {
  if (!require_webgl2()) return;
  if (!is_query_target(target)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // Because the sample targets share a slot, a running ANY_SAMPLES_PASSED query also blocks a new
  // ANY_SAMPLES_PASSED_CONSERVATIVE one, while PRIMITIVES_WRITTEN can run beside either.
  if (active_queries.contains(slot_of(target))) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  auto it = queries.find(query);
  if (it == queries.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // The first begin fixes a query's target for good; reusing it with another is an error.
  if (it->second.target != 0 && it->second.target != target)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // The slot test above does not catch a query that is already running in the other slot.
  for (const auto& [slot, id] : active_queries)
    if (id == query) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  it->second.target = target;
  // Clears the stamp of an earlier run, so the old result does not count as available while the
  // query is used again.
  it->second.end_stamp.reset();
  active_queries[slot_of(target)] = query;
  if (gl.begin_query) gl.begin_query(target, it->second.gl_name);
}

void WebGlContext::end_query(uint32_t target) {
  if (!require_webgl2()) return;
  if (!is_query_target(target)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  auto slot = active_queries.find(slot_of(target));
  if (slot == active_queries.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  uint32_t id = slot->second;
  active_queries.erase(slot);
  // The stamp marks the frame of the end; get_query_parameter compares it with frame_counter.
  if (auto it = queries.find(id); it != queries.end()) it->second.end_stamp = frame_counter;
  if (gl.end_query) gl.end_query(target);
}

GlValue WebGlContext::get_query(uint32_t target, uint32_t pname) {
  if (!require_webgl2()) return {};
  if (!is_query_target(target) || pname != 0x8865) return WEBGL_ERROR(*this, gl::INVALID_ENUM), GlValue{};
  auto slot = active_queries.find(slot_of(target));
  if (slot == active_queries.end()) return {};
  auto it = queries.find(slot->second);
  // The shared slot may hold a query begun with the other sample target; for this target nothing
  // is current then.
  if (it == queries.end() || it->second.target != target) return {};
  return GlObject{ObjectKind::Query, slot->second};
}

GlValue WebGlContext::get_query_parameter(uint32_t query, uint32_t pname) {
  GpuWatch watch(*this);
  if (!require_webgl2()) return {};
  auto it = queries.find(query);
  if (it == queries.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION), GlValue{};
  for (const auto& [slot, id] : active_queries)
    if (id == query) return WEBGL_ERROR(*this, gl::INVALID_OPERATION), GlValue{};
  const QueryRecord& q = it->second;
  // A result becomes visible only in a later frame: a query ended in frame 7 is unavailable
  // throughout frame 7, and from frame 8 the driver is asked. A page that loops within one frame
  // waiting for the result will not see it change.
  bool available = q.end_stamp && frame_counter > *q.end_stamp;
  bool counts = q.target == PRIMITIVES_WRITTEN;
  // Yields 0 without touching the driver while the result is held back, so an early read gives 0
  // or false, not a stall.
  auto read = [&](uint32_t p) {
    GLuint v = 0;
    if (available && gl.get_query_objectuiv) gl.get_query_objectuiv(q.gl_name, p, &v);
    return v;
  };
  if (pname == 0x8867) return available && read(0x8867) != 0;
  if (pname == 0x8866) {
    GLuint v = read(0x8866);
    // Primitive queries return the count; the sample queries return only whether any sample
    // passed.
    if (counts) return int64_t(v);
    return v != 0;
  }
  WEBGL_ERROR(*this, gl::INVALID_ENUM);
  return {};
}

uint32_t WebGlContext::create_transform_feedback() {
  if (!require_webgl2() || !gl.gen_transform_feedbacks) return 0;
  uint32_t name = 0;
  gl.gen_transform_feedbacks(1, &name);
  if (name == 0) return 0;
  uint32_t id = next_object_id();
  transform_feedbacks[id].gl_name = name;
  return id;
}

void WebGlContext::delete_transform_feedback(uint32_t id) {
  if (!make_current() || id == 0) return;
  auto it = transform_feedbacks.find(id);
  if (it == transform_feedbacks.end()) return;
  // The bound object's active flag lives in the context, because its record is only written when
  // another object is bound.
  bool active = id == bound_transform_feedback ? transform_feedback_active : it->second.active;
  if (active) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  uint32_t name = it->second.gl_name;
  std::vector<IndexedBufferBinding> held = std::move(it->second.bindings);
  if (bound_transform_feedback == id) {
    // For the bound object the live bindings are the context's, so they replace the ones taken
    // from the record. The default object 0 then becomes the bound one, and its saved state moves
    // into the context.
    held = transform_feedback_bindings;
    TransformFeedbackRecord& fallback = transform_feedbacks[0];
    transform_feedback_bindings = std::move(fallback.bindings);
    // Record 0 may hold no bindings yet; resizing keeps the context's number of indexed slots,
    // filling new ones with empty bindings.
    transform_feedback_bindings.resize(held.size());
    transform_feedback_active = fallback.active;
    transform_feedback_paused = fallback.paused;
    bound_transform_feedback = 0;
  }
  transform_feedbacks.erase(id);
  if (name && gl.delete_transform_feedbacks) gl.delete_transform_feedbacks(1, &name);
  // Runs last, when neither the context nor a record lists the deleted object's bindings any more.
  for (const IndexedBufferBinding& b : held) rehold_buffer(b.buffer, 0);
}

bool WebGlContext::is_transform_feedback(uint32_t id) {
  if (!make_current()) return false;
  auto it = transform_feedbacks.find(id);
  // An id that was created but never bound is not yet a transform feedback object.
  return it != transform_feedbacks.end() && it->second.bound_once;
}

void WebGlContext::bind_transform_feedback(uint32_t target, uint32_t id) {
  if (!require_webgl2()) return;
  if (target != TRANSFORM_FEEDBACK) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // Switching objects is allowed while the bound one is inactive or paused, but not while it is
  // capturing.
  if (transform_feedback_active && !transform_feedback_paused)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  uint32_t name = 0;
  if (id != 0) {
    auto it = transform_feedbacks.find(id);
    if (it == transform_feedbacks.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    it->second.bound_once = true;
    name = it->second.gl_name;
  }
  // The indexed buffer bindings and the active state belong to the
  // object: the bound one's are the context's, the others wait in their
  // records (a paused object stays active while another is bound).
  if (id != bound_transform_feedback) {
    // Read before the move below, which leaves the vector without its slots; the resize then
    // restores the count for an object that had none saved.
    size_t count = transform_feedback_bindings.size();
    TransformFeedbackRecord& old = transform_feedbacks[bound_transform_feedback];
    old.bindings = std::move(transform_feedback_bindings);
    old.active = transform_feedback_active;
    old.paused = transform_feedback_paused;
    TransformFeedbackRecord& now = transform_feedbacks[id];
    transform_feedback_bindings = std::move(now.bindings);
    transform_feedback_bindings.resize(count);
    transform_feedback_active = now.active;
    transform_feedback_paused = now.paused;
  }
  bound_transform_feedback = id;
  if (gl.bind_transform_feedback) gl.bind_transform_feedback(TRANSFORM_FEEDBACK, name);
}

void WebGlContext::begin_transform_feedback(uint32_t mode) {
  if (!require_webgl2()) return;
  if (mode != gl::POINTS && mode != gl::LINES && mode != gl::TRIANGLES)
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (transform_feedback_active || current_program == 0)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (!transform_feedback_buffers_ok()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (gl.begin_transform_feedback) {
    // The driver also refuses a program that captures no output and an
    // output with no buffer bound to take it: then transform feedback stays
    // inactive here as well, and the driver's error is the call's.
    check_driver_error();  // an earlier driver error stays queued
    gl.begin_transform_feedback(mode);
    // A refusal returns before the flags are set, so a later end_transform_feedback raises
    // INVALID_OPERATION.
    if (check_driver_error() != 0) return;
  }
  transform_feedback_active = true;
  transform_feedback_paused = false;
}

void WebGlContext::end_transform_feedback() {
  if (!require_webgl2()) return;
  if (!transform_feedback_active) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  transform_feedback_active = false;
  transform_feedback_paused = false;
  if (gl.end_transform_feedback) gl.end_transform_feedback();
}

void WebGlContext::set_transform_feedback_paused(bool paused) {
  if (!require_webgl2()) return;
  // Pausing twice, or resuming what is not paused, is an error, as is either without active
  // transform feedback.
  if (!transform_feedback_active || transform_feedback_paused == paused)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  transform_feedback_paused = paused;
  if (paused && gl.pause_transform_feedback) gl.pause_transform_feedback();
  if (!paused && gl.resume_transform_feedback) gl.resume_transform_feedback();
}

}  // namespace webgl

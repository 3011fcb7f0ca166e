// The WebGL contexts of a realm: at most 16 live ones, by context id, with
// their canvases, the eviction of one when a 17th is made, and the readback
// of a context's drawing buffer as page pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dom/dom.h"
#include "image/image.h"
#include "webgl/context.h"

namespace js {

class RealmState;

struct WebGlRegistryEntry {
  std::unique_ptr<webgl::WebGlContext> context;
  // The canvas element, when the id given at creation named a node.
  std::optional<dom::NodeId> canvas;
  // Drawing buffers shown in the page, advanced by the presentation.
  uint64_t present_count = 0;
  // Set once the presentation has told the realm that the context is lost.
  bool loss_announced = false;
};

struct WebGlRegistry {
  static constexpr size_t kMaxContexts = 16;

  // The bytes held by the contexts of the realm's page, its frames and workers.
  webgl::MemoryBudget memory_budget = webgl::MemoryBudget::make(0);
  uint64_t memory_limit = webgl::kMemoryLimit;
  std::unordered_map<uint32_t, WebGlRegistryEntry> contexts;
  // Ids the live-context limit removed since the module last asked.
  std::vector<uint32_t> evicted;
  bool unavailable_logged = false;

  webgl::WebGlContext* find(uint32_t id) {
    auto it = contexts.find(id);
    return it == contexts.end() ? nullptr : it->second.context.get();
  }
};

// The realm's registry, made on first use.
WebGlRegistry& webgl_registry(RealmState& realm);

// Removes one context when `registry` is full: the lowest id among those
// whose canvas is not in `document` (every one without a document), else
// the lowest id. Answers the id removed; none when there was room.
std::optional<uint32_t> evict_for_new_context(WebGlRegistry& registry, const dom::Document* document);

// The drawing buffer of context `id` as top-down premultiplied pixels, or
// none for an unknown or lost context. The buffer itself is left as it is.
std::optional<image::Image> read_context_pixels(WebGlRegistry& registry, uint32_t id);

}  // namespace js

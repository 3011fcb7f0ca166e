/*
 * Creates a realm's WebGL registry on first use, picks a context to drop when the registry is
 * full, and copies a context's picture out. Erased ids are also recorded in evicted.
 */
#include "js/webgl_registry.h"

#include <algorithm>

#include "js/realm.h"

namespace js {

// A page and its frames share one runtime, and with it one memory budget;
// their workers are given it when they start.
WebGlRegistry& webgl_registry(RealmState& realm) {
  if (realm.webgl) return *realm.webgl;
  realm.webgl = std::make_unique<WebGlRegistry>();
  if (realm.stack) {
    // The first registry on a stack donates its budget; later ones replace their own with it, so
    // all count against one.
    if (!realm.stack->webgl_budget) realm.stack->webgl_budget = realm.webgl->memory_budget;
    realm.webgl->memory_budget = realm.stack->webgl_budget;
  }
  return *realm.webgl;
}

std::optional<uint32_t> evict_for_new_context(WebGlRegistry& registry, const dom::Document* document) {
  if (registry.contexts.size() < WebGlRegistry::kMaxContexts) return std::nullopt;
  std::optional<uint32_t> loose, any;
  for (const auto& [id, entry] : registry.contexts) {
    if (!any || id < *any) any = id;
    const bool attached = document && entry.canvas && document->is_connected(*entry.canvas);
    if (!attached && (!loose || id < *loose)) loose = id;
  }
  // The lowest id among contexts without a connected canvas goes first; if all are attached, the
  // lowest overall.
  uint32_t victim = loose.value_or(*any);
  registry.contexts.erase(victim);
  registry.evicted.push_back(victim);
  return victim;
}

std::optional<image::Image> read_context_pixels(WebGlRegistry& registry, uint32_t id) {
  webgl::WebGlContext* context = registry.find(id);
  if (!context || context->is_lost() || !context->make_current()) return std::nullopt;
  image::Image pixels = context->read_picture();
  // A picture whose pixel count disagrees with its dimensions counts as none.
  if (pixels.pixels.size() != uint64_t{pixels.width} * pixels.height) return std::nullopt;
  return pixels;
}

}  // namespace js

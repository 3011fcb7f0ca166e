// The browsing-context table of a runtime: which window is whose child,
// which iframe hosts it, its name, and where its realm and global object are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "js/realm.h"
#include "js/worker_messages.h"

namespace js::frames {

// The context's realm while it lives; none without a record or a link. A
// context whose realm was left for later gets it here through the table's
// realize hook.
std::shared_ptr<RealmState> lookup(RealmStack& table, uint32_t id);
// A new child context of `parent` hosted by `element`; answers its id.
uint32_t add_child(RealmStack& table, uint32_t parent, dom::NodeId element, std::string name);
std::optional<uint32_t> parent_of(RealmStack& table, uint32_t id);
std::optional<uint32_t> find_child(RealmStack& table, uint32_t parent, dom::NodeId element);
bool contains(RealmStack& table, uint32_t id);
// Forgets the context, its cached child list and the messages queued for it.
void remove(RealmStack& table, uint32_t id);
// The children whose iframes are in the context's document, in
// shadow-including tree order of those iframes.
std::vector<uint32_t> child_list(RealmStack& table, uint32_t id);
// Links the context to its newly installed realm (the last installation step).
void install_global(RealmStack& table, JSContext* ctx, uint32_t id, const std::shared_ptr<RealmState>& realm);

// An origin as scripts see it: a stored opaque origin ("null#…") is "null".
std::string script_origin(const std::string& stored);

// The bytes and type of the blob that a live realm of `origin` (as scripts
// see it) registered under the blob: URL text `url`, as one store per
// origin would hold it; no blob when no such realm holds it (never made, or
// revoked).
worker::BlobData registered_blob(RealmStack& table, std::string_view origin, const std::string& url);

}  // namespace js::frames

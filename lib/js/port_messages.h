// Messages as realms send and receive them: a structured clone with the
// message ports it transfers, the delivery of what waits at a realm's
// started ports, and the realm's side of the broadcast channels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/clone.h"
#include "js/exec.h"
#include "js/ports.h"

namespace js {

class RealmState;

namespace messages {

// A message ready to go: its ports already left the sending realm.
struct Outgoing {
  clone::CloneRecord record;
  ports::Transferred ports;
  uint64_t bytes = 0;
  std::vector<bool> started;  // each port's state, should it come back
};

// Serializes `value` with `transfer` (an array or undefined) for a send.
// The ports of the list must be the realm's own, and neither `source` nor
// its partner. On failure the exception is pending ("DataCloneError: ..."
// for a refusal) and nothing has left the realm.
std::optional<Outgoing> serialize(JSContext* ctx, RealmState& realm, JSValueConst value, JSValueConst transfer,
                                  ports::PortId source = 0);
// A send was refused after all: its ports are the realm's again.
void reclaim(RealmState& realm, Outgoing& message);
// Throws the refusal of a message that does not fit the receiver's queue.
JSValue throw_queue_full(JSContext* ctx, const char* where, uint64_t limit);

// A received message rebuilt in the realm: the value (none when it cannot
// be rebuilt, the exception cleared) and the array of its ports, which the
// realm now owns.
struct Received {
  std::optional<Value> data;
  Value ports;
};
Received receive(RealmState& realm, clone::CloneRecord record, ports::Transferred& carried);

// Fires what waits at the realm's started ports; run once per pump turn.
void deliver_port_messages(RealmState& realm);
// Whether a message waits at one of the realm's started ports or for one of
// its broadcast channels: the next pump turn has something to deliver.
bool messages_waiting(const RealmState& realm);

// Whose broadcast channels the realm's reach: the same origin's in the same
// profile ("null" for an opaque origin, which shares them with nobody).
std::string broadcast_scope(const RealmState& realm);
// A broadcast channel of the realm joins the group of `name` in its scope.
uint64_t join_broadcast(RealmState& realm, std::string_view name);
// Fires the broadcast messages waiting for the realm; run once per pump turn.
void deliver_broadcasts(RealmState& realm);

}  // namespace messages
}  // namespace js

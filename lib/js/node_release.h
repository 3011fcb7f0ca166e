// Freeing the nodes a page has dropped: a sweep finds the trees of the
// document arena that neither the document nor any script can reach again
// and releases their nodes, so their ids can be reused.
#pragma once

#include "js/realm.h"

namespace js {

// Runs a sweep when enough nodes were created since the last one (or always,
// when forced). Only called with no script on the stack: between tasks.
void sweep_nodes(RealmState& realm, bool force = false);

}  // namespace js

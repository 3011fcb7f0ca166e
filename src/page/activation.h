// Transient user activation: a click or key press delivered to a page lets
// its scripts open one window within a short time after it.
#pragma once

#include <chrono>

#include "page/render/snapshot.h"

namespace page {

// How long a click or key press keeps a page allowed to open a window.
inline constexpr std::chrono::seconds kActivationWindow{5};

// Records that the user clicked or pressed a key in the page now.
void note_user_activation(render::HostSnapshot& snapshot, std::chrono::steady_clock::time_point now);

// True when an activation is still fresh at `now`, leaving it in place.
bool has_user_activation(const render::HostSnapshot& snapshot, std::chrono::steady_clock::time_point now);

// True when an activation is still fresh at `now`; it is used up, so one
// click opens at most one window.
bool consume_user_activation(render::HostSnapshot& snapshot, std::chrono::steady_clock::time_point now);

}  // namespace page

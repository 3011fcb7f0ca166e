/*
 * Keeps one optional timestamp in the host snapshot, which noting overwrites and consuming clears.
 */
#include "page/activation.h"

namespace page {

void note_user_activation(render::HostSnapshot& snapshot, std::chrono::steady_clock::time_point now) {
  snapshot.user_activation = now;
}

bool has_user_activation(const render::HostSnapshot& snapshot, std::chrono::steady_clock::time_point now) {
  const auto& at = snapshot.user_activation;
  // An age of exactly 5 s passes; a stamp later than `now` fails.
  return at && now >= *at && now - *at <= kActivationWindow;
}

bool consume_user_activation(render::HostSnapshot& snapshot, std::chrono::steady_clock::time_point now) {
  bool fresh = has_user_activation(snapshot, now);
  // Must follow the check, which reads this stamp.
  snapshot.user_activation.reset();
  return fresh;
}

}  // namespace page

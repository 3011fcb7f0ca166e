#include "page/activation.h"

#include <utility>

namespace page {

void note_user_activation(render::HostSnapshot& snapshot, std::chrono::steady_clock::time_point now) {
  snapshot.user_activation = now;
}

bool consume_user_activation(render::HostSnapshot& snapshot, std::chrono::steady_clock::time_point now) {
  auto at = std::exchange(snapshot.user_activation, std::nullopt);
  return at && now >= *at && now - *at <= kActivationWindow;
}

}  // namespace page

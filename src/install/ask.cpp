#include "install/install.h"
#include "platform/window.h"

namespace install {

// Return takes the install for this user alone, which needs no
// administrator rights; Escape runs the browser once without installing.
Choice ask_install_scope() {
  auto pressed = platform::choice_box("Install Larkspan on this PC?", {"All users", "Just me", "Cancel"}, 1, 2);
  if (!pressed) return Choice::Cancel;
  return *pressed == 0 ? Choice::AllUsers : *pressed == 1 ? Choice::User : Choice::Cancel;
}

}  // namespace install

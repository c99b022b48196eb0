#include "shell/fles.h"

namespace shell {

// The splash arrives with its own window; until then start-up goes straight to the menu.
bool runSplash() { return true; }

}  // namespace shell

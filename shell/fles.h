#pragma once

namespace shell {

// Shows the loading splash modally and returns when it has closed; false when the program was
// ended meanwhile.
bool runSplash();

}  // namespace shell

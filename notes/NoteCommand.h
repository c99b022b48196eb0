#pragma once

#include <string>
#include <vector>

namespace notes {

// zorvix encrypt KEY OUTPUT / decrypt KEY INPUT; arguments start with the command's name and
// are native (as the command line gives them).
int runNoteCommand(const std::vector<std::string>& arguments);

} // namespace notes

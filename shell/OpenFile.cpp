/*
 * Decides by text alone, never touching the disk, whether one file is named: notes.txt passes,
 * while pack, --help and "" do not.
 */
#include "shell/OpenFile.h"

namespace shell {

bool isFileToOpen(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1)
        return false;
    const std::string& argument = arguments.front();
    return !argument.empty() && argument.front() != '-' && argument != "pack" && argument != "unpack" &&
           argument != "test" && argument != "encrypt" && argument != "decrypt";
}

} // namespace shell

#include "compression/PackCommand.h"

#include <cstdio>

namespace compression {

int runPackCommand(const QStringList&) {
    std::fputs("zorvix: pack commands are not available in this build\n", stderr);
    return 2;
}

}  // namespace compression

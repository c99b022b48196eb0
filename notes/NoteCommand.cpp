#include "notes/NoteCommand.h"

#include <cstdio>

namespace notes {

int runNoteCommand(const QStringList&) {
    std::fputs("zorvix: note commands are not available in this build\n", stderr);
    return 2;
}

}  // namespace notes

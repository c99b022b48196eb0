#pragma once

#include <QStringList>

namespace notes {

// zorvix encrypt KEY OUTPUT / decrypt KEY INPUT; arguments start with the command's name.
int runNoteCommand(const QStringList& arguments);

} // namespace notes

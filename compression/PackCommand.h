#pragma once

#include <QStringList>

namespace compression {

// zorvix pack SOURCE PACKED / unpack PACKED TARGET; arguments start with the command's name.
// Prints the four statistics and returns 0, or prints the failure's description on standard
// error and returns 1 with nothing written; 2 for a wrong number of arguments.
int runPackCommand(const QStringList& arguments);

} // namespace compression

#pragma once

#include <QStringList>

namespace compression {

// zorvix pack SOURCE PACKED / unpack PACKED TARGET; arguments start with the command's name.
int runPackCommand(const QStringList& arguments);

}  // namespace compression

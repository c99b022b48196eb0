#pragma once

#include <QStringList>

namespace shell {

// Runs zorvix's command line (arguments without the program name) headless and returns the
// exit status: 0 done, 1 failure, 2 usage error, 3 wrong key.
int runCommandLine(const QStringList& arguments);

} // namespace shell

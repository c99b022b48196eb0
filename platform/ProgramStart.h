#pragma once

namespace platform {

// The first call of each program's main, before any library is loaded by name: on Windows,
// libraries come from the system folder and the program's own folder only, never from the
// folder the program was started in or from PATH. Elsewhere the build's search paths do this.
void restrictLibrarySearch();

// A command run from a console by a window program (which Windows starts without one): its
// standard streams become the parent console's where they were not redirected, so that what it
// prints and its exit status reach whoever started it. All three streams carry bytes as they
// are, as on Linux. Elsewhere nothing to do.
void useParentConsole();

} // namespace platform

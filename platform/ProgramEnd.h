#pragma once

#include "platform/RuntimeError.h"

#include <functional>
#include <new>

namespace platform {

// Ends the program at once: every window disappears and the process exits without any window's
// close handling and without prompts. Tests put an observer in its place, after which the call
// returns and the caller must stop what it was doing.
void endProgram(int exitCode = 0);
using ProgramEnd = std::function<void(int exitCode)>;
ProgramEnd setProgramEnd(ProgramEnd end); // an empty function restores the real end

// The report of a failure: a message box captioned with the application title, giving the
// number and description. The program goes on.
void showRuntimeError(const RuntimeError& error);

// A failure nothing handles: a message box captioned with the application title, giving the
// number and description, then the end of the program.
void failUnhandled(const RuntimeError& error);

// Runs an event handler's work; a RuntimeError that escapes it is an unhandled failure.
// Returns false when the work failed (the program has been ended).
template <class Work> bool guarded(Work&& work) {
    try {
        work();
        return true;
    } catch (const RuntimeError& error) {
        failUnhandled(error);
    } catch (const std::bad_alloc&) {
        failUnhandled(RuntimeError(kOutOfMemory));
    }
    return false;
}

} // namespace platform

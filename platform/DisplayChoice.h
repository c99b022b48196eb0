#pragma once

namespace platform {

// Before the application object exists: where the windows go when the user has chosen no window
// system (no QT_QPA_PLATFORM, no -platform). An X display that answers wins, also in a Wayland
// session, since only X lets a program place its windows and say which title-bar buttons they
// offer; without one, Wayland. With no display at all (or none of the one chosen), says so in
// one line on standard error, naming the variables looked at and, when given, what works
// without a display, and returns false: the program then ends with status 1.
bool chooseWindowSystem(int argc, char** argv, const char* program, const char* withoutDisplay);

// Once the application object exists: programs started from this one see the user's own choice.
void forgetWindowSystemChoice();

} // namespace platform

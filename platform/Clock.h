#pragma once

namespace platform {

// A clock in seconds with fractions; only differences between two readings mean anything.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double seconds() = 0;
};

Clock& clock();

// Tests put a fake in place (tests/support/Fakes.h); passing nullptr restores the real one.
void setClock(Clock* clock);

} // namespace platform

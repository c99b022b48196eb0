#pragma once

namespace platform {

// A clock in seconds with fractions; only differences between two readings mean anything.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double seconds() = 0;
};

Clock& clock();

// Tests put a fake in place; passing nullptr restores the real one.
void setClock(Clock* clock);

namespace fakes {

class Clock : public platform::Clock {
public:
    double now = 0;
    double step = 0; // added after every reading
    double seconds() override {
        const double reading = now;
        now += step;
        return reading;
    }
};

} // namespace fakes

} // namespace platform

/*
 * Gives out seconds from a steady clock started on first use, unless setClock has substituted
 * another.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

namespace {

class RealClock : public Clock {
public:
    double seconds() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Clock* current = nullptr;

} // namespace

Clock& clock() {
    // Built on the first call even when a replacement is returned.
    static RealClock real;
    return current ? *current : real;
}

void setClock(Clock* clock) {
    // Not owned: it must outlive its use here.
    current = clock;
}

} // namespace platform

#pragma once

namespace platform {

// How many cores this process may run on, at least 1: under taskset, a container's CPU set or a
// Windows affinity mask fewer than the machine has, and threads beyond them only take turns.
// The one answer to "every core" for the codec, the pack job and the benchmarks.
unsigned allowedCores();

} // namespace platform

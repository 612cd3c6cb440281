/*
 * Reads the monotonic clock in whole milliseconds, so setting the wall clock does not move the
 * values.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {

std::uint64_t SystemClock::NowMs() const {
    return GetTickCount64();
}

Clock& GetSystemClock() {
    static SystemClock clock;
    return clock;
}

std::uint64_t GetTickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint32_t GetTickCount() {
    // Keeps the low 32 bits: 4294967296 becomes 0.
    return static_cast<std::uint32_t>(GetTickCount64());
}

} // namespace platform

// Processor time of the calling thread, for the benchmarks' own timings.
#pragma once

#include <ctime>

// Seconds of processor time of this thread: the machine running a
// benchmark is often shared, and wall time would count the others' work.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

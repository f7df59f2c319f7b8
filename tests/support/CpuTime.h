#pragma once
// CPU time for the benchmarks: user and system seconds of the whole process, or of the
// calling thread (RUSAGE_THREAD), where the link runs.

#include <sys/resource.h>

inline double CpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

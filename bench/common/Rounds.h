// Comparing copies of the program that share one machine with others: each
// copy is pinned to the same CPU (so all meet the same core and the same
// clock frequency), and a run is cut into rounds whose ratios are judged by
// their median, so that one round disturbed by a neighbour does not decide.
#pragma once

#include <sched.h>

#include <QProcess>
#include <algorithm>
#include <vector>

namespace bench {

// The CPU the copies share: the highest one this process may run on (CPU 0
// takes most of the machine's interrupts); -1 when the set cannot be read.
// Run the benchmark under `taskset -c N` to choose it.
inline int SharedCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    return -1;
}

// Makes `process`, when started, run (with every thread it makes) on `cpu`
// only; a negative `cpu` leaves it free.
inline void PinTo(QProcess& process, int cpu) {
    if (cpu < 0) return;
    process.setChildProcessModifier([cpu] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    });
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How far apart two like figures are, as a ratio >= 1.
inline double Spread(double ratio) {
    return ratio >= 1 ? ratio : 1 / ratio;
}

}  // namespace bench

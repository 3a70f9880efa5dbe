// What /proc tells about another process: its CPU time (utime + stime of
// /proc/PID/stat, all its threads; the scheduler's count to the ns beside it), its resident set
// (VmRSS of /proc/PID/status) and its proportional set (Pss of smaps_rollup).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// CPU time the process has used, in ms; negative when it cannot be read.
inline double CpuMsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    // The command name may hold spaces: the fields start after its ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same time from the scheduler's own count (the first field of each
// thread's /proc/PID/task/TID/schedstat), to the nanosecond: /proc/PID/stat
// gives whole clock ticks. Negative when it cannot be read.
inline double CpuMsPreciseOf(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double ns = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        double run = 0;
        if (in >> run) {
            ns += run;
            any = true;
        }
    }
    return any ? ns / 1e6 : -1;
}

// A copy's CPU over a run, as a goal against a floor is judged: to the
// nanosecond, as the floor is measured, and by the clock ticks of
// /proc/PID/stat (10 ms each) only where the scheduler's count is missing.
struct JudgedCpu {
    double ms = 0;
    bool precise = false;
    const char* how() const { return precise ? "to the ns" : "clock ticks"; }
};

// From the ticks' difference, and the precise count at the start and its
// difference over the run.
inline JudgedCpu JudgeCpu(double ticksMs, double preciseStartMs, double preciseMs) {
    const bool precise = preciseStartMs >= 0 && preciseMs > 0;
    return {precise ? preciseMs : ticksMs, precise};
}

// The value in kB of `key` ("VmRSS:", "Pss:") in a /proc file of the
// process; -1 when it is not there.
inline long KbOf(pid_t pid, const std::string& file, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

inline long RssKbOf(pid_t pid) {
    return KbOf(pid, "status", "VmRSS:");
}

inline long PssKbOf(pid_t pid) {
    return KbOf(pid, "smaps_rollup", "Pss:");
}

}  // namespace bench

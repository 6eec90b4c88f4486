// Small helpers every benchmark shares: the machine's load printed beside a
// figure (a loaded machine explains a slow one), medians, and timing one call.
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace benchsupport {

// The one-minute load average.
inline double MachineLoad() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The one-, five- and fifteen-minute load averages as the system writes them.
inline std::string MachineLoadText() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs f once, keeps its answer in result, and gives the milliseconds it took.
template <typename F, typename R>
double MillisecondsOf(F&& f, R& result) {
    const auto start = std::chrono::steady_clock::now();
    result = f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace benchsupport

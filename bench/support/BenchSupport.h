// Small helpers every benchmark shares: the machine's load printed beside a
// figure (a loaded machine explains a slow one), medians, and timing one call.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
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

// One line per measured figure against its goal, printed when the program
// ends (after the benchmark's own table), with the load at the time it was
// measured:
//     GOAL import 5 MB report: 612.3 MB/s (goal >= 500) met, load 3.21 2.80 2.10
// A figure measured again (a later size, a repetition) replaces the one of
// the same name.
class CGoalLines {
public:
    static CGoalLines& Get() {
        static CGoalLines lines;
        return lines;
    }
    // atLeast: the goal is a floor (rates); otherwise a ceiling (times, sizes).
    void Note(const std::string& what, double value, const std::string& unit, bool atLeast, double goal) {
        char line[512];
        const bool met = atLeast ? value >= goal : value < goal;
        std::snprintf(line, sizeof line, "GOAL %s: %.1f %s (goal %s %g) %s, load %s", what.c_str(), value, unit.c_str(),
                      atLeast ? ">=" : "<", goal, met ? "met" : "SHORT", MachineLoadText().c_str());
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto& [name, text] : m_Lines)
            if (name == what) {
                text = line;
                return;
            }
        m_Lines.emplace_back(what, line);
    }
    ~CGoalLines() {
        for (const auto& [name, text] : m_Lines) std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }

private:
    std::mutex m_Lock;
    std::vector<std::pair<std::string, std::string>> m_Lines;
};

inline void NoteGoal(const std::string& what, double value, const std::string& unit, bool atLeast, double goal) {
    CGoalLines::Get().Note(what, value, unit, atLeast, goal);
}

}  // namespace benchsupport

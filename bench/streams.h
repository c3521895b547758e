#pragma once
// Deterministic device streams for the receive-path benchmarks.
#include <cstdint>
#include <string>

namespace vx::bench {

// A small fixed-seed generator so every run sees the same bytes.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t state_;
};

// Text lines of 20..79 printable characters ended by CR LF.
inline std::string TextLines(size_t bytes) {
    Lcg r(1);
    std::string s;
    s.reserve(bytes + 100);
    while (s.size() < bytes) {
        const int n = r.Range(20, 79);
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(r.Range(0x20, 0x7E)));
        s += "\r\n";
    }
    return s;
}

// Full-screen traffic: cursor positioning, colour changes, erase in line
// and short runs of text.
inline std::string FullScreen(size_t bytes) {
    Lcg r(2);
    std::string s;
    s.reserve(bytes + 100);
    while (s.size() < bytes) {
        // Each number drawn on its own line: the order of calls inside one
        // expression is left to the compiler, and the stream must not be.
        const int col = r.Range(1, 70);
        const int row = r.Range(1, 24);
        s += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
        if (r.Range(0, 2) == 0) s += "\x1b[K";
        const int bg = r.Range(40, 47);
        const int fg = r.Range(30, 37);
        s += "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
        const int n = r.Range(3, 12);
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(r.Range(0x21, 0x7E)));
        if (r.Range(0, 7) == 0) s += "\x1b[0m";
    }
    return s;
}

// LFs inside the scroll region 5..20, with a little text on each line.
inline std::string ScrollRegion(size_t bytes) {
    Lcg r(3);
    std::string s = "\x1b[5;20r\x1b[20;1H";
    s.reserve(bytes + 100);
    while (s.size() < bytes) {
        const int n = r.Range(0, 8);
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(r.Range(0x21, 0x7E)));
        s += "\n";
    }
    return s;
}

}  // namespace vx::bench

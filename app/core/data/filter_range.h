#pragma once

// A range of a keyword filter: start and end, both normally within 0 and 100. The record takes
// any real numbers; no clamping or ordering is applied.
class FilterRange {
public:
    constexpr FilterRange() = default;
    constexpr FilterRange(double start, double end) : m_start(start), m_end(end) {}

    constexpr double start() const { return m_start; }
    constexpr double end() const { return m_end; }

private:
    double m_start = 0.0;
    double m_end = 100.0;
};

#pragma once
// Running statistics of timed samples: count, total, minimum and maximum of the durations, the
// most samples seen inside a sliding time window, and bounded lists of the longest and shortest
// samples. It has no clock of its own: the caller stamps each sample, in any unit as long as
// start and duration share it.
//
// A plain object without a lock: one thread at a time. AddSample costs O(1) amortised for the
// totals and the window, plus a sort of (limit + 1) samples for each list that is on.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <deque>
#include <vector>

class TimingStats
{
public:
    struct Sample
    {
        int64_t m_Start = 0;
        int64_t m_Duration = 0;
        String m_Label;
    };

    // A sample whose start or duration is 0 counts as "no sample" and changes nothing.
    void AddSample(const Sample& sample);
    void AddSample(int64_t start, int64_t duration, const String& label) { AddSample(Sample{start, duration, label}); }

    // 0 turns the window off. Empties the window; the peak stays.
    void SetWindowLength(int64_t length);
    // 0 empties the list and turns it off. A lower limit drops the list's tail; a higher one
    // brings nothing back.
    void SetLongestListLimit(uint32_t limit);
    void SetShortestListLimit(uint32_t limit);

    uint32_t GetCount() const { return m_Count; }
    // Sums and window ends saturate at the int64 limits instead of wrapping.
    int64_t GetTotal() const { return m_Total; }
    // 0 while no sample was accepted.
    int64_t GetMinimum() const { return m_Minimum; }
    int64_t GetMaximum() const { return m_Maximum; }
    int64_t GetWindowLength() const { return m_WindowLength; }
    uint32_t GetWindowSize() const { return static_cast<uint32_t>(m_Window.size()); }
    uint32_t GetWindowPeak() const { return m_WindowPeak; }
    uint32_t GetLongestListLimit() const { return m_LongestLimit; }
    uint32_t GetShortestListLimit() const { return m_ShortestLimit; }
    // Longest first.
    const std::vector<Sample>& GetLongestList() const { return m_Longest; }
    // Shortest first.
    const std::vector<Sample>& GetShortestList() const { return m_Shortest; }

private:
    uint32_t m_Count = 0;
    int64_t m_Total = 0;
    int64_t m_Minimum = 0;
    int64_t m_Maximum = 0;
    int64_t m_WindowLength = 0;
    std::deque<Sample> m_Window;
    uint32_t m_WindowPeak = 0;
    uint32_t m_LongestLimit = 0;
    uint32_t m_ShortestLimit = 0;
    std::vector<Sample> m_Longest;
    std::vector<Sample> m_Shortest;
};

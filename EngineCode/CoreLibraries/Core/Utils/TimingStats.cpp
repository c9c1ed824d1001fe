#include "EngineCode/CoreLibraries/Core/Utils/TimingStats.h"

#include <algorithm>
#include <limits>

namespace
{
// Time stamps come from outside; an overflowing sum must not wrap into a small or negative value.
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

template <typename Before>
void InsertBounded(std::vector<TimingStats::Sample>& list, uint32_t limit, const TimingStats::Sample& sample,
                   Before before)
{
    if (limit == 0)
        return;
    list.push_back(sample);
    std::stable_sort(list.begin(), list.end(), before);
    if (list.size() > limit)
        list.resize(limit);
}

void Truncate(std::vector<TimingStats::Sample>& list, uint32_t limit)
{
    if (list.size() > limit)
        list.resize(limit);
}
} // namespace

void TimingStats::AddSample(const Sample& sample)
{
    if (sample.m_Start == 0 || sample.m_Duration == 0)
        return;

    ++m_Count;
    m_Total = SaturatingAdd(m_Total, sample.m_Duration);
    if (m_Minimum == 0 || sample.m_Duration < m_Minimum)
        m_Minimum = sample.m_Duration;
    if (m_Maximum == 0 || sample.m_Duration > m_Maximum)
        m_Maximum = sample.m_Duration;

    if (m_WindowLength != 0)
    {
        m_Window.push_back(sample);
        const int64_t end = SaturatingAdd(sample.m_Start, sample.m_Duration);
        while (!m_Window.empty() && SaturatingAdd(m_Window.front().m_Start, m_WindowLength) <= end)
            m_Window.pop_front();
        m_WindowPeak = std::max(m_WindowPeak, static_cast<uint32_t>(m_Window.size()));
    }

    InsertBounded(m_Longest, m_LongestLimit, sample,
                  [](const Sample& a, const Sample& b) { return a.m_Duration > b.m_Duration; });
    InsertBounded(m_Shortest, m_ShortestLimit, sample,
                  [](const Sample& a, const Sample& b) { return a.m_Duration < b.m_Duration; });
}

void TimingStats::SetWindowLength(int64_t length)
{
    m_WindowLength = length;
    m_Window.clear();
}

void TimingStats::SetLongestListLimit(uint32_t limit)
{
    if (limit == m_LongestLimit)
        return;
    m_LongestLimit = limit;
    Truncate(m_Longest, limit);
}

void TimingStats::SetShortestListLimit(uint32_t limit)
{
    if (limit == m_ShortestLimit)
        return;
    m_ShortestLimit = limit;
    Truncate(m_Shortest, limit);
}

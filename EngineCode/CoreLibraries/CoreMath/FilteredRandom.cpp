#include "EngineCode/CoreLibraries/CoreMath/FilteredRandom.h"

#include "EngineCode/CoreLibraries/CoreMath/EngineRand.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t k_TableSize = 50;
using LimitTable = std::array<int32_t, k_TableSize>;

struct Band
{
    int32_t lastIndex; // inclusive
    int32_t value;
};

// Builds a 50-entry table from consecutive bands of equal values.
template <size_t N> constexpr LimitTable MakeTable(const Band (&bands)[N])
{
    LimitTable table{};
    int32_t index = 0;
    for (const Band& band : bands)
        for (; index <= band.lastIndex; ++index)
            table[index] = band.value;
    return table;
}

// Indexed by (percentage of the rarer outcome) - 1.
constexpr Band k_MostChangesBands[] = {{0, 2}, {8, 4}, {14, 6}, {19, 8}, {24, 10}, {44, 12}, {49, 14}};
constexpr Band k_FewestChangesBands[] = {{4, 0}, {12, 1}, {22, 4}, {29, 6}, {41, 8}, {44, 10}, {49, 12}};
constexpr Band k_RareRunBands[] = {{9, 1}, {33, 2}, {49, 3}};
constexpr Band k_CommonRunBands[] = {{6, 25}, {9, 15}, {12, 14}, {16, 12}, {26, 10},
                                     {34, 7}, {36, 6}, {41, 5},  {46, 4},  {49, 3}};

constexpr LimitTable k_MostChanges = MakeTable(k_MostChangesBands);
constexpr LimitTable k_FewestChanges = MakeTable(k_FewestChangesBands);
constexpr LimitTable k_LongestRareRun = MakeTable(k_RareRunBands);
constexpr LimitTable k_LongestCommonRun = MakeTable(k_CommonRunBands);

static_assert(k_MostChanges[0] == 2 && k_MostChanges[49] == 14 && k_FewestChanges[49] == 12);
static_assert(k_LongestRareRun[49] == 3 && k_LongestCommonRun[0] == 25 && k_LongestCommonRun[49] == 3);

// 1/32767 in double, as the boolean filter compares in double.
constexpr double k_InvRandMaxDouble = 3.051850947599719e-05;
// 1/32767 as a float (the normal-value filter).
constexpr float k_InvRandMaxFloat = 3.0518509e-05f;
// Slightly less than 1/32767, as the unit filter's fine part uses it.
constexpr float k_UnitFineScale = 3.0519441e-05f;
constexpr float k_TwoThirds = 0.6666667f;

template <typename T, size_t N> void ShiftHistory(T (&history)[N])
{
    std::memmove(history, history + 1, sizeof(T) * (N - 1));
}

float ClampUnitSigned(float value)
{
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}
} // namespace

bool FilteredRandomBool::Generate(float probability)
{
    uint8_t* h = m_History;
    ShiftHistory(m_History);
    constexpr int32_t newestIndex = k_HistorySize - 1;
    if (probability <= 0.0f)
    {
        h[newestIndex] = 0;
        return false;
    }
    if (probability >= 1.0f)
    {
        h[newestIndex] = 1;
        return true;
    }

    // Work in terms of the rarer outcome.
    const bool invert = probability > 0.5f;
    double rare;
    int32_t k;
    if (invert)
    {
        rare = 1.0 - probability - 1e-6;
        k = static_cast<int32_t>((1.0 - probability) * 100.0 + 0.5) - 1;
    }
    else
    {
        rare = probability;
        k = static_cast<int32_t>(probability * 100.0 + 0.5) - 1;
    }
    if (k < 0)
        k = 0;
    if (k > k_TableSize - 1)
        k = k_TableSize - 1;

    uint8_t newest = rare >= (EngineRand() + 0.5) * k_InvRandMaxDouble ? 1 : 0;
    h[newestIndex] = newest;

    // Too many or too few changes over the whole history: follow or break the previous entry.
    int32_t changes = 0;
    for (int32_t i = 0; i < newestIndex; ++i)
        changes += h[i] != h[i + 1] ? 1 : 0;
    const uint8_t previous = h[newestIndex - 1];
    if (changes > k_MostChanges[k])
        newest = previous;
    else if (changes < k_FewestChanges[k])
        newest = previous ? 0 : 1;
    h[newestIndex] = newest;

    // Runs that are too long for the outcome they repeat.
    int32_t run = 1;
    for (int32_t i = newestIndex - 1; i >= 0 && h[i] == h[i + 1]; --i)
        ++run;
    if (newest == 1)
    {
        if (run > k_LongestRareRun[k])
            newest = 0;
    }
    else if (run > k_LongestCommonRun[k])
    {
        newest = 1;
    }
    h[newestIndex] = newest;

    // Near even odds a person also spots repeated blocks and three-against-three patterns.
    if (probability >= 0.4f && probability <= 0.6f)
    {
        if (std::memcmp(h + 16, h + 12, 4) == 0)
            newest = newest ? 0 : 1;
        h[newestIndex] = newest;
        static constexpr uint8_t k_HighLow[6] = {1, 1, 1, 0, 0, 0};
        static constexpr uint8_t k_LowHigh[6] = {0, 0, 0, 1, 1, 1};
        if (std::memcmp(h + 14, k_HighLow, 6) == 0 || std::memcmp(h + 14, k_LowHigh, 6) == 0)
            newest = newest ? 0 : 1;
        h[newestIndex] = newest;
    }

    return invert ? newest == 0 : newest != 0;
}

bool FilteredRandomInt::IsRejected(const int32_t (&h)[k_HistorySize], int32_t range, int32_t maxRun)
{
    constexpr int32_t last = k_HistorySize - 1;
    const int32_t c = h[last];

    // Run of the candidate at the end.
    int32_t run = 0;
    for (int32_t i = last; i >= 0 && h[i] == c; --i)
        ++run;
    if (run > maxRun)
        return true;

    // Frequency among the ten entries.
    int32_t equal = 0;
    for (int32_t value : h)
        equal += value == c ? 1 : 0;
    const int32_t maxEqual = range >= 8 ? 3 : (range >= 5 ? 4 : 5);
    if (equal > maxEqual)
        return true;

    // Steps of one, up or down.
    if (range > 6)
    {
        if ((h[7] == c + 2 && h[8] == c + 1) || (h[7] == c - 2 && h[8] == c - 1))
            return true;
    }
    else
    {
        if ((h[6] == c + 3 && h[7] == c + 2 && h[8] == c + 1) || (h[6] == c - 3 && h[7] == c - 2 && h[8] == c - 1))
            return true;
    }

    // Five in a row in the same half of the range.
    if (range > 8)
    {
        const int32_t half = range / 2;
        bool allLow = true;
        bool allHigh = true;
        for (int32_t i = last - 4; i <= last; ++i)
        {
            allLow = allLow && h[i] < half;
            allHigh = allHigh && h[i] >= half;
        }
        if (allLow || allHigh)
            return true;
    }

    // a, a, b, b.
    if (c == h[8] && h[7] == h[6])
        return true;

    // a, b, a, b.
    if (range > 3 && c == h[7] && h[8] == h[6])
        return true;

    // The last three entries repeat an earlier triple, forwards or backwards.
    if (range > 5)
    {
        for (int32_t j = 7; j >= 4; --j)
        {
            const int32_t a = h[j - 3];
            const int32_t b = h[j - 2];
            const int32_t d = h[j - 1];
            if ((h[7] == a && h[8] == b && c == d) || (h[7] == d && h[8] == b && c == a))
                return true;
        }
    }
    return false;
}

int32_t FilteredRandomInt::Generate(int32_t range)
{
    ShiftHistory(m_History);
    constexpr int32_t last = k_HistorySize - 1;
    if (range <= 0)
    {
        // No values to choose from (and a remainder by zero would trap).
        m_History[last] = 0;
        return 0;
    }
    int32_t candidate = 0;
    for (int32_t attempt = 0; attempt < k_MaxCandidates; ++attempt)
    {
        candidate = EngineRand() % range;
        m_History[last] = candidate;
        if (!IsRejected(m_History, range, m_MaxRun))
            break;
    }
    return candidate;
}

float FilteredRandomUnit::Generate()
{
    ShiftHistory(m_History);
    float* h = m_History;
    const float h1 = h[0];
    const float h2 = h[1];
    const float h3 = h[2];
    const float h4 = h[3];
    for (int32_t attempt = 0; attempt < FilteredRandomInt::k_MaxCandidates; ++attempt)
    {
        m_Rejected = 0;
        const float fine = static_cast<float>(EngineRand()) * k_UnitFineScale;
        float d = (fine + static_cast<float>(m_Tenths.Generate(10))) * 0.1f;
        if (d > 1.0f)
            d = 1.0f;
        m_Tenths.SetMaxRun(2);
        h[k_HistorySize - 1] = d;
        const bool clustered = std::fabs(d - h4) <= 0.1f && std::fabs(d - h3) <= 0.1f && std::fabs(h4 - h3) <= 0.1f;
        const bool repeated = std::fabs(d - h4) <= 0.02f;
        const bool rising = h1 < h2 && h2 < h3 && h3 < h4 && h4 < d;
        const bool falling = h1 > h2 && h2 > h3 && h3 > h4 && h4 > d;
        if (!(clustered || repeated || rising || falling))
            break;
        m_Rejected = 1;
    }
    return h[k_HistorySize - 1];
}

float FilteredRandomGaussian::Generate()
{
    ShiftHistory(m_History);
    float* h = m_History;
    const float h1 = h[0];
    const float h2 = h[1];
    const float h3 = h[2];
    const float h4 = h[3];
    for (;;)
    {
        float candidate;
        if (m_Spare != k_NoSpare)
        {
            candidate = m_Spare;
            m_Spare = k_NoSpare;
        }
        else
        {
            // Polar Box-Muller: a point inside the unit circle gives two independent values.
            float u;
            float v;
            float s;
            do
            {
                u = static_cast<float>(EngineRand()) * 2.0f * k_InvRandMaxFloat - 1.0f;
                v = static_cast<float>(EngineRand()) * 2.0f * k_InvRandMaxFloat - 1.0f;
                s = u * u + v * v;
            } while (!(s < 1.0f && s > 0.0f));
            const float m = std::sqrt(-2.0f * std::log(s) / s);
            candidate = ClampUnitSigned(u * m * k_TwoThirds);
            m_Spare = ClampUnitSigned(v * m * k_TwoThirds);
        }
        h[k_HistorySize - 1] = candidate;

        const float c = candidate;
        const bool sameSign =
            (c < 0.0f && h4 < 0.0f && h3 < 0.0f && h2 < 0.0f) || (c > 0.0f && h4 > 0.0f && h3 > 0.0f && h2 > 0.0f);
        const bool clustered = std::fabs(static_cast<double>(c) - h4) <= 0.1 &&
                               std::fabs(static_cast<double>(c) - h3) <= 0.1 &&
                               std::fabs(static_cast<double>(h4) - h3) <= 0.1;
        const bool repeated = std::fabs(c - h4) <= 0.02f;
        const bool rising = h1 < h2 && h2 < h3 && h3 < h4 && h4 < c;
        const bool falling = h1 > h2 && h2 > h3 && h3 > h4 && h4 > c;
        if (!(sameSign || clustered || repeated || rising || falling))
            return c;
    }
}

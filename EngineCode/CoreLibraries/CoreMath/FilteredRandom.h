#pragma once
// Random values that look random to a person. True randomness is streaky; these generators keep a
// short history of their own outputs, draw candidates from EngineRand (0..32767) and reject
// candidates that would form a recognisable pattern: long runs, repeats, steady rises or falls,
// clusters. Each starts from a fixed plausible history so that its first outputs are already
// filtered.
//
// Plain values owned by their user; not synchronised (they share only EngineRand's state, which
// is). No allocation. Cost: a few draws per call; the normal-value generator has no draw limit
// but accepts almost every candidate within a few tries.

#include <cstdint>

class FilteredRandomBool
{
public:
    static constexpr int32_t k_HistorySize = 20;

    // True with roughly the given probability. Probabilities at or below 0 always give false and
    // at or above 1 always true. The history keeps the rarer outcome as 1, so a filter is meant to
    // be used with one probability (or at least one side of 0.5).
    bool Generate(float probability);

    // Entry 19 is the newest; each entry is 0 or 1 (1 = the rarer outcome).
    const uint8_t* GetHistory() const { return m_History; }

private:
    uint8_t m_History[k_HistorySize] = {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0};
};

class FilteredRandomInt
{
public:
    static constexpr int32_t k_HistorySize = 10;
    static constexpr int32_t k_MaxCandidates = 50;

    // A value in [0, range); the caller adds its own offset. Up to 50 candidates are drawn; the
    // first that passes the pattern rules is returned, otherwise the 50th. A range of 0 or less
    // has no values: it gives 0 without drawing.
    int32_t Generate(int32_t range);

    // The longest run of one value allowed at the end of the history (1 = no immediate repeat).
    void SetMaxRun(int32_t maxRun) { m_MaxRun = maxRun; }
    int32_t GetMaxRun() const { return m_MaxRun; }

    // The last entry is the newest.
    const int32_t* GetHistory() const { return m_History; }

    // Whether the newest entry of `history` (the candidate, last entry) breaks one of the pattern
    // rules for the given range and maximum run. Pure function of its arguments.
    static bool IsRejected(const int32_t (&history)[k_HistorySize], int32_t range, int32_t maxRun);

private:
    int32_t m_MaxRun = 1;
    int32_t m_History[k_HistorySize] = {3, 8, 0, 6, 7, 9, 7, 0, 3, 5};
};

class FilteredRandomUnit
{
public:
    static constexpr int32_t k_HistorySize = 5;

    // A value in [0, 1] made of a filtered tenth (0..9) plus a fine part; up to 50 candidates.
    float Generate();

    // True when the last call returned a candidate that all 50 tries rejected.
    bool WasLastRejected() const { return m_Rejected != 0; }
    const float* GetHistory() const { return m_History; }

private:
    uint8_t m_Rejected = 0;
    float m_History[k_HistorySize] = {0.9f, 0.3f, 0.1f, 0.4f, 0.6f};
    FilteredRandomInt m_Tenths;
};

class FilteredRandomGaussian
{
public:
    static constexpr int32_t k_HistorySize = 5;

    // A normally distributed value (standard deviation about 2/3) clamped to [-1, 1]. Values come
    // in pairs: the second of a pair is kept as a spare and tried first by the next call.
    float Generate();

    bool HasSpare() const { return m_Spare != k_NoSpare; }
    const float* GetHistory() const { return m_History; }

private:
    static constexpr float k_NoSpare = 100.0f;

    float m_Spare = k_NoSpare;
    float m_History[k_HistorySize] = {0.9f, 0.3f, 0.6f, 0.4f, 0.8f};
};

#include "EngineCode/CoreLibraries/CoreMath/EngineRand.h"
#include "EngineCode/CoreLibraries/CoreMath/FilteredRandom.h"
#include "EngineCode/CoreLibraries/CoreMath/RandomCausal.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <thread>
#include <vector>

namespace
{
// ---- EngineRand ----

TEST(EngineRandTest, SeedOneGivesTheClassicRuntimeSequence)
{
    // state = state·214013 + 2531011, value = (state >> 16) & 0x7FFF, from state 1 (worked by hand:
    // 1·214013 + 2531011 = 2745024, >> 16 = 41).
    EngineSRand(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int32_t value : expected)
        EXPECT_EQ(EngineRand(), value);
}

TEST(EngineRandTest, ReseedingReproducesTheSequenceAndStaysInRange)
{
    for (uint32_t seed : {0u, 7u, 0xDEADBEEFu})
    {
        EngineSRand(seed);
        std::vector<int32_t> first;
        for (int i = 0; i < 2000; ++i)
            first.push_back(EngineRand());
        EngineSRand(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(EngineRand(), first[static_cast<size_t>(i)]) << "seed " << seed << " draw " << i;
        EXPECT_GE(*std::min_element(first.begin(), first.end()), 0);
        EXPECT_LE(*std::max_element(first.begin(), first.end()), k_EngineRandMax);
    }
}

TEST(EngineRandTest, ConcurrentCallersShareOneSequenceWithoutDuplicates)
{
    constexpr int k_Threads = 4;
    constexpr int k_PerThread = 20000;
    EngineSRand(99);
    std::vector<int32_t> serial;
    for (int i = 0; i < k_Threads * k_PerThread; ++i)
        serial.push_back(EngineRand());

    EngineSRand(99);
    std::vector<std::vector<int32_t>> drawn(k_Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < k_Threads; ++t)
        threads.emplace_back(
            [&drawn, t]
            {
                for (int i = 0; i < k_PerThread; ++i)
                    drawn[static_cast<size_t>(t)].push_back(EngineRand());
            });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int32_t> parallel;
    for (const auto& part : drawn)
        parallel.insert(parallel.end(), part.begin(), part.end());
    std::sort(serial.begin(), serial.end());
    std::sort(parallel.begin(), parallel.end());
    EXPECT_EQ(parallel, serial) << "every step of the sequence is handed out exactly once";
}

// ---- RandomCausal ----

std::vector<uint32_t> Draw(RandomCausal& random, int count)
{
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i)
        words.push_back(random.Next());
    return words;
}

TEST(RandomCausalTest, SeedSelectsTheStartIndexFromItsLowByte)
{
    struct Case
    {
        uint32_t seed;
        int32_t index;
    };
    const Case cases[] = {{0, 0}, {5, 5}, {249, 249}, {250, 249}, {255, 249}, {0x1234, 0x34}, {0xFFFFFF00u, 0}};
    for (const Case& c : cases)
    {
        RandomCausal random(c.seed);
        EXPECT_EQ(random.GetIndex(), c.index) << "seed " << c.seed;
        Draw(random, RandomCausal::k_RingSize);
        EXPECT_EQ(random.GetIndex(), c.index) << "a full turn of the ring, seed " << c.seed;
    }
}

TEST(RandomCausalTest, SeedsSharingAnIndexDifferOnlyWhereTheSeededWordIsRead)
{
    // The seed is added to one word of the ring. That word is the first output; after it the
    // sequences agree until the step that reads the seeded word back (147 steps later).
    struct Case
    {
        uint32_t a;
        uint32_t b;
    };
    const Case cases[] = {{0x05, 0x105}, {0x7F, 0xABCD7F}, {0x00, 0xFFFFFF00u}, {249, 250}, {250, 255}, {0x3FA, 0x1F9}};
    for (const Case& c : cases)
    {
        RandomCausal first(c.a);
        RandomCausal second(c.b);
        const std::vector<uint32_t> x = Draw(first, 150);
        const std::vector<uint32_t> y = Draw(second, 150);
        EXPECT_NE(x[0], y[0]) << c.a << " vs " << c.b;
        for (size_t i = 1; i < 147; ++i)
            ASSERT_EQ(x[i], y[i]) << c.a << " vs " << c.b << " at " << i;
        EXPECT_NE(x[147], y[147]) << c.a << " vs " << c.b;
    }
}

TEST(RandomCausalTest, EqualSeedsAndCopiesShareTheirFuture)
{
    RandomCausal a(0xC0FFEE);
    RandomCausal b(0xC0FFEE);
    EXPECT_EQ(Draw(a, 1000), Draw(b, 1000));

    RandomCausal copy = a;
    EXPECT_EQ(Draw(copy, 600), Draw(a, 600));

    a.Seed(0xC0FFEE);
    RandomCausal fresh(0xC0FFEE);
    EXPECT_EQ(Draw(a, 300), Draw(fresh, 300)) << "Seed restarts from the initial ring";

    RandomCausal other(0xC0FFEF);
    EXPECT_NE(Draw(other, 10), Draw(fresh, 10));
}

TEST(RandomCausalTest, UnitFloatReachesOneForTheLargestWord)
{
    // Found when the initial ring was chosen: this seed makes the first word 0xFFFFFFFF.
    constexpr uint32_t k_AllOnesSeed = 0x46C9E482u;
    RandomCausal words(k_AllOnesSeed);
    EXPECT_EQ(words.Next(), 0xFFFFFFFFu);

    testsupport::AssertSink sink;
    RandomCausal units(k_AllOnesSeed);
    EXPECT_EQ(units.NextUnitFloat(), 1.0f);
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(RandomCausalTest, UnitFloatsStayInRangeAndFollowTheWords)
{
    testsupport::AssertSink sink;
    RandomCausal words(12345);
    RandomCausal units(12345);
    for (int i = 0; i < 5000; ++i)
    {
        const uint32_t word = words.Next();
        const float unit = units.NextUnitFloat();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LE(unit, 1.0f);
        // Within one float step of word / 2^32.
        ASSERT_NEAR(unit, static_cast<double>(word) / 4294967296.0, 6e-8) << i;
    }
    EXPECT_EQ(sink.Count(), 0u);
}

// ---- FilteredRandomBool ----

TEST(FilteredRandomBoolTest, CertainProbabilitiesNeverDraw)
{
    struct Case
    {
        float probability;
        bool result;
    };
    const Case cases[] = {{-0.5f, false}, {0.0f, false}, {1.0f, true}, {1.5f, true}};
    for (const Case& c : cases)
    {
        EngineSRand(5);
        FilteredRandomBool filter;
        for (int i = 0; i < 30; ++i)
        {
            EXPECT_EQ(filter.Generate(c.probability), c.result) << c.probability;
            EXPECT_EQ(filter.GetHistory()[FilteredRandomBool::k_HistorySize - 1], c.result ? 1 : 0);
        }
        EngineSRand(5);
        const int32_t firstDraw = EngineRand();
        EngineSRand(5);
        filter.Generate(c.probability);
        EXPECT_EQ(EngineRand(), firstDraw) << "no draw for " << c.probability;
    }
}

TEST(FilteredRandomBoolTest, HistoryKeepsTheRarerOutcome)
{
    for (float probability : {0.1f, 0.45f, 0.5f, 0.55f, 0.9f})
    {
        EngineSRand(17);
        FilteredRandomBool filter;
        for (int i = 0; i < 500; ++i)
        {
            const bool result = filter.Generate(probability);
            const bool rareHappened = filter.GetHistory()[FilteredRandomBool::k_HistorySize - 1] != 0;
            ASSERT_EQ(result, probability > 0.5f ? !rareHappened : rareHappened) << probability << " call " << i;
        }
    }
}

// Longest run of `value` in `results`.
int LongestRun(const std::vector<bool>& results, bool value)
{
    int longest = 0;
    int current = 0;
    for (bool r : results)
    {
        current = r == value ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

TEST(FilteredRandomBoolTest, RunsNeverExceedTheLimitsForTheProbability)
{
    // Outside 0.4 to 0.6 the run rule is the last word, so its limits hold for every output.
    struct Case
    {
        float probability;
        int longestTrue;
        int longestFalse;
    };
    const Case cases[] = {
        {0.1f, 1, 15},  // 10 %: the rare outcome never repeats
        {0.3f, 2, 7},   // 30 %
        {0.35f, 3, 7},  // 35 %
        {0.75f, 10, 2}, // 25 % rare (false)
        {0.9f, 15, 1},  // 10 % rare (false)
    };
    for (const Case& c : cases)
    {
        for (uint32_t seed : {1u, 2u, 3u})
        {
            EngineSRand(seed);
            FilteredRandomBool filter;
            std::vector<bool> results;
            for (int i = 0; i < 5000; ++i)
                results.push_back(filter.Generate(c.probability));
            EXPECT_LE(LongestRun(results, true), c.longestTrue) << c.probability << " seed " << seed;
            EXPECT_LE(LongestRun(results, false), c.longestFalse) << c.probability << " seed " << seed;
            const double rate = static_cast<double>(std::count(results.begin(), results.end(), true)) / 5000.0;
            EXPECT_NEAR(rate, c.probability, 0.05) << c.probability << " seed " << seed;
        }
    }
}

TEST(FilteredRandomBoolTest, SameSeedSameSequence)
{
    EngineSRand(31);
    FilteredRandomBool a;
    std::vector<bool> first;
    for (int i = 0; i < 300; ++i)
        first.push_back(a.Generate(0.5f));
    EngineSRand(31);
    FilteredRandomBool b;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(b.Generate(0.5f), first[static_cast<size_t>(i)]) << i;
}

// ---- FilteredRandomInt ----

struct IntRuleCase
{
    const char* name;
    int32_t history[FilteredRandomInt::k_HistorySize]; // last entry is the candidate
    int32_t range;
    int32_t maxRun;
    bool rejected;
};

void PrintTo(const IntRuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilteredRandomIntRules : public ::testing::TestWithParam<IntRuleCase>
{
};

TEST_P(FilteredRandomIntRules, CandidateVerdict)
{
    const IntRuleCase& c = GetParam();
    EXPECT_EQ(FilteredRandomInt::IsRejected(c.history, c.range, c.maxRun), c.rejected);
}

const IntRuleCase k_IntRuleCases[] = {
    {"Unremarkable", {0, 9, 2, 7, 4, 1, 8, 3, 6, 5}, 10, 1, false},
    {"RepeatBeyondMaxRun", {0, 9, 2, 7, 4, 1, 8, 3, 5, 5}, 10, 1, true},
    {"RepeatWithinMaxRun", {0, 9, 2, 7, 4, 1, 8, 3, 5, 5}, 10, 2, false},
    {"FourOfTenInLargeRange", {5, 9, 5, 7, 5, 1, 8, 3, 6, 5}, 10, 1, true},
    {"ThreeOfTenInLargeRange", {5, 9, 2, 7, 5, 1, 8, 3, 6, 5}, 10, 1, false},
    {"FiveOfTenInMidRange", {5, 0, 5, 2, 5, 1, 5, 2, 4, 5}, 6, 1, true},
    {"FourOfTenInMidRange", {5, 0, 5, 2, 5, 1, 3, 2, 4, 5}, 6, 1, false},
    {"SixOfTenInSmallRange", {3, 3, 0, 3, 1, 3, 2, 3, 2, 3}, 4, 1, true},
    {"FiveOfTenInSmallRange", {3, 0, 3, 1, 3, 2, 3, 0, 2, 3}, 4, 1, false},
    {"ThreeStepsDown", {0, 9, 2, 7, 4, 1, 8, 7, 6, 5}, 10, 1, true},
    {"ThreeStepsUp", {0, 9, 2, 7, 4, 1, 8, 3, 4, 5}, 10, 1, true},
    {"ThreeStepsInLargeRange", {0, 9, 2, 7, 4, 1, 8, 4, 3, 2}, 10, 1, true},
    {"ThreeStepsNotEnoughInSmallRange", {0, 9, 2, 7, 4, 1, 8, 4, 3, 2}, 6, 1, false},
    {"FourStepsInSmallRange", {0, 5, 1, 4, 2, 0, 5, 4, 3, 2}, 6, 1, true},
    {"FiveInLowerHalf", {9, 8, 6, 7, 9, 1, 3, 0, 4, 2}, 10, 1, true},
    {"FiveInLowerHalfOfSmallRangeIgnored", {9, 8, 6, 7, 9, 1, 3, 0, 4, 2}, 8, 1, false},
    {"FiveInUpperHalf", {0, 1, 3, 2, 4, 9, 6, 8, 5, 7}, 10, 1, true},
    {"HalfValueCountsAsUpper", {0, 1, 3, 2, 0, 4, 6, 8, 5, 7}, 9, 1, true},
    {"BelowHalfBreaksTheUpperRun", {0, 1, 3, 2, 0, 4, 6, 8, 5, 7}, 10, 1, false},
    {"TwoPairs", {0, 9, 2, 7, 4, 1, 3, 3, 8, 8}, 10, 2, true},
    {"OnePair", {0, 9, 2, 7, 4, 1, 6, 3, 8, 8}, 10, 2, false},
    {"AlternationInRangeFour", {0, 9, 2, 7, 4, 1, 8, 3, 8, 3}, 4, 1, true},
    {"AlternationIgnoredInRangeThree", {0, 9, 2, 7, 4, 1, 8, 3, 8, 3}, 3, 1, false},
    {"TripleRepeated", {0, 9, 2, 7, 1, 5, 8, 1, 5, 8}, 10, 1, true},
    {"TripleRepeatedInRangeSix", {0, 9, 2, 7, 1, 5, 8, 1, 5, 8}, 6, 1, true},
    {"TripleIgnoredInRangeFive", {0, 9, 2, 7, 1, 5, 8, 1, 5, 8}, 5, 1, false},
    {"TripleMirrored", {0, 9, 2, 7, 8, 5, 1, 1, 5, 8}, 10, 2, true},
    {"TripleRepeatsSecondOldest", {0, 2, 6, 4, 9, 7, 3, 2, 6, 4}, 10, 1, true},
    {"TripleRepeatsOldestNotCompared", {2, 6, 4, 9, 7, 3, 0, 2, 6, 4}, 10, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Rules, FilteredRandomIntRules, ::testing::ValuesIn(k_IntRuleCases),
                         [](const ::testing::TestParamInfo<IntRuleCase>& info) { return info.param.name; });

TEST(FilteredRandomIntTest, OutputsNeverRepeatOrClusterInRangeTen)
{
    EngineSRand(2024);
    FilteredRandomInt filter;
    std::vector<int32_t> outputs;
    for (int i = 0; i < 3000; ++i)
    {
        const int32_t value = filter.Generate(10);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 10);
        outputs.push_back(value);
    }
    for (size_t i = 1; i < outputs.size(); ++i)
        ASSERT_NE(outputs[i], outputs[i - 1]) << i;
    for (size_t i = 9; i < outputs.size(); ++i)
        ASSERT_LE(std::count(outputs.begin() + static_cast<std::ptrdiff_t>(i - 9),
                             outputs.begin() + static_cast<std::ptrdiff_t>(i + 1), outputs[i]),
                  3)
            << i;
}

TEST(FilteredRandomIntTest, RangeOneTakesFiftyCandidatesAfterTheFirstCall)
{
    EngineSRand(77);
    std::vector<int32_t> draws;
    for (int i = 0; i < 60; ++i)
        draws.push_back(EngineRand());

    EngineSRand(77);
    FilteredRandomInt filter;
    EXPECT_EQ(filter.Generate(1), 0);
    EXPECT_EQ(EngineRand(), draws[1]) << "the first candidate passes";

    EngineSRand(77);
    FilteredRandomInt again;
    again.Generate(1);
    EXPECT_EQ(again.Generate(1), 0);
    EXPECT_EQ(EngineRand(), draws[51]) << "every candidate repeats the last value";
}

TEST(FilteredRandomIntTest, EmptyRangeGivesZeroWithoutDrawing)
{
    for (int32_t range : {0, -4})
    {
        EngineSRand(3);
        const int32_t firstDraw = EngineRand();
        EngineSRand(3);
        FilteredRandomInt filter;
        EXPECT_EQ(filter.Generate(range), 0);
        EXPECT_EQ(filter.GetHistory()[FilteredRandomInt::k_HistorySize - 1], 0);
        EXPECT_EQ(EngineRand(), firstDraw);
    }
}

// ---- FilteredRandomUnit ----

TEST(FilteredRandomUnitTest, ValuesStayInRangeAndNearRepeatsOnlyAfterExhaustion)
{
    EngineSRand(4242);
    FilteredRandomUnit filter;
    float previous = filter.GetHistory()[FilteredRandomUnit::k_HistorySize - 1];
    for (int i = 0; i < 5000; ++i)
    {
        const float value = filter.Generate();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        if (std::fabs(value - previous) <= 0.02f)
        {
            ASSERT_TRUE(filter.WasLastRejected()) << i;
        }
        previous = value;
    }
}

TEST(FilteredRandomUnitTest, SameSeedSameSequence)
{
    EngineSRand(8);
    FilteredRandomUnit a;
    std::vector<float> first;
    for (int i = 0; i < 200; ++i)
        first.push_back(a.Generate());
    EngineSRand(8);
    FilteredRandomUnit b;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(b.Generate(), first[static_cast<size_t>(i)]) << i;
}

// ---- FilteredRandomGaussian ----

TEST(FilteredRandomGaussianTest, EveryOutputPassesThePatternRules)
{
    // No draw limit: the rules hold for every output, counting the initial history.
    for (uint32_t seed : {1u, 99u, 123456u})
    {
        EngineSRand(seed);
        FilteredRandomGaussian filter;
        std::vector<float> values(filter.GetHistory(), filter.GetHistory() + FilteredRandomGaussian::k_HistorySize);
        for (int i = 0; i < 3000; ++i)
            values.push_back(filter.Generate());
        for (size_t i = FilteredRandomGaussian::k_HistorySize; i < values.size(); ++i)
        {
            const float c = values[i];
            const float h4 = values[i - 1];
            const float h3 = values[i - 2];
            const float h2 = values[i - 3];
            const float h1 = values[i - 4];
            ASSERT_GE(c, -1.0f);
            ASSERT_LE(c, 1.0f);
            ASSERT_FALSE(c < 0 && h4 < 0 && h3 < 0 && h2 < 0) << i;
            ASSERT_FALSE(c > 0 && h4 > 0 && h3 > 0 && h2 > 0) << i;
            ASSERT_GT(std::fabs(c - h4), 0.02f) << i;
            ASSERT_FALSE(h1 < h2 && h2 < h3 && h3 < h4 && h4 < c) << i;
            ASSERT_FALSE(h1 > h2 && h2 > h3 && h3 > h4 && h4 > c) << i;
        }
    }
}

TEST(FilteredRandomGaussianTest, StoredSpareIsTriedBeforeDrawing)
{
    int spareOnlyCalls = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        EngineSRand(seed);
        FilteredRandomGaussian one;
        one.Generate();
        const bool hadSpare = one.HasSpare();
        const int32_t nextAfterOne = EngineRand();

        EngineSRand(seed);
        FilteredRandomGaussian two;
        two.Generate();
        two.Generate();
        const int32_t nextAfterTwo = EngineRand();
        if (hadSpare && nextAfterOne == nextAfterTwo)
        {
            ++spareOnlyCalls;
            EXPECT_FALSE(two.HasSpare()) << "the spare is used up, seed " << seed;
        }
    }
    EXPECT_GT(spareOnlyCalls, 0);
}

TEST(FilteredRandomGaussianTest, SameSeedSameSequence)
{
    EngineSRand(55);
    FilteredRandomGaussian a;
    std::vector<float> first;
    for (int i = 0; i < 200; ++i)
        first.push_back(a.Generate());
    EngineSRand(55);
    FilteredRandomGaussian b;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(b.Generate(), first[static_cast<size_t>(i)]) << i;
}
} // namespace

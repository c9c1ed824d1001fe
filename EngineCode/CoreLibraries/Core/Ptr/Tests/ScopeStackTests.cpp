#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

TEST(ScopeStackTest, EmptyStack)
{
    EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "");
    EXPECT_EQ(ScopeStackEntry::GetCurrentFlag(), 0);
    char codes[4] = {'x', 'x', 'x', 'x'};
    ScopeStackEntry::GetCurrentCodePath(codes, 3);
    EXPECT_EQ(codes[0], '\0');
}

TEST(ScopeStackTest, PathJoinsNamesInnermostFirst)
{
    ScopeStackGuard outer(64, "A", "a.cpp", 1);
    EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "A");
    {
        ScopeStackGuard inner(65, "B", "b.cpp", 2);
        EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "B <- A");
        EXPECT_EQ(ScopeStackEntry::GetCurrentFlag(), 65);
        {
            ScopeStackGuard innermost(1, "C", "c.cpp", 3);
            EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "C <- B <- A");
        }
    }
    EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "A");
    EXPECT_EQ(ScopeStackEntry::GetCurrentFlag(), 64);
}

TEST(ScopeStackTest, EqualChainsShareOneInternedText)
{
    ScopeStackGuard outer(1, "Outer", __FILE__, __LINE__);
    const char* first = nullptr;
    {
        ScopeStackGuard inner(1, "Inner", __FILE__, __LINE__);
        first = ScopeStackEntry::GetCurrentPath();
        EXPECT_EQ(ScopeStackEntry::GetCurrentPath(), first) << "the entry caches its path";
    }
    {
        ScopeStackGuard inner(2, "Inner", "elsewhere.cpp", 7);
        EXPECT_EQ(ScopeStackEntry::GetCurrentPath(), first);
    }
    // Only names make the path: another thread with the same chain gets the same text.
    const char* fromOtherThread = nullptr;
    std::thread(
        [&]
        {
            ScopeStackGuard a(5, "Outer", "x.cpp", 1);
            ScopeStackGuard b(6, "Inner", "y.cpp", 2);
            fromOtherThread = ScopeStackEntry::GetCurrentPath();
        })
        .join();
    EXPECT_EQ(fromOtherThread, first);
    EXPECT_STREQ(first, "Inner <- Outer");
}

// An entry object reused for another push must not keep the path of its previous scope.
TEST(ScopeStackTest, RepushedEntryForgetsItsCachedPath)
{
    ScopeStackEntry entry;
    entry.Push(1, "First", __FILE__, __LINE__);
    EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "First");
    entry.Pop();
    entry.Push(1, "Second", __FILE__, __LINE__);
    EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "Second");
    entry.Pop();
}

TEST(ScopeStackTest, CodePathTakesLowBytesInnermostFirst)
{
    ScopeStackGuard a(0x101, "A", __FILE__, __LINE__);
    ScopeStackGuard b(22, "B", __FILE__, __LINE__);
    ScopeStackGuard c(64, "C", __FILE__, __LINE__);
    struct Case
    {
        uint32_t length;
        std::string expected;
    };
    const Case cases[] = {
        {0, ""},
        {2, std::string{char(64), char(22)}},
        {3, std::string{char(64), char(22), char(0x01)}},
        {10, std::string{char(64), char(22), char(0x01)}},
    };
    for (const Case& testCase : cases)
    {
        char buffer[12];
        std::memset(buffer, 'x', sizeof(buffer));
        ScopeStackEntry::GetCurrentCodePath(buffer, testCase.length);
        EXPECT_EQ(std::string(buffer), testCase.expected) << testCase.length;
        EXPECT_EQ(buffer[testCase.expected.size()], '\0');
        EXPECT_EQ(buffer[testCase.expected.size() + 1], 'x') << "nothing is written past the terminator";
    }
}

TEST(ScopeStackTest, StacksArePerThread)
{
    ScopeStackGuard mine(3, "MainThreadScope", __FILE__, __LINE__);
    std::string otherPath = "unset";
    int32_t otherFlag = -1;
    std::thread(
        [&]
        {
            otherPath = ScopeStackEntry::GetCurrentPath();
            otherFlag = ScopeStackEntry::GetCurrentFlag();
        })
        .join();
    EXPECT_EQ(otherPath, "");
    EXPECT_EQ(otherFlag, 0);
}

#include "EngineCode/CoreLibraries/Core/String/InternString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(InternString, SameTextSharesOneEntryCaseSensitively)
{
    const InternString a("Fire");
    const InternString b(std::string("Fire"));
    const InternString lower("fire");
    EXPECT_EQ(a.GetEntry(), b.GetEntry());
    EXPECT_NE(a.GetEntry(), lower.GetEntry());
    EXPECT_EQ(a.GetReferenceCount(), 2);
    EXPECT_EQ(a.GetLiveCount(), 1);
    EXPECT_STREQ(a.c_str(), "Fire");
}

TEST(InternString, LowercaseInterningMeetsTheLowerText)
{
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const InternString fire("fire");
    InternString fromMixed;
    InternString::CreateLowercase(fromMixed, "Fire");
    InternString fromUpper;
    InternString::CreateLowercase(fromUpper, String("FIRE"));
    EXPECT_EQ(fromMixed.GetEntry(), fire.GetEntry());
    EXPECT_EQ(fromUpper.GetEntry(), fire.GetEntry());
    EXPECT_EQ(InternString::FromLower("EffectName"), InternString("effectname"));
    // Bytes of 0x80 and above are left alone under a UTF-8 locale.
    EXPECT_STREQ(InternString::FromLower("\xC3\x84X").c_str(), "\xC3\x84x");
    // Longer than any stack buffer.
    const std::string longText(100000, 'Q');
    EXPECT_EQ(InternString::FromLower(longText.c_str()).GetString(), std::string(100000, 'q'));
    // Replacing an earlier value releases it.
    InternString::CreateLowercase(fromMixed, "OTHER-name");
    EXPECT_STREQ(fromMixed.c_str(), "other-name");
    EXPECT_EQ(fire.GetReferenceCount(), 2);
}

TEST(InternString, NullAndEmptyTextShareAnEntry)
{
    const InternString fromNull(static_cast<const char*>(nullptr));
    const InternString fromEmpty("");
    InternString lowerNull;
    InternString::CreateLowercase(lowerNull, static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.GetEntry(), fromEmpty.GetEntry());
    EXPECT_EQ(lowerNull.GetEntry(), fromEmpty.GetEntry());
    EXPECT_NE(fromNull.GetEntry(), nullptr);
    const InternString handle;
    EXPECT_STREQ(handle.c_str(), "");
    EXPECT_TRUE(handle.IsEmpty());
}

TEST(InternString, LastReleaseRemovesTheEntryAndAFreshOneStartsAtOne)
{
    const char* text = "intern-release-test";
    {
        InternString a(text);
        InternString b = a;
        EXPECT_EQ(a.GetReferenceCount(), 2);
        EXPECT_TRUE(InternString::IsInTable(text));
    }
    EXPECT_FALSE(InternString::IsInTable(text));
    const InternString again(text);
    EXPECT_EQ(again.GetReferenceCount(), 1);
    EXPECT_EQ(again.GetLiveCount(), 1);
}

TEST(InternString, CopyMoveAndSelfAssignment)
{
    InternString a("assign-a");
    const InternString::Entry* entry = a.GetEntry();
    InternString& alias = a;
    a = alias;
    EXPECT_EQ(a.GetEntry(), entry);
    EXPECT_EQ(a.GetReferenceCount(), 1);
    EXPECT_EQ(a.GetLiveCount(), 1);
    a = std::move(alias);
    EXPECT_EQ(a.GetEntry(), entry);
    EXPECT_EQ(a.GetReferenceCount(), 1);

    InternString b("assign-b");
    b = a;
    EXPECT_FALSE(InternString::IsInTable("assign-b"));
    EXPECT_EQ(a.GetReferenceCount(), 2);
    InternString moved(std::move(b));
    EXPECT_EQ(moved.GetEntry(), entry);
    EXPECT_EQ(b.GetEntry(), nullptr);
    EXPECT_EQ(a.GetReferenceCount(), 2);
    InternString c("assign-c");
    c = std::move(moved);
    EXPECT_FALSE(InternString::IsInTable("assign-c"));
    EXPECT_EQ(a.GetReferenceCount(), 2);
}

TEST(InternString, EraseIfDetachesTheEntryWhileHandlesLive)
{
    const char* text = "erase-if-test";
    InternString held(text);
    InternString copy = held;
    InternString::EraseIf(held, [](const InternString&) { return false; });
    EXPECT_TRUE(InternString::IsInTable(text));
    InternString::RemoveIf(held, [](const InternString& s) { return s.GetString() == "erase-if-test"; });
    EXPECT_FALSE(InternString::IsInTable(text));
    // The handles still read their text; a new acquire makes a fresh entry.
    EXPECT_STREQ(held.c_str(), text);
    const InternString fresh(text);
    EXPECT_NE(fresh.GetEntry(), held.GetEntry());
    EXPECT_EQ(fresh.GetReferenceCount(), 1);
    // Releasing the detached entry must not take the fresh one out of the table.
    held = InternString();
    copy = InternString();
    EXPECT_TRUE(InternString::IsInTable(text));
    EXPECT_EQ(fresh.GetReferenceCount(), 1);
}

TEST(InternString, OrdersByTextAsAMapKey)
{
    std::map<InternString, int> byName;
    byName[InternString("b")] = 2;
    byName[InternString("a")] = 1;
    byName[InternString("b")] = 3;
    ASSERT_EQ(byName.size(), 2u);
    EXPECT_STREQ(byName.begin()->first.c_str(), "a");
    EXPECT_EQ(byName.rbegin()->second, 3);
}

// Threads release the last reference while others acquire the same text again, the race the two
// counts exist for. Afterwards exactly one live entry with one reference may remain.
TEST(InternString, ConcurrentLastReleaseAndAcquireLeaveOneConsistentEntry)
{
    const char* text = "intern-race";
    constexpr int k_Threads = 8;
    constexpr int k_Rounds = 20000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_Threads; ++t)
    {
        threads.emplace_back(
            [&go, text, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < k_Rounds; ++i)
                {
                    InternString a(text);
                    if ((i + t) % 3 == 0)
                    {
                        InternString b = a;
                        InternString c;
                        InternString::CreateLowercase(c, "INTERN-RACE");
                        EXPECT_EQ(c.GetEntry(), a.GetEntry());
                    }
                    EXPECT_STREQ(a.c_str(), text);
                }
            });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(InternString::IsInTable(text));
    const InternString after(text);
    EXPECT_EQ(after.GetReferenceCount(), 1);
    EXPECT_EQ(after.GetLiveCount(), 1);
}
} // namespace

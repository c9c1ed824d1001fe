#include "EngineCode/CoreLibraries/Core/Ptr/ObjectInstanceTracker.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{
// A tracked type whose node is not its first base, so the node offset matters.
struct Payload
{
    int m_Value = 0;
    virtual ~Payload() = default;
};

struct Tracked : Payload, ObjectInstanceTracker::Node
{
    Tracked() { ObjectInstanceTracker::TypeInformation<Tracked>::Get().Add(this); }
    ~Tracked() override { ObjectInstanceTracker::TypeInformation<Tracked>::Get().Remove(this); }
    uint32_t GetCreationFrame() const { return 7; }
    const char* GetCreationPath() const { return "Maker <- Main"; }
};

struct Plain : ObjectInstanceTracker::Node
{
    Plain() { ObjectInstanceTracker::TypeInformation<Plain>::Get().Add(this); }
    ~Plain() { ObjectInstanceTracker::TypeInformation<Plain>::Get().Remove(this); }
};

ObjectInstanceTracker::TypeInformation<Tracked>& TrackedRecord()
{
    return ObjectInstanceTracker::TypeInformation<Tracked>::Get();
}
} // namespace

TEST(ObjectInstanceTrackerTest, CountsLiveAndPeak)
{
    auto& record = TrackedRecord();
    EXPECT_TRUE(ObjectInstanceTracker::IsEnabled());
    std::vector<std::unique_ptr<Tracked>> objects;
    for (int i = 0; i < 3; ++i)
        objects.push_back(std::make_unique<Tracked>());
    objects.erase(objects.begin() + 1);
    EXPECT_EQ(record.GetLiveCount(), 2);
    EXPECT_EQ(record.GetPeakCount(), 3);
    objects.clear();
    EXPECT_EQ(record.GetLiveCount(), 0);
    EXPECT_EQ(record.GetPeakCount(), 3);
    EXPECT_EQ(record.GetObjectSize(), sizeof(Tracked));
    Tracked probe;
    EXPECT_EQ(
        record.GetNodeOffset(),
        static_cast<uint32_t>(reinterpret_cast<const char*>(static_cast<const ObjectInstanceTracker::Node*>(&probe)) -
                              reinterpret_cast<const char*>(&probe)));
}

TEST(ObjectInstanceTrackerTest, UnlinkingKeepsTheOtherInstancesListed)
{
    // Remove the middle, the head and the tail in turn; the list must stay walkable.
    auto& record = TrackedRecord();
    auto a = std::make_unique<Tracked>();
    auto b = std::make_unique<Tracked>();
    auto c = std::make_unique<Tracked>();
    b.reset();
    EXPECT_EQ(c->m_Previous->m_Next, static_cast<ObjectInstanceTracker::Node*>(c.get()));
    EXPECT_EQ(c->m_Next, static_cast<ObjectInstanceTracker::Node*>(a.get()));
    EXPECT_EQ(a->m_Previous, static_cast<ObjectInstanceTracker::Node*>(c.get()));
    c.reset();
    EXPECT_EQ(a->m_Previous->m_Next, static_cast<ObjectInstanceTracker::Node*>(a.get()));
    a.reset();
    EXPECT_EQ(record.GetLiveCount(), 0);
}

// An object made while tracking is off was never listed: removing it later must not lower
// the count of the instances that are listed.
TEST(ObjectInstanceTrackerTest, ObjectMadeWhileSuspendedDoesNotCorruptTheCount)
{
    auto& record = TrackedRecord();
    auto listed = std::make_unique<Tracked>();
    ObjectInstanceTracker::SuspendTracking(true);
    EXPECT_FALSE(ObjectInstanceTracker::IsEnabled());
    auto unlisted = std::make_unique<Tracked>();
    EXPECT_EQ(record.GetLiveCount(), 1);
    EXPECT_EQ(unlisted->m_Previous, nullptr);
    ObjectInstanceTracker::SuspendTracking(false);
    EXPECT_FALSE(ObjectInstanceTracker::IsEnabled()) << "false leaves the switch as it is";
    ObjectInstanceTracker::SetEnabled(true);
    EXPECT_TRUE(ObjectInstanceTracker::IsEnabled());
    unlisted.reset();
    EXPECT_EQ(record.GetLiveCount(), 1);
    listed.reset();
    EXPECT_EQ(record.GetLiveCount(), 0);
}

TEST(ObjectInstanceTrackerTest, NewRecordSwitchesTrackingBackOn)
{
    TrackedRecord();
    ObjectInstanceTracker::SetEnabled(false);
    EXPECT_FALSE(ObjectInstanceTracker::IsEnabled());
    Plain first; // constructs the record of Plain, which re-enables tracking before the add
    EXPECT_TRUE(ObjectInstanceTracker::IsEnabled());
    EXPECT_EQ(ObjectInstanceTracker::TypeInformation<Plain>::Get().GetLiveCount(), 1);
}

TEST(ObjectInstanceTrackerTest, ReportListsLiveInstancesNewestFirst)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    dbInit(0x2, false);
    ASSERT_TRUE(dbSetLogFile("report.log"));
    TrackedRecord().Report(); // nothing live: nothing printed
    char olderAddress[32];
    char newerAddress[32];
    {
        Tracked older;
        Tracked newer;
        std::snprintf(olderAddress, sizeof(olderAddress), "%p", static_cast<void*>(&older));
        std::snprintf(newerAddress, sizeof(newerAddress), "%p", static_cast<void*>(&newer));
        TrackedRecord().Report();
        Plain plain;
        ObjectInstanceTracker::TypeInformation<Plain>::Get().Report();
    }
    dbShutdown();
    const std::string text = testsupport::ReadWholeFile(dir.File("report.log"));
    const std::regex line(
        R"(IMPORTANT: Main - - Object '([^']*)' at (0x[0-9a-f]+)(.*) created at frame (\d+) from '([^']*)'\n)");
    std::vector<std::smatch> matches;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        matches.push_back(*it);
    ASSERT_EQ(matches.size(), 3u) << text;
    EXPECT_EQ(matches[0][1].str(), TrackedRecord().GetTypeName());
    EXPECT_EQ(matches[0][4].str(), "7");
    EXPECT_EQ(matches[0][5].str(), "Maker <- Main");
    EXPECT_EQ(matches[0][2].str(), newerAddress) << "the object's address, not its node's";
    EXPECT_EQ(matches[1][2].str(), olderAddress);
    EXPECT_EQ(matches[2][4].str(), "0");
    EXPECT_EQ(matches[2][5].str(), "");
}

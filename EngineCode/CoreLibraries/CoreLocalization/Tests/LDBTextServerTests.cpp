#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TDBServeClient.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
const ::testing::Environment* const g_Network = ::testing::AddGlobalTestEnvironment(new nettest::NetworkEnvironment);

const char k_Transfer[] = "SOCKET_ERROR encountered. Length of response could not be read.";
const char k_Retrieve[] = "SOCKET_ERROR encountered. LDB text could not be retrieved.";

// A loopback port nobody listens on.
uint16_t ClosedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Starts the text server of TextServerPeer.py on host:port; the port it listens on, 0 on failure.
uint16_t StartServer(nettest::PythonPeer& peer)
{
    const std::optional<std::string> line = peer.ReadLine(40000);
    if (!line || line->rfind("port ", 0) != 0)
        return 0;
    return static_cast<uint16_t>(std::stoi(line->substr(5)));
}

class LDBTextServerTest : public LDBTest
{
protected:
    void SetUp() override
    {
        LDBTest::SetUp();
        TDBServeClient::SetReplyTimeoutMs(300);
        m_Port = StartServer(m_Peer);
        ASSERT_NE(m_Port, 0);
        ASSERT_EQ(DB().ConnectTextServer("127.0.0.1", m_Port, false), 0);
        ASSERT_TRUE(DB().IsTextServerMode());
        ASSERT_EQ(DB().SetLanguage("de_DE"), 0);
    }
    void TearDown() override
    {
        LDBTest::TearDown();
        TDBServeClient::SetReplyTimeoutMs(TDBServeClient::k_DefaultReplyTimeoutMs);
        UniversalConfig_t::Clear();
    }

    struct Lookup
    {
        std::string m_Text;
        bool m_NotFound = false;
        uint32_t m_Flags = 0;
    };
    static Lookup Find(uint32_t category, uint32_t instance)
    {
        Lookup result;
        const char* text = nullptr;
        LDBMapEntry& entry = DB().GetMapEntry(category, instance, instance, &text, 0, "", "key", &result.m_NotFound);
        result.m_Text = text != nullptr ? text : "<null>";
        result.m_Flags = entry.m_Flags;
        return result;
    }

    nettest::PythonPeer m_Peer{{PAVO_TEXT_SERVER_SCRIPT, "127.0.0.1", "0"}};
    uint16_t m_Port = 0;
};

TEST_F(LDBTextServerTest, SingleTextIsRequestedOnceAndStored)
{
    const Lookup nine = Find(7, 9);
    EXPECT_EQ(nine.m_Text, "nine");
    EXPECT_FALSE(nine.m_NotFound);
    EXPECT_EQ(nine.m_Flags, 0x11u);
    EXPECT_TRUE(m_Peer.WaitFor("text 7 9 de rdb/Live"));
    EXPECT_EQ(LDBGetText(7, 10), "ten");
    EXPECT_TRUE(m_Peer.WaitFor("text 7 10 de rdb/Live"));

    // Stored: the second lookup asks nobody.
    EXPECT_EQ(Find(7, 9).m_Text, "nine");
    EXPECT_EQ(DB().m_Entries.size(), 2u);
    EXPECT_FALSE(g_bTDBServerOffline);
}

TEST_F(LDBTextServerTest, EmptyTextWithFlagsIsFound)
{
    const Lookup empty = Find(7, 900);
    EXPECT_EQ(empty.m_Text, "");
    EXPECT_FALSE(empty.m_NotFound);
    EXPECT_EQ(empty.m_Flags, 0x42u);
}

struct FailedTextCase
{
    const char* m_Name;
    uint32_t m_Instance;
    const char* m_Error;
    // The connection is gone afterwards (offline); otherwise the next request is answered.
    bool m_Dropped;
};

class LDBTextServerFailureTest : public LDBTextServerTest, public ::testing::WithParamInterface<FailedTextCase>
{
};

TEST_P(LDBTextServerFailureTest, FailsAsNotFoundWithTheTransferError)
{
    const FailedTextCase& test = GetParam();
    const Lookup failed = Find(7, test.m_Instance);
    EXPECT_TRUE(failed.m_NotFound);
    EXPECT_EQ(failed.m_Text, "");
    EXPECT_EQ(g_LDBErrorText, test.m_Error);
    EXPECT_EQ(DB().m_Entries.count(LDBface::Key(7, test.m_Instance)), 0u);
    EXPECT_EQ(g_bTDBServerOffline, test.m_Dropped);
    EXPECT_TRUE(DB().IsTextServerMode());

    const Lookup next = Find(7, 9);
    if (test.m_Dropped)
    {
        // Later lookups find no connection and fail at once.
        EXPECT_TRUE(next.m_NotFound);
        EXPECT_EQ(g_LDBErrorText, k_Transfer);
    }
    else
    {
        EXPECT_EQ(next.m_Text, "nine");
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, LDBTextServerFailureTest,
                         ::testing::Values(FailedTextCase{"LengthAtTheLimit", 901, k_Transfer, true},
                                           FailedTextCase{"SilentServerTimesOut", 902, k_Transfer, true},
                                           FailedTextCase{"DroppedBeforeTheLength", 903, k_Transfer, true},
                                           FailedTextCase{"DroppedInTheBody", 904, k_Retrieve, true},
                                           FailedTextCase{"BodyWithoutTerminatedText", 905, k_Retrieve, false}),
                         [](const ::testing::TestParamInfo<FailedTextCase>& info)
                         { return std::string(info.param.m_Name); });

TEST_F(LDBTextServerTest, CategoryIsStoredAndMarkedRequested)
{
    ASSERT_TRUE(DB().TDBserverRequest(10));
    EXPECT_TRUE(m_Peer.WaitFor("cat 10 de rdb/Live"));
    EXPECT_EQ(DB().m_RequestedCategories.count(10), 1u);
    EXPECT_EQ(Find(10, 1).m_Text, "one");
    EXPECT_EQ(Find(10, 1).m_Flags, 0x1u);
    EXPECT_EQ(Find(10, 2).m_Text, "");
    EXPECT_FALSE(Find(10, 2).m_NotFound);
    // Texts from the server are stored as sent: no comment stripping.
    EXPECT_EQ(Find(10, 3).m_Text, "three [x] 3");
    EXPECT_EQ(Find(10, 3).m_Flags, 0x3u);
    // A miss in a requested category does not ask again.
    EXPECT_TRUE(Find(10, 4).m_NotFound);
    EXPECT_EQ(DB().m_Entries.size(), 3u);
}

TEST_F(LDBTextServerTest, CategoryWithoutTextsIsMarkedRequested)
{
    ASSERT_TRUE(DB().TDBserverRequest(11));
    EXPECT_EQ(DB().m_RequestedCategories.count(11), 1u);
    EXPECT_TRUE(DB().m_Entries.empty());
}

struct FailedCategoryCase
{
    const char* m_Name;
    uint32_t m_Category;
    bool m_Dropped;
};

class LDBCategoryFailureTest : public LDBTextServerTest, public ::testing::WithParamInterface<FailedCategoryCase>
{
};

TEST_P(LDBCategoryFailureTest, FailsWithoutStoringAnything)
{
    const FailedCategoryCase& test = GetParam();
    EXPECT_FALSE(DB().TDBserverRequest(test.m_Category));
    EXPECT_TRUE(DB().m_Entries.empty());
    EXPECT_TRUE(DB().m_RequestedCategories.empty());
    EXPECT_EQ(g_bTDBServerOffline, test.m_Dropped);
    if (!test.m_Dropped)
    {
        // The whole payload was taken: the stream is still in step.
        EXPECT_EQ(Find(7, 9).m_Text, "nine");
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, LDBCategoryFailureTest,
                         ::testing::Values(FailedCategoryCase{"PayloadAtTheLimit", 12, true},
                                           FailedCategoryCase{"BrokenContainer", 13, false},
                                           FailedCategoryCase{"FewerRecordsThanAnnounced", 14, false},
                                           FailedCategoryCase{"RecordAtTheLengthLimit", 15, false},
                                           FailedCategoryCase{"SilentServerTimesOut", 16, true},
                                           FailedCategoryCase{"UnterminatedRecord", 17, false},
                                           FailedCategoryCase{"DroppedInThePayload", 18, true}),
                         [](const ::testing::TestParamInfo<FailedCategoryCase>& info)
                         { return std::string(info.param.m_Name); });

TEST_F(LDBTextServerTest, FailedPreloadReportsStatus50AndConnectsAgain)
{
    UniversalConfig_t::SetString("TDBServerHostname", "127.0.0.1");
    UniversalConfig_t::SetInt("TDBServerPort", static_cast<int32_t>(m_Port));
    DB().m_PreloadCategories = {10, 13};
    EXPECT_EQ(DB().PreloadCategories(), e_LDBServerRequestFailed);
    // Connected again to the configured server.
    EXPECT_TRUE(DB().IsTextServerMode());
    EXPECT_FALSE(g_bTDBServerOffline);
    EXPECT_TRUE(m_Peer.WaitFor("closed"));
    EXPECT_EQ(Find(7, 9).m_Text, "nine");
}

TEST_F(LDBTextServerTest, DisconnectLeavesTextServerMode)
{
    EXPECT_EQ(Find(7, 9).m_Text, "nine");
    DB().DisconnectTextServer(true);
    EXPECT_FALSE(DB().IsTextServerMode());
    EXPECT_TRUE(g_bTDBServerOffline);
    EXPECT_TRUE(DB().m_Entries.empty());
    EXPECT_TRUE(m_Peer.WaitFor("closed"));
}

// The local fallback: with the configured server unreachable, the server on 127.0.0.2 port 5010
// serves the texts.
TEST_F(LDBTest, ConfigureFallsBackToTheLocalServer)
{
    nettest::PythonPeer peer({PAVO_TEXT_SERVER_SCRIPT, "127.0.0.2", "5010"});
    ASSERT_EQ(StartServer(peer), 5010);
    UniversalConfig_t::SetString("TDBServerHostname", "127.0.0.1");
    UniversalConfig_t::SetInt("TDBServerPort", static_cast<int32_t>(ClosedPort()));

    EXPECT_TRUE(DB().ConfigureTextServer());
    EXPECT_TRUE(DB().IsTextServerMode());
    EXPECT_FALSE(g_bTDBServerOffline);
    EXPECT_FALSE(g_bLDBTextsUnavailable);
    ASSERT_EQ(DB().SetLanguage("en"), 0);
    EXPECT_EQ(LDBGetText(7, 9), "nine");
    EXPECT_TRUE(peer.WaitFor("text 7 9 en rdb/Live"));
    UniversalConfig_t::Clear();
}

// ---- the category payload's records ---------------------------------------------------------

std::string Record(uint32_t instance, const std::string& text, uint32_t flags, uint32_t length)
{
    std::string bytes;
    for (uint32_t value : {instance, length})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(value >> shift));
    bytes += text;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(flags >> shift));
    return bytes;
}

struct RecordsCase
{
    const char* m_Name;
    std::string m_Payload;
    uint32_t m_Count;
    int32_t m_Status;
    size_t m_Records;
};

class LDBCategoryRecordsTest : public ::testing::TestWithParam<RecordsCase>
{
};

TEST_P(LDBCategoryRecordsTest, ParsesWithinThePayload)
{
    const RecordsCase& test = GetParam();
    std::vector<LDBCategoryRecord> records;
    EXPECT_EQ(LDBParseCategoryRecords(reinterpret_cast<const uint8_t*>(test.m_Payload.data()), test.m_Payload.size(),
                                      test.m_Count, records),
              test.m_Status);
    if (test.m_Status == e_LDBOk)
    {
        EXPECT_EQ(records.size(), test.m_Records);
    }
}

const std::string k_Two = Record(5, std::string("ab\0", 3), 9, 2) + Record(6, std::string("\0", 1), 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Payloads, LDBCategoryRecordsTest,
    ::testing::Values(
        RecordsCase{"TwoRecords", k_Two, 2, e_LDBOk, 2},
        RecordsCase{"ExtraBytesAfterTheRecordsAreIgnored", k_Two + "junk", 2, e_LDBOk, 2},
        RecordsCase{"NoRecords", "", 0, e_LDBOk, 0},
        RecordsCase{"MoreAnnouncedThanPresent", k_Two, 3, e_LDBShortData, 0},
        RecordsCase{"HugeCountOnASmallPayload", k_Two, 0xFFFFFFFFu, e_LDBShortData, 0},
        RecordsCase{"LengthBeyondThePayload", Record(5, std::string("ab\0", 3), 9, 200), 1, e_LDBShortData, 0},
        RecordsCase{"LengthAtTheLimit", Record(5, std::string("ab\0", 3), 9, 65535), 1, e_LDBBadData, 0},
        RecordsCase{"LengthThatWrapsAround", Record(5, std::string("ab\0", 3), 9, 0xFFFFFFFFu), 1, e_LDBBadData, 0},
        RecordsCase{"TextWithoutTerminator", Record(5, "abc", 9, 2), 1, e_LDBBadData, 0},
        RecordsCase{"CutInsideTheFlags", k_Two.substr(0, k_Two.size() - 1), 2, e_LDBShortData, 0}),
    [](const ::testing::TestParamInfo<RecordsCase>& info) { return std::string(info.param.m_Name); });
} // namespace

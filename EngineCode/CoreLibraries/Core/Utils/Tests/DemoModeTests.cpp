#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"

#include "EngineCode/CoreLibraries/Core/Utils/Tests/DemoTestSupport.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace demotest;

// A connection that records what playback hands it.
class RecordingConnection : public net::Connection
{
public:
    void PlaybackConnected() override { ++m_Connects; }
    void PlaybackDataReceived(const BinaryStreamData& bytes) override
    {
        std::string text(bytes.GetSize(), '\0');
        bytes.Peek(text.data(), bytes.GetSize());
        m_Received.push_back(text);
    }
    int m_Connects = 0;
    std::vector<std::string> m_Received;
};

// Everything the played-back signals carry, in order, as text.
class SignalLog : public SignalTarget
{
public:
    explicit SignalLog(DemoMode& demo)
    {
        demo.m_SignalStateStream.Connect(this, &SignalLog::OnStateStream);
        demo.m_SignalPlacement.Connect(this, &SignalLog::OnPlacement);
        demo.m_SignalCheckpoint.Connect(this, &SignalLog::OnCheckpoint);
        demo.m_SignalObjectMessage.Connect(this, &SignalLog::OnObjectMessage);
        demo.m_SignalRelation.Connect(this, &SignalLog::OnRelation);
        demo.m_SignalFinished.Connect(this, &SignalLog::OnFinished);
    }
    void OnStateStream(const Vector3& p, const Quaternion& q, const BinaryStream& stream)
    {
        std::string bytes(stream.GetSize(), '\0');
        stream.GetData().Peek(bytes.data(), stream.GetSize());
        Add("state " + Num(p.x) + "," + Num(p.y) + "," + Num(p.z) + " " + Num(q.w) + " " + bytes);
    }
    void OnPlacement(const Vector3& p, const Quaternion& q, uint32_t value, const ID32& id)
    {
        Add("placement " + Num(p.z) + " " + Num(q.x) + " " + std::to_string(value) + " " +
            std::to_string(id.GetType()) + ":" + std::to_string(id.GetInstance()));
    }
    void OnCheckpoint() { Add("checkpoint"); }
    void OnObjectMessage(const ID32& id, int32_t value, const char* text, const void* data, uint32_t size)
    {
        Add("message " + std::to_string(id.GetInstance()) + " " + std::to_string(value) + " " + text + " " +
            std::string(static_cast<const char*>(data), size));
    }
    void OnRelation(const ID32& a, uint32_t value, const ID32& b)
    {
        Add("relation " + std::to_string(a.GetInstance()) + " " + std::to_string(value) + " " +
            std::to_string(b.GetInstance()));
    }
    void OnFinished() { Add("finished"); }

    std::vector<std::string> m_Entries;

private:
    void Add(std::string entry) { m_Entries.push_back(std::move(entry)); }
    static std::string Num(float value) { return std::to_string(static_cast<int>(value)); }
};

// The record types of a file, in order, read with the format's own framing.
std::vector<uint16_t> RecordTypes(const std::string& bytes)
{
    return demotest::RecordTypes<DemoMode>(bytes);
}

class DemoModeTest : public demotest::DemoFixture
{
};

TEST_F(DemoModeTest, RecordingWithoutConnectionsWritesTheEngineRecords)
{
    {
        DemoMode demo;
        Prepare(demo);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        ASSERT_TRUE(demo.IsFileOpen());
        EXPECT_EQ(demo.GetMode(), DemoMode::e_ModeRecording);
        g_NowUs = 1500000;
        demo.Begin();
        demo.Begin(); // only the first acts
        EXPECT_EQ(m_Environment.m_DemoModeSetting, 1);
        FrameAt(demo, 1600000);
        InputManager::InputMessage message;
        message.m_Type = 13;
        message.m_Payload[0] = 0xAB;
        message.m_Payload[39] = 0xCD;
        InputManager::GetInstance().EmitMessage(message);
        demo.m_SignalCheckpoint.Emit();
        FrameAt(demo, 1700000); // frame marker for the records above
        FrameAt(demo, 1800000); // nothing recorded: no marker
        demo.Close();
    }
    const std::string bytes = testsupport::ReadWholeFile(m_File);
    EXPECT_EQ(RecordTypes(bytes), (std::vector<uint16_t>{6, 5, 0, 9, 5}));
    // The display record: the head stamped 1.5 s, then the current resolution.
    EXPECT_EQ(bytes.substr(0, 18), FileImage().Head(6, 1, 500000).U32(1280).U32(720).m_Bytes);
    // The input record, field by field: length 44, the type word, the 40 payload bytes.
    const std::string input = bytes.substr(18 + 14, 10 + 4 + 44);
    EXPECT_EQ(input.substr(0, 18), FileImage().Head(0, 1, 600000).U32(44).U32(13).m_Bytes);
    EXPECT_EQ(static_cast<uint8_t>(input[18]), 0xAB);
    EXPECT_EQ(static_cast<uint8_t>(input[57]), 0xCD);
}

TEST_F(DemoModeTest, RecordingFileIsPrivateAlsoWhenItReplacesAnOpenOne)
{
    WriteFile("old contents");
    ::chmod(m_File.c_str(), 0644);
    DemoMode demo;
    Prepare(demo);
    demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
    ASSERT_TRUE(demo.IsFileOpen());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(m_File.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
}

// The file is opened by its name once, with the guards of that open; the recording is written
// through that descriptor, so nothing put at the name afterwards (a link) receives it.
TEST_F(DemoModeTest, RecordingOpensItsFileByNameOnce)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const std::string folder = m_File.substr(0, m_File.rfind('/'));
    const std::string name = m_File.substr(m_File.rfind('/') + 1);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    {
        DemoMode demo;
        Prepare(demo);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        ASSERT_TRUE(demo.IsFileOpen());
        demo.Begin();
        demo.Close();
    }
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof(buffer))) > 0;)
    {
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len != 0 && name == event->name)
                ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(testsupport::ReadWholeFile(m_File).empty()) << "the records reach the file";
}

TEST_F(DemoModeTest, MissingPlaybackFileLeavesDemoModeOff)
{
    DemoMode demo;
    Prepare(demo);
    demo.Start(DemoMode::e_ModePlaying, String(m_Dir.File("absent.demo").c_str()));
    demo.Start(7, String(m_File.c_str()));
    EXPECT_EQ(demo.GetMode(), DemoMode::e_ModeNone);
    EXPECT_FALSE(demo.IsFileOpen());
}

TEST_F(DemoModeTest, RecordedSessionPlaysBackInTimeOrder)
{
    RecordingConnection liveConnection;
    {
        DemoMode demo;
        Prepare(demo);
        demo.RegisterClientStream(net::e_DemoStreamGameServer, &liveConnection);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        demo.Begin();
        FrameAt(demo, 100000);
        liveConnection.m_SignalConnected.Emit(Ptr<net::Connection>(&liveConnection));
        liveConnection.m_SignalDataSent.Emit(Ptr<net::Connection>(&liveConnection), BinaryStreamData("secret", 6));
        liveConnection.m_SignalDataReceived.Emit(Ptr<net::Connection>(&liveConnection), BinaryStreamData("hello", 5));
        FrameAt(demo, 200000);
        BinaryStream state;
        state.WriteBytes("xyz", 3);
        demo.m_SignalStateStream.Emit(Vector3(1, 2, 3), Quaternion(0, 0, 0, 1), state);
        demo.m_SignalPlacement.Emit(Vector3(4, 5, 6), Quaternion(7, 0, 0, 1), 99u, ID32(10, 11));
        demo.SetMovementInput(3, -4);
        demo.SetMovementInput(3, -4); // unchanged: not recorded
        FrameAt(demo, 300000);
        demo.m_SignalObjectMessage.Emit(ID32(1, 12), -2, "hit", "data", 4u);
        demo.m_SignalRelation.Emit(ID32(1, 20), 7u, ID32(1, 21));
        liveConnection.m_SignalDisconnected.Emit(Ptr<net::Connection>(&liveConnection));
        FrameAt(demo, 400000);
        EXPECT_EQ(demo.GetStateSequence(), 1u);
    }
    const std::string bytes = testsupport::ReadWholeFile(m_File);
    EXPECT_EQ(RecordTypes(bytes), (std::vector<uint16_t>{6, 5, 1, 3, 4, 5, 7, 8, 12, 5, 10, 11, 2, 5}));
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    // The sent-data record keeps its framing with zero bytes in place of the data.
    EXPECT_NE(bytes.find(FileImage().Head(3, 0, 100000).U8(3).U32(6).Text(std::string(6, '\0')).m_Bytes),
              std::string::npos);

    RecordingConnection replayConnection;
    DemoMode player;
    Prepare(player);
    player.RegisterClientStream(net::e_DemoStreamGameServer, &replayConnection);
    SignalLog log(player);
    g_NowUs = 0;
    player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
    EXPECT_EQ(m_Environment.m_ClearedFlags, (std::vector<uint32_t>{2}));
    player.Begin();
    EXPECT_EQ(m_Environment.m_DemoModeSetting, 2);

    FrameAt(player, 50000);
    EXPECT_EQ(replayConnection.m_Connects, 0);
    FrameAt(player, 150000);
    EXPECT_EQ(replayConnection.m_Connects, 1);
    EXPECT_TRUE(player.IsStreamConnected());
    EXPECT_EQ(replayConnection.m_Received, (std::vector<std::string>{"hello"}));
    EXPECT_TRUE(log.m_Entries.empty());
    FrameAt(player, 250000);
    EXPECT_EQ(log.m_Entries, (std::vector<std::string>{"state 1,2,3 1 xyz", "placement 6 7 99 10:11"}));
    int8_t forward = 0, sideways = 0;
    player.GetMovementInput(forward, sideways);
    EXPECT_EQ(forward, 3);
    EXPECT_EQ(sideways, -4);
    log.m_Entries.clear();
    FrameAt(player, 350000);
    EXPECT_EQ(log.m_Entries, (std::vector<std::string>{"message 12 -2 hit data", "relation 20 7 21"}));
    EXPECT_FALSE(player.IsStreamConnected());
    EXPECT_TRUE(player.IsRunning());
    log.m_Entries.clear();
    FrameAt(player, 450000); // the last frame marker
    FrameAt(player, 460000);
    EXPECT_EQ(log.m_Entries, (std::vector<std::string>{"finished"}));
    EXPECT_FALSE(player.IsRunning());
}

TEST_F(DemoModeTest, PlayedInputGoesToTheInputManager)
{
    FileImage image;
    image.Head(0, 0, 10).U32(44).U32(16);
    for (int i = 0; i < 40; ++i)
        image.U8(static_cast<uint8_t>(i));
    image.Head(0, 0, 20).U32(3).Text("bad"); // not a whole message: skipped
    WriteFile(image.m_Bytes);
    DemoMode player;
    Prepare(player);
    player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
    player.Begin();
    FrameAt(player, 100);
    ASSERT_EQ(g_ProcessedInput.size(), 1u);
    EXPECT_EQ(g_ProcessedInput[0].m_Type, 16u);
    EXPECT_EQ(g_ProcessedInput[0].m_Payload[39], 39);
}

struct LoadCase
{
    const char* name;
    std::string bytes;
    size_t expectedEvents;
};

class DemoLoadTest : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(DemoLoadTest, LoadingStopsAtTheFirstRecordThatDoesNotFit)
{
    DemoMode demo;
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(demo.LoadEvents(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), GetParam().expectedEvents);
    EXPECT_EQ(demo.GetQueuedEventCount(), GetParam().expectedEvents);
}

const std::string k_TwoRecords = FileImage().Head(9, 0, 1).Head(2, 0, 2).U8(5).m_Bytes;

INSTANTIATE_TEST_SUITE_P(
    Files, DemoLoadTest,
    ::testing::Values(
        LoadCase{"Empty", "", 0}, LoadCase{"Complete", k_TwoRecords, 2},
        LoadCase{"CutInTimeStamp", k_TwoRecords + FileImage().U16(9).U32(0).U16(0).m_Bytes, 2},
        LoadCase{"CutInType", k_TwoRecords + "\x09", 2},
        LoadCase{"CutInStreamId", k_TwoRecords + FileImage().Head(1, 0, 3).m_Bytes, 2},
        LoadCase{"SizeBeyondTheFile", k_TwoRecords + FileImage().Head(4, 0, 3).U8(2).U32(0xFFFFFFF0).Text("ab").m_Bytes,
                 2},
        LoadCase{"GenericSizeBeyondTheFile", k_TwoRecords + FileImage().Head(11, 0, 3).U32(21).Text("x").m_Bytes, 2},
        LoadCase{"GameTypesHaveNoBasePayload", FileImage().Head(100, 0, 1).Head(250, 0, 2).m_Bytes, 2},
        LoadCase{"UnknownBaseTypeSkipsItsBytes", FileImage().Head(0, 0, 1).U32(2).Text("ab").Head(9, 0, 2).m_Bytes, 2}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(DemoModeTest, TruncatedLastRecordStillPlaysTheCompleteOnes)
{
    WriteFile(FileImage().Head(9, 0, 100).Head(9, 0, 200).U16(9).U32(0).m_Bytes);
    DemoMode player;
    Prepare(player);
    SignalLog log(player);
    player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
    player.Begin();
    FrameAt(player, 1000);
    FrameAt(player, 2000);
    EXPECT_EQ(log.m_Entries, (std::vector<std::string>{"checkpoint", "checkpoint", "finished"}));
}

TEST_F(DemoModeTest, EqualTimeStampsApplyInFileOrderInOneFrame)
{
    WriteFile(FileImage()
                  .Head(11, 0, 500)
                  .U32(20)
                  .U32(1)
                  .U32(1)
                  .U32(0)
                  .U32(1)
                  .U32(2)
                  .Head(10, 0, 500)
                  .U32(15 + 1 + 0)
                  .U32(1)
                  .U32(3)
                  .U8(0xFF)
                  .U16(1)
                  .Text("t")
                  .U32(0)
                  .Head(11, 0, 500)
                  .U32(20)
                  .U32(1)
                  .U32(4)
                  .U32(0)
                  .U32(1)
                  .U32(5)
                  .m_Bytes);
    DemoMode player;
    Prepare(player);
    SignalLog log(player);
    player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
    player.Begin();
    FrameAt(player, 499);
    EXPECT_TRUE(log.m_Entries.empty());
    FrameAt(player, 500);
    // The object message emits only its own signal, with its byte sign-extended.
    EXPECT_EQ(log.m_Entries, (std::vector<std::string>{"relation 1 0 2", "message 3 -1 t ", "relation 4 0 5"}));
}

TEST_F(DemoModeTest, CheckpointWaitsForResourcesAndKeepsTheSpacing)
{
    WriteFile(FileImage()
                  .Head(9, 1, 0)
                  .Head(11, 2, 0)
                  .U32(20)
                  .U32(0)
                  .U32(1)
                  .U32(0)
                  .U32(0)
                  .U32(2)
                  .Head(11, 3, 0)
                  .U32(20)
                  .U32(0)
                  .U32(3)
                  .U32(0)
                  .U32(0)
                  .U32(4)
                  .m_Bytes);
    DemoMode player;
    Prepare(player);
    SignalLog log(player);
    player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
    player.Begin();
    m_Environment.m_LiveRequests = 2;
    FrameAt(player, 1000000); // the checkpoint pauses playback
    EXPECT_TRUE(player.IsPaused());
    FrameAt(player, 5000000);
    EXPECT_EQ(log.m_Entries, (std::vector<std::string>{"checkpoint"}));
    // The game's next checkpoint finds the loading done 4 s after the pause began.
    m_Environment.m_LiveRequests = 0;
    player.m_SignalCheckpoint.Emit();
    EXPECT_FALSE(player.IsPaused());
    EXPECT_EQ(player.GetPlaybackOffset().GetSeconds(), 4);
    FrameAt(player, 5999999);
    EXPECT_EQ(log.m_Entries.size(), 2u);
    FrameAt(player, 6000000);
    EXPECT_EQ(log.m_Entries.back(), "relation 1 0 2");
    FrameAt(player, 7000000);
    EXPECT_EQ(log.m_Entries.back(), "relation 3 0 4");
}

TEST_F(DemoModeTest, DisplayResolutionTakesTheRecordedAspectAtTheCurrentHeight)
{
    WriteFile(FileImage().Head(6, 0, 1).U32(1024).U32(768).Head(6, 0, 2).U32(640).U32(0).m_Bytes);
    m_Environment.m_Resolution = IPoint(1920, 1080);
    DemoMode player;
    Prepare(player);
    player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
    player.Begin();
    FrameAt(player, 10);
    EXPECT_FLOAT_EQ(player.GetAspectScale(), 1080.0f / 768.0f);
    EXPECT_EQ(m_Environment.m_Resolution.x, 1440);
    EXPECT_EQ(m_Environment.m_Resolution.y, 1080);
}

TEST_F(DemoModeTest, RecordingUsesTheDefaultResolutionWithoutASetting)
{
    m_Environment.m_HasResolution = false;
    {
        DemoMode demo;
        Prepare(demo);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        demo.Begin();
    }
    EXPECT_EQ(testsupport::ReadWholeFile(m_File), FileImage().Head(6, 0, 0).U32(1024).U32(768).m_Bytes);
}

struct UnregisteredCase
{
    int kind; // 0 connected, 1 disconnected, 2 sent, 3 received
    int32_t line;
};

class DemoUnregisteredStreamTest : public DemoModeTest, public ::testing::WithParamInterface<UnregisteredCase>
{
};

TEST_P(DemoUnregisteredStreamTest, TrafficNamingAnUnregisteredConnectionIsReportedAndNotRecorded)
{
    RecordingConnection registered, stranger;
    {
        DemoMode demo;
        Prepare(demo);
        demo.RegisterClientStream(5, &registered);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        demo.Begin();
        testsupport::AssertSink sink;
        // A signal of a registered connection that names another connection object.
        const Ptr<net::Connection> other(&stranger);
        const BinaryStreamData bytes("ab", 2);
        switch (GetParam().kind)
        {
        case 0:
            registered.m_SignalConnected.Emit(other);
            break;
        case 1:
            registered.m_SignalDisconnected.Emit(other);
            break;
        case 2:
            registered.m_SignalDataSent.Emit(other, bytes);
            break;
        default:
            registered.m_SignalDataReceived.Emit(other, bytes);
            break;
        }
        ASSERT_EQ(sink.Count(), 1u);
        const testsupport::AssertReport report = sink.Reports()[0];
        EXPECT_EQ(report.expression, "stream != m_ClientStreams.end()");
        EXPECT_EQ(report.file, "EngineCode/CoreLibraries/Core/Utils/DemoMode");
        EXPECT_EQ(report.line, GetParam().line);
    }
    EXPECT_EQ(RecordTypes(testsupport::ReadWholeFile(m_File)), (std::vector<uint16_t>{6}));
}

TEST_F(DemoModeTest, ConnectionsRegisteredBetweenStartAndBeginAreNotRecorded)
{
    RecordingConnection early, between, after;
    {
        DemoMode demo;
        Prepare(demo);
        demo.RegisterClientStream(2, &early);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        demo.RegisterClientStream(3, &between);
        demo.Begin();
        demo.RegisterClientStream(5, &after);
        for (RecordingConnection* connection : {&early, &between, &after})
            connection->m_SignalConnected.Emit(Ptr<net::Connection>(connection));
        demo.Close();
        // After closing nothing is written any more.
        early.m_SignalConnected.Emit(Ptr<net::Connection>(&early));
    }
    const std::string bytes = testsupport::ReadWholeFile(m_File);
    EXPECT_EQ(RecordTypes(bytes), (std::vector<uint16_t>{6, 1, 1}));
    EXPECT_EQ(static_cast<uint8_t>(bytes[18 + 10]), 2);
    EXPECT_EQ(static_cast<uint8_t>(bytes[18 + 11 + 10]), 5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DemoUnregisteredStreamTest,
                         ::testing::Values(UnregisteredCase{0, 467}, UnregisteredCase{1, 490}, UnregisteredCase{2, 517},
                                           UnregisteredCase{3, 545}));
} // namespace

#include "PavoCode/client/ErrorHandling/ClientBugReport.h"

#include "PavoCode/client/ErrorHandling/ErrorDialogs.h"
#include "PavoCode/client/ErrorHandling/Tests/ReportTestSupport.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashReportValues.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using errorhandlingtest::ReportProbe;

namespace
{
// A registered value of the process, so that the reports' registered-values step shows.
void RegisterTestValue()
{
    static const int32_t s_Index = RegisterErrorReportValue("ErrorHandlingTestValue", 64);
    SetErrorReportValue(s_Index, "%s", "registered");
}

// The fields every report carries whatever exists: before the engine, the client object and the
// configuration, this is all there is. The registered values sit between "Build" and the
// memory figures; only ours is checked, other libraries may register theirs.
std::vector<std::string> WithoutOtherRegistered(const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    bool inRegistered = false;
    for (const std::string& name : names)
    {
        if (name == "Build")
            inRegistered = true;
        else if (name == "LastAllocationSize" || name == "PlayerPos" || name == "Territory" || name == "Universe")
            inRegistered = false;
        if (inRegistered && name != "Build" && name != "ErrorHandlingTestValue")
            continue;
        kept.push_back(name);
    }
    return kept;
}

const std::vector<std::string> k_BeforeEngine = {
    "Build", "ErrorHandlingTestValue", "LastAllocationSize", "LastFailedAllocationSize", "MemoryBenchmark", "x64"};

class ClientBugReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClientBugReport::ResetForTesting();
        RegisterTestValue();
    }
    void TearDown() override { ClientBugReport::ResetForTesting(); }
};

ClientBugReport::CharacterFacts MakeCharacter(bool figure, bool playfield)
{
    ClientBugReport::CharacterFacts character;
    character.m_X = 1.0f;
    character.m_Y = 2.5f;
    character.m_Z = -3.25f;
    character.m_HasFigure = figure;
    character.m_FigureName = "Sparky";
    character.m_FigureInstance = 17;
    character.m_Name = "Hero";
    character.m_HasRace = true;
    character.m_Race = "Elf";
    character.m_Level = 12;
    character.m_HasPlayfield = playfield;
    character.m_Playfield = 4001;
    return character;
}

struct SourcesCase
{
    const char* m_Label;
    std::function<ClientBugReport::Sources()> m_Make;
    std::vector<std::pair<std::string, std::string>> m_Expected; // beyond the values of k_BeforeEngine
};

TEST_F(ClientBugReportTest, FieldsFollowWhatExists)
{
    const std::vector<SourcesCase> cases = {
        {"nothing exists", [] { return ClientBugReport::Sources(); }, {}},
        {"character on a playfield without figure, client on an unknown game server",
         []
         {
             ClientBugReport::Sources sources;
             sources.m_Character = [](ClientBugReport::CharacterFacts& out)
             {
                 out = MakeCharacter(false, true);
                 return true;
             };
             sources.m_Client = [](ClientBugReport::ClientFacts& out)
             {
                 out.m_Territory = "tm:7000";
                 out.m_GameServer = "<unknown>";
                 out.m_LoginName = "player";
                 out.m_Latency = 42.5;
                 return true;
             };
             sources.m_UniverseAddress = [](std::string& out)
             {
                 out = "universe:7500";
                 return true;
             };
             return sources;
         },
         {{"PlayerPos", "1.00 2.50 -3.25"},
          {"ActiveTovikinInstance", "NONE"},
          {"Character", "Hero"},
          {"Race", "Elf"},
          {"Level", "12"},
          {"Playfield", "4001"},
          {"TeleportLoc", "/teleportself 1.00 -3.25 y 2.50 4001"},
          {"Territory", "tm:7000"},
          {"LoginName", "player"},
          {"Latency", "42.5"},
          {"Universe", "universe:7500"}}},
        {"character with a figure and no playfield, known game server, data set",
         []
         {
             ClientBugReport::Sources sources;
             sources.m_Character = [](ClientBugReport::CharacterFacts& out)
             {
                 out = MakeCharacter(true, false);
                 return true;
             };
             sources.m_Client = [](ClientBugReport::ClientFacts& out)
             {
                 out.m_GameServer = "gs:7010";
                 return true;
             };
             sources.m_DataSet = [](std::string& out)
             {
                 out = "rdb.example/live/";
                 return true;
             };
             sources.m_MemoryBenchmark = [] { return std::string("fast"); };
             return sources;
         },
         {{"PlayerPos", "1.00 2.50 -3.25"},
          {"ActiveTovikinName", "Sparky"},
          {"ActiveTovikinInstance", "17"},
          {"Character", "Hero"},
          {"Race", "Elf"},
          {"Level", "12"},
          {"Territory", ""},
          {"GameServer", "gs:7010"},
          {"LoginName", ""},
          {"Latency", "0"},
          {"DataSet", "rdb.example/live/"}}},
    };
    for (const SourcesCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        ClientBugReport::SetSources(c.m_Make());
        ReportProbe probe;
        EXPECT_TRUE(ClientBugReport::AddClientValues(probe.Report()));
        std::vector<std::string> expectedNames = {"Build", "ErrorHandlingTestValue"};
        for (const auto& field : c.m_Expected)
            expectedNames.push_back(field.first);
        for (const char* tail : {"LastAllocationSize", "LastFailedAllocationSize", "MemoryBenchmark", "x64"})
            expectedNames.push_back(tail);
        EXPECT_EQ(WithoutOtherRegistered(probe.FieldNames()), expectedNames);
        for (const auto& field : c.m_Expected)
            EXPECT_EQ(probe.Field(field.first), field.second) << field.first;
        EXPECT_EQ(probe.Field("x64"), "true");
        EXPECT_EQ(probe.Field("ErrorHandlingTestValue"), "registered");
    }
}

TEST_F(ClientBugReportTest, MemoryBenchmarkTextIsCutToItsBuffer)
{
    ClientBugReport::Sources sources;
    sources.m_MemoryBenchmark = [] { return std::string(5000, 'm'); };
    ClientBugReport::SetSources(sources);
    ReportProbe probe;
    ClientBugReport::AddClientValues(probe.Report());
    EXPECT_EQ(probe.Field("MemoryBenchmark").size(), 1023u);
}

// The report an assertion's answer builds while the assertion is being handled.
ReportProbe* g_AssertProbe = nullptr;
int32_t AddValuesWhileAsserting()
{
    ClientBugReport::AddClientValues(g_AssertProbe->Report());
    // With e_AssertReturnOnDebug the handler returns here without a report or an ending.
    return e_AssertAnswerDebug;
}

TEST_F(ClientBugReportTest, MemoryReportOfAnAssertionAttachesTheMemoryFilesInOrder)
{
    struct MemoryCase
    {
        const char* m_Label;
        uint32_t m_Flags;
        bool m_SnapshotWanted;
        std::vector<std::string> m_Attached; // file name prefixes, in order
    };
    // The snapshot's limit (10 bytes) is smaller than the tracer's one-line dump, so its
    // attachment is cut.
    const std::vector<MemoryCase> cases = {
        {"memory report with snapshot",
         e_AssertFatal,
         true,
         {"MemoryBuckets", "Heaps", "CodeNameDump", "MemorySnapshot"}},
        {"memory report without snapshot", e_AssertFatal, false, {"MemoryBuckets", "Heaps", "CodeNameDump"}},
        {"no memory report", 0, true, {}},
    };
    const AssertAnswerCallback previousAnswer = GetAssertAnswerCallback();
    SetAssertAnswerCallback(&AddValuesWhileAsserting);
    for (const MemoryCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        testsupport::TempDir dir;
        testsupport::ScopedCurrentDirectory cd(dir.Path());
        ClientBugReport::Sources sources;
        if (c.m_SnapshotWanted)
        {
            sources.m_MemorySnapshotLimit = [](uint32_t& limit)
            {
                limit = 10;
                return true;
            };
        }
        ClientBugReport::SetSources(sources);
        ReportProbe probe;
        g_AssertProbe = &probe;
        EXPECT_EQ(HandleAssert("memory", "MemoryReport.cpp", 1,
                               c.m_Flags | e_AssertReturnOnDebug | e_AssertIgnoreReportedSites),
                  2);
        g_AssertProbe = nullptr;

        const std::string attachments = probe.Attachments();
        size_t previous = 0;
        for (const char* prefix : {"MemoryBuckets", "Heaps", "CodeNameDump", "MemorySnapshot"})
        {
            const bool expected = std::find(c.m_Attached.begin(), c.m_Attached.end(), prefix) != c.m_Attached.end();
            const size_t at = attachments.find(std::string("<") + prefix);
            EXPECT_EQ(at != std::string::npos, expected) << prefix;
            if (at == std::string::npos)
                continue;
            EXPECT_GT(at, previous) << prefix;
            previous = at;
        }
        EXPECT_EQ(attachments.find("-TRUNCATED-FROM-27.txt") != std::string::npos,
                  c.m_Flags != 0 && c.m_SnapshotWanted);
        const std::vector<std::string> names = probe.FieldNames();
        EXPECT_EQ(std::find(names.begin(), names.end(), "LargestAvailableMemoryBlock") != names.end(), c.m_Flags != 0);
        // The memory files go with the report: none is left in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        {
            const std::string name = entry.path().filename().string();
            for (const std::string& prefix : c.m_Attached)
                EXPECT_NE(name.rfind(prefix + " ", 0), 0u) << name;
        }
    }
    SetAssertAnswerCallback(previousAnswer);
}

TEST_F(ClientBugReportTest, TooltipInfoGoesIntoOneReportOnly)
{
    ClientBugReport::AppendTooltipInfo("item 1; ");
    ClientBugReport::AppendTooltipInfo("item 2");
    ReportProbe first;
    ClientBugReport::AddClientValues(first.Report());
    EXPECT_EQ(first.Field("TooltipInfo"), "item 1; item 2");
    ReportProbe second;
    ClientBugReport::AddClientValues(second.Report());
    EXPECT_EQ(second.Field("TooltipInfo"), "<missing>");
}

TEST_F(ClientBugReportTest, TeleportHistoryListsEveryChangeInEveryReport)
{
    {
        ReportProbe empty;
        ClientBugReport::AddClientValues(empty.Report());
        EXPECT_EQ(empty.Added().find("TeleportHistory"), std::string::npos);
    }
    ClientBugReport::OnNewMainDynel(true, 100, 1.0f, 2.0f, 3.0f);
    ClientBugReport::OnNewMainDynel(false, 999, 9.0f, 9.0f, 9.0f); // no playfield: nothing
    ClientBugReport::OnNewMainDynel(true, 200, 4.5f, 5.25f, 6.125f);
    ClientBugReport::OnNewMainDynel(true, 4294967295u, -1.0f, 0.0f, 1.0f);
    const std::string expected = "<TeleportHistory>\r\n"
                                 "<TeleportEntry><PF>100</PF><X>1.00</X><Y>2.00</Y><Z>3.00</Z></TeleportEntry>\r\n"
                                 "<TeleportEntry><PF>200</PF><X>4.50</X><Y>5.25</Y><Z>6.12</Z></TeleportEntry>\r\n"
                                 "<TeleportEntry><PF>4294967295</PF><X>-1.00</X><Y>0.00</Y><Z>1.00</Z></TeleportEntry>"
                                 "\r\n</TeleportHistory>\r\n";
    for (int report = 0; report < 2; ++report)
    {
        ReportProbe probe;
        ClientBugReport::AddClientValues(probe.Report());
        EXPECT_NE(probe.Added().find(expected), std::string::npos) << probe.Added();
        // The history comes before the last field.
        EXPECT_LT(probe.Added().find("<TeleportHistory>"), probe.Added().find("<x64>"));
    }
}

// The snapshot carries the values (not the files) and keeps odd text intact through its lines.
TEST_F(ClientBugReportTest, CrashSnapshotReplaysTheValuesOfItsTime)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cd(dir.Path());
    ClientBugReport::Sources sources;
    sources.m_Character = [](ClientBugReport::CharacterFacts& out)
    {
        out = MakeCharacter(false, true);
        out.m_Name = "Tab\there\nnew line \\ backslash";
        return true;
    };
    ClientBugReport::SetSources(sources);
    ClientBugReport::AppendTooltipInfo("tip");
    ClientBugReport::OnNewMainDynel(true, 7, 1.0f, 2.0f, 3.0f);
    ClientBugReport::RefreshCrashSnapshot();
    // Later changes do not reach the saved values; the snapshot does not empty the tooltip text.
    ClientBugReport::SetSources(ClientBugReport::Sources());
    EXPECT_EQ(ClientBugReport::GetTooltipInfo(), "tip");

    ClientBugReport::WriteCrashSnapshot();
    ASSERT_TRUE(testsupport::ReadWholeFile(ClientBugReport::GetCrashSnapshotFileName()).size() > 0);
    ReportProbe probe;
    ClientBugReport::AddCrashValues(probe.Report());
    EXPECT_EQ(probe.Field("Character"), "Tab\there\nnew line \\ backslash");
    EXPECT_EQ(probe.Field("TooltipInfo"), "tip");
    EXPECT_NE(probe.Added().find("<TeleportEntry><PF>7</PF>"), std::string::npos);
    EXPECT_EQ(probe.FieldNames().back(), "x64");
    // The saved values belong to one report.
    EXPECT_NE(access(ClientBugReport::GetCrashSnapshotFileName(), F_OK), 0);
}

TEST_F(ClientBugReportTest, DamagedSnapshotStopsAtTheFirstBadLine)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cd(dir.Path());
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"F\tA\tone\nF\tB\ttwo\n", {"A", "B"}},
        {"F\tA\tone\nbroken line\nF\tB\ttwo\n", {"A"}},
        {"F\tA\tone\nF\tB\tcut without end", {"A"}},
        {"Q\tA\tone\n", {}},
        {"F\tA\n", {}},
        {"", {}},
    };
    for (const auto& [text, names] : cases)
    {
        SCOPED_TRACE(text);
        {
            std::FILE* file = std::fopen(ClientBugReport::GetCrashSnapshotFileName(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs(text, file);
            std::fclose(file);
        }
        ReportProbe probe;
        ClientBugReport::AddCrashValues(probe.Report());
        EXPECT_EQ(probe.FieldNames(), names);
    }
}

// A crashing child: the crash callback saves the values and ends the process with exit code 0,
// or, under "autotest", leaves only the launcher status.
int RunCrashingChild(const std::string& directory, std::vector<std::string> arguments)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir(directory.c_str()) != 0)
            _exit(100);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ClientErrorHandling::InstallClientErrorHandling(static_cast<int32_t>(arguments.size()), argv.data());
        ForceCrash();
        _exit(101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(ClientBugReportTest, CrashBeforeTheEngineCarriesOnlyTheBasicValues)
{
    testsupport::TempDir dir;
    const int status = RunCrashingChild(dir.Path(), {"Pavo"});
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("status.bin")), std::string("Crashed", 8));
    EXPECT_EQ(access(dir.File("MiniDump.dmp").c_str(), F_OK), 0);

    testsupport::ScopedCurrentDirectory cd(dir.Path());
    // The next start: the values are those the crashed run saved (here the registered value was
    // set before the fork), whatever this process knows.
    ClientBugReport::Sources sources;
    sources.m_Client = [](ClientBugReport::ClientFacts&) { return true; };
    ClientBugReport::SetSources(sources);
    ReportProbe probe;
    ClientBugReport::AddCrashValues(probe.Report());
    EXPECT_EQ(WithoutOtherRegistered(probe.FieldNames()), k_BeforeEngine);
}

TEST_F(ClientBugReportTest, CrashUnderAutotestLeavesOnlyTheLauncherStatus)
{
    testsupport::TempDir dir;
    const int status = RunCrashingChild(dir.Path(), {"Pavo", "-autotest"});
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("status.bin")), std::string("Crashed", 8));
    EXPECT_NE(access(dir.File("MiniDump.dmp").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.File(ClientBugReport::GetCrashSnapshotFileName()).c_str(), F_OK), 0);
}
} // namespace

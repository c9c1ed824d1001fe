#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/ConsoleBase.h"

#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/Tests/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using consoletest::ConsoleRecorder;
using consoletest::k_Prompt;
using consoletest::k_Welcome;

struct LinesCase
{
    const char* m_Name;
    std::vector<std::string> m_Lines;
    std::string m_Output;
};

class ConsoleLinesTest : public ::testing::TestWithParam<LinesCase>
{
};

TEST_P(ConsoleLinesTest, WritesExactlyTheseTexts)
{
    ConsoleRecorder recorder;
    for (const std::string& line : GetParam().m_Lines)
        EXPECT_TRUE(recorder.m_Console->ProcessLine(String(line))) << line;
    EXPECT_EQ(recorder.Output(), GetParam().m_Output);
    EXPECT_TRUE(recorder.m_Console->IsRunning());
}

const std::string k_Usage = "Usage: settimeout <seconds>\r\n";
const std::string k_Negative = "Timout must be greater then 0 for a timeout or 0 for no timeout\r\n";

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleLinesTest,
    ::testing::Values(
        LinesCase{"Hello", {"hello\r\n"}, k_Welcome + k_Prompt},
        LinesCase{"UnknownCommand", {"frobnicate now\r\n"}, "Unknown command 'frobnicate'" + k_Prompt},
        LinesCase{"NamesAreCaseSensitive", {"HELP\r\n"}, "Unknown command 'HELP'" + k_Prompt},
        LinesCase{"EmptyLineFirstOnlyPrompts", {"\r\n"}, k_Prompt},
        LinesCase{"EmptyLineRepeatsTheLastCommand", {"hello\r\n", "\r\n"}, k_Welcome + k_Prompt + k_Welcome + k_Prompt},
        LinesCase{"UnknownCommandIsNotRepeated", {"nope\r\n", "\r\n"}, "Unknown command 'nope'" + k_Prompt + k_Prompt},
        // A blank line that is not exactly CR LF forgets the last command.
        LinesCase{"BlankLineForgetsTheLastCommand",
                  {"hello\r\n", " \t\r\n", "\r\n"},
                  k_Welcome + k_Prompt + k_Prompt + k_Prompt},
        LinesCase{"LineEndingInLineFeedOnly", {"hello\n"}, k_Welcome + k_Prompt},
        LinesCase{"SetTimeoutWithoutValue", {"settimeout\r\n"}, k_Usage + k_Prompt},
        LinesCase{"SetTimeoutWithTwoValues", {"settimeout 1 2\r\n"}, k_Usage + k_Prompt},
        LinesCase{"SetTimeoutNegative", {"settimeout -5\r\n"}, k_Negative + k_Prompt},
        LinesCase{"SetTimeoutAccepted", {"settimeout 30\r\n"}, k_Prompt}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.m_Name); });

TEST(ConsoleHelp, ListsEveryCommandInNameOrderWithContinuationLines)
{
    ConsoleRecorder recorder;
    // Re-registering a name keeps the first entry.
    telnet::ConsoleBase::RegisterCommand(String("hello"), String("Another description"), nullptr);
    ASSERT_TRUE(recorder.m_Console->ProcessLine(String("help\r\n")));
    const std::string expected = "List of commands\r\n"
                                 "bye                  Closes the connection\r\n"
                                 "echo                 Writes its arguments back\r\n"
                                 "                     one per line\r\n"
                                 "hello                Prints the welcome message\r\n"
                                 "help                 Displays the help list\r\n"
                                 "settimeout           Sets the idle timeout in seconds\r\n" +
                                 k_Prompt;
    EXPECT_EQ(recorder.Output(), expected);

    // An empty line right after "help" lists again.
    recorder.m_Output.clear();
    ASSERT_TRUE(recorder.m_Console->ProcessLine(String("\r\n")));
    EXPECT_EQ(recorder.Output(), expected);
}

TEST(ConsoleCommands, RegisteredCommandGetsTheLineAndItsTokens)
{
    ConsoleRecorder recorder;
    ASSERT_TRUE(recorder.m_Console->ProcessLine(String("echo  one\t\"two words\"\r\n")));
    EXPECT_EQ(recorder.Output(), "echo\r\none\r\n\"two words\"\r\n" + k_Prompt);
    EXPECT_EQ(recorder.m_Console->GetLastLine(), "echo  one\t\"two words\"\r\n");
}

struct CloseCase
{
    const char* m_Name;
    std::string m_Line;
    bool m_Result;
};

class ConsoleCloseTest : public ::testing::TestWithParam<CloseCase>
{
};

TEST_P(ConsoleCloseTest, ClosesOnceAndWritesNoPrompt)
{
    ConsoleRecorder recorder;
    EXPECT_EQ(recorder.m_Console->ProcessLine(String(GetParam().m_Line)), GetParam().m_Result);
    EXPECT_FALSE(recorder.m_Console->IsRunning());
    EXPECT_EQ(recorder.m_Closed, 1);
    EXPECT_EQ(recorder.Output(), "");
    // A closed console answers but never prompts again.
    recorder.m_Console->ProcessLine(String("hello\r\n"));
    EXPECT_EQ(recorder.Output(), k_Welcome);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleCloseTest,
                         ::testing::Values(CloseCase{"Bye", "bye\r\n", false},
                                           CloseCase{"EndOfTransmission", std::string(1, '\x04'), false}),
                         [](const ::testing::TestParamInfo<CloseCase>& info)
                         { return std::string(info.param.m_Name); });

TEST(ConsoleCommands, EndOfTransmissionInsideALineIsAnUnknownCommand)
{
    ConsoleRecorder recorder;
    EXPECT_TRUE(recorder.m_Console->ProcessLine(String("\x04\r\n")));
    EXPECT_TRUE(recorder.m_Console->IsRunning());
    EXPECT_EQ(recorder.Output(), "Unknown command '\x04'" + k_Prompt);
}

// The idle timer runs on the frame clock: the tests move that clock and run the frame's timer pass.
class ConsoleIdleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeltaTimer::GetInstance().SetTimeMs(0);
        m_NowMs = 0;
    }
    void TearDown() override { EventTimer::StopAll(); }

    void AdvanceSeconds(double seconds)
    {
        m_NowMs += static_cast<int64_t>(seconds * 1000.0);
        DeltaTimer::GetInstance().SetTimeMs(m_NowMs);
        EventTimer::ProcessAll();
    }

    int64_t m_NowMs = 0;
};

TEST_F(ConsoleIdleTest, ClosesAfterFifteenIdleMinutesAndOnlyOnce)
{
    ConsoleRecorder recorder;
    AdvanceSeconds(899);
    EXPECT_EQ(recorder.m_Closed, 0);
    AdvanceSeconds(1.5);
    EXPECT_EQ(recorder.m_Closed, 1);
    EXPECT_FALSE(recorder.m_Console->IsRunning());
    // A closed console has no time-out left to fire.
    AdvanceSeconds(3600);
    EXPECT_EQ(recorder.m_Closed, 1);
}

TEST_F(ConsoleIdleTest, EveryLineRestartsTheTimeOut)
{
    ConsoleRecorder recorder;
    ASSERT_TRUE(recorder.m_Console->ProcessLine(String("settimeout 10\r\n")));
    EXPECT_EQ(recorder.m_Console->GetIdleTimeout(), 10000000);
    AdvanceSeconds(8);
    ASSERT_TRUE(recorder.m_Console->ProcessLine(String("\r\n")));
    AdvanceSeconds(8);
    EXPECT_EQ(recorder.m_Closed, 0);
    AdvanceSeconds(2.5);
    EXPECT_EQ(recorder.m_Closed, 1);
}

TEST_F(ConsoleIdleTest, ZeroSwitchesTheTimeOutOff)
{
    ConsoleRecorder recorder;
    ASSERT_TRUE(recorder.m_Console->ProcessLine(String("settimeout 0\r\n")));
    EXPECT_EQ(recorder.m_Console->GetIdleTimeout(), 0);
    AdvanceSeconds(100000);
    EXPECT_EQ(recorder.m_Closed, 0);
    EXPECT_TRUE(recorder.m_Console->IsRunning());
}

TEST_F(ConsoleIdleTest, RejectedValuesKeepTheTimeOut)
{
    ConsoleRecorder recorder;
    for (const char* line : {"settimeout -5\r\n", "settimeout\r\n", "settimeout 1 2\r\n"})
        ASSERT_TRUE(recorder.m_Console->ProcessLine(String(line)));
    EXPECT_EQ(recorder.m_Console->GetIdleTimeout(), telnet::ConsoleBase::k_DefaultIdleTimeout);
    // Not a number reads as 0: no time-out.
    ASSERT_TRUE(recorder.m_Console->ProcessLine(String("settimeout soon\r\n")));
    EXPECT_EQ(recorder.m_Console->GetIdleTimeout(), 0);
}
} // namespace

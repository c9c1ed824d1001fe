#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Expected
{
    std::string value;
    int32_t integer;
};
using Options = std::map<std::string, Expected>;

void ExpectOptions(const CommandLine& commandLine, const Options& expected, const std::string& context)
{
    std::vector<std::string> names;
    std::vector<std::string> values;
    commandLine.GetAll(names, values);
    std::vector<std::string> expectedNames;
    for (const auto& [name, option] : expected)
        expectedNames.push_back(name);
    EXPECT_EQ(names, expectedNames) << context;
    for (const auto& [name, option] : expected)
    {
        const CommandLine::Arg* arg = commandLine.Find(name);
        ASSERT_NE(arg, nullptr) << context << ": " << name;
        EXPECT_EQ(arg->m_Value, option.value) << context << ": " << name;
        EXPECT_EQ(arg->m_IntValue, option.integer) << context << ": " << name;
    }
}

// Runs SetFromArgs over copies of the texts.
void SetFrom(CommandLine& commandLine, const std::vector<std::string>& arguments,
             std::vector<std::vector<char>>& storage, std::vector<char*>& argv)
{
    storage.clear();
    argv.clear();
    for (const std::string& argument : arguments)
        storage.emplace_back(argument.c_str(), argument.c_str() + argument.size() + 1);
    for (std::vector<char>& text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    commandLine.SetFromArgs(argv.data(), static_cast<int32_t>(arguments.size()));
}

std::string Join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The working directory holds "-5" (a file) and "-dir/sub" (folders): arguments naming them
// are values.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FILE* file = std::fopen("-5", "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        ASSERT_EQ(::mkdir("-dir", 0777), 0);
        ASSERT_EQ(::mkdir("-dir/sub", 0777), 0);
    }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};
} // namespace

TEST_F(CommandLineTest, OptionsFromArguments)
{
    struct Case
    {
        std::vector<std::string> arguments;
        Options expected;
    };
    const std::string longOption = "-" + std::string(1100, 'o');
    const std::vector<Case> cases = {
        {{"program", "-window", "800", "-fullscreen"}, {{"window", {"800", 800}}, {"fullscreen", {"", 0}}}},
        {{"program", "-a", "1", "2"}, {{"a", {"2", 2}}}},
        {{"program", "-a", "1", "-a", "2"}, {{"a", {"2", 2}}}},
        {{"program", "-a", "1", "-a"}, {{"a", {"", 0}}}},
        {{"program", "-level", "abc"}, {{"level", {"abc", 0}}}},
        {{"program", "-n", "-7"}, {{"n", {"", 0}}, {"7", {"", 0}}}},
        {{"program", "-n", "-5"}, {{"n", {"-5", -5}}}},              // "-5" exists
        {{"program", "-n", "-dir\\sub"}, {{"n", {"-dir\\sub", 0}}}}, // backslashes are separators
        {{"program", "-n", "-dir//sub/"}, {{"n", {"-dir//sub/", 0}}}},
        {{"program", "-n", "-dir/none"}, {{"n", {"", 0}}, {"dir/none", {"", 0}}}},
        {{"program", "--x"}, {{"-x", {"", 0}}}},
        {{"program", "/x"}, {}}, // a path, never an option here
        {{"program", "-config", "/etc/pavo.conf"}, {{"config", {"/etc/pavo.conf", 0}}}},
        {{"program", "-config", "/nonexistent/pavo.conf"}, {{"config", {"/nonexistent/pavo.conf", 0}}}},
        {{"program", "value", "-a"}, {{"a", {"", 0}}}},
        {{"program", "-Name", "1", "-name", "2"}, {{"Name", {"1", 1}}, {"name", {"2", 2}}}},
        {{"program", "-big", "99999999999", "-small", "-99999999999"},
         {{"big", {"99999999999", INT32_MAX}}, {"small", {"", 0}}, {"99999999999", {"", 0}}}},
        {{"program", "-num", " 12x"}, {{"num", {" 12x", 12}}}},
        {{"program", longOption}, {{longOption.substr(1), {"", 0}}}}, // too long to name a path
        {{"program"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        CommandLine commandLine;
        std::vector<std::vector<char>> storage;
        std::vector<char*> argv;
        SetFrom(commandLine, c.arguments, storage, argv);
        ExpectOptions(commandLine, c.expected, Join(c.arguments).substr(0, 80));
        EXPECT_EQ(commandLine.GetArgc(), static_cast<int32_t>(c.arguments.size()));
    }
}

TEST_F(CommandLineTest, AtMost256ArgumentsAreExamined)
{
    testsupport::AssertSink sink;
    std::vector<std::string> arguments = {"program"};
    for (int i = 1; i < 300; ++i)
        arguments.push_back("-o" + std::to_string(i));
    CommandLine commandLine;
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    SetFrom(commandLine, arguments, storage, argv);
    EXPECT_EQ(sink.CountContaining("cmd_argc <= MAX_ARGS"), 1u);
    EXPECT_TRUE(commandLine.IsSet("o255"));
    EXPECT_FALSE(commandLine.IsSet("o256"));
    std::vector<std::string> names;
    std::vector<std::string> values;
    commandLine.GetAll(names, values);
    EXPECT_EQ(names.size(), 255u);
    EXPECT_EQ(commandLine.GetArgc(), 300);

    sink.Clear();
    arguments.resize(256);
    CommandLine exact;
    SetFrom(exact, arguments, storage, argv);
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_TRUE(exact.IsSet("o255"));
}

TEST_F(CommandLineTest, ParseOneText)
{
    struct Case
    {
        std::string text;
        const char* delimiters;
        Options expected;
        int32_t argc;
    };
    std::vector<std::string> seventyWords;
    Options firstSixtyFour;
    for (int i = 0; i < 70; ++i)
    {
        seventyWords.push_back("-w" + std::to_string(i));
        if (i < 64)
            firstSixtyFour["w" + std::to_string(i)] = {"", 0};
    }
    const std::vector<Case> cases = {
        {"program -window 800 -fullscreen", " ", {{"window", {"800", 800}}, {"fullscreen", {"", 0}}}, 4},
        {"  -a   1\t-b\t\t2  ", " \t", {{"a", {"1", 1}}, {"b", {"2", 2}}}, 4},
        {"-a=1;-b=2", "=;", {{"a", {"1", 1}}, {"b", {"2", 2}}}, 4},
        {Join(seventyWords), " ", firstSixtyFour, 64},
        {"", " ", {}, 0},
        {"   ", " ", {}, 0},
    };
    for (const Case& c : cases)
    {
        CommandLine commandLine;
        commandLine.Parse(c.text.c_str(), c.delimiters);
        ExpectOptions(commandLine, c.expected, c.text.substr(0, 60));
        EXPECT_EQ(commandLine.GetArgc(), c.argc) << c.text.substr(0, 60);
    }

    // The pieces stay readable through the stored argument vector.
    CommandLine kept;
    kept.Parse("program -window 800", " ");
    ASSERT_EQ(kept.GetArgc(), 3);
    EXPECT_STREQ(kept.GetArgv()[1], "-window");
    EXPECT_STREQ(kept.GetArgv()[2], "800");
}

TEST_F(CommandLineTest, OverlongTextIsReportedAndCut)
{
    dbInit(0x2, false);
    dbSetEnabled(true); // an earlier dbShutdown in this process switched it off
    ASSERT_TRUE(dbSetLogFile("cmd.log"));
    testsupport::AssertSink sink;
    struct Case
    {
        size_t length;
        bool reported;
    };
    const std::vector<Case> cases = {{3000, true}, {2048, true}, {2047, false}};
    for (const Case& c : cases)
    {
        sink.Clear();
        const std::string text = "-a " + std::string(c.length - 3, 'x');
        CommandLine commandLine;
        commandLine.Parse(text.c_str(), " ");
        EXPECT_EQ(sink.CountContaining("cmdLen < BufferSize\ncmd string too long - max 2048\n"), c.reported ? 1u : 0u)
            << c.length;
        EXPECT_EQ(commandLine.GetArg("a").size(), (c.reported ? 2047u : c.length) - 3) << c.length;
    }
    const std::string log = testsupport::ReadWholeFile(m_Dir.File("cmd.log"));
    EXPECT_NE(log.find("CODEWARNING: Main - cmdline string from file too long (3000) - max: 2047 characters\n"),
              std::string::npos)
        << log.substr(0, 300);
    EXPECT_NE(log.find("(2048) - max: 2047 characters\n"), std::string::npos);
    EXPECT_EQ(log.find("(2047)"), std::string::npos);
    dbShutdown();
}

TEST_F(CommandLineTest, LogsParsingAndEverySetting)
{
    dbInit(0x2, false);
    dbSetEnabled(true); // an earlier dbShutdown in this process switched it off
    ASSERT_TRUE(dbSetLogFile("cmd.log"));
    CommandLine quiet;
    quiet.Parse("-a 1", " "); // INFO2 is below the start-up threshold
    EXPECT_EQ(testsupport::ReadWholeFile(m_Dir.File("cmd.log")), "");

    dbSetThresholdLevel(dbINFO2);
    CommandLine commandLine;
    commandLine.Parse("program -window 800 -fullscreen", " ");
    commandLine.SetArg("mode", "fast");
    const std::string log = testsupport::ReadWholeFile(m_Dir.File("cmd.log"));
    const char* const lines[] = {
        "INFO2: Main - Parsing command line: 'program -window 800 -fullscreen'\n",
        "INFO2: Main - CommandLine::SetArg(window, 800)\n",
        "INFO2: Main - CommandLine::SetArg(fullscreen, )\n",
        "INFO2: Main - CommandLine::SetArg(mode, fast)\n",
    };
    size_t position = 0;
    for (const char* line : lines)
    {
        const size_t found = log.find(line, position);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        position = found;
    }
    dbShutdown();
}

TEST_F(CommandLineTest, SecretValuesAreLoggedHidden)
{
    dbInit(0x2, false);
    dbSetEnabled(true);
    ASSERT_TRUE(dbSetLogFile("cmd.log"));
    dbSetThresholdLevel(dbINFO0);
    CommandLine fromText;
    fromText.Parse("program -username bob -password s3cr3t-pw -window 800", " ");
    CommandLine fromArguments;
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    SetFrom(fromArguments, {"program", "-password", "s3cr3t-pw", "-password", "s3cr3t-pw2"}, storage, argv);
    const std::string log = testsupport::ReadWholeFile(m_Dir.File("cmd.log"));
    dbShutdown();
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
    EXPECT_NE(log.find("Parsing command line: 'program -username bob -password (hidden) -window 800'"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("CommandLine::SetArg(password, (hidden))"), std::string::npos) << log;
    EXPECT_NE(log.find("CommandLine::SetArg(username, bob)"), std::string::npos) << log;
    // The value itself is kept for the program.
    EXPECT_EQ(fromText.GetArg("password"), "s3cr3t-pw");
    EXPECT_EQ(fromArguments.GetArg("password"), "s3cr3t-pw2");
}

TEST(CommandLineSecrets, HideSecretValuesKeepsEverythingElse)
{
    const struct
    {
        const char* text;
        const char* delimiters;
        const char* expected;
    } cases[] = {
        {"-password pw -a 1", " ", "-password (hidden) -a 1"},
        {"  -password\tpw  ", " \t", "  -password\t(hidden)  "},
        {"-password -a pw", " ", "-password -a pw"}, // no value: nothing to hide
        {"-password", " ", "-password"},
        {"-passwordfile /tmp/f -password x,y", " ", "-passwordfile /tmp/f -password (hidden)"},
        {"a,-password,pw,-b", ",", "a,-password,(hidden),-b"},
        {"", " ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLine::HideSecretValues(c.text, c.delimiters), c.expected) << c.text;
    EXPECT_TRUE(CommandLine::IsSecretOption("password"));
    EXPECT_FALSE(CommandLine::IsSecretOption("passwordfile"));
    EXPECT_FALSE(CommandLine::IsSecretOption("username"));
}

TEST_F(CommandLineTest, Lookups)
{
    CommandLine commandLine;
    commandLine.SetArg("width", "1024");
    commandLine.SetArg("flag");
    commandLine.SetArg("width", "640"); // overwrites
    EXPECT_TRUE(commandLine.IsSet("width"));
    EXPECT_TRUE(commandLine.IsSet("flag"));
    EXPECT_FALSE(commandLine.IsSet("Width"));
    EXPECT_EQ(commandLine.Find("missing"), nullptr);
    EXPECT_EQ(commandLine.GetArg("width"), "640");
    EXPECT_EQ(commandLine.GetArg("missing"), "");
    EXPECT_EQ(&commandLine.GetArg("missing"), &commandLine.GetArg("other")) << "one shared empty text";
    EXPECT_EQ(commandLine.GetArg("width", "x"), "640");
    EXPECT_EQ(commandLine.GetArg("flag", "x"), "") << "a set option without value is not the default";
    EXPECT_EQ(commandLine.GetArg("missing", "x"), "x");
    EXPECT_EQ(commandLine.GetArgInt("width", -1), 640);
    EXPECT_EQ(commandLine.GetArgInt("flag", -1), 0);
    EXPECT_EQ(commandLine.GetArgInt("missing", -1), -1);

    std::vector<std::string> names = {"kept"};
    std::vector<std::string> values = {"kept"};
    commandLine.GetAll(names, values);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "flag", "width"}));
    EXPECT_EQ(values, (std::vector<std::string>{"kept", "", "640"}));
}

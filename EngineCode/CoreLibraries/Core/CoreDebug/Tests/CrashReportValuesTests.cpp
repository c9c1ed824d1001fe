#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashReportValues.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// The registry is process-wide and names cannot be unregistered: every test uses its own names.
std::string UniqueName(const std::string& stem)
{
    static int s_Counter = 0;
    return stem + "#" + std::to_string(++s_Counter);
}

struct WriteStep
{
    bool m_Append;
    std::string m_Text;
};

struct ValueCase
{
    const char* m_Label;
    int32_t m_Capacity;
    std::vector<WriteStep> m_Steps;
    std::string m_Expected;
};

class ValueWrites : public testing::TestWithParam<ValueCase>
{
};

TEST_P(ValueWrites, ReadsNewestCharactersInOrder)
{
    const ValueCase& c = GetParam();
    const int32_t index = RegisterErrorReportValue(UniqueName(c.m_Label).c_str(), c.m_Capacity);
    ASSERT_GE(index, 0);
    EXPECT_EQ(ReadErrorReportValue(index), "");
    for (const WriteStep& step : c.m_Steps)
    {
        if (step.m_Append)
            AppendErrorReportValue(index, "%s", step.m_Text.c_str());
        else
            SetErrorReportValue(index, "%s", step.m_Text.c_str());
    }
    EXPECT_EQ(ReadErrorReportValue(index), c.m_Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueWrites,
    testing::Values(ValueCase{"AppendWraps", 10, {{true, "abcdefgh"}, {true, "12345"}}, "defgh12345"},
                    ValueCase{"AppendFits", 10, {{true, "abc"}, {true, "def"}}, "abcdef"},
                    ValueCase{"AppendExactlyFull", 6, {{true, "abc"}, {true, "def"}}, "abcdef"},
                    ValueCase{"AppendAfterFull", 6, {{true, "abcdef"}, {true, "g"}}, "bcdefg"},
                    ValueCase{"AppendLongerThanCapacityKeepsHead", 4, {{true, "abcdefgh"}}, "abcd"},
                    ValueCase{"AppendManyWraps", 4, {{true, "ab"}, {true, "cd"}, {true, "ef"}, {true, "g"}}, "defg"},
                    ValueCase{"SetReplaces", 10, {{true, "abc"}, {false, "xy"}}, "xy"},
                    ValueCase{"SetCutToCapacity", 4, {{false, "abcdefgh"}}, "abcd"},
                    ValueCase{"SetExactlyFull", 4, {{false, "abcd"}}, "abcd"},
                    ValueCase{"AppendAfterSetFull", 4, {{false, "abcd"}, {true, "ef"}}, "cdef"},
                    ValueCase{"SetAfterWrapIsLinearAgain", 4, {{true, "abcdef"}, {false, "z"}, {true, "y"}}, "zy"},
                    ValueCase{"CapacityZeroStaysEmpty", 0, {{false, "abc"}, {true, "def"}}, ""}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.m_Label); });

TEST(CrashReportValues, NamesAreLookedUpAndRegisteredOnce)
{
    testsupport::AssertSink sink;
    const std::string name = UniqueName("GUIModuleLog");
    const int32_t index = RegisterErrorReportValue(name.c_str(), 400);
    ASSERT_GE(index, 0);
    EXPECT_EQ(GetErrorReportValueIndex(name.c_str()), index);
    SetErrorReportValue(name.c_str(), "%d-%s", 7, "x");
    AppendErrorReportValue(name.c_str(), "!");
    EXPECT_EQ(ReadErrorReportValue(index), "7-x!");
    EXPECT_EQ(sink.Count(), 0u);

    EXPECT_EQ(RegisterErrorReportValue(name.c_str(), 10), index);
    EXPECT_TRUE(sink.Contains("existingMapping == g_NameToIndexMap.end()"));
    EXPECT_EQ(GetErrorReportValueCapacity(index), 400) << "a second registration must not change the value";

    EXPECT_EQ(GetErrorReportValueIndex(UniqueName("NeverRegistered").c_str()), -1);
    EXPECT_TRUE(sink.Contains("existingMapping != g_NameToIndexMap.end()"));
    // Writes through an unknown name or index go nowhere.
    SetErrorReportValue(UniqueName("NeverRegistered").c_str(), "x");
    AppendErrorReportValue(-1, "x");
    SetErrorReportValue(1000000, "x");
    EXPECT_EQ(ReadErrorReportValue(-1), "");
}

class RecordingReport : public ErrorReportValueSink
{
public:
    void AddValue(const char* name, const std::string& text) override { m_Values[name] = text; }
    void AddAttachment(const char* name, const std::string& bytes) override { m_Attachments[name] = bytes; }
    std::map<std::string, std::string> m_Values;
    std::map<std::string, std::string> m_Attachments;
};

TEST(CrashReportValues, LargeValuesTravelAsAttachments)
{
    const std::string small = UniqueName("Small");
    const std::string limit = UniqueName("AtLimit");
    const std::string large = UniqueName("FPS_graph.txt");
    SetErrorReportValue(RegisterErrorReportValue(small.c_str(), 10), "small");
    SetErrorReportValue(RegisterErrorReportValue(limit.c_str(), 256), "at limit");
    const int32_t largeIndex = RegisterErrorReportValue(large.c_str(), 257);
    AppendErrorReportValue(largeIndex, "%s", std::string(300, 'a').c_str());
    AppendErrorReportValue(largeIndex, "tail");

    RecordingReport report;
    AddErrorReportValuesToReport(report);
    EXPECT_EQ(report.m_Values[small], "small");
    EXPECT_EQ(report.m_Values[limit], "at limit");
    EXPECT_EQ(report.m_Attachments.count(limit), 0u);
    ASSERT_EQ(report.m_Attachments.count(large), 1u);
    EXPECT_EQ(report.m_Attachments[large], std::string(253, 'a') + "tail");
    EXPECT_EQ(report.m_Values.count(large), 0u);
}

// The pool is shared by the whole process, so exhausting it happens in a child.
TEST(CrashReportValues, ExhaustedPoolGivesWhatIsLeft)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int32_t first = RegisterErrorReportValue("PoolFirst", 100000);
        const int32_t big = RegisterErrorReportValue("PoolBig", static_cast<int32_t>(k_ErrorReportValuePoolSize));
        const int32_t none = RegisterErrorReportValue("PoolNone", 16);
        int failures = 0;
        failures += GetErrorReportValueCapacity(first) != 100000;
        const int32_t bigCapacity = GetErrorReportValueCapacity(big);
        failures += !(bigCapacity > 0 && bigCapacity < static_cast<int32_t>(k_ErrorReportValuePoolSize) - 100000 + 1);
        failures += GetErrorReportValueCapacity(none) != 0;
        SetErrorReportValue(none, "text");
        AppendErrorReportValue(none, "text");
        failures += ReadErrorReportValue(none) != "";
        SetErrorReportValue(big, "%s", "fits");
        failures += ReadErrorReportValue(big) != "fits";
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed in the child";
}
} // namespace

#include "EngineCode/CoreLibraries/Core/CoreDebug/DbPrintFormat.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Keeps the text after the line prefix ("LEVEL: Category - ") of every line the log writes, except
// the assertion handler's own lines.
class CapturingAppender final : public zrDebugInternals::LogAppender
{
public:
    explicit CapturingAppender(std::vector<std::string>* lines) : m_Lines(lines) {}
    void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override
    {
        std::string line = text;
        if (line.find("Asserts - ") != std::string::npos)
            return;
        const size_t levelEnd = line.find("] ", line.find("[SGID:"));
        m_Lines->push_back(levelEnd == std::string::npos ? line : line.substr(levelEnd + 2));
    }
    void Flush() override {}

private:
    std::vector<std::string>* m_Lines;
};

class DbPrintFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbInit(0, false);
        dbSetEnabled(true);
        dbAddAppender(new CapturingAppender(&m_Lines));
    }
    void TearDown() override { dbShutdown(); }

    std::vector<std::string> m_Lines;
};

constexpr const char* k_TooMany =
    "boost::throw_exception: boost::too_many_args: format-string referred to fewer arguments than were passed";
constexpr const char* k_TooFew =
    "boost::throw_exception: boost::too_few_args: format-string referred to more arguments than were passed";
constexpr const char* k_BadFormat = "boost::throw_exception: boost::bad_format_string: format-string is ill-formed";

TEST_F(DbPrintFormatTest, RendersWithBoostAndLogsTheTextVerbatim)
{
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::string line;   // the line after its prefix
        std::string report; // "" when nothing may be reported
    };
    const int32_t e = dbCODEERROR;
    const int32_t sm = CodeName::ServiceManager;
    const std::vector<Case> cases = {
        {"no arguments: %% is one percent sign", [&] { dbPrintFormat(e, sm, "100%% done"); },
         "CODEERROR: ServiceManager - 100% done\n", ""},
        {"a directive brought in by an argument stays text", [&] { dbPrintFormat(e, sm, "name: %s", "%s%d%n"); },
         "CODEERROR: ServiceManager - name: %s%d%n\n", ""},
        {"single-precision number", [&] { dbPrintFormat(e, sm, "took %.2f ms", 1.5f); },
         "CODEERROR: ServiceManager - took 1.50 ms\n", ""},
        {"32-bit integer", [&] { dbPrintFormat(e, sm, "length %d", int32_t(-40000)); },
         "CODEERROR: ServiceManager - length -40000\n", ""},
        {"four texts",
         [&]
         {
             dbPrintFormat(e, sm, "%s: %s: Failed to initialize dependency %s. (Inherited from interface %s.)", "f",
                           "A", "B", "I");
         },
         "CODEERROR: ServiceManager - f: A: Failed to initialize dependency B. (Inherited from interface I.)\n", ""},
        {"numbered directives", [&] { dbPrintFormat(e, sm, "%2% before %1%", "one", "two"); },
         "CODEERROR: ServiceManager - two before one\n", ""},
        {"level and category are passed on", [&] { dbPrintFormat(dbCODEWARNING, CodeName::Server, "w"); },
         "CODEWARNING: Server - w\n", ""},
        {"a surplus argument is reported and left out", [&] { dbPrintFormat(e, sm, "no directive", "extra"); },
         "CODEERROR: ServiceManager - no directive\n", k_TooMany},
        {"a missing argument is reported and renders nothing", [&] { dbPrintFormat(e, sm, "%s and %s", "a"); },
         "CODEERROR: ServiceManager - a and \n", k_TooFew},
        {"an ill-formed format is reported and still written", [&] { dbPrintFormat(e, sm, "cut %"); },
         "CODEERROR: ServiceManager - cut %\n", k_BadFormat},
        {"a null format writes an empty message", [&] { dbPrintFormat(e, sm, nullptr); },
         "CODEERROR: ServiceManager - \n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Lines.clear();
        testsupport::AssertSink sink;
        c.call();
        ASSERT_EQ(m_Lines.size(), 1u);
        EXPECT_EQ(m_Lines[0], c.line);
        const auto reports = sink.Reports();
        if (c.report.empty())
        {
            EXPECT_TRUE(reports.empty()) << reports[0].expression;
        }
        else
        {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].expression, c.report);
            EXPECT_EQ(reports[0].flags, 1u);
        }
        // Consecutive equal lines would be folded by the log; keep them apart.
        dbPrintf(dbCODEERROR, CodeName::Main, "%s", c.name);
    }
}

TEST_F(DbPrintFormatTest, ASwitchedOffCallSiteFormatsNothing)
{
    int evaluated = 0;
    auto argument = [&]
    {
        ++evaluated;
        return "x";
    };
    testsupport::AssertSink sink;
    // INFO0 is below the log's threshold; after shutdown nothing is written at all.
    PAVO_DB_PRINT_FORMAT(dbINFO0, CodeName::ServiceManager, "no directive", argument());
    dbShutdown();
    PAVO_DB_PRINT_FORMAT(dbCODEERROR, CodeName::ServiceManager, "no directive", argument());
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(sink.Count(), 0u) << "a format object was built and checked";
    EXPECT_TRUE(m_Lines.empty());
}

TEST_F(DbPrintFormatTest, ASwitchedOnCallSiteWrites)
{
    PAVO_DB_PRINT_FORMAT(dbCODEERROR, CodeName::ServiceManager, "%s|%s", "a", "b");
    ASSERT_EQ(m_Lines.size(), 1u);
    EXPECT_EQ(m_Lines[0], "CODEERROR: ServiceManager - a|b\n");
}
} // namespace

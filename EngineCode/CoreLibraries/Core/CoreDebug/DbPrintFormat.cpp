#include "EngineCode/CoreLibraries/Core/CoreDebug/DbPrintFormat.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <string>

namespace dbprintformat_detail
{
namespace
{
// Where boost's own error hook would report: the library's description behind a fixed prefix.
void ReportLibraryError(const char* description)
{
    const std::string text = std::string("boost::throw_exception: ") + description;
    HandleAssert(text.c_str(), "EngineCode/CoreLibraries/Core/CoreDebug/DbPrintFormat", __LINE__, e_AssertSilent);
}
} // namespace

boost::format MakeFormat(const char* format)
{
    const char* text = format ? format : "";
    boost::format formatter;
    // Parsing with the checks on is the only way to learn that the text is ill-formed; a fresh
    // object with the checks off then renders what it can of the same text.
    formatter.exceptions(boost::io::all_error_bits);
    try
    {
        formatter.parse(text);
    }
    catch (const boost::io::format_error& error)
    {
        ReportLibraryError(error.what());
        formatter = boost::format();
        formatter.exceptions(boost::io::no_error_bits);
        formatter.parse(text);
    }
    formatter.exceptions(boost::io::no_error_bits);
    return formatter;
}

void Emit(int32_t level, int32_t category, boost::format& format, std::size_t argumentCount)
{
    const std::size_t expected = std::size_t(format.expected_args());
    if (argumentCount > expected)
        ReportLibraryError(boost::io::too_many_args(argumentCount, expected).what());
    else if (argumentCount < expected)
        ReportLibraryError(boost::io::too_few_args(argumentCount, expected).what());
    const std::string rendered = format.str();
    dbPrintf(level, category, "%s", rendered.c_str());
}
} // namespace dbprintformat_detail

#pragma once
// dbPrintFormat: log messages composed with boost's format syntax ("%s", "%d", "%1%").
//
// The text is rendered by boost::format and handed to dbPrintf as the only argument of "%s", so
// a percent sign that an argument brings in reaches the log unchanged. A format that cannot be
// parsed, or an argument count that differs from what the format expects, is reported through
// the assertion handler as "boost::throw_exception: <the library's description>" (flags 1) and
// the text is still written as the library renders it: surplus arguments are left out and a
// directive without an argument produces nothing.
//
// Any thread; no state of its own. Each call builds one format object and one string on the
// heap, so call sites ask dbShouldOutput first (PAVO_DB_PRINT_FORMAT does) and a message that is
// switched off costs neither formatting nor memory.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <boost/format.hpp>

#include <cstddef>
#include <cstdint>

namespace dbprintformat_detail
{
// A format object over `format` (null counts as empty) whose error bits are masked. A parse
// error is reported first.
boost::format MakeFormat(const char* format);
// Reports an argument count that differs from the format's directives, renders and logs.
void Emit(int32_t level, int32_t category, boost::format& format, std::size_t argumentCount);
} // namespace dbprintformat_detail

template <typename... Args> void dbPrintFormat(int32_t level, int32_t category, const char* format, const Args&... args)
{
    boost::format formatter = dbprintformat_detail::MakeFormat(format);
    (void)(formatter % ... % args);
    dbprintformat_detail::Emit(level, category, formatter, sizeof...(Args));
}

// The call-site form: nothing is evaluated, formatted or allocated unless the message would be
// written.
#define PAVO_DB_PRINT_FORMAT(level, category, ...)                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (dbShouldOutput((level), (category)))                                                                       \
            dbPrintFormat((level), (category), __VA_ARGS__);                                                           \
    } while (0)

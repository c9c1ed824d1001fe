#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOPathText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* k_CommandLineSource = "EngineCode/CoreLibraries/Core/Utils/CommandLine";
// Arguments this long or longer are never taken for existing paths.
constexpr size_t k_MaxExistingPathLength = 1020;
// What stands in a log line for the value of a secret option.
const std::string k_Hidden = "(hidden)";

// atoi's value, saturated instead of undefined when the number does not fit.
int32_t IntegerValue(const std::string& text)
{
    if (text.empty())
        return 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool NamesExistingPath(const char* argument)
{
    if (std::strlen(argument) >= k_MaxExistingPathLength)
        return false;
    return IOFile::PathExists(NormalizedPath(argument).c_str());
}

// Whether the argument starts an option rather than being a value.
bool StartsOption(const char* argument)
{
    // A "/" argument is a path here, never an option.
    return argument[0] == '-' && !NamesExistingPath(argument);
}
} // namespace

void CommandLine::Parse(const char* text, const char* delimiters)
{
    if (text == nullptr)
        text = "";
    if (delimiters == nullptr)
        delimiters = "";
    if (dbShouldOutput(dbINFO2, CodeName::Main))
        dbPrintf(dbINFO2, CodeName::Main, "%s",
                 ("Parsing command line: '" + HideSecretValues(text, delimiters) + "'").c_str());

    size_t length = std::strlen(text);
    if (length >= BufferSize)
    {
        HandleAssert("cmdLen < BufferSize\ncmd string too long - max 2048\n", k_CommandLineSource, __LINE__,
                     e_AssertSilent);
        if (dbShouldOutput(dbCODEWARNING, CodeName::Main))
            dbPrintf(dbCODEWARNING, CodeName::Main, "%s",
                     ("cmdline string from file too long (" + std::to_string(length) +
                      ") - max: " + std::to_string(BufferSize - 1) + " characters")
                         .c_str());
        length = BufferSize - 1;
    }

    m_ParseBuffer.assign(text, text + length);
    m_ParseBuffer.push_back('\0');
    m_ParsePieces.clear();
    char* cursor = nullptr;
    for (char* piece = strtok_r(m_ParseBuffer.data(), delimiters, &cursor);
         piece != nullptr && static_cast<int32_t>(m_ParsePieces.size()) < MaxParsedArgs;
         piece = strtok_r(nullptr, delimiters, &cursor))
        m_ParsePieces.push_back(piece);
    const int32_t count = static_cast<int32_t>(m_ParsePieces.size());
    m_ParsePieces.push_back(nullptr);
    SetFromArgs(m_ParsePieces.data(), count);
}

void CommandLine::SetFromArgs(char** argv, int32_t argc)
{
    m_Argc = argc;
    m_Argv = argv;
    if (argc > MAX_ARGS)
    {
        HandleAssert("cmd_argc <= MAX_ARGS", k_CommandLineSource, __LINE__, e_AssertSilent);
        argc = MAX_ARGS;
    }
    if (argv == nullptr || argc < 0)
        argc = 0;

    struct Pending
    {
        std::string name;
        std::string value;
    };
    std::vector<Pending> pending;
    for (int32_t index = 0; index < argc; ++index)
    {
        const char* argument = argv[index];
        if (argument == nullptr)
            break;
        if (StartsOption(argument))
            pending.push_back({argument + 1, std::string()});
        else if (!pending.empty())
            pending.back().value = argument;
    }
    for (const Pending& option : pending)
        SetArg(option.name, option.value);
}

void CommandLine::SetArg(const std::string& name, const std::string& value)
{
    if (dbShouldOutput(dbINFO2, CodeName::Main))
        dbPrintf(dbINFO2, CodeName::Main, "%s",
                 ("CommandLine::SetArg(" + name + ", " + (IsSecretOption(name) ? k_Hidden : value) + ")").c_str());
    Arg& arg = m_Args[name];
    arg.m_Value = value;
    arg.m_IntValue = IntegerValue(value);
}

bool CommandLine::IsSecretOption(const std::string& name)
{
    return name == "password";
}

std::string CommandLine::HideSecretValues(const std::string& text, const char* delimiters)
{
    const std::string cut = delimiters != nullptr ? delimiters : "";
    std::string out;
    out.reserve(text.size());
    bool hideNext = false;
    size_t position = 0;
    while (position < text.size())
    {
        const size_t start = text.find_first_not_of(cut, position);
        out.append(text, position, (start == std::string::npos ? text.size() : start) - position);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(text.find_first_of(cut, start), text.size());
        const std::string piece = text.substr(start, end - start);
        // The pieces are told apart as Parse does: an option starts with "-"; a value follows.
        const bool option = piece[0] == '-' && piece.size() > 1;
        if (hideNext && !option)
        {
            out += k_Hidden;
            hideNext = false;
        }
        else
        {
            out += piece;
            hideNext = option && IsSecretOption(piece.substr(1));
        }
        position = end;
    }
    return out;
}

void CommandLine::SetArg(const std::string& name)
{
    SetArg(name, std::string());
}

const CommandLine::Arg* CommandLine::Find(const std::string& name) const
{
    const auto found = m_Args.find(name);
    return found == m_Args.end() ? nullptr : &found->second;
}

const std::string& CommandLine::GetArg(const std::string& name) const
{
    static const std::string s_Empty;
    const Arg* arg = Find(name);
    return arg ? arg->m_Value : s_Empty;
}

std::string CommandLine::GetArg(const std::string& name, const std::string& defaultText) const
{
    const Arg* arg = Find(name);
    return arg ? arg->m_Value : defaultText;
}

int32_t CommandLine::GetArgInt(const std::string& name, int32_t defaultValue) const
{
    const Arg* arg = Find(name);
    return arg ? arg->m_IntValue : defaultValue;
}

void CommandLine::GetAll(std::vector<std::string>& names, std::vector<std::string>& values) const
{
    for (const auto& [name, arg] : m_Args)
    {
        names.push_back(name);
        values.push_back(arg.m_Value);
    }
}

#pragma once
// The program's arguments (or a command line given as one text) as a table of named options,
// each with a text value and its integer value.
//
// An argument starting with "-" starts an option named by the rest of the argument, unless it
// names an existing file or folder (then it is a value); an argument starting with "/" is a
// path on this platform and always a value. Every other argument is the value of the latest
// option; with several values the last one wins, and arguments before the first option are
// ignored. Names are case-sensitive.
//
// A plain object with no lock: one thread at a time. Parsing consults the file system.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CommandLine
{
public:
    static constexpr int32_t MAX_ARGS = 256;
    // Bytes of a one-text command line, its terminator included.
    static constexpr uint32_t BufferSize = 2048;
    // Pieces a one-text command line is cut into at most.
    static constexpr int32_t MaxParsedArgs = 64;

    struct Arg
    {
        std::string m_Value;
        // atoi of the text (saturated to the int32 range), 0 when the text is empty.
        int32_t m_IntValue = 0;
    };

    CommandLine() = default;
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Cuts `text` at any of `delimiters` (empty pieces skipped, at most 64 pieces) and records
    // the pieces as arguments. A text of 2048 bytes or more is reported and cut to 2047.
    void Parse(const char* text, const char* delimiters);
    // Records the options of `argc` arguments; more than 256 are reported and only the first
    // 256 examined. The vector is kept, not copied: it must outlive this object's use of it.
    void SetFromArgs(char** argv, int32_t argc);

    // Sets an option (an existing one is overwritten) and logs it at INFO2 in category Main; the
    // value of a secret option is logged as "(hidden)".
    void SetArg(const std::string& name, const std::string& value);
    void SetArg(const std::string& name);

    // The option's record, or null.
    const Arg* Find(const std::string& name) const;
    bool IsSet(const std::string& name) const { return Find(name) != nullptr; }
    // The option's text; a missing option gives a shared empty text.
    const std::string& GetArg(const std::string& name) const;
    std::string GetArg(const std::string& name, const std::string& defaultText) const;
    int32_t GetArgInt(const std::string& name, int32_t defaultValue) const;
    // Appends every option's name and text, in name order.
    void GetAll(std::vector<std::string>& names, std::vector<std::string>& values) const;

    // Options whose value is a credential ("password"): never logged, shown or stored in the
    // clear; their value stands as "(hidden)" wherever options are written out.
    static bool IsSecretOption(const std::string& name);
    // `text` (a one-text command line cut at `delimiters`) with the value of every secret option
    // replaced by "(hidden)".
    static std::string HideSecretValues(const std::string& text, const char* delimiters);

    int32_t GetArgc() const { return m_Argc; }
    char** GetArgv() const { return m_Argv; }

private:
    int32_t m_Argc = 0;
    char** m_Argv = nullptr;
    std::map<std::string, Arg> m_Args;
    // The pieces of the last Parse, which m_Argv then points into.
    std::vector<char> m_ParseBuffer;
    std::vector<char*> m_ParsePieces;
};

#pragma once
// Reading bug report documents back in tests: element texts, attachments decoded from their
// base64 lines, and a well-formedness check through xmllint; the loopback server that takes one
// uploaded report (needs PAVO_COREDEBUG_TESTS_DIR, the absolute path of this folder).

#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/Crypt/Base64.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace bugreporttest
{
// The build names the folder by its absolute path: __FILE__ may be relative to the build folder
// when the compiler cache rewrites paths.
inline std::string TestsFolder()
{
    return PAVO_COREDEBUG_TESTS_DIR;
}

// One run of the loopback server script: it takes one request, stores it in `out`, answers,
// and ends by itself (at the latest after its lifetime).
class LoopbackServer
{
public:
    LoopbackServer(const std::string& out, const std::string& options)
    {
        const std::string command = "python3 '" + TestsFolder() + "/BugReportServer.py' --out '" + out + "' " + options;
        m_Pipe = ::popen(command.c_str(), "r");
        char line[64] = {};
        if (m_Pipe != nullptr && std::fgets(line, sizeof(line), m_Pipe) != nullptr)
            m_Port = std::atoi(line);
    }
    ~LoopbackServer() { Wait(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_Port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_Port); }
    // Waits until the server has ended.
    void Wait()
    {
        if (m_Pipe != nullptr)
            ::pclose(m_Pipe);
        m_Pipe = nullptr;
    }

private:
    FILE* m_Pipe = nullptr;
    int m_Port = 0;
};

// The body of a stored request (after the blank line ending its header lines).
inline std::string RequestBody(const std::string& request)
{
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

inline std::string Document(const HTTPSubmit_c& report)
{
    std::string text;
    for (const HTTPSubmit_c::Part* part :
         {&report.GetHeader(), &report.GetDetails(), &report.GetAttachments(), &report.GetTrailer()})
        text.append(part->m_Data ? part->m_Data : "", part->m_Length);
    return text;
}

// The text between "<name>" and "</name>" (the first such element), or nothing.
inline std::optional<std::string> ElementText(const std::string& document, const std::string& name)
{
    const std::string open = "<" + name + ">";
    const size_t start = document.find(open);
    if (start == std::string::npos)
        return std::nullopt;
    const size_t end = document.find("</" + name + ">", start);
    if (end == std::string::npos)
        return std::nullopt;
    return document.substr(start + open.size(), end - start - open.size());
}

struct Attachment
{
    bool found = false;
    std::string openTag; // "<name ...>"
    std::string bytes;
    bool linesWellFormed = true; // every line at most 76 characters and ended by "\r\n"
};

// The attachment whose element is named `name` (attributes allowed), decoded.
inline Attachment FindAttachment(const std::string& document, const std::string& name)
{
    Attachment result;
    size_t start = document.find("<" + name + ">");
    if (start == std::string::npos)
        start = document.find("<" + name + " ");
    if (start == std::string::npos)
        return result;
    const size_t tagEnd = document.find('>', start);
    const size_t cdata = document.find("<![CDATA[", tagEnd);
    const size_t cdataEnd = document.find("]]>", cdata);
    if (tagEnd == std::string::npos || cdata == std::string::npos || cdataEnd == std::string::npos)
        return result;
    result.found = true;
    result.openTag = document.substr(start, tagEnd + 1 - start);
    const std::string text = document.substr(cdata + 9, cdataEnd - cdata - 9);
    for (size_t at = 0; at < text.size();)
    {
        const size_t lineEnd = text.find("\r\n", at);
        if (lineEnd == std::string::npos || lineEnd - at > 76 || lineEnd == at)
        {
            result.linesWellFormed = false;
            break;
        }
        at = lineEnd + 2;
    }
    IOBuffer decoded;
    if (!Base64Decode(text.data(), text.size(), decoded))
    {
        result.linesWellFormed = false;
        return result;
    }
    result.bytes.resize(decoded.GetSize());
    decoded.Seek(0, 0);
    decoded.Read(result.bytes.data(), result.bytes.size());
    return result;
}

// xmllint's verdict on the document ("" when it is well-formed, else its complaint).
inline std::string XmlLintErrors(const std::string& document, const std::string& folder)
{
    const std::string path = folder + "/lint.xml";
    {
        std::ofstream out(path, std::ios::binary);
        out << document;
    }
    const std::string command = "xmllint --noout '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "xmllint could not be started";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    if (status != 0 && output.empty())
        output = "xmllint failed";
    return output;
}
} // namespace bugreporttest

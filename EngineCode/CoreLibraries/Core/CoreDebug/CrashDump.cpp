#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashDump.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr size_t k_CallstackTextLimit = 65536;

bool ReadWholeFile(const char* path, std::vector<char>& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    char chunk[65536];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

struct ParsedDump
{
    CrashDumpHeader m_Header;
    std::vector<CodeModule> m_Modules;
};

// Stops at the first inconsistency: counts are bounded by the capacities and by the bytes left.
bool ParseDump(const std::vector<char>& bytes, ParsedDump& dump)
{
    if (bytes.size() < sizeof(CrashDumpHeader))
        return false;
    std::memcpy(&dump.m_Header, bytes.data(), sizeof(CrashDumpHeader));
    const CrashDumpHeader& header = dump.m_Header;
    if (std::memcmp(header.m_Magic, CrashDumpHeader::k_Magic, sizeof(header.m_Magic)) != 0)
        return false;
    if (header.m_FrameCount > CrashDumpHeader::k_MaxFrames || header.m_ModuleCount > CrashDumpHeader::k_MaxModules)
        return false;
    const size_t left = bytes.size() - sizeof(CrashDumpHeader);
    if (left / sizeof(CodeModule) < header.m_ModuleCount)
        return false;
    dump.m_Modules.resize(header.m_ModuleCount);
    if (header.m_ModuleCount > 0)
        std::memcpy(dump.m_Modules.data(), bytes.data() + sizeof(CrashDumpHeader),
                    sizeof(CodeModule) * header.m_ModuleCount);
    for (CodeModule& module : dump.m_Modules)
        module.m_Path[sizeof(module.m_Path) - 1] = '\0';
    return true;
}

using Text = unsigned long long;

void WriteExceptionLines(std::FILE* log, const CrashDumpHeader& header, ModuleSymbols& symbols)
{
    const uint64_t instruction = header.m_Registers[e_RegRip];
    const char* module = symbols.FindModulePath(instruction);
    // Signals without an exception code (SIGABRT) show their own number as the code.
    uint32_t code = header.m_ExceptionCode;
    const char* name = GetExceptionName(code);
    if (header.m_Signal == SIGABRT)
        name = "Abnormal program termination (SIGABRT).";
    if (code == 0)
        code = static_cast<uint32_t>(header.m_Signal);
    if (name == nullptr)
        name = sigdescr_np(header.m_Signal) ? sigdescr_np(header.m_Signal) : "Unknown signal";
    std::fprintf(log, "%s (0x%08X) in %s\r\n", name, code, module ? module : "<Unknown>");

    const Text address = header.m_FaultAddress;
    if (header.m_ExceptionCode == 0xC0000005u)
    {
        switch (header.m_AccessKind)
        {
        case e_AccessRead:
            std::fprintf(log, "Access violation reading from memory location 0x%016llX.\r\n", address);
            break;
        case e_AccessWrite:
            if (!header.m_FaultReadable)
                std::fprintf(log, "Access violation writing to memory location 0x%016llX.\r\n", address);
            else
                std::fprintf(log,
                             "Access violation writing to write-protected memory location 0x%016llX.\r\n"
                             "This could be a random memory overwrite happening.\r\n",
                             address);
            break;
        case e_AccessExecute:
            std::fprintf(log, "Data execution prevention violation at memory location 0x%016llX.\r\n", address);
            break;
        default:
            break;
        }
    }
}

void WriteRegisters(std::FILE* log, const CrashDumpHeader& header)
{
    const uint64_t* r = header.m_Registers;
    std::fprintf(log, "\r\n\r\nRegisters\r\n");
    std::fprintf(log, "RAX:%016llX\r\nRBX:%016llX\r\nRCX:%016llX\r\nRDX:%016llX\r\n", Text(r[e_RegRax]),
                 Text(r[e_RegRbx]), Text(r[e_RegRcx]), Text(r[e_RegRdx]));
    std::fprintf(log, "RSI:%016llX\r\nRDI:%016llX\r\n", Text(r[e_RegRsi]), Text(r[e_RegRdi]));
    std::fprintf(log, "R8 :%016llX\r\nR9 :%016llX\r\nR10:%016llX\r\nR11:%016llX\r\n", Text(r[e_RegR8]),
                 Text(r[e_RegR9]), Text(r[e_RegR10]), Text(r[e_RegR11]));
    std::fprintf(log, "R12:%016llX\r\nR13:%016llX\r\nR14:%016llX\r\nR15:%016llX\r\n", Text(r[e_RegR12]),
                 Text(r[e_RegR13]), Text(r[e_RegR14]), Text(r[e_RegR15]));
    std::fprintf(log, "RSP:%016llX\r\nRBP:%016llX\r\nRIP:%016llX\r\n", Text(r[e_RegRsp]), Text(r[e_RegRbp]),
                 Text(r[e_RegRip]));
    std::fprintf(log, "\r\n");
    const uint32_t* s = header.m_Segments;
    std::fprintf(log, "CS:%04X  DS:%04X  ES:%04X\r\n", s[0], s[1], s[2]);
    std::fprintf(log, "FS:%04X  GS:%04X  SS:%04X\r\n", s[3], s[4], s[5]);
    std::fprintf(log, "\r\nFlags:   %08X\r\nFPU Ctrl:%08X\r\n", header.m_Flags, header.m_FpuControl);
}

void WriteStack(std::FILE* log, const CrashDumpHeader& header)
{
    if (!header.m_StackReadable)
    {
        std::fprintf(log, "\r\n\r\nStack memory not accessible.");
        return;
    }
    std::fprintf(log, "\r\n\r\nStack from address 0x%016llX", Text(header.m_Registers[e_RegRsp]));
    for (uint32_t i = 0; i < CrashDumpHeader::k_StackWords; ++i)
    {
        if (i % 10 == 0)
            std::fprintf(log, "\r\n");
        std::fprintf(log, "%016llx ", Text(header.m_StackWords[i]));
    }
}

void WriteCallstack(std::FILE* log, const CrashDumpHeader& header, ModuleSymbols& symbols)
{
    std::fprintf(log, "\r\n\r\n\r\nCallstack\r\n");
    size_t used = 0;
    for (uint32_t i = 0; i < header.m_FrameCount; ++i)
    {
        char line[1024];
        const int32_t length = symbols.Describe(header.m_Frames[i], line, sizeof(line), e_CodeAddressFull);
        if (length < 0 || used + static_cast<size_t>(length) + 2 > k_CallstackTextLimit)
            break;
        std::fprintf(log, "%s\r\n", line);
        used += static_cast<size_t>(length) + 2;
    }
}
} // namespace

bool WriteCrashLogFromDump(const char* dumpPath, const char* logPath, MD5Digest* digest)
{
    std::vector<char> bytes;
    auto dump = std::make_unique<ParsedDump>();
    if (!ReadWholeFile(dumpPath, bytes) || !ParseDump(bytes, *dump))
        return false;
    std::FILE* log = std::fopen(logPath, "wb");
    if (log == nullptr)
        return false;
    ModuleSymbols symbols(dump->m_Modules.data(), static_cast<uint32_t>(dump->m_Modules.size()));
    WriteExceptionLines(log, dump->m_Header, symbols);
    WriteRegisters(log, dump->m_Header);
    WriteStack(log, dump->m_Header);
    WriteCallstack(log, dump->m_Header, symbols);
    if (digest != nullptr)
        *digest = CallstackDigest(dump->m_Header.m_Frames, dump->m_Header.m_FrameCount, symbols);
    const bool ok = !std::ferror(log);
    return std::fclose(log) == 0 && ok;
}

bool IsCrashDumpFile(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    auto header = std::make_unique<CrashDumpHeader>();
    const bool read = std::fread(header.get(), sizeof(CrashDumpHeader), 1, file) == 1;
    std::fclose(file);
    return read && std::memcmp(header->m_Magic, CrashDumpHeader::k_Magic, sizeof(header->m_Magic)) == 0 &&
           header->m_Signal != 0;
}

bool ProcessPendingCrashDump(MD5Digest* digest)
{
    if (::access("CrashLog.txt", F_OK) == 0 || !IsCrashDumpFile("MiniDump.dmp"))
        return false;
    return WriteCrashLogFromDump("MiniDump.dmp", "CrashLog.txt", digest);
}

#pragma once
// The compact crash dump ("MiniDump.dmp") that the crash handler writes from its signal handler,
// and the reporter that turns it into the symbolised "CrashLog.txt".
//
// Linux has no system minidump writer, so the dump is this program's own: a fixed header
// (signal, exception code, fault address, x86-64 registers, stack words, raw call stack)
// followed by the module map taken at start-up. All fields are fixed-width and little-endian;
// no pointer-sized field is stored.

#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"

#include <cstdint>

enum CrashRegister : uint32_t
{
    e_RegRax,
    e_RegRbx,
    e_RegRcx,
    e_RegRdx,
    e_RegRsi,
    e_RegRdi,
    e_RegR8,
    e_RegR9,
    e_RegR10,
    e_RegR11,
    e_RegR12,
    e_RegR13,
    e_RegR14,
    e_RegR15,
    e_RegRsp,
    e_RegRbp,
    e_RegRip,
    e_RegisterCount
};

// Kinds of memory access of an access violation; e_AccessUnknown adds no line to the log.
enum CrashAccessKind : uint32_t
{
    e_AccessRead = 0,
    e_AccessWrite = 1,
    e_AccessExecute = 8,
    e_AccessUnknown = 0xFFFFFFFFu,
};

struct CrashDumpHeader
{
    static constexpr char k_Magic[8] = {'P', 'A', 'V', 'O', 'D', 'M', 'P', '1'};
    static constexpr uint32_t k_StackWords = 30;
    static constexpr uint32_t k_MaxFrames = 256;
    static constexpr uint32_t k_MaxModules = 512;

    char m_Magic[8];
    int32_t m_Signal;
    int32_t m_SignalCode;
    uint32_t m_ExceptionCode;
    uint32_t m_AccessKind;
    uint64_t m_FaultAddress;
    uint32_t m_FaultReadable;
    uint32_t m_StackReadable;
    uint64_t m_Registers[e_RegisterCount];
    uint32_t m_Segments[6]; // CS, DS, ES, FS, GS, SS
    uint32_t m_Flags;
    uint32_t m_FpuControl;
    uint64_t m_StackWords[k_StackWords];
    uint32_t m_FrameCount;
    uint32_t m_ModuleCount;
    uint64_t m_Frames[k_MaxFrames];
};

// Writes "CrashLog.txt"-form text for the dump at `dumpPath` into `logPath`: the exception line
// with the module, the access line, registers, stack words and the symbolised call stack.
// False (and no file) when the dump cannot be read or is malformed. `digest`, when given, receives
// the call-stack digest of the crash (the bug report's unique id).
bool WriteCrashLogFromDump(const char* dumpPath, const char* logPath, MD5Digest* digest = nullptr);

// True when `path` holds a dump that a crash signal left. The dumps of a live process
// (WriteMiniDumpHere, used by assertions and the watchdog) share the file name but carry
// signal 0: they are no crash.
bool IsCrashDumpFile(const char* path);

// The next start's half of crash reporting: when the working directory holds a crash's
// "MiniDump.dmp" but no "CrashLog.txt" (the crash handler removes a stale one), writes
// "CrashLog.txt" from the dump. True when a log was written; `digest` as above.
bool ProcessPendingCrashDump(MD5Digest* digest = nullptr);

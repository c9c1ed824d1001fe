#pragma once
// Per-thread stack of named scopes. Entries live on the callers' stacks; the thread keeps only
// a pointer to the innermost one. Push and pop never allocate.

#include <cstdint>

struct ScopeStackEntry
{
    const char* m_Name = nullptr;
    const char* m_File = nullptr;
    int32_t m_Line = 0;
    int32_t m_Code = 0; // code name (CodeNameEnum.h)
    ScopeStackEntry* m_Outer = nullptr;
    const char* m_CachedPath = nullptr;

    void Push(int32_t code, const char* name, const char* file, int32_t line);
    void Pop();

    // Names from the innermost scope outwards joined by " <- "; "" with no open scope. The text
    // is interned and stays valid for the life of the process.
    static const char* GetCurrentPath();
    // Code of the innermost scope, 0 with none.
    static int32_t GetCurrentFlag();
    // Low byte of each code, innermost first, at most `length` bytes, then a zero byte.
    static void GetCurrentCodePath(char* buffer, uint32_t length);
};

// Pushes in its constructor and pops in its destructor.
class ScopeStackGuard
{
public:
    ScopeStackGuard(int32_t code, const char* name, const char* file, int32_t line)
    {
        m_Entry.Push(code, name, file, line);
    }
    ~ScopeStackGuard() { m_Entry.Pop(); }
    ScopeStackGuard(const ScopeStackGuard&) = delete;
    ScopeStackGuard& operator=(const ScopeStackGuard&) = delete;

private:
    ScopeStackEntry m_Entry;
};

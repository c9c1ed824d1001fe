#pragma once
// A byte stream over an operating-system file, and the engine's static file operations.
// Paths are UTF-8. With e_IOLiteralPath the name is used as given (relative to the current
// directory); without it the name is resolved along the engine's search paths (until search
// paths exist, such a name is used as a literal path too, without creating folders).

#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <string>

class IOFile : public IOBase
{
public:
    IOFile() = default;
    ~IOFile() override;
    IOFile(const IOFile&) = delete;
    IOFile& operator=(const IOFile&) = delete;

    // One of e_IORead and e_IOWrite must be set. Writing without e_IOCreate opens or creates
    // the file and positions at its end; e_IOWrite|e_IOCreate truncates. `errorOut` receives
    // the system error (errno) on failure when given.
    bool Open(const char* path, uint32_t flags, int32_t* errorOut = nullptr);
    bool Close();
    bool IsOpen() const { return m_Handle.Get() >= 0; }

    uint64_t Read(void* destination, uint64_t count) override;
    uint64_t Write(const void* source, uint64_t count) override;
    uint64_t GetSize() override;
    bool SetSize(uint64_t size) override;
    uint64_t Tell() override;
    bool Seek(int64_t distance, int32_t origin) override;

    // A path that does not resolve counts as deleted.
    static bool Delete(const char* path, uint32_t flags);
    // Creates the folder and any missing parents; true when it exists afterwards. Both '/' and
    // '\\' separate folders. Paths of 1000 characters or more are refused.
    static bool CreateDirectory(const char* path);

private:
    Handle m_Handle;
    std::string m_Path; // the opened path, for the failed-save message of Close
};

// "%s %s %d.txt" of the prefix, the local time as "%Y-%m-%d (%H%M)" and the creation tag.
std::string MakeDatedFileName(const char* prefix);

// Numbered backup copies of a file: "<path>.bak.<n>", n counting up from 1. The latest backup is
// the one with the largest number; a backup lies beside the file it was made of.

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace
{
constexpr const char* k_BackupInfix = ".bak.";
constexpr uint32_t k_ResolvedSize = 1024;

// The decimal prefix value of the text after the last ".bak." of `name`, capped at UINT32_MAX.
uint32_t BackupNumber(const char* name)
{
    // Names are matched ignoring case, like the search that found them.
    const char* found = nullptr;
    for (const char* at = ::strcasestr(name, k_BackupInfix); at != nullptr; at = ::strcasestr(at + 1, k_BackupInfix))
        found = at;
    if (found == nullptr)
        return 0;
    uint64_t number = 0;
    for (const char* digit = found + std::strlen(k_BackupInfix); *digit >= '0' && *digit <= '9'; ++digit)
    {
        number = number * 10 + static_cast<uint64_t>(*digit - '0');
        if (number >= UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(number);
}

std::string BackupName(const char* path, uint32_t number)
{
    return std::string(path) + k_BackupInfix + std::to_string(number);
}
} // namespace

uint32_t IOFile::FindLatestBackup(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    const std::string pattern = std::string(path) + k_BackupInfix + "*";
    // An absolute path lies under no search path: search it as given.
    const bool absolute = path[0] == '/' || path[0] == '\\';
    IOFileSearch search(pattern.c_str(), absolute ? uint32_t(e_IOLiteralPath) : 0u);
    uint32_t latest = 0;
    while (Search(search))
    {
        const uint32_t number = BackupNumber(GetFileName(search.GetFoundPath()).c_str());
        if (number > latest)
            latest = number;
    }
    return latest;
}

bool IOFile::CreateBackup(const char* path)
{
    char resolved[k_ResolvedSize];
    if (!Exists(path, 0) || !ResolvePath(resolved, sizeof(resolved), path, 0))
        return true;
    const uint32_t latest = FindLatestBackup(path);
    // The numbers are 32-bit: past the last one a backup would reuse a number.
    const std::string backup = BackupName(resolved, latest == UINT32_MAX ? 0 : latest + 1);
    if (latest == UINT32_MAX || !Copy(resolved, backup.c_str()))
    {
        dbPrintf(dbCODEWARNING, CodeName::IOFIle, "Failed to create backup %s of file %s", backup.c_str(), path);
        return false;
    }
    return true;
}

bool IOFile::DeleteBackup(const char* path)
{
    const uint32_t latest = FindLatestBackup(path);
    if (latest == 0)
        return false;
    const std::string backup = BackupName(path, latest);
    char resolved[k_ResolvedSize];
    if (!ResolvePath(resolved, sizeof(resolved), backup.c_str(), 0) || !Delete(resolved, e_IOLiteralPath) ||
        PathExists(resolved))
    {
        dbPrintf(dbCODEWARNING, CodeName::IOFIle, "Failed to delete backup %s of file %s", backup.c_str(), path);
        return false;
    }
    return true;
}

bool IOFile::RestoreBackup(const char* path)
{
    const uint32_t latest = FindLatestBackup(path);
    if (latest == 0)
        return false;
    const std::string backup = BackupName(path, latest);
    char resolved[k_ResolvedSize];
    bool moved = false;
    if (ResolvePath(resolved, sizeof(resolved), backup.c_str(), 0))
    {
        // The file goes back where its backup lies: the backup's name without ".bak.<n>".
        std::string target = resolved;
        const size_t infix = target.rfind(k_BackupInfix);
        if (infix != std::string::npos)
        {
            target.resize(infix);
            moved = Move(resolved, target.c_str());
        }
    }
    if (!moved)
    {
        dbPrintf(dbCODEWARNING, CodeName::IOFIle, "Failed to restore backup %s of file %s", backup.c_str(), path);
        return false;
    }
    return true;
}

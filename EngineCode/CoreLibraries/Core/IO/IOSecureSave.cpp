// The closing half of a secure save (the opening half is in IOFile::Open) and the backup copy
// it can keep of the replaced file.
//
// A secure save writes "<target>.tmp"; Close syncs it to disk and renames it over the target,
// so a reader sees either the whole old or the whole new file, and a crash at any moment leaves
// one of them on disk.

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFileInternal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace iofile_internal;

namespace
{
// Puts the finished temporary file in the target's place. Across mounts, where no rename is
// possible, the bytes are copied over the target instead (no longer all-or-nothing).
bool ReplaceTarget(const std::string& temporary, const std::string& target)
{
    if (::rename(temporary.c_str(), target.c_str()) == 0)
    {
        SyncParentFolder(target);
        return true;
    }
    if (errno != EXDEV || !CopyFileContents(temporary, target, false))
        return false;
    ::unlink(temporary.c_str());
    return true;
}

// The largest n of the "<name>.bak.<n>" files beside `path` (its decimal prefix), 0 when none.
uint64_t LatestBackupNumber(const std::string& path)
{
    const std::string folder = ParentOf(path);
    const std::string prefix = path.substr(folder.empty() ? 0 : folder.size() + 1) + ".bak.";
    DIR* dir = ::opendir(folder.empty() ? (path[0] == '/' ? "/" : ".") : folder.c_str());
    if (dir == nullptr)
        return 0;
    uint64_t latest = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        uint64_t number = 0;
        for (const char* digit = entry->d_name + prefix.size(); *digit >= '0' && *digit <= '9'; ++digit)
        {
            number = number * 10 + static_cast<uint64_t>(*digit - '0');
            if (number > UINT32_MAX)
                break;
        }
        if (number > latest)
            latest = number;
    }
    ::closedir(dir);
    return latest;
}
} // namespace

bool IOFile::BackupFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::string real = RealPath(path);
    struct stat info;
    if (::stat(real.c_str(), &info) != 0)
        return true;
    const uint64_t next = LatestBackupNumber(real) + 1;
    const std::string backup = real + ".bak." + std::to_string(next);
    if (next > UINT32_MAX || !CopyFileContents(real, backup))
    {
        dbPrintf(dbCODEWARNING, CodeName::IOFIle, "Failed to create backup %s of file %s", backup.c_str(),
                 real.c_str());
        return false;
    }
    return true;
}

bool IOFile::FinishSecureSave()
{
    const std::string temporary = m_RealPath + ".tmp";
    // The bytes must be on disk before the rename publishes them, or a crash could leave the
    // target renamed but empty.
    if (!HasError() && ::fsync(m_Handle.Get()) != 0)
    {
        SetLastStatus(StatusFromErrno(errno));
        SetError();
    }
    const int closeError = m_Handle.Close() == 0 ? errno : 0;
    if (closeError != 0 && !HasError())
    {
        SetLastStatus(StatusFromErrno(closeError));
        SetError();
    }
    if (HasError())
    {
        dbPrintf(dbCODEWARNING, CodeName::IOFIle, "%s",
                 ("Failed to save file " + m_RealPath + ".tmp" + ", deleting it.").c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    if ((m_Flags & e_IOKeepBackup) && !BackupFile(m_RealPath.c_str()))
        return false;
    if (!ReplaceTarget(temporary, m_RealPath))
    {
        dbPrintf(dbCODEWARNING, CodeName::IOFIle, "Failed to rename file %s to %s", temporary.c_str(),
                 m_RealPath.c_str());
        return false;
    }
    return true;
}

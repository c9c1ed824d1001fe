#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFileInternal.h"
#include "EngineCode/CoreLibraries/Core/IO/IOPathCase.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace
{
constexpr const char* k_IOFileSource = "EngineCode/CoreLibraries/Core/IO/IOFile.WinBase";
constexpr size_t k_MaxPathLength = 1024;
constexpr size_t k_MaxDirectoryPathLength = 1000;
constexpr uint32_t k_ResolvedPathSize = 1020; // resolved open paths hold at most 1019 characters

bool CreateDirectoryNormalized(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return true;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash != 0 && !CreateDirectoryNormalized(path.substr(0, slash)))
        return false;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
            return true;
        dbPrintf(dbCODEERROR, CodeName::IOFIle, "INFO: Failed to create directory: %s\n", path.c_str());
        return false;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    {
        dbPrintf(dbCODEERROR, CodeName::IOFIle, "INFO: Failed to create directory: %s\n", path.c_str());
        return false;
    }
    dbPrintf(dbINFO2, CodeName::IOFIle, "%s", ("INFO: Created directory: " + path + "\n").c_str());
    return true;
}

// Both paths normalised and on-disk spelled, the target's folder created; false when either
// path is too long.
bool PrepareTwoPaths(const char* existingPath, const char* newPath, std::string& from, std::string& to)
{
    if (existingPath == nullptr || newPath == nullptr || std::strlen(existingPath) >= k_MaxPathLength ||
        std::strlen(newPath) >= k_MaxPathLength)
        return false;
    from = iofile_internal::RealPath(existingPath);
    const std::string normalizedTarget = NormalizedPath(newPath);
    const std::string parent = iofile_internal::ParentOf(normalizedTarget);
    if (!parent.empty())
        IOFile::CreateDirectory(parent.c_str());
    to = iofile_internal::RealPath(newPath);
    return true;
}

bool StatPath(const char* path, struct stat& info)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    return ::stat(iofile_internal::RealPath(path).c_str(), &info) == 0;
}
} // namespace

namespace iofile_internal
{
uint32_t StatusFromErrno(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return e_IOStatusDiskFull;
    return e_IOStatusOther;
}

void WarnIfMasterThread(const char* function, const char* argument)
{
    if (!Thread::IsMasterThread() || !dbShouldOutput(dbCODEWARNING, CodeName::Main))
        return;
    const std::string text =
        std::string(function) + "(" + (argument ? argument : "") + ") is called on a master thread.";
    dbPrintf(dbCODEWARNING, CodeName::Main, "%s", text.c_str());
}

std::string RealPath(const char* path)
{
    return ResolvePathCase(NormalizedPath(path));
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool CopyFileContents(const std::string& from, const std::string& to, bool removeOnFailure)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat sourceInfo;
    struct stat targetInfo;
    if (::fstat(source, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
    {
        const int error = S_ISDIR(sourceInfo.st_mode) ? EISDIR : errno;
        ::close(source);
        errno = error;
        return false;
    }
    // Truncating the target first would destroy the source when both are the same file.
    if (::stat(to.c_str(), &targetInfo) == 0 && targetInfo.st_dev == sourceInfo.st_dev &&
        targetInfo.st_ino == sourceInfo.st_ino)
    {
        ::close(source);
        errno = EINVAL;
        return false;
    }
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, sourceInfo.st_mode & 07777);
    if (target < 0)
    {
        const int error = errno;
        ::close(source);
        errno = error;
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(source, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            const ssize_t put = ::write(target, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                if (put == 0)
                    errno = ENOSPC;
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    ok = ok && ::fchmod(target, sourceInfo.st_mode & 07777) == 0 && ::fsync(target) == 0;
    const int error = errno;
    ok = (::close(target) == 0) && ok;
    ::close(source);
    if (!ok)
    {
        if (removeOnFailure)
            ::unlink(to.c_str());
        errno = error;
    }
    return ok;
}

void SyncParentFolder(const std::string& path)
{
    std::string parent = ParentOf(path);
    if (parent.empty())
        parent = !path.empty() && path[0] == '/' ? "/" : ".";
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
}
} // namespace iofile_internal

using namespace iofile_internal;

IOFile::~IOFile()
{
    Close();
}

bool IOFile::Open(const char* path, uint32_t flags, int32_t* errorOut)
{
    WarnIfMasterThread("IOFile::Open", path);
    if ((flags & (e_IORead | e_IOWrite)) == 0)
        HandleAssert("(((nFlags) & (( (( uint32 )1 << ( 8 )) | (( uint32 )1 << ( 9 )) ))) != 0)", k_IOFileSource, 61,
                     e_AssertSilent);
    auto fail = [&](int error)
    {
        SetLastStatus(StatusFromErrno(error));
        if (errorOut)
            *errorOut = error;
        return false;
    };
    if (path == nullptr || path[0] == '\0')
        return fail(ENOENT);

    const bool writing = (flags & e_IOWrite) != 0;
    const bool reading = (flags & e_IORead) != 0;
    std::string resolved;
    if (flags & e_IOLiteralPath)
    {
        if (std::strlen(path) >= k_MaxPathLength)
            return fail(ENAMETOOLONG);
        resolved = NormalizedPath(path);
        const std::string parent = ParentOf(resolved);
        if (writing && !parent.empty())
            CreateDirectory(parent.c_str());
        resolved = ResolvePathCase(resolved);
    }
    else
    {
        char buffer[k_ResolvedPathSize];
        if (!ResolvePath(buffer, sizeof(buffer), path, flags))
            return fail(ENOENT);
        resolved = buffer;
    }

    Close();

    std::string openPath = resolved;
    const bool secure = writing && (flags & e_IOSecureSave);
    if (secure)
    {
        static constexpr const char* k_Suffix = ".tmp";
        if (resolved.size() + std::strlen(k_Suffix) + 1 >= k_MaxPathLength)
        {
            // A cut name could collide with another file: refuse instead.
            HandleAssert("sizeof( aBuf ) > 1 + strlen( aBuf ) + strlen( suffix )", k_IOFileSource, 119, e_AssertSilent);
            return fail(ENAMETOOLONG);
        }
        openPath = resolved + k_Suffix;
        if (!(flags & e_IOCreate) && !CopyFileContents(resolved, openPath))
        {
            const int error = errno;
            dbPrintf(dbCODEWARNING, CodeName::IOFIle, "Couldn't create secure mode preserving copy %s, errno %i\n",
                     openPath.c_str(), error);
            return fail(error);
        }
    }

    // No user-space buffering happens here: every Write is one write() call, so bytes reach the
    // kernel (and every other reader of the file) at once, which is what write-through asks.
    int openFlags = O_CLOEXEC;
    if (reading && writing)
        openFlags |= O_RDWR;
    else if (writing)
        openFlags |= O_WRONLY;
    else if (reading)
        openFlags |= O_RDONLY;
    else
        openFlags |= O_PATH; // no access requested: the file is only located
    if (writing)
        openFlags |= O_CREAT | ((flags & e_IOCreate) ? O_TRUNC : 0) | ((flags & e_IOAppendOnly) ? O_APPEND : 0);

    const int fd = ::open(openPath.c_str(), openFlags, 0666);
    if (fd < 0)
    {
        const int error = errno;
        if (secure)
            ::unlink(openPath.c_str());
        return fail(error);
    }
    if ((flags & e_IOExclusive) && !(openFlags & O_PATH) && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return fail(error);
    }
    if (!(openFlags & O_PATH))
        ::posix_fadvise(fd, 0, 0, (flags & e_IORandomAccess) ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);

    AddFlags(flags);
    m_Handle.Set(fd);
    m_Path = resolved;
    if (secure)
        m_RealPath = resolved;
    if (reading)
        AddFlags(e_IOStateRead);
    if (writing)
    {
        AddFlags(e_IOStateWrite);
        if (!(flags & e_IOCreate))
            ::lseek(fd, 0, SEEK_END);
    }
    return true;
}

bool IOFile::Adopt(int fd, const char* path, uint32_t flags)
{
    Close();
    if (fd < 0)
    {
        SetLastStatus(StatusFromErrno(EBADF));
        return false;
    }
    flags &= ~(e_IOSecureSave | e_IOKeepBackup);
    AddFlags(flags);
    m_Handle.Set(fd);
    m_Path = path != nullptr ? path : "";
    if (flags & e_IORead)
        AddFlags(e_IOStateRead);
    if (flags & e_IOWrite)
        AddFlags(e_IOStateWrite);
    return true;
}

bool IOFile::Close()
{
    bool result = true;
    if (IsOpen())
    {
        if ((m_Flags & e_IOSecureSave) && (m_Flags & e_IOStateWrite))
            result = FinishSecureSave();
        else
        {
            m_Handle.Close();
            if ((m_Flags & e_IOStateWrite) && HasError())
            {
                dbPrintf(dbCODEWARNING, CodeName::IOFIle, "%s", ("Failed to save file " + m_Path).c_str());
                result = false;
            }
        }
    }
    m_Path.clear();
    m_RealPath.clear();
    ClearFlags();
    return result;
}

uint64_t IOFile::Read(void* destination, uint64_t count)
{
    if (count != 0 && destination == nullptr)
    {
        HandleAssert("nBytes == 0 || pDest != 0", k_IOFileSource, 223, e_AssertSilent);
        SetError();
        return 0;
    }
    if (!(m_Flags & e_IOStateRead))
        HandleAssert("CanRead()", k_IOFileSource, 224, e_AssertSilent);
    if (!IsOpen())
    {
        SetError();
        return 0;
    }
    uint64_t done = 0;
    while (done < count)
    {
        const ssize_t got = ::read(m_Handle.Get(), static_cast<char*>(destination) + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            SetLastStatus(got == 0 ? e_IOStatusEndOfFile : StatusFromErrno(errno));
            SetError();
            break;
        }
        done += static_cast<uint64_t>(got);
    }
    return done;
}

uint64_t IOFile::Write(const void* source, uint64_t count)
{
    if (source == nullptr || count == 0 || !IsOpen())
    {
        SetError();
        return 0;
    }
    uint64_t done = 0;
    while (done < count)
    {
        const ssize_t put = ::write(m_Handle.Get(), static_cast<const char*>(source) + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            SetLastStatus(put == 0 ? e_IOStatusDiskFull : StatusFromErrno(errno));
            SetError();
            break;
        }
        done += static_cast<uint64_t>(put);
    }
    return done;
}

uint64_t IOFile::ReadAt(void* buffer, uint64_t offset, uint64_t count)
{
    if (count != 0 && buffer == nullptr)
    {
        HandleAssert("numBytes == 0 || buffer != 0", k_IOFileSource, 245, e_AssertSilent);
        SetError();
        return 0;
    }
    if (!(m_Flags & e_IOStateRead))
        HandleAssert("CanRead()", k_IOFileSource, 246, e_AssertSilent);
    if (!IsOpen() || offset > static_cast<uint64_t>(INT64_MAX))
    {
        SetError();
        return 0;
    }
    uint64_t done = 0;
    while (done < count)
    {
        const ssize_t got =
            ::pread(m_Handle.Get(), static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            SetLastStatus(got == 0 ? e_IOStatusEndOfFile : StatusFromErrno(errno));
            SetError();
            break;
        }
        done += static_cast<uint64_t>(got);
    }
    return done;
}

uint64_t IOFile::WriteAt(const void* buffer, uint64_t offset, uint64_t count)
{
    if (count != 0 && buffer == nullptr)
    {
        HandleAssert("numBytes == 0 || buffer != 0", k_IOFileSource, 308, e_AssertSilent);
        SetError();
        return 0;
    }
    if (!(m_Flags & e_IOStateWrite))
        HandleAssert("CanWrite()", k_IOFileSource, 309, e_AssertSilent);
    if (!IsOpen() || offset > static_cast<uint64_t>(INT64_MAX))
    {
        SetError();
        return 0;
    }
    uint64_t done = 0;
    while (done < count)
    {
        const ssize_t put = ::pwrite(m_Handle.Get(), static_cast<const char*>(buffer) + done, count - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            SetLastStatus(put == 0 ? e_IOStatusDiskFull : StatusFromErrno(errno));
            SetError();
            break;
        }
        done += static_cast<uint64_t>(put);
    }
    return done;
}

uint64_t IOFile::GetSize()
{
    struct stat info;
    if (!IsOpen() || ::fstat(m_Handle.Get(), &info) != 0)
    {
        SetError();
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}

bool IOFile::SetSize(uint64_t size)
{
    if (!IsOpen() || size > static_cast<uint64_t>(INT64_MAX) ||
        ::lseek(m_Handle.Get(), static_cast<off_t>(size), SEEK_SET) < 0 ||
        ::ftruncate(m_Handle.Get(), static_cast<off_t>(size)) != 0)
    {
        SetError();
        return false;
    }
    return true;
}

uint64_t IOFile::Tell()
{
    if (!IsOpen())
        return 0;
    const off_t position = ::lseek(m_Handle.Get(), 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool IOFile::Seek(int64_t distance, int32_t origin)
{
    static constexpr int k_Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!IsOpen() || origin < 0 || origin > 2)
        return false;
    return ::lseek(m_Handle.Get(), static_cast<off_t>(distance), k_Whence[origin]) >= 0;
}

bool IOFile::Delete(const char* path, uint32_t flags)
{
    char resolved[k_MaxPathLength];
    if (!ResolvePath(resolved, sizeof(resolved), path, flags & ~uint32_t(e_IOWrite)))
        return true;
    if (::unlink(resolved) == 0)
        return true;
    return errno == ENOENT || errno == ENOTDIR;
}

bool IOFile::CreateDirectory(const char* path)
{
    if (path == nullptr || std::strlen(path) >= k_MaxDirectoryPathLength)
    {
        dbPrintf(dbCODEERROR, CodeName::IOFIle, "INFO: Failed to create directory: %s\n", path ? path : "");
        return false;
    }
    return CreateDirectoryNormalized(RealPath(path));
}

bool IOFile::DeleteDirectoryContents(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::string folder = RealPath(path);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string child = prefix + name;
        struct stat info;
        if (::lstat(child.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            DeleteDirectory(child.c_str());
        else
            ::unlink(child.c_str());
    }
    ::closedir(dir);
    return true;
}

bool IOFile::DeleteDirectory(const char* path)
{
    if (!DeleteDirectoryContents(path))
        return false;
    return ::rmdir(RealPath(path).c_str()) == 0;
}

bool IOFile::Copy(const char* existingPath, const char* newPath)
{
    std::string from;
    std::string to;
    return PrepareTwoPaths(existingPath, newPath, from, to) && CopyFileContents(from, to);
}

bool IOFile::Move(const char* existingPath, const char* newPath)
{
    std::string from;
    std::string to;
    if (!PrepareTwoPaths(existingPath, newPath, from, to))
        return false;
    if (::rename(from.c_str(), to.c_str()) == 0)
    {
        SyncParentFolder(to);
        return true;
    }
    if (errno != EXDEV || !CopyFileContents(from, to))
        return false;
    SyncParentFolder(to);
    return ::unlink(from.c_str()) == 0;
}

bool IOFile::CreateHardLink(const char* newLinkPath, const char* existingPath)
{
    std::string link;
    std::string existing;
    if (!PrepareTwoPaths(existingPath, newLinkPath, existing, link))
        return false;
    struct stat linkInfo;
    struct stat existingInfo;
    // The file at the link path is deleted only when the link can be made, and never when it
    // is the existing file itself (that would remove its only name).
    if (::stat(existing.c_str(), &existingInfo) != 0 || S_ISDIR(existingInfo.st_mode))
        return false;
    if (::lstat(link.c_str(), &linkInfo) == 0 && linkInfo.st_dev == existingInfo.st_dev &&
        linkInfo.st_ino == existingInfo.st_ino)
        return true;
    Delete(link.c_str(), e_IOLiteralPath);
    return ::link(existing.c_str(), link.c_str()) == 0;
}

bool IOFile::PathExists(const char* path)
{
    struct stat info;
    return StatPath(path, info);
}

bool IOFile::DirectoryExists(const char* path)
{
    struct stat info;
    return path != nullptr && std::strlen(path) < k_MaxPathLength && StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool IOFile::DirectoryHasEntries(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    DIR* dir = ::opendir(RealPath(path).c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir))
    {
        // Every listing holds "." and ".."; only other names count.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool IOFile::IsAbsolutePath(const char* path)
{
    return path != nullptr && std::strlen(path) <= 260 && (path[0] == '/' || path[0] == '\\');
}

std::string IOFile::GetCurrentDirectory()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

bool IOFile::GetParentDirectory(const char* path, char* destination, uint32_t capacity)
{
    if (path == nullptr)
        HandleAssert("pName != nullptr", k_IOFileSource, 543, e_AssertSilent);
    if (destination == nullptr)
        HandleAssert("pDest != nullptr", k_IOFileSource, 544, e_AssertSilent);
    if (path == nullptr || destination == nullptr)
        return false;
    const char* last = std::strrchr(path, '/');
    const char* lastBackslash = std::strrchr(path, '\\');
    if (last == nullptr || (lastBackslash != nullptr && lastBackslash > last))
        last = lastBackslash;
    if (last == nullptr)
        return false;
    const size_t length = static_cast<size_t>(last - path);
    if (length + 1 > capacity)
        return false;
    std::memcpy(destination, path, length);
    destination[length] = '\0';
    return true;
}

uint64_t IOFile::GetFreeSpace(const char* path, uint32_t resolveFlags)
{
    char resolved[k_MaxPathLength];
    struct statvfs info;
    if (!ResolvePath(resolved, sizeof(resolved), path, resolveFlags) || ::statvfs(resolved, &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

uint64_t IOFile::GetFreeSpace(const char* folder)
{
    struct statvfs info;
    const std::string path = folder && folder[0] ? RealPath(folder) : std::string(".");
    if (::statvfs(path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

uint32_t IOFile::GetSectorSize(const char* folder)
{
    std::string path;
    if (folder == nullptr)
        HandleAssert("pDirName != 0", k_IOFileSource, 776, e_AssertSilent);
    else
        path = RealPath(folder);
    struct stat info;
    while (!path.empty() && ::stat(path.c_str(), &info) != 0)
    {
        const std::string parent = ParentOf(path);
        if (parent.empty())
        {
            HandleAssert("false", k_IOFileSource, 787, e_AssertSilent);
            path.clear();
            break;
        }
        path = parent;
    }
    // Fallback for the reported cases: the volume of the current directory.
    if (path.empty())
        path = ".";
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0)
        return 512;
    return static_cast<uint32_t>(volume.f_bsize);
}

int64_t IOFile::GetModificationTime(const char* path)
{
    struct stat info;
    if (!StatPath(path, info))
        return 0;
    return static_cast<int64_t>(info.st_mtim.tv_sec);
}

bool IOFile::SetModificationTime(const char* path, uint32_t fileTimeLow, uint32_t fileTimeHigh)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    constexpr uint64_t k_TicksPerSecond = 10000000;
    constexpr int64_t k_SecondsFrom1601To1970 = 11644473600;
    const uint64_t fileTime = (uint64_t(fileTimeHigh) << 32) | fileTimeLow;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(static_cast<int64_t>(fileTime / k_TicksPerSecond) - k_SecondsFrom1601To1970);
    times[1].tv_nsec = static_cast<long>((fileTime % k_TicksPerSecond) * 100);
    const std::string real = RealPath(path);
    struct stat info;
    // An existing file only: setting times never creates anything, and folders are not files.
    if (::stat(real.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return ::utimensat(AT_FDCWD, real.c_str(), times, 0) == 0;
}

std::string MakeDatedFileName(const char* prefix)
{
    const time_t now = ::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d (%H%M)", &local);
    char name[1024];
    std::snprintf(name, sizeof(name), "%s %s %d.txt", prefix ? prefix : "", stamp, static_cast<int>(GetCreationTag()));
    return name;
}

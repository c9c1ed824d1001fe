#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace
{
constexpr const char* k_IOFileSource = "EngineCode/CoreLibraries/Core/IO/IOFile.WinBase";
constexpr size_t k_MaxPathLength = 1024;
constexpr size_t k_MaxDirectoryPathLength = 1000;

uint32_t StatusFromErrno(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return e_IOStatusDiskFull;
    return e_IOStatusOther;
}

// Engine paths may use either separator; this platform's is '/'. Runs of separators collapse.
std::string NormalizeSeparators(const char* path)
{
    std::string result;
    result.reserve(std::strlen(path));
    for (const char* c = path; *c != '\0'; ++c)
    {
        const char character = *c == '\\' ? '/' : *c;
        if (character == '/' && !result.empty() && result.back() == '/')
            continue;
        result.push_back(character);
    }
    return result;
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool CreateDirectoryNormalized(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return true;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash != 0 && !CreateDirectoryNormalized(path.substr(0, slash)))
        return false;
    if (PathExists(path))
        return true;
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    {
        dbPrintf(dbCODEERROR, CodeName::IOFIle, "INFO: Failed to create directory: %s\n", path.c_str());
        return false;
    }
    dbPrintf(dbINFO2, CodeName::IOFIle, "%s", ("INFO: Created directory: " + path + "\n").c_str());
    return true;
}
} // namespace

IOFile::~IOFile()
{
    Close();
}

bool IOFile::Open(const char* path, uint32_t flags, int32_t* errorOut)
{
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
    if (std::strlen(path) >= k_MaxPathLength)
        return fail(ENAMETOOLONG);

    const std::string resolved = NormalizeSeparators(path);
    const bool writing = (flags & e_IOWrite) != 0;
    const bool reading = (flags & e_IORead) != 0;
    if ((flags & e_IOLiteralPath) && writing)
    {
        const size_t slash = resolved.rfind('/');
        if (slash != std::string::npos && slash != 0)
            CreateDirectory(resolved.substr(0, slash).c_str());
    }

    Close();
    AddFlags(flags);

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
        openFlags |= O_CREAT | ((flags & e_IOCreate) ? O_TRUNC : 0);

    const int fd = ::open(resolved.c_str(), openFlags, 0666);
    if (fd < 0)
        return fail(errno);
    m_Handle.Set(fd);
    m_Path = resolved;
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

bool IOFile::Close()
{
    bool result = true;
    if (IsOpen())
    {
        m_Handle.Close();
        if ((m_Flags & e_IOStateWrite) && HasError())
        {
            dbPrintf(dbCODEWARNING, CodeName::IOFIle, "%s", ("Failed to save file " + m_Path).c_str());
            result = false;
        }
    }
    m_Path.clear();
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

bool IOFile::Delete(const char* path, uint32_t /*flags*/)
{
    if (path == nullptr || path[0] == '\0')
        return true;
    const std::string resolved = NormalizeSeparators(path);
    if (::unlink(resolved.c_str()) == 0)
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
    return CreateDirectoryNormalized(NormalizeSeparators(path));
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

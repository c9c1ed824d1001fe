#include "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/LoginCache.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace KorvoNet_n
{
namespace
{
// A record holds a name and a password: anything larger is not one of ours.
constexpr size_t k_MaxFileBytes = 64 * 1024;

class RefusingSealer final : public LoginCacheSealer
{
public:
    std::optional<std::string> Seal(const std::string&) override
    {
        Report();
        return std::nullopt;
    }
    std::optional<std::string> Unseal(const std::string&) override
    {
        Report();
        return std::nullopt;
    }

private:
    static void Report()
    {
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true))
            dbPrintf(dbINFO2, CodeName::Client, "%s",
                     "LoginCache: the per-user data protection is not there yet; the login cache is not used.\n");
    }
};

RefusingSealer g_RefusingSealer;
LoginCacheSealer* g_pSealer = &g_RefusingSealer;
std::string g_Directory;

void PutUInt32(std::string& out, uint32_t value)
{
    for (int32_t shift = 0; shift < 32; shift += 8)
        out += char((value >> shift) & 0xFFu);
}

bool GetUInt32(const std::string& bytes, size_t& offset, uint32_t& value)
{
    if (bytes.size() - offset < 4)
        return false;
    value = 0;
    for (int32_t index = 0; index < 4; ++index)
        value |= uint32_t(static_cast<unsigned char>(bytes[offset + size_t(index)])) << (8 * index);
    offset += 4;
    return true;
}

bool GetText(const std::string& bytes, size_t& offset, std::string& text)
{
    uint32_t length = 0;
    if (!GetUInt32(bytes, offset, length) || length > bytes.size() - offset)
        return false;
    text.assign(bytes, offset, length);
    offset += length;
    return true;
}

bool ReadWhole(const std::string& path, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char buffer[4096];
    bool ok = true;
    while (true)
    {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 || bytes.size() + size_t(got) > k_MaxFileBytes)
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    close(fd);
    return ok;
}
} // namespace

std::string LoginCache::Encode(const LoginCacheRecord& record)
{
    std::string out;
    PutUInt32(out, uint32_t(record.m_UserName.size()));
    out += record.m_UserName;
    PutUInt32(out, uint32_t(record.m_Password.size()));
    out += record.m_Password;
    PutUInt32(out, record.m_LoginKind);
    return out;
}

std::optional<LoginCacheRecord> LoginCache::Decode(const std::string& bytes)
{
    LoginCacheRecord record;
    size_t offset = 0;
    if (!GetText(bytes, offset, record.m_UserName) || !GetText(bytes, offset, record.m_Password) ||
        !GetUInt32(bytes, offset, record.m_LoginKind) || offset != bytes.size())
        return std::nullopt;
    return record;
}

bool LoginCache::Save(const LoginCacheRecord& record)
{
    if (record.m_UserName.empty() || record.m_Password.empty())
        return false;
    const std::optional<std::string> sealed = g_pSealer->Seal(Encode(record));
    if (!sealed)
        return false;
    // Only the user may read the file, sealed or not.
    const int fd = open(GetPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < sealed->size())
    {
        const ssize_t put = write(fd, sealed->data() + written, sealed->size() - written);
        if (put <= 0)
            break;
        written += size_t(put);
    }
    close(fd);
    if (written != sealed->size())
    {
        unlink(GetPath().c_str());
        return false;
    }
    return true;
}

std::optional<LoginCacheRecord> LoginCache::Consume()
{
    const std::string path = GetPath();
    struct stat info
    {
    };
    if (lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    std::string sealed;
    const bool read = S_ISREG(info.st_mode) && ReadWhole(path, sealed);
    // Consumed whatever it holds: a cache is used at most once.
    unlink(path.c_str());
    if (!read)
        return std::nullopt;
    const std::optional<std::string> plain = g_pSealer->Unseal(sealed);
    if (!plain)
        return std::nullopt;
    return Decode(*plain);
}

void LoginCache::SetSealer(LoginCacheSealer* sealer)
{
    g_pSealer = sealer != nullptr ? sealer : &g_RefusingSealer;
}

void LoginCache::SetDirectory(const std::string& directory)
{
    g_Directory = directory;
}

std::string LoginCache::GetPath()
{
    if (g_Directory.empty())
        return k_FileName;
    return g_Directory + "/" + k_FileName;
}
} // namespace KorvoNet_n

#pragma once
// The login cache "cache.login": the user name, password and login kind kept across one restart
// of the client (the patcher's self-update). The record (user name length uint32, user name
// bytes, password length uint32, password bytes, login kind uint32; integers little-endian) is
// only ever written sealed and unsealed after reading, through the one sealing interface
// (`LoginCacheSealer`): the file never holds a password in clear.
//
// Narrow interface: the per-user data protection that seals the record arrives with the session.
// Until then the installed sealer refuses (it says once that it is not there yet): Save writes
// nothing and Consume deletes a cache it cannot open, so no credentials linger in the folder.
// Tests and the session install a sealer with SetSealer.
//
// Threads: the frame thread (the login window and flow control).

#include <cstdint>
#include <optional>
#include <string>

namespace KorvoNet_n
{
struct LoginCacheRecord
{
    std::string m_UserName;
    std::string m_Password;
    uint32_t m_LoginKind = 0;
};

// Seals and unseals the record for the current user. Both answer nothing when they cannot.
class LoginCacheSealer
{
public:
    virtual ~LoginCacheSealer() = default;
    virtual std::optional<std::string> Seal(const std::string& plain) = 0;
    virtual std::optional<std::string> Unseal(const std::string& sealed) = 0;
};

class LoginCache
{
public:
    // The file name on the engine's paths.
    static constexpr const char* k_FileName = "cache.login";

    // Writes the record (create and truncate) when both texts are not empty and the sealer seals
    // it. Answers whether the file was written.
    static bool Save(const LoginCacheRecord& record);
    // When the cache exists: reads it, deletes it (also when it cannot be read) and answers the
    // unsealed record; nothing otherwise or when the contents are not a whole record.
    static std::optional<LoginCacheRecord> Consume();

    // The record's plain bytes and their strict reader (a reader of outside bytes: lengths are
    // bounded by the bytes left, and trailing bytes are refused).
    static std::string Encode(const LoginCacheRecord& record);
    static std::optional<LoginCacheRecord> Decode(const std::string& bytes);

    // Installs the sealer (the caller keeps ownership; null restores the refusing one).
    static void SetSealer(LoginCacheSealer* sealer);
    // Where the cache lives (default: the current folder, i.e. the client's documents folder
    // after start-up). Tests point it into their own folder.
    static void SetDirectory(const std::string& directory);
    static std::string GetPath();
};
} // namespace KorvoNet_n

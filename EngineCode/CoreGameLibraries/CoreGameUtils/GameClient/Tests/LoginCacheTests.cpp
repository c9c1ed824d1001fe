#include "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/LoginCache.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

using KorvoNet_n::LoginCache;
using KorvoNet_n::LoginCacheRecord;

namespace
{
// A reversible stand-in for the per-user protection: the sealed form must differ from the plain
// record, so a password in clear in the file shows as a failure.
class TestSealer final : public KorvoNet_n::LoginCacheSealer
{
public:
    std::optional<std::string> Seal(const std::string& plain) override
    {
        std::string out = "SEAL";
        for (char c : plain)
            out += char(c ^ 0x5A);
        return out;
    }
    std::optional<std::string> Unseal(const std::string& sealed) override
    {
        if (sealed.compare(0, 4, "SEAL") != 0)
            return std::nullopt;
        std::string out;
        for (size_t index = 4; index < sealed.size(); ++index)
            out += char(sealed[index] ^ 0x5A);
        return out;
    }
};

class LoginCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { LoginCache::SetDirectory(m_Dir.Path()); }
    void TearDown() override
    {
        LoginCache::SetSealer(nullptr);
        LoginCache::SetDirectory("");
    }
    bool CacheExists() const { return access(LoginCache::GetPath().c_str(), F_OK) == 0; }
    void WriteRaw(const std::string& bytes) const { std::ofstream(LoginCache::GetPath(), std::ios::binary) << bytes; }

    testsupport::TempDir m_Dir;
    TestSealer m_Sealer;
};
} // namespace

TEST_F(LoginCacheTest, RecordLayoutIsLittleEndianLengthsThenKind)
{
    const std::string bytes = LoginCache::Encode({"ab", "xyz", 2});
    const std::string expected("\x02\x00\x00\x00"
                               "ab"
                               "\x03\x00\x00\x00"
                               "xyz"
                               "\x02\x00\x00\x00",
                               17);
    EXPECT_EQ(bytes, expected);
    const auto back = LoginCache::Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_UserName, "ab");
    EXPECT_EQ(back->m_Password, "xyz");
    EXPECT_EQ(back->m_LoginKind, 2u);
}

TEST_F(LoginCacheTest, DecodeRefusesEveryBrokenRecord)
{
    const std::string whole = LoginCache::Encode({"name", "secret", 0});
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut in the kind", whole.substr(0, whole.size() - 1)},
        {"cut in the password", whole.substr(0, 10)},
        {"trailing byte", whole + "x"},
        {"name length beyond the end", std::string("\xff\xff\xff\xff", 4) + "abc"},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(LoginCache::Decode(bytes)) << name;
}

TEST_F(LoginCacheTest, SavedCacheIsSealedPrivateAndConsumedOnce)
{
    LoginCache::SetSealer(&m_Sealer);
    ASSERT_TRUE(LoginCache::Save({"player", "hunter2", 2}));
    struct stat info
    {
    };
    ASSERT_EQ(stat(LoginCache::GetPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string onDisk = testsupport::ReadWholeFile(LoginCache::GetPath());
    EXPECT_EQ(onDisk.find("hunter2"), std::string::npos);

    const auto record = LoginCache::Consume();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_UserName, "player");
    EXPECT_EQ(record->m_Password, "hunter2");
    EXPECT_EQ(record->m_LoginKind, 2u);
    EXPECT_FALSE(CacheExists());
    EXPECT_FALSE(LoginCache::Consume());
}

TEST_F(LoginCacheTest, SaveWritesNothingWithoutBothTexts)
{
    LoginCache::SetSealer(&m_Sealer);
    EXPECT_FALSE(LoginCache::Save({"", "pw", 0}));
    EXPECT_FALSE(LoginCache::Save({"name", "", 0}));
    EXPECT_FALSE(CacheExists());
}

TEST_F(LoginCacheTest, UnreadableCacheIsDeletedAndGivesNothing)
{
    // A foreign file, and a record the default sealer cannot open: neither is used, both go.
    LoginCache::SetSealer(&m_Sealer);
    WriteRaw("not sealed at all");
    EXPECT_FALSE(LoginCache::Consume());
    EXPECT_FALSE(CacheExists());

    WriteRaw(*m_Sealer.Seal(LoginCache::Encode({"a", "b", 0})));
    LoginCache::SetSealer(nullptr);
    EXPECT_FALSE(LoginCache::Consume());
    EXPECT_FALSE(CacheExists());
}

TEST_F(LoginCacheTest, WithoutTheProtectionNothingIsWritten)
{
    EXPECT_FALSE(LoginCache::Save({"player", "hunter2", 2}));
    EXPECT_FALSE(CacheExists());
}

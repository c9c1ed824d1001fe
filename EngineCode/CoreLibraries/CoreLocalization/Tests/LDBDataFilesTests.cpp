#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <vector>

using namespace ldbtest;

namespace
{
const std::vector<Text> k_Texts = {{1, "one", 0x2}, {2, "two"}, {3, ""}};

struct LoadCase
{
    const char* m_Name;
    std::function<void(std::string&)> m_Corrupt;
    int32_t m_Status;
    bool m_TextsKept;
};

const std::vector<LoadCase> k_LoadCases = {
    {"good", [](std::string&) {}, 0, true},
    {"version 1", [](std::string& b) { b[3] = '1'; }, 7, false},
    {"no header", [](std::string& b) { b[0] = 'X'; }, 8, false},
    {"category 0", [](std::string& b) { PutUInt32(b, 4, 0); }, 2, false},
    {"digest mismatch", [](std::string& b) { b[k_CategoryDataOffset] ^= 1; }, 2, false},
    {"data size beyond the bytes", [](std::string& b) { PutUInt32(b, k_CategoryDataSizeOffset, 0xFFFFFFF0u); }, 2,
     false},
    {"offset beyond the area",
     [](std::string& b)
     {
         const size_t table = k_CategoryDataOffset + GetUInt32(b, k_CategoryDataSizeOffset);
         PutUInt32(b, table + 16 + 8, 100);
     },
     5, false},
    {"offset plus length beyond the area",
     [](std::string& b)
     {
         const size_t table = k_CategoryDataOffset + GetUInt32(b, k_CategoryDataSizeOffset);
         PutUInt32(b, table + 16 + 12, 0xFFFFFFFFu);
     },
     5, false},
    {"table truncated", [](std::string& b) { b.resize(b.size() - 20); }, 3, true},
    {"huge text count", [](std::string& b) { PutUInt32(b, k_CategoryCountOffset, 0xFFFFFFFFu); }, 3, true},
};

class LoadBufferTest : public LDBTest, public ::testing::WithParamInterface<LoadCase>
{
};
} // namespace

TEST_P(LoadBufferTest, StatusAndTexts)
{
    std::string bytes = MakeCategory(42, 0, k_Texts);
    GetParam().m_Corrupt(bytes);
    EXPECT_EQ(Load(bytes), GetParam().m_Status);
    EXPECT_EQ(DB().m_Entries.count({42, 1}) == 1, GetParam().m_TextsKept);
    EXPECT_EQ(DB().m_DataBlocks.size(), GetParam().m_TextsKept ? 1u : 0u);
    if (GetParam().m_TextsKept)
    {
        EXPECT_EQ(Raw(42, 1), "one");
        EXPECT_EQ(DB().m_Entries.at({42, 1}).m_Flags, 0x2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadBufferTest, ::testing::ValuesIn(k_LoadCases),
                         [](const auto& info)
                         {
                             std::string name = info.param.m_Name;
                             for (char& c : name)
                             {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST_F(LDBTest, TruncatedTableStoresTheZeroRecordAsInstanceZero)
{
    std::string bytes = MakeCategory(42, 0, k_Texts);
    bytes.resize(bytes.size() - 16); // the last record is gone
    EXPECT_EQ(Load(bytes), 3);
    EXPECT_EQ(Raw(42, 2), "two");
    ASSERT_EQ(DB().m_Entries.count({42, 0}), 1u);
    EXPECT_EQ(Raw(42, 0), "one"); // offset 0: the text at the start of the data area
    EXPECT_EQ(DB().m_Entries.at({42, 0}).m_Flags, 0u);
}

TEST_F(LDBTest, RecordAtTheEndOfTheAreaWithLengthZeroIsAccepted)
{
    std::string bytes = MakeCategory(42, 0, {{1, "abc"}});
    const uint32_t dataSize = GetUInt32(bytes, k_CategoryDataSizeOffset);
    PutUInt32(bytes, k_CategoryDataOffset + dataSize + 8, dataSize);
    PutUInt32(bytes, k_CategoryDataOffset + dataSize + 12, 0);
    EXPECT_EQ(Load(bytes), 0);
    EXPECT_EQ(Raw(42, 1), "");
}

TEST_F(LDBTest, TextWithoutTerminatorEndsInsideItsBlock)
{
    // The data area's last text has no zero byte: it must end at the area, not run beyond.
    std::string bytes = MakeCategory(42, 0, {{1, "abc"}});
    bytes[k_CategoryDataOffset + 3] = 'd';
    const MD5Digest digest = MD5Hash(bytes.data() + k_CategoryDataOffset, 4).GetDigest();
    bytes.replace(k_CategoryDataOffset - 16, 16, reinterpret_cast<const char*>(digest.Data()), 16);
    PutUInt32(bytes, k_CategoryDataOffset + 4 + 12, 4);
    ASSERT_EQ(Load(bytes), 0);
    EXPECT_EQ(Raw(42, 1), "abcd");
    EXPECT_EQ(DB().m_Entries.at({42, 1}).m_Format.BuildString(), "abcd");
}

// ---------------------------------------------------------------------------------------------
// LoadCategory: sources, their order and the repair of bad data

namespace
{
class FakeResourceManager : public ResourceManager
{
public:
    bool HasSources() override { return m_HasSources; }
    Ptr<RDBObject> LoadResourceSync(const ResourceId& id, ResourceLoader*, uint32_t flags) override
    {
        m_Requested.push_back(id);
        m_LastFlags = flags;
        if (m_Bytes.empty())
        {
            return nullptr;
        }
        auto* object = new Object();
        object->Fill(m_Bytes);
        return ptr_new_cast<RDBObject>(object);
    }
    bool DeleteLocalResource(const ResourceId& id) override
    {
        m_Deleted.push_back(id);
        return true;
    }

    struct Object : RDBDataObject
    {
        void Fill(const std::string& bytes) { m_Data.Write(bytes.data(), bytes.size()); }
    };

    bool m_HasSources = true;
    std::string m_Bytes;
    std::vector<ResourceId> m_Requested;
    std::vector<ResourceId> m_Deleted;
    uint32_t m_LastFlags = 0;
};

class LoadCategoryTest : public LDBTest
{
protected:
    void SetUp() override
    {
        LDBTest::SetUp();
        DistributedValue_c::Define(String("tdbc_override"), Variant(false), false);
        DistributedValue_c::SetDValue(String("tdbc_override"), Variant(false));
        DB().m_RootPath = String(m_Dir.Path() + "/");
        LanguageEntry en;
        en.m_Code = "en";
        en.m_CategoryResources[42] = 4242;
        UseLanguage(en);
    }
    void TearDown() override
    {
        DistributedValue_c::SetDValue(String("tdbc_override"), Variant(false));
        LDBTest::TearDown();
    }
    std::string LocalPath() const { return m_Dir.Path() + "/text/en/00000042.tdbc"; }
    std::string Header() const
    {
        std::string header(12, '\0');
        PutUInt32(header, 0, 1030002);
        return header;
    }

    testsupport::TempDir m_Dir;
    FakeResourceManager m_Rdb;
};
} // namespace

TEST_F(LoadCategoryTest, GoodLocalFileLoadsWithoutResourceDatabase)
{
    WriteFile(LocalPath(), MakeCategory(42, 0, {{1, "local"}}));
    EXPECT_EQ(DB().LoadCategory(42), 0);
    EXPECT_EQ(Raw(42, 1), "local");
    EXPECT_EQ(DB().m_RequestedCategories.count(42), 1u);
}

TEST_F(LoadCategoryTest, BadLocalFileIsRefusedAndDeleted)
{
    std::string bytes = MakeCategory(42, 0, {{1, "local"}});
    bytes[k_CategoryDataOffset] ^= 0x20;
    WriteFile(LocalPath(), bytes);
    EXPECT_EQ(DB().LoadCategory(42), 2);
    EXPECT_FALSE(FileExists(LocalPath()));
    EXPECT_EQ(DB().m_Entries.size(), 0u);
    EXPECT_EQ(DB().m_RequestedCategories.count(42), 1u);
}

TEST_F(LoadCategoryTest, MissingDataWithoutResourceDatabaseCountsAsLoaded)
{
    EXPECT_EQ(DB().LoadCategory(42), 0);
    EXPECT_EQ(DB().m_Entries.size(), 0u);
}

TEST_F(LoadCategoryTest, ResourceDatabaseThatDeliversNothingAndNoFileGives40)
{
    ResourceManager::SetInstance(&m_Rdb);
    EXPECT_EQ(DB().LoadCategory(42), 40);
    ASSERT_EQ(m_Rdb.m_Requested.size(), 1u);
    EXPECT_EQ(m_Rdb.m_Requested[0].GetType(), 1030002u);
    EXPECT_EQ(m_Rdb.m_Requested[0].GetInstance(), 4242u);
    EXPECT_EQ(m_Rdb.m_LastFlags, 8u);
}

TEST_F(LoadCategoryTest, ResourceWithHeaderLoadsAndTheLocalFileIsNotRead)
{
    ResourceManager::SetInstance(&m_Rdb);
    m_Rdb.m_Bytes = Header() + MakeCategory(42, 0, {{1, "remote"}});
    WriteFile(LocalPath(), MakeCategory(42, 0, {{1, "local"}}));
    EXPECT_EQ(DB().LoadCategory(42), 0);
    EXPECT_EQ(Raw(42, 1), "remote");
}

TEST_F(LoadCategoryTest, BadResourceIsDeletedFromLocalStoresAndTheFileIsUsed)
{
    ResourceManager::SetInstance(&m_Rdb);
    m_Rdb.m_Bytes = MakeCategory(42, 0, {{1, "remote"}});
    m_Rdb.m_Bytes[0] = 'X';
    WriteFile(LocalPath(), MakeCategory(42, 0, {{1, "local"}}));
    EXPECT_EQ(DB().LoadCategory(42), 0);
    ASSERT_EQ(m_Rdb.m_Deleted.size(), 1u);
    EXPECT_EQ(m_Rdb.m_Deleted[0].GetInstance(), 4242u);
    EXPECT_EQ(Raw(42, 1), "local");
}

TEST_F(LoadCategoryTest, OverrideWithGoodLocalFileDoesNotAskTheResourceDatabase)
{
    ResourceManager::SetInstance(&m_Rdb);
    DistributedValue_c::SetDValue(String("tdbc_override"), Variant(true));
    m_Rdb.m_Bytes = MakeCategory(42, 0, {{1, "remote"}});
    WriteFile(LocalPath(), MakeCategory(42, 0, {{1, "local"}}));
    EXPECT_EQ(DB().LoadCategory(42), 0);
    EXPECT_TRUE(m_Rdb.m_Requested.empty());
    EXPECT_EQ(Raw(42, 1), "local");
}

TEST_F(LoadCategoryTest, OverrideWithoutLocalFileFallsBackToTheResourceDatabase)
{
    ResourceManager::SetInstance(&m_Rdb);
    DistributedValue_c::SetDValue(String("tdbc_override"), Variant(true));
    m_Rdb.m_Bytes = MakeCategory(42, 0, {{1, "remote"}});
    EXPECT_EQ(DB().LoadCategory(42), 0);
    EXPECT_EQ(Raw(42, 1), "remote");
}

TEST_F(LoadCategoryTest, NullResourceManagerHasNoSources)
{
    EXPECT_FALSE(ResourceManager::GetInstance()->HasSources());
    EXPECT_EQ(ResourceManager::GetInstance()->LoadResourceSync(ResourceId(1030002, 1), nullptr, 8), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Language files

namespace
{
int32_t ReadLanguage(const std::string& bytes, LanguageEntry& entry)
{
    IOBuffer buffer;
    buffer.Write(bytes.data(), bytes.size());
    buffer.Seek(0, 0);
    return entry.Read(buffer);
}
} // namespace

TEST(LanguageEntryRead, FillsEveryField)
{
    Language language;
    language.m_Code = "de";
    language.m_Categories = {{100, 7}, {150, 8}};
    language.m_Lookups = {{150, "time", "days"}};
    language.m_StripCategories = {150};
    language.m_CommonCategories = {101, 102};
    LanguageEntry entry;
    ASSERT_EQ(ReadLanguage(MakeLanguage(language), entry), 0);
    EXPECT_EQ(entry.m_Code, "de");
    EXPECT_EQ(entry.m_SecondText, "de");
    EXPECT_EQ(entry.m_PluralRule, "N != 1");
    EXPECT_EQ(entry.m_CategoryResources, (std::map<uint32_t, uint32_t>{{100, 7}, {150, 8}}));
    EXPECT_EQ(entry.m_CategoryLookup.at({String("time"), String("days")}), 150u);
    EXPECT_EQ(entry.m_StripCommentCategories, std::vector<uint32_t>{150});
    EXPECT_EQ(entry.m_CommonCategories, (std::vector<uint32_t>{101, 102}));
}

TEST(LanguageEntryRead, BrokenFiles)
{
    struct Case
    {
        const char* m_Name;
        std::function<std::string()> m_Make;
        int32_t m_Status;
    };
    const std::vector<Case> cases = {
        {"no category records",
         []
         {
             Language l;
             l.m_Categories.clear();
             return MakeLanguage(l);
         },
         -1},
        {"non-zero terminator",
         []
         {
             Language l;
             l.m_Terminator = 1;
             return MakeLanguage(l);
         },
         2},
        {"ends inside the category records", [] { return MakeLanguage(Language()).substr(0, 40); }, -1},
        {"category id 0",
         []
         {
             Language l;
             l.m_Categories = {{100, 1}, {0, 2}};
             return MakeLanguage(l);
         },
         -1},
        {"empty file", [] { return std::string(); }, -1},
    };
    for (const Case& c : cases)
    {
        LanguageEntry entry;
        EXPECT_EQ(ReadLanguage(c.m_Make(), entry), c.m_Status) << c.m_Name;
    }
}

TEST(LanguageEntryRead, EndingAfterTheLookupNamesLeavesTheListsEmpty)
{
    Language language;
    language.m_WithStripAndCommon = false;
    language.m_Lookups = {{100, "a", "b"}};
    LanguageEntry entry;
    ASSERT_EQ(ReadLanguage(MakeLanguage(language), entry), 0);
    EXPECT_EQ(entry.m_CategoryLookup.size(), 1u);
    EXPECT_TRUE(entry.m_StripCommentCategories.empty());
    EXPECT_TRUE(entry.m_CommonCategories.empty());
}

TEST(LanguageEntryRead, HugeCountsStopAtTheEndOfTheData)
{
    std::string bytes = MakeLanguage(Language());
    bytes.resize(bytes.size() - 8); // drop the strip and common counts
    std::string huge(4, '\xFF');
    LanguageEntry entry;
    ASSERT_EQ(ReadLanguage(bytes + huge + std::string("\x01\x00\x00\x00", 4), entry), 0);
    EXPECT_EQ(entry.m_StripCommentCategories, std::vector<uint32_t>{1});
}

TEST_F(LDBTest, LoadLanguagesReadsGoodFilesAndDeletesBadOnes)
{
    testsupport::TempDir dir;
    DB().m_RootPath = String(dir.Path() + "/");
    Language de;
    de.m_Code = "de";
    Language broken;
    broken.m_Categories.clear();
    WriteFile(dir.Path() + "/text/en.tdbl", MakeLanguage(Language()));
    WriteFile(dir.Path() + "/text/de.tdbl", MakeLanguage(de));
    WriteFile(dir.Path() + "/text/xx.tdbl", MakeLanguage(broken));
    EXPECT_EQ(DB().LoadLanguages(), 30);
    EXPECT_EQ(DB().m_Languages.size(), 2u);
    EXPECT_EQ(DB().m_Languages.count(String("de")), 1u);
    EXPECT_FALSE(FileExists(dir.Path() + "/text/xx.tdbl"));
    EXPECT_TRUE(FileExists(dir.Path() + "/text/en.tdbl"));
}

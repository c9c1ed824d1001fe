// Loaders of the localisation data: "TDC2" category data (local files or resources) and ".tdbl"
// language files. Every number is little-endian; every read is bounded by the bytes left.
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/ResourceId.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"

#include <cstdio>
#include <new>

namespace
{
constexpr uint32_t k_CategoryMagicV2 = 0x32434454; // "TDC2"
constexpr uint32_t k_CategoryMagicV1 = 0x31434454; // "TDC1"
constexpr uint32_t k_CategoryResourceType = 1030002;
constexpr uint32_t k_ResourceHeaderSize = 12;
constexpr uint32_t k_TableRecordSize = 16;

void ClearBigEndian(IOBase& buffer)
{
    const uint32_t flags = buffer.GetFlags() & ~uint32_t(e_IOBigEndian);
    buffer.ClearFlags();
    buffer.AddFlags(flags);
}

// A text field: 32-bit length, then the bytes; a length beyond the bytes left reads nothing.
String ReadText(IOBuffer& buffer)
{
    std::string text;
    buffer.ReadString(text, false);
    return String(std::move(text));
}

struct TableRecord
{
    uint32_t m_Instance;
    uint32_t m_Flags;
    uint32_t m_Offset;
    uint32_t m_Length;
};
} // namespace

int32_t LDBface::LoadBuffer(IOBuffer& buffer)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "LDBface::LoadBuffer", CodeName::LDB);
    ClearBigEndian(buffer);
    const uint32_t magic = buffer.ReadUInt32();
    if (magic == k_CategoryMagicV1)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", "Category data is version 1, which is too old.\n");
        return e_LDBVersion1;
    }
    if (magic != k_CategoryMagicV2)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", "Category data has no version header.\n");
        return e_LDBNoHeader;
    }
    const uint32_t category = buffer.ReadUInt32();
    const uint32_t flags = buffer.ReadUInt32();
    const uint32_t dataSize = buffer.ReadUInt32();
    const uint32_t count = buffer.ReadUInt32();
    if (category == 0)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", "Got illegal category, data must be bad.\n");
        return e_LDBBadData;
    }
    MD5Digest stored;
    buffer >> stored;

    // A data area longer than the bytes left cannot match its digest; refuse it before
    // allocating what the header claims.
    if (dataSize > buffer.GetRemaining())
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", "Textdata is corrupted.\n");
        return e_LDBBadData;
    }
    // One byte more than the area: a zero that terminates the last text inside the block even
    // when the data does not.
    std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(dataSize) + 1]);
    if (!data)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", "Could not allocate memory for loading textdata.\n");
        return e_LDBNoMemory;
    }
    data[dataSize] = '\0';
    buffer.Read(data.get(), dataSize);
    if (MD5Hash(data.get(), dataSize).GetDigest() != stored)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", "Textdata is corrupted.\n");
        return e_LDBBadData;
    }

    // The whole table is checked before any text is stored, so a refused area leaves no texts
    // pointing into it. Records past the end read as zeros; they are all the same record
    // (instance 0 at offset 0), so it is stored once instead of once per missing record.
    std::vector<TableRecord> records;
    records.reserve(std::min<uint64_t>(count, buffer.GetRemaining() / k_TableRecordSize + 1));
    for (uint32_t i = 0; i < count; ++i)
    {
        TableRecord record;
        record.m_Instance = buffer.ReadUInt32();
        record.m_Flags = buffer.ReadUInt32();
        record.m_Offset = buffer.ReadUInt32();
        record.m_Length = buffer.ReadUInt32();
        records.push_back(record);
        if (buffer.HasError())
        {
            if (i + 1 < count && (record.m_Instance != 0 || record.m_Flags != 0 || record.m_Offset != 0 ||
                                  record.m_Length != 0))
            {
                records.push_back(TableRecord{0, 0, 0, 0});
            }
            break;
        }
    }
    for (const TableRecord& record : records)
    {
        if (record.m_Offset > dataSize)
        {
            dbPrintf(dbCODEERROR, CodeName::LDB, "(%u:%u) offset(%u) larger than size(%u).\n", category,
                     record.m_Instance, record.m_Offset, dataSize);
            return e_LDBTableOutOfRange;
        }
        if (uint64_t(record.m_Offset) + record.m_Length > dataSize)
        {
            dbPrintf(dbCODEERROR, CodeName::LDB, "(%u:%u) offset(%u)+length(%u) larger than size(%u).\n", category,
                     record.m_Instance, record.m_Offset, record.m_Length, dataSize);
            return e_LDBTableOutOfRange;
        }
    }
    for (const TableRecord& record : records)
    {
        AddEntry(category, record.m_Instance, data.get() + record.m_Offset, record.m_Length, record.m_Flags,
                 (flags & 1u) != 0, (flags & 2u) != 0);
    }
    m_DataBlocks.push_back(std::move(data));

    if (buffer.HasError())
    {
        dbPrintf(dbCODEWARNING, CodeName::LDB, "%s", "Reading from buffer failed.\n");
        return e_LDBShortData;
    }
    return e_LDBOk;
}

int32_t LDBface::LoadCategory(uint32_t category)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "LDBface::LoadCategory", CodeName::LDB);
    ResourceManager* manager = ResourceManager::GetInstance();
    const bool rdbUsable = manager != nullptr && manager->HasSources();
    const bool overrideLocal = DistributedValue_c::IsDefined(String("tdbc_override")) &&
                               DistributedValue_c::GetDValue(String("tdbc_override")).GetBool();

    const auto found = m_CurrentLanguage.m_CategoryResources.find(category);
    const ResourceId resourceId(k_CategoryResourceType,
                                found != m_CurrentLanguage.m_CategoryResources.end() ? found->second : 0);

    int32_t status = e_LDBNotReadable;
    auto fetchFromRdb = [&]
    {
        Ptr<RDBObject> object = manager->LoadResourceSync(resourceId, nullptr, 8);
        auto* dataObject = dynamic_cast<RDBDataObject*>(object.Get());
        if (dataObject == nullptr)
        {
            return;
        }
        IOBuffer& data = dataObject->GetData();
        data.Seek(0, 0);
        if (data.GetSize() >= k_ResourceHeaderSize && data.ReadUInt32() == k_CategoryResourceType)
        {
            data.Seek(k_ResourceHeaderSize, 0);
        }
        else
        {
            data.Seek(0, 0);
        }
        status = LoadBuffer(data);
        if (status != e_LDBOk)
        {
            manager->DeleteLocalResource(resourceId);
        }
    };

    char path[2048];
    snprintf(path, sizeof(path), "%stext/%s/%08u.tdbc", m_RootPath.c_str(), m_CurrentLanguage.m_Code.c_str(),
             category);
    // True when the file could be loaded (status then holds the parse result).
    auto readLocal = [&]
    {
        IOBuffer file;
        if (!file.LoadFile(path, e_IORead))
        {
            return false;
        }
        status = LoadBuffer(file);
        if (status != e_LDBOk)
        {
            IOFile::Delete(path, e_IORead);
        }
        return true;
    };

    if (!overrideLocal)
    {
        if (rdbUsable)
        {
            fetchFromRdb();
        }
        if (status != e_LDBOk)
        {
            if (!readLocal())
            {
                status = rdbUsable ? e_LDBNotDelivered : e_LDBOk;
            }
        }
    }
    else
    {
        readLocal();
        if (rdbUsable && status != e_LDBOk)
        {
            fetchFromRdb();
        }
    }
    if (status != e_LDBOk)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "Loading category %u failed with errorcode: %d.\n", category, status);
    }
    m_RequestedCategories.insert(category);
    return status;
}

int32_t LDBface::PreloadCategories()
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "LDBface::PreloadCategories", CodeName::LDB);
    int32_t status = e_LDBOk;
    if (m_TextServerMode)
    {
        m_DataBlocks.reserve(m_DataBlocks.size() + m_PreloadCategories.size());
        for (uint32_t category : m_PreloadCategories)
        {
            if (!TDBserverRequest(category))
            {
                status = e_LDBServerRequestFailed;
            }
        }
        if (status == e_LDBServerRequestFailed)
        {
            DisconnectTextServer(false);
            g_bTDBServerOffline = true;
            ConfigureTextServer();
        }
        return status;
    }
    m_DataBlocks.reserve(m_DataBlocks.size() + m_CurrentLanguage.m_CategoryResources.size());
    // A copy: a loader may not change the language, but the map must not move under the loop.
    const std::map<uint32_t, uint32_t> categories = m_CurrentLanguage.m_CategoryResources;
    for (const auto& category : categories)
    {
        const int32_t result = LoadCategory(category.first);
        if (result != e_LDBOk)
        {
            status = result;
        }
    }
    return status;
}

int32_t LDBface::LoadLanguages()
{
    int32_t status = e_LDBOk;
    if (!m_TextServerMode)
    {
        char pattern[2048];
        snprintf(pattern, sizeof(pattern), "%stext/*.tdbl", m_RootPath.c_str());
        IOFileSearch search(pattern, e_IORead);
        while (IOFile::Search(search))
        {
            const std::string path = search.GetFoundPath();
            IOBuffer file;
            if (!file.LoadFile(path.c_str(), e_IORead | e_IOLiteralPath))
            {
                status = e_LDBNotReadable;
                continue;
            }
            LanguageEntry entry;
            if (entry.Read(file) != 0)
            {
                IOFile::Delete(path.c_str(), e_IORead | e_IOLiteralPath);
                status = e_LDBNotReadable;
                continue;
            }
            dbPrintf(dbINFO2, CodeName::LDB, "LanguageEntry loaded for code %s.\n", entry.m_Code.c_str());
            m_Languages[entry.m_Code] = std::move(entry);
        }
    }
    dbPrintf(dbINFO2, CodeName::LDB, "Loaded %d language entries.\n", static_cast<int32_t>(m_Languages.size()));
    return status;
}

int32_t LanguageEntry::Read(IOBuffer& buffer)
{
    ClearBigEndian(buffer);
    buffer.ReadUInt32();
    m_Code = ReadText(buffer);
    buffer.ReadUInt8();
    m_SecondText = ReadText(buffer);
    buffer.ReadUInt8();
    m_ThirdText = ReadText(buffer);
    buffer.ReadUInt8();
    m_PluralRule = ReadText(buffer);
    buffer.ReadUInt8();

    const uint32_t categoryCount = buffer.ReadUInt32();
    if (categoryCount == 0)
    {
        return -1;
    }
    for (uint32_t i = 0; i < categoryCount; ++i)
    {
        const uint32_t category = buffer.ReadUInt32();
        const uint32_t instance = buffer.ReadUInt32();
        if (category == 0)
        {
            dbPrintf(dbCODEERROR, CodeName::LDB, "Premature end of data in RDB language %s.\n", m_Code.c_str());
            return -1;
        }
        m_CategoryResources[category] = instance;
    }
    if (buffer.ReadUInt16() != 0)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "Too much data in RDB language %s.\n", m_Code.c_str());
        return 2;
    }

    // Past the end every field reads as zero; records read there are not data and end the list
    // (a count from a broken file would otherwise spin through billions of empty records).
    const uint32_t lookupCount = buffer.ReadUInt32();
    for (uint32_t i = 0; i < lookupCount && !buffer.HasError(); ++i)
    {
        const uint32_t category = buffer.ReadUInt32();
        const String group = ReadText(buffer);
        const String name = ReadText(buffer);
        if (buffer.HasError())
        {
            break;
        }
        dbPrintf(dbINFO1, CodeName::LDB, "Adding %s/%s to lookup at %u.\n", group.c_str(), name.c_str(), category);
        m_CategoryLookup[std::make_pair(group, name)] = category;
    }
    if (buffer.GetRemaining() > 0)
    {
        const uint32_t stripCount = buffer.ReadUInt32();
        for (uint32_t i = 0; i < stripCount && buffer.GetRemaining() >= 4; ++i)
        {
            m_StripCommentCategories.push_back(buffer.ReadUInt32());
        }
        if (buffer.GetRemaining() > 0)
        {
            const uint32_t commonCount = buffer.ReadUInt32();
            for (uint32_t i = 0; i < commonCount && buffer.GetRemaining() >= 4; ++i)
            {
                m_CommonCategories.push_back(buffer.ReadUInt32());
            }
        }
    }
    return 0;
}

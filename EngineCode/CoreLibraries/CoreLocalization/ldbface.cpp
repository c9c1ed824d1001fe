#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TDBServeClient.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"
#include "EngineCode/CoreLibraries/CoreMath/EngineRand.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

bool g_bLDBTextsUnavailable = false;
bool g_bTDBServerOffline = false;
bool g_bLDBStripComments = true;
String g_LDBErrorText;

namespace
{
std::unique_ptr<LDBface> s_pcInstance;

// The one empty value both name arguments start with; created before main.
const Ptr<FlagEntry>& SharedEmptyFlagEntry()
{
    static const Ptr<FlagEntry> s_Empty = ptr_new_cast(new FlagEntry());
    return s_Empty;
}
[[maybe_unused]] const Ptr<FlagEntry>& s_EarlyEmptyFlagEntry = SharedEmptyFlagEntry();

size_t BoundedLength(const char* text, uint32_t length)
{
    return text != nullptr ? strnlen(text, length) : 0;
}

String Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
String Printf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return String(buffer);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// LDBMapEntry

LDBMapEntry::LDBMapEntry(const LDBMapEntry& other)
    : m_Text(other.m_Text), m_Flags(other.m_Flags), m_Length(other.m_Length), m_Enciphered(other.m_Enciphered),
      m_StripComments(other.m_StripComments)
{
    if (!m_Enciphered)
    {
        BuildFormat();
    }
}

LDBMapEntry& LDBMapEntry::operator=(const LDBMapEntry& other)
{
    if (this != &other)
    {
        m_Text = other.m_Text;
        m_Flags = other.m_Flags;
        m_Length = other.m_Length;
        m_Enciphered = other.m_Enciphered;
        m_StripComments = other.m_StripComments;
        m_Format = LDBformat();
        if (!m_Enciphered)
        {
            BuildFormat();
        }
    }
    return *this;
}

void LDBMapEntry::BuildFormat()
{
    // The text is terminated inside its block, but the table's length may or may not count the
    // terminator: tokenise up to whichever comes first.
    const size_t textLength = BoundedLength(m_Text, m_Length);
    m_Format.InitInplace(m_Text, static_cast<int32_t>(m_Length), static_cast<int32_t>(textLength));
}

LDBMapEntry& LDBEmptyEntry()
{
    static LDBMapEntry* s_Empty = []
    {
        auto* entry = new LDBMapEntry();
        entry->BuildFormat();
        return entry;
    }();
    return *s_Empty;
}

// ---------------------------------------------------------------------------------------------
// Key text

TeaKey LDBDecodeKeyText(const char* keyText)
{
    TeaKey key;
    if (keyText == nullptr || strlen(keyText) < k_LDBDecipherKeyLength)
    {
        return key;
    }
    for (int group = 0; group < 4; ++group)
    {
        uint32_t word = 0;
        for (int i = 0; i < 5; ++i)
        {
            int32_t value = static_cast<signed char>(keyText[group * 5 + i]);
            if (value >= 118 && value <= 122)
            {
                value -= 60;
            }
            if (value < 33 || value > 117)
            {
                break;
            }
            word = word * 85u + static_cast<uint32_t>(value - 33);
        }
        key.m_Words[group] = word;
    }
    return key;
}

String LDBEncodeKeyText(const TeaKey& key)
{
    char text[k_LDBDecipherKeyLength + 1] = {};
    for (int group = 0; group < 4; ++group)
    {
        uint32_t word = key.m_Words[group];
        for (int i = 4; i >= 0; --i)
        {
            const uint32_t digit = word % 85u;
            word /= 85u;
            text[group * 5 + i] = static_cast<char>(digit >= 25 && digit <= 29 ? digit + 93 : digit + 33);
        }
    }
    return String(text);
}

// ---------------------------------------------------------------------------------------------
// LanguageEntry helpers

bool LanguageEntry::IsCommonCategory(uint32_t category) const
{
    for (uint32_t id : m_CommonCategories)
    {
        if (id == category)
        {
            return true;
        }
    }
    return false;
}

bool LanguageEntry::IsStripCommentCategory(uint32_t category) const
{
    for (uint32_t id : m_StripCommentCategories)
    {
        if (id == category)
        {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// LDBface

LDBface& LDBface::GetInstance()
{
    if (!s_pcInstance)
    {
        s_pcInstance = std::make_unique<LDBface>();
    }
    return *s_pcInstance;
}

bool LDBface::HasInstance()
{
    return s_pcInstance != nullptr;
}

LDBface::LDBface()
    : m_NameValue(SharedEmptyFlagEntry()), m_NpcNameValue(SharedEmptyFlagEntry()),
      m_TextServerClient(std::make_unique<TDBServeClient>())
{
}

LDBface::~LDBface()
{
    if (m_TextServerMode)
    {
        m_TextServerClient->Disconnect(false);
        m_TextServerMode = false;
    }
}

void LDBface::Clear()
{
    m_Entries.clear();
    m_RequestedCategories.clear();
    m_DataBlocks.clear();
}

void LDBface::StripComments(LDBMapEntry& entry)
{
    if (!g_bLDBStripComments || !entry.m_StripComments || entry.m_Enciphered || entry.m_Text == nullptr)
    {
        return;
    }
    // Our own texts live in mutable data blocks (or the error entries' own storage); the empty
    // entry is never marked for stripping.
    char* text = const_cast<char*>(entry.m_Text);
    char* out = text;
    bool inComment = false;
    for (const char* in = text; *in != '\0'; ++in)
    {
        if (*in == '[')
        {
            inComment = true;
        }
        else if (*in == ']')
        {
            inComment = false;
        }
        else if (!inComment)
        {
            *out++ = *in;
        }
    }
    *out = '\0';

    char* begin = text;
    while (*begin == ' ')
    {
        ++begin;
    }
    char* end = out;
    while (end > begin && end[-1] == ' ')
    {
        --end;
    }
    const size_t length = static_cast<size_t>(end - begin);
    memmove(text, begin, length);
    text[length] = '\0';
    entry.m_Length = static_cast<uint32_t>(length);
}

void LDBface::Decipher(LDBMapEntry& entry, const char* key)
{
    if (key == nullptr || strlen(key) != k_LDBDecipherKeyLength)
    {
        return;
    }
    if (!LDBDecipherText(const_cast<char*>(entry.m_Text), entry.m_Length, String(key)))
    {
        return;
    }
    entry.m_Enciphered = false;
    StripComments(entry);
    entry.BuildFormat();
}

void LDBface::AddEntry(uint32_t category, uint32_t instance, char* text, uint32_t length, uint32_t flags,
                       bool enciphered, bool stripComments)
{
    const bool strip = m_CurrentLanguage.IsStripCommentCategory(category) || stripComments;
    LDBMapEntry& entry = m_Entries[Key(category, instance)];
    entry.m_Flags = flags;
    entry.m_StripComments = strip;
    entry.m_Text = text;
    entry.m_Length = length;
    entry.m_Enciphered = enciphered;
    // A replaced entry's format may still point at the text it replaced.
    entry.m_Format = LDBformat();
    StripComments(entry);
    if (!enciphered)
    {
        entry.BuildFormat();
    }
}

LDBMapEntry& LDBface::RebuildFromText(LDBMapEntry& entry, String& storage, const String& text)
{
    storage = text;
    entry.m_Text = storage.c_str();
    entry.m_Length = static_cast<uint32_t>(storage.GetLength());
    entry.m_Flags = 0;
    entry.m_Enciphered = false;
    entry.m_StripComments = true;
    StripComments(entry);
    entry.BuildFormat();
    return entry;
}

LDBMapEntry& LDBface::GetMapEntry(uint32_t category, uint32_t firstInstance, uint32_t lastInstance,
                                  const char** outText, uint32_t flagsToAdd, const char* decipherKey,
                                  const char* keyText, bool* notFound)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "LDBface::GetMapEntry", CodeName::LDB);
    if (notFound != nullptr)
    {
        *notFound = false;
    }
    if (m_CurrentLanguage.IsCommonCategory(category))
    {
        category = k_LDBCommonCategory;
    }

    if (m_TextServerMode && firstInstance == lastInstance)
    {
        ScopedLock lock(m_TextServerLock);
        g_LDBErrorText = Printf("Error text not found in DB (token: %s Category: %u Instance:%u)",
                                keyText != nullptr ? keyText : "", category, firstInstance);
        LDBMapEntry* entry = &LDBEmptyEntry();
        auto found = m_Entries.find(Key(category, firstInstance));
        if (found != m_Entries.end())
        {
            entry = &found->second;
        }
        else if (m_RequestedCategories.count(category) == 0)
        {
            TDBserverRequest(category, firstInstance);
            found = m_Entries.find(Key(category, firstInstance));
            if (found != m_Entries.end())
            {
                entry = &found->second;
            }
        }
        else
        {
            static LDBMapEntry s_ErrorEntry;
            entry = &RebuildFromText(s_ErrorEntry, m_ErrorEntryText, g_LDBErrorText);
        }
        if (outText != nullptr)
        {
            *outText = entry->m_Text;
        }
        if (entry != &LDBEmptyEntry() && g_LDBErrorText != entry->m_Text)
        {
            g_LDBErrorText = String();
            entry->m_Flags |= flagsToAdd;
        }
        else if (notFound != nullptr)
        {
            *notFound = true;
        }
        return *entry;
    }

    // Load the language's categories once after each Clear; failed categories are recorded as
    // requested, so a language without usable data does not reload on every lookup.
    if (m_DataBlocks.empty() && m_RequestedCategories.empty())
    {
        PreloadCategories();
    }

    LDBMapEntry* entry = nullptr;
    if (firstInstance == lastInstance)
    {
        auto found = m_Entries.find(Key(category, firstInstance));
        if (found != m_Entries.end())
        {
            entry = &found->second;
        }
        else
        {
            g_LDBErrorText = Printf("LDB: (%u:%u) not found", category, firstInstance);
        }
    }
    else
    {
        std::vector<LDBMapEntry*> range;
        if (firstInstance < lastInstance)
        {
            auto end = m_Entries.upper_bound(Key(category, lastInstance));
            for (auto it = m_Entries.lower_bound(Key(category, firstInstance)); it != end; ++it)
            {
                range.push_back(&it->second);
            }
        }
        if (range.empty())
        {
            if (dbShouldOutput(dbDATAERROR, CodeName::LDB))
            {
                dbPrintf(dbDATAERROR, CodeName::LDB, "%s", g_LDBErrorText.c_str());
            }
        }
        else
        {
            entry = range[static_cast<size_t>(EngineRand()) % range.size()];
        }
    }

    if (entry == nullptr)
    {
        if (notFound != nullptr)
        {
            *notFound = true;
        }
        if (outText != nullptr)
        {
            *outText = LDBEmptyEntry().m_Text;
        }
        return LDBEmptyEntry();
    }
    if (entry->m_Enciphered)
    {
        Decipher(*entry, decipherKey);
    }
    if (outText != nullptr)
    {
        *outText = entry->m_Text;
    }
    entry->m_Flags |= flagsToAdd;
    return *entry;
}

const String& LDBface::GetText(uint32_t category, uint32_t instance, const char* keyText, bool* notFound)
{
    LDBMapEntry& entry = GetMapEntry(category, instance, instance, nullptr, 0, "", keyText, notFound);
    if (g_bLDBTextsUnavailable)
    {
        return LDBEmptyEntry().m_Format.BuildString();
    }
    entry.m_Format.ResetArgs();
    entry.m_Format.AddNamedArg(String("name"), m_NameValue);
    entry.m_Format.AddNamedArg(String("npcname"), m_NpcNameValue);
    return entry.m_Format.BuildString();
}

int32_t LDBface::SetLanguage(const char* code)
{
    const String newCode(code != nullptr ? code : "");
    if (newCode == m_CurrentLanguage.m_Code)
    {
        return e_LDBOk;
    }
    auto known = m_Languages.find(newCode);
    if (known != m_Languages.end())
    {
        const String previous = m_CurrentLanguage.m_Code;
        m_CurrentLanguage = known->second;
        Clear();
        DistributedValue_c::SetDValue(String("Language"), Variant(newCode));
        m_LanguageChanged.Emit(newCode, previous);
        return e_LDBOk;
    }
    if (m_TextServerMode)
    {
        const String previous = m_CurrentLanguage.m_Code;
        LanguageEntry entry;
        entry.m_Code = newCode;
        entry.m_SecondText = newCode;
        entry.m_ThirdText = newCode;
        m_CurrentLanguage = entry;
        m_LanguageChanged.Emit(newCode, previous);
        return e_LDBOk;
    }
    dbPrintf(dbCODEERROR, CodeName::LDB, "Could not find language with code %s.\n", newCode.c_str());
    return e_LDBUnknownLanguage;
}

uint32_t LDBface::GetCategoryByName(const char* group, const char* name)
{
    String lowerGroup(group != nullptr ? group : "");
    String lowerName(name != nullptr ? name : "");
    lowerGroup.ToLower();
    lowerName.ToLower();
    dbPrintf(dbINFO1, CodeName::LDB, "Getting category for %s/%s\n", lowerGroup.c_str(), lowerName.c_str());
    auto found = m_CurrentLanguage.m_CategoryLookup.find(std::make_pair(lowerGroup, lowerName));
    if (found != m_CurrentLanguage.m_CategoryLookup.end())
    {
        return found->second;
    }
    dbPrintf(dbINFO2, CodeName::LDB, "No category found for %s/%s.\n", lowerGroup.c_str(), lowerName.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Text server

namespace
{
void PutUInt32BE(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

uint32_t GetUInt32BE(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// The dataset whose texts the server is asked for. The resource database has no server source
// in this program yet, so requests always name the built-in live dataset.
String TextServerDatasetPath(const char* whoIsAsking)
{
    static const char k_DefaultDataset[] = "rdb/Live";
    dbPrintf(dbINFO2, CodeName::LDB, "%s", whoIsAsking);
    dbPrintf(dbINFO2, CodeName::LDB, "Forcing use of dataset: %s\n", k_DefaultDataset);
    return String(k_DefaultDataset);
}

std::string& LocalTextServerHost()
{
    static std::string s_Host = "127.0.0.2";
    return s_Host;
}

uint16_t& LocalTextServerPort()
{
    static uint16_t s_Port = 5010;
    return s_Port;
}

// The first two characters of the language code, zero-padded.
void LanguageCharacters(const String& code, char out[2])
{
    out[0] = code.GetLength() > 0 ? code.c_str()[0] : '\0';
    out[1] = code.GetLength() > 1 ? code.c_str()[1] : '\0';
}
} // namespace

std::string LDBBuildTextRequest(uint32_t category, uint32_t instance, const String& languageCode,
                                const String& datasetPath)
{
    char language[2];
    LanguageCharacters(languageCode, language);
    std::string request("tdbreq02");
    PutUInt32BE(request, category);
    PutUInt32BE(request, instance);
    request.push_back(language[0]);
    request.push_back(language[1]);
    request.push_back('\0');
    request.push_back('\0');
    PutUInt32BE(request, datasetPath.GetLength());
    request.append(datasetPath.GetStdString());
    return request;
}

std::string LDBBuildCategoryRequest(uint32_t category, const String& languageCode, const String& datasetPath)
{
    char language[2];
    LanguageCharacters(languageCode, language);
    std::string request("tdbcat01");
    PutUInt32BE(request, category);
    request.push_back(language[0]);
    request.push_back(language[1]);
    PutUInt32BE(request, datasetPath.GetLength());
    request.append(datasetPath.GetStdString());
    return request;
}

int32_t LDBParseCategoryRecords(const uint8_t* data, uint64_t size, uint32_t count,
                                std::vector<LDBCategoryRecord>& records)
{
    records.clear();
    uint64_t position = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Every record needs its id, its length, a terminator and its flags.
        if (size - position < 13)
            return e_LDBShortData;
        LDBCategoryRecord record;
        record.m_Instance = GetUInt32BE(data + position);
        record.m_Length = GetUInt32BE(data + position + 4);
        position += 8;
        if (record.m_Length >= LDB_n::g_maxStringLength)
            return e_LDBBadData;
        if (size - position < uint64_t{record.m_Length} + 1 + 4)
            return e_LDBShortData;
        record.m_Offset = position;
        // The stored text is read as a zero-terminated string.
        if (data[position + record.m_Length] != 0)
            return e_LDBBadData;
        position += uint64_t{record.m_Length} + 1;
        record.m_Flags = GetUInt32BE(data + position);
        position += 4;
        records.push_back(record);
    }
    return e_LDBOk;
}

int32_t LDBface::ConnectTextServer(const char* host, uint16_t port, bool clear)
{
    if (m_TextServerMode)
    {
        m_TextServerClient->Disconnect(false);
        m_TextServerMode = false;
    }
    g_bTDBServerOffline = false;
    char portText[16];
    snprintf(portText, sizeof(portText), "%u", static_cast<unsigned>(port));
    if (!m_TextServerClient->Connect(String(host != nullptr ? host : ""), String(portText)))
    {
        g_bTDBServerOffline = true;
        g_bLDBTextsUnavailable = true;
        return -1;
    }
    if (clear)
    {
        Clear();
    }
    m_TextServerMode = true;
    g_bLDBTextsUnavailable = false;
    return 0;
}

bool LDBface::ConfigureTextServer()
{
    const std::string host = UniversalConfig_t::GetString("TDBServerHostname", "tdbserve");
    const int32_t port = UniversalConfig_t::GetInt("TDBServerPort", 5009);
    if (ConnectTextServer(host.c_str(), static_cast<uint16_t>(port), false) == 0)
    {
        return true;
    }
    return ConnectTextServer(LocalTextServerHost().c_str(), LocalTextServerPort(), false) == 0;
}

void LDBface::SetLocalTextServer(const char* host, uint16_t port)
{
    LocalTextServerHost() = host != nullptr ? host : "127.0.0.2";
    LocalTextServerPort() = host != nullptr ? port : 5010;
}

void LDBface::DisconnectTextServer(bool clear)
{
    if (m_TextServerMode)
    {
        m_TextServerClient->Disconnect(false);
        m_TextServerMode = false;
    }
    g_bTDBServerOffline = true;
    if (clear)
    {
        Clear();
    }
}

TDBServeClient& LDBface::GetTextServerClient()
{
    return *m_TextServerClient;
}

LDBMapEntry& LDBface::TransferError(const char* message)
{
    static LDBMapEntry s_TransferErrorEntry;
    g_LDBErrorText = String(message);
    RebuildFromText(s_TransferErrorEntry, m_TransferErrorText, g_LDBErrorText);
    dbPrintf(dbCODEERROR, CodeName::LDB, "%s.\n", g_LDBErrorText.c_str());
    return s_TransferErrorEntry;
}

LDBMapEntry& LDBface::TDBserverRequest(uint32_t category, uint32_t instance)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "TDBserverRequest(category, instance)", CodeName::LDB);
    const String dataset =
        TextServerDatasetPath("Using T9LX with no Resource Manager, or when it has not set a server.\n");
    const std::string request = LDBBuildTextRequest(category, instance, m_CurrentLanguage.m_Code, dataset);
    m_TextServerClient->Send(request.data(), static_cast<uint32_t>(request.size()));

    uint8_t lengthBytes[4];
    if (m_TextServerClient->ReadExactly(lengthBytes, 4) != 4)
    {
        return TransferError("SOCKET_ERROR encountered. Length of response could not be read.");
    }
    const uint32_t length = GetUInt32BE(lengthBytes);
    // A body longer than any text can be is never read, and the rest of the stream can no longer
    // be trusted.
    if (length >= LDB_n::g_maxStringLength)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "TDBserverRequest: reply length %u is not below %u.\n", length,
                 LDB_n::g_maxStringLength);
        m_TextServerClient->DropConnection();
        return TransferError("SOCKET_ERROR encountered. Length of response could not be read.");
    }
    std::unique_ptr<char[]> body(new char[length + 1]);
    body[length] = '\0';
    if (m_TextServerClient->ReadExactly(body.get(), length) != length)
    {
        return TransferError("SOCKET_ERROR encountered. LDB text could not be retrieved.");
    }
    // The body is the text, its zero byte and four bytes of flags; one without room for the flags
    // or without a terminated text before them is no text.
    if (length < 5 || memchr(body.get(), 0, length - 4) == nullptr)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "TDBserverRequest: reply for (%u:%u) holds no terminated text.\n",
                 category, instance);
        return TransferError("SOCKET_ERROR encountered. LDB text could not be retrieved.");
    }
    const uint32_t flags = GetUInt32BE(reinterpret_cast<const uint8_t*>(body.get()) + length - 4);
    AddEntry(category, instance, body.get(), length, flags, false, false);
    m_DataBlocks.push_back(std::move(body));
    return m_Entries.find(Key(category, instance))->second;
}

bool LDBface::TDBserverRequest(uint32_t category)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "LDBface::TDBserverRequest", CodeName::LDB);
    const String dataset =
        TextServerDatasetPath("Using TDBserve with no Resource Manager, or when it has not set a server.\n");
    const std::string request = LDBBuildCategoryRequest(category, m_CurrentLanguage.m_Code, dataset);
    m_TextServerClient->Send(request.data(), static_cast<uint32_t>(request.size()));

    uint8_t header[8];
    if (m_TextServerClient->ReadExactly(header, 4) != 4 || m_TextServerClient->ReadExactly(header + 4, 4) != 4)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", "TDBserverRequest: category data size could not be read.\n");
        g_bTDBServerOffline = true;
        return false;
    }
    const uint32_t count = GetUInt32BE(header);
    const uint32_t dataSize = GetUInt32BE(header + 4);
    if (dataSize >= LDB_n::g_maxCategorySize)
    {
        // The payload is never read, so the stream is out of step: drop it.
        dbPrintf(dbCODEERROR, CodeName::LDB, "TDBserverRequest: category payload of %u bytes is not below %u.\n",
                 dataSize, LDB_n::g_maxCategorySize);
        m_TextServerClient->DropConnection();
        g_bTDBServerOffline = true;
        return false;
    }

    // The payload's memory is taken only once its bytes have arrived.
    IOBuffer buffer;
    buffer.SetBigEndian();
    if (dataSize != 0 && (!m_TextServerClient->WaitForBytes(dataSize) || !buffer.SetSize(dataSize) ||
                          m_TextServerClient->ReadExactly(buffer.GetData(), dataSize) != dataSize))
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", "TDBserverRequest: category data could not be read.\n");
        g_bTDBServerOffline = true;
        return false;
    }
    buffer.Seek(0, 0);
    // No more than `count` records can hold: a container cannot make us unpack more than that.
    const uint64_t recordBound = uint64_t{count} * (4 + 4 + LDB_n::g_maxStringLength + 4);
    if (!buffer.Decompress(std::max<uint64_t>(1, recordBound)))
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s",
                 "TDBserverRequest: failed decompressing string data from a category buffer.\n");
        return false;
    }

    // Every record is checked against the decompressed bytes before any text is stored.
    const uint64_t size = buffer.GetSize();
    std::vector<LDBCategoryRecord> records;
    if (LDBParseCategoryRecords(buffer.GetData(), size, count, records) != e_LDBOk)
    {
        dbPrintf(dbCODEERROR, CodeName::LDB,
                 "TDBserverRequest: category %u holds fewer than %u well-formed text records.\n", category, count);
        return false;
    }
    std::unique_ptr<char[]> data(new char[size + 1]);
    if (size != 0)
    {
        memcpy(data.get(), buffer.GetData(), size);
    }
    data[size] = '\0';
    for (const LDBCategoryRecord& record : records)
    {
        AddEntry(category, record.m_Instance, data.get() + record.m_Offset, record.m_Length, record.m_Flags, false,
                 false);
    }
    m_DataBlocks.push_back(std::move(data));
    m_RequestedCategories.insert(category);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Global forms

int32_t LDBGetPluralClass(uint64_t number)
{
    LDBface& db = LDBface::GetInstance();
    if (db.m_CurrentLanguage.m_PluralRule.IsEmpty())
    {
        // No rule (no language yet): nothing to evaluate, and no parser complaint in the log.
        return -1;
    }
    ExpressionParser::SetConstant("N", Variant(static_cast<int64_t>(number)));
    Variant result;
    if (!ExpressionParser::Evaluate(db.m_CurrentLanguage.m_PluralRule, &result))
    {
        return -1;
    }
    return result.GetInt32();
}

int32_t LDBInit(bool useTextServer, const char* rootPath)
{
    LDBface& db = LDBface::GetInstance();
    db.m_RootPath = String(rootPath != nullptr ? rootPath : "");
    const int32_t languageStatus = db.LoadLanguages();
    if (UniversalConfig_t::IsDeveloperUniverse() && useTextServer)
    {
        db.ConfigureTextServer();
    }
    if (DistributedValue_c::IsDefined(String("Language")))
    {
        const String code = DistributedValue_c::GetDValue(String("Language")).GetString();
        if (SetTextLanguage(code.c_str()) != e_LDBOk)
        {
            dbPrintf(dbIMPORTANT, CodeName::LDB, "%s", "SetTextLanguage failed: falling back to English.\n");
            SetTextLanguage("en");
        }
    }
    else
    {
        SetTextLanguage("en");
    }
    const int32_t categoryStatus = db.PreloadCategories();
    LDBRegisterBuiltInCategoryNames();
    return categoryStatus != e_LDBOk ? categoryStatus : languageStatus;
}

void LDBShutdown()
{
    if (s_pcInstance)
    {
        s_pcInstance->Clear();
        s_pcInstance.reset();
    }
}

int32_t LDBLoadLanguages()
{
    return LDBface::GetInstance().LoadLanguages();
}

int32_t SetTextLanguage(const char* code)
{
    return LDBface::GetInstance().SetLanguage(code);
}

uint32_t LDBGetCategoryByName(const char* group, const char* name)
{
    return LDBface::GetInstance().GetCategoryByName(group, name);
}

void LDBRegisterCategoryName(const char* name, uint32_t category)
{
    LDBface::GetInstance().m_CategoryNames[String(name != nullptr ? name : "")] = category;
}

void LDBRegisterBuiltInCategoryNames()
{
    static const struct
    {
        const char* m_Name;
        uint32_t m_Category;
    } k_Names[] = {
        {"Common", 100},        {"GenericGUI", 100}, {"ItemInfoGUI", 100},     {"LoginProblems", 105},
        {"Days", 150},          {"Months", 151},     {"Patcher", 14000},       {"SimpleSettings", 14500},
        {"Chatserver", 20000}, {"ItemShop", 20200},
    };
    for (const auto& name : k_Names)
    {
        LDBRegisterCategoryName(name.m_Name, name.m_Category);
    }
}

uint32_t LDBCategoryFromText(const char* text)
{
    const char* source = text != nullptr ? text : "";
    uint32_t category = 0;
    bool digitsOnly = *source != '\0';
    for (const char* p = source; *p != '\0'; ++p)
    {
        if (*p < '0' || *p > '9')
        {
            digitsOnly = false;
            break;
        }
    }
    if (digitsOnly)
    {
        // Wraps like the C conversion would for numbers beyond 32 bits; data never holds those.
        for (const char* p = source; *p != '\0'; ++p)
        {
            category = category * 10u + static_cast<uint32_t>(*p - '0');
        }
    }
    else
    {
        const auto& names = LDBface::GetInstance().m_CategoryNames;
        auto found = names.find(String(source));
        if (found != names.end())
        {
            category = found->second;
        }
    }
    if (category == 0)
    {
        g_LDBErrorText = Printf("LDB: category %s not found\n", source);
        dbPrintf(dbCODEERROR, CodeName::LDB, "%s", g_LDBErrorText.c_str());
    }
    return category;
}

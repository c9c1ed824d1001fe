#pragma once
// The localisation database: every localised text of the client in the current language,
// addressed by (category id, instance id). Texts come per category from category data (a local
// "TDC2" file or a resource of the resource database) or, in developer universes, from the text
// server. The free access functions of LDBAccess.h are the interface the rest of the client uses.
//
// Thread: the database is used from the frame thread. Lookups in the text-server branch hold the
// text-server lock (recursive) for the whole lookup; the entries map's node pool (see EntryMap)
// has its own lock; every other member assumes one thread at a time. The process-wide flags below are plain
// bools read and written without synchronisation.
//
// Ownership: the database owns its data blocks; entries point into them and are dropped together
// with them by Clear. References and text pointers handed out stay valid until Clear, a reload of
// the same entry or LDBShutdown.

#include "EngineCode/CoreLibraries/Core/Containers/PooledAllocators.h"
#include "EngineCode/CoreLibraries/Core/Crypt/Tea.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBformat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class IOBuffer;
class FlagEntry;
class TDBServeClient;

// Limits of what the text server may send: a text's length and a category payload's size must
// stay below them.
namespace LDB_n
{
inline constexpr uint32_t g_maxStringLength = 65535;
inline constexpr uint32_t g_maxCategorySize = 30000000;
} // namespace LDB_n

// The category of the common texts; lookups of a language's common categories go here.
inline constexpr uint32_t k_LDBCommonCategory = 100;

// Status codes of the database and its loaders.
enum LDBStatus : int32_t
{
    e_LDBOk = 0,
    e_LDBBadData = 2,
    e_LDBShortData = 3,
    e_LDBNoMemory = 4,
    e_LDBTableOutOfRange = 5,
    e_LDBVersion1 = 7,
    e_LDBNoHeader = 8,
    e_LDBUnknownLanguage = 31,
    e_LDBNotReadable = 30,
    e_LDBNotDelivered = 40,
    e_LDBServerRequestFailed = 50,
    e_LDBBadLanguageFile = -1,
};

// One stored text. `m_Text` is zero-terminated inside a data block of the database (or a static
// text for the empty, error and transfer-error entries); `m_Format` is built from it when the
// entry is stored, or when an enciphered text is first deciphered.
struct LDBMapEntry
{
    const char* m_Text = "";
    uint32_t m_Flags = 0;
    LDBformat m_Format;
    uint32_t m_Length = 0;
    bool m_Enciphered = false;
    bool m_StripComments = false;

    LDBMapEntry() = default;
    // Copies every field and builds the copy's own format from the same text.
    LDBMapEntry(const LDBMapEntry& other);
    LDBMapEntry& operator=(const LDBMapEntry& other);

    // Rebuilds the format over `m_Text` (its stored length, bounded by the terminator).
    void BuildFormat();
};

// The record of one language, read from a ".tdbl" file (LanguageEntry::Read).
struct LanguageEntry
{
    String m_Code;
    String m_SecondText;
    String m_ThirdText;
    // An expression over the variable N giving the plural class of a number.
    String m_PluralRule;
    // Category id -> resource instance of its category data (resource type 1030002).
    std::map<uint32_t, uint32_t> m_CategoryResources;
    // (group name, name) -> category id; names as the language data gives them (lower case).
    std::map<std::pair<String, String>, uint32_t> m_CategoryLookup;
    std::vector<uint32_t> m_StripCommentCategories;
    std::vector<uint32_t> m_CommonCategories;

    // Parses one language file from the buffer's position: 0, -1 (no category records or ended
    // early) or 2 (non-zero terminator). Reads stop at the end of the buffer.
    int32_t Read(IOBuffer& buffer);

    bool IsCommonCategory(uint32_t category) const;
    bool IsStripCommentCategory(uint32_t category) const;
};

class LDBface
{
public:
    using Key = std::pair<uint32_t, uint32_t>;
    // The entries map takes its nodes (key, entry and tree links) one at a time from a pool of
    // its own: blocks of 128 node slots on a free list, behind the pool's lock, created on first
    // use and kept until the process ends. Any request for more than one node goes to the heap.
    // A database holds tens of thousands of small entries; the pool keeps them off the general
    // heap and makes a Clear cheap to refill.
    using EntryAllocator = PooledNodeAllocator<std::pair<const Key, LDBMapEntry>>;
    using EntryMap = std::map<Key, LDBMapEntry, std::less<Key>, EntryAllocator>;

    // The global instance, created on first use (with its text server client).
    static LDBface& GetInstance();
    // True when the instance exists (LDBShutdown destroys it).
    static bool HasInstance();

    LDBface();
    ~LDBface();
    LDBface(const LDBface&) = delete;
    LDBface& operator=(const LDBface&) = delete;

    // The lookup. Never fails: a missing text gives the empty entry (in the text-server branch
    // the error entry) and sets *notFound. `decipherKey` deciphers an enciphered text only when it
    // has exactly 20 characters. A range (first != last) picks one entry at random (EngineRand).
    LDBMapEntry& GetMapEntry(uint32_t category, uint32_t firstInstance, uint32_t lastInstance,
                             const char** outText, uint32_t flagsToAdd, const char* decipherKey,
                             const char* keyText, bool* notFound);
    // The formatted text with "name" and "npcname" filled; valid until the entry is formatted
    // again or the database is cleared.
    const String& GetText(uint32_t category, uint32_t instance, const char* keyText, bool* notFound);

    // Stores or replaces an entry; `text` must stay valid (a data block of the database) and be
    // zero-terminated within `length` bytes or at `length`.
    void AddEntry(uint32_t category, uint32_t instance, char* text, uint32_t length, uint32_t flags,
                  bool enciphered, bool stripComments);

    // Frees every data block, empties the entries and the requested categories.
    void Clear();

    // 0 on success or no change, 31 for an unknown language outside text server mode.
    int32_t SetLanguage(const char* code);
    const LanguageEntry& GetLanguage() const { return m_CurrentLanguage; }

    uint32_t GetCategoryByName(const char* group, const char* name);

    // Loaders of the data files; statuses as LDBStatus.
    int32_t LoadBuffer(IOBuffer& buffer);
    int32_t LoadCategory(uint32_t category);
    int32_t PreloadCategories();
    int32_t LoadLanguages();

    // Text server: 0 or -1 (both offline flags set).
    int32_t ConnectTextServer(const char* host, uint16_t port, bool clear);
    // Connects to "TDBServerHostname":"TDBServerPort" (default port 5009), else to the local
    // server (127.0.0.2 port 5010).
    bool ConfigureTextServer();
    // Replaces the local server's address (tests that must not meet a local server running beside
    // them); null restores 127.0.0.2 port 5010. Process-wide.
    static void SetLocalTextServer(const char* host, uint16_t port);
    void DisconnectTextServer(bool clear);
    bool IsTextServerMode() const { return m_TextServerMode; }
    // The single text request: the stored entry, or the transfer error entry.
    LDBMapEntry& TDBserverRequest(uint32_t category, uint32_t instance);
    // The category request.
    bool TDBserverRequest(uint32_t category);
    TDBServeClient& GetTextServerClient();

    // Emitted by SetLanguage with (new code, previous code), on the calling thread.
    Signal<void, String, String> m_LanguageChanged;

    // Members read by the access functions and other parts of the client.
    EntryMap m_Entries;
    std::vector<uint32_t> m_PreloadCategories;
    std::set<uint32_t> m_RequestedCategories;
    std::vector<std::unique_ptr<char[]>> m_DataBlocks;
    LanguageEntry m_CurrentLanguage;
    std::map<String, LanguageEntry> m_Languages;
    std::map<String, uint32_t> m_CategoryNames;
    String m_RootPath;
    Ptr<FlagEntry> m_NameValue;
    Ptr<FlagEntry> m_NpcNameValue;

private:
    void StripComments(LDBMapEntry& entry);
    void Decipher(LDBMapEntry& entry, const char* key);
    LDBMapEntry& RebuildFromText(LDBMapEntry& entry, String& storage, const String& text);
    // Sets the error text, rebuilds the transfer error entry from it, logs it and returns it.
    LDBMapEntry& TransferError(const char* message);

    std::unique_ptr<TDBServeClient> m_TextServerClient;
    bool m_TextServerMode = false;
    Mutex m_TextServerLock;
    String m_ErrorEntryText;
    String m_TransferErrorText;
};

// The text server's requests (every number big-endian): a single text ("tdbreq02", category,
// instance, the language code's first two characters then two zero bytes, the dataset path behind
// its length) and a whole category ("tdbcat01", category, the two language characters, the path).
std::string LDBBuildTextRequest(uint32_t category, uint32_t instance, const String& languageCode,
                                const String& datasetPath);
std::string LDBBuildCategoryRequest(uint32_t category, const String& languageCode, const String& datasetPath);

// One text of a category reply: its text starts at m_Offset of the decompressed payload.
struct LDBCategoryRecord
{
    uint32_t m_Instance = 0;
    uint32_t m_Length = 0;
    uint64_t m_Offset = 0;
    uint32_t m_Flags = 0;
};
// Reads `count` records (instance, length n below LDB_n::g_maxStringLength, n text bytes and a
// zero byte, flags; big-endian) from the decompressed payload, never beyond `size`. e_LDBOk, or
// e_LDBShortData / e_LDBBadData at the first record that does not fit or is malformed (the
// records are then incomplete).
int32_t LDBParseCategoryRecords(const uint8_t* data, uint64_t size, uint32_t count,
                                std::vector<LDBCategoryRecord>& records);

// Process-wide state.
extern bool g_bLDBTextsUnavailable;
extern bool g_bTDBServerOffline;
extern bool g_bLDBStripComments;
extern String g_LDBErrorText;

// The length of a decipher key text.
inline constexpr uint32_t k_LDBDecipherKeyLength = 20;

// The 128-bit key of a 20-character key text: four groups of five base-85 digits, most
// significant first, each digit d written as d + 33 except 25 to 29, written "v" to "z"; a
// character outside the alphabet ends its group early.
TeaKey LDBDecodeKeyText(const char* keyText);
// The inverse: the key text of a key (20 characters).
String LDBEncodeKeyText(const TeaKey& key);

// The empty entry (text ""), returned for every missing text outside the text-server branch.
LDBMapEntry& LDBEmptyEntry();

// Plural class of `number` under the current language's rule (N set with
// ExpressionParser::SetConstant); -1 when the rule does not evaluate.
int32_t LDBGetPluralClass(uint64_t number);

// Start: loads the languages, connects the text server when asked in a developer universe, sets
// the language, loads its categories, registers the built-in category names.
int32_t LDBInit(bool useTextServer, const char* rootPath);
void LDBShutdown();
int32_t LDBLoadLanguages();
int32_t SetTextLanguage(const char* code);
uint32_t LDBGetCategoryByName(const char* group, const char* name);
void LDBRegisterCategoryName(const char* name, uint32_t category);
void LDBRegisterBuiltInCategoryNames();
// A decimal text is its number; any other text a registered name; 0 (logged) when unknown.
uint32_t LDBCategoryFromText(const char* text);

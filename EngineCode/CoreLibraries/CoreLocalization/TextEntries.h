#pragma once
// Text entries: shared pieces of text that messages are composed of, each with flag bits
// (letters such as a gender) that the surrounding localised text selects its forms by.
//   FlagEntry   - the base: flags and a tag text;
//   RemoteEntry - a localised text of the database by (category, instance) or key, written as
//                 "<localized id=... category=... flags=... key=... >";
//   StringEntry - a literal text, written as "<stringentry string=... flags=... >".
// LDBExpandTags turns a text holding such tags (and remoteformat references) into the text to
// show; TokenizeHTMLTag reads one tag.
//
// Entries are shared through Ptr and never change after construction; resolving one
// (GetText, LDBExpandTags) reads the database and is a frame-thread operation.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

class FlagEntry : public PtrTarget
{
public:
    enum Type : int32_t
    {
        e_TypeFlag = 0,
        e_TypeRemote = 1,
        e_TypeString = 2,
    };

    FlagEntry() = default;
    FlagEntry(uint32_t flags, const String& tagText) : m_Flags(flags), m_TagText(tagText) {}
    ~FlagEntry() override = default;

    virtual String GetText() const { return m_TagText; }
    virtual String GetTagText() const { return m_TagText; }
    virtual uint32_t GetFlags() const { return m_Flags; }
    virtual bool IsValid() const { return !m_TagText.IsEmpty(); }
    virtual bool HasDecipherKey() const { return false; }
    virtual int32_t GetType() const { return e_TypeFlag; }
    virtual bool CanResolve() const { return false; }

protected:
    uint32_t m_Flags = 0;
    String m_TagText;
};

class RemoteEntry : public FlagEntry
{
public:
    // All 0; the tag text is written with the default decipher key.
    RemoteEntry();
    // A "<localized ...>" tag (id wins over token) or, for any other text, a key of category 100.
    RemoteEntry(const String& text, uint32_t flags);
    RemoteEntry(uint32_t category, uint32_t instance, uint32_t flags);
    RemoteEntry(uint32_t category, const String& key, uint32_t flags);

    // The stored text of the database, looked up by key when there is one; the entry's flags
    // are ORed into the stored text's flags.
    String GetText() const override;
    bool HasDecipherKey() const override { return !m_DecipherKey.IsEmpty(); }
    int32_t GetType() const override { return e_TypeRemote; }
    // True when the entry is valid, its category not 0 and the database has (category, instance).
    bool CanResolve() const override;

    uint32_t GetCategory() const { return m_Category; }
    uint32_t GetInstance() const { return m_Instance; }
    const String& GetDecipherKey() const { return m_DecipherKey; }
    const String& GetKey() const { return m_Key; }

private:
    void WriteTagText();

    uint32_t m_Category = 0;
    uint32_t m_Instance = 0;
    String m_DecipherKey;
    String m_Key;
};

class StringEntry : public FlagEntry
{
public:
    // A "<stringentry ...>" tag (its string attribute taken as written) or a literal text
    // (invalid UTF-8 bytes become "?").
    StringEntry(const String& text, uint32_t flags);

    String GetText() const override { return m_Text; }
    int32_t GetType() const override { return e_TypeString; }

private:
    String m_Text;
};

// "<localized..." gives a RemoteEntry, "<stringentry..." a StringEntry, any other text null.
Ptr<FlagEntry> CreateTextEntry(const String& text, uint32_t flags);

// Flag bits as text: lower-case letters for bits 0-25, then digits for bits 26-31.
String LDBFlagsToText(uint32_t flags);
// The OR of LDBFlagBit of every character.
uint32_t LDBFlagsFromText(const String& text);

// The value of a number in attribute and argument text as atoi reads it: spaces and tabs, an
// optional sign, then digits up to the first other character (none gives 0); wraps at 32 bits.
int32_t LDBDecimalPrefix(std::string_view text);

// The tag's name; with `attributes`, its attributes (names lower-cased, a later one replacing
// an earlier one). A malformed attribute is logged and ends the reading.
String TokenizeHTMLTag(const String& tag, std::map<String, String>* attributes);

// The text with its localized, stringentry and remoteformat tags replaced by their texts and
// parameter tags removed; texts holding "name" get the player's and NPC's names filled in.
String LDBExpandTags(const String& text);

// The characters that player text and attribute values are entity-encoded over before they go
// into a tag: $ & \ < > tab, line feed, " and '.
const String& LDBEntityCharacters();
// `text` with every character of LDBEntityCharacters() written as an entity, so that it cannot
// open or close a tag. `rawBytes` encodes every byte, entities already in the text included, so
// that decoding gives back the exact bytes (keys, argument values); without it an entity already
// in the text counts as its character and stays as it is (texts that are shown as written).
// Carriage returns are dropped.
String LDBEncodeEntities(const String& text, bool rawBytes);

// Sorting lists of entries: by resolved text (byte-wise), a null reference before any other.
// The result follows the current language, so it is for sorting a list once, not for keys.
bool operator<(const Ptr<RemoteEntry>& a, const Ptr<RemoteEntry>& b);

// The order for ordered containers keyed by entries: (category, instance, key), independent of
// the language. std::less of Ptr<RemoteEntry> is this order, so std::set and std::map keyed by
// references stay sorted when the texts change.
struct RemoteEntryIdentityLess
{
    bool operator()(const Ptr<RemoteEntry>& a, const Ptr<RemoteEntry>& b) const;
};

template <> struct std::less<Ptr<RemoteEntry>> : RemoteEntryIdentityLess
{
};

#pragma once
// One shared copy per distinct text in the process, for names that repeat many times and serve
// as keys. An InternString is one pointer to an entry of the process-wide intern table; two made
// from the same exact text (case-sensitive) share the entry, so they compare equal by pointer.
//
// Threads: any thread may create, copy and release InternStrings at the same time. Copies and
// releases that do not drop the last reference cost one atomic operation and take no lock; the
// first acquire of a text and the release of its last reference take the table lock. Lower-cased
// interning takes its own lock first and the table lock inside it, never the reverse.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class InternString
{
public:
    struct Entry;

    // An empty handle refers to no entry and reads as the empty text.
    InternString() = default;
    // Interns the exact text; null counts as the empty text.
    InternString(const char* text);
    InternString(const std::string& text);
    InternString(const InternString& other);
    InternString(InternString&& other) noexcept;
    InternString& operator=(const InternString& other);
    InternString& operator=(InternString&& other) noexcept;
    ~InternString();

    // `out` refers to the entry of the text with every byte passed through the C library's
    // tolower (ASCII A-Z become a-z; other bytes follow the character-type locale).
    static void CreateLowercase(InternString& out, const char* text);
    static void CreateLowercase(InternString& out, const String& text);
    static InternString FromLower(const char* text);

    // Under the table lock, when `predicate` holds for `s`, takes s's entry out of the table so
    // that the next acquire of its text makes a fresh entry. Handles still referring to the old
    // entry stay valid; the entry is freed with its last reference.
    static void EraseIf(const InternString& s, const std::function<bool(const InternString&)>& predicate);
    static void RemoveIf(const InternString& s, const std::function<bool(const InternString&)>& predicate)
    {
        EraseIf(s, predicate);
    }

    // The entry's text; valid while this handle lives.
    const char* c_str() const;
    const std::string& GetString() const;
    bool IsEmpty() const { return GetString().empty(); }

    bool operator==(const InternString& other) const { return m_Entry == other.m_Entry; }
    bool operator!=(const InternString& other) const { return m_Entry != other.m_Entry; }
    // Orders by text, so sorted maps keyed by InternString are deterministic.
    bool operator<(const InternString& other) const { return GetString() < other.GetString(); }

    // Diagnostics and tests: the entry's counts (0 for an empty handle) and the table's state.
    int32_t GetReferenceCount() const;
    int32_t GetLiveCount() const;
    const Entry* GetEntry() const { return m_Entry; }
    static size_t GetTableSize();
    static bool IsInTable(const char* text);

private:
    void Release();

    Entry* m_Entry = nullptr;
};

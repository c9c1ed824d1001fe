#pragma once
// LDBformat: a localised text split once into tokens (literal text, positional arguments,
// named placeholders, selections between alternative forms, markup) and then filled with
// arguments one by one; BuildString joins the token texts into the text to show.
//
// Syntax of the texts (the translators' data format): "%d", "%5.2f", "%s" ... are positional
// arguments numbered in text order; "#2%s" names argument 2 explicitly; "{name}" is a named
// placeholder; "#1{1:item|:items}" selects a form by the flags or plural class of argument 1 and
// "#{m:he|f:she}" by a named fill; "<b>" markup is kept as literal text. Only one-byte characters
// are special: an HTML entity ("&#37;" for a percent sign) is the one escape. Malformed syntax
// never fails, it stays literal text.
//
// Fills never hand the text to printf: numbers and texts are formatted by our own formatter
// through the conversion the recogniser accepted.
//
// Ownership: a format built from a text owns a copy of it; a format tokenised in place
// (InitInplace) owns nothing and must not outlive the bytes it was given (the database's texts).
// Copying re-tokenises the copy. One thread at a time; no locks.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/String/InplaceString.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <functional>
#include <vector>

class FlagEntry;
struct LDBMapEntry;
struct LDBTimeSpan;

// The selection bit of a flag letter: "a"-"z" / "A"-"Z" are bits 0-25, "0"-"5" bits 26-31;
// "6"-"9" and bytes of 0x80 and above give 0. Other ASCII characters give the bit their value
// falls on by the same rule (upper-case, then minus 65 from "A" on, else minus 22).
uint32_t LDBFlagBit(char c);

// Mask of a plural class: class k of 0..maxClass gives the bit of the digit k (0x4000000 << k);
// any other class (-1 for a failed rule) gives 0.
uint32_t LDBPluralClassMask(int32_t pluralClass, int32_t maxClass);

class LDBformat
{
public:
    struct Token
    {
        int32_t m_Argument = -1; // 0 literal, -1 named, 1.. positional argument number
        String m_Text;           // current text: the source until a fill replaces it
        InplaceString m_Source;  // the token's source slice
        InplaceString m_Name;    // named tokens: the name; empty otherwise
        bool m_Selection = false;
    };

    LDBformat();
    explicit LDBformat(const String& text);
    explicit LDBformat(const char* text);
    LDBformat(const LDBformat& other);
    LDBformat& operator=(const LDBformat& other);
    // Moving keeps the owned bytes where they are, so the slices stay valid.
    LDBformat(LDBformat&& other) noexcept = default;
    LDBformat& operator=(LDBformat&& other) noexcept = default;
    ~LDBformat() = default;

    // As construction from a text, on an existing format.
    void SetText(const String& text);
    void SetText(const char* text);
    // Tokenises `length` bytes at `text` in place; the bytes must outlive the format.
    void InitInplace(const char* text, int32_t bufferSize, int32_t length);
    void InitInplace(const InplaceString& view);
    // Copies the other's text (or shares its in-place view) and its filled token texts; token
    // counts that disagree are logged and the token texts stay as tokenised.
    void Assign(const LDBformat& other);

    // ---- Positional fills: the tokens of the current argument, then the next argument ----
    LDBformat& AddArg(int32_t value);
    LDBformat& AddArg(uint32_t value);
    LDBformat& AddArg(uint64_t value);
    LDBformat& AddArg(float value);
    // An entry tag ("<localized ...>", "<stringentry ...>") fills the entry's text and flags;
    // any other text is filled with its tags expanded and mask 0.
    LDBformat& AddArg(const String& text);
    LDBformat& AddArg(const char* text);
    // The entry's text as it is, its flags as the selection mask. The reference must be set.
    LDBformat& AddArg(const Ptr<FlagEntry>& entry);
    LDBformat& AddArg(const LDBMapEntry& entry);
    // Point in time (seconds since 1970, UTC) and duration fills: each non-selection token of the
    // current argument gets LDBDateText / LDBTimeSpanText (LDBTimeSpan.h), selections mask 0.
    LDBformat& AddDateArg(int64_t timeValue);
    LDBformat& AddTimeSpanArg(const LDBTimeSpan& span);

    // ---- Named fills: every token whose name equals `name`; the current argument stays ----
    LDBformat& AddNamedArg(const String& name, const Ptr<FlagEntry>& entry);
    LDBformat& AddNamedArg(const String& name, const String& text, uint32_t mask);

    // The tool of every positional fill: each non-selection token of the current argument gets
    // textFor(token), each selection token chooses its form by `mask`; then the current argument
    // advances by one. The time fills are built on it.
    void FillCurrentArg(const std::function<String(const Token&)>& textFor, uint32_t mask);

    void ResetArgs() { m_CurrentArg = 1; }
    int32_t GetCurrentArg() const { return m_CurrentArg; }
    void SetCurrentArg(int32_t argument) { m_CurrentArg = argument; }

    // Joins the token texts, collapsing runs of spaces into one (also across tokens). The
    // reference stays valid until the next build or the format's destruction.
    const String& BuildString();
    const String& GetResult() const { return m_Result; }

    // The text of each plain brace group after its first space, and the texts around the groups
    // (always one more). An index out of range is logged and gives an empty slice.
    InplaceString Tag(uint32_t index) const;
    InplaceString AntiTag(uint32_t index) const;
    uint32_t GetTagCount() const { return static_cast<uint32_t>(m_Tags.size()); }
    uint32_t GetAntiTagCount() const { return static_cast<uint32_t>(m_AntiTags.size()); }

    const std::vector<Token>& GetTokens() const { return m_Tokens; }
    const InplaceString& GetSource() const { return m_Source; }
    bool OwnsText() const { return !m_OwnText.empty(); }

private:
    void Tokenize();
    void FillNamed(const String& name, const String& valueText, uint32_t mask);

    InplaceString m_Source;
    std::vector<char> m_OwnText;
    std::vector<Token> m_Tokens;
    std::vector<InplaceString> m_Tags;
    std::vector<InplaceString> m_AntiTags;
    String m_Result;
    int32_t m_CurrentArg = 1;
};

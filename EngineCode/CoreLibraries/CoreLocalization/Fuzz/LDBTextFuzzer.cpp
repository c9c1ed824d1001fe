// Texts from data and from servers: a localised format tokenised and filled with every kind of
// argument, a string reference read from its text form (which must survive writing and reading
// again), and tag reading and expansion. Nothing may read outside the text or fail to terminate.

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBString.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBformat.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const String text(reinterpret_cast<const char*>(data), size);

    // Format initialisation with fills; the format owns a copy of the text.
    LDBformat format(text);
    format.AddArg(int32_t{-7}).AddArg(uint32_t{3}).AddArg(uint64_t{1} << 40).AddArg(2.5f);
    format.AddArg(String("<stringentry string=\"x\" flags=\"f\" >"));
    format.AddArg(ptr_new<StringEntry>(String("y"), uint32_t{1}));
    format.AddNamedArg(String("name"), String("z"), 0);
    format.AddNamedArg(String(""), String(""), 0x20);
    format.BuildString();
    LDBformat copy(format);
    copy.BuildString();
    for (uint32_t i = 0; i < format.GetAntiTagCount(); ++i)
        format.AntiTag(i);

    // The same bytes tokenised in place, without a terminator behind them.
    LDBformat inplace;
    inplace.InitInplace(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), static_cast<int32_t>(size));
    inplace.AddArg(String("w")).BuildString();

    // String references: what is read must be written and read back to the same text form. The
    // entity coding works on characters and texts end at a zero byte, so the check holds for
    // valid UTF-8 texts without zero bytes.
    const LDBString reference(text);
    const String written = reference.ToText();
    String valid = text;
    valid.ReplaceInvalidUtf8();
    if (valid == text && text.View().find('\0') == std::string_view::npos && LDBString(written).ToText() != written)
        std::abort();

    std::map<String, String> attributes;
    TokenizeHTMLTag(text, &attributes);
    LDBExpandTags(text);
    return 0;
}

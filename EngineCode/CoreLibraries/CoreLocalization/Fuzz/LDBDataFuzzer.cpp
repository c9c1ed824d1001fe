// Category data and language files are outside bytes: the first byte chooses the reader, the rest
// is the data. Every text of loaded category data is then looked up, built and deciphered.
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    IOBuffer buffer;
    buffer.Write(data + 1, size - 1);
    buffer.Seek(0, 0);
    if ((data[0] & 1) == 0)
    {
        LDBface& db = LDBface::GetInstance();
        db.LoadBuffer(buffer);
        std::vector<LDBface::Key> keys;
        for (const auto& entry : db.m_Entries)
        {
            keys.push_back(entry.first);
        }
        for (const LDBface::Key& key : keys)
        {
            LDBGetText(key.first, key.second);
            LDBGetEntry(key.first, key.second, 0, kLDBDefaultDecipherKey);
        }
        LDBShutdown();
    }
    else
    {
        LanguageEntry entry;
        entry.Read(buffer);
    }
    return 0;
}

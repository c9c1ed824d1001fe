// Text-server replies are outside bytes. The first byte chooses the request (even: one text, odd:
// a whole category); the rest is what the server answered, fed into the client's receive buffer
// without a connection, so every read beyond it fails as a dropped connection would. Every text
// stored from the reply is then looked up and built.
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TDBServeClient.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
    {
        return 0;
    }
    LDBface& db = LDBface::GetInstance();
    db.GetTextServerClient().AppendReceivedBytes(data + 1, static_cast<uint32_t>(size - 1));
    if ((data[0] & 1) == 0)
    {
        db.TDBserverRequest(7, 9);
    }
    else
    {
        db.TDBserverRequest(7);
    }
    std::vector<LDBface::Key> keys;
    for (const auto& entry : db.m_Entries)
    {
        keys.push_back(entry.first);
    }
    for (const LDBface::Key& key : keys)
    {
        LDBGetText(key.first, key.second);
    }
    LDBShutdown();
    return 0;
}

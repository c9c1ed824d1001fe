#include "EngineCode/CoreLibraries/Core/XDelta/XDelta.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <cstdio>

namespace XDelta
{
namespace
{
// One line: the step's text, the code in decimal, a newline; then the decoder's reason, if any.
void LogFailure(const char* text, int64_t code, const Decoder* decoder)
{
    if (!dbShouldOutput(dbCODEERROR, CodeName::XDelta))
        return;
    char line[128];
    std::snprintf(line, sizeof(line), "%s%lld\n", text, static_cast<long long>(code));
    dbPrintf(dbCODEERROR, CodeName::XDelta, "%s", line);
    if (decoder != nullptr && !decoder->GetMessage().empty())
        dbPrintf(dbCODEERROR, CodeName::XDelta, "XDelta decoder: %s\n", decoder->GetMessage().c_str());
}
} // namespace

bool Decode(const IOBuffer& source, const IOBuffer& delta, IOBase& output)
{
    return Decode(source, delta, output, DecodeLimits());
}

bool Decode(const IOBuffer& source, const IOBuffer& delta, IOBase& output, const DecodeLimits& limits)
{
    Decoder decoder;
    int32_t result = decoder.Config(limits);
    if (result != 0)
    {
        LogFailure("xd3_config_stream failed with ", result, &decoder);
        return false;
    }
    result = decoder.SetSource(source.GetData(), source.GetUsedSize());
    if (result != 0)
    {
        LogFailure("xd3_set_source failed with ", result, &decoder);
        return false;
    }
    decoder.SetInput(delta.GetData(), delta.GetUsedSize());

    for (;;)
    {
        result = decoder.DecodeInput();
        switch (result)
        {
        case XD3_GOTHEADER:
        case XD3_WINSTART:
        case XD3_WINFINISH:
            continue;
        case XD3_OUTPUT:
        {
            const uint64_t size = decoder.GetOutputSize();
            // A stream that takes fewer bytes than given has lost part of the target.
            if (size != 0 && output.Write(decoder.GetOutputData(), size) != size)
            {
                LogFailure("output write failed with ", output.GetLastStatus(), nullptr);
                return false;
            }
            decoder.ConsumeOutput();
            continue;
        }
        case XD3_INPUT:
            // The whole delta was given, so wanting more means it is finished.
            result = decoder.Close();
            if (result != 0)
            {
                LogFailure("xd3_close_stream failed with ", result, &decoder);
                return false;
            }
            return true;
        default:
            LogFailure("xd3_decode_input failed with ", result, &decoder);
            return false;
        }
    }
}
} // namespace XDelta

// Feeds arbitrary bytes through every read of BinaryStream. The first byte sets the byte order;
// after that each step takes one byte that chooses the next read, then the read takes its own
// bytes from the rest, until the stream is empty or in error.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include "BinaryStreamTestMessages.pb.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
void ReadOne(BinaryStream& stream, uint8_t choice)
{
    switch (choice % 24)
    {
    case 0: stream.ReadBool(); break;
    case 1: stream.ReadU8(); break;
    case 2: stream.ReadI16(); break;
    case 3: stream.ReadU32(); break;
    case 4: stream.ReadI64(); break;
    case 5: stream.ReadFloat(); break;
    case 6: { uint32_t a, b; stream.ReadU32Pair(a, b); break; }
    case 7: { uint32_t words[4]; stream.ReadU32x4(words); break; }
    case 8: stream.ReadString(0); break;
    case 9: stream.ReadString(1); break;
    case 10: stream.ReadString(2); break;
    case 11: { pavo::test::TestArgument m; stream.ReadProtoMessage(m); break; }
    case 12: { BinaryStream nested; stream.ReadStream(nested); break; }
    case 13: { IOBuffer buffer; stream.ReadIOBuffer(buffer); break; }
    case 14: { std::vector<uint32_t> v; stream.Read(v); break; }
    case 15: { std::vector<std::string> v; stream.Read(v); break; }
    case 16: { std::vector<std::vector<uint16_t>> v; stream.Read(v); break; }
    case 17: { std::map<uint32_t, std::string> m; stream.Read(m); break; }
    case 18: { std::map<std::string, std::vector<uint8_t>> m; stream.Read(m); break; }
    case 19: { uint8_t bytes[64]; stream.ReadBytes(bytes, choice % 65 < 64 ? choice % 65 : 64); break; }
    case 20: { ProtoSerialized<pavo::test::TestArgument> p; stream.ReadProtoSerialized(p); break; }
    case 21: stream.GetData().Find(std::string("\x01\xff", 2)); break;
    case 22: { BinaryStreamData copy(stream.GetData()); copy.Skip(choice); copy.Append("z", 1); break; }
    default: { std::string s; stream.CopyTo(&s); stream.ReadU64(); break; }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    BinaryStream stream(data + 1, static_cast<uint32_t>(size - 1));
    stream.SetByteOrder(data[0] & 1);
    while (stream.GetSize() != 0 && !stream.HasError())
    {
        const uint8_t choice = stream.ReadU8();
        ReadOne(stream, choice);
    }
    return 0;
}

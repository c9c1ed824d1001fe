#include "EngineCode/CoreLibraries/Core/XDelta/XDeltaDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace XDelta
{
namespace
{
constexpr uint8_t k_Magic[4] = {0xD6, 0xC3, 0xC4, 0x00};

// File header indicator bits.
constexpr uint8_t k_HeaderSecondary = 0x01;
constexpr uint8_t k_HeaderCodeTable = 0x02;
constexpr uint8_t k_HeaderAppHeader = 0x04;

// Window indicator bits.
constexpr uint8_t k_WindowSource = 0x01;
constexpr uint8_t k_WindowTarget = 0x02;
constexpr uint8_t k_WindowAdler32 = 0x04;

// Secondary compressor ids in the file header.
constexpr uint8_t k_SecondaryDjw = 1;
constexpr uint8_t k_SecondaryLzma = 2;
constexpr uint8_t k_SecondaryFgk = 16;

// Instruction kinds of the code table.
enum : uint8_t
{
    k_Noop = 0,
    k_Add = 1,
    k_Run = 2,
    k_Copy = 3,
};

// The address cache of the default code table: 4 "near" slots and 3 * 256 "same" slots. Copy
// modes: 0 absolute, 1 back from the current position, 2..5 near slots, 6..8 same slots.
constexpr uint32_t k_NearSlots = 4;
constexpr uint32_t k_SameSlots = 3;
constexpr uint32_t k_SameSize = k_SameSlots * 256;

struct CodeEntry
{
    uint8_t m_Type[2];
    uint8_t m_Size[2];
    uint8_t m_Mode[2];
};

// The default instruction code table: one RUN, the ADDs, the COPYs of every mode, then the
// ADD+COPY and COPY+ADD pairs. A size of 0 means the size follows in the instruction section.
constexpr std::array<CodeEntry, 256> BuildCodeTable()
{
    std::array<CodeEntry, 256> table{};
    size_t i = 0;
    table[i++] = {{k_Run, k_Noop}, {0, 0}, {0, 0}};
    for (uint8_t size = 0; size <= 17; ++size)
        table[i++] = {{k_Add, k_Noop}, {size, 0}, {0, 0}};
    for (uint8_t mode = 0; mode < 9; ++mode)
    {
        table[i++] = {{k_Copy, k_Noop}, {0, 0}, {mode, 0}};
        for (uint8_t size = 4; size <= 18; ++size)
            table[i++] = {{k_Copy, k_Noop}, {size, 0}, {mode, 0}};
    }
    for (uint8_t mode = 0; mode < 6; ++mode)
        for (uint8_t addSize = 1; addSize <= 4; ++addSize)
            for (uint8_t copySize = 4; copySize <= 6; ++copySize)
                table[i++] = {{k_Add, k_Copy}, {addSize, copySize}, {0, mode}};
    for (uint8_t mode = 6; mode < 9; ++mode)
        for (uint8_t addSize = 1; addSize <= 4; ++addSize)
            table[i++] = {{k_Add, k_Copy}, {addSize, 4}, {0, mode}};
    for (uint8_t mode = 0; mode < 9; ++mode)
        table[i++] = {{k_Copy, k_Add}, {4, 1}, {mode, 0}};
    return table;
}
constexpr std::array<CodeEntry, 256> k_CodeTable = BuildCodeTable();

enum class ReadStatus
{
    Ok,
    Short,    // the bytes end first
    Overflow, // the number does not fit
};

// Big-endian base-128 numbers and bytes from a bounded range.
class Reader
{
public:
    Reader(const uint8_t* data, uint64_t size) : m_Data(data), m_Size(size) {}

    uint64_t Position() const { return m_Pos; }
    uint64_t Remaining() const { return m_Size - m_Pos; }
    bool AtEnd() const { return m_Pos == m_Size; }
    const uint8_t* Current() const { return m_Data + m_Pos; }
    void Skip(uint64_t count) { m_Pos += count; }

    ReadStatus Byte(uint8_t& value)
    {
        if (m_Pos == m_Size)
            return ReadStatus::Short;
        value = m_Data[m_Pos++];
        return ReadStatus::Ok;
    }

    ReadStatus Number(uint64_t& value, uint64_t maximum = UINT64_MAX)
    {
        uint64_t result = 0;
        // Ten groups of seven bits hold any 64-bit number; more can only be padding or damage.
        for (int count = 0; count < 10; ++count)
        {
            uint8_t byte = 0;
            if (Byte(byte) != ReadStatus::Ok)
                return ReadStatus::Short;
            if (result > (UINT64_MAX >> 7))
                return ReadStatus::Overflow;
            result = (result << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
            {
                if (result > maximum)
                    return ReadStatus::Overflow;
                value = result;
                return ReadStatus::Ok;
            }
        }
        return ReadStatus::Overflow;
    }

private:
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Pos = 0;
};

// A decoded section may not be much larger than the window it builds: the data section holds at
// most one byte per target byte, and instructions and addresses take a few bytes per copy or add.
uint64_t SectionBound(uint32_t targetSize)
{
    return uint64_t(targetSize) * 4 + 64;
}

const char* SectionName(int kind)
{
    static const char* const names[] = {"data", "instruction", "address"};
    return names[kind];
}
} // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, uint64_t size)
{
    constexpr uint32_t k_Base = 65521;
    // The largest run of bytes whose sums cannot overflow 32 bits before the reduction.
    constexpr uint64_t k_Run = 5552;
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    while (size > 0)
    {
        const uint64_t run = std::min(size, k_Run);
        for (uint64_t i = 0; i < run; ++i)
        {
            a += data[i];
            b += a;
        }
        a %= k_Base;
        b %= k_Base;
        data += run;
        size -= run;
    }
    return (b << 16) | a;
}

Decoder::Decoder()
{
    for (lzma_stream& stream : m_Lzma)
        stream = LZMA_STREAM_INIT;
}

Decoder::~Decoder()
{
    for (int kind = 0; kind < e_SectionKinds; ++kind)
        EndLzma(SectionKind(kind));
}

void Decoder::EndLzma(SectionKind kind)
{
    if (m_LzmaActive[kind])
        lzma_end(&m_Lzma[kind]);
    m_Lzma[kind] = LZMA_STREAM_INIT;
    m_LzmaActive[kind] = false;
}

int32_t Decoder::Fail(int32_t code, std::string message)
{
    m_State = State::Failed;
    m_Error = code;
    m_Message = std::move(message);
    m_OutputReady = false;
    return code;
}

int32_t Decoder::Config(const DecodeLimits& limits)
{
    if (m_State != State::Unconfigured)
        return Fail(XD3_INTERNAL, "the decoder was configured twice");
    if (limits.m_MaxWindowSize == 0 || limits.m_MaxOutputSize == 0 || limits.m_MaxLzmaMemory == 0)
        return Fail(XD3_INVALID, "every decoding limit must be above zero");
    m_Limits = limits;
    m_State = State::Header;
    return 0;
}

int32_t Decoder::SetSource(const uint8_t* data, uint64_t size)
{
    if (m_State == State::Failed)
        return m_Error;
    if (m_State != State::Header)
        return Fail(XD3_INTERNAL, "the source must be set after configuring and before decoding");
    if (data == nullptr && size != 0)
        return Fail(XD3_INVALID, "the source has a size but no data");
    m_Source = data;
    m_SourceSize = size;
    return 0;
}

void Decoder::SetInput(const uint8_t* data, uint64_t size)
{
    m_Input = data;
    m_InputSize = data != nullptr ? size : 0;
    m_InputPos = 0;
    m_HasInput = true;
}

void Decoder::ConsumeOutput()
{
    if (m_State == State::Output)
    {
        m_OutputReady = false;
        m_State = State::WindowFinish;
    }
}

int32_t Decoder::DecodeInput()
{
    switch (m_State)
    {
    case State::Failed:
        return m_Error;
    case State::Unconfigured:
        return Fail(XD3_INTERNAL, "the decoder is not configured");
    case State::Header:
    {
        if (!m_HasInput)
            return Fail(XD3_INTERNAL, "the decoder has no input");
        const int32_t result = ReadHeader();
        if (result != 0)
            return result;
        m_State = State::WindowStart;
        return XD3_GOTHEADER;
    }
    case State::WindowStart:
    {
        if (m_InputPos == m_InputSize)
            return XD3_INPUT;
        const int32_t result = ReadWindowHeader();
        if (result != 0)
            return result;
        m_State = State::WindowDecode;
        return XD3_WINSTART;
    }
    case State::WindowDecode:
    {
        const int32_t result = DecodeWindow();
        if (result != 0)
            return result;
        m_State = State::Output;
        m_OutputReady = true;
        return XD3_OUTPUT;
    }
    case State::Output:
        return Fail(XD3_INTERNAL, "the window's output was not consumed");
    case State::WindowFinish:
        m_State = State::WindowStart;
        return XD3_WINFINISH;
    }
    return Fail(XD3_INTERNAL, "unknown decoder state");
}

int32_t Decoder::Close()
{
    switch (m_State)
    {
    case State::Failed:
        return m_Error;
    case State::WindowStart:
        if (m_InputPos == m_InputSize)
            return 0;
        return Fail(XD3_INVALID_INPUT, "the delta ends inside a window");
    case State::Header:
        return Fail(XD3_INVALID_INPUT, "the delta ends inside its header");
    default:
        return Fail(XD3_INTERNAL, "the decoder was closed in the middle of a window");
    }
}

// Returns 0, XD3_INPUT while the header is incomplete (the state stays), or an error.
int32_t Decoder::ReadHeader()
{
    Reader reader(m_Input + m_InputPos, m_InputSize - m_InputPos);
    uint8_t magic[4] = {};
    for (uint8_t& byte : magic)
        if (reader.Byte(byte) != ReadStatus::Ok)
            return XD3_INPUT;
    if (std::memcmp(magic, k_Magic, 3) != 0)
        return Fail(XD3_INVALID_INPUT, "not a VCDIFF delta (bad magic bytes)");
    if (magic[3] != k_Magic[3])
        return Fail(XD3_UNIMPLEMENTED, "unsupported VCDIFF version " + std::to_string(magic[3]));

    uint8_t indicator = 0;
    if (reader.Byte(indicator) != ReadStatus::Ok)
        return XD3_INPUT;
    if ((indicator & ~(k_HeaderSecondary | k_HeaderCodeTable | k_HeaderAppHeader)) != 0)
        return Fail(XD3_INVALID_INPUT, "unknown bits in the header indicator");
    if ((indicator & k_HeaderSecondary) != 0)
    {
        uint8_t id = 0;
        if (reader.Byte(id) != ReadStatus::Ok)
            return XD3_INPUT;
        if (id == k_SecondaryDjw)
            return Fail(XD3_NOSECOND, "the DJW secondary compressor is not supported");
        if (id == k_SecondaryFgk)
            return Fail(XD3_NOSECOND, "the FGK secondary compressor is not supported");
        if (id != k_SecondaryLzma)
            return Fail(XD3_INVALID_INPUT, "unknown secondary compressor id " + std::to_string(id));
        m_SecondaryLzma = true;
    }
    if ((indicator & k_HeaderCodeTable) != 0)
        return Fail(XD3_UNIMPLEMENTED, "application-defined code tables are not supported");
    if ((indicator & k_HeaderAppHeader) != 0)
    {
        // The application header (xdelta3 puts the file names there) is not needed to decode.
        uint64_t length = 0;
        const ReadStatus status = reader.Number(length);
        if (status == ReadStatus::Short)
            return XD3_INPUT;
        if (status == ReadStatus::Overflow)
            return Fail(XD3_INVALID_INPUT, "the application header length does not fit");
        if (length > reader.Remaining())
            return XD3_INPUT;
        reader.Skip(length);
    }
    m_InputPos += reader.Position();
    return 0;
}

// Reads a window's header and checks that the whole window is present and consistent. Returns 0,
// XD3_INPUT while the window is incomplete (the state stays), or an error.
int32_t Decoder::ReadWindowHeader()
{
    Reader reader(m_Input + m_InputPos, m_InputSize - m_InputPos);
    uint8_t indicator = 0;
    if (reader.Byte(indicator) != ReadStatus::Ok)
        return XD3_INPUT;
    if ((indicator & ~(k_WindowSource | k_WindowTarget | k_WindowAdler32)) != 0)
        return Fail(XD3_INVALID_INPUT, "unknown bits in the window indicator");
    if ((indicator & k_WindowSource) != 0 && (indicator & k_WindowTarget) != 0)
        return Fail(XD3_INVALID_INPUT, "a window cannot copy from both the source and the target");
    if ((indicator & k_WindowTarget) != 0)
        return Fail(XD3_UNIMPLEMENTED, "windows copying from the earlier target (VCD_TARGET) are not supported");

    m_HasSegment = (indicator & k_WindowSource) != 0;
    m_SegmentSize = 0;
    m_SegmentPos = 0;
    if (m_HasSegment)
    {
        for (uint64_t* value : {&m_SegmentSize, &m_SegmentPos})
        {
            const ReadStatus status = reader.Number(*value);
            if (status == ReadStatus::Short)
                return XD3_INPUT;
            if (status == ReadStatus::Overflow)
                return Fail(XD3_INVALID_INPUT, "the source segment's size or position does not fit");
        }
        if (m_SegmentSize > m_SourceSize || m_SegmentPos > m_SourceSize - m_SegmentSize)
            return Fail(XD3_INVALID_INPUT, "the source segment lies outside the source");
    }

    uint64_t encodingLength = 0;
    ReadStatus status = reader.Number(encodingLength);
    if (status == ReadStatus::Short)
        return XD3_INPUT;
    if (status == ReadStatus::Overflow)
        return Fail(XD3_INVALID_INPUT, "the window length does not fit");
    if (encodingLength > reader.Remaining())
        return XD3_INPUT;

    // From here on the whole window is present: running short is damage, not missing input.
    Reader window(reader.Current(), encodingLength);
    const std::string damaged = "the window is shorter than its header";
    uint64_t targetSize = 0;
    status = window.Number(targetSize);
    if (status != ReadStatus::Ok)
        return Fail(XD3_INVALID_INPUT, status == ReadStatus::Short ? damaged : "the target window size does not fit");
    if (targetSize > m_Limits.m_MaxWindowSize)
        return Fail(XD3_INVALID_INPUT, "a target window of " + std::to_string(targetSize) +
                                           " bytes exceeds the limit of " + std::to_string(m_Limits.m_MaxWindowSize));
    if (targetSize > m_Limits.m_MaxOutputSize - std::min(m_TotalOutput, m_Limits.m_MaxOutputSize))
        return Fail(XD3_INVALID_INPUT,
                    "the target exceeds the output limit of " + std::to_string(m_Limits.m_MaxOutputSize) + " bytes");
    m_TargetSize = uint32_t(targetSize);

    if (window.Byte(m_DeltaIndicator) != ReadStatus::Ok)
        return Fail(XD3_INVALID_INPUT, damaged);
    if ((m_DeltaIndicator & ~0x07) != 0)
        return Fail(XD3_INVALID_INPUT, "unknown bits in the delta indicator");
    if (m_DeltaIndicator != 0 && !m_SecondaryLzma)
        return Fail(XD3_INVALID_INPUT, "a compressed section without a secondary compressor");

    uint64_t lengths[e_SectionKinds] = {};
    for (uint64_t& length : lengths)
    {
        status = window.Number(length);
        if (status != ReadStatus::Ok)
            return Fail(XD3_INVALID_INPUT, status == ReadStatus::Short ? damaged : "a section length does not fit");
    }
    m_HasChecksum = (indicator & k_WindowAdler32) != 0;
    m_Checksum = 0;
    if (m_HasChecksum)
    {
        for (int i = 0; i < 4; ++i)
        {
            uint8_t byte = 0;
            if (window.Byte(byte) != ReadStatus::Ok)
                return Fail(XD3_INVALID_INPUT, damaged);
            m_Checksum = (m_Checksum << 8) | byte;
        }
    }
    for (int kind = 0; kind < e_SectionKinds; ++kind)
    {
        if (lengths[kind] > window.Remaining())
            return Fail(XD3_INVALID_INPUT, "the sections are longer than the window");
        m_Sections[kind] = {window.Current(), lengths[kind]};
        window.Skip(lengths[kind]);
    }
    if (!window.AtEnd())
        return Fail(XD3_INVALID_INPUT, "the sections are shorter than the window");

    m_InputPos += reader.Position() + encodingLength;
    return 0;
}

int32_t Decoder::Decompress(SectionKind kind, Span raw, Span& decoded)
{
    Reader reader(raw.m_Data, raw.m_Size);
    uint64_t size = 0;
    if (reader.Number(size) != ReadStatus::Ok)
        return Fail(XD3_INVALID_INPUT, std::string("the compressed ") + SectionName(kind) + " section has no size");
    if (size > SectionBound(m_TargetSize))
        return Fail(XD3_INVALID_INPUT,
                    std::string("the compressed ") + SectionName(kind) + " section is too large for its window");

    // xdelta3 keeps one stream per section kind and flushes it after each window, so only the
    // first compressed section of a kind carries the .xz header.
    lzma_stream& stream = m_Lzma[kind];
    if (!m_LzmaActive[kind])
    {
        stream = LZMA_STREAM_INIT;
        if (lzma_stream_decoder(&stream, m_Limits.m_MaxLzmaMemory, 0) != LZMA_OK)
            return Fail(XD3_INTERNAL, "the LZMA decoder could not be started");
        m_LzmaActive[kind] = true;
    }

    // The buffer grows with what the stream really yields, never straight to the claimed size.
    std::vector<uint8_t>& buffer = m_Decoded[kind];
    buffer.clear();
    stream.next_in = reader.Current();
    stream.avail_in = size_t(reader.Remaining());
    uint64_t produced = 0;
    while (produced < size || stream.avail_in != 0)
    {
        if (produced == buffer.size() && buffer.size() < size)
        {
            buffer.resize(size_t(std::min<uint64_t>(size, std::max<uint64_t>(buffer.size() * 2, 65536))));
        }
        stream.next_out = buffer.data() + produced;
        stream.avail_out = size_t(buffer.size() - produced);
        const size_t inBefore = stream.avail_in;
        const size_t outBefore = stream.avail_out;
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        produced += outBefore - stream.avail_out;
        if (result == LZMA_STREAM_END)
        {
            // The encoder finished its stream; a later section of this kind starts a new one.
            EndLzma(kind);
            break;
        }
        if (result == LZMA_MEMLIMIT_ERROR)
            return Fail(XD3_INVALID_INPUT,
                        std::string("the ") + SectionName(kind) + " section needs more than the LZMA memory limit");
        if (result != LZMA_OK && result != LZMA_BUF_ERROR)
            return Fail(XD3_INVALID_INPUT, std::string("the compressed ") + SectionName(kind) +
                                               " section is damaged (liblzma error " + std::to_string(int(result)) +
                                               ")");
        if (result == LZMA_BUF_ERROR || (stream.avail_in == inBefore && stream.avail_out == outBefore))
            break; // no progress: the section is short, or holds more than it claims
    }
    if (produced != size || stream.avail_in != 0)
        return Fail(XD3_INVALID_INPUT,
                    std::string("the compressed ") + SectionName(kind) + " section does not decode to its size");
    decoded = {buffer.data(), size};
    return 0;
}

int32_t Decoder::DecodeWindow()
{
    Span sections[e_SectionKinds];
    for (int kind = 0; kind < e_SectionKinds; ++kind)
    {
        sections[kind] = m_Sections[kind];
        if ((m_DeltaIndicator & (1u << kind)) != 0)
        {
            const int32_t result = Decompress(SectionKind(kind), m_Sections[kind], sections[kind]);
            if (result != 0)
                return result;
        }
    }
    m_Target.assign(m_TargetSize, 0);
    const int32_t result = RunInstructions(sections[e_Data], sections[e_Instructions], sections[e_Addresses]);
    if (result != 0)
        return result;
    if (m_HasChecksum && Adler32(1, m_Target.data(), m_Target.size()) != m_Checksum)
        return Fail(XD3_INVALID_INPUT, "the target window's checksum does not match");
    m_TotalOutput += m_TargetSize;
    return 0;
}

int32_t Decoder::RunInstructions(Span dataSpan, Span instructionSpan, Span addressSpan)
{
    Reader data(dataSpan.m_Data, dataSpan.m_Size);
    Reader instructions(instructionSpan.m_Data, instructionSpan.m_Size);
    Reader addresses(addressSpan.m_Data, addressSpan.m_Size);

    // The cache starts empty in every window.
    uint64_t nearCache[k_NearSlots] = {};
    uint64_t sameCache[k_SameSize] = {};
    uint32_t nextNear = 0;

    uint8_t* target = m_Target.data();
    const uint64_t targetSize = m_TargetSize;
    const uint8_t* segment = m_Source + m_SegmentPos;
    uint64_t pos = 0;
    while (!instructions.AtEnd())
    {
        uint8_t opcode = 0;
        instructions.Byte(opcode);
        const CodeEntry& entry = k_CodeTable[opcode];
        for (int half = 0; half < 2; ++half)
        {
            const uint8_t type = entry.m_Type[half];
            if (type == k_Noop)
                continue;
            uint64_t size = entry.m_Size[half];
            if (size == 0 && instructions.Number(size, UINT32_MAX) != ReadStatus::Ok)
                return Fail(XD3_INVALID_INPUT, "an instruction's size is missing or does not fit");
            if (size > targetSize - pos)
                return Fail(XD3_INVALID_INPUT, "an instruction writes past the end of the target window");

            if (type == k_Add)
            {
                if (size > data.Remaining())
                    return Fail(XD3_INVALID_INPUT, "an ADD runs past the end of the data section");
                std::memcpy(target + pos, data.Current(), size_t(size));
                data.Skip(size);
            }
            else if (type == k_Run)
            {
                uint8_t byte = 0;
                if (data.Byte(byte) != ReadStatus::Ok)
                    return Fail(XD3_INVALID_INPUT, "a RUN runs past the end of the data section");
                std::memset(target + pos, byte, size_t(size));
            }
            else
            {
                // Addresses run through the source segment, then the target window so far.
                const uint64_t here = m_SegmentSize + pos;
                const uint8_t mode = entry.m_Mode[half];
                uint64_t address = 0;
                bool read = false;
                if (mode >= 2 + k_NearSlots)
                {
                    uint8_t byte = 0;
                    read = addresses.Byte(byte) == ReadStatus::Ok;
                    address = sameCache[(mode - 2 - k_NearSlots) * 256 + byte];
                }
                else
                {
                    uint64_t value = 0;
                    read = addresses.Number(value) == ReadStatus::Ok;
                    if (mode == 0)
                        address = value;
                    else if (mode == 1)
                        address = value <= here ? here - value : UINT64_MAX; // too far back: refused below
                    else if (nearCache[mode - 2] <= UINT64_MAX - value)
                        address = nearCache[mode - 2] + value;
                    else
                        address = UINT64_MAX;
                }
                if (!read)
                    return Fail(XD3_INVALID_INPUT, "a COPY's address is missing or does not fit");
                if (address >= here)
                    return Fail(XD3_INVALID_INPUT, "a COPY's address is not behind the current position");
                nearCache[nextNear] = address;
                nextNear = (nextNear + 1) % k_NearSlots;
                sameCache[address % k_SameSize] = address;

                if (address < m_SegmentSize)
                {
                    if (size > m_SegmentSize - address)
                        return Fail(XD3_INVALID_INPUT, "a COPY runs past the end of the source segment");
                    std::memcpy(target + pos, segment + address, size_t(size));
                }
                else
                {
                    // May overlap what it writes: each byte is copied after the one before it.
                    const uint64_t from = address - m_SegmentSize;
                    if (from + size <= pos)
                        std::memcpy(target + pos, target + from, size_t(size));
                    else
                        for (uint64_t i = 0; i < size; ++i)
                            target[pos + i] = target[from + i];
                }
            }
            pos += size;
        }
    }
    if (pos != targetSize)
        return Fail(XD3_INVALID_INPUT, "the instructions do not fill the target window");
    if (!data.AtEnd() || !addresses.AtEnd())
        return Fail(XD3_INVALID_INPUT, "the window has unused data or addresses");
    return 0;
}
} // namespace XDelta

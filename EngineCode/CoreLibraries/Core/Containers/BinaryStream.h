#pragma once
// The engine's serialisation stream: remote-call arguments, update items, nested message blobs
// and saved records are written into a BinaryStream and read back from one, so its byte layout
// is the wire format.
//
// Layout: multi-byte values big-endian while the byte order is 1 (the default), the host's
// little-endian order while it is 0; bool as one byte 0/1; strings as a 16-bit byte length and
// the bytes, or for 0x8000 bytes and more FF FF, the 16-bit marker 0x01FF and a 32-bit length;
// protobuf messages, nested streams and IOBuffers behind a 32-bit length; sequences and maps
// behind the count word (n + 1) * 1009 (at most 30000 sequence elements, 1000000 map entries).
//
// Errors: the first failed read sets a sticky error flag; from then on every read and write is
// skipped and callers test HasError once per record or argument. Reads never throw and never
// allocate more than the bytes left in the stream can fill. A successful read that drains the
// stream sets the end flag, which lets readers treat trailing fields as optional.
//
// One thread uses a stream at a time; the bytes live in a BinaryStreamData (shared blocks).

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/IO/ByteOrder.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <google/protobuf/message_lite.h>

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class IOBuffer;

// An object that carries one protobuf message; the stream writes GetMessage and reads into
// GetMutableMessage.
class ProtoSerializedBase
{
public:
    virtual ~ProtoSerializedBase() = default;
    virtual const google::protobuf::MessageLite& GetMessage() const = 0;
    virtual google::protobuf::MessageLite& GetMutableMessage() = 0;
};

template <typename TMessage> class ProtoSerialized : public ProtoSerializedBase
{
public:
    const google::protobuf::MessageLite& GetMessage() const override { return m_Message; }
    google::protobuf::MessageLite& GetMutableMessage() override { return m_Message; }
    TMessage m_Message;
};

namespace binarystream_detail
{
// Arithmetic elements that the sequence reader may copy as a run of fixed-width values (bool is
// left out: any non-zero byte reads as true).
template <typename T>
constexpr bool k_IsBulkElement = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
                                 (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
} // namespace binarystream_detail

class BinaryStream
{
public:
    // String length forms of WriteString / ReadString.
    enum StringMode : int32_t
    {
        e_StringAuto = 0,  // 16-bit length, or the marked 32-bit form from 0x8000 bytes on
        e_String16Bit = 1, // 16-bit length
        e_String32Bit = 2, // 32-bit length
    };

    static constexpr uint32_t k_CountFactor = 1009;
    static constexpr int64_t k_MaxSequenceCount = 30000;
    static constexpr int64_t k_MaxMapCount = 1000000;
    static constexpr uint32_t k_MaxStringLength = 0x1000000; // exclusive

    BinaryStream() = default;
    BinaryStream(const void* bytes, uint32_t count);
    // Copies the data's unread bytes; the data is not changed.
    explicit BinaryStream(const BinaryStreamData& data);
    // Copies the unread bytes, the byte order and both flags.
    BinaryStream(const BinaryStream& other);
    BinaryStream& operator=(const BinaryStream& other);
    ~BinaryStream() = default;

    void SetByteOrder(uint32_t byteOrder)
    {
        m_nByteOrder = byteOrder;
        m_bSwap = byteOrder != 0;
    }
    uint32_t GetByteOrder() const { return m_nByteOrder; }
    void SetError() { m_bError = true; }
    bool HasError() const { return m_bError; }
    bool IsEnd() const { return m_bEnd; }
    uint32_t GetSize() const { return m_Data.GetSize(); }
    BinaryStreamData& GetData() { return m_Data; }
    const BinaryStreamData& GetData() const { return m_Data; }

    bool WriteBytes(const void* bytes, uint32_t count)
    {
        if (m_bError)
            return false;
        m_Data.Append(bytes, count);
        return true;
    }
    // All `count` bytes or nothing: fewer unread bytes set the error flag and consume none.
    bool ReadBytes(void* destination, uint32_t count)
    {
        if (m_bError)
            return false;
        if (count == 0)
            return true;
        if (m_Data.GetSize() < count)
        {
            m_bError = true;
            return false;
        }
        m_Data.Read(destination, count);
        if (m_Data.GetSize() == 0)
            m_bEnd = true;
        return true;
    }

    bool WriteBool(bool value) { return WriteValue(value); }
    bool WriteU8(uint8_t value) { return WriteValue(value); }
    bool WriteI8(int8_t value) { return WriteValue(value); }
    bool WriteU16(uint16_t value) { return WriteValue(value); }
    bool WriteI16(int16_t value) { return WriteValue(value); }
    bool WriteU32(uint32_t value) { return WriteValue(value); }
    bool WriteI32(int32_t value) { return WriteValue(value); }
    bool WriteU64(uint64_t value) { return WriteValue(value); }
    bool WriteI64(int64_t value) { return WriteValue(value); }
    bool WriteFloat(float value) { return WriteValue(value); }

    // A read that did not happen gives 0 (false); callers test HasError.
    bool ReadBool() { return ReadValue<bool>(); }
    uint8_t ReadU8() { return ReadValue<uint8_t>(); }
    int8_t ReadI8() { return ReadValue<int8_t>(); }
    uint16_t ReadU16() { return ReadValue<uint16_t>(); }
    int16_t ReadI16() { return ReadValue<int16_t>(); }
    uint32_t ReadU32() { return ReadValue<uint32_t>(); }
    int32_t ReadI32() { return ReadValue<int32_t>(); }
    uint64_t ReadU64() { return ReadValue<uint64_t>(); }
    int64_t ReadI64() { return ReadValue<int64_t>(); }
    float ReadFloat() { return ReadValue<float>(); }

    // Two words, first then second (an ID32 is type then instance).
    bool WriteU32Pair(uint32_t first, uint32_t second);
    void ReadU32Pair(uint32_t& first, uint32_t& second);
    // Four words in index order (128-bit values).
    bool WriteU32x4(const uint32_t (&words)[4]);
    void ReadU32x4(uint32_t (&words)[4]);

    // UTF-8 bytes without terminator. Mode 1 refuses (reports, writes nothing, false) a string
    // longer than 0xFFFF bytes.
    bool WriteString(std::string_view text, int32_t mode = e_StringAuto);
    // The empty string and the error flag on a malformed header, a length of 16 MiB or more
    // (logged) or a length beyond the bytes left.
    std::string ReadString(int32_t mode = e_StringAuto);

    // Partial serialisation: missing required fields are not checked on either side.
    bool WriteProtoMessage(const google::protobuf::MessageLite& message);
    // Bytes that do not parse as the message set the error flag.
    bool ReadProtoMessage(google::protobuf::MessageLite& message);
    bool WriteProtoSerialized(const ProtoSerializedBase& object) { return WriteProtoMessage(object.GetMessage()); }
    bool ReadProtoSerialized(ProtoSerializedBase& object) { return ReadProtoMessage(object.GetMutableMessage()); }

    // A nested stream as a 32-bit length and its unread bytes; `other` keeps its bytes.
    bool WriteStream(const BinaryStream& other);
    // `other` takes this stream's byte order, loses its flags and content, and receives the
    // nested bytes (a length beyond the bytes left sets the error flag and consumes nothing).
    bool ReadStream(BinaryStream& other);
    // The other's unread bytes without a length, not consumed.
    bool AppendStream(const BinaryStream& other);

    // A 32-bit size and the buffer's bytes (from its start, whatever its position).
    bool WriteIOBuffer(const IOBuffer& buffer);
    // Resizes the buffer to the size read and fills it from its start.
    bool ReadIOBuffer(IOBuffer& buffer);

    // Replace the destination's content by the unread bytes, without consuming them.
    void CopyTo(std::string* destination) const;
    void CopyTo(std::vector<uint8_t>* destination) const;
    void CopyTo(std::vector<char>* destination) const;

    // Sequences and maps. The element callables are (BinaryStream&, const T&) for writing and
    // (BinaryStream&, T&) for reading; the overloads without them use Write / Read below.
    template <typename T, typename WriteElement> bool WriteSequence(const std::vector<T>& sequence, WriteElement&& write);
    template <typename T, typename ReadElement> bool ReadSequence(std::vector<T>& sequence, ReadElement&& read);
    template <typename TMap, typename WriteKey, typename WriteMapped>
    bool WriteMap(const TMap& map, WriteKey&& writeKey, WriteMapped&& writeValue);
    template <typename TMap, typename ReadKey, typename ReadMapped>
    bool ReadMap(TMap& map, ReadKey&& readKey, ReadMapped&& readValue);

    // Typed forms for the containers: integers, bool, float, std::string (mode 0), vectors and
    // maps of those.
    template <typename T>
        requires(std::is_integral_v<T> || std::is_same_v<T, float>)
    bool Write(T value)
    {
        return WriteValue(value);
    }
    bool Write(const std::string& text) { return WriteString(text, e_StringAuto); }
    bool Write(const String& text) { return WriteString(text.View(), e_StringAuto); }
    template <typename T> bool Write(const std::vector<T>& sequence)
    {
        return WriteSequence(sequence, [](BinaryStream& stream, const T& element) { stream.Write(element); });
    }
    template <typename K, typename V, typename C> bool Write(const std::map<K, V, C>& map)
    {
        return WriteMap(
            map, [](BinaryStream& stream, const K& key) { stream.Write(key); },
            [](BinaryStream& stream, const V& value) { stream.Write(value); });
    }
    template <typename T>
        requires(std::is_integral_v<T> || std::is_same_v<T, float>)
    bool Read(T& value)
    {
        value = ReadValue<T>();
        return !m_bError;
    }
    bool Read(std::string& text)
    {
        text = ReadString(e_StringAuto);
        return !m_bError;
    }
    bool Read(String& text)
    {
        text = String(ReadString(e_StringAuto));
        return !m_bError;
    }
    template <typename T> bool Read(std::vector<T>& sequence)
    {
        if constexpr (binarystream_detail::k_IsBulkElement<T>)
            return ReadValueSequence(sequence);
        else
            return ReadSequence(sequence, [](BinaryStream& stream, T& element) { stream.Read(element); });
    }
    template <typename K, typename V, typename C> bool Read(std::map<K, V, C>& map)
    {
        return ReadMap(
            map, [](BinaryStream& stream, K& key) { stream.Read(key); },
            [](BinaryStream& stream, V& value) { stream.Read(value); });
    }

private:
    template <typename T> bool WriteValue(T value);
    template <typename T> T ReadValue();
    // Read(std::vector<T>&) for fixed-width values: the same result as reading element by
    // element, with the whole run copied block by block and swapped in place.
    template <typename T> bool ReadValueSequence(std::vector<T>& sequence);
    // The elements of a sequence whose count word was read and checked.
    template <typename T, typename ReadElement>
    bool ReadElements(std::vector<T>& sequence, ReadElement&& read, int64_t count);
    // Reads and checks a count word; n is the element count, valid when true is returned.
    bool ReadCount(int64_t limit, int64_t& count);

    BinaryStreamData m_Data;
    uint32_t m_nByteOrder = 1;
    bool m_bEnd = false;
    bool m_bError = false;
    bool m_bSwap = true;
};

// ---------------------------------------------------------------------------------------------
// Templates

// The host order is little-endian; network order is its byte reverse.
template <typename T> bool BinaryStream::WriteValue(T value)
{
    using U = typename byteorder::UnsignedOfSize<sizeof(T)>::Type;
    U bits;
    if constexpr (std::is_same_v<T, bool>)
        bits = value ? 1 : 0;
    else
        bits = std::bit_cast<U>(value);
    if (m_bSwap)
        bits = byteorder::ReverseBytes(bits);
    return WriteBytes(&bits, sizeof(T));
}

template <typename T> T BinaryStream::ReadValue()
{
    using U = typename byteorder::UnsignedOfSize<sizeof(T)>::Type;
    U bits;
    if (m_bError)
        return T{};
    // Nearly always the value lies in the head block; it drains the stream only when it was the
    // last value, which the size test catches.
    if (!m_Data.TakeFromHead(&bits, sizeof(T)))
    {
        if (!ReadBytes(&bits, sizeof(T)))
            return T{};
    }
    else if (m_Data.GetSize() == 0)
    {
        m_bEnd = true;
    }
    if (m_bSwap)
        bits = byteorder::ReverseBytes(bits);
    if constexpr (std::is_same_v<T, bool>)
        return bits != 0;
    else
        return std::bit_cast<T>(bits);
}

template <typename T, typename WriteElement>
bool BinaryStream::WriteSequence(const std::vector<T>& sequence, WriteElement&& write)
{
    WriteU32(static_cast<uint32_t>((sequence.size() + 1) * k_CountFactor));
    for (const T& element : sequence)
    {
        if (m_bError)
            break;
        write(*this, element);
    }
    return !m_bError;
}

template <typename T, typename ReadElement>
bool BinaryStream::ReadSequence(std::vector<T>& sequence, ReadElement&& read)
{
    int64_t count = 0;
    if (!ReadCount(k_MaxSequenceCount, count))
        return false;
    return ReadElements(sequence, std::forward<ReadElement>(read), count);
}

template <typename T, typename ReadElement>
bool BinaryStream::ReadElements(std::vector<T>& sequence, ReadElement&& read, int64_t count)
{
    sequence.clear();
    // ReadCount bounds the count by the bytes left, so reserving it is bounded by them too (at
    // most 8 bytes per byte for arithmetic elements). Larger elements grow as they arrive: for
    // them the count alone never decides an allocation.
    if constexpr (std::is_arithmetic_v<T>)
        sequence.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
    {
        sequence.emplace_back();
        read(*this, sequence.back());
        if (m_bError)
            break;
    }
    return !m_bError;
}

template <typename T> bool BinaryStream::ReadValueSequence(std::vector<T>& sequence)
{
    int64_t count = 0;
    if (!ReadCount(k_MaxSequenceCount, count))
        return false;
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    if (bytes > m_Data.GetSize())
    {
        // The run breaks off inside the stream: element by element, so the partial result, the
        // bytes consumed and the flags are those of every other sequence.
        return ReadElements(
            sequence, [](BinaryStream& stream, T& element) { stream.Read(element); }, count);
    }
    sequence.clear();
    sequence.resize(static_cast<size_t>(count));
    if (count == 0)
        return true;
    ReadBytes(sequence.data(), static_cast<uint32_t>(bytes));
    if constexpr (sizeof(T) > 1)
    {
        if (m_bSwap)
        {
            using U = typename byteorder::UnsignedOfSize<sizeof(T)>::Type;
            for (T& element : sequence)
                element = std::bit_cast<T>(byteorder::ReverseBytes(std::bit_cast<U>(element)));
        }
    }
    return !m_bError;
}

template <typename TMap, typename WriteKey, typename WriteMapped>
bool BinaryStream::WriteMap(const TMap& map, WriteKey&& writeKey, WriteMapped&& writeValue)
{
    WriteU32(static_cast<uint32_t>((map.size() + 1) * k_CountFactor));
    for (const auto& entry : map)
    {
        if (m_bError)
            break;
        writeKey(*this, entry.first);
        writeValue(*this, entry.second);
    }
    return !m_bError;
}

template <typename TMap, typename ReadKey, typename ReadMapped>
bool BinaryStream::ReadMap(TMap& map, ReadKey&& readKey, ReadMapped&& readValue)
{
    int64_t count = 0;
    if (!ReadCount(k_MaxMapCount, count))
        return false;
    for (int64_t i = 0; i < count; ++i)
    {
        typename TMap::key_type key{};
        typename TMap::mapped_type value{};
        readKey(*this, key);
        readValue(*this, value);
        map[std::move(key)] = std::move(value);
        if (m_bError)
            break;
    }
    return !m_bError;
}

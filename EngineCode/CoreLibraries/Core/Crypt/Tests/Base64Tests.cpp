#include "EngineCode/CoreLibraries/Core/Crypt/Base64.h"

#include "EngineCode/CoreLibraries/Core/Crypt/Tests/ExternalTool.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::string Encode(const std::string& bytes)
{
    std::string text;
    Base64Encode(bytes.data(), bytes.size(), text);
    return text;
}

struct DecodeResult
{
    bool ok = false;
    std::string bytes;     // the whole output file afterwards
    uint64_t position = 0; // the stream's position after the call
};

// Decodes into a file stream that already holds `before` and is positioned at its end.
class Base64DecodeTests : public ::testing::Test
{
protected:
    DecodeResult Decode(const std::string& text, const std::string& before = "")
    {
        const std::string path = m_Dir.File("out" + std::to_string(m_Count++));
        DecodeResult result;
        IOFile file;
        if (!file.Open(path.c_str(), e_IORead | e_IOWrite | e_IOCreate | e_IOLiteralPath))
            return result;
        if (!before.empty())
            file.Write(before.data(), before.size());
        // An exact heap copy, so that reading past `count` shows up under the address sanitizer.
        std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        std::memcpy(exact.get(), text.data(), text.size());
        result.ok = Base64Decode(exact.get(), text.size(), file);
        result.position = file.Tell();
        file.Close();
        result.bytes = testsupport::ReadWholeFile(path);
        return result;
    }

    testsupport::TempDir m_Dir;
    int m_Count = 0;
};

struct Vector
{
    std::string bytes;
    std::string text;
};

TEST(Base64EncodeTests, VectorsOfTheStandardBothWays)
{
    const std::vector<Vector> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"}, // the last two alphabet characters
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(Encode(v.bytes), v.text) << '"' << v.text << '"';
}

TEST(Base64EncodeTests, AppendsToTheOutput)
{
    std::string text = "data:";
    Base64Encode("fo", 2, text);
    Base64Encode("o", 1, text);
    Base64Encode(nullptr, 0, text);
    EXPECT_EQ(text, "data:Zm8=bw==");
}

// Every length modulo 3 and a long input, judged by the system's base64 tool.
TEST(Base64EncodeTests, AgreesWithTheBase64Tool)
{
    testsupport::TempDir dir;
    for (size_t size : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(55), size_t(56), size_t(57),
                        size_t(63), size_t(64), size_t(65), size_t(70001)})
    {
        const std::string bytes = crypttest::RandomBytes(size, uint32_t(size) * 3 + 1);
        const std::string path = dir.File("in" + std::to_string(size));
        ASSERT_TRUE(crypttest::WriteBytes(path, bytes));
        const std::string expected = crypttest::RunOnFile("base64 -w 0", path);
        ASSERT_FALSE(expected.empty()) << "base64 did not run";
        EXPECT_EQ(Encode(bytes), expected) << size << " bytes";
    }
}

TEST_F(Base64DecodeTests, VectorsOfTheStandard)
{
    const std::vector<Vector> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
    };
    for (const Vector& v : vectors)
    {
        const DecodeResult result = Decode(v.text);
        EXPECT_TRUE(result.ok) << v.text;
        EXPECT_EQ(result.bytes, v.bytes) << v.text;
    }
}

// Round trip of the base64 tool's output, both on one line and wrapped at 76 columns as the
// tool writes by default: line breaks inside the text are skipped.
TEST_F(Base64DecodeTests, ReadsTheBase64ToolsOutput)
{
    for (size_t size : {size_t(1), size_t(2), size_t(3), size_t(56), size_t(57), size_t(58), size_t(5000)})
    {
        const std::string bytes = crypttest::RandomBytes(size, uint32_t(size) + 99);
        const std::string path = m_Dir.File("tool" + std::to_string(size));
        ASSERT_TRUE(crypttest::WriteBytes(path, bytes));
        for (const char* command : {"base64 -w 0", "base64"})
        {
            const std::string text = crypttest::RunOnFile(command, path);
            ASSERT_FALSE(text.empty()) << command;
            const DecodeResult result = Decode(text);
            EXPECT_TRUE(result.ok) << command << ", " << size << " bytes";
            EXPECT_EQ(result.bytes, bytes) << command << ", " << size << " bytes";
        }
    }
}

struct DecodeCase
{
    const char* name;
    std::string text;
    bool ok;
    std::string bytes; // expected output when ok
};

// The accepted and refused forms. A refused text writes nothing.
TEST_F(Base64DecodeTests, AcceptsAndRefuses)
{
    const std::vector<DecodeCase> cases = {
        {"no padding, one byte", "Zg", true, "f"},
        {"no padding, two bytes", "Zm8", true, "fo"},
        {"no padding after whole groups", "Zm9vYg", true, "foob"},
        {"spaces and line breaks anywhere", " Zm\r\n9v\tYm\vFy\f ", true, "foobar"},
        {"whitespace inside and after the padding", "Zg= =\n", true, "f"},
        {"only whitespace", " \n\t", true, ""},
        {"bits beyond the last byte are ignored", "Zh==", true, "f"},
        {"lone final character", "Zm9vY", false, ""},
        {"lone character", "Z", false, ""},
        {"lone character with padding", "Zm9vY===", false, ""},
        {"data after padding", "Zg==Zm8=", false, ""},
        {"letter after padding", "Zm8=a", false, ""},
        {"padding that does not complete the group", "Zg=", false, ""},
        {"too much padding", "Zm8==", false, ""},
        {"padding alone", "====", false, ""},
        {"padding at a group start", "Zm9v=", false, ""},
        {"character outside the alphabet", "Zm9v!mFy", false, ""},
        {"URL-safe alphabet is not this one", "-_-_", false, ""},
        {"byte above 0x7F", "Zm9v\xC3\xA9", false, ""},
        {"zero byte inside the count", std::string("Zm\0v", 4), false, ""},
    };
    for (const DecodeCase& c : cases)
    {
        const DecodeResult result = Decode(c.text);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.bytes, c.bytes) << c.name;
    }
}

TEST_F(Base64DecodeTests, ReadsNoMoreThanTheCount)
{
    const std::string text = "Zm9vYmFy";
    const std::vector<std::pair<size_t, std::string>> cases = {{0, ""}, {2, "f"}, {4, "foo"}, {7, "fooba"}};
    for (const auto& [count, bytes] : cases)
    {
        IOFile file;
        const std::string path = m_Dir.File("count" + std::to_string(count));
        ASSERT_TRUE(file.Open(path.c_str(), e_IORead | e_IOWrite | e_IOCreate | e_IOLiteralPath));
        std::unique_ptr<char[]> exact(new char[count + 1]);
        std::memcpy(exact.get(), text.data(), count);
        EXPECT_TRUE(Base64Decode(exact.get(), count, file)) << count;
        file.Close();
        EXPECT_EQ(testsupport::ReadWholeFile(path), bytes) << count;
    }
    IOFile file;
    ASSERT_TRUE(file.Open(m_Dir.File("null").c_str(), e_IORead | e_IOWrite | e_IOCreate | e_IOLiteralPath));
    EXPECT_TRUE(Base64Decode(nullptr, 0, file));
}

// The bytes go at the stream's current position and the stream is left at its start; a refused
// text leaves both the contents and the position alone.
TEST_F(Base64DecodeTests, WritesAtThePositionAndRewinds)
{
    const DecodeResult accepted = Decode("Zm9v", "head:");
    EXPECT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.bytes, "head:foo");
    EXPECT_EQ(accepted.position, 0u);

    const DecodeResult refused = Decode("Zm9v*", "head:");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.bytes, "head:");
    EXPECT_EQ(refused.position, 5u);
}

TEST_F(Base64DecodeTests, FailsWhenTheStreamRefusesTheBytes)
{
    const std::string path = m_Dir.File("readonly");
    ASSERT_TRUE(crypttest::WriteBytes(path, "x"));
    testsupport::AssertSink sink; // the file layer may report the write to a read-only stream
    IOFile file;
    ASSERT_TRUE(file.Open(path.c_str(), e_IORead | e_IOLiteralPath));
    EXPECT_FALSE(Base64Decode("Zm9v", 4, file));
    EXPECT_EQ(testsupport::ReadWholeFile(path), "x");
}
} // namespace

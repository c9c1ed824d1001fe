// Decoding deltas written by the xdelta3 tool (run here to make them) with its usual options,
// and what Decode logs and returns for refused, damaged and cut deltas.

#include "EngineCode/CoreLibraries/Core/XDelta/XDelta.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/TestSupport/CapturedLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
// Collects what is written, in how many writes; refuses bytes beyond `m_Accept`.
class RecordingOutput final : public IOBase
{
public:
    uint64_t Read(void*, uint64_t) override { return 0; }
    uint64_t Write(const void* source, uint64_t count) override
    {
        ++m_Writes;
        const uint64_t taken = std::min<uint64_t>(count, m_Accept - std::min<uint64_t>(m_Accept, m_Bytes.size()));
        m_Bytes.append(static_cast<const char*>(source), taken);
        if (taken < count)
            SetLastStatus(e_IOStatusDiskFull);
        return taken;
    }
    uint64_t GetSize() override { return m_Bytes.size(); }
    bool SetSize(uint64_t) override { return false; }
    uint64_t Tell() override { return m_Bytes.size(); }
    bool Seek(int64_t, int32_t) override { return false; }

    std::string m_Bytes;
    size_t m_Writes = 0;
    uint64_t m_Accept = UINT64_MAX;
};

IOBuffer BufferOf(const std::string& bytes)
{
    IOBuffer buffer;
    if (!bytes.empty())
        buffer.Write(bytes.data(), bytes.size());
    return buffer;
}

struct Result
{
    bool ok = false;
    std::string output;
    size_t writes = 0;
};

Result DecodeBytes(const std::string& source, const std::string& delta,
                   const XDelta::DecodeLimits& limits = XDelta::DecodeLimits())
{
    const IOBuffer sourceBuffer = BufferOf(source);
    const IOBuffer deltaBuffer = BufferOf(delta);
    RecordingOutput output;
    Result result;
    result.ok = XDelta::Decode(sourceBuffer, deltaBuffer, output, limits);
    result.output = output.m_Bytes;
    result.writes = output.m_Writes;
    return result;
}

std::string RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = char(engine() & 0xFF);
    return bytes;
}

std::string Text(int lines, int first)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "line " + std::to_string(first + i) + " of the new text\n";
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

// Runs the xdelta3 tool to encode `target` against `source` with `options`.
std::string MakeDelta(const testsupport::TempDir& dir, const std::string& source, const std::string& target,
                      const std::string& options)
{
    WriteFile(dir.File("old"), source);
    WriteFile(dir.File("new"), target);
    const std::string command = "xdelta3 -e -f " + options + " -s '" + dir.File("old") + "' '" + dir.File("new") +
                                "' '" + dir.File("delta") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return testsupport::ReadWholeFile(dir.File("delta"));
}

struct FilePair
{
    const char* name;
    std::string oldFile;
    std::string newFile;
};

std::vector<FilePair> FilePairs()
{
    const std::string base = RandomBytes(30000, 1);
    std::vector<std::string> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(RandomBytes(4096, 10 + i));
    std::string shuffledOld, shuffledNew;
    for (int i = 0; i < 8; ++i)
        shuffledOld += blocks[i];
    for (int i : {5, 2, 7, 0, 0, 3, 6, 1})
        shuffledNew += blocks[i] + Text(3, i * 10);
    // Over xdelta3's default window of 8 MiB: the new file is rotated, with text in between.
    const std::string large = RandomBytes(9'000'000, 2);
    const std::string largeNew = large.substr(4'000'000) + Text(4000, 0) + large.substr(0, 4'000'000) + Text(100, 7);
    return {
        {"empty to empty", "", ""},
        {"to empty", base, ""},
        {"from empty", "", Text(400, 0) + RandomBytes(3000, 3)},
        {"identical", base, base},
        {"appended", base, base + Text(200, 0)},
        {"shuffled", shuffledOld, shuffledNew},
        {"larger than one window", large, largeNew},
    };
}

TEST(XDeltaTest, DeltasOfTheXdelta3ToolDecodeExactly)
{
    testsupport::TempDir dir;
    // LZMA secondary (the tool's default), none, no application header, no checksums, and small
    // windows whose compressed sections continue one stream per kind from window to window.
    const std::vector<std::string> optionSets = {"", "-S none", "-A", "-n", "-W 16384"};
    for (const FilePair& pair : FilePairs())
    {
        for (const std::string& options : optionSets)
        {
            SCOPED_TRACE(std::string(pair.name) + " with '" + options + "'");
            const std::string delta = MakeDelta(dir, pair.oldFile, pair.newFile, options);
            ASSERT_FALSE(delta.empty());
            const Result result = DecodeBytes(pair.oldFile, delta);
            EXPECT_TRUE(result.ok);
            EXPECT_TRUE(result.output == pair.newFile)
                << "decoded " << result.output.size() << " of " << pair.newFile.size() << " bytes";
            if (options == "-W 16384")
            {
                EXPECT_GE(result.writes, pair.newFile.size() / 16384);
            }
            else if (pair.newFile.size() > (8u << 20))
            {
                EXPECT_GE(result.writes, 2u);
            }
        }
    }
}

TEST(XDeltaTest, SuccessLogsNothing)
{
    testsupport::TempDir dir;
    testsupport::CapturedLog log(dbCODEWARNING);
    const std::string base = RandomBytes(5000, 4);
    const std::string delta = MakeDelta(dir, base, base + Text(20, 0), "");
    EXPECT_TRUE(DecodeBytes(base, delta).ok);
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST(XDeltaTest, OtherSecondaryCompressorsAreRefusedWithTheirName)
{
    testsupport::TempDir dir;
    const std::string base = RandomBytes(5000, 5);
    const std::string target = Text(50, 0) + base;
    for (const std::pair<const char*, const char*>& c :
         {std::make_pair("-S djw", "the DJW secondary compressor is not supported"),
          std::make_pair("-S fgk", "the FGK secondary compressor is not supported")})
    {
        SCOPED_TRACE(c.first);
        testsupport::CapturedLog log(dbCODEWARNING);
        const Result result = DecodeBytes(base, MakeDelta(dir, base, target, c.first));
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.output.empty());
        ASSERT_EQ(log.Lines().size(), 2u);
        EXPECT_NE(log.Lines()[0].find("CODEERROR: "), std::string::npos) << log.Lines()[0];
        EXPECT_NE(log.Lines()[0].find("XDelta"), std::string::npos) << log.Lines()[0];
        EXPECT_NE(log.Lines()[0].find("xd3_decode_input failed with -17713\n"), std::string::npos) << log.Lines()[0];
        EXPECT_NE(log.Lines()[1].find(c.second), std::string::npos) << log.Lines()[1];
    }
}

// Every single-bit change of a checksummed delta is refused or, where it touches only what the
// decoder may ignore (the application header), still gives the exact target.
TEST(XDeltaTest, BitFlipsNeverGiveAWrongTarget)
{
    testsupport::TempDir dir;
    const std::string base = RandomBytes(6000, 6);
    const std::string target = base.substr(3000) + Text(30, 0) + base.substr(0, 2500) + "tail";
    for (const std::string& options : {std::string(""), std::string("-S none"), std::string("-W 16384 -A")})
    {
        SCOPED_TRACE(options);
        const std::string delta = MakeDelta(dir, base, target, options);
        size_t refused = 0;
        for (size_t bit = 0; bit < delta.size() * 8; ++bit)
        {
            std::string damaged = delta;
            damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << (bit % 8)));
            const Result result = DecodeBytes(base, damaged);
            if (!result.ok)
            {
                ++refused;
                continue;
            }
            ASSERT_TRUE(result.output == target) << "bit " << bit;
        }
        EXPECT_GT(refused, delta.size() * 4);
    }
}

// A cut delta is refused unless it ends exactly between windows, where what it gives is the
// start of the target.
TEST(XDeltaTest, CutDeltasAreRefusedOrGiveAPrefix)
{
    testsupport::TempDir dir;
    const std::string base = RandomBytes(40000, 7);
    const std::string target = Text(300, 0) + base.substr(20000) + Text(300, 9) + base.substr(0, 20000);
    for (const std::string& options : {std::string(""), std::string("-W 16384")})
    {
        SCOPED_TRACE(options);
        const std::string delta = MakeDelta(dir, base, target, options);
        size_t accepted = 0;
        for (size_t length = 0; length < delta.size(); ++length)
        {
            const Result result = DecodeBytes(base, delta.substr(0, length));
            if (!result.ok)
                continue;
            ++accepted;
            EXPECT_LT(result.output.size(), target.size()) << length;
            EXPECT_EQ(target.compare(0, result.output.size(), result.output), 0) << length;
        }
        // At most one cut per window boundary (the first right after the file header).
        EXPECT_LE(accepted, target.size() / 16384 + 2);
    }
}

TEST(XDeltaTest, FailedStepsAreLogged)
{
    testsupport::TempDir dir;
    const std::string base = RandomBytes(5000, 8);
    const std::string target = base + Text(40, 0);
    const std::string delta = MakeDelta(dir, base, target, "");
    // The one window's stored Adler-32, found by its value, made wrong.
    std::string badChecksum = MakeDelta(dir, base, target, "-S none");
    const uint32_t sum = XDelta::Adler32(1, reinterpret_cast<const uint8_t*>(target.data()), target.size());
    const std::string stored = {char(sum >> 24), char(sum >> 16), char(sum >> 8), char(sum)};
    const size_t at = badChecksum.find(stored);
    ASSERT_NE(at, std::string::npos);
    badChecksum[at + 3] = char(badChecksum[at + 3] ^ 0x01);
    struct Case
    {
        const char* name;
        std::string delta;
        XDelta::DecodeLimits limits;
        const char* line;
        const char* reason;
    };
    XDelta::DecodeLimits zeroWindow;
    zeroWindow.m_MaxWindowSize = 0;
    XDelta::DecodeLimits smallOutput;
    smallOutput.m_MaxOutputSize = target.size() - 1;
    std::string wrongMagic = delta;
    wrongMagic[0] = 'X';
    const std::vector<Case> cases = {
        {"limits that allow nothing", delta, zeroWindow, "xd3_config_stream failed with -17711\n", "limit"},
        {"cut inside a window",
         delta.substr(0, delta.size() - 3),
         {},
         "xd3_close_stream failed with -17712\n",
         "inside a window"},
        {"not a delta", wrongMagic, {}, "xd3_decode_input failed with -17712\n", "magic"},
        {"checksum mismatch", badChecksum, {}, "xd3_decode_input failed with -17712\n", "checksum"},
        {"over the output limit", delta, smallOutput, "xd3_decode_input failed with -17712\n", "output limit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::CapturedLog log(dbCODEWARNING);
        EXPECT_FALSE(DecodeBytes(base, c.delta, c.limits).ok);
        ASSERT_EQ(log.Lines().size(), 2u);
        EXPECT_NE(log.Lines()[0].find(c.line), std::string::npos) << log.Lines()[0];
        EXPECT_NE(log.Lines()[1].find(c.reason), std::string::npos) << log.Lines()[1];
    }
}

TEST(XDeltaTest, LimitsAtTheTargetsSizeStillDecode)
{
    testsupport::TempDir dir;
    const std::string base = RandomBytes(50000, 9);
    const std::string target = base.substr(10000) + Text(500, 0);
    const std::string delta = MakeDelta(dir, base, target, "-W 16384");
    struct Case
    {
        const char* name;
        uint32_t window;
        uint64_t output;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{"exact limits", 16384, target.size(), true},
                                           {"window one byte short", 16383, target.size(), false},
                                           {"output one byte short", 16384, target.size() - 1, false}})
    {
        SCOPED_TRACE(c.name);
        XDelta::DecodeLimits limits;
        limits.m_MaxWindowSize = c.window;
        limits.m_MaxOutputSize = c.output;
        const Result result = DecodeBytes(base, delta, limits);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_LE(result.output.size(), c.output);
        if (c.ok)
        {
            EXPECT_TRUE(result.output == target);
        }
    }
}

TEST(XDeltaTest, AnOutputThatTakesTooLittleFailsTheDecode)
{
    testsupport::TempDir dir;
    const std::string base = RandomBytes(50000, 11);
    const std::string target = base + Text(900, 0);
    const std::string delta = MakeDelta(dir, base, target, "-W 16384");
    testsupport::CapturedLog log(dbCODEWARNING);
    const IOBuffer sourceBuffer = BufferOf(base);
    const IOBuffer deltaBuffer = BufferOf(delta);
    RecordingOutput output;
    output.m_Accept = 20000; // inside the second window
    EXPECT_FALSE(XDelta::Decode(sourceBuffer, deltaBuffer, output));
    EXPECT_EQ(output.m_Writes, 2u) << "no writes after the short one";
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("output write failed with 3\n"), std::string::npos) << log.Lines()[0];
}
} // namespace

#pragma once
// What the demo tests share: a clock the tests set, a recording environment, hand-made file
// images (little-endian), the record types of a file as a player of type Demo reads them, and a
// fixture with a scratch file, the clock and the input hand-back recorder.

#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace demotest
{
// The clock the demo modes of these tests read, in microseconds.
inline int64_t g_NowUs = 0;
inline TimeValue FakeNow()
{
    return TimeValue(static_cast<int32_t>(g_NowUs / 1000000), static_cast<int32_t>(g_NowUs % 1000000));
}

class FakeEnvironment : public DemoModeEnvironment
{
public:
    void SetDemoModeSetting(int32_t mode) override { m_DemoModeSetting = mode; }
    bool GetDisplayResolution(IPoint& resolution) override
    {
        resolution = m_Resolution;
        return m_HasResolution;
    }
    void SetDisplayResolution(const IPoint& resolution) override { m_Resolution = resolution; }
    int32_t GetLiveResourceRequestCount() override { return m_LiveRequests; }
    void ClearResourceSourceFlag(uint32_t flag) override { m_ClearedFlags.push_back(flag); }

    int32_t m_DemoModeSetting = -1;
    bool m_HasResolution = true;
    IPoint m_Resolution{1280, 720};
    int32_t m_LiveRequests = 0;
    std::vector<uint32_t> m_ClearedFlags;
};

class FileImage
{
public:
    FileImage& U8(uint8_t v)
    {
        m_Bytes.push_back(static_cast<char>(v));
        return *this;
    }
    FileImage& U16(uint16_t v) { return U8(v & 0xff).U8(v >> 8); }
    FileImage& U32(uint32_t v) { return U16(v & 0xffff).U16(v >> 16); }
    FileImage& F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        return U32(bits);
    }
    FileImage& Text(const std::string& text)
    {
        m_Bytes += text;
        return *this;
    }
    // A record head: the type and the event time.
    FileImage& Head(uint16_t type, int32_t seconds, int32_t microseconds)
    {
        return U16(type).U32(static_cast<uint32_t>(seconds)).U32(static_cast<uint32_t>(microseconds));
    }
    FileImage& Head(uint16_t type, int64_t us)
    {
        return Head(type, static_cast<int32_t>(us / 1000000), static_cast<int32_t>(us % 1000000));
    }
    FileImage& Placement(const Vector3& p, const Quaternion& q)
    {
        return F32(p.x).F32(p.y).F32(p.z).F32(q.x).F32(q.y).F32(q.z).F32(q.w);
    }
    std::string m_Bytes;
};

// The record types of a file, in order, read with the framing of `Demo`.
template <class Demo> std::vector<uint16_t> RecordTypes(const std::string& bytes)
{
    class TypeCollector : public Demo
    {
    public:
        bool ReadEventPayload(DemoEvent& event, DemoFileReader& reader) override
        {
            m_Types.push_back(event.m_Type);
            return Demo::ReadEventPayload(event, reader);
        }
        std::vector<uint16_t> m_Types;
    } collector;
    collector.LoadEvents(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return collector.m_Types;
}

// The input messages playback hands back to the input manager.
inline std::vector<InputManager::InputMessage> g_ProcessedInput;
inline void RecordProcessedInput(const InputManager::InputMessage& message)
{
    g_ProcessedInput.push_back(message);
}

class DemoFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_NowUs = 0;
        g_ProcessedInput.clear();
        InputManager::SetMessageHandler(&RecordProcessedInput);
    }
    void TearDown() override { InputManager::SetMessageHandler(nullptr); }

    void Prepare(DemoMode& demo)
    {
        demo.SetTimeSource(&FakeNow);
        demo.SetEnvironment(&m_Environment);
    }
    void WriteFile(const std::string& bytes)
    {
        FILE* file = std::fopen(m_File.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    static void FrameAt(DemoMode& demo, int64_t us)
    {
        g_NowUs = us;
        demo.Update();
    }

    testsupport::TempDir m_Dir;
    std::string m_File = m_Dir.File("session.demo");
    FakeEnvironment m_Environment;
};
} // namespace demotest

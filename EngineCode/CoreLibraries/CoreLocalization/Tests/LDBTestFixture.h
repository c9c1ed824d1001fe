#pragma once
// A fresh localisation database per test, with the process-wide flags at their start values and
// no resource manager installed.

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestData.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>

class LDBTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        LDBShutdown();
        g_bLDBTextsUnavailable = false;
        g_bTDBServerOffline = false;
        g_bLDBStripComments = true;
        g_LDBErrorText = String();
        ResourceManager::SetInstance(nullptr);
    }

    static LDBface& DB() { return LDBface::GetInstance(); }

    static int32_t Load(const std::string& bytes)
    {
        IOBuffer buffer;
        buffer.Write(bytes.data(), bytes.size());
        buffer.Seek(0, 0);
        return DB().LoadBuffer(buffer);
    }

    // Makes `entry` a known language and the current one.
    static void UseLanguage(const LanguageEntry& entry)
    {
        DB().m_Languages[entry.m_Code] = entry;
        ASSERT_EQ(DB().SetLanguage(entry.m_Code.c_str()), 0);
    }

    static String Raw(uint32_t category, uint32_t instance)
    {
        const char* text = nullptr;
        DB().GetMapEntry(category, instance, instance, &text, 0, "", nullptr, nullptr);
        return String(text != nullptr ? text : "<null>");
    }
};

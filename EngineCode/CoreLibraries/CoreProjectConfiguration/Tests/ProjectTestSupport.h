#pragma once
// Shared set-up of the project configuration tests: one private home for the whole test
// program (the cache path is computed once per process), a clean registry file and project list
// per test, and a captured log.

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/UserRegistry.h"
#include "EngineCode/TestSupport/CapturedLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace projecttest
{
// Points the data and configuration folders into a temporary home before any lookup of them.
inline const std::string& TestHome()
{
    static testsupport::TempDir* home = []
    {
        auto* dir = new testsupport::TempDir;
        setenv("XDG_DATA_HOME", (dir->Path() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir->Path() + "/config").c_str(), 1);
        return dir;
    }();
    return home->Path();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Three projects: 7 with locations a (default), b (default), c; 8 with one location; 9 without.
constexpr const char* k_Document = R"(<?xml version="1.0"?>
<Projects>
  <Project id="7" name="Seven" defaultdsn="12">
    <Location id="a" default="true"><Rdb host="a.host" port="1521" webserverport="8080" sid="S"/>
      <Configuration serverlist="b,,zz,c"/></Location>
    <Location id="b" default="true"><Gdb rdbproxy="c"/><Rdb host="b.host"/><Rdb host="second"/></Location>
    <Location id="c" default="TRUE"/>
    <Other id="ignored"/>
  </Project>
  <Project id="8"><Location id="only" default="yes"/></Project>
  <Project id="9"/>
</Projects>)";

class ProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestHome();
        std::remove(userregistry::GetFilePath().c_str());
        std::remove(projectconfig::GetCachePath().c_str());
        projectconfig::Shutdown();
        projectconfig::SetProjectIdOverride("");
        projectconfig::SetLocationIdOverride("");
        projectconfig::SetDatasetIdOverride("");
        m_Cwd = std::make_unique<testsupport::ScopedCurrentDirectory>(m_Dir.Path());
        IOFile::ClearPaths();
        IOFile::AddPath((m_Dir.Path() + "/").c_str());
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();

        m_Log = std::make_unique<testsupport::CapturedLog>();
    }
    void TearDown() override
    {
        m_Log.reset();
        projectconfig::Shutdown();
        UniversalConfig_t::Destroy();
        IOFile::ClearPaths();
        m_Cwd.reset();
    }

    size_t Logged(const std::string& text) { return m_Log->Count(text); }
    std::string File(const std::string& name) const { return m_Dir.File(name); }

    testsupport::TempDir m_Dir;

private:
    std::unique_ptr<testsupport::CapturedLog> m_Log;
    std::unique_ptr<testsupport::ScopedCurrentDirectory> m_Cwd;
};
} // namespace projecttest

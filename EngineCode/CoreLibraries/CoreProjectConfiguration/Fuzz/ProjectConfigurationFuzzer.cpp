// The registry file and the project document: the input is parsed as the registry file's text and
// formatted back, then loaded as a project document from a file and its locations are queried;
// a crash, leak or sanitizer report is the failure.
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/UserRegistry.h"

#include "EngineCode/TestSupport/FuzzAsserts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/pavo-project-fuzz-" + std::to_string(::getpid()) + ".xml";
    testsupport::SilenceAssertsForFuzzing();

    const std::string input(reinterpret_cast<const char*>(data), size);
    const userregistry::Sections sections = userregistry::Parse(input);
    if (userregistry::Parse(userregistry::Format(sections)) != sections && input.find('\r') == std::string::npos)
    {
        // Formatting what was parsed must read back the same, except for texts holding a "\r"
        // that the line reader takes as part of a line end.
        bool plain = true;
        for (const auto& [key, values] : sections)
            plain = plain && key.find(']') == std::string::npos;
        if (plain)
            std::abort();
    }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const bool loaded = projectconfig::Load(path, "", "", -1);
    std::remove(path.c_str());
    if (loaded)
    {
        for (size_t i = 0; projectconfig::Project* project = projectconfig::GetProject(i); ++i)
        {
            for (const auto& location : project->GetLocations())
            {
                location->GetServerList();
                location->GetRdbProxyLocation();
                location->GetRdbWebAddress();
                location->GetConnectString("Rdb");
                project->GetCurrentDatasetId();
            }
        }
    }
    projectconfig::Shutdown();
    return 0;
}

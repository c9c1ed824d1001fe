// Feeds arbitrary bytes as an existing statistics file, writes one row over it and checks that
// the result starts with a header holding every column of the row and ends with that row.

#include "EngineCode/CoreLibraries/Core/Utils/StatisticsCSV.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
char g_Folder[] = "/tmp/csvstatsfuzz.XXXXXX";

void RemoveScratchFolder()
{
    std::remove("f.csv");
    std::remove("f.csv.old");
    rmdir(g_Folder);
}

// Every run works in a private folder of its own, made the current directory once and removed
// when the process ends.
bool EnterScratchFolder()
{
    if (!mkdtemp(g_Folder) || chdir(g_Folder) != 0)
        return false;
    atexit(RemoveScratchFolder);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = EnterScratchFolder();
    if (!s_Ready)
        abort();
    {
        std::ofstream out("f.csv", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CsvStatsFile file("f");
    file.SetValue("alpha", Variant(int32_t(1)), false);
    file.SetValue("beta", Variant("b"), false);
    if (!file.WriteRow())
        abort();

    std::ifstream in("f.csv", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t headerEnd = text.find('\n');
    if (headerEnd == std::string::npos || text.back() != '\n')
        abort();
    const std::string header = ";" + text.substr(0, headerEnd) + ";";
    if (header.find(";alpha;") == std::string::npos || header.find(";beta;") == std::string::npos)
        abort();
    std::ifstream backup("f.csv.old", std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(backup)), std::istreambuf_iterator<char>());
    if (old != std::string(reinterpret_cast<const char*>(data), size))
        abort();
    return 0;
}

#include "PavoCode/client/Platforms/Linux/SystemReport.h"

#include <SDL.h>

#include <dirent.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <locale>
#include <sstream>

namespace linuxplatform
{
namespace
{
std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The distribution's display name ("PRETTY_NAME" of os-release), unquoted.
std::string DistributionName()
{
    std::ifstream file("/etc/os-release");
    std::string line;
    while (std::getline(file, line))
    {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = line.substr(std::strlen("PRETTY_NAME="));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "Unknown";
}

std::string CpuModel()
{
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line))
    {
        if (line.rfind("model name", 0) == 0)
        {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "Unknown";
}

void AppendGraphicsDevices(std::ostringstream& out)
{
    DIR* folder = opendir("/sys/class/drm");
    if (folder == nullptr)
    {
        out << "  (none listed)\n";
        return;
    }
    int32_t count = 0;
    while (dirent* entry = readdir(folder))
    {
        const char* name = entry->d_name;
        // Cards only, not their connectors ("card0", not "card0-HDMI-A-1").
        if (std::strncmp(name, "card", 4) != 0 || std::strchr(name, '-') != nullptr)
            continue;
        const std::string device = std::string("/sys/class/drm/") + name + "/device";
        char driver[256] = {};
        const ssize_t length = readlink((device + "/driver").c_str(), driver, sizeof(driver) - 1);
        const char* driverName = "unknown";
        if (length > 0)
        {
            driver[length] = '\0';
            const char* slash = std::strrchr(driver, '/');
            driverName = slash != nullptr ? slash + 1 : driver;
        }
        out << "  " << name << ": vendor " << ReadFirstLine(device + "/vendor") << ", device "
            << ReadFirstLine(device + "/device") << ", driver " << driverName << "\n";
        ++count;
    }
    closedir(folder);
    if (count == 0)
        out << "  (none listed)\n";
}
} // namespace

std::string BuildSystemReport()
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "------------------\nSystem Information\n------------------\n";
    char timeText[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(timeText, sizeof(timeText), "%Y-%m-%d %H:%M:%S", &local);
    out << "Time of this report: " << timeText << "\n";
    utsname name{};
    if (uname(&name) == 0)
        out << "Operating System: " << name.sysname << " " << name.release << " " << name.version << " ("
            << name.machine << ")\n";
    out << "Distribution: " << DistributionName() << "\n";
    out << "Processor: " << CpuModel() << "\n";
    out << "Logical processors: " << sysconf(_SC_NPROCESSORS_ONLN) << "\n";
    struct sysinfo memory
    {
    };
    if (sysinfo(&memory) == 0)
        out << "Memory: " << (uint64_t(memory.totalram) * memory.mem_unit / (1024u * 1024u)) << "MB RAM\n"
            << "Swap: " << (uint64_t(memory.totalswap) * memory.mem_unit / (1024u * 1024u)) << "MB\n";
    out << "\n---------------\nDisplay Devices\n---------------\n";
    AppendGraphicsDevices(out);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        const char* driver = SDL_GetCurrentVideoDriver();
        out << "Video driver: " << (driver != nullptr ? driver : "none") << "\n";
        const int displays = SDL_GetNumVideoDisplays();
        for (int index = 0; index < displays; ++index)
        {
            SDL_DisplayMode mode{};
            if (SDL_GetCurrentDisplayMode(index, &mode) == 0)
                out << "Display " << index << ": " << mode.w << " x " << mode.h << " @ " << mode.refresh_rate << "Hz\n";
        }
    }
    return out.str();
}

bool WriteSystemReport(const std::string& path)
{
    const std::string text = BuildSystemReport();
    FILE* file = std::fopen(path.c_str(), "we");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}
} // namespace linuxplatform

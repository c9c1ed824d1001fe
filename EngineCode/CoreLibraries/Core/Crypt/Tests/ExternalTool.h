#pragma once
// Test helpers that let the system's own tools (md5sum, base64) judge the engine's results on
// the same bytes.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace crypttest
{
inline std::string RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// Standard output of `command < path`, or "" when the command cannot be run or fails.
inline std::string RunOnFile(const std::string& command, const std::string& path)
{
    const std::string line = command + " < '" + path + "'";
    std::FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string output;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) != 0)
        output.append(chunk, got);
    return pclose(pipe) == 0 ? output : "";
}

// The 32 hex characters md5sum prints for the file.
inline std::string Md5sumOf(const std::string& path)
{
    return RunOnFile("md5sum", path).substr(0, 32);
}
} // namespace crypttest

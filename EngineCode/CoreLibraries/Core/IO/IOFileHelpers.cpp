// Start-up search paths, whole-file helpers and small path texts of IOFile.

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/IO/IOPathComponents.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr size_t k_MaxEnvironmentPath = 1023;

std::string& DataRoot()
{
    static std::string* root = new std::string; // read by static destructors that open files
    return *root;
}

// The environment variable when set and not longer than the engine's paths allow.
bool GetEnvironmentPath(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    if (text == nullptr || std::strlen(text) > k_MaxEnvironmentPath)
        return false;
    value = text;
    return true;
}

size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}
} // namespace

void IOFile::InitPaths()
{
    ClearPaths();
    InsertPath("Data", 0);
    const std::string cache = CacheDir();
    if (!cache.empty())
    {
        InsertPath(cache.c_str(), 1);
        InsertPath((cache + "/Data").c_str(), 2);
    }
    const std::string documents = DocumentsDir();
    if (!documents.empty() && documents != cache)
    {
        InsertPath(documents.c_str(), 3);
        InsertPath((documents + "/Data").c_str(), 4);
    }
    InsertPath(".", 0);

    PathComponents executable(ExecutablePath().c_str());
    executable.SetNameOnly("");
    const std::string programFolder = executable.GetFullPath();
    AddPath(programFolder.c_str());

    std::string root;
    if (!GetEnvironmentPath("DATAROOT", root))
    {
        root = programFolder;
        if (!root.empty() && root.back() != '/')
            root.push_back('/');
        root += "Data/";
    }
    DataRoot() = root;
    AddPath(root.c_str());

    std::string sound;
    if (GetEnvironmentPath("SOUNDPATH", sound))
        AddPath(sound.c_str());
    else if (DirectoryExists("Sound"))
        AddPath("Sound/");
}

std::string IOFile::GetDataRoot()
{
    return DataRoot();
}

uint8_t* IOFile::ReadWholeFile(const char* path, uint64_t* size, uint32_t openFlags)
{
    IOFile file;
    if (!file.Open(path, e_IORead | (openFlags & e_IOLiteralPath)))
        return nullptr;
    const uint64_t length = file.GetSize();
    if (length == 0 || length >= (uint64_t(1) << 32) || file.HasError())
        return nullptr;
    if (size != nullptr)
        *size = length;
    uint8_t* data = new (std::nothrow) uint8_t[length];
    if (data == nullptr)
        return nullptr;
    if (file.Read(data, length) != length)
    {
        delete[] data;
        return nullptr;
    }
    return data;
}

void IOFile::FreeFileData(uint8_t* data)
{
    delete[] data;
}

bool IOFile::ReadTextFile(const char* path, std::string& text, uint32_t openFlags)
{
    uint64_t size = 0;
    uint8_t* data = ReadWholeFile(path, &size, openFlags);
    if (data == nullptr)
        return false;
    text.assign(reinterpret_cast<const char*>(data), size);
    FreeFileData(data);
    return true;
}

bool IOFile::WriteWholeFile(const char* path, const void* data, uint64_t size)
{
    IOFile file;
    if (!file.Open(path, e_IOWrite | e_IOCreate))
        return false;
    if (size != 0)
        file.Write(data, size);
    return true;
}

std::string IOFile::GetFileName(const char* path)
{
    const std::string text = path ? path : "";
    const size_t separator = LastSeparator(text);
    return separator == std::string::npos ? text : text.substr(separator + 1);
}

std::string IOFile::GetFolder(const char* path)
{
    const std::string text = path ? path : "";
    const size_t separator = LastSeparator(text);
    return separator == std::string::npos ? std::string() : text.substr(0, separator);
}

FILE* IOFile::OpenStdFile(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(NormalizedPath(path).c_str(), mode);
}

bool AppendBounded(char* text, uint32_t bufferSize, const char* tail)
{
    if (tail == nullptr || bufferSize == 0 || text == nullptr)
        return false;
    const size_t length = ::strnlen(text, bufferSize);
    if (length >= bufferSize - 1)
    {
        // A text without a terminator inside the buffer is cut to make it one.
        text[bufferSize - 1] = '\0';
        return false;
    }
    const size_t room = bufferSize - 1 - length;
    const size_t tailLength = std::strlen(tail);
    const size_t copied = tailLength < room ? tailLength : room;
    std::memcpy(text + length, tail, copied);
    text[length + copied] = '\0';
    return copied == tailLength;
}

#include "PavoCode/client/Platforms/Linux/Screenshot.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace
{
constexpr int32_t k_MaxScreenshots = 10000;

enum class CreateResult
{
    e_Written,
    e_Exists,
    e_Failed,
};

// Creates `path` only when nothing of that name exists and writes all of `data` to it. A failed
// write removes the file again, so that no truncated picture stays behind. `logged` tells whether
// the success line was written (it comes before the data).
CreateResult CreateExclusive(const std::string& path, const std::vector<uint8_t>& data, bool& logged)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? CreateResult::e_Exists : CreateResult::e_Failed;
    dbPrintf(dbIMPORTANT, CodeName::Main, "Saved screenshot to '%s'.", path.c_str());
    logged = true;
    size_t done = 0;
    bool ok = true;
    while (done < data.size())
    {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            ok = false;
            break;
        }
        done += static_cast<size_t>(put);
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(path.c_str());
    return ok ? CreateResult::e_Written : CreateResult::e_Failed;
}
} // namespace

namespace Screenshot
{
void Request(bool jpeg)
{
    RenderCommandInterface::ScreenshotRequest request;
    request.m_Extension = jpeg ? "jpg" : "png";
    request.m_Jpeg = jpeg;
    RenderCommandInterface::GetInstance().RCI_Screenshot(&OnScreenshotTaken, std::move(request));
}

std::string SanitizeName(const std::string& name)
{
    std::string kept;
    kept.reserve(name.size());
    for (char c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f)
            continue;
        kept.push_back(c);
    }
    // Removing ".." can join dots into a new "..": repeat until none is left.
    for (size_t at = kept.find(".."); at != std::string::npos; at = kept.find(".."))
        kept.erase(at, 2);
    return kept;
}

void OnScreenshotTaken(RenderCommandInterface::ScreenshotRequest& request)
{
    if (request.m_Data.empty())
    {
        dbPrintf(dbIMPORTANT, CodeName::Main, "Failed writing screenshot: Empty data received from renderer.");
        return;
    }
    EngineInterface& engine = EngineInterface::Get();
    if (!engine.HasClientCharacter())
    {
        dbPrintf(dbIMPORTANT, CodeName::Main, "Failed writing screenshot: No client char.");
        return;
    }
    Write(IOFile::PicturesDir(), engine.GetClientCharacterName(), request.m_Extension, request.m_Data);
}

std::string Write(const std::string& picturesFolder, const std::string& characterName, const std::string& extension,
                  const std::vector<uint8_t>& data)
{
    const std::string folder = picturesFolder + "/screenshots";
    if (!IOFile::DirectoryExists(folder.c_str()) && !IOFile::CreateDirectory(folder.c_str()))
    {
        dbPrintf(dbIMPORTANT, CodeName::Main, "Failed writing screenshot: Cannot create screenshot folder '%s'.",
                 folder.c_str());
        return {};
    }
    const std::string base = folder + "/" + SanitizeName(characterName) + "_picture";
    for (int32_t number = 0; number < k_MaxScreenshots; ++number)
    {
        char numberText[16];
        std::snprintf(numberText, sizeof(numberText), "%03d", number);
        const std::string path = base + numberText + "." + extension;
        bool logged = false;
        switch (CreateExclusive(path, data, logged))
        {
        case CreateResult::e_Exists:
            continue;
        case CreateResult::e_Written:
            return path;
        case CreateResult::e_Failed:
            // The success line comes before the write, so a failed write logs both.
            if (!logged)
                dbPrintf(dbIMPORTANT, CodeName::Main, "Saved screenshot to '%s'.", path.c_str());
            dbPrintf(dbIMPORTANT, CodeName::Main, "Failed writing screenshot: Unable to save data to '%s'.",
                     path.c_str());
            return {};
        }
    }
    dbPrintf(dbIMPORTANT, CodeName::Main, "Failed writing screenshot: Refusing to write more than 10000 screenshots.");
    return {};
}
} // namespace Screenshot

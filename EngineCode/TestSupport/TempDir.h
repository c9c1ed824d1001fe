#pragma once
// A fresh directory under the system's temporary folder, removed with its contents when the
// object dies. ScopedCurrentDirectory makes it the working directory for a test's duration,
// for code that writes files under fixed relative names.

#include <string>

namespace testsupport
{
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

class ScopedCurrentDirectory
{
public:
    explicit ScopedCurrentDirectory(const std::string& path);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    std::string m_Previous;
};

// Whole contents of a file, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
} // namespace testsupport

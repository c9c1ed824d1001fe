#pragma once
// A path split into fixed fields of 260 bytes: full path, drive, folder, name and extension.
// The drive is always empty on this platform (no drive letters); the folder has "/" separators
// and no leading or trailing separator (a folder of separators only keeps one "/"); the
// extension has no leading dot. Whether the path started at the root is kept, so rebuilding an
// absolute path gives an absolute path and a relative one stays relative.
//
// A plain value: no allocation, one thread at a time. Texts longer than a field are cut.

#include <cstdint>

class PathComponents
{
public:
    static constexpr uint32_t k_FieldSize = 260;

    PathComponents() = default;
    explicit PathComponents(const char* path) { Set(path); }

    // Copies at most 259 characters of the path (null counts as empty) and splits it.
    void Set(const char* path);

    // Each replaces one field (tidied as above) and rebuilds the full path. A folder given with
    // a leading separator makes the path absolute, one without makes it relative.
    void SetFolder(const char* folder);
    void SetDrive(const char* drive);
    void SetName(const char* name);
    void SetExtension(const char* extension);
    // Sets the name and clears the extension.
    void SetNameOnly(const char* name);

    const char* GetFullPath() const { return m_FullPath; }
    const char* GetDrive() const { return m_Drive; }
    const char* GetFolder() const { return m_Folder; }
    const char* GetName() const { return m_Name; }
    const char* GetExtension() const { return m_Extension; }
    bool IsRooted() const { return m_Rooted; }

private:
    void Rebuild();

    char m_FullPath[k_FieldSize] = {};
    char m_Drive[k_FieldSize] = {};
    char m_Folder[k_FieldSize] = {};
    char m_Name[k_FieldSize] = {};
    char m_Extension[k_FieldSize] = {};
    bool m_Rooted = false;
};

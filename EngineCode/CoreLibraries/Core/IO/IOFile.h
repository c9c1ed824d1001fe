#pragma once
// A byte stream over an operating-system file, and the engine's static file-system operations.
//
// Paths are UTF-8 with "/" separators; backslashes from data are separators too (NormalizePath).
// With e_IOLiteralPath the name is used as given (relative to the current directory); without
// it the name is resolved along the engine's search paths (ResolvePath; with no search paths a
// name is used as a literal path). Every operating-system call goes through the case-insensitive
// fallback of IOPathCase.h, so data naming "Gui\A.xml" finds gui/a.xml.
//
// An IOFile is used by one thread at a time. The static operations may be called from any
// thread; the search-path list has its own lock. Open and Search block, so they log a warning
// when a master (frame) thread calls them.

#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/IO/IOPathText.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdio>
#include <string>

class IOFileSearch;

// Resolution flag: among the search paths, pick the newest copy of the file instead of the first.
constexpr uint32_t e_IOPickNewest = 0x80000;

class IOFile : public IOBase
{
public:
    IOFile() = default;
    ~IOFile() override;
    IOFile(const IOFile&) = delete;
    IOFile& operator=(const IOFile&) = delete;

    // One of e_IORead and e_IOWrite must be set. Writing without e_IOCreate opens or creates
    // the file and positions at its end; e_IOWrite|e_IOCreate truncates. e_IOAppendOnly (with
    // e_IOWrite) makes every write append; e_IOExclusive fails when another exclusive holder has
    // the file. With e_IOWrite|e_IOSecureSave the writes go to "<target>.tmp" and only a clean
    // Close replaces the target (e_IOKeepBackup: after a numbered backup of the old target).
    // `errorOut` receives the system error (errno) on failure when given.
    bool Open(const char* path, uint32_t flags, int32_t* errorOut = nullptr);
    // Takes over `fd`, a descriptor the caller opened itself (with a creation mode or guard that
    // Open does not offer), as if Open had opened `path` with `flags` (e_IORead and/or e_IOWrite;
    // the file position stays where it is; no secure save). The object closes it from then on.
    // False for a negative descriptor.
    bool Adopt(int fd, const char* path, uint32_t flags);
    // True unless a write failed (error flag set on a file open for writing) or a secure save
    // could not be completed. Always leaves the object closed with its flags cleared.
    bool Close();
    bool IsOpen() const { return m_Handle.Get() >= 0; }

    uint64_t Read(void* destination, uint64_t count) override;
    uint64_t Write(const void* source, uint64_t count) override;
    uint64_t GetSize() override;
    bool SetSize(uint64_t size) override;
    uint64_t Tell() override;
    bool Seek(int64_t distance, int32_t origin) override;
    // Positioned transfers that leave the file pointer alone; short transfers set the error flag.
    uint64_t ReadAt(void* buffer, uint64_t offset, uint64_t count);
    uint64_t WriteAt(const void* buffer, uint64_t offset, uint64_t count);

    // ---- search paths: an ordered list of folders, each ending in "/" ----
    // Refuses a null or empty folder, one of 300 characters or more, and one equal (ignoring
    // case, after normalisation) to an entry already present. InsertPath inserts before `index`
    // (at the end when index is past it).
    static bool AddPath(const char* folder);
    static bool InsertPath(const char* folder, uint32_t index);
    static void ClearPaths();
    static uint32_t GetPathCount();
    // The entry at `index`, "" out of range.
    static std::string GetPath(uint32_t index);
    // Resolves an engine name to a real path in `destination` (`destinationSize` bytes). Literal
    // (e_IOLiteralPath, or no search paths): the normalised name; without e_IOWrite it must
    // exist, with e_IOWrite its parent folders are created. Otherwise the first search path
    // holding the name wins (e_IOPickNewest: the strictly newest, ties keep the earlier); when
    // none does, without e_IOWrite the name is tried literally, with e_IOWrite the normalised name
    // is the result and its parent folders are created. The result is the on-disk spelling.
    static bool ResolvePath(char* destination, uint32_t destinationSize, const char* name, uint32_t openFlags);
    // False for null or empty names. Literal names under 1020 characters are probed as given;
    // otherwise whether ResolvePath finds the name (never creating folders).
    static bool Exists(const char* name, uint32_t openFlags);
    static bool Exists(const char* name) { return Exists(name, 0); }

    // ---- directory search ----
    // The next entry matching the search's pattern ("." and ".." skipped); false when none is left.
    static bool Search(IOFileSearch& search);

    // ---- file-system operations (literal paths unless said otherwise) ----
    // Resolves the path with the flags; a path that does not resolve counts as deleted.
    static bool Delete(const char* path, uint32_t flags);
    // Creates the folder and any missing parents; true when it exists afterwards. Paths of 1000
    // characters or more are refused.
    static bool CreateDirectory(const char* path);
    // The folder with everything in it. Symbolic links are removed, never followed.
    static bool DeleteDirectory(const char* path);
    // False for an empty path or a folder that cannot be listed; otherwise deletes what it can
    // and returns true.
    static bool DeleteDirectoryContents(const char* path);
    // Both paths under 1024 characters; the target's parent folder is created. Copy overwrites
    // the target (copying a file onto itself fails and leaves it intact); Move replaces the
    // target, copies across file systems and syncs to disk; CreateHardLink first deletes a file
    // at the link path.
    static bool Copy(const char* existingPath, const char* newPath);
    static bool Move(const char* existingPath, const char* newPath);
    static bool CreateHardLink(const char* newLinkPath, const char* existingPath);
    static bool PathExists(const char* path);
    static bool DirectoryExists(const char* path);
    // Whether the folder lists any entry besides "." and "..".
    static bool DirectoryHasEntries(const char* path);
    // At most 260 characters and starting at the root.
    static bool IsAbsolutePath(const char* path);
    static std::string GetCurrentDirectory();
    // The path before its last separator, copied when it fits (terminated); false otherwise or
    // when the path has no separator.
    static bool GetParentDirectory(const char* path, char* destination, uint32_t capacity);
    // Bytes available to the caller on the volume of the path resolved with the flags; 0 when it
    // does not resolve or the query fails.
    static uint64_t GetFreeSpace(const char* path, uint32_t resolveFlags);
    // The same for a folder taken literally (the current directory when null).
    static uint64_t GetFreeSpace(const char* folder = nullptr);
    // The block size of the folder's volume; a missing folder is replaced by its parent until
    // one exists.
    static uint32_t GetSectorSize(const char* folder);
    // Seconds since 1970-01-01 UTC of the last write; 0 for an empty path or a failed query.
    static int64_t GetModificationTime(const char* path);
    // Sets the last-write time of an existing file from a file time (100 ns units since
    // 1601-01-01 UTC) given as its two 32-bit halves.
    static bool SetModificationTime(const char* path, uint32_t fileTimeLow, uint32_t fileTimeHigh);
    // Copies an existing file aside as "<path>.bak.<n>", n one above the largest present, before a
    // secure save replaces it. A missing file needs no backup: true.
    static bool BackupFile(const char* path);

    // ---- special folders (no trailing separator) ----
    // The user's local data folder ($XDG_DATA_HOME, else ~/.local/share) followed by the
    // documents sub-path, created when missing; "" when the user has no home.
    static std::string DocumentsDir();
    static std::string CacheDir();
    // The user's pictures folder (XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures) followed
    // by the same sub-path, created when missing.
    static std::string PicturesDir();
    // The running program's full path; "" when it cannot be read.
    static std::string ExecutablePath();
    // The program's folder below the user's data and pictures folders; set by the platform
    // while it starts.
    static void SetDocumentsSubPath(const char* subPath);

    static uint32_t NormalizePath(char* path) { return ::NormalizePath(path); }

    // ---- start-up search paths and the data root ----
    // Rebuilds the list, in order: ".", "Data", the cache folder C, C/Data, the documents folder
    // D and D/Data (only when D differs from C), the program's folder E, the data root
    // ($DATAROOT when set, else E/Data/), and $SOUNDPATH or, when a folder "Sound" exists in the
    // current folder, "Sound/". Main thread, before any file is read.
    static void InitPaths();
    // The data root chosen by InitPaths ("" before).
    static std::string GetDataRoot();

    // ---- numbered backups "<path>.bak.<n>" ----
    // The largest n among the backups of the engine path (found through the search paths, an
    // absolute path literally); 0 when there is none.
    static uint32_t FindLatestBackup(const char* path);
    // Copies the file (when it exists) beside itself as the next numbered backup; a missing file
    // needs none and gives true. A failed copy logs and gives false.
    static bool CreateBackup(const char* path);
    // Deletes the latest backup; false when there is none or the delete failed (logged).
    static bool DeleteBackup(const char* path);
    // Moves the latest backup over the file it was made of (beside the backup); false when there
    // is none or the move failed (logged).
    static bool RestoreBackup(const char* path);

    // ---- whole files ----
    // The whole file read into a new block (free it with FreeFileData) and its size in *size.
    // Null for a file that does not open, is empty, holds 4 GiB or more, or reads short.
    // `openFlags`: only e_IOLiteralPath is taken from it.
    static uint8_t* ReadWholeFile(const char* path, uint64_t* size, uint32_t openFlags);
    static void FreeFileData(uint8_t* data);
    // ReadWholeFile into `text`; false (text untouched) when that gives null.
    static bool ReadTextFile(const char* path, std::string& text, uint32_t openFlags);
    // Creates or truncates the file through the search paths and writes the bytes; true when
    // the file opened (a short write is not reported).
    static bool WriteWholeFile(const char* path, const void* data, uint64_t size);
    // The part after the last "/" or "\" (the whole path when there is none) and the part
    // before it ("" when there is none).
    static std::string GetFileName(const char* path);
    static std::string GetFolder(const char* path);
    // A buffered C stream of the runtime on the literal path, or null.
    static FILE* OpenStdFile(const char* path, const char* mode);

private:
    bool FinishSecureSave();

    Handle m_Handle;
    std::string m_Path;     // the opened path, for the failed-save message of Close
    std::string m_RealPath; // the target of a secure save while its temporary file is open
};

// The state of one directory search. The pattern's last component may hold the wildcards "*"
// and "?" (matched ignoring case; "*.*" matches every name); its folder part is taken as given.
// Without e_IOLiteralPath the pattern is searched under each search path in turn, and every
// match of every search path is returned, search path by search path. Not copyable; the
// destructor closes the search.
class IOFileSearch
{
public:
    IOFileSearch() = default;
    IOFileSearch(const char* pattern, uint32_t openFlags);
    ~IOFileSearch();
    IOFileSearch(const IOFileSearch&) = delete;
    IOFileSearch& operator=(const IOFileSearch&) = delete;

    // Closes any running search and stores the pattern; false for a null pattern or one of 512
    // characters or more (the search then finds nothing).
    bool Start(const char* pattern, uint32_t openFlags);
    void Close();
    // The full path of the current match.
    const char* GetFoundPath() const { return m_Path; }
    int32_t GetIndex() const { return m_Index; }

private:
    friend class IOFile;
    static constexpr uint32_t k_PatternSize = 512;
    static constexpr uint32_t k_PathSize = 2048;

    char m_Pattern[k_PatternSize] = {};
    char m_Path[k_PathSize] = {};
    int32_t m_Index = -1;   // -1 before the first search path, else its index; -3 literal, -2 literal running or done
    void* m_Find = nullptr; // the open directory stream (DIR*), null when none
};

// "%s %s %d.txt" of the prefix, the local time as "%Y-%m-%d (%H%M)" and the creation tag.
std::string MakeDatedFileName(const char* prefix);

// Appends `tail` to the terminated text in `text` (a buffer of `bufferSize` bytes), never
// writing past the buffer. False for a null tail, a size of 0, a text that already fills the
// buffer, or a tail that had to be cut (the result is then cut and terminated).
bool AppendBounded(char* text, uint32_t bufferSize, const char* tail);

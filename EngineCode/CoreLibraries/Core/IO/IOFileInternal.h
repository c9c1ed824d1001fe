#pragma once
// Helpers shared by the IOFile sources; not part of the engine's interface.

#include <cstdint>
#include <string>

namespace iofile_internal
{
// The last-error status (IOStatus) for an errno value.
uint32_t StatusFromErrno(int error);
// Logs the master-thread warning "<function>(<argument>) is called on a master thread." when
// the calling thread is a master thread and the warning would be written.
void WarnIfMasterThread(const char* function, const char* argument);
// The normalised path mapped to its on-disk spelling.
std::string RealPath(const char* path);
// The text before the last "/", "" when there is none.
std::string ParentOf(const std::string& path);
// Copies the bytes and permission bits of `from` over `to` (created or truncated) and syncs
// `to` to disk. Refuses to copy a file onto itself. On failure errno tells why, and `to` is
// removed when `removeOnFailure` is set.
bool CopyFileContents(const std::string& from, const std::string& to, bool removeOnFailure = true);
// Makes a completed rename or link in the folder of `path` durable.
void SyncParentFolder(const std::string& path);
} // namespace iofile_internal

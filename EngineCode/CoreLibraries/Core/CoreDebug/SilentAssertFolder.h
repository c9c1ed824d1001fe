#pragma once
// The folder of silent-assertion files: a private directory of the current user,
// "<state home>/Pavo/silentasserts-<user>", where the state home is $XDG_STATE_HOME when that is
// an absolute path and "$HOME/.local/state" otherwise. The bug-report user name goes into the
// last component with every character outside [A-Za-z0-9._-] replaced by '_', so a name cannot
// leave the folder or hide a separator.
//
// The folder is never a shared, predictable path: each level this code creates gets mode 0700,
// and the final directory is accepted only when lstat shows a real directory (not a symbolic
// link) owned by the effective user; its group and other permission bits are then cleared.
//
// Thread: any; creation touches the file system (a few system calls) and may race with another
// process creating the same folder, which is harmless.

#include <string>
#include <string_view>

// The user name as it appears in the folder name (at most 128 characters; "_" for an empty name).
std::string SanitizeSilentAssertUserName(std::string_view userName);

// The folder's path for the given environment texts (either may be null); "" when neither an
// absolute state home nor an absolute home is known.
std::string MakeSilentAssertFolderPath(const char* xdgStateHome, const char* home, std::string_view userName);

// Creates the folder for the current environment and `userName` (the bug-report user name when
// null) and returns its path; "" when it cannot be created or an existing entry at its place is
// refused (logged at CODEERROR in category BugReport).
std::string PrepareSilentAssertFolder(const char* userName = nullptr);

#pragma once
// Case-insensitive fallback for engine paths. Data written for a case-insensitive file system
// names files in any case ("Gui/A.xml" for gui/a.xml); this maps such a name to the spelling on
// disk. A path that exists as given costs one lstat; otherwise each component that does not
// exist as spelled is looked up, ignoring ASCII case, in its folder's listing. Listings are
// cached per folder and re-read when the folder changes (its identity or modification time), or
// every time while that time is too recent to tell later changes apart.
//
// Thread-safe (one internal lock); the cache is bounded.

#include <string>

// `path` uses "/" separators (see NormalizePath). Returns the on-disk spelling of the longest
// leading part that exists, followed by the rest as given; `path` itself when it exists or when
// no component matches. When several names in a folder differ only in case, the exact
// spelling wins, then the smallest in byte order.
std::string ResolvePathCase(const std::string& path);

// Drops every cached listing (tests; after bulk changes made behind the engine's back nothing
// is needed: changed folders are noticed).
void ClearPathCaseCache();

#pragma once
// The current user's registry values of the project configuration, kept in a small key-value
// file of ours: "<XDG configuration folder>/Pavo/Registry.ini" ($XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config). Keys and value names are the registry's own, for example the
// key "Software\Orvell\Corvane" with the value "CurrentProjectId". The file holds sections
// "[key]" followed by lines "name=value"; other lines are ignored.
//
// Threads: none of its own; the file is read and rewritten whole on every call (start-up and
// selection only). A write replaces the file atomically.

#include <cstddef>
#include <map>
#include <string>

namespace userregistry
{
using Values = std::map<std::string, std::string>;
using Sections = std::map<std::string, Values>;

// The file's path; "" when no configuration folder can be found.
std::string GetFilePath();

// The value `name` under `key` when it exists and is shorter than `capacity` bytes (the size of
// the reader's buffer, terminator included); false otherwise, `value` then being empty.
bool ReadValue(const std::string& key, const std::string& name, std::string& value, size_t capacity);
// Stores the value; false when the file cannot be written or a text cannot be stored (a line end
// anywhere, "]" in the key, "=" in the name, or a name starting with "[").
bool WriteValue(const std::string& key, const std::string& name, const std::string& value);

// The file's text as sections (later duplicates win) and back.
Sections Parse(const std::string& text);
std::string Format(const Sections& sections);
} // namespace userregistry

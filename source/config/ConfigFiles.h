#pragma once

#include <cstdint>
#include <optional>
#include <string>

/** Rules of the three configuration files that do not depend on who loads them. */
namespace quillet
{
/** The text before the last folder separator of the path; empty without one. */
std::string FolderPart (const std::string& path);

/** A path named in DC.csv, resolved against the folder of DC.csv: a path whose
    folder part is empty (no separator, or its only separator is its first
    character) is put behind the folder and one separator; any other path is
    returned unchanged, relative ones included. */
std::string ResolveConfigPath (const std::string& deviceConfigFolder, const std::string& path);

/** A configuration file larger than this is refused before it is read. */
inline constexpr std::uint64_t kMaxConfigFileBytes = 64ull * 1024 * 1024;

/** What keeps the file at the path from being read as a configuration file, as
    the user is told it, or empty when it is a regular file within
    kMaxConfigFileBytes. what names the file ("Device config", "Map", "Command"):
    "Map file does not exist at: <path>", "Map file is a folder, not a file:
    <path>", "Map file is not a regular file (a pipe or a device): <path>", "Map
    file is larger than 64 MB: <path>" (the MB of maxBytes), "Map file cannot be
    read: <path>". Opens only a regular file, and only to see that it can be read. */
std::string ConfigFileProblem (const std::string& what, const std::string& path, std::uint64_t maxBytes = kMaxConfigFileBytes);

/** A CA file above this size is refused: libcurl reads it on the posting thread
    (once per configuration), which must stay within the bound of a post. */
inline constexpr std::uint64_t kMaxCaFileBytes = 1024 * 1024;

/** What the user is told about a TlsVerifyHost value other than yes or no. */
std::string TlsVerifyHostProblem (const std::string& value);

/** The Boundary row's Request cell with its two escapes turned into control
    characters: backslash-r into CR, then backslash-n into LF. */
std::string DecodeBoundaryEscapes (std::string cell);
} // namespace quillet

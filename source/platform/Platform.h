#pragma once

#include <string>

/** The few things the system asks of the operating system: the user's folders,
    whether a path exists, and the folder separator that configuration paths use.

    Everything here may be called from any thread; nothing keeps state. */
namespace quillet::platform
{
#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif

/** The user's documents folder as a full UTF-8 path, or empty when it cannot be
    found. The folder is not created. Allocates. */
std::string GetUserDocumentsFolder();

/** The user's (roaming) application-data folder as a full UTF-8 path, or empty
    when it cannot be found. The folder is not created. Allocates. */
std::string GetUserApplicationDataFolder();

/** True when the file-status query for the narrow path succeeds; a folder passes
    as well as a file. Does not allocate. */
bool FileExists (const std::string& path);
} // namespace quillet::platform

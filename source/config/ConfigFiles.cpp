/*
 * Path resolution and file checks shared by the configuration loaders. FolderPart and
 * ResolveConfigPath decide where a file named in DC.csv lives. ConfigFileProblem turns the
 * platform's file status into one message for the user before anything is read.
 */
#include "config/ConfigFiles.h"

#include "config/StringUtil.h"
#include "platform/Platform.h"

#include <cctype>
#include <cstring>
#include <fstream>

namespace quillet
{
std::string FolderPart (const std::string& path)
{
    const auto last = path.rfind (platform::kFolderSeparator);
    return last == std::string::npos ? std::string() : path.substr (0, last);
}

std::string ResolveConfigPath (const std::string& deviceConfigFolder, const std::string& path)
{
    // A name with no separator, or whose only separator is its first character, has an empty
    // folder part and is put behind the folder; any other path comes back as written.
    if (! FolderPart (path).empty())
        return path;

    return deviceConfigFolder + platform::kFolderSeparator + path;
}

std::string ConfigFileProblem (const std::string& what, const std::string& path, std::uint64_t maxBytes)
{
    const auto status = platform::GetFileStatus (path);

    switch (status.kind)
    {
        case platform::FileStatus::Kind::missing: return what + " file does not exist at: " + path;
        case platform::FileStatus::Kind::folder: return what + " file is a folder, not a file: " + path;
        case platform::FileStatus::Kind::other: return what + " file is not a regular file (a pipe or a device): " + path;
        case platform::FileStatus::Kind::unreachable:
            return what + " file cannot be reached (" + std::strerror (status.errorNumber) + "): " + path;
        case platform::FileStatus::Kind::regularFile: break;
    }

    if (status.size > maxBytes)
        return what + " file is larger than " + std::to_string (maxBytes / (1024 * 1024)) + " MB: " + path;

    // A regular file opens without blocking; one without read rights would
    // otherwise read as an empty file.
    if (! std::ifstream (path, std::ios::in | std::ios::binary).is_open())
        return what + " file cannot be read: " + path;

    return {};
}

std::string DecodeBoundaryEscapes (std::string cell)
{
    // The escaped pair backslash-r backslash-n becomes CR LF.
    ReplaceAll (cell, "\\r", "\r");
    ReplaceAll (cell, "\\n", "\n");
    return cell;
}
std::string TlsVerifyHostProblem (const std::string& value)
{
    return "TlsVerifyHost must be yes or no, not: " + value;
}
} // namespace quillet

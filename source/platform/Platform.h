#pragma once

#include <cstdint>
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

/** Where the window app and the tools look for DC.csv without --config:
    <documents>/Marrowick/Quillet/DC.csv with the platform's separator (appended as
    it stands, also to an empty documents folder). Allocates. */
std::string GetDefaultDeviceConfigFilePath();

/** True when the file-status query for the narrow path succeeds; a folder passes
    as well as a file. Does not allocate. */
bool FileExists (const std::string& path);

/** What a path names, by the same file-status query: nothing, a regular file (with
    its size), a folder, something else (a named pipe, a device), or a path the
    query cannot follow (symbolic links that loop, a folder without rights: the
    system's error number in errorNumber). Never opens the path, so it cannot
    block. Does not allocate. */
struct FileStatus
{
    enum class Kind
    {
        missing,
        regularFile,
        folder,
        other,
        unreachable
    };

    Kind kind = Kind::missing;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; ///< last modification, ns since 1970 (whole seconds on Windows)
    std::uint64_t fileId = 0;    ///< the inode; 0 on Windows, which has none
    int errorNumber = 0;         ///< for unreachable: errno of the failed query

    bool operator== (const FileStatus& other) const noexcept
    {
        return kind == other.kind && size == other.size && modifiedNs == other.modifiedNs && fileId == other.fileId;
    }

    bool operator!= (const FileStatus& other) const noexcept { return ! operator== (other); }
};

FileStatus GetFileStatus (const std::string& path);

/** Gives memory the process has freed back to the system where the C library
    keeps it (glibc does, after a large load); nothing elsewhere. Any thread; may
    take a few milliseconds. */
void ReleaseFreeMemory() noexcept;
} // namespace quillet::platform

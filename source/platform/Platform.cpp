/*
 * Wraps the operating system's file and folder queries behind one interface. User folders come
 * from the Windows shell or JUCE, GetFileStatus and FileExists use stat, and the default
 * configuration path is built on the documents folder. On Windows, modification times have
 * whole-second precision and no file identity is filled in.
 */
#include "platform/Platform.h"

#include <cerrno>

#include <juce_core/juce_core.h>

#ifdef _WIN32
 #include <shlobj.h>
 #include <sys/stat.h>
 #include <windows.h>
#else
 #include <sys/stat.h>
#endif

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace quillet::platform
{
namespace
{
#ifdef _WIN32
std::string ShellFolder (int csidl)
{
    wchar_t buffer[MAX_PATH + 1] = {};

    // On failure the folder is an empty string, which callers receive unchanged.
    if (! SHGetSpecialFolderPathW (nullptr, buffer, csidl, FALSE))
        return {};

    return juce::File (juce::String (buffer)).getFullPathName().toStdString();
}
#else
std::string SpecialFolder (juce::File::SpecialLocationType type)
{
    return juce::File::getSpecialLocation (type).getFullPathName().toStdString();
}
#endif
} // namespace

std::string GetUserDocumentsFolder()
{
#ifdef _WIN32
    return ShellFolder (CSIDL_PERSONAL);
#else
    return SpecialFolder (juce::File::userDocumentsDirectory);
#endif
}

std::string GetUserApplicationDataFolder()
{
#ifdef _WIN32
    return ShellFolder (CSIDL_APPDATA);
#else
    return SpecialFolder (juce::File::userApplicationDataDirectory);
#endif
}

namespace
{
// After a failed query: missing when nothing is there, else unreachable with why.
FileStatus Unreached (FileStatus status)
{
    // errno still holds the failed stat's cause. ENOENT, or ENOTDIR as for a path through a
    // regular file, leaves the status as it came in.
    if (errno != ENOENT && errno != ENOTDIR)
    {
        status.kind = FileStatus::Kind::unreachable;
        status.errorNumber = errno;
    }

    return status;
}
} // namespace

FileStatus GetFileStatus (const std::string& path)
{
    FileStatus result;

#ifdef _WIN32
    struct _stat64i32 status;

    if (_stat64i32 (path.c_str(), &status) != 0)
        return Unreached (result);

    const bool isFolder = (status.st_mode & _S_IFMT) == _S_IFDIR;
    const bool isRegular = (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat status;

    if (::stat (path.c_str(), &status) != 0)
        return Unreached (result);

    const bool isFolder = S_ISDIR (status.st_mode);
    const bool isRegular = S_ISREG (status.st_mode);
#endif

    result.kind = isFolder ? FileStatus::Kind::folder : isRegular ? FileStatus::Kind::regularFile
                                                                  : FileStatus::Kind::other;
    // Only regular files get a size; folders and other kinds report 0.
    result.size = isRegular ? (std::uint64_t) status.st_size : 0;

#if defined(_WIN32)
    // Seconds only: two saves within the same second show the same time.
    result.modifiedNs = (std::int64_t) status.st_mtime * 1000000000;
#elif defined(__APPLE__)
    result.modifiedNs = (std::int64_t) status.st_mtimespec.tv_sec * 1000000000 + status.st_mtimespec.tv_nsec;
    result.fileId = (std::uint64_t) status.st_ino;
#else
    result.modifiedNs = (std::int64_t) status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec;
    result.fileId = (std::uint64_t) status.st_ino;
#endif

    return result;
}

bool FileExists (const std::string& path)
{
#ifdef _WIN32
    struct _stat64i32 status;
    return _stat64i32 (path.c_str(), &status) == 0;
#else
    struct stat status;
    return ::stat (path.c_str(), &status) == 0;
#endif
}

// Returns freed heap memory to the system with glibc's malloc_trim; elsewhere it does nothing.
void ReleaseFreeMemory() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim (0);
#endif
}

std::string GetDefaultDeviceConfigFilePath()
{
    constexpr auto sep = kFolderSeparator;
    // If the documents folder comes back empty, the result starts with the separator and so names
    // a path from the root.
    return GetUserDocumentsFolder() + sep + "Marrowick" + sep + "Quillet" + sep + "DC.csv";
}
} // namespace quillet::platform

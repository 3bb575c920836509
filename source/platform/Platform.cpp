#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#ifdef _WIN32
 #include <shlobj.h>
 #include <sys/stat.h>
 #include <windows.h>
#else
 #include <sys/stat.h>
#endif

namespace quillet::platform
{
namespace
{
#ifdef _WIN32
std::string ShellFolder (int csidl)
{
    wchar_t buffer[MAX_PATH + 1] = {};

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
} // namespace quillet::platform

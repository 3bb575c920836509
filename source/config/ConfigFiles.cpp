#include "config/ConfigFiles.h"

#include "config/StringUtil.h"
#include "platform/Platform.h"

namespace quillet
{
std::string FolderPart (const std::string& path)
{
    const auto last = path.rfind (platform::kFolderSeparator);
    return last == std::string::npos ? std::string() : path.substr (0, last);
}

std::string ResolveConfigPath (const std::string& deviceConfigFolder, const std::string& path)
{
    if (! FolderPart (path).empty())
        return path;

    return deviceConfigFolder + platform::kFolderSeparator + path;
}

std::string DecodeBoundaryEscapes (std::string cell)
{
    ReplaceAll (cell, "\\r", "\r");
    ReplaceAll (cell, "\\n", "\n");
    return cell;
}
} // namespace quillet

/*
 * Builds the configuration summary that the editor paints, one line each: the version, the device
 * configuration path, the command and map files with their row counts, and the service URL with
 * its password masked. The command and map paths are shortened by removing the device
 * configuration folder from them.
 */
#include "processor/QuilletAudioProcessor.h"

#include "config/ServiceUrl.h"
#include "platform/Platform.h"

namespace quillet
{
namespace
{
// The path without the first occurrence of the prefix, searched from the start.
std::string WithoutFirst (std::string path, const std::string& prefix)
{
    // Only the first match is removed, wherever it occurs. For example, "/cfg/Map.csv" with prefix
    // "/cfg/" gives "Map.csv", while a path in another folder stays whole.
    const auto position = path.find (prefix);

    if (position != std::string::npos)
        path.erase (position, prefix.size());

    return path;
}
} // namespace

juce::String QuilletAudioProcessor::GetStatusText() const
{
    // With the separator included, the shortened name has no leading separator.
    const auto prefix = m_deviceConfigFolder + platform::kFolderSeparator;

    std::string text;
    text += "Version: " + std::to_string (kProjectVersion) + "\n";
    text += "Config: " + m_deviceConfigFilePath + "\n";
    text += "Commands: " + WithoutFirst (m_commandFilePath, prefix) + " (" + std::to_string (m_commandCount) + ")\n";
    text += "Map: " + WithoutFirst (m_mapFilePath, prefix) + " (" + std::to_string (m_midiMapCount) + ")\n";
    text += "Service URL: " + MaskUrlPassword (GetServiceUrl()) + "\n";

    // The explicit length makes JUCE read the bytes as UTF-8, so non-ASCII characters in paths and
    // URLs survive.
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace quillet

#include "processor/ConfigurationLoader.h"

#include "config/ConfigFiles.h"
#include "platform/Platform.h"
#include "processor/ProcessorLog.h"

namespace quillet
{
ConfigurationLoader::ConfigurationLoader (ProcessorLog& log, std::function<void (std::string)> showError)
    : m_log (log),
      m_showError (std::move (showError))
{
}

ConfigurationLoader::Result ConfigurationLoader::Load (Configuration& configuration) const
{
    if (! LoadDeviceConfig (configuration))
        return Result::deviceConfigFailed;

    LoadCommands (configuration);

    if (! LoadMidiMap (configuration))
        return Result::midiMapInvalid;

    return Result::loaded;
}

bool ConfigurationLoader::LoadDeviceConfig (Configuration& c) const
{
    m_log.Write ("LoadDeviceConfig... ");

    if (! platform::FileExists (c.deviceConfigFilePath))
    {
        m_log.Write ("Device config file does not exist at:" + c.deviceConfigFilePath);
        m_showError ("Device config file does not exist at: " + c.deviceConfigFilePath);
        return false;
    }

    if (const auto problem = ConfigFileProblem ("Device config", c.deviceConfigFilePath); ! problem.empty())
    {
        m_showError (problem);
        return false;
    }

    m_log.Write ("CsvParseAsKeyValue: " + c.deviceConfigFilePath);
    c.deviceConfig = CsvParseAsKeyValue (c.deviceConfigFilePath);
    m_log.Write ("CsvParseAsKeyValue done...");

    c.serviceUrl = CsvGetValue (c.deviceConfig, "Service");
    c.mapFilePath = CsvGetValue (c.deviceConfig, "MapFile");
    c.commandFilePath = CsvGetValue (c.deviceConfig, "CommandFile");

    m_log.WriteUrl ("m_serviceUrl: ", c.serviceUrl);
    m_log.Write ("m_mapFilePath: " + c.mapFilePath);
    m_log.Write ("m_commandFilePath: " + c.commandFilePath);

    c.deviceConfigFolder = FolderPart (c.deviceConfigFilePath);
    m_log.Write ("m_deviceConfigFolder: " + c.deviceConfigFolder);

    c.mapFilePath = ResolveConfigPath (c.deviceConfigFolder, c.mapFilePath);
    c.commandFilePath = ResolveConfigPath (c.deviceConfigFolder, c.commandFilePath);

    if (! platform::FileExists (c.mapFilePath))
    {
        m_log.Write ("Map file does not exist at : " + c.mapFilePath);
        m_showError ("Map file does not exist at: " + c.mapFilePath);
        return false;
    }

    if (! platform::FileExists (c.commandFilePath))
    {
        m_log.Write ("Command file does not exist at: " + c.commandFilePath);
        m_showError ("Command file does not exist at: " + c.commandFilePath);
        return false;
    }

    // A folder, a pipe, a device or a huge file is refused before it is opened:
    // reading it would fail, block or never end.
    for (const auto& [what, path] : { std::pair<const char*, const std::string&> ("Map", c.mapFilePath), { "Command", c.commandFilePath } })
    {
        if (const auto problem = ConfigFileProblem (what, path); ! problem.empty())
        {
            m_showError (problem);
            return false;
        }
    }

    return true;
}

void ConfigurationLoader::LoadCommands (Configuration& c) const
{
    m_log.Write ("LoadCommands");

    c.commands = CsvTable (c.commandFilePath);
    c.commandCount = c.commands.DataRowCount();

    const auto boundaryRow = c.commands.FindRow ("Command", "Boundary");
    const auto requestColumn = static_cast<std::size_t> (c.commands.GetColumnIndex ("Request"));
    c.boundary = DecodeBoundaryEscapes (boundaryRow[requestColumn]);
}

bool ConfigurationLoader::LoadMidiMap (Configuration& c) const
{
    m_log.Write ("LoadMidiMap");

    try
    {
        CsvTable midiMap (c.mapFilePath);
        c.midiMapCount = midiMap.DataRowCount();
        c.midiMap = std::move (midiMap);
    }
    catch (const std::exception&)
    {
        return false;
    }

    return true;
}
} // namespace quillet

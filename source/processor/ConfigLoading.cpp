/*
 * Loads the processor's configuration in three steps: DC.csv, the command file, then the MIDI map.
 * Each step writes processor members that the next step reads: the resolved paths, the device
 * folder and the tables. LoadAll stops at the first step that fails. LoadDeviceConfig shows its
 * own problems, and LoadAll shows a bad map. Only after all three steps are the tables, boundary
 * and flags handed to the request engine and the loaded flag set.
 */
#include "processor/QuilletAudioProcessor.h"

#include "config/ConfigFiles.h"
#include "config/ServiceUrl.h"
#include "platform/Platform.h"
#include "processor/MessageBox.h"

namespace quillet
{
bool QuilletAudioProcessor::LoadAll()
{
    // Cleared first, so every early return, and anything a step raises, leaves it false even after
    // an earlier successful load.
    m_configurationLoaded = false;
    Log ("Load All... ");

    if (! LoadDeviceConfig())
    {
        Log ("LoadAll return false... ");
        return false;
    }

    // Returns nothing; whatever it raises leaves LoadAll as well, with the flag still false.
    LoadCommands();

    if (! LoadMidiMap())
    {
        ShowConfigurationError ("Invalid MIDI Map file.  Please check and try again.");
        return false;
    }

    // Copies are made here; the engine only swaps them in under its mutex.
    m_requestEngine.Install (m_midiMap, m_commands, m_boundary, m_stateFlags, m_varA);

    Log ("LoadAll return true... ");
    m_configurationLoaded = true;
    return true;
}

void QuilletAudioProcessor::ShowConfigurationError (std::string text)
{
    // The bare text is kept; the box adds the advice after a blank line.
    m_lastConfigurationError = text;

    const auto message = text + "\r\n\r\nIMPORTANT: Please exit, check and update the configuration and then try again.";

    ShowAsyncMessageBox (juce::MessageBoxIconType::WarningIcon, "Configuration Error",
                         juce::String::fromUTF8 (message.data(), (int) message.size()));
    // Moved only now, after the copies above have been made.
    Log (std::move (text));
}

bool QuilletAudioProcessor::LoadDeviceConfig()
{
    Log ("LoadDeviceConfig... ");

    // A folder at the path passes too (see FileExists).
    if (! platform::FileExists (m_deviceConfigFilePath))
    {
        Log ("Device config file does not exist at:" + m_deviceConfigFilePath);
        ShowConfigurationError ("Device config file does not exist at: " + m_deviceConfigFilePath);
        return false;
    }

    Log ("CsvParseAsKeyValue: " + m_deviceConfigFilePath);
    m_deviceConfig = CsvParseAsKeyValue (m_deviceConfigFilePath);
    Log ("CsvParseAsKeyValue done...");

    {
        auto serviceUrl = CsvGetValue (m_deviceConfig, "Service");
        // The file is parsed outside the lock; only the assignment to m_serviceUrl holds the
        // engine's lock.
        const auto lock = m_requestEngine.Lock();
        m_serviceUrl = std::move (serviceUrl);
    }

    m_mapFilePath = CsvGetValue (m_deviceConfig, "MapFile");
    m_commandFilePath = CsvGetValue (m_deviceConfig, "CommandFile");

    // The password of a service URL is a secret: it never reaches the log.
    Log ("m_serviceUrl: " + MaskUrlPassword (GetServiceUrl()));
    Log ("m_mapFilePath: " + m_mapFilePath);
    Log ("m_commandFilePath: " + m_commandFilePath);

    m_deviceConfigFolder = FolderPart (m_deviceConfigFilePath);
    Log ("m_deviceConfigFolder: " + m_deviceConfigFolder);

    // The lines logged above show the paths as written in DC.csv; from here on they are resolved
    // against its folder.
    m_mapFilePath = ResolveConfigPath (m_deviceConfigFolder, m_mapFilePath);
    m_commandFilePath = ResolveConfigPath (m_deviceConfigFolder, m_commandFilePath);

    if (! platform::FileExists (m_mapFilePath))
    {
        Log ("Map file does not exist at : " + m_mapFilePath);
        ShowConfigurationError ("Map file does not exist at: " + m_mapFilePath);
        return false;
    }

    if (! platform::FileExists (m_commandFilePath))
    {
        Log ("Command file does not exist at: " + m_commandFilePath);
        ShowConfigurationError ("Command file does not exist at: " + m_commandFilePath);
        return false;
    }

    return true;
}

void QuilletAudioProcessor::LoadCommands()
{
    Log ("LoadCommands");

    m_commands = CsvTable (m_commandFilePath);
    m_commandCount = m_commands.DataRowCount();

    const auto boundaryRow = m_commands.FindRow ("Command", "Boundary");
    const auto requestColumn = static_cast<std::size_t> (m_commands.GetColumnIndex ("Request"));
    m_boundary = DecodeBoundaryEscapes (boundaryRow[requestColumn]);
}

bool QuilletAudioProcessor::LoadMidiMap()
{
    Log ("LoadMidiMap");

    try
    {
        // Read into a local: if the read raises, m_midiMap and m_midiMapCount keep the previous
        // map.
        CsvTable midiMap (m_mapFilePath);
        m_midiMapCount = midiMap.DataRowCount();
        m_midiMap = std::move (midiMap);
    }
    catch (const std::exception&)
    {
        // The reason is dropped; LoadAll shows a fixed message instead.
        return false;
    }

    return true;
}
} // namespace quillet

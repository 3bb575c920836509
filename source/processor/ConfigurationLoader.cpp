/*
 * Reads DC.csv, the command file and the MIDI map into a Configuration in that order, stopping at
 * the first that cannot be used. Each step fills the fields the next relies on; the DC.csv step
 * resolves the map and command paths against its folder, which also serves for request files.
 * Problems in DC.csv and the command file are shown at once through the showError callback, with
 * file and line. A bad map is only recorded for MapProblem.
 */
#include "processor/ConfigurationLoader.h"

#include "config/CommandRequest.h"
#include "config/ConfigFiles.h"
#include "config/DeviceSettings.h"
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

    if (! LoadCommands (configuration))
        return Result::commandsFailed;

    if (! LoadMidiMap (configuration))
        return Result::midiMapInvalid;

    return Result::loaded;
}

bool ConfigurationLoader::LoadDeviceConfig (Configuration& c) const
{
    m_log.Write ("LoadDeviceConfig... ");

    if (! CheckFile ("Device config", c.deviceConfigFilePath, "Device config file does not exist at:"))
        return false;

    m_log.Write ("CsvParseAsKeyValue: " + c.deviceConfigFilePath);
    // Read with the line numbers, which the messages about a key give.
    auto numbered = CsvReadNumberedRowsFromText (CsvReadFileText (c.deviceConfigFilePath));
    c.deviceConfig = CsvCheckKeyValue (std::move (numbered.rows));
    m_log.Write ("CsvParseAsKeyValue done...");

    c.serviceUrl = CsvGetValue (c.deviceConfig, "Service");
    c.mapFilePath = CsvGetValue (c.deviceConfig, "MapFile");
    c.commandFilePath = CsvGetValue (c.deviceConfig, "CommandFile");

    m_log.WriteUrl ("m_serviceUrl: ", c.serviceUrl);
    m_log.Write ("m_mapFilePath: " + c.mapFilePath);
    m_log.Write ("m_commandFilePath: " + c.commandFilePath);

    c.deviceConfigFolder = FolderPart (c.deviceConfigFilePath);
    m_log.Write ("m_deviceConfigFolder: " + c.deviceConfigFolder);

    // The paths logged above are as written; the resolved ones are what the checks and later steps
    // use.
    c.mapFilePath = ResolveConfigPath (c.deviceConfigFolder, c.mapFilePath);
    c.commandFilePath = ResolveConfigPath (c.deviceConfigFolder, c.commandFilePath);

    // Short-circuits: the settings are read only once both files pass, and at most one problem is
    // shown.
    return CheckFile ("Map", c.mapFilePath, "Map file does not exist at : ")
           && CheckFile ("Command", c.commandFilePath, "Command file does not exist at: ")
           && LoadDeviceSettings (c, numbered.lines);
}

bool ConfigurationLoader::LoadDeviceSettings (Configuration& c, const std::vector<int>& lines) const
{
    DeviceSettings settings;
    const auto problems = ReadDeviceSettings (c.deviceConfig, c.deviceConfigFolder, settings);

    if (! problems.empty())
    {
        const auto& first = problems.front();

        // A missing CA file also gets its own log line, as a missing configuration file does in
        // CheckFile.
        if (! settings.tls.caFile.empty() && platform::GetFileStatus (settings.tls.caFile).kind == platform::FileStatus::Kind::missing)
            m_log.Write ("CA file does not exist at: " + settings.tls.caFile);

        // Only the first problem is shown, its row index turned into the DC.csv line through
        // lines.
        m_showError (c.deviceConfigFilePath + ":" + std::to_string (lines[first.row]) + ": " + first.text);
        return false;
    }

    if (settings.hasTlsVerifyHost)
        m_log.Write (std::string ("m_tlsVerifyHost: ") + (settings.tls.verifyHost ? "yes" : "no"));

    if (! settings.tls.caFile.empty())
        m_log.Write ("m_caFile: " + settings.tls.caFile);

    for (const auto& header : settings.headers)
        m_log.Write ("Header: " + MaskedHeader (header.name) + (header.origin.empty() ? std::string() : " (for " + header.origin + ")"));

    // The configuration takes the settings only when all are usable; on failure its TLS, headers
    // and log limits stay as they were.
    c.tls = settings.tls;
    c.headers = std::move (settings.headers);
    c.logMaxMegabytes = settings.logMaxMegabytes;
    c.logKeepFiles = settings.logKeepFiles;
    return true;
}

bool ConfigurationLoader::CheckFile (const std::string& what, const std::string& path, const char* missingLogText, std::uint64_t maxBytes) const
{
    // A folder, a pipe, a device or a huge file is refused before it is opened:
    // reading it would fail, block or never end.
    const auto problem = ConfigFileProblem (what, path, maxBytes);

    if (problem.empty())
        return true;

    // Queried again only after a problem, to tell a missing file from others: a folder at the
    // path, say, is shown but not logged here.
    if (platform::GetFileStatus (path).kind == platform::FileStatus::Kind::missing)
        m_log.Write (missingLogText + path);

    m_showError (problem);
    return false;
}

bool ConfigurationLoader::LoadCommands (Configuration& c) const
{
    m_log.Write ("LoadCommands");

    // Read once with the line numbers, which the messages about a row give.
    auto numbered = CsvReadNumberedRowsFromText (CsvReadFileText (c.commandFilePath));
    c.commands = CsvTable::FromRows (std::move (numbered.rows));
    c.commandCount = c.commands.DataRowCount();

    const auto boundaryRow = c.commands.FindRow ("Command", "Boundary");
    const auto requestColumn = static_cast<std::size_t> (c.commands.GetColumnIndex ("Request"));
    c.boundary = DecodeBoundaryEscapes (boundaryRow[requestColumn]);

    // Cleared before the rows are read, so after a failure it lists just the request files read up
    // to that row.
    c.requestFilePaths.clear();
    const auto columns = CommandRequestColumns::Find (c.commands.header);
    const auto commandColumn = static_cast<std::size_t> (c.commands.GetColumnIndex ("Command"));

    // Row 0 is the header; numbered.lines[i] is the command file's line of row i.
    for (std::size_t i = 1; i < c.commands.rows.size(); ++i)
    {
        auto& row = c.commands.rows[i];
        const auto where = c.commandFilePath + ":" + std::to_string (numbered.lines[i]) + ": ";

        // The Boundary row's other cells are not used.
        if (row[commandColumn] == "Boundary")
            continue;

        CommandRequestCells cells;

        if (const auto problem = ReadCommandRequestCells (row, columns, cells); ! problem.empty())
        {
            m_showError (where + problem);
            return false;
        }

        // A row without a RequestFile keeps its own Request cell.
        if (cells.requestFile.empty())
            continue;

        // The file's content is the row's request template from here on, in place
        // of the Request cell and the file's name.
        const auto path = ResolveConfigPath (c.deviceConfigFolder, cells.requestFile);
        c.requestFilePaths.push_back (path);

        // ReadRequestFile writes the file's content into the row's Request cell.
        if (const auto problem = ReadRequestFile (path, row[requestColumn]); ! problem.empty())
        {
            m_showError (where + problem);
            return false;
        }

        row[(std::size_t) columns.requestFile] = "-";
    }

    return true;
}

bool ConfigurationLoader::LoadMidiMap (Configuration& c) const
{
    m_log.Write ("LoadMidiMap");

    // Cleared so MapProblem tells only about this load.
    m_mapProblem.clear();
    // Read outside the try: whatever reading the file raises leaves Load instead of becoming
    // midiMapInvalid.
    const auto text = CsvReadFileText (c.mapFilePath);

    try
    {
        // Read straight into the compact form: a map can have millions of rows.
        auto midiMap = CsvCompactTable::FromText (text);
        c.midiMapCount = midiMap.DataRowCount();
        c.midiMap = std::move (midiMap);
    }
    catch (const std::exception& e)
    {
        // Where, for the user: read again, only now that it failed.
        m_mapProblem = CsvFirstTableFault (text, c.mapFilePath);

        if (m_mapProblem.empty())
            m_mapProblem = c.mapFilePath + ": " + e.what();

        // Nothing is shown here; the caller reads MapProblem.
        return false;
    }

    return true;
}
} // namespace quillet

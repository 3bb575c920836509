#pragma once

#include "config/ConfigFiles.h"
#include "config/Csv.h"
#include "config/DeviceSettings.h"
#include "config/RequestHeaders.h"
#include "config/ServiceUrl.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quillet
{
class ProcessorLog;

/** What the three configuration files gave: DC.csv, the paths it names (resolved
    against its folder), the command table with its Boundary text and the MIDI map,
    with their row counts. A value: the processor keeps one and installs a new one
    as a whole. */
struct Configuration
{
    std::string deviceConfigFilePath;
    std::string deviceConfigFolder;
    std::string mapFilePath;
    std::string commandFilePath;
    CsvRows deviceConfig;
    std::string serviceUrl;
    TlsSettings tls;                               // CaFile (resolved) and TlsVerifyHost
    std::vector<HeaderSetting> headers;            // the Header: keys, in file order; values are secrets
    int logMaxMegabytes = kDefaultLogMaxMegabytes; // LogMaxMegabytes, or its default
    int logKeepFiles = kDefaultLogKeepFiles;       // LogKeepFiles, or its default
    CsvTable commands;                             // a command's RequestFile content stands in its Request cell
    std::vector<std::string> requestFilePaths;     // the RequestFile files read, resolved
    std::string boundary;
    CsvCompactTable midiMap; // as read; handed to the engine when the configuration is installed
    std::int32_t commandCount = 0;
    std::int32_t midiMapCount = 0;
};

/** Reads the three configuration files in their order (DC.csv, the command file,
    the MIDI map) and logs each step. Message thread; reads files and allocates. */
class ConfigurationLoader
{
public:
    enum class Result
    {
        loaded,             ///< all three files read
        deviceConfigFailed, ///< DC.csv or a file it names does not exist; shown already
        commandsFailed,     ///< a command row's optional cells or its request file cannot be used; shown already
        midiMapInvalid      ///< the map is not a valid table (see MapProblem); nothing was shown
    };

    /** After midiMapInvalid: where and why, "<path>:<line>: <fault>", as
        quillet-check says it. */
    const std::string& MapProblem() const noexcept { return m_mapProblem; }

    /** Both outlive the loader. showError shows and logs a Configuration Error. */
    ConfigurationLoader (ProcessorLog& log, std::function<void (std::string)> showError);

    /** Reads into the configuration part by part, each part replacing what the
        configuration held: when it fails or raises part-way, the configuration
        holds the parts read before that point and the earlier ones otherwise.
        Raises the CSV reader's errors in DC.csv and the command file. */
    Result Load (Configuration& configuration) const;

private:
    bool LoadDeviceConfig (Configuration& configuration) const;

    /** Shows what keeps the file from being read, if anything (a missing file is
        logged first with its own line), and says whether it can be read. */
    bool CheckFile (const std::string& what, const std::string& path, const char* missingLogText,
                    std::uint64_t maxBytes = kMaxConfigFileBytes) const;
    /** The optional keys (see ReadDeviceSettings); shows the first that cannot be
        used, "<DC.csv>:<line>: <problem>" (never a header's value). */
    bool LoadDeviceSettings (Configuration& configuration, const std::vector<int>& lines) const;
    /** The command table and its Boundary text (the reader's errors leave it), then
        each command's optional cells and request file: false after showing the
        first that cannot be used, "<file>:<line>: <problem>". */
    bool LoadCommands (Configuration& configuration) const;
    bool LoadMidiMap (Configuration& configuration) const;

    ProcessorLog& m_log;
    std::function<void (std::string)> m_showError;
    mutable std::string m_mapProblem;
};
} // namespace quillet

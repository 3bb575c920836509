#pragma once

#include <string>

namespace quillet
{
/** One configuration problem, as the processor reports it to its host. */
struct ConfigurationFault
{
    std::string text;   ///< the problem's own line ("Invalid MIDI Map file.  Please check and try again.")
    std::string detail; ///< where, when known: "<file>:<line>: <reason>"; empty otherwise

    bool deviceConfigMissing = false; ///< DC.csv does not exist
    std::string deviceConfigFolder;   ///< the folder DC.csv belongs in

    /** When the configuration still in force was loaded ("HH:MM:SS"); empty while
        nothing is loaded. */
    std::string loadedAt;
};

/** How configuration problems reach the user: each host gives the processor its
    own (the window app shows a box, the command-line hosts print lines on standard
    error, the tests keep a list). The processor logs the problem itself; the
    reporter only shows it. */
class ConfigurationReporter
{
public:
    virtual ~ConfigurationReporter() = default;

    /** Shows the problem. Message thread; must return at once (a box is shown
        asynchronously). Must outlive every processor that reports to it. */
    virtual void ReportConfigurationError (const ConfigurationFault& problem) = 0;
};
} // namespace quillet

#pragma once

#include "processor/ConfigurationReporter.h"

#include <string>

namespace quillet
{
/** The "Configuration Error" box's text: the problem, the detail on a line of its
    own, for a missing DC.csv where it belongs and how to begin, and what is true
    now (the configuration in force stays; saving the fixed file loads it). Lines
    end with CR LF. Pure. */
std::string ConfigurationBoxText (const ConfigurationFault& problem);

/** The window app's reporter: each problem in the one "Configuration Error" box
    (ShowConfigurationBox, so a new problem replaces the box of the last one).
    Without a display the problem alone goes to standard error. Stateless; one for
    the whole process. Message thread. */
class WindowReporter final : public ConfigurationReporter
{
public:
    void ReportConfigurationError (const ConfigurationFault& problem) override;

    /** The process's one window reporter. */
    static WindowReporter& Get();
};
} // namespace quillet

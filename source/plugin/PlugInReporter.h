#pragma once

#include "processor/ConfigurationReporter.h"

namespace quillet
{
/** The plug-ins' reporter. A DAW loads instances at any time (scans, project
    loads, several at once), so no box pops up: the problem goes to the host's
    standard error, and the instance's window shows it in its summary ("Last load
    failed ...") and its log. Stateless; one per plug-in binary. Message thread. */
class PlugInReporter final : public ConfigurationReporter
{
public:
    void ReportConfigurationError (const ConfigurationFault& problem) override;

    static PlugInReporter& Get();
};
} // namespace quillet

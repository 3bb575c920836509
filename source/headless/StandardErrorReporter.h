#pragma once

#include "processor/ConfigurationReporter.h"

namespace quillet::headless
{
/** The command-line hosts' reporter: "Configuration Error: <problem>" and the
    detail on the next line, on standard error; what happens next is the host's to
    say. Stateless; one for the whole process. Message thread. */
class StandardErrorReporter final : public ConfigurationReporter
{
public:
    void ReportConfigurationError (const ConfigurationFault& problem) override;

    /** The process's one standard-error reporter. */
    static StandardErrorReporter& Get();
};
} // namespace quillet::headless

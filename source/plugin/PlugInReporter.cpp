/*
 * Prints each configuration fault to standard error as one line, its text then its detail when
 * there is one, through one reporter shared by every instance.
 */
#include "plugin/PlugInReporter.h"

#include <iostream>

namespace quillet
{
void PlugInReporter::ReportConfigurationError (const ConfigurationFault& problem)
{
    std::cerr << "Quillet: Configuration Error: " << problem.text;

    if (! problem.detail.empty())
        std::cerr << " " << problem.detail;

    std::cerr << std::endl;
}

PlugInReporter& PlugInReporter::Get()
{
    static PlugInReporter reporter;
    return reporter;
}
} // namespace quillet

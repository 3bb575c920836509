/*
 * Writes configuration faults to standard error, putting the detail on its own line only when
 * there is one; Get returns one function-local instance.
 */
#include "headless/StandardErrorReporter.h"

#include <iostream>

namespace quillet::headless
{
void StandardErrorReporter::ReportConfigurationError (const ConfigurationFault& problem)
{
    std::cerr << "Configuration Error: " << problem.text;

    if (! problem.detail.empty())
        std::cerr << "\n"
                  << problem.detail;

    std::cerr << std::endl;
}

StandardErrorReporter& StandardErrorReporter::Get()
{
    static StandardErrorReporter reporter;
    return reporter;
}
} // namespace quillet::headless

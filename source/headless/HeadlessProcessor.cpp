/*
 * Builds the command-line hosts' processor, turning a thrown exception or a configuration that did
 * not load into one message and a null result. Also warns about log problems, once.
 */
#include "headless/HeadlessProcessor.h"

#include "headless/StandardErrorReporter.h"
#include "platform/Platform.h"

#include <exception>
#include <iostream>

namespace quillet::headless
{
std::unique_ptr<QuilletAudioProcessor> MakeHeadlessProcessor (const char* tool, const std::string& config)
{
    std::unique_ptr<QuilletAudioProcessor> processor;
    std::string why;

    try
    {
        processor = std::make_unique<QuilletAudioProcessor> (config.empty() ? platform::GetDefaultDeviceConfigFilePath() : config,
                                                             StandardErrorReporter::Get());

        if (! processor->IsConfigurationLoaded())
            why = processor->GetLastConfigurationError();
    }
    catch (const std::exception& e)
    {
        why = e.what();
    }

    // Covers both failures: a throw leaves processor null with why taken from the exception, and a
    // load failure leaves it set with why taken from the processor.
    if (processor == nullptr || ! processor->IsConfigurationLoaded())
    {
        std::cerr << tool << ": the configuration did not load: " << why << std::endl;
        return nullptr;
    }

    return processor;
}

void WarnAboutTheLog (const char* tool, const QuilletAudioProcessor& processor, bool& warned)
{
    // The problem is read on every call, but only the first non-empty one is printed.
    if (const auto problem = processor.GetLogProblem(); ! problem.empty() && ! warned)
    {
        std::cerr << tool << ": warning: " << problem << std::endl;
        warned = true;
    }
}
} // namespace quillet::headless

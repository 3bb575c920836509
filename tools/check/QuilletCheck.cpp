// quillet-check [--config PATH]
//
// Reads a configuration (the DC.csv the app reads, or PATH) and the two files it
// names, and prints every problem as "file:line: text". Exit 0 when clean, 1 when
// it found problems, 2 for bad arguments.

#include "engine/ConfigurationCheck.h"
#include "processor/QuilletAudioProcessor.h"

#include <cstring>
#include <iostream>

int main (int argc, char** argv)
{
    std::string config;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--config") == 0 && i + 1 < argc)
        {
            config = argv[++i];
        }
        else
        {
            std::cerr << "usage: quillet-check [--config PATH]" << std::endl;
            return 2;
        }
    }

    if (config.empty())
        config = quillet::QuilletAudioProcessor::GetDefaultDeviceConfigFilePath();

    const auto problems = quillet::CheckConfiguration (config);

    for (const auto& problem : problems)
        std::cout << problem.ToString() << "\n";

    if (problems.empty())
    {
        std::cout << "OK: " << config << " and the files it names have no problems." << std::endl;
        return 0;
    }

    std::cout << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " found." << std::endl;
    return 1;
}

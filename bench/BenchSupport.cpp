#include "BenchSupport.h"

#include <algorithm>
#include <cstdlib>

namespace quillet::bench
{
ScopedBenchHome::ScopedBenchHome()
    : home (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillet-bench", "", false))
{
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

ScopedBenchHome::~ScopedBenchHome()
{
    home.deleteRecursively();
}

void WriteBenchConfiguration (const std::string& service, const std::string& mapText, const std::string& commandText)
{
    const auto folder = juce::File ("~/Documents/Marrowick/Quillet");
    folder.createDirectory();
    folder.getChildFile ("DC.csv").replaceWithText ("Service," + juce::String (service) + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
    folder.getChildFile ("MidiMap.csv").replaceWithText (juce::String (mapText));
    folder.getChildFile ("Commands.csv").replaceWithText (juce::String (commandText));
}

std::string ExampleFile (const char* name)
{
    return juce::File (juce::String (QUILLET_EXAMPLES_DIR) + "/" + name).loadFileAsString().toStdString();
}

std::string MapWithLastRowMatching (int rows)
{
    std::string text = "Channel,Type,Controller #,Value,Action,Param1,Param2\n";

    for (int i = 0; i < rows - 1; ++i)
        text += "1,Controller,20," + std::to_string (i % 127) + ",Other,0,-\n";

    return text + "1,Controller,20,127,Mute,0,-\n";
}

double Quantile (std::vector<double>& samples, double q)
{
    if (samples.empty())
        return 0.0;

    std::sort (samples.begin(), samples.end());
    const auto index = std::min (samples.size() - 1, (std::size_t) (q * (double) (samples.size() - 1) + 0.5));
    return samples[index];
}
} // namespace quillet::bench

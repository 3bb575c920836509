/*
 * Writes the benchmarks' configuration files into the temporary home, builds a map text whose only
 * matching row is its last, and picks quantiles from timing samples.
 */
#include "BenchSupport.h"

#include <algorithm>

namespace quillet::bench
{
void WriteBenchConfiguration (const test::ScopedHome& home, const std::string& service,
                              const std::string& mapText, const std::string& commandText)
{
    home.WriteConfigFile ("MidiMap.csv", mapText);
    home.WriteConfigFile ("Commands.csv", commandText);
    home.WriteDeviceConfig (service, "MidiMap.csv", "Commands.csv");
}

std::string MapWithLastRowMatching (int rows)
{
    std::string text = "Channel,Type,Controller #,Value,Action,Param1,Param2\n";

    // Values cycle 0..126, so no earlier row has 127; with rows of 1 or less only the matching row
    // follows the header.
    for (int i = 0; i < rows - 1; ++i)
        text += "1,Controller,20," + std::to_string (i % 127) + ",Other,0,-\n";

    return text + "1,Controller,20,127,Mute,0,-\n";
}

double Quantile (std::vector<double>& samples, double q)
{
    if (samples.empty())
        return 0.0;

    std::sort (samples.begin(), samples.end());
    // Rounds q·(n−1) to the nearest index, e.g. five samples at q=0.99 give 4.46, so index 4; the
    // min keeps a q above 1 inside the vector.
    const auto index = std::min (samples.size() - 1, (std::size_t) (q * (double) (samples.size() - 1) + 0.5));
    return samples[index];
}
} // namespace quillet::bench

#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace quillet::bench
{
/** Points HOME at a fresh temporary folder (so the processor reads the bench's own
    DC.csv and writes its log there) and removes it again. */
struct ScopedBenchHome
{
    ScopedBenchHome();
    ~ScopedBenchHome();
    juce::File home;
};

/** Writes DC.csv and the two files into <documents>/Marrowick/Quillet of HOME. */
void WriteBenchConfiguration (const std::string& service, const std::string& mapText, const std::string& commandText);

/** A file of examples/ as text. */
std::string ExampleFile (const char* name);

/** A map of n rows that match nothing but a controller-20 value-127 message in
    their last row (the Mute example), so a lookup walks all of them. */
std::string MapWithLastRowMatching (int rows);

/** The value at quantile q (0..1) of the samples, which it sorts. */
double Quantile (std::vector<double>& samples, double q);
} // namespace quillet::bench

#pragma once

#include "helpers/TestHelpers.h"

#include <string>
#include <vector>

/** What the benchmarks add to the test helpers (a temporary home with its own
    configuration, the example files), which they share with the tests. */
namespace quillet::bench
{
/** Writes DC.csv naming the service and the map and command files, with the
    texts given, into the home's configuration folder. */
void WriteBenchConfiguration (const test::ScopedHome& home, const std::string& service,
                              const std::string& mapText, const std::string& commandText);

/** A map of n rows that match nothing but a controller-20 value-127 message in
    their last row (the Mute example), so a lookup walks all of them. */
std::string MapWithLastRowMatching (int rows);

/** The value at quantile q (0..1) of the samples, which it sorts. */
double Quantile (std::vector<double>& samples, double q);
} // namespace quillet::bench

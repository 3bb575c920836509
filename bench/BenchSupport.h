#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace quillet::bench
{
/** The temporary HOME of this benchmark run. */
juce::File BenchHome();

/** Writes DC.csv and the two files into <documents>/Marrowick/Quillet. */
void WriteBenchConfiguration (const std::string& service, const std::string& mapText, const std::string& commandText);

/** A file of examples/ as text. */
std::string ExampleFile (const char* name);
} // namespace quillet::bench

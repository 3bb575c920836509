#pragma once

#include <string>

namespace quillet
{
/** Writes the example configuration that ships with Quillet (DC.csv, MidiMap.csv and
    Commands.csv of examples/, built into the program) into the folder, which it
    makes. A file that is there already is left as it is: nothing of the user's is
    ever overwritten. Empty text when the folder then holds the three files, else
    what went wrong. Message thread; writes files. */
std::string WriteExampleConfiguration (const std::string& folder);
} // namespace quillet

#pragma once

#include <string>
#include <vector>

namespace quillet
{
/** One problem found in a configuration file; line 0 stands for the whole file. */
struct ConfigurationProblem
{
    std::string file;
    int line = 0;
    std::string text;

    /** "file:line: text", or "file: text" for the whole file. */
    std::string ToString() const;
};

/** Reads DC.csv at the path and the two files it names, with the rules the loaders
    apply, and reports every problem a user would otherwise meet only during a
    show: the loaders' errors, missing columns, Actions that name no command, map
    rows an earlier row shadows, Transform steps that fail to parse or are unknown,
    and Request or Boundary texts {fmt} rejects with the items the command makes.
    Changes nothing; any thread. */
std::vector<ConfigurationProblem> CheckConfiguration (const std::string& deviceConfigFilePath);
} // namespace quillet

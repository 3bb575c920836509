#pragma once

#include <string>
#include <vector>

namespace quillet
{
/** One finding in a configuration file; line 0 stands for the whole file. An
    error is a configuration that will fail (or never load); a warning one that
    works but is likely not what the user meant. */
struct ConfigurationProblem
{
    enum class Severity
    {
        error,
        warning
    };

    std::string file;
    int line = 0;
    std::string text;
    Severity severity = Severity::error;

    /** "file:line: text", "file: text" for the whole file; a warning's text
        starts with "warning: ". */
    std::string ToString() const;
};

/** Reads DC.csv at the path and the two files it names, with the rules the loaders
    apply, and reports what a user would otherwise meet only during a show.

    Errors: the loaders' errors (also a command's optional cells and request file,
    and Header keys, whose values are never shown), missing columns, an empty
    Service or one with a scheme requests may not use, a command's Url that cannot
    be made or is no http or https URL, a body that is not valid JSON for a JSON
    ContentType, Transform steps that do not parse, are unknown or
    read an item that does not exist at that step, steps that fail for some Value
    from 0 to 127 (with the Param1 values of the map rows that use the command),
    and Request or Boundary texts the posting path refuses: {fmt}'s errors, the
    width bound, and the size bound for the longest items the steps produce. The
    steps and texts run through the engine's own functions.

    Warnings: map rows an earlier row shadows (first match wins), Actions that name
    no command, commands no map row uses, a Boundary text without the closing "--"
    of multipart when a command sends the envelope, a ContentType on a request
    without a body, and Request texts that begin with "{" but are not valid JSON
    once formatted with sample values.

    Changes nothing; any thread; linear in the size of the files. */
std::vector<ConfigurationProblem> CheckConfiguration (const std::string& deviceConfigFilePath);

/** True when any of the problems is an error. */
bool HasErrors (const std::vector<ConfigurationProblem>& problems) noexcept;
} // namespace quillet

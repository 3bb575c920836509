/*
 * Reads the tools' command lines through a cursor over the arguments after the program name.
 * Arguments holds the texts and the index of the next one; ValueOf, NumberOf and PathOf take the
 * argument that follows an option and throw UsageError when it is missing or unfit. ReadArguments
 * drives the loop, sending each argument to info, to an OptionTable entry (which may take further
 * arguments from the same cursor), or to other.
 */
#include "cli/Arguments.h"

#include "platform/Version.h"

#include <charconv>
#include <iostream>

namespace quillet::tools
{
std::string ToolVersion()
{
    return QuilletVersionText();
}

bool PrintHelpOrVersion (const std::string& argument, const char* toolName, const char* usage)
{
    if (argument == "--help")
        std::cout << usage << std::endl;
    else if (argument == "--version")
        std::cout << toolName << " " << ToolVersion() << std::endl;
    else
        return false;

    return true;
}

// With argc 0 or 1 both iterators are argv, so the list is empty; otherwise it runs from argv[1]
// to argv[argc - 1].
Arguments::Arguments (int argc, char** argv)
    : m_arguments (argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv)
{
}

Arguments::Arguments (std::vector<std::string> arguments)
    : m_arguments (std::move (arguments))
{
}

const std::string& Arguments::Next()
{
    // at() throws std::out_of_range past the end rather than reading outside the vector; ValueOf
    // checks AtEnd first.
    return m_arguments.at (m_next++);
}

const std::string& Arguments::ValueOf (const std::string& option)
{
    if (AtEnd())
        throw UsageError { option + " needs a value" };

    return Next();
}

long long Arguments::NumberOf (const std::string& option, long long min, long long max)
{
    return ParseWholeNumber (option, ValueOf (option), min, max);
}

const std::string& Arguments::PathOf (const std::string& option)
{
    const auto& path = ValueOf (option);

    if (path.empty())
        throw UsageError { option + " needs a path, not an empty text" };

    return path;
}

// An entry gets the same cursor, so an option that takes a value consumes it before the loop sees
// it: with "--port 5 x", the entry reads "5" and other gets "x".
void ReadArguments (Arguments arguments, const OptionTable& options, std::string& info,
                    const std::function<void (const std::string& argument)>& other)
{
    while (! arguments.AtEnd())
    {
        const auto& arg = arguments.Next();

        // Tested before the table, so a table entry for these two never runs, and a later one
        // overwrites an earlier one in info.
        if (arg == "--help" || arg == "--version")
            info = arg;
        else if (const auto option = options.find (arg); option != options.end())
            option->second (arguments, arg);
        else
            other (arg);
    }
}

long long ParseWholeNumber (const std::string& option, const std::string& text, long long min, long long max)
{
    long long value = 0;
    const auto* end = text.data() + text.size();
    // from_chars takes a leading '-' but no '+' or spaces, and reports result_out_of_range beyond
    // long long.
    const auto result = std::from_chars (text.data(), end, value);

    // "12x" parses 12 but stops before 'x', so ptr is not end and it is refused; "300" with max
    // 127 fails the range.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < min || value > max)
        throw UsageError { option + " must be a whole number from " + std::to_string (min) + " to " + std::to_string (max)
                           + ", not \"" + text + "\"" };

    return value;
}
} // namespace quillet::tools

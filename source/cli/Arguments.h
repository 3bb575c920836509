#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

/** The command lines of the tools, read strictly: every option is known, every
    number is the whole argument and in its range, no path is empty. A fault is a
    UsageError whose text names the argument; the tools print it with their usage
    and exit with status 2. Pure functions and a small cursor: any thread. */
namespace quillet::tools
{
struct UsageError
{
    std::string text;
};

/** The version the tools print for --version: "1.0.0 (10030)", as the window and
    the log show it. */
std::string ToolVersion();

/** For "--help" prints the usage, for "--version" the tool's name and version, both
    on standard output, and returns true; false (nothing printed) for any other
    argument. */
bool PrintHelpOrVersion (const std::string& argument, const char* toolName, const char* usage);

/** The arguments after the program name, read left to right. */
class Arguments
{
public:
    Arguments (int argc, char** argv);
    explicit Arguments (std::vector<std::string> arguments);

    /** From any list of texts with toStdString(): a JUCE application's
        getCommandLineParameterArray(). */
    template <typename Texts>
    static Arguments From (const Texts& texts)
    {
        std::vector<std::string> arguments;

        for (const auto& text : texts)
            arguments.push_back (text.toStdString());

        return Arguments (std::move (arguments));
    }

    bool AtEnd() const noexcept { return m_next >= m_arguments.size(); }

    /** The next argument. */
    const std::string& Next();

    /** The argument after the option just read: UsageError "<option> needs a
        value" when there is none. */
    const std::string& ValueOf (const std::string& option);

    /** ValueOf as a decimal whole number from min to max, written in full (no sign
        but '-', no spaces, no fraction, nothing after it). */
    long long NumberOf (const std::string& option, long long min, long long max);

    /** ValueOf, refused when empty: an empty path never stands for a default. */
    const std::string& PathOf (const std::string& option);

private:
    std::vector<std::string> m_arguments;
    std::size_t m_next = 0;
};

/** What a tool does with each of its options: reads the option's value from the
    cursor, if it takes one, and keeps it. */
using OptionTable = std::map<std::string, std::function<void (Arguments& arguments, const std::string& option)>>;

/** The argument loop the tools share: reads every argument left to right;
    "--help" and "--version" go to info (the last one given counts), an option in
    the table runs its entry, and any other argument goes to other, which keeps it
    or raises the UsageError that names it. */
void ReadArguments (Arguments arguments, const OptionTable& options, std::string& info,
                    const std::function<void (const std::string& argument)>& other);

/** The text as NumberOf reads it; UsageError naming option otherwise. */
long long ParseWholeNumber (const std::string& option, const std::string& text, long long min, long long max);
} // namespace quillet::tools
